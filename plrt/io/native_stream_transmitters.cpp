// The native stream transmitters: KVABSTOB writes the current line of an output file, KVABSTIB
// reads the next line of an input file, in the file's record format (F fixed, U and T text lines
// ended by CR LF, X, W, Y and Z with length prefixes). On PRINT files the output transmitter
// turns the ASA character into line control, counts LINENO and raises ENDPAGE after a line that
// passes PAGESIZE; a failing write raises TRANSMIT and then ERROR, and the file stays in error
// (at the end of the run, which raises nothing, the failure is told and the run fails).
#include <alloca.h>

#include "control/conditions.h"
#include "io/io.h"
#include "velmar/file.h"

using namespace plrt;
using namespace plrt::io;

namespace {

void output_failure(FileControlBlock* f) {
    if (f->state & kStateClosedByTermination) {
        // The end of the run closes the file: no condition can be raised any more, but the
        // lost output is told and the run ends as a failed run.
        f->state &= uint8_t(~kStateInError);
        plrt::control::end_of_run_failure(kCondTransmit, kFamilyTransmit, kTransmitWrite, f->file);
        return;
    }
    f->state |= kStateInError;
    plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitWrite, f->file);
    raise_error(kErrorFileInError, f->file);
}

// Disk files written through their own handle gather their lines in a buffer.
void decide_buffering(FileControlBlock* f) {
    const bool candidate = f->kind == kKindNative && f->device_code == kDevNone && !is_terminal(*f) && f->handle > 2;
    f->stream.output_buffering =
        candidate && velmar::set_write_buffer(f->handle, kOutputBufferSize) == velmar::kNoError ? kBufferingOn
                                                                                                : kBufferingOff;
}

bool write_all(FileControlBlock* f, const uint8_t* data, uint32_t length) {
    uint32_t written = 0;
    return velmar::write_file(f->handle, data, length, &written) == velmar::kNoError && written == length;
}

bool write_prefix(FileControlBlock* f, int32_t length) {
    uint8_t prefix[4];
    uint32_t n = 2;
    switch (f->record_format) {
    case 'X': prefix[0] = uint8_t(length); prefix[1] = uint8_t(length >> 8); break;
    case 'W': prefix[0] = uint8_t(length >> 8); prefix[1] = uint8_t(length); break;
    case 'Y': prefix[0] = uint8_t((length + 2) >> 8); prefix[1] = uint8_t(length + 2); break;
    case 'Z':
        prefix[0] = uint8_t((length + 4) >> 8);
        prefix[1] = uint8_t(length + 4);
        prefix[2] = prefix[3] = 0;
        n = 4;
        break;
    default: return true;
    }
    return write_all(f, prefix, n);
}

bool read_some(FileControlBlock* f, uint8_t* at, uint32_t length, uint32_t* got) {
    if (velmar::read_file(f->handle, at, length, got) != velmar::kNoError) {
        *got = 0;
        plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitRead, f->file);
        raise_error(kErrorFileInError, f->file);
        return false;
    }
    return true;
}

// The CR LF that ends a line, from `from` within the bytes in the buffer: the offset of its LF,
// or -1.
int32_t find_line_end(const uint8_t* b, int32_t from, int32_t end) {
    for (int32_t i = from + 1; i < end;) {
        const auto* lf = static_cast<const uint8_t*>(std::memchr(b + i, '\n', size_t(end - i)));
        if (!lf)
            return -1;
        const int32_t at = int32_t(lf - b);
        if (b[at - 1] == '\r')
            return at;
        i = at + 1;
    }
    return -1;
}

// Reads more bytes behind those in the read-ahead part (of `capacity` bytes at r), first moving
// the unread ones (from `start`) to its front when the room behind them is less than a line.
// False after a failed read; *got is 0 at the end of the data.
bool read_more(FileControlBlock* f, uint8_t* r, int32_t capacity, int32_t* start, int32_t block, uint32_t* got) {
    if (capacity - f->buffered < block && *start > 0) {
        const int32_t rest = f->buffered - *start;
        std::memmove(r, r + *start, size_t(rest));
        f->buffered = rest;
        *start = 0;
    }
    *got = 0;
    if (!read_some(f, r + f->buffered, uint32_t(capacity - f->buffered), got))
        return false;
    f->buffered += int32_t(*got);
    return true;
}

