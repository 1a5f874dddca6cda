// Print control: KVABSPLA performs the PAGE, LINE(n) and SKIP(n) options and format items. On
// PRINT files it keeps PAGENO and LINENO, sets the ASA control character of each line and
// raises ENDPAGE when LINENO passes PAGESIZE. Terminal files go to KVABSPCA, which turns the
// same requests into a number of line ends.
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;

namespace {

enum class Op { skip, line, page };

StreamStatementBlock* statement_of(void* request) {
    return static_cast<StreamStatementBlock*>(static_cast<FileRequest*>(request)->operand);
}

// Picks the single operation of this call: a control format item comes first, then a pending PAGE,
// then LINE or SKIP with the statement's count. It changes the block, so calling it twice for one
// request can give two answers.
[[gnu::always_inline]] inline void decide(StreamStatementBlock* s, Op* op, int32_t* n) {
    if (s->call_flags & kCallControlItem) {
        const auto* item = static_cast<const FormatItemHead*>((s->statement_flags & kStmtGet) ? s->source_type : s->target_type);
        *n = item->width;
        *op = item->code == 0x68 ? Op::skip : item->code == 0x6C ? Op::line : Op::page;
        return;
    }
    if (s->option_flags & kOptPage) {
        // Taking PAGE off the flags lets a block with both PAGE and LINE(5) be worked off in two
        // calls: the first yields page, the second line with n = 5.
        s->option_flags &= uint8_t(~kOptPage);
        *op = Op::page;
        *n = 0;
        return;
    }
    *n = s->count;
    *op = (s->option_flags & kOptLine) ? Op::line : Op::skip;
}

void end_line(FileControlBlock* f) { end_current_line(f); }

// SKIP on input: the rest of the current line is dropped and the next line read.
void skip_input_line(StreamStatementBlock* s) {
    TextMoveRequest move{};
    move.action = kMoveInSkipLine;
    KVABSMIA(&move, s);
}

// Writes the current line without counting it against the page.
void write_uncounted(FileControlBlock* f) {
    const int32_t lineno = f->stream.lineno;
    // The transmitter works from 0, and whatever it makes of LINENO is discarded when the saved
    // value is put back.
    f->stream.lineno = 0;
    f->stream.transmitter(f);
    f->stream.lineno = lineno;
}

void new_page(FileControlBlock* f) {
    // With ENDPAGE raised and an empty line, no record is written and only the coming line's
    // control character changes. Otherwise the current line goes out first.
    if (!((f->stream.flags & kStreamEndpageRaised) && f->stream.column == 0)) {
        f->stream.lineno = 0;
        f->stream.transmitter(f);
    }
    f->stream.pageno += 1;
    f->stream.flags &= uint8_t(~kStreamEndpageRaised);
    // The control byte sits just before the line's text, so it is set only after the old line has
    // been sent with its own.
    f->stream.line[-1] = '1';
    f->stream.lineno = 1;
}

// Writes the current line, then moves down in steps of at most 3, the most one ASA character can
// express. SKIP(5) takes two passes: '-' for 3 lines, a transmit, then '0' for the last 2, which
// goes out with the next line.
void skip_lines(FileControlBlock* f, int32_t n) {
    static const char kAsa[] = "+ 0-";
    if (n < 0)
        n = 0;
    write_uncounted(f);
    while (n >= 1) {
        const int32_t k = n < 3 ? n : 3;
        f->stream.lineno += k;
        if (f->stream.lineno > f->stream.pagesize && !(f->stream.flags & kStreamEndpageRaised)) {
            f->stream.flags |= kStreamEndpageRaised;
            n = 0;
            f->stream.lineno = f->stream.pagesize + 1;
            // A result of 1 leaves LINENO past the page and the flag set, so output may run on
            // below PAGESIZE. Any other result starts the new page here.
            if (plrt::io::raise(kCondEndPage, kFamilyEndPage, 32, f->file) == 1)
                return;
            f->stream.pageno += 1;
            f->stream.flags &= uint8_t(~kStreamEndpageRaised);
            f->stream.lineno = 1;
            f->stream.line[-1] = '1';
            return;
        }
        f->stream.line[-1] = kAsa[k];
        n -= k;
        if (n > 0) {
            f->stream.lineno -= 1;
            f->stream.transmitter(f);
        }
    }
}

}  // namespace

