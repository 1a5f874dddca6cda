// KVABSICA, the stream transmitter of console input files: writes the prompt (":" for the
// first line of a GET statement, "+:" for a further line, a line that was cut or continued)
// unless the last terminal line was a prompt itself, reads the reply through the common
// layer's prompt service and makes it the file's current line. A reply ending in '-' is
// continued on the next line; an empty reply, or "/*", ends the input; a line of a LIST or DATA
// statement gets a comma behind it, so that its last item ends with the line.
//
// The reply is copied into the file's buffer, which holds RECSIZE, the CR LF of a reply of
// RECSIZE characters and the comma. A longer reply is cut to the buffer: the cut flag makes the
// next prompt "+:", the piece gets no comma, and the rest of the reply, kept by the file, is the
// next line, so that nothing typed is lost and an item cut in two goes on.
#include <algorithm>

#include "io/input.h"
#include "rbcore/services.h"
#include "velmar/file.h"

using namespace plrt;
using namespace plrt::io;

namespace {

void transmit_failure(FileControlBlock* f, uint8_t subcode) {
    plrt::io::raise(kCondTransmit, kFamilyTransmit, subcode, f->file);
    raise_error(kErrorFileInError, f->file);
}

}  // namespace

extern "C" void KVABSICA(FileControlBlock* f) {
    uint8_t& flags = KVAPPTCA.prompt_flags;
    if (flags & kPromptDetected) {
        flags &= uint8_t(~(kPromptDetected | kPromptCut));
    } else {
        const bool further = (flags & (kPromptGiven | kPromptCut | kPromptContinued)) != 0;
        static const char kFirst[] = ":\r\n", kFurther[] = "+:\r\n";
        const char* prompt = further ? kFurther : kFirst;
        const uint32_t n = further ? 4 : 3;
        uint32_t written = 0;
        const velmar::FileHandle out = f->device_code == kDevCon ? f->handle : 1;
        if (velmar::write_file(out, prompt, n, &written) != velmar::kNoError || written != n) {
            transmit_failure(f, kTransmitWrite);
            return;
        }
    }
    flags |= kPromptGiven;
    char* reply = nullptr;
    int32_t length = 0;
    ConditionToken fc{};
    uint8_t* kept = f->stream.console_rest;
    if (kept) {
        // The rest of the last reply, which was cut.
        reply = reinterpret_cast<char*>(kept);
        length = f->stream.console_rest_length;
        f->stream.console_rest = nullptr;
        f->stream.console_rest_length = 0;
    } else {
        int32_t handle = f->handle;
        _ZAR2PRMT(&handle, &reply, &length, nullptr, &fc);
        if (fc.value2 != 0 || (length > 0 && !reply)) {
            transmit_failure(f, kTransmitRead);
            return;
        }
    }
    // At most RECSIZE + 2 bytes, and never more than the buffer holds beside the comma.
    uint32_t n = uint32_t(length);
    const uint32_t most = std::min(uint32_t(f->recsize) + 2, f->buffer_size > 0 ? f->buffer_size - 1 : 0);
    const bool cut = n > most;
    if (cut)
        n = most;
    uint8_t* b = f->buffer;
    if (n > 0)
        copy_bytes(b, reply, n);
    const bool line_end = n >= 2 && b[n - 2] == '\r' && b[n - 1] == '\n';
    if ((n == uint32_t(f->recsize) + 2 && !line_end) || cut)
        flags |= kPromptCut;
    else
        flags &= uint8_t(~kPromptCut);
    if (cut) {
        f->stream.console_rest_length = length - int32_t(n);
        f->stream.console_rest = static_cast<uint8_t*>(get_storage(uint32_t(f->stream.console_rest_length)));
        copy_bytes(f->stream.console_rest, reply + n, size_t(f->stream.console_rest_length));
    }
    if (kept) {
        free_storage(kept);
    } else if (reply) {
        void* block = reply;
        ZAR2FRTL(&block, &fc);
    }
    f->stream.line = b;
    f->stream.column = 1;
    if (flags & kPromptContinued) {
        flags &= uint8_t(~kPromptContinued);
    } else if (length == 0 || (n == 4 && b[0] == '/' && b[1] == '*')) {
        f->state |= kStateEndOfFile;
        f->left = 0;
        return;
    }
    int32_t k = int32_t(n);
    if (line_end) {
        k -= 2;
        if (k > 0 && b[k - 1] == 0x1A)
            --k;
    }
    const uint8_t blank = convert::blank_of(is_host(*f));
    if (k == 0)
        b[k++] = blank;
    const StreamStatementBlock* s = f->stream.statement;
    if (cut) {
        // The item goes on in the rest of the reply.
    } else if (b[k - 1] == '-') {
        flags |= kPromptContinued;
        if (--k == 0)
            b[k++] = blank;
    } else if (!(s && (s->statement_flags & kStmtEdit)) && b[k - 1] != ',' &&
               !(s && (s->statement_flags & kStmtData) && b[k - 1] == ';')) {
        b[k++] = ',';
    }
    f->left = k;
}