// Delivers the n bytes at `from` as the current line, at the front of the buffer.
void deliver_line(FileControlBlock* f, const uint8_t* from, int32_t n) {
    copy_bytes(f->buffer, from, size_t(n));
    f->stream.line = f->buffer;
    f->left = n;
    f->stream.column = 1;
}

// The next line of a text file (formats U and T), ended by CR LF. The buffer holds the current
// line at its front (RECSIZE + 2 bytes) and behind it a read-ahead part that each read fills as
// far as it goes, so that a file is read in a few large reads; bytes-in-buffer and the next-line
// position count in the read-ahead part. A line longer than RECSIZE raises ERROR (11, 201, 2)
// and is passed over, so that the input goes on with the next line; a last line without CR LF
// is delivered (without a final 0x1A), and the next read meets the end.
void read_text_line(FileControlBlock* f) {
    const int32_t block = f->recsize + 2;
    uint8_t* r = f->buffer + block;
    const int32_t capacity = int32_t(f->buffer_size) - block;
    int32_t start = f->next_line > 1 ? f->next_line - 1 : 0;
    if (start > f->buffered)
        start = f->buffered;
    int32_t scanned = start;
    bool dropping = false;
    for (;;) {
        const int32_t lf = find_line_end(r, scanned > start ? scanned - 1 : start, f->buffered);
        if (lf >= 0) {
            if (!dropping && lf - 1 - start > f->recsize) {
                raise_error(kErrorLineTooLong, f->file);
                dropping = true;
            }
            if (dropping) {
                dropping = false;
                start = scanned = lf + 1;
                continue;
            }
            f->next_line = lf + 2;
            deliver_line(f, r + start, lf - 1 - start);
            return;
        }
        if (!dropping && f->buffered - start >= block) {
            raise_error(kErrorLineTooLong, f->file);
            dropping = true;
        }
        if (dropping) {
            // Only a CR at the end can still begin the line end.
            const bool cr = f->buffered > start && r[f->buffered - 1] == '\r';
            start = f->buffered - (cr ? 1 : 0);
        }
        scanned = f->buffered;
        uint32_t got = 0;
        const int32_t before = start;
        if (!read_more(f, r, capacity, &start, block, &got))
            return;
        scanned -= before - start;
        if (got == 0) {
            int32_t end = f->buffered;
            if (!dropping && end > start && r[end - 1] == 0x1A)
                --end;
            if (dropping || end == start) {
                f->state |= kStateEndOfFile;
                f->buffered = 0;
                f->next_line = 1;
                deliver_line(f, r, 0);
                return;
            }
            f->next_line = f->buffered + 1;
            deliver_line(f, r + start, end - start);
            return;
        }
    }
}

}  // namespace

bool plrt::io::flush_output(FileControlBlock* f) {
    if (f->stream.output_buffering != kBufferingOn)
        return true;
    if (velmar::flush_file(f->handle) == velmar::kNoError)
        return true;
    output_failure(f);
    return false;
}

