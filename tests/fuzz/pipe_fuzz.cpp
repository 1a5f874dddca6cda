// Fuzz driver of the pipe messages between the debugger's back end and its front end: the
// back end sends one message (a plain message, an echo, a listing line or a diagnostic with
// inserts) over the real pipes and reads and decodes the front end's reply. The driver holds
// the front end's ends of both pipes in the same process: it writes the reply before the back
// end sends, and reads what the back end sent. Byte 0 chooses the kind and the message code;
// the rest is the payload, then after the first NUL the reply (one pipe message, at most the
// reply buffer is read, a longer one is cut).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "debug/pipe_protocol.h"
#include "engine/fuzz_target.h"
#include "velmar/pipe.h"

extern "C" const char* const fuzz_dictionary[] = {"00", "01", "07", "15", "16", "36", "99", "|", "0A", "1:",
                                                  "\x10\x00\x00\x00", nullptr};

namespace {

velmar::PipeHandle g_front_reads = velmar::kNoPipe;    // the front end's end of the outbound pipe
velmar::PipeHandle g_front_writes = velmar::kNoPipe;   // and of the inbound pipe
std::vector<char> g_sent(kProtocolBufferBytes + 16);
std::string g_cleanup;

void must(velmar::ApiRet rc, const char* what) {
    if (rc != velmar::kNoError) {
        std::fprintf(stderr, "pipe set-up failed: %s (%d)\n", what, int(rc));
        std::abort();
    }
}

}  // namespace

extern "C" void fuzz_setup() {
    char folder[] = "/tmp/fuzz_pipe.XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_cleanup = "rm -rf " + std::string(folder);
    std::atexit([] { std::system(g_cleanup.c_str()); });
    setenv("VELMAR_PIPEDIR", (std::string(folder) + "/pipes").c_str(), 1);

    // The connection as the session start leaves it: both pipes connected to the front end.
    ProtocolConnection& c = protocol_connection();
    protocol_pipe_name(0, c.outbound_name);
    protocol_pipe_name(1, c.inbound_name);
    must(velmar::create_pipe(c.outbound_name, velmar::PipeAccess::kServerWrites, &c.outbound), "outbound");
    must(velmar::create_pipe(c.inbound_name, velmar::PipeAccess::kServerReads, &c.inbound), "inbound");
    must(velmar::open_pipe(c.outbound_name, velmar::PipeAccess::kServerWrites, &g_front_reads), "front end's outbound");
    must(velmar::open_pipe(c.inbound_name, velmar::PipeAccess::kServerReads, &g_front_writes), "front end's inbound");
    const velmar::PeerRequirement me{velmar::current_user_id(), uint32_t(getpid())};
    must(velmar::connect_pipe(c.outbound, 5000, me), "connect outbound");
    must(velmar::connect_pipe(c.inbound, 5000, me), "connect inbound");
    c.connected = true;
    protocol_front_end_settings().write_timeout_ms = 2000;
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const char* payload = reinterpret_cast<const char*>(data + 1);
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data + 1, 0, size - 1));
    const uint32_t payload_length = uint32_t(nul ? nul - (data + 1) : size - 1);
    const char* reply = nul ? reinterpret_cast<const char*>(nul + 1) : "00";
    const uint32_t reply_length = nul ? uint32_t(size - 1 - payload_length - 1) : 2;

    // The front end's reply waits in the inbound pipe (an empty message reads as the end).
    uint32_t written = 0;
    if (velmar::write_pipe(g_front_writes, reply, reply_length, &written, 1000) != velmar::kNoError)
        std::abort();

    switch ((mode >> 5) & 3) {
    case 0:
        protocol_send(BackEndMessage(1 + mode % 17), payload, payload_length);
        break;
    case 1:
        protocol_send_echo(payload, payload_length);
        break;
    case 2:
        protocol_send_listing_line(payload, payload_length);
        break;
    case 3: {
        // Inserts separated by '|', up to nine, NUL-ended copies.
        std::vector<std::string> parts(1);
        for (uint32_t i = 0; i < payload_length; ++i) {
            if (payload[i] == '|' && parts.size() < 9)
                parts.emplace_back();
            else
                parts.back() += payload[i];
        }
        const char* inserts[9];
        for (size_t i = 0; i < parts.size(); ++i)
            inserts[i] = parts[i].c_str();
        protocol_send_diagnostic(999 + (mode & 0x1F) * 4 + int32_t(payload_length % 4), inserts,
                                 uint32_t(parts.size()));
        break;
    }
    }

    // What the back end sent, as the front end reads it; and the decoded reply.
    uint32_t got = 0;
    if (velmar::read_pipe(g_front_reads, g_sent.data(), uint32_t(g_sent.size()), &got, 1000) != velmar::kNoError)
        std::abort();   // every message is sent while the pipes stay connected
    if (got < 2 || got > kProtocolBufferBytes)
        std::abort();
    if (protocol_reply_length() > kProtocolBufferBytes)
        std::abort();
    const int code = protocol_reply_code();
    if (code < -1 || code > 165)
        std::abort();
    return 0;
}
