// KVABSMOA, the output text mover: every character a PUT produces reaches the file here. It
// places text in the line buffer, positions LIST and DATA items at the tab stops on PRINT
// files, breaks lines at LINESIZE by handing the full line to the file's stream transmitter,
// fills with blanks of the file's character set and, on terminal files, notes whether a line
// ended in a prompt.
#include "plrt/io/io.h"

using namespace plrt;
using namespace plrt::io;

namespace {

bool host_destination(const StreamStatementBlock* s, const FileControlBlock* f) {
    if (s->statement_flags & kStmtString)
        return s->string_descriptor && (s->string_descriptor->flags & kStrHost);
    return is_host(*f);
}

// Hands the full line of a file to its transmitter; a terminal file notes first whether the line
// ends in a prompt, and drops it when the terminal has shown it already.
void break_file_line(FileControlBlock* f) {
    if (is_terminal(*f)) {
        const int32_t c = f->stream.column;
        const uint8_t colon = is_host(*f) ? 0x7A : ':';
        const uint8_t blank = is_host(*f) ? 0x40 : ' ';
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
            return;
        }
    }
    f->stream.transmitter(f);
}

// Hands the full line to the transmitter; false when the line cannot be broken (a STRING
// statement's string is full), after the ERROR.
bool break_line(StreamStatementBlock* s, FileControlBlock* f) {
    if (s->statement_flags & kStmtString) {
        raise_error(227, 2);
        return false;
    }
    break_file_line(f);
    return true;
}

// Moves characters (or `count` blanks when text is null) into the line, breaking it at
// LINESIZE. False when the rest was lost.
bool move(StreamStatementBlock* s, FileControlBlock* f, const uint8_t* text, int32_t length, uint8_t blank) {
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
        if (text)
            std::memcpy(f->stream.line + f->stream.column, text + i, size_t(n));
        else
            std::memset(f->stream.line + f->stream.column, blank, size_t(n));
        f->stream.column += n;
        i += n;
    }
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

}  // namespace

// What KVABSMOA does for an end-of-line request of a file's own (not a STRING statement's).
void plrt::io::end_current_line(FileControlBlock* f) {
    f->state &= uint8_t(~kStateFresh);
    break_file_line(f);
}

extern "C" void KVABSMOA(TextMoveRequest* m, StreamStatementBlock* s) {
    FileControlBlock* f = s->fcb;
    f->state &= uint8_t(~kStateFresh);
    const uint8_t blank = host_destination(s, f) ? 0x40 : 0x20;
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
    if (is_print(*f) && !(m->action & kMoveNoTab) && !(s->statement_flags & kStmtString) &&
        !position_at_tab(s, f, blank))
        return;
    if (!move(s, f, static_cast<const uint8_t*>(m->text), m->length, blank))
        return;
    if (s->statement_flags & (kStmtList | kStmtData))
        move(s, f, nullptr, 1, blank);
}