extern "C" {

void KVABSTOB(FileControlBlock* f) {
    if (f->state & kStateInError) {
        output_failure(f);
        return;
    }
    if (f->stream.output_buffering == kBufferingUndecided)
        decide_buffering(f);
    const bool print = is_print(*f);
    const bool convert = print && (f->line_flags & kLineConvertAsa) && !is_terminal(*f);
    const uint8_t format = f->record_format;
    uint8_t* text = f->stream.line;
    if (format == 'F' && !(print && (f->line_flags & kLineConvertAsa))) {
        const int32_t pad = f->stream.linesize - f->stream.column;
        if (pad > 0) {
            std::memset(text + f->stream.column, convert::blank_of(is_host(*f)), size_t(pad));
            f->stream.column += pad;
        }
    }
    uint8_t* data = text;
    int32_t length = f->stream.column;
    const bool text_lines = format == 'U' || format == 'T';
    if (print && !is_terminal(*f)) {
        f->stream.lineno += 1;
        data = text - 1;
        length += 1;
        if (convert) {
            uint8_t sequence[4];
            uint32_t n;
            switch (data[0]) {
            case '1':
                if (f->stream.flags & kStreamPutpageCr) {
                    sequence[0] = 0x0D;
                    sequence[1] = 0x0C;
                    n = 2;
                } else {
                    sequence[0] = 0x0C;
                    n = 1;
                }
                break;
            case '+': sequence[0] = 0x0D; n = 1; break;
            case '0': std::memcpy(sequence, "\r\n\n", 3); n = 3; break;
            case '-': std::memcpy(sequence, "\r\n\n\n", 4); n = 4; break;
            default: std::memcpy(sequence, "\r\n", 2); n = 2; break;
            }
            // The advance goes in front of the text, through a scratch copy of the line.
            auto* scratch = static_cast<uint8_t*>(alloca(size_t(length) + 4));
            std::memcpy(scratch, sequence, n);
            std::memcpy(scratch + n, text, size_t(length - 1));
            data = scratch;
            length += int32_t(n) - 1;
        } else if (text_lines) {
            data[length++] = '\r';
            data[length++] = '\n';
        }
    } else {
        if (print) {
            // A terminal PRINT file: no ASA character; lines counted only with a page depth.
            if (tabs()[kTabsTerminalDepth] != 0)
                f->stream.lineno += 1;
        }
        if (text_lines) {
            data[length++] = '\r';
            data[length++] = '\n';
        }
    }
    const int32_t record_length = (format == 'X' || format == 'W' || format == 'Y' || format == 'Z') ? length : 0;
    const bool ok = write_prefix(f, record_length) && write_all(f, data, uint32_t(length));
    if (print)
        text[-1] = ' ';
    f->last_length = f->stream.column;
    f->stream.column = 0;
    if (!ok) {
        output_failure(f);
        return;
    }
    f->state &= uint8_t(~kStateFresh);
    if (print && !(f->stream.flags & kStreamEndpageRaised) && !(f->state & kStateClosing) &&
        f->stream.lineno > f->stream.pagesize) {
        f->stream.flags |= kStreamEndpageRaised;
        f->stream.lineno = f->stream.pagesize + 1;
        if (plrt::io::raise(kCondEndPage, kFamilyEndPage, 32, f->file) == 1)
            return;
        if (is_terminal(*f)) {
            const int32_t depth = tabs()[kTabsTerminalDepth];
            static const uint8_t kCrLf[2] = {'\r', '\n'};
            for (int32_t i = f->stream.pagesize; i < depth; ++i)
                write_all(f, kCrLf, 2);
        }
        text[-1] = '1';
        f->stream.flags &= uint8_t(~kStreamEndpageRaised);
        f->stream.lineno = 1;
        f->stream.pageno += 1;
    }
}

void KVABSTIB(FileControlBlock* f) {
    uint8_t* b = f->buffer;
    const int32_t recsize = f->recsize;
    const uint8_t format = f->record_format;
    uint32_t got = 0;
    switch (format) {
    case 'X': case 'W': case 'Y': case 'Z': {
        const uint32_t n = format == 'Z' ? 4 : 2;
        if (!read_some(f, b, n, &got))
            return;
        f->buffered = int32_t(got);
        if (got == 0) {
            f->state |= kStateEndOfFile;
            f->left = 0;
            f->stream.column = 1;
            return;
        }
        int32_t length = format == 'X' ? int16_t(b[0] | b[1] << 8) : int32_t(b[0] << 8 | b[1]);
        if (format == 'Y')
            length -= 2;
        if (format == 'Z') {
            length -= 4;
            if (b[2] | b[3])
                length = -1;
        }
        if (got != n || length < 0 || length > recsize) {
            raise_error(kErrorLineTooLong, f->file);
            return;
        }
        got = 0;
        if (length > 0 && !read_some(f, b, uint32_t(length), &got))
            return;
        f->buffered = int32_t(got);
        f->next_line = 1;
        f->left = int32_t(got);
        break;
    }
    case 'F':
        if (!read_some(f, b, uint32_t(recsize), &got))
            return;
        f->buffered = int32_t(got);
        f->next_line = 1;
        f->left = int32_t(got);
        if (got == 0)
            f->state |= kStateEndOfFile;
        break;
    case 'U': case 'T':
        read_text_line(f);
        return;
    default:
        if (!read_some(f, b, uint32_t(recsize + 2), &got))
            return;
        f->buffered = int32_t(got);
        f->next_line = 1;
        f->left = int32_t(got);
        if (got == 0)
            f->state |= kStateEndOfFile;
        break;
    }
    f->stream.column = 1;
}

}  // extern "C"
