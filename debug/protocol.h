// The back end's side of the pipe protocol to the debugger front end, as the rest of the
// debugger uses it: every message is one write to the outbound pipe followed by one read of
// the front end's reply from the inbound pipe. The session control, the command loop and the
// diagnostics call these; the connection itself is in debug/pipe_protocol.cpp.
#pragma once

#include <cstdint>

// Size of the send and reply buffers; a message is its two code characters and the payload.
inline constexpr uint32_t kProtocolBufferBytes = 8192;
inline constexpr uint32_t kMaxPayloadBytes = kProtocolBufferBytes - 2;
// A listing line ("03") carries at most this many bytes of text.
inline constexpr uint32_t kMaxListingBytes = 502;

// The messages of the back end, sent as their two-digit code.
enum class BackEndMessage : uint8_t {
    kReadyForCommand = 1,
    kDiagnostic = 2,
    kListingLine = 3,
    kDumpLine = 4,
    kAnimationEnded = 5,
    kActiveBlock = 6,
    kLocation = 7,
    kWatchChange = 8,
    kConditionReport = 9,
    kFetchReport = 10,
    kBreakpointEntry = 11,
    kWatchEntry = 12,
    kBreakpointRemoved = 13,
    kBreakpointShown = 14,
    kSessionEnd = 15,
    kEndOfOutput = 16,
    kWatchStop = 17,
};

// The front end's commands (the reply to "01") go up to this code; higher codes are ignored.
inline constexpr int kHighestCommand = 36;

// Starts the session's connection: creates the pipe pair, starts the front end and waits until
// it has opened both pipes. 0 when the session can talk; otherwise the failure has been
// displayed, nothing stays open and the session must not be considered started.
int32_t WAKE_UP_FE();

// Whether the pipes are connected to the front end.
bool protocol_connected();

// Ends the connection: sends "15", reads the reply, disconnects the inbound and then the
// outbound pipe, and sets the last result code to -1. Does nothing when not connected, so a
// second end of session writes nowhere.
void protocol_end_session();

// The result of the last pipe operation (0 = success); the command loop runs while it is 0.
int32_t protocol_last_result();
void protocol_set_last_result(int32_t result);

// Sends one message with its payload (cut to kMaxPayloadBytes) and reads the reply. Returns
// the last result code.
int32_t protocol_send(BackEndMessage code, const void* payload, uint32_t length);
// A bare two-character message.
int32_t SEND_CMDMSG(BackEndMessage code);
// "03" with a listing line cut to kMaxListingBytes; no read when the write fails.
int32_t protocol_send_listing_line(const char* text, uint32_t length);
// "03" with the echo of a command operand: "/* ", the text, " */"; no read when the write fails.
int32_t protocol_send_echo(const char* text, uint32_t length);

// Sends the diagnostic with debugger message code (1000-1122) as "02": the message number
// code - 999 in four digits and the text of that message of KVARMSG.MSG with the inserts,
// without its line end; "0000" and "KVARMSG.MSG file could not be found." when the message
// cannot be read. Reads the reply. The caller keeps the inserts and their count.
int32_t protocol_send_diagnostic(int32_t code, const char* const* inserts, uint32_t insert_count);

// Message number of KVARMSG.MSG with the inserts, without its line end, into the buffer (for
// the condition and FETCH reports). False when it cannot be read.
bool protocol_message_text(uint32_t number, const char* const* inserts, uint32_t insert_count,
                           char* buffer, uint32_t capacity, uint32_t* length);

// The last reply: its bytes and length, and its code: 10 × (low 4 bits of byte 0) + (low 4
// bits of byte 1), or -1 when the reply is shorter than its two code characters.
const char* protocol_reply();
uint32_t protocol_reply_length();
int protocol_reply_code();

// Writes value as a decimal field of width digits with leading zeros (the low digits when it
// does not fit): statement numbers 7, breakpoint, watch and message numbers 4, conditions 2.
void protocol_put_number(char* at, uint32_t value, int width);
