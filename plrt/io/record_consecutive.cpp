// KVABRCAA: the record transmitter of native consecutive files. Records on disk, by the file's
// record format letter:
//   F  exactly RECSIZE bytes          U, T  the data, then CR LF (T: CLOSE ends the file with 0x1A)
//   Z  16-bit big-endian length counting the 4-byte prefix, 16 zero bits, the data
//   Y  16-bit big-endian length counting the 2-byte prefix, the data
//   X  16-bit little-endian length of the data, the data
//   W  16-bit big-endian length of the data, the data
// The transmitter converts ASA control characters of files with CTLASA into line control,
// translates between ASCII and EBCDIC when the file's definition names its character set, and
// rewrites the last record read in place.
#include "io/record.h"

#include "velmar/file.h"

namespace plrt::io {
namespace {

uint32_t prefix_size(uint8_t format) { return format == 'Z' ? 4 : is_length_format(format) ? 2 : 0; }

bool asa_active(const FileControlBlock* f) {
    return (f->environment & kEnvCtlasa) && (f->line_flags & kLineConvertAsa);
}

// Translates the data bytes of a record between the file's character set and the variable's,
// in the direction of output (to_file) or input.
void translate(Statement& s, uint8_t* data, uint32_t n, bool to_file, bool has_operand) {
    FileControlBlock* f = s.f;
    if (!has_operand || n == 0 || !(f->record.record_flags2 & kRecordTranslate))
        return;
    const bool file_host = is_host(*f);
    const bool variable_host = (s.b->record.flags & kOperandHost) != 0;
    if (file_host == variable_host)
        return;
    // Output to an EBCDIC file from an ASCII variable, or input from an ASCII file into an EBCDIC
    // variable, goes ASCII to EBCDIC; the other two directions EBCDIC to ASCII.
    if (file_host == to_file)
        native_to_host(data, n);
    else
        host_to_native(data, n);
}

// Writes the record of b->count bytes in the buffer. `asa`: its first byte is an ASA control
// character to convert; `has_operand`: the data came from the statement's variable.
void record_output(Statement& s, bool asa, bool has_operand) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    uint8_t* buf = b->buffer;
    const uint8_t format = f->record_format;
    const bool text = is_text_format(format);
    int64_t n = b->count;
    uint32_t data_start = 0;
    const bool active = asa && asa_active(f);
    if (active) {
        static const uint8_t kBlank[] = {'\r', '\n'}, kZero[] = {'\r', '\n', '\n'}, kPlus[] = {'\r'}, kOne[] = {0x0c},
                             kOther[] = {'\r', '\n', '\n', '\n'};
        const uint8_t c = buf[0];
        const uint8_t* prefix = c == ' ' ? kBlank : c == '0' ? kZero : c == '+' ? kPlus : c == '1' ? kOne : kOther;
        const uint32_t p = c == ' ' ? 2 : c == '0' ? 3 : c == '+' || c == '1' ? 1 : 4;
        std::memmove(buf + p, buf + 1, uint32_t(f->recsize) - 1);
        std::memcpy(buf, prefix, p);
        // A text record loses its line end to the prefix; a record with a length prefix grows
        // by the control's bytes, so that none of its data is cut off.
        if (text)
            n = n + p - 3;
        else if (is_length_format(format))
            n = n + p - 1;
        if (n < 0)
            n = 0;
        data_start = p;
    }
    if (text) {
        const int64_t start = active ? 1 : 0, end = active ? n : n - 2;
        for (int64_t i = start; i + 1 < end; ++i)
            if (buf[i] == '\r' && buf[i + 1] == '\n') {
                set_status(s, kStInnerLineEnd);
                break;
            }
        if (!active && n >= 2) {
            buf[n - 2] = '\r';
            buf[n - 1] = '\n';
        }
    }
    const uint32_t count = uint32_t(n);
    if (const uint32_t ps = prefix_size(format)) {
        uint8_t prefix[4] = {0, 0, 0, 0};
        const uint32_t v = format == 'Y' ? count + 2 : format == 'Z' ? count + 4 : count;
        if (format == 'X') {
            prefix[0] = uint8_t(v);
            prefix[1] = uint8_t(v >> 8);
        } else {
            prefix[0] = uint8_t(v >> 8);
            prefix[1] = uint8_t(v);
        }
        uint32_t put = 0;
        if (platform_failed(s, velmar::write_file(f->handle, prefix, ps, &put)))
            return;
        if (put < ps) {
            set_status(s, kStShortWrite);
            return;
        }
    }
    if (count == 0)
        return;
    const uint32_t data = text && !active ? count - 2 : count;
    if (data > data_start)
        translate(s, buf + data_start, data - data_start, true, has_operand);
    uint32_t put = 0;
    if (platform_failed(s, velmar::write_file(f->handle, buf, count, &put)))
        return;
    if (put != count)
        set_status(s, kStShortWrite);
    b->disk_count = count;
}

void end_of_file(Statement& s) {
    set_status(s, kStEndFile);
    s.f->state |= kStateEndOfFile;
}

// Reads c records into the buffer; stops at a pending status or a failure.
void record_input(Statement& s, int64_t c) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    const uint8_t format = f->record_format;
    for (int64_t i = 0; i < c; ++i) {
        uint32_t got = 0;
        if (!is_text_format(format)) {
            int32_t length = int32_t(f->buffer_size);
            if (const uint32_t ps = prefix_size(format)) {
                uint8_t p[4];
                if (platform_failed(s, velmar::read_file(f->handle, p, ps, &got)))
                    return;
                if (got < ps) {
                    end_of_file(s);
                    return;
                }
                switch (format) {
                case 'X': length = int16_t(p[0] | p[1] << 8); break;
                case 'W': length = p[0] << 8 | p[1]; break;
                case 'Y': length = (p[0] << 8 | p[1]) - 2; break;
                default: length = (p[2] | p[3]) ? -1 : (p[0] << 8 | p[1]) - 4; break;
                }
                if (length < 0) {
                    end_of_file(s);
                    return;
                }
                if (length > f->recsize) {
                    set_status(s, kStLineTooLong);
                    return;
                }
            }
            if (platform_failed(s, velmar::read_file(f->handle, b->buffer, uint32_t(length), &got)))
                return;
            if (got == 0 && length > 0) {
                end_of_file(s);
                return;
            }
            translate(s, b->buffer, got, false, b->record.address != nullptr && b->kind == kRecRead && (b->options[1] & kRoInto));
            // A short last piece of a FIXED file is the record it is: its tail is not taken from
            // the record read before it.
            b->count = b->disk_count = got;
            f->state &= uint8_t(~kStateEndOfFile);
            continue;
        }
        uint8_t* buf = b->buffer;
        const uint32_t size = f->buffer_size;
        if (platform_failed(s, velmar::read_file(f->handle, buf, size, &got)))
            return;
        if (got == 0 || (got == 1 && buf[0] == 0x1A)) {
            end_of_file(s);
            return;
        }
        uint32_t consumed = 0;
        const uint8_t* cr = nullptr;
        for (const uint8_t* q = buf; (q = static_cast<const uint8_t*>(std::memchr(q, '\r', got - uint32_t(q - buf)))) &&
                                     q + 1 < buf + got;
             ++q)
            if (q[1] == '\n') {
                cr = q;
                break;
            }
        if (cr) {
            const uint32_t p = uint32_t(cr - buf) + 1;
            b->count = p + 1;
            consumed = p + 1;
        } else if (const auto* eof = static_cast<const uint8_t*>(std::memchr(buf, 0x1A, got))) {
            const uint32_t p = uint32_t(eof - buf) + 1;
            b->count = p + 1;
            consumed = p - 1;  // the end-of-file byte ends the next read
        } else if (got < size) {
            // The file's last line without a line end: it fits, and is delivered as it is.
            b->count = got + 2;
            consumed = got;
        } else {
            set_status(s, kStLineTooLong);
            return;
        }
        b->disk_count = consumed;
        if (got > consumed && platform_failed(s, velmar::set_file_pointer(f->handle, -int64_t(got - consumed), 1, nullptr)))
            return;
        f->state &= uint8_t(~kStateEndOfFile);
    }
}

