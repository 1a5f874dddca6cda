// Internal workers of the conversion package (not exported): the number forms that the
// conversion entries meet in, and the routines between them. Each has a native (ASCII) and a
// host (EBCDIC) twin built from one template (charset.h).
//
// Digit text: 32 characters, the sign ('+' or '-') then 31 digits, most significant first.
// Packed digit record: 18 digits as x87 packed decimal (bytes 0-8, byte 8 the most significant
// pair), the sign byte (0x80 negative), a signed 32-bit decimal exponent.
#pragma once

#include <cstdint>
#include <cstring>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

namespace plrt::convert {

#pragma pack(push, 1)
struct PackedDigits {
    uint8_t digits[9];
    uint8_t sign;
    int32_t exponent;
};
#pragma pack(pop)
RT_LAYOUT_SIZE(PackedDigits, 14);

// Format item record of edit-directed I/O, passed in place of a type record.
struct FormatItem {
    uint8_t kind;     // 0x50 F or E, 0x58 A
    uint8_t flags;    // 0x08 E
    int16_t width;
    uint8_t d;
    uint8_t s_or_scale;  // E: s; F: scale factor + 128
};
RT_LAYOUT_SIZE(FormatItem, 6);
inline constexpr uint8_t kFormatNumeric = 0x50, kFormatA = 0x58, kFormatE = 0x08;

inline bool is_format_item(const void* record) {
    const uint8_t k = *static_cast<const uint8_t*>(record);
    return k == kFormatNumeric || k == kFormatA;
}

// Bytes of one FIXED BINARY value (precision, UNSIGNED flag).
inline int fixed_binary_size(const ArithDescriptor* d) {
    const int p = d->precision;
    const bool u = d->flags & kArithUnsigned;
    if (p <= 7 || (p == 8 && u))
        return 1;
    if (p <= 15 || (p == 16 && u))
        return 2;
    return 4;
}
inline int fixed_decimal_size(int p) { return p / 2 + 1; }
inline int float_size(const ArithDescriptor* d) {
    const bool hex = d->flags & kArithHost;
    if (d->flags & kArithExtended)
        return hex ? 16 : 10;
    return (d->flags & kArithLong) ? 8 : 4;
}

// Shared precision rules.
inline int decimal_digits_of_binary(int p) { return p > 0 ? p * 256 / 849 + 1 : 0; }
inline int decimal_scale_of_binary(int q) {
    if (q == 0)
        return 0;
    int m = (q < 0 ? -q : q) * 256 / 849 + 1;
    return q < 0 ? -m : m;
}

// The text of a string operand: first character and length.
struct Text {
    const uint8_t* start;
    uint32_t length;
};
Text locate_text(const void* source, const StringDescriptor* sd);

// Reading and writing FIXED BINARY values: 1, 2 or 4 bytes by the storage rule, big-endian
// under the host-format flag; the value written is taken modulo the storage size.
inline int64_t read_fixed_binary(const void* source, const ArithDescriptor* d) {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    const bool u = d->flags & kArithUnsigned;
    const bool big = d->flags & kArithHost;
    switch (fixed_binary_size(d)) {
    case 1:
        return u ? int64_t(p[0]) : int64_t(int8_t(p[0]));
    case 2: {
        const uint16_t v = big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
        return u ? int64_t(v) : int64_t(int16_t(v));
    }
    default: {
        const uint32_t v = big ? (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                               : (uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        return u ? int64_t(v) : int64_t(int32_t(v));
    }
    }
}
inline void write_fixed_binary(void* target, const ArithDescriptor* d, int64_t value) {
    uint8_t* p = static_cast<uint8_t*>(target);
    const uint32_t v = uint32_t(value);
    const bool big = d->flags & kArithHost;
    switch (fixed_binary_size(d)) {
    case 1:
        p[0] = uint8_t(v);
        break;
    case 2:
        p[big ? 0 : 1] = uint8_t(v >> 8);
        p[big ? 1 : 0] = uint8_t(v);
        break;
    default:
        if (big) {
            for (int i = 0; i < 4; ++i)
                p[3 - i] = uint8_t(v >> (8 * i));
        } else {
            std::memcpy(p, &v, 4);
        }
        break;
    }
}

// digits x 10^e in extended: one product or quotient with the power of ten (two below 10^-4932),
// rounded by the x87 at the current control word; the value of a digit record (KVABCZZF) whose
// range check passed.
long double scale_by_power_of_ten(long double digits, int32_t e);

// The 18 significant digits and their exponent that KVABCZFZ finds for a positive finite
// extended value, found at the current control word without changing it: false (nothing
// found) unless the word rounds to nearest at 64 bits with the precision exception masked and
// |log2 ax| <= 16000, and for the rare values near a power of ten that need KVABCZFZ's own
// steps.
bool float_digits(long double ax, uint64_t* digits, int32_t* exponent);

// The internal descriptor of an extended intermediate {2, 0x16, 33, 128}.
inline constexpr ArithDescriptor kExtendedDecimal{kTypeFloat, 0x16, 33, 128};

}  // namespace plrt::convert

using plrt::convert::PackedDigits;
using plrt::convert::FormatItem;

extern "C" {
// Scanner (retry_shells.S around the body).
void KVAPCCV(const uint8_t* text, const void* type, const StringDescriptor* sd, uint8_t* out,
             int32_t* out_length, int32_t* out_exponent, int32_t max_digits);
void KVAPHCV(const uint8_t* text, const void* type, const StringDescriptor* sd, uint8_t* out,
             int32_t* out_length, int32_t* out_exponent, int32_t max_digits);
void KVABCDV(const uint8_t* packed, const ArithDescriptor* d);
void KVAPHDV(const uint8_t* packed, const ArithDescriptor* d);
void KVABCDK(const uint8_t* packed, const ArithDescriptor* d, uint8_t* text, int32_t* pair);
void KVAPHDK(const uint8_t* packed, const ArithDescriptor* d, uint8_t* text, int32_t* pair);
void KVABCFK(const void* value, const ArithDescriptor* d, uint8_t* text, int32_t* exponent);
void KVAPHFK(const void* value, const ArithDescriptor* d, uint8_t* text, int32_t* exponent);
void KVABCGZA(void* target, const ArithDescriptor* d, void** imaginary, int32_t mode);
void KVAPHGZA(void* target, const ArithDescriptor* d, void** imaginary, int32_t mode);

void KVABCZID(const uint8_t* text, int32_t length, int32_t exponent, const ArithDescriptor* d, uint8_t* target);
void KVAPHZID(const uint8_t* text, int32_t length, int32_t exponent, const ArithDescriptor* d, uint8_t* target);
void KVABCZCZ(const uint8_t* text, int32_t length, int32_t* exponent, PackedDigits* out, uint8_t point);
void KVAPHZCZ(const uint8_t* text, int32_t length, int32_t* exponent, PackedDigits* out, uint8_t point);
void KVABCZIZ(const uint8_t* chars, int32_t* exponent, PackedDigits* out);
void KVAPHZIZ(const uint8_t* chars, int32_t* exponent, PackedDigits* out);
void KVABCZDZ(const uint8_t* packed, int32_t precision, PackedDigits* out);
void KVAPHZDZ(const uint8_t* packed, int32_t precision, PackedDigits* out);
void KVABCZDI(const uint8_t* packed16, uint8_t* text);
void KVAPHZDI(const uint8_t* packed16, uint8_t* text);
void KVABCZFZ(const uint8_t* extended, PackedDigits* out);
void KVAPHZFZ(const uint8_t* extended, PackedDigits* out);
int32_t KVABCZZI(const PackedDigits* record, uint8_t* text);
int32_t KVAPHZZI(const PackedDigits* record, uint8_t* text);
int32_t KVABCZZF(const PackedDigits* record, uint8_t* extended);
int32_t KVAPHZZF(const PackedDigits* record, uint8_t* extended);
int32_t KVABCZZD(const PackedDigits* record, uint8_t* target, int32_t precision);
int32_t KVAPHZZD(const PackedDigits* record, uint8_t* target, int32_t precision);
long double KVABCZ10(int32_t n);
long double KVAPHZ10(int32_t n);
int32_t KVAPCFV(const uint8_t* digits, int32_t exponent);
int32_t KVAPHFV(const uint8_t* digits, int32_t exponent);

// Binary constants (retry shells around KVAPCUIF).
void KVAPCUIF(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);
void KVAPHUIF(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);
void KVAPCUID(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);
void KVAPHUID(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);
void KVAPCUIX(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);
void KVAPHUIX(const uint8_t* text, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* d);

// Digit text to character output.
void KVAPCKC(uint8_t* text, int32_t exponent, const int32_t* pair, void* target, const void* type, const StringDescriptor* sd);
void KVAPHKC(uint8_t* text, int32_t exponent, const int32_t* pair, void* target, const void* type, const StringDescriptor* sd);
void KVAPCVDY(uint8_t* text, int32_t* pair, uint8_t* output, const FormatItem* item, const StringDescriptor* sd);
void KVAPHVDY(uint8_t* text, int32_t* pair, uint8_t* output, const FormatItem* item, const StringDescriptor* sd);

// Float format conversion helpers (hexadecimal floating point).
long double H2IS(const uint8_t* p);
long double H2ID(const uint8_t* p);
long double H2IQ(const uint8_t* p);
void I2HS(uint8_t* target, long double value);
void I2HD(uint8_t* target, long double value);
void I2HQ(uint8_t* target, long double value);

}
