// The start of a debug session's connection (WAKE_UP_FE): the pipe pair, the front end started
// with the two pipe names, and the wait until it has opened both pipes.
//
// Only the front end that this process started may connect: the pipes live in the user's own
// directory, and a client whose uid or process id is not the front end's is refused. A pipe
// step that fails is displayed with its fixed text, the front end is stopped and the pipes are
// closed, so no session is left that cannot talk; no wait lasts beyond the front end's life or
// the connection time-out.
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "pipe_protocol.h"
#include "velmar/session.h"

namespace {

constexpr int kConnectSliceMs = 100;

void display_failure(const char* text, int32_t rc) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s%ld", text, long(rc));
    protocol_display(line, uint32_t(n));
}

// Waits for the front end on one pipe, as long as it runs and the time-out allows.
int32_t wait_for_front_end(velmar::PipeHandle pipe) {
    ProtocolConnection& c = protocol_connection();
    const velmar::PeerRequirement requirement{velmar::current_user_id(), c.front_end_process};
    bool refused = false;
    for (int waited = 0;; waited += kConnectSliceMs) {
        velmar::ApiRet rc = velmar::connect_pipe(pipe, kConnectSliceMs, requirement);
        if (rc == velmar::kNoError)
            return 0;
        if (rc == velmar::kErrorAccessDenied)
            refused = true;
        else if (rc != velmar::kErrorTimeout)
            return int32_t(rc);
        if (!velmar::session_running(c.front_end_process))
            return int32_t(velmar::kErrorBrokenPipe);
        if (waited >= protocol_front_end_settings().connect_timeout_ms)
            return int32_t(refused ? velmar::kErrorAccessDenied : velmar::kErrorTimeout);
    }
}

int32_t abandon(ProtocolConnection& c) {
    if (c.front_end_process)
        velmar::stop_session(c.front_end_process);
    for (velmar::PipeHandle* pipe : {&c.outbound, &c.inbound}) {
        if (*pipe != velmar::kNoPipe)
            velmar::close_pipe(*pipe);
        *pipe = velmar::kNoPipe;
    }
    c.connected = false;
    c.front_end_process = 0;
    c.front_end_session = 0;
    if (c.last_result == 0)
        c.last_result = int32_t(velmar::kErrorBrokenPipe);
    return c.last_result;
}

// The pair N, N + 1 with the lowest even N whose two names are free. A name taken by another
// server moves on to the next pair; any other failure ends the search.
int32_t create_pipe_pair(ProtocolConnection& c) {
    velmar::ApiRet rc = velmar::kErrorPipeBusy;
    for (uint32_t n = 0; n + 1 <= kHighestPipeNumber; n += 2) {
        char out_name[kPipeNameChars + 1];
        char in_name[kPipeNameChars + 1];
        protocol_pipe_name(n, out_name);
        protocol_pipe_name(n + 1, in_name);
        rc = velmar::create_pipe(out_name, velmar::PipeAccess::kServerWrites, &c.outbound);
        if (rc == velmar::kErrorPipeBusy)
            continue;
        if (rc != velmar::kNoError)
            break;
        rc = velmar::create_pipe(in_name, velmar::PipeAccess::kServerReads, &c.inbound);
        if (rc == velmar::kErrorPipeBusy) {
            velmar::close_pipe(c.outbound);
            c.outbound = velmar::kNoPipe;
            continue;
        }
        if (rc != velmar::kNoError) {
            display_failure("          2545 rc = ", int32_t(rc));
            return int32_t(rc);
        }
        c.pipe_number = n;
        std::memcpy(c.outbound_name, out_name, sizeof out_name);
        std::memcpy(c.inbound_name, in_name, sizeof in_name);
        return 0;
    }
    // No pair to be had: reported as the failure of the first pipe step.
    display_failure("WAKE_UP_FE          2533 rc = ", int32_t(rc));
    return int32_t(rc);
}

}  // namespace

int32_t WAKE_UP_FE() {
    ProtocolConnection& c = protocol_connection();
    if (c.connected)
        return 0;
    c.last_result = 0;
    c.front_end_process = 0;
    c.front_end_session = 0;
    c.reply_length = 0;

    if (int32_t rc = create_pipe_pair(c)) {
        c.last_result = rc;
        return abandon(c);
    }
    if (velmar::ApiRet rc = velmar::disconnect_pipe(c.outbound)) {
        display_failure("WAKE_UP_FE          2533 rc = ", int32_t(rc));
        c.last_result = int32_t(rc);
        return abandon(c);
    }
    if (velmar::ApiRet rc = velmar::disconnect_pipe(c.inbound)) {
        display_failure("WAKE_UP_FE          2551 rc = ", int32_t(rc));
        c.last_result = int32_t(rc);
        return abandon(c);
    }

    // The argument string: both names, each padded with blanks to 14, one blank between.
    char arguments[2 * kPipeArgumentField + 2];
    std::memset(arguments, ' ', 2 * kPipeArgumentField + 1);
    std::memcpy(arguments, c.outbound_name, kPipeNameChars);
    std::memcpy(arguments + kPipeArgumentField + 1, c.inbound_name, kPipeNameChars);
    arguments[2 * kPipeArgumentField + 1] = 0;

    velmar::ApiRet started = velmar::start_session(protocol_front_end_settings().program, arguments,
                                                   &c.front_end_session, &c.front_end_process);
    c.last_result = int32_t(started);
    if (started != velmar::kNoError) {
        // A front end that cannot be started never opens the outbound pipe.
        display_failure("WAKE_UP_FE          2589 rc = ", int32_t(started));
        return abandon(c);
    }
    if (int32_t rc = wait_for_front_end(c.outbound)) {
        display_failure("WAKE_UP_FE          2589 rc = ", rc);
        c.last_result = rc;
        return abandon(c);
    }
    if (int32_t rc = wait_for_front_end(c.inbound)) {
        display_failure("WAKE_UP_FE          2595 rc = ", rc);
        c.last_result = rc;
        return abandon(c);
    }
    c.connected = true;
    c.last_result = 0;
    // From now on the back end's diagnostics and listing lines go to the front end.
    dbg_set_diagnostic_sink({protocol_send_diagnostic, protocol_send_listing_line});
    return 0;
}