uint32_t data_count(const FileControlBlock* f, const Iocb* b) {
    return is_text_format(f->record_format) ? (b->count >= 2 ? b->count - 2 : 0) : b->count;
}

bool go_back(Statement& s) {
    const int64_t back = int64_t(s.b->disk_count) + prefix_size(s.f->record_format);
    return !platform_failed(s, velmar::set_file_pointer(s.f->handle, -back, 1, nullptr));
}

bool may_be_empty(uint8_t format) { return is_text_format(format) || is_length_format(format); }

void write_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    f->record_flags &= uint8_t(~kRecordSetBuffer);
    prepare_operand(s);
    const uint8_t format = f->record_format;
    uint32_t l = b->record.length;
    if (l == 0 && !may_be_empty(format)) {
        set_status(s, kStRecordZero);
    } else if (l > uint32_t(f->recsize)) {
        set_status(s, kStRecordShorter);
        l = uint32_t(f->recsize);
    } else if (l < uint32_t(f->recsize) && format == 'F' &&
               ((f->environment & kEnvScalarVarying) || b->record.kind == kOperandFixed)) {
        set_status(s, kStRecordLonger);
    }
    b->count = is_text_format(format) ? l + 2 : format == 'F' ? uint32_t(f->recsize) : l;
    if (l > 0)
        std::memcpy(b->buffer, b->record.address, l);
    // The rest of a FIXED record written from a shorter variable is zeros.
    if (format == 'F' && l < uint32_t(f->recsize))
        std::memset(b->buffer + l, 0, uint32_t(f->recsize) - l);
    record_output(s, true, true);
}

