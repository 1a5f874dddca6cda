// The hexadecimal and bit literal converters, over the generated digit tables.
#include "literal_converters.h"

#include "command_tables.h"

void KVAQPXS(int16_t* error, int16_t* count, uint8_t* out, int16_t length, const char* text) {
    int16_t digits = 0;
    uint8_t high = 0;
    *error = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t value = kHexDigitValue[static_cast<uint8_t>(text[i])];
        if (value == 255) {
            *error = 1;
            continue;
        }
        if (value == 16) continue;
        ++digits;
        if (digits & 1) {
            high = value;
        } else {
            *out++ = uint8_t(high << 4 | value);
        }
    }
    if (digits & 1) *out = uint8_t(high << 4);
    *count = digits;
}

void KVAQPBS(int16_t* error, int16_t* count, uint8_t* out, int16_t length, const char* text) {
    int16_t bits = 0;
    uint8_t byte = 0;
    *error = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t value = kBitDigitValue[static_cast<uint8_t>(text[i])];
        if (value == 255) {
            *error = 1;
            continue;
        }
        if (value == 2) continue;
        ++bits;
        byte = uint8_t(byte | value << (7 - (bits - 1) % 8));
        if (bits % 8 == 0) {
            *out++ = byte;
            byte = 0;
        }
    }
    if (bits % 8) *out = byte;
    *count = bits;
}
