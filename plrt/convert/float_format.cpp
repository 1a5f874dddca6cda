// FLOAT values between the six storage forms: IEEE short, long and extended (the x87 formats)
// and hexadecimal floating point short, long and extended (big-endian, excess-64 powers of 16).
#include <cstring>

#include "convert/convert_internal.h"
#include "rt/x87.h"

namespace plrt::convert {
namespace {

// Values that need more than a byte move pass through one x87 long double. yff picks the route
// from the descriptor flags: bytes are moved within the hexadecimal family or between equal IEEE
// forms, otherwise an H2I function or an x87 load produces the value and an x87 store or an I2H
// function writes it. The H2I functions share hex_value; the I2H functions share write_hex, which
// truncates, so any rounding comes from the IEEE store before it.
enum Form { kShort, kLong, kExtended };

Form form_of(const ArithDescriptor* d) {
    if (d->flags & kArithExtended)
        return kExtended;
    return (d->flags & kArithLong) ? kLong : kShort;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// F x 16^(c - bias), exact; F has at most 64 bits.
long double hex_value(const uint8_t* p, uint64_t fraction, int bias) {
    const bool negative = p[0] & 0x80;
    const int c = p[0] & 0x7F;
    if (fraction == 0)
        return negative ? -0.0L : 0.0L;
    // Bytes 41 10 00 00 give c = 65 and F = 2^20; with bias 70 the scale is 2^-20 and the result
    // 1.0.
    return x87::make_extended(fraction, 4 * (c - bias), negative);
}

// Writes a non-negative magnitude m with `digits` hex fraction digits; returns the exponent h.
void write_hex(uint8_t* t, long double m, int digits, bool negative, Form form) {
    const int size = form == kShort ? 4 : form == kLong ? 8 : 16;
    std::memset(t, 0, size);
    const uint64_t mant = x87::significand(m);
    const int field = x87::exponent_field(m);
    if (mant == 0 || field == 0) {  // zero (a denormal source lies below 2^-264 anyway)
        t[0] = 0x40;
        if (form == kExtended)
            t[8] = 0x32;
        return;
    }
    uint64_t fraction;
    int h;
    if (field == 0x7FFF) {  // infinity or NaN: the largest magnitude of the form
        h = 63;
        fraction = digits == 16 ? ~0ULL : (1ULL << (4 * digits)) - 1;
    } else {
        const int E = field - 16382;           // m = f x 2^E, 1/2 <= f < 1
        h = E >= 0 ? (E + 3) / 4 : -((-E) / 4);  // ceiling of E / 4
        // m = mant x 2^(field - 16446), so this shift gives m x 16^(digits - h). For 1.0 as short,
        // E = 1, h = 1 and the shift is -43: 2^63 becomes 0x100000 under the characteristic 0x41.
        // Up to three low bits are lost in short and extended; the 56 bits of long hold all 53.
        const int shift = field - 16446 + 4 * digits - 4 * h;
        fraction = shift >= 0 ? mant << shift : (-shift >= 64 ? 0 : mant >> -shift);
        if (h + 64 > 127) {  // beyond the characteristic: the largest magnitude
            h = 63;
            fraction = digits == 16 ? ~0ULL : (1ULL << (4 * digits)) - 1;
        } else if (h + 64 < 0) {
            t[0] = 0x40;
            if (form == kExtended)
                t[8] = 0x32;
            return;
        }
    }
    t[0] = uint8_t(h + 64);
    if (form == kShort) {
        t[1] = uint8_t(fraction >> 16);
        t[2] = uint8_t(fraction >> 8);
        t[3] = uint8_t(fraction);
    } else if (form == kLong) {
        for (int i = 0; i < 7; ++i)
            t[1 + i] = uint8_t(fraction >> (8 * (6 - i)));
    } else {
        for (int i = 0; i < 7; ++i)
            t[1 + i] = uint8_t(fraction >> (8 * (7 - i)));
        t[9] = uint8_t(fraction);
        // The second characteristic is 14 below the first, for the 14 digits in the high half, and
        // wraps modulo 128: h = -60 gives -10, stored as 118.
        int low = h + 50;
        if (low < 0)
            low += 128;
        t[8] = uint8_t(low & 0x7F);
    }
    if (negative)
        t[0] |= 0x80;
}

// The added digits are zeros, so the value is unchanged; 41 10 00 00 gets 0x33 in byte 8. Building
// in tmp lets source and target overlap.
void widen_hex(const uint8_t* s, int bytes, uint8_t* t) {
    uint8_t tmp[16];
    std::memset(tmp, 0, sizeof tmp);
    std::memcpy(tmp, s, bytes);
    int low = int(tmp[0]) - 14;
    if (low < 0)
        low += 128;
    tmp[8] = uint8_t(low);
    std::memcpy(t, tmp, 16);
}

void yff(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* t = static_cast<uint8_t*>(target);
    const bool shex = sd->flags & kArithHost, thex = td->flags & kArithHost;
    const Form sf = form_of(sd), tf = form_of(td);
    // Within the hexadecimal family the first characteristic stays the same, so narrowing drops
    // low digits without rounding.
    if (shex && thex) {
        if (sf == kExtended && tf == kExtended)
            std::memmove(t, s, 16);
        else if (tf == kExtended)
            widen_hex(s, sf == kLong ? 8 : 4, t);
        else if (tf == kLong && (sd->flags & kArithLong))
            std::memmove(t, s, 8);
        else if (tf == kLong) {
            uint8_t tmp[8] = {s[0], s[1], s[2], s[3], 0, 0, 0, 0};
            std::memcpy(t, tmp, 8);
        } else
            std::memmove(t, s, 4);
        return;
    }
    long double v;
    if (shex) {
        v = sf == kShort ? H2IS(s) : sf == kLong ? H2ID(s) : H2IQ(s);
    } else if (!thex && sf == tf) {
        // Moving the bytes, rather than loading and storing them, keeps a signalling NaN as it is.
        std::memmove(t, s, sf == kShort ? 4 : sf == kLong ? 8 : 10);
        return;
    } else {
        v = sf == kShort ? x87::load_float(s) : sf == kLong ? x87::load_double(s) : x87::load_extended(s);
    }
    if (!thex) {
        if (tf == kShort)
            x87::store_float(t, v);
        else if (tf == kLong)
            x87::store_double(t, v);
        else
            x87::store_extended(t, v);
        return;
    }
    // Fields below 16119 mean magnitudes under 2^-264, while the smallest normalised hexadecimal
    // value is 2^-260; they become +0 before a narrowing store sees them.
    const bool tiny = x87::exponent_field(v) < 16383 - 264 && x87::exponent_field(v) != 0x7FFF;
    if (tiny)
        v = 0.0L;
    if (tf == kShort)
        I2HS(t, v);
    else if (tf == kLong)
        I2HD(t, v);
    else
        I2HQ(t, v);
}

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
// The bias is 64 plus the number of hex digits in F, as F is read as an integer: 6 here, 14 for
// long, 16 for extended.
long double H2IS(const uint8_t* p) { return hex_value(p, p[1] << 16 | p[2] << 8 | p[3], 70); }
long double H2ID(const uint8_t* p) {
    return hex_value(p, uint64_t(p[1] << 16 | p[2] << 8 | p[3]) << 32 | be32(p + 4), 78);
}
// Takes 14 digits from bytes 1 to 7 and two from byte 9, skipping the second characteristic in
// byte 8; the digits in bytes 10 to 15 are dropped.
long double H2IQ(const uint8_t* p) {
    return hex_value(p, (uint64_t(p[1] << 16 | p[2] << 8 | p[3]) << 40) | (uint64_t(be32(p + 4)) << 8) | p[9], 80);
}
void I2HS(uint8_t* t, long double v) {
    const bool negative = v < 0;
    uint8_t f[4];
    x87::store_float(f, negative ? -v : v);
    write_hex(t, x87::load_float(f), 6, negative, kShort);
}
void I2HD(uint8_t* t, long double v) {
    const bool negative = v < 0;
    uint8_t d[8];
    x87::store_double(d, negative ? -v : v);
    write_hex(t, x87::load_double(d), 14, negative, kLong);
}
void I2HQ(uint8_t* t, long double v) {
    const bool negative = v < 0;
    write_hex(t, negative ? -v : v, 16, negative, kExtended);
}
void _KVAPCYFF(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { yff(s, sd, t, td); }
void _KVAPHYFF(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { yff(s, sd, t, td); }
}
