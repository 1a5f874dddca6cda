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

// Drops the rest of a text line that does not fit the buffer, up to and past its CR LF; the
// buffer keeps what follows. False at the end of the data (the end-of-file flag set) or after a
// failed read.
bool drop_long_line(FileControlBlock* f, int32_t block) {
    uint8_t* b = f->buffer;
    for (;;) {
        const int32_t keep = b[f->buffered - 1] == '\r' ? 1 : 0;
        if (keep)
            b[0] = '\r';
        f->buffered = keep;
        uint32_t got = 0;
        if (!read_some(f, b + keep, uint32_t(block - keep), &got))
            return false;
        f->buffered = keep + int32_t(got);
        if (got == 0) {
            f->state |= kStateEndOfFile;
            f->buffered = 0;
            f->left = 0;
            f->stream.column = 1;
            return false;
        }
        for (int32_t i = 1; i < f->buffered; ++i) {
            if (b[i - 1] == '\r' && b[i] == '\n') {
                const int32_t rest = f->buffered - (i + 1);
                std::memmove(b, b + i + 1, size_t(rest));
                f->buffered = rest;
                f->next_line = 1;
                return true;
            }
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
    case 'U': case 'T': {
        const int32_t block = recsize + 2;
        if (f->next_line > 1) {
            const int32_t rest = f->buffered - (f->next_line - 1);
            if (rest > 0)
                std::memmove(b, b + f->next_line - 1, size_t(rest));
            f->buffered = rest > 0 ? rest : 0;
            f->next_line = 1;
        }
    refill:
        if (f->buffered == 0) {
            if (!read_some(f, b, uint32_t(block), &got))
                return;
            f->buffered = int32_t(got);
        }
        int32_t pos = 1;
        for (;;) {
            // Scan for CR LF from pos within the bytes in the buffer.
            while (pos < f->buffered && !(b[pos - 1] == '\r' && b[pos] == '\n'))
                ++pos;
            if (pos < f->buffered)
                break;
            if (f->buffered >= block) {
                raise_error(kErrorLineTooLong, f->file);
                // The line is passed over, so that the input can go on with the next one.
                if (!drop_long_line(f, block))
                    return;
                goto refill;
            }
            got = 0;
            if (!read_some(f, b + f->buffered, uint32_t(block - f->buffered), &got))
                return;
            if (got == 0) {
                // The end of the data: a last line without CR LF (before a final 0x1A).
                int32_t end = f->buffered;
                if (end > 0 && b[end - 1] == 0x1A)
                    --end;
                if (end == 0) {
                    f->state |= kStateEndOfFile;
                    f->left = 0;
                    f->buffered = 0;
                    f->stream.column = 1;
                    return;
                }
                f->left = end;
                f->next_line = f->buffered + 1;
                f->stream.column = 1;
                return;
            }
            f->buffered += int32_t(got);
            pos = pos > 1 ? pos - 1 : 1;
        }
        f->left = pos - 1;
        f->next_line = pos + 2;
        break;
    }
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
