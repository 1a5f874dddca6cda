// KVABSMOA, the output text mover: every character a PUT produces reaches the file here. It
// places text in the line buffer, positions LIST and DATA items at the tab stops on PRINT
// files, breaks lines at LINESIZE by handing the full line to the file's stream transmitter,
// fills with blanks of the file's character set and, on terminal files, notes whether a line
// ended in a prompt. A terminal shows native text whatever its character set (LIST output
// puts host items on its line as native text), so its line is filled with native blanks.
#include "io/io.h"

using namespace plrt;
using namespace plrt::io;

namespace {

bool host_destination(const StreamStatementBlock* s, const FileControlBlock* f) {
    if (s->statement_flags & kStmtString)
        return s->string_descriptor && (s->string_descriptor->flags & kStrHost);
    return is_host(*f) && !is_terminal(*f);
}

// A terminal file notes whether the line it ends is a prompt; false when the line is to be
// dropped, the terminal having shown it already.
[[gnu::noinline]] bool keep_terminal_line(FileControlBlock* f) {
    const int32_t c = f->stream.column;
    const uint8_t colon = ':', blank = ' ';
    const uint8_t* l = f->stream.line;
    const bool prompt = (c >= 1 && l[c - 1] == colon) || (c >= 2 && l[c - 2] == colon && l[c - 1] == blank);
    if (prompt)
        KVAPPTCA.prompt_flags |= kPromptDetected;
    else
        KVAPPTCA.prompt_flags &= uint8_t(~kPromptDetected);
    const bool skip = (KVAPPTCA.prompt_flags & kPromptSkipNextWrite) != 0;
    KVAPPTCA.prompt_flags &= uint8_t(~kPromptSkipNextWrite);
    if (skip) {
        f->stream.column = 0;
        return false;
    }
    return true;
}

// Hands the full line of a file to its transmitter, unless a terminal has shown it already.
inline void break_file_line(FileControlBlock* f) {
    if (!is_terminal(*f) || keep_terminal_line(f))
        f->stream.transmitter(f);
}

// Hands the full line to the transmitter; false when the line cannot be broken (a STRING
// statement's string is full), after the ERROR.
bool break_line(StreamStatementBlock* s, FileControlBlock* f) {
    if (s->statement_flags & kStmtString) {
        raise_error(kErrorStringFull);
        return false;
    }
    break_file_line(f);
    return true;
}

// Stores n characters of text (n blanks when text is null) at `to`. A single character (a
// quote, the blank after an item) is stored as it is: a block move of one byte costs more than
// the rest of the move.
inline void store(uint8_t* to, const uint8_t* text, int32_t n, uint8_t blank) {
    if (n == 1)
        *to = text ? *text : blank;
    else if (text)
        copy_bytes(to, text, size_t(n));
    else
        std::memset(to, blank, size_t(n));
}

// The general part of move: text that reaches LINESIZE, and double-byte text.
[[gnu::noinline]] bool move_across_lines(StreamStatementBlock* s, FileControlBlock* f, const uint8_t* text,
                                         int32_t length, uint8_t blank) {
    const bool dbcs = text && (f->environment & kEnvGraphic) && s->source_type &&
                      (*static_cast<const uint8_t*>(s->source_type) == kTypeGraphic ||
                       *static_cast<const uint8_t*>(s->source_type) == kTypeGraphicVarying);
    const int32_t linesize = f->stream.linesize;
    int32_t i = 0;
    while (i < length) {
        if (f->stream.column >= linesize && !break_line(s, f))
            return false;
        if (dbcs) {
            // A double-byte character (lead byte and partner) never splits over two lines.
            const auto* nls = static_cast<const uint8_t* const*>(KVAPPTCA.nls_tables);
            const uint8_t* lead = nls ? nls[1] : nullptr;
            const bool pair = lead && lead[text[i]] == 1 && i + 1 < length;
            const int32_t left = linesize - f->stream.column;
            if ((pair && left < 2) ||
                (left == 1 && text[i] == blank && f->stream.column >= 1 && lead && lead[f->stream.line[f->stream.column - 1]] == 1)) {
                if (!break_line(s, f))
                    return false;
            }
            f->stream.line[f->stream.column++] = text[i++];
            if (pair)
                f->stream.line[f->stream.column++] = text[i++];
            continue;
        }
        int32_t n = linesize - f->stream.column;
        if (n > length - i)
            n = length - i;
        store(f->stream.line + f->stream.column, text ? text + i : nullptr, n, blank);
        f->stream.column += n;
        i += n;
    }
    return true;
}

// Whether `length` characters (of text, or blanks when text is null) go into the line as it
// stands, with no break to look for: they fit before LINESIZE, and they are not text of a file
// that may hold double-byte characters.
inline bool fits(const FileControlBlock* f, const uint8_t* text, uint32_t length) {
    const int32_t room = f->stream.linesize - f->stream.column;
    return room >= 0 && length <= uint32_t(room) && !(text && (f->environment & kEnvGraphic));
}

// Moves characters (or `count` blanks when text is null) into the line, breaking it at
// LINESIZE. False when the rest was lost.
inline bool move(StreamStatementBlock* s, FileControlBlock* f, const uint8_t* text, int32_t length, uint8_t blank) {
    if (length <= 0)
        return true;
    if (!fits(f, text, uint32_t(length)))
        return move_across_lines(s, f, text, length, blank);
    store(f->stream.line + f->stream.column, text, length, blank);
    f->stream.column += length;
    return true;
}

// Tab positioning of a LIST or DATA item on a PRINT file.
bool position_at_tab(StreamStatementBlock* s, FileControlBlock* f, uint8_t blank) {
    const int16_t* t = f->stream.tab_table ? f->stream.tab_table : tabs();
    const int16_t count = t[kTabsCount];
    const int16_t* stops = t + kTabsFirstStop;
    while (f->stream.column > 0) {
        const int32_t column = f->stream.column;
        if (column >= f->stream.linesize || count <= 0 || column >= stops[count - 1]) {
            if (!break_line(s, f))
                return false;
            continue;
        }
        int32_t stop = 0;
        for (int i = 0; i < count; ++i)
            if (stops[i] > column) {
                stop = stops[i];
                break;
            }
        const int32_t fill = stop - column - 1;
        if (column + fill > f->stream.linesize) {
            if (!break_line(s, f))
                return false;
            continue;
        }
        std::memset(f->stream.line + column, blank, size_t(fill));
        f->stream.column += fill;
        break;
    }
    return true;
}

// Places an item's text, moved by move_text (false when the rest was lost): on PRINT files at
// the next tab stop (unless the request asks for none), and after a LIST or DATA item the blank
// that separates it from the next.
template <class MoveText>
void place_item(StreamStatementBlock* s, FileControlBlock* f, uint8_t action, uint8_t blank, MoveText&& move_text) {
    if (is_print(*f) && !(action & kMoveNoTab) && !(s->statement_flags & kStmtString) &&
        !position_at_tab(s, f, blank))
        return;
    if (!move_text())
        return;
    if (s->statement_flags & (kStmtList | kStmtData))
        move(s, f, nullptr, 1, blank);
}

}  // namespace

