// What the GET side of the stream routines shares: the input character mover and its new-line
// step, LIST input, COPY, the console input transmitter and the CONVERSION hook.
#pragma once

#include "io/io.h"

extern "C" {
// The input character mover: the request's mode, from the current line of the statement's file.
void KVABSMIA(TextMoveRequest* move, StreamStatementBlock* statement);
// LIST-directed input of one item (an assembly shell that owns the item's CONVERSION retry).
void KVABSLIA(void* request);
// Copies the input consumed since the COPY start position to the COPY file.
void KVABSCPA(FileControlBlock* fcb);
// The console input transmitter.
void KVABSICA(FileControlBlock* fcb);
// The CONVERSION hook of the conversion routines: the pending subcode, completed for stream
// input, into *subcode.
void KVABSCVA(uint8_t* subcode);
}

namespace plrt::io {

// Reads the next line of an input file (the new-line step of the mover): COPY first, then the
// transmitter; an empty line is read over unless the caller skips lines (SKIP, X, COLUMN).
// False at the end of the input, with the file's end-of-file flag set.
bool read_input_line(FileControlBlock* fcb, StreamStatementBlock* statement, bool for_skip);

// Input mover request flags.
enum : uint8_t {
    kMoveInSkipLine = 0x20, kMoveInRestOfLine = 0x10, kMoveInEndOfFile = 0x80,  // action
    kFillInSkip = 0x80, kFillInColumn = 0x40, kFillInUnderscore = 0x01,        // fill
    kScanFull = 0x80, kScanInQuotes = 0x40, kScanInDoubleQuotes = 0x20, kScanItem = 0x08,
    kScanName = 0x04, kScanSkipBlanks = 0x02,                                   // scan
};

// The console reply buffer of a console input file: RECSIZE, the CR LF that a reply of RECSIZE
// characters comes with, and the comma appended to a line of a LIST statement.
inline uint32_t console_buffer_size(int32_t recsize) { return uint32_t(recsize) + 3; }

// The read-ahead part of a text input file's buffer (formats U and T), behind the RECSIZE + 2
// bytes of its current line: a read brings many lines.
inline constexpr uint32_t kTextInputBlock = 64 * 1024;

}  // namespace plrt::io
