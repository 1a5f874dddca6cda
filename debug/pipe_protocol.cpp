// Messages and replies over the pipes to the debugger front end: the senders, the reply
// decoding and the end of the connection. The start of the connection is in front_end_start.cpp.
#include "diagnostics.h"
#include "pipe_protocol.h"

#include <cstring>

#include "velmar/message.h"
#include "velmar/session.h"

namespace {

ProtocolConnection connection;
FrontEndSettings settings;


// A wait in slices, so that a front end that has ended is noticed even when something else
// still holds its end of the pipe.
constexpr int kSliceMs = 250;

bool front_end_gone() {
    return connection.front_end_process != 0 && !velmar::session_running(connection.front_end_process);
}

int32_t write_message(uint32_t length) {
    uint32_t written = 0;
    int waited = 0;
    for (;;) {
        velmar::ApiRet rc = velmar::write_pipe(connection.outbound, connection.send, length,
                                               &written, kSliceMs);
        if (rc != velmar::kErrorTimeout)
            return int32_t(rc);
        waited += kSliceMs;
        if (front_end_gone())
            return int32_t(velmar::kErrorBrokenPipe);
        if (waited >= settings.write_timeout_ms)
            return int32_t(rc);
    }
}

// One read: whatever it returns is the whole reply. Waits as long as the front end runs (a
// person may be typing the next command).
int32_t read_reply() {
    connection.reply_length = 0;
    for (;;) {
        uint32_t got = 0;
        velmar::ApiRet rc = velmar::read_pipe(connection.inbound, connection.reply,
                                              kProtocolBufferBytes, &got, kSliceMs);
        if (rc != velmar::kErrorTimeout) {
            connection.reply_length = got;
            return int32_t(rc);
        }
        if (front_end_gone())
            return int32_t(velmar::kErrorBrokenPipe);
    }
}

void put_code(BackEndMessage code) {
    protocol_put_number(connection.send, uint32_t(code), 2);
}

// Writes the message already in the send buffer; reads the reply when the write succeeded.
int32_t transmit(uint32_t payload_length) {
    if (!connection.connected) {
        connection.reply_length = 0;
        connection.last_result = int32_t(velmar::kErrorPipeNotConnected);
        return connection.last_result;
    }
    connection.last_result = write_message(2 + payload_length);
    if (connection.last_result == 0)
        connection.last_result = read_reply();
    else
        connection.reply_length = 0;
    return connection.last_result;
}

}  // namespace

ProtocolConnection& protocol_connection() { return connection; }
FrontEndSettings& protocol_front_end_settings() { return settings; }

void protocol_pipe_name(uint32_t n, char* name) {
    std::memcpy(name, "\\PIPE\\KVA", 9);
    protocol_put_number(name + 9, n, 4);
    name[kPipeNameChars] = 0;
}

void protocol_put_number(char* at, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

bool protocol_connected() { return connection.connected; }
int32_t protocol_last_result() { return connection.last_result; }
void protocol_set_last_result(int32_t result) { connection.last_result = result; }
const char* protocol_reply() { return connection.reply; }
uint32_t protocol_reply_length() { return connection.reply_length; }

int protocol_reply_code() {
    if (connection.reply_length < 2)
        return -1;
    return 10 * (connection.reply[0] & 15) + (connection.reply[1] & 15);
}

int32_t protocol_send(BackEndMessage code, const void* payload, uint32_t length) {
    if (length > kMaxPayloadBytes)
        length = kMaxPayloadBytes;
    put_code(code);
    if (length)
        std::memmove(connection.send + 2, payload, length);
    return transmit(length);
}

int32_t SEND_CMDMSG(BackEndMessage code) { return protocol_send(code, nullptr, 0); }

int32_t protocol_send_listing_line(const char* text, uint32_t length) {
    return protocol_send(BackEndMessage::kListingLine, text,
                         length > kMaxListingBytes ? kMaxListingBytes : length);
}

int32_t protocol_send_echo(const char* text, uint32_t length) {
    static const char kOpen[] = "/* ";
    static const char kClose[] = " */";
    uint32_t room = kMaxPayloadBytes - 6;
    if (length > room)
        length = room;
    put_code(BackEndMessage::kListingLine);
    char* p = connection.send + 2;
    std::memcpy(p, kOpen, 3);
    std::memmove(p + 3, text, length);
    std::memcpy(p + 3 + length, kClose, 3);
    return transmit(length + 6);
}

bool protocol_message_text(uint32_t number, const char* const* inserts, uint32_t insert_count,
                           char* buffer, uint32_t capacity, uint32_t* length) {
    *length = 0;
    velmar::ApiRet rc = velmar::get_message(inserts, insert_count, buffer, capacity, number,
                                            "KVARMSG.MSG", length);
    if (rc != velmar::kNoError && rc != velmar::kErrorMessageTooLong)
        return false;
    // The line end goes; a text cut to the buffer has none, and keeps all its characters.
    if (*length >= 2 && buffer[*length - 2] == '\r' && buffer[*length - 1] == '\n')
        *length -= 2;
    return true;
}

int32_t protocol_send_diagnostic(int32_t code, const char* const* inserts, uint32_t insert_count) {
    static const char kMissing[] = "KVARMSG.MSG file could not be found.";
    char payload[4 + 256];
    uint32_t text_length = 0;
    int32_t number = code - 999;
    if (number < 1 || number > 9999 ||
        !protocol_message_text(uint32_t(number), inserts, insert_count, payload + 4, 256, &text_length)) {
        std::memcpy(payload, "0000", 4);
        std::memcpy(payload + 4, kMissing, sizeof kMissing - 1);
        return protocol_send(BackEndMessage::kDiagnostic, payload, 4 + sizeof kMissing - 1);
    }
    protocol_put_number(payload, uint32_t(number), 4);
    return protocol_send(BackEndMessage::kDiagnostic, payload, 4 + text_length);
}

void protocol_end_session() {
    if (!connection.connected)
        return;
    SEND_CMDMSG(BackEndMessage::kSessionEnd);
    dbg_set_diagnostic_sink({nullptr, nullptr});
    // Whatever the write or read gave, the pipes go now, so that nothing can be written to them
    // (or to descriptors that the program reuses) later.
    velmar::disconnect_pipe(connection.inbound);
    velmar::disconnect_pipe(connection.outbound);
    velmar::close_pipe(connection.inbound);
    velmar::close_pipe(connection.outbound);
    connection.inbound = velmar::kNoPipe;
    connection.outbound = velmar::kNoPipe;
    connection.connected = false;
    // A front end that ends on "15" is collected; one that goes on running is left alone.
    if (connection.front_end_process)
        velmar::wait_session(connection.front_end_process, 2000, nullptr);
    connection.last_result = -1;
}
