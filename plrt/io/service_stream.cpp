// The stream transmitters of sequential files of the record-file service: each line is one
// record. KVABSTOA writes the current line at the end of the file: the stream buffer holds the
// record object's 6-byte header, then the line (on PRINT files its ASA character first), which
// the transmitter turns into line control when ASA control is active. KVABSTIA reads the next
// record as the next line.
#include "control/conditions.h"
#include "io/service.h"

namespace plrt::io {
namespace {

using namespace keldrv;

void report_failure(FileControlBlock* f) {
    if (f->state & kStateClosedByTermination) {
        // The end of the run closes the file: no condition can be raised any more, but the
        // lost output is told and the run ends as a failed run.
        f->state &= uint8_t(~kStateInError);
        plrt::control::end_of_run_failure(plrt::kCondTransmit, plrt::kFamilyTransmit, kTransmitWrite, f->file);
        return;
    }
    f->state |= kStateInError;
    plrt::io::raise(plrt::kCondTransmit, plrt::kFamilyTransmit, kTransmitWrite, f->file);
    raise_error(kErrorFileInError, f->file);
}

}  // namespace
}  // namespace plrt::io

using namespace plrt::io;

extern "C" void KVABSTOA(FileControlBlock* f) {
    if (f->state & kStateInError)
        report_failure(f);
    f->state &= uint8_t(~kStateFresh);
    uint8_t* object = f->buffer;
    const bool print = is_print(*f);
    uint8_t* text = f->stream.line;          // PRINT files: the ASA character before it
    uint8_t* line = print ? text - 1 : text;  // the record's data: 6 bytes into the buffer
    int32_t n = f->stream.column;
    if (n == 0) {
        text[0] = ' ';  // an empty line is one blank
        n = 1;
    }
    int32_t length = n + 6;
    if (print) {
        length += 1;
        f->stream.lineno += 1;
        if (f->line_flags & kLineConvertAsa) {
            const uint8_t c = line[0];
            if (c == '1' || c == '+') {
                line[0] = c == '1' ? 0x0c : 0x0d;
            } else {
                static const uint8_t kMinus[] = {'\r', '\n', '\n', '\n'}, kZero[] = {'\r', '\n', '\n'}, kOther[] = {'\r', '\n'};
                const uint8_t* control = c == '-' ? kMinus : c == '0' ? kZero : kOther;
                const int32_t shift = c == '-' ? 3 : c == '0' ? 2 : 1;
                std::memmove(text + shift, text, size_t(n));
                std::memcpy(line, control, size_t(shift + 1));
                length += shift;
            }
        }
    }
    put32(object, uint32_t(length));
    put16(object + 4, kCpRecord);
    const int rc = service<InsertEndFn>(kSv_insert_end)(f->handle, 0, object, 1, nullptr, 0);
    if (print)
        line[0] = ' ';
    f->last_length = n;
    f->stream.column = 0;
    if (rc != 0) {
        report_failure(f);
        return;
    }
    if (print && !(f->stream.flags & kStreamEndpageRaised) && !(f->state & kStateClosing) &&
        f->stream.lineno > f->stream.pagesize) {
        f->stream.flags |= kStreamEndpageRaised;
        f->stream.lineno = f->stream.pagesize + 1;
        if (plrt::io::raise(plrt::kCondEndPage, plrt::kFamilyEndPage, 32, f->file) == 1)
            return;
        line[0] = '1';
        f->stream.pageno += 1;
        f->stream.flags &= uint8_t(~kStreamEndpageRaised);
        f->stream.lineno = 1;
    }
}

extern "C" void KVABSTIA(FileControlBlock* f) {
    if (f->state & kStateEndOfFile)
        return;
    uint32_t done = 0;
    const int rc = service<NextFn>(kSv_next_record)(f->handle, kReadStream, f->buffer, f->buffer_size, 1, &done);
    if (rc == 0) {
        f->stream.line = f->buffer + 6;
        f->left = int32_t(get32(f->buffer) - 6);
        f->buffered = f->left;
        f->next_line = 1;
        f->stream.column = 1;
        return;
    }
    uint8_t reply[255];
    std::memset(reply, 0, 6);
    service<ReplyFn>(kSv_reply)(reply, sizeof reply, 0);
    f->left = 0;
    f->stream.column = 1;
    if (get16(reply + 4) == kRpEndOfData) {
        f->state |= kStateEndOfFile;
        return;
    }
    f->state |= kStateTransmitError;
    plrt::io::raise(plrt::kCondTransmit, plrt::kFamilyTransmit, kTransmitRead, f->file);
    raise_error(kErrorFileInError, f->file);
}
