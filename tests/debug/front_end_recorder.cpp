// The in-process front end: WAKE_UP_FE, protocol_write, protocol_read and protocol_disconnect of
// the debugger library, answered by the test program.
#include "front_end_recorder.h"

#include <cstdio>
#include <cstring>

#include "debug/diagnostics.h"
#include "debug/pipe_protocol.h"

namespace {

std::vector<std::string> transcript;
int starts = 0;

// Every byte outside 0x20 to 0x7E becomes a four-character escape, so a newline is recorded as
// \x0A. A backslash is itself printable and passes through unchanged.
std::string escaped(const char* data, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

const std::vector<std::string>& front_end_transcript() { return transcript; }
void front_end_clear_transcript() { transcript.clear(); }
void front_end_note(const std::string& line) { transcript.push_back(line); }
int front_end_starts() { return starts; }

// The start can't fail here. It must set connected, because protocol_write and protocol_read
// return -1 without it.
int32_t WAKE_UP_FE() {
    ProtocolConnection& c = protocol_connection();
    ++starts;
    c.connected = true;
    c.last_result = 0;
    c.front_end_process = 0;
    dbg_set_diagnostic_sink({protocol_send_diagnostic, protocol_send_listing_line});
    return 0;
}

int32_t protocol_write(ProtocolConnection& c, uint32_t length) {
    if (!c.connected)
        return -1;
    const std::string message(c.send, length);
    // The message is recorded before front_end_answer runs, so a line which that function adds
    // with front_end_note falls between the B line and its F line.
    transcript.push_back("B " + escaped(c.send, length));
    const std::string reply = front_end_answer(message);
    transcript.push_back("F " + escaped(reply.data(), reply.size()));
    // A reply longer than the buffer is cut to kProtocolBufferBytes for the back end, while the
    // transcript keeps the whole of it.
    const size_t n = reply.size() < kProtocolBufferBytes ? reply.size() : kProtocolBufferBytes;
    std::memcpy(c.reply, reply.data(), n);
    c.reply_length = uint32_t(n);
    return 0;
}

// protocol_write has already left the reply in the connection, so a read has nothing to fetch.
int32_t protocol_read(ProtocolConnection& c) { return c.connected ? 0 : -1; }

void protocol_disconnect(ProtocolConnection& c) { c.connected = false; }
