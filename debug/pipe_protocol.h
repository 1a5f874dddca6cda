// The connection to the debugger front end: the state behind debug/protocol.h, and the settings
// that tests change (which program is started, how long its connection is waited for, where
// the session-start failures are displayed).
#pragma once

#include <cstdint>

#include "protocol.h"
#include "velmar/pipe.h"

// Pipe names are "\PIPE\KVA" and four digits; the front end's argument string holds both,
// each padded with blanks to this width, separated by one blank.
inline constexpr int kPipeNameChars = 13;
inline constexpr int kPipeArgumentField = 14;
inline constexpr uint32_t kHighestPipeNumber = 9999;

struct ProtocolConnection {
    velmar::PipeHandle outbound = velmar::kNoPipe;   // the back end writes messages here
    velmar::PipeHandle inbound = velmar::kNoPipe;    // and reads replies and commands here
    bool connected = false;
    uint32_t pipe_number = 0;                        // N: outbound N, inbound N + 1
    char outbound_name[kPipeNameChars + 1] = {};
    char inbound_name[kPipeNameChars + 1] = {};
    char send[kProtocolBufferBytes] = {};
    char reply[kProtocolBufferBytes] = {};
    uint32_t reply_length = 0;
    uint32_t front_end_session = 0;
    uint32_t front_end_process = 0;
    int32_t last_result = 0;
};

// The one connection of the process.
ProtocolConnection& protocol_connection();

struct FrontEndSettings {
    const char* program = "TOLVANE.EXE";
    // How long the front end is given to open each pipe (the pipes' default time-out).
    int connect_timeout_ms = 10000;
    // Longest wait for room to write a message.
    int write_timeout_ms = 10000;
};
FrontEndSettings& protocol_front_end_settings();

// Shows a fixed text of a session-start failure (debug/protocol_display.cpp): one line on
// standard error.
void protocol_display(const char* text, uint32_t length);

// The transport (debug/pipe_transport.cpp, a service object that tests replace with a front
// end of their own): writes the first `length` bytes of the send buffer, reads one reply into
// the reply buffer (its length in reply_length), and closes both pipes (connected false after).
// The writes and reads answer 0 or the failing operation's result code.
int32_t protocol_write(ProtocolConnection& connection, uint32_t length);
int32_t protocol_read(ProtocolConnection& connection);
void protocol_disconnect(ProtocolConnection& connection);

// The pipe name of number n into a buffer of at least kPipeNameChars + 1 bytes.
void protocol_pipe_name(uint32_t n, char* name);
