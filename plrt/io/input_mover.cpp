// KVABSMIA, the input character mover: every character a GET statement takes from a stream
// file (or from the string of GET STRING) passes through here. It takes the next LIST or DATA
// item up to its delimiter, the name of a DATA item (its scan lives in data_input.cpp), a fixed
// field, the rest of the line, skips characters (X), moves to a column (COLUMN) or to the next
// line (SKIP), and reads a new line through the file's stream transmitter when the line is used
// up, copying the consumed input to the COPY file first. LIST and DATA input, the X/COLUMN
// items and print control call it.
//
// The line state is the file control block's: `line` holds the current line, `column` is the
// 1-based position of the next character and `left` the characters after it. The normalised
// copy of the line that mixed SBCS/DBCS files need is not made (the mixed-text normaliser is
// not part of the library yet): the scans store the characters as the line holds them.
//
// Where an item meets the end of a line: a line of RECSIZE characters is a full record, and an
// item that reaches its end goes on in the next line (PUT LIST breaks an item that way at
// LINESIZE, and fixed records are always full); the end of a shorter line ends the item, as a
// blank would, so that the last number of one line and the first of the next are two items.
// A quoted string always goes on in the next line.
#include <algorithm>

#include "io/data.h"
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;

namespace {

struct Delimiters {
    uint8_t quote, blank, comma, semicolon, close, open, equals, dquote, underscore;
};
constexpr Delimiters kNative{0x27, 0x20, 0x2C, 0x3B, 0x29, 0x28, 0x3D, 0x22, 0x5F};
constexpr Delimiters kHost{0x7D, 0x40, 0x6B, 0x5E, 0x5D, 0x4D, 0x7E, 0x7F, 0x6D};

// The characters an item scan must look at one by one (delimiters, quotes, the underscore);
// every other character is taken in runs.
struct SpecialTable {
    bool is[256] = {};
    constexpr explicit SpecialTable(const Delimiters& d) {
        for (uint8_t c : {d.quote, d.blank, d.comma, d.semicolon, d.dquote, d.underscore})
            is[c] = true;
    }
};
constexpr SpecialTable kNativeSpecial{kNative};
constexpr SpecialTable kHostSpecial{kHost};

bool host_input(const StreamStatementBlock* s, const FileControlBlock* f) {
    if (s->statement_flags & kStmtString)
        return s->string_descriptor && (s->string_descriptor->flags & kStrHost);
    return is_host(*f);
}

}  // namespace

bool plrt::io::read_input_line(FileControlBlock* f, StreamStatementBlock* s, bool for_skip) {
    f->state &= uint8_t(~kStateFresh);
    if ((s->statement_flags & kStmtString) || f->status2 == 1) {
        f->state |= kStateEndOfFile;
        f->left = 0;
        return false;
    }
    for (;;) {
        if (f->stream.flags & kStreamCopyActive)
            KVABSCPA(f);
        // A transmitter that fails (TRANSMIT and ERROR, which came back) leaves the column as it
        // was set here: the input then counts as ended, so that no statement loops on a file
        // that cannot be read.
        f->stream.column = 0;
        f->stream.transmitter(f);
        // The copy starts at the new line (which a text file's transmitter finds in place).
        if (f->stream.flags & kStreamCopyActive)
            f->stream.copy_start = f->stream.line;
        if (f->stream.column != 1) {
            f->state |= kStateEndOfFile;
            f->left = 0;
            f->stream.column = 1;
        }
        if (f->state & kStateEndOfFile)
            return false;
        if (f->left > 0 || for_skip)
            return true;
    }
}