// What KVABSMOA does for an end-of-line request of a file's own (not a STRING statement's).
void plrt::io::end_current_line(FileControlBlock* f) {
    f->state &= uint8_t(~kStateFresh);
    break_file_line(f);
}

void plrt::io::move_quoted_item(StreamStatementBlock* s, const uint8_t* text, uint32_t length, uint8_t quote) {
    FileControlBlock* f = s->fcb;
    f->state &= uint8_t(~kStateFresh);
    const uint8_t blank = convert::blank_of(host_destination(s, f));
    place_item(s, f, 0, blank, [&] {
        // A string without quotes that fits in the line, its quotes too, is stored at once.
        if (fits(f, text, length + 2) && !std::memchr(text, quote, length)) {
            uint8_t* to = f->stream.line + f->stream.column;
            to[0] = quote;
            copy_bytes(to + 1, text, length);
            to[length + 1] = quote;
            f->stream.column += int32_t(length) + 2;
            return true;
        }
        return put_quoted(text, length, quote,
                          [&](const uint8_t* run, uint32_t n) { return move(s, f, run, int32_t(n), blank); });
    });
}

extern "C" void KVABSMOA(TextMoveRequest* m, StreamStatementBlock* s) {
    FileControlBlock* f = s->fcb;
    f->state &= uint8_t(~kStateFresh);
    const uint8_t blank = convert::blank_of(host_destination(s, f));
    if (m->fill & kFillBlanks) {
        if (m->count > 0)
            move(s, f, nullptr, m->count, blank);
        return;
    }
    if (m->action & kMoveReplace) {
        if (f->stream.column != 0) {
            if (m->length > 0)
                f->stream.line[f->stream.column - 1] = *static_cast<const uint8_t*>(m->text);
            return;
        }
        if (!(m->action & kMoveAppendIfEmpty))
            return;
    } else if (m->action & kMoveEndLine) {
        break_line(s, f);
        return;
    }
    if (m->length <= 0)
        return;
    place_item(s, f, m->action, blank,
               [&] { return move(s, f, static_cast<const uint8_t*>(m->text), m->length, blank); });
}
