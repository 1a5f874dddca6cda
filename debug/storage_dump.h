// Storage dumps: the program's storage sent to the front end as "04" lines of 16 bytes (address,
// four groups of 8 hexadecimal digits, the bytes as characters), read safely so that storage
// that cannot be read ends the dump with a line of question marks instead of a fault.
#pragma once

#include <cstdint>

// One "04" line: 8 + 3 + 35 + 3 + 16 characters.
inline constexpr uint32_t kDumpLineBytes = 65;
inline constexpr uint32_t kDumpGroupBytes = 16;

// Lays the line of the group at `address`: its `count` bytes (1-16; fewer than 16 leave dots in
// both fields) shown through the display table, or, with bytes null, the line of an unreadable
// group. Returns kDumpLineBytes.
uint32_t dbg_dump_line(char* line, uint32_t address, const uint8_t* bytes, uint32_t count, const uint8_t* display);

// Where the dump's lines go; a result other than 0 (a failed pipe operation) ends the dump.
using DumpLineSender = int32_t (*)(const char* line, uint32_t length);

// The dump of count bytes at address in the current block's data mode: count < 0 sends
// diagnostic 1085 and nothing else, count 0 sends nothing.
void dbg_dump_storage(uint32_t address, int32_t count, DumpLineSender send);

// The dump as the commands send it, through the pipe protocol.
void BUFFER_HEX(uint32_t address, int32_t count);

// Packs pairs of hexadecimal digits (0-9, A-F, a-f) into bytes, the first digit the high half.
void HEX2CHAR(uint8_t* output, uint32_t digits, const char* text);
