// The transport of the pipe protocol: one message written to the outbound pipe, one reply read
// from the inbound pipe, and the end of the connection. Every wait goes in slices, so that a
// front end that has ended is noticed even when something else still holds its end of a pipe.
#include "pipe_protocol.h"

#include "velmar/session.h"

namespace {

constexpr int kSliceMs = 250;

bool front_end_gone(const ProtocolConnection& c) {
    return c.front_end_process != 0 && !velmar::session_running(c.front_end_process);
}

}  // namespace

int32_t protocol_write(ProtocolConnection& c, uint32_t length) {
    uint32_t written = 0;
    int waited = 0;
    for (;;) {
        velmar::ApiRet rc = velmar::write_pipe(c.outbound, c.send, length, &written, kSliceMs);
        if (rc != velmar::kErrorTimeout)
            return int32_t(rc);
        waited += kSliceMs;
        if (front_end_gone(c))
            return int32_t(velmar::kErrorBrokenPipe);
        if (waited >= protocol_front_end_settings().write_timeout_ms)
            return int32_t(rc);
    }
}

// Whatever the read returns is the whole reply. Waits as long as the front end runs (a person
// may be typing the next command).
int32_t protocol_read(ProtocolConnection& c) {
    c.reply_length = 0;
    for (;;) {
        uint32_t got = 0;
        velmar::ApiRet rc = velmar::read_pipe(c.inbound, c.reply, kProtocolBufferBytes, &got, kSliceMs);
        if (rc != velmar::kErrorTimeout) {
            c.reply_length = got;
            return int32_t(rc);
        }
        if (front_end_gone(c))
            return int32_t(velmar::kErrorBrokenPipe);
    }
}

void protocol_disconnect(ProtocolConnection& c) {
    velmar::disconnect_pipe(c.inbound);
    velmar::disconnect_pipe(c.outbound);
    velmar::close_pipe(c.inbound);
    velmar::close_pipe(c.outbound);
    c.inbound = velmar::kNoPipe;
    c.outbound = velmar::kNoPipe;
    c.connected = false;
    // A front end that ends on "15" is collected; one that goes on running is left alone.
    if (c.front_end_process)
        velmar::wait_session(c.front_end_process, 2000, nullptr);
}