extern "C" {

void KVABSPLA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    if (s->statement_flags & kStmtString) {
        raise_error(kErrorPrintControlOnString);
        return;
    }
    FileControlBlock* f = s->fcb;
    // This test must precede decide, which clears the PAGE flag; KVABSPCA calls decide itself and
    // would no longer see the PAGE.
    if (is_terminal(*f)) {
        KVABSPCA(request);
        return;
    }
    Op op;
    int32_t n;
    decide(s, &op, &n);
    const bool get = (s->statement_flags & kStmtGet) != 0;
    if (!is_print(*f)) {
        if (op != Op::skip) {
            raise_error(kErrorNotPrintFile, r->file);
            return;
        }
        if (n < 1)
            n = 1;
        // A fresh output file already stands at its first line: SKIP(1) writes nothing, SKIP(3)
        // two line ends.
        if (!get && (f->state & kStateFresh))
            n -= 1;
        for (int32_t i = 0; i < n; ++i) {
            if (get) {
                skip_input_line(s);
                continue;
            }
            end_line(f);
        }
    } else if (op == Op::page) {
        new_page(f);
    } else if (op == Op::skip) {
        if ((f->state & kStateFresh) && f->stream.column == 0) {
            // The guard matters because skip_lines writes the current line even for a count of 0.
            if (n > 1)
                skip_lines(f, n - 1);
        } else {
            skip_lines(f, n);
        }
    } else {
        if (n < 1)
            n = 1;
        if (n == f->stream.lineno && f->stream.column == 0) {
            // already there
        } else if (n <= f->stream.lineno) {
            if (f->stream.flags & kStreamEndpageRaised) {
                // Cleared first so that new_page writes the current line even at column 0.
                f->stream.flags &= uint8_t(~kStreamEndpageRaised);
                new_page(f);
            } else {
                skip_lines(f, f->stream.pagesize + 1 - f->stream.lineno);
            }
        } else {
            skip_lines(f, n - f->stream.lineno);
        }
    }
    f->state &= uint8_t(~kStateFresh);
}

void KVABSPCA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    const int32_t depth = tabs()[kTabsTerminalDepth];
    Op op;
    int32_t n;
    decide(s, &op, &n);
    const bool get = (s->statement_flags & kStmtGet) != 0;
    const bool print = is_print(*f);
    const bool raised = (f->stream.flags & kStreamEndpageRaised) != 0;
    if (!print) {
        if (op != Op::skip) {
            raise_error(kErrorNotPrintFile, r->file);
            return;
        }
        // Input drops one line whatever count was given.
        if (n < 1 || get)
            n = 1;
    }
    int32_t ends = 0;
    switch (op) {
    case Op::page:
        if (depth == 0) {
            ends = 3;
        } else {
            const int32_t rem = f->stream.lineno % depth;
            ends = depth - rem + 1;
            if (f->stream.lineno <= 1 && f->stream.column == 0) {
                ends = 0;
                f->stream.lineno = 1;
            } else if (rem == 0) {
                ends = 1;
                f->stream.lineno = 0;
            } else if (!raised) {
                ends = f->stream.pagesize - f->stream.lineno + 1;
            }
        }
        break;
    case Op::skip:
        ends = n;
        // Unlike the PRINT path of KVABSPLA, SKIP(0) here still ends the line.
        if (ends <= 0)
            ends = 1;
        if (depth == 0 && ends > 3)
            ends = 3;
        if (print && f->stream.lineno + ends > f->stream.pagesize && !raised)
            ends = f->stream.pagesize - f->stream.lineno + 1;
        break;
    case Op::line:
        if (depth == 0) {
            ends = 3;
        } else {
            ends = n - f->stream.lineno;
            // Wraps a target above the current line to the next page: LINE(10) from 40 with
            // PAGESIZE 60 gives -30, then 30. The fallback of 1 keeps the loop finite.
            while (ends < 0 || (ends == 0 && f->stream.column > 1))
                ends += f->stream.pagesize > 0 ? f->stream.pagesize : 1;
        }
        break;
    }
    if (depth > 0 && op != Op::page && ends != 0 && f->stream.pagesize - f->stream.lineno >= 0 &&
        f->stream.lineno + ends > f->stream.pagesize)
        ends = f->stream.pagesize - f->stream.lineno + 1;
    for (int32_t i = 0; i < ends; ++i) {
        if (get) {
            skip_input_line(s);
            continue;
        }
        end_line(f);
    }
    // Set after the loop, as the line ends may move LINENO themselves. PAGENO advances even when
    // no line end was needed.
    if (op == Op::page) {
        f->stream.lineno = 1;
        f->stream.pageno += 1;
        f->stream.flags &= uint8_t(~kStreamEndpageRaised);
    }
}

}  // extern "C"