namespace {

// Moves forward by one character of the line.
inline void advance(FileControlBlock* f) {
    ++f->stream.column;
    --f->left;
}

inline void give_back(FileControlBlock* f) {
    --f->stream.column;
    ++f->left;
}

inline uint8_t current(const FileControlBlock* f) { return f->stream.line[f->stream.column - 1]; }

// Whether the end of the current line ends the item that reaches it: the end of a line shorter
// than RECSIZE does; a full line goes on in the next. Console replies end in the comma that the
// console transmitter appends, and so do the lines typed into a terminal file's dialog (a reply
// continued with '-' goes on in the next reply).
inline bool line_ends_item(const FileControlBlock* f) {
    return f->stream.transmitter != KVABSICA && f->stream.transmitter != KVABSWTA &&
           f->stream.column - 1 < f->recsize;
}

inline uint8_t quote_state(uint8_t scan, bool quoted, bool dquoted) {
    return uint8_t((scan & ~(kScanInQuotes | kScanInDoubleQuotes)) | (quoted ? kScanInQuotes : 0) |
                   (dquoted ? kScanInDoubleQuotes : 0));
}

// The LIST/DATA item scan.
void scan_item(TextMoveRequest* m, StreamStatementBlock* s, FileControlBlock* f, const Delimiters& d, int32_t limit) {
    auto* to = static_cast<uint8_t*>(const_cast<void*>(m->text));
    auto* raw = static_cast<uint8_t*>(m->raw_target);
    const bool data = (s->statement_flags & kStmtData) != 0;
    int32_t n = 0;
    auto store = [&](uint8_t c) {
        to[n] = c;
        if (raw)
            raw[n] = c;
        ++n;
    };
    m->taken = 0;
    m->raw_taken = 0;
    const bool continued = (m->scan & kScanFull) != 0;
    bool skipping = continued ? (m->scan & kScanSkipBlanks) != 0 : true;
    m->scan &= uint8_t(~(kScanFull | kScanSkipBlanks));
    bool quoted = (m->scan & kScanInQuotes) != 0;
    bool dquoted = (m->scan & kScanInDoubleQuotes) != 0;
    bool any = continued;
    bool ended_by_line = false;
    for (;;) {
        if (f->left <= 0) {
            if (any && !quoted && !dquoted && line_ends_item(f)) {
                ended_by_line = true;
                break;
            }
            if (!read_input_line(f, s, false)) {
                if (any) {
                    // The item is delivered; the next read reports the end.
                    f->state &= uint8_t(~kStateEndOfFile);
                    f->status2 = 1;
                }
                m->scan = quote_state(m->scan, quoted, dquoted);
                m->taken = m->raw_taken = n;
                return;
            }
            continue;
        }
        if (!quoted && !dquoted && !skipping) {
            // A run of ordinary characters, within the line and the field.
            const bool* special = (&d == &kHost ? kHostSpecial : kNativeSpecial).is;
            const uint8_t* line = f->stream.line + f->stream.column - 1;
            const int32_t most = std::min(f->left, limit - n);
            int32_t k = 0;
            while (k < most && !special[line[k]])
                ++k;
            if (k > 0) {
                copy_bytes(to + n, line, size_t(k));
                if (raw)
                    copy_bytes(raw + n, line, size_t(k));
                n += k;
                f->stream.column += k;
                f->left -= k;
                any = true;
                continue;
            }
        }
        const uint8_t c = current(f);
        if (skipping) {
            if (c == d.blank) {
                advance(f);
                if (n >= limit) {
                    m->scan |= kScanFull | kScanSkipBlanks;
                    m->taken = m->raw_taken = n;
                    return;
                }
                store(c);
                continue;
            }
            skipping = false;
        }
        const bool outside = !quoted && !dquoted;
        if (outside && (c == d.blank || c == d.comma || (data && c == d.semicolon))) {
            if (!any) {
                // A delimiter where an item begins: the empty item, with its delimiter.
                advance(f);
                store(c);
                if (data && c == d.semicolon)
                    s->call_flags |= kCallSemicolon;
                m->taken = m->raw_taken = n;
                return;
            }
            break;
        }
        // The field is full before this character: the next call goes on with it, in the quote
        // state it finds.
        if (n >= limit) {
            m->scan = uint8_t(quote_state(m->scan, quoted, dquoted) | kScanFull);
            m->taken = m->raw_taken = n;
            return;
        }
        if (quoted) {
            if (c == d.quote)
                quoted = false;
        } else if (dquoted) {
            if (c == d.dquote)
                dquoted = false;
        } else if (c == d.quote) {
            quoted = true;
        } else if (c == d.dquote) {
            dquoted = true;
        }
        if (c == d.underscore)
            m->fill |= kFillInUnderscore;
        advance(f);
        store(c);
        any = true;
    }
    m->scan &= uint8_t(~(kScanInQuotes | kScanInDoubleQuotes));
    // After the item: blanks are skipped within the line, and a comma (in DATA a semicolon)
    // that follows is taken with it.
    while (!ended_by_line && f->left > 0 && current(f) == d.blank)
        advance(f);
    if (!ended_by_line && f->left > 0) {
        const uint8_t c = current(f);
        if (c == d.comma || (data && c == d.semicolon)) {
            advance(f);
            if (n < limit + 1)
                store(c);
            if (data && c == d.semicolon)
                s->call_flags |= kCallSemicolon;
        }
    }
    m->taken = m->raw_taken = n;
}

// X(n): n characters dropped, across lines.
void skip_characters(TextMoveRequest* m, StreamStatementBlock* s, FileControlBlock* f) {
    int32_t n = m->count;
    bool read = false;
    while (n > f->left && !(f->state & kStateEndOfFile)) {
        n -= f->left > 0 ? f->left : 0;
        f->stream.column += f->left > 0 ? f->left : 0;
        f->left = 0;
        if (!read_input_line(f, s, true)) {
            if (read)
                m->action |= kMoveInEndOfFile;
            return;
        }
        read = true;
    }
    const int32_t k = n < f->left ? n : f->left;
    f->stream.column += k;
    f->left -= k;
}

// COLUMN(n).
void move_to_column(TextMoveRequest* m, StreamStatementBlock* s, FileControlBlock* f) {
    const int32_t n = m->count;
    if (f->left <= 0 && f->stream.column <= 1 && !read_input_line(f, s, true))
        return;
    int32_t target = n;
    if (f->left + f->stream.column - 1 < target)
        target = 1;
    if (target < f->stream.column) {
        f->stream.column += f->left;
        f->left = 0;
        if (!read_input_line(f, s, true))
            return;
        target = n;
        if (f->left + f->stream.column - 1 < target)
            target = 1;
    }
    const int32_t k = target - f->stream.column;
    f->stream.column += k;
    f->left -= k;
}

// A fixed field of m->length characters (EDIT widths), or the rest of the line.
void take_field(TextMoveRequest* m, StreamStatementBlock* s, FileControlBlock* f, int32_t limit, bool rest) {
    auto* to = static_cast<uint8_t*>(const_cast<void*>(m->text));
    const bool edit = (s->statement_flags & kStmtEdit) != 0;
    const uint8_t blank = host_input(s, f) ? kHost.blank : kNative.blank;
    int32_t n = 0;
    if (rest) {
        if ((f->state & kStateFresh) && !read_input_line(f, s, false))
            return;
        const int32_t k = f->left < limit ? f->left : limit;
        copy_bytes(to, f->stream.line + f->stream.column - 1, size_t(k > 0 ? k : 0));
        f->stream.column += k;
        f->left -= k;
        m->taken = k;
        return;
    }
    while (n < m->length && n < limit) {
        if (f->left <= 0) {
            if (is_terminal(*f) && n > 0 && edit && !(KVAPPTCA.prompt_flags & kPromptContinued)) {
                to[n++] = blank;
                continue;
            }
            if (!read_input_line(f, s, false)) {
                if (n > 0)
                    m->action |= kMoveInEndOfFile;
                break;
            }
            continue;
        }
        const int32_t k = std::min(f->left, std::min(m->length, limit) - n);
        copy_bytes(to + n, f->stream.line + f->stream.column - 1, size_t(k));
        f->stream.column += k;
        f->left -= k;
        n += k;
    }
    m->taken = n;
}

}  // namespace

extern "C" void KVABSMIA(TextMoveRequest* m, StreamStatementBlock* s) {
    FileControlBlock* f = s->fcb;
    const Delimiters& d = host_input(s, f) ? kHost : kNative;
    const int32_t limit = (s->statement_flags & kStmtEdit) ? m->length : m->length - 1;
    if (m->scan & kScanItem) {
        scan_item(m, s, f, d, limit);
    } else if (m->scan & kScanName) {
        scan_name(m, s, f);
    } else if (m->action & kMoveInSkipLine) {
        if (f->stream.flags & kStreamCopyActive) {
            f->stream.column += f->left;
            f->left = 0;
        }
        read_input_line(f, s, true);
    } else if (m->action & kMoveInRestOfLine) {
        take_field(m, s, f, m->length, true);
    } else if (m->fill & kFillInSkip) {
        skip_characters(m, s, f);
    } else if (m->fill & kFillInColumn) {
        move_to_column(m, s, f);
    } else {
        take_field(m, s, f, limit, false);
    }
}