void locate_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    if (s.d->locate_byte)
        *s.d->locate_byte = 0x80;
    const uint8_t format = f->record_format;
    uint32_t l = b->record.length;
    if (b->record.kind >= kOperandCharVaryingLe && (f->environment & kEnvScalarVarying))
        l = l >= 2 ? l - 2 : 0;
    if (l == 0 && !may_be_empty(format)) {
        set_status(s, kStRecordZero);
        return;
    }
    if (l > uint32_t(f->recsize)) {
        set_status(s, kStRecordShorter);
        return;
    }
    if (format == 'F' && l < uint32_t(f->recsize) && ((f->environment & kEnvScalarVarying) || b->record.kind == kOperandFixed))
        set_status(s, kStRecordLonger);
    b->count = format == 'F' ? uint32_t(f->recsize) : is_length_format(format) ? l : l + 2;
    *static_cast<void**>(b->record.address) = b->buffer;
    f->record_flags |= kRecordLocatePending;
    if (s.d->locate_byte)
        *s.d->locate_byte = 0;
}

void rewrite_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    if (s.option(kRoFrom)) {
        if (go_back(s)) {
            prepare_operand(s);
            const uint8_t format = f->record_format;
            uint32_t l = b->record.length;
            const uint32_t last = uint32_t(f->last_length > 0 ? f->last_length : 0);
            if (l == 0 && !may_be_empty(format))
                set_status(s, kStRecordZero);
            if (l > last) {
                if (b->record.kind == kOperandFixed && format == 'F')
                    set_status(s, kStRecordShorter);
                l = last;
            } else if (l < last) {
                set_status(s, kStRecordLonger);
            }
            std::memcpy(b->buffer, b->record.address, l);
            record_output(s, false, true);
        }
    } else if ((f->record_flags & kRecordSetBuffer) && go_back(s)) {
        record_output(s, false, false);
    }
    f->record_flags &= uint8_t(~kRecordSetBuffer);
}

void read_into_completion(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    f->record_flags |= kRecordRead;
    uint32_t n = data_count(f, b);
    if (n > b->record.length) {
        set_status(s, kStRecordLonger);
        n = b->record.length;
    } else if (n < b->record.length && b->record.kind == kOperandFixed && f->record_format == 'F') {
        set_status(s, kStRecordShorter);
    }
    std::memcpy(b->record.address, b->buffer, n);
    f->last_length = int32_t(n);
    store_prefix(s, n);
}

}  // namespace
}  // namespace plrt::io

using namespace plrt::io;

void KVABRCAA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    while (s.state != 24) {
        if (opening_step(s, false))
            continue;
        Iocb* b = s.b;
        switch (s.state) {
        case 5:
            s.state = 7;
            if (f->record_flags & kRecordLocatePending) {
                record_output(s, true, false);
                f->record_flags &= uint8_t(~kRecordLocatePending);
                if (b->rc || (b->flags & kIocbPending)) {
                    b->resume = 24;
                    s.state = 16;
                } else if (f->state & kStateClosing) {
                    s.state = 24;
                }
            }
            break;
        case 7:
            f->record_flags &= uint8_t(~kRecordRead);
            s.state = 16;
            switch (b->kind) {
            case kRecLocate: locate_step(s); break;
            case kRecWrite: write_step(s); break;
            case kRecRewrite: rewrite_step(s); break;
            case kRecDelete: s.state = 24; break;  // never permitted on these files
            default:
                f->record_flags &= uint8_t(~kRecordSetBuffer);
                if (s.option(kRoInto)) {
                    prepare_operand(s);
                    record_input(s, 1);
                    b->resume = 20;
                } else if (s.option(kRoSet)) {
                    record_input(s, 1);
                    b->resume = 21;
                } else {
                    const auto n = int32_t(reinterpret_cast<uintptr_t>(b->record.address));
                    if (n > 0)
                        record_input(s, n);
                    else if (f->state & kStateEndOfFile)
                        set_status(s, kStEndFile);
                }
                break;
            }
            // A statement that set a status goes no further than its end.
            if (b->flags & kIocbPending)
                b->resume = 24;
            break;
        case 16:
        case 17:
        case 18:
            s.state = 19;
            break;
        case 19:
            if (!s.b) {
                s.state = 24;
                break;
            }
            map_native_rc(s);
            break;
        case 20:
            read_into_completion(s);
            s.state = 24;
            break;
        case 21:
            f->record_flags |= kRecordRead | kRecordSetBuffer;
            *static_cast<void**>(b->record.address) = b->buffer;
            f->last_length = int32_t(data_count(f, b));
            s.state = 24;
            break;
        default:
            s.state = 24;
            break;
        }
    }
    end_statement(s);
}
