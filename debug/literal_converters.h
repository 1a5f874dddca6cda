// Converters for the contents of string literals written in hexadecimal or binary digits. The
// lexer's literal checks call them; the output area holds (length + 1) / 2 bytes (hexadecimal)
// or (length + 7) / 8 bytes (binary). "_" is skipped; an invalid character sets the error flag
// and is left out.
#pragma once

#include <cstdint>

extern "C" {
// Returns the digit count through `count` (the bytes are (count + 1) / 2).
void KVAQPXS(int16_t* error, int16_t* count, uint8_t* out, int16_t length, const char* text);
// Returns the bit count through `count`.
void KVAQPBS(int16_t* error, int16_t* count, uint8_t* out, int16_t length, const char* text);
}
