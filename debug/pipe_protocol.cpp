// Messages and replies over the pipes to the debugger front end: the senders, the reply
// decoding and the end of the connection. The start of the connection is in front_end_start.cpp.
#include "diagnostics.h"
#include "pipe_protocol.h"

#include <cstring>

#include "velmar/message.h"

namespace {

ProtocolConnection connection;
FrontEndSettings settings;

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
    connection.last_result = protocol_write(connection, 2 + payload_length);
    if (connection.last_result == 0)
        connection.last_result = protocol_read(connection);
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
    protocol_disconnect(connection);
    connection.last_result = -1;
}
