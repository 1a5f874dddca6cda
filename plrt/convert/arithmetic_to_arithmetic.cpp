// Arithmetic values to arithmetic values: the table entries between FIXED BINARY, FIXED DECIMAL
// and FLOAT, and the small integer conversions of packed decimal data. Each entry is written
// once over the family and built for both; a host entry calls the host twins of the workers and
// entries it uses. FIXED BINARY to FIXED BINARY and FIXED DECIMAL to FIXED DECIMAL work on
// integers and packed bytes; every other pair meets in one extended FLOAT or one digit record.
//
// Integers leave the x87 through 64-bit stores only, range-checked in integer code afterwards:
// the threads run with the invalid-operation exception unmasked, under which a 32-bit store of
// an out-of-range value would trap. The truncating store changes the rounding control for the
// one instruction and gives the caller's control word back before any condition is raised, so
// that an ON-unit, a retry or a GOTO out of it never runs under truncation.
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/operands.h"
#include "rt/x87.h"

namespace plrt::convert {

__attribute__((noinline)) bool refuse_operand(uint8_t subcode) {
    raise_error(kFamilyCommonLayer, subcode);
    return false;
}
__attribute__((noinline)) bool refuse_arithmetic(const void* address, const ArithDescriptor* d, uint8_t type) {
    const bool packed = address && d && d->type == type && type == kTypeFixedDecimal;
    return refuse_operand(packed ? kSubcodeBadPackedData : kSubcodeBadOperand);
}

namespace {

// The operand of a packed integer conversion, which has no descriptor: an address and a
// precision.
bool packed_operand(const uint8_t* packed, int precision) {
    const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, uint8_t(precision), 128};
    return usable(packed, &d, kTypeFixedDecimal);
}

bool negative_sign(uint8_t nibble) { return nibble == 0xB || nibble == 0xD; }

// The integer value of each packed byte: 10h + l for two digits, h for a digit and a sign; and
// whether the byte holds two digits.
struct PackedTables {
    uint8_t value[256];
    uint8_t digits[256];
    uint32_t multiplier[6];
    constexpr PackedTables() : value{}, digits{}, multiplier{1, 10, 1000, 100000, 10000000, 1000000000} {
        for (int b = 0; b < 256; ++b) {
            const int h = b >> 4, l = b & 15;
            value[b] = uint8_t(l >= 10 ? h : 10 * h + l);
            digits[b] = h <= 9 && l <= 9;
        }
    }
};
inline constexpr PackedTables kPacked;
// The packed limits of a 32-bit integer as 11 digits with the sign nibble 0xF: 2147483647 for
// a positive value, 2147483648 for a negative one.
inline constexpr uint8_t kPositiveLimit[6] = {0x02, 0x14, 0x74, 0x83, 0x64, 0x7F};
inline constexpr uint8_t kNegativeLimit[6] = {0x02, 0x14, 0x74, 0x83, 0x64, 0x8F};
// The largest m with m x 10^k <= 2147483647, and 10^k, for k = 0 .. 9.
inline constexpr int32_t kScaledLimit[10] = {2147483647, 214748364, 21474836, 2147483, 214748, 21474, 2147, 214, 21, 2};
inline constexpr int32_t kPowerOfTen[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Sum of the bytes from the last, each by its multiplier, in 32-bit arithmetic: precision up
// to 11 digits counts (the lowest six bytes).
int32_t packed_int(const uint8_t* packed, int precision) {
    const int last = precision / 2;
    const int bytes = last < 5 ? last : 5;
    uint32_t sum = 0;
    for (int i = 0; i <= bytes; ++i)
        sum += uint32_t(kPacked.value[packed[last - i]]) * kPacked.multiplier[i];
    return negative_sign(packed[last] & 15) ? int32_t(0u - sum) : int32_t(sum);
}

// The descriptors of the intermediates.
inline constexpr ArithDescriptor kBinary31{kTypeFixedBinary, kArithLong, 31, 128};
inline constexpr ArithDescriptor kExtendedDecimal17{kTypeFloat, 0x16, 17, 128};
inline constexpr ArithDescriptor kDecimalToFloat{kTypeFloat, 0x14, 17, 128};

// An IEEE FLOAT operand as an extended value. False for infinity, NaN and the unnormal
// extended forms, which no integer or digit record can hold (read from the bits: loading a
// signalling NaN would trap).
bool load_ieee(const uint8_t* p, const ArithDescriptor* d, long double* x) {
    if (d->flags & kArithExtended) {
        uint64_t m;
        uint16_t se;
        std::memcpy(&m, p, 8);
        std::memcpy(&se, p + 8, 2);
        const int field = se & 0x7FFF;
        if (field == 0x7FFF || (field != 0 && !(m >> 63)))
            return false;
        *x = x87::load_extended(p);
    } else if (d->flags & kArithLong) {
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        if (((bits >> 52) & 0x7FF) == 0x7FF)
            return false;
        *x = x87::load_double(p);
    } else {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        if (((bits >> 23) & 0xFF) == 0xFF)
            return false;
        *x = x87::load_float(p);
    }
    return true;
}

// Four packed bytes, eight digits with the first in the top byte's high nibble, as their value:
// false when a nibble is above 9 (such a nibble carries into bit 4 of its byte when 6 is added).
// Whatever the nibbles, the pairs stay within their bytes and the quadruples within their halves.
__attribute__((always_inline)) inline bool packed_word(uint32_t w, uint32_t* value) {
    const uint32_t high = (w >> 4) & 0x0F0F0F0Fu, low = w & 0x0F0F0F0Fu;
    const bool good = (((high + 0x06060606u) | (low + 0x06060606u)) & 0x10101010u) == 0;
    w = high * 10u + low;                                     // four pairs, 0-99 a byte
    w = ((w >> 8) & 0x00FF00FFu) * 100u + (w & 0x00FF00FFu);  // two quadruples
    *value = (w >> 16) * 10000u + (w & 0xFFFFu);
    return good;
}

// The sign byte of a packed field: a digit in its high nibble and a sign in its low one.
inline bool good_sign_byte(uint8_t s) { return (s >> 4) <= 9 && (s & 15) >= 0xA; }

// A packed field of up to 9 digits whose bytes are all valid, as an integer and its sign:
// false when a byte is not.
__attribute__((always_inline)) inline bool read_packed9(const uint8_t* p, int precision, uint32_t* value, bool* negative) {
    const int last = precision / 2;
    if (last == 4) {  // 8 or 9 digits: the first eight as one word, with no table and no spill
        uint32_t w, v;
        std::memcpy(&w, p, 4);
        const bool good = packed_word(__builtin_bswap32(w), &v);
        const uint8_t s = p[4];
        *value = v * 10u + (s >> 4);
        *negative = negative_sign(s & 15);
        return good && good_sign_byte(s);
    }
    uint32_t v = 0;
    uint8_t bad = 0;
    for (int i = 0; i < last; ++i) {
        const uint8_t b = p[i];
        bad |= uint8_t(kPacked.digits[b] ^ 1);
        v = v * 100 + kPacked.value[b];
    }
    const uint8_t b = p[last];
    *value = v * 10 + (b >> 4);
    *negative = negative_sign(b & 15);
    return !bad && good_sign_byte(b);
}

// A packed field of up to 17 digits whose bytes are all valid, as an integer and its sign:
// false (nothing read beyond the field) when a byte is not. The bytes before the sign byte
// are read as two words, the last four of them and those before: two loads within the field
// from four such bytes on (overlapping below eight).
inline bool read_packed18(const uint8_t* p, int precision, uint64_t* value, bool* negative) {
    const int last = precision / 2;  // the bytes before the sign byte: 0 to 8
    uint32_t high = 0, low = 0;
    if (last >= 4) {
        uint32_t b;
        std::memcpy(&b, p + last - 4, 4);
        low = __builtin_bswap32(b);
        if (last > 4) {
            uint32_t a;
            std::memcpy(&a, p, 4);
            high = __builtin_bswap32(a) >> (8 * (8 - last));
        }
    } else {
        for (int i = 0; i < last; ++i)
            low = low << 8 | p[i];
    }
    uint32_t h, l;
    const bool good = packed_word(high, &h) & packed_word(low, &l);
    const uint8_t s = p[last];
    if (!good || !good_sign_byte(s))
        return false;
    *value = (uint64_t(h) * 100000000u + l) * 10u + (s >> 4);
    *negative = negative_sign(s & 15);
    return true;
}

inline constexpr uint64_t kPowers64[19] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
    10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL};

int decimal_digits(uint64_t v) {
    int n = 0;
    while (n < 19 && v >= kPowers64[n])
        ++n;
    return n;
}

// The two packed bytes of each four-digit number.
struct QuadTable {
    uint16_t bytes[10000];  // first byte in the low half
    constexpr QuadTable() : bytes{} {
        for (int v = 0; v < 10000; ++v) {
            const int a = v / 100, b = v % 100;
            bytes[v] = uint16_t(((a / 10) << 4 | a % 10) | ((b / 10) << 4 | b % 10) << 8);
        }
    }
};
inline constexpr QuadTable kQuads;

// Writes the low-order p digits of r (below 10^18) as packed decimal with the sign nibble.
void write_packed18(uint8_t* t, int p, uint64_t r, uint8_t sign) {
    uint32_t low, high;
    if (r >> 32 == 0) {
        high = uint32_t(r) / 1000000000;
        low = uint32_t(r) - high * 1000000000;
    } else {
        high = uint32_t(r / 1000000000);
        low = uint32_t(r - uint64_t(high) * 1000000000);
    }
    // 18 digits and the sign in ten bytes, from the end: the last digit with the sign, two
    // groups of four from the other low digits, two from the high nine, then its first digit.
    uint8_t out[16] = {};
    const uint32_t low8 = low / 10;
    out[15] = uint8_t((low - low8 * 10) << 4 | sign);
    const uint32_t lq = low8 / 10000, hq = high / 10000, top = hq / 10000;
    std::memcpy(out + 13, &kQuads.bytes[low8 - lq * 10000], 2);
    std::memcpy(out + 11, &kQuads.bytes[lq], 2);
    std::memcpy(out + 9, &kQuads.bytes[high - hq * 10000], 2);
    std::memcpy(out + 7, &kQuads.bytes[hq - top * 10000], 2);
    out[6] = uint8_t(top);  // the 18th digit from the end; the bytes before it stay zero
    const int bytes = p / 2 + 1;
    std::memcpy(t, out + 16 - bytes, bytes);
    if (!(p & 1))
        t[0] &= 0x0F;
}

// Writes the low-order p digits of m (ten at most) as packed decimal with the sign nibble, in
// 32-bit arithmetic and stores of whole words within the field.
__attribute__((always_inline)) inline void write_packed10(uint8_t* t, int p, uint32_t m, uint8_t sign) {
    // Three quotients of m itself, none waiting on another.
    const uint32_t q = m / 10, hq = m / 100000, top = m / 1000000000;
    // The six bytes of ten digits and the sign in memory order, the tenth digit from the end
    // in the first byte's low nibble: top, two quadruples, the last digit with the sign.
    const uint64_t image = top | uint32_t(kQuads.bytes[hq - top * 10000]) << 8 |
                           uint64_t(kQuads.bytes[q - hq * 10000]) << 24 | uint64_t((m - q * 10) << 4 | sign) << 40;
    const uint32_t tail = uint32_t(image >> 16);  // the last four bytes
    const int bytes = p / 2 + 1;
    if (bytes >= 4) {
        uint8_t* end = t + bytes;
        if (bytes > 6) {
            std::memset(t, 0, size_t(bytes - 6));
            const uint16_t head = uint16_t(image);
            std::memcpy(end - 6, &head, 2);
        } else {
            const uint32_t first = uint32_t(image >> (8 * (6 - bytes)));
            std::memcpy(t, &first, 4);
        }
        std::memcpy(end - 4, &tail, 4);
    } else {
        for (int i = 0; i < bytes; ++i)
            t[i] = uint8_t(image >> (8 * (6 - bytes + i)));
    }
    if (!(p & 1))
        t[0] &= 0x0F;
}

// 10^0 .. 10^27, exact in the extended format; a product or quotient with one of them is the
// one rounding that the digit record's value takes.
inline constexpr long double kExactPowers[28] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L,
    1e25L, 1e26L, 1e27L};
inline long double scaled_digits(uint64_t digits, int e) {
    const long double d = static_cast<long double>(digits);
    if (e >= 0 && e < 28)
        return d * kExactPowers[e];
    if (e < 0 && e > -28)
        return d / kExactPowers[-e];
    return scale_by_power_of_ten(d, e);
}

// Stores an IEEE FLOAT target from an extended value through the x87 (whose store raises what
// it raises); false for a hexadecimal target.
inline bool store_ieee(void* t, const ArithDescriptor* d, long double v) {
    if (d->flags & kArithHost)
        return false;
    if (d->flags & kArithExtended)
        x87::store_extended(t, v);
    else if (d->flags & kArithLong)
        x87::store_double(t, v);
    else
        x87::store_float(t, v);
    return true;
}

}  // namespace

template <class C>
struct ArithmeticToArithmetic {
    // The workers of the family.
    static void dv(const uint8_t* p, const ArithDescriptor* d) {
        if constexpr (C::kHost)
            KVAPHDV(p, d);
        else
            KVABCDV(p, d);
    }
    static void yff(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHYFF(s, sd, t, td);
        else
            _KVAPCYFF(s, sd, t, td);
    }
    static void zdz(const uint8_t* p, int32_t precision, PackedDigits* r) {
        if constexpr (C::kHost)
            KVAPHZDZ(p, precision, r);
        else
            KVABCZDZ(p, precision, r);
    }
    static int32_t zzf(const PackedDigits* r, uint8_t* x) {
        if constexpr (C::kHost)
            return KVAPHZZF(r, x);
        else
            return KVABCZZF(r, x);
    }
    static void zfz(const uint8_t* x, PackedDigits* r) {
        if constexpr (C::kHost)
            KVAPHZFZ(x, r);
        else
            KVABCZFZ(x, r);
    }
    static int32_t zzd(const PackedDigits* r, uint8_t* t, int32_t p) {
        if constexpr (C::kHost)
            return KVAPHZZD(r, t, p);
        else
            return KVABCZZD(r, t, p);
    }

    // A FLOAT source as an extended value, a hexadecimal one through the IEEE form of its
    // length; false for infinity, NaN and the unnormal forms.
    static bool ieee_value(const void* source, const ArithDescriptor* sd, long double* x) {
        const uint8_t* s = static_cast<const uint8_t*>(source);
        uint8_t ieee[16];
        ArithDescriptor id = *sd;
        if (sd->flags & kArithHost) {
            id.flags = uint8_t(sd->flags & ~kArithHost);
            yff(s, sd, ieee, &id);
            s = ieee;
        }
        return load_ieee(s, &id, x);
    }

    // FIXED BINARY to FIXED BINARY: integer rescaling; SIZE leaves the target unchanged.
    static void yxx(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedBinary) || !usable(target, td, kTypeFixedBinary))
            return;
        yxx_value(read_fixed_binary(source, sd), sd, target, td);
    }
    static void yxx_value(int64_t i, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (i == 0) {
            write_fixed_binary(target, td, 0);
            return;
        }
        const bool negative = i < 0;
        const uint32_t m = uint32_t(negative ? -i : i);  // at most 2^32 - 1 or 2^31
        if (negative && (td->flags & kArithUnsigned)) {
            raise_size(true);
            return;
        }
        const int d = int(sd->scale_plus_128) - int(td->scale_plus_128);
        if (d <= -32) {
            raise_size(true);
            return;
        }
        if (d >= 32) {
            write_fixed_binary(target, td, 0);
            return;
        }
        // The source bits that the target's integer part can hold; the result then lies below
        // 2^32 (2^p2 at most).
        const int k = int(td->precision) - td->scale() + sd->scale();
        if (k <= 0) {
            raise_size(true);
            return;
        }
        if (k < 32 && (m >> k) != 0 && !(negative && m == (uint32_t(1) << k))) {
            raise_size(true);
            return;
        }
        const uint32_t r = d >= 0 ? m >> d : m << -d;
        write_fixed_binary(target, td, negative ? -int64_t(r) : int64_t(r));
    }

    // FIXED BINARY to FLOAT: the exact extended value i x 2^-q, then to the target's form.
    static void nf(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedBinary) || !usable(target, td, kTypeFloat))
            return;
        const int64_t i = read_fixed_binary(source, sd);
        const uint64_t m = i < 0 ? uint64_t(-i) : uint64_t(i);
        uint8_t ext[10];
        x87::store_extended(ext, i == 0 ? 0.0L : x87::make_extended(m, -sd->scale(), i < 0));
        yff(ext, &kExtendedDecimal, target, td);
    }

    // FIXED BINARY to FIXED DECIMAL, both of scale 0: the integer's digits, before any other
    // check. False where nd must go on.
    static bool nd_direct(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!(source && target && sd && td && sd->type == kTypeFixedBinary && td->type == kTypeFixedDecimal &&
              sd->scale_plus_128 == 128 && td->scale_plus_128 == 128 && sd->precision - 1u < 32u &&
              td->precision - 1u < 31u))
            return false;
        const int64_t i = read_fixed_binary(source, sd);
        const uint32_t m = uint32_t(i < 0 ? -i : i);
        write_packed10(static_cast<uint8_t*>(target), td->precision, m, i < 0 ? 0x0D : 0x0C);
        if (td->precision < 10 && m >= uint32_t(kPowerOfTen[td->precision]))
            raise_size();
        return true;
    }

    // FIXED BINARY to FIXED DECIMAL through the exact extended value.
    __attribute__((noinline)) static void nd(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedBinary) || !usable(target, td, kTypeFixedDecimal))
            return;
        // A value of at most 18 significant digits reaches the digit record exactly: the
        // target takes its digits truncated at the target's scale, straight from the integer.
        const int64_t i = read_fixed_binary(source, sd);
        const int q1 = sd->scale(), q2 = td->scale();
        if (q1 >= -20 && q1 <= 8 && q2 >= 0 && q2 <= 9) {
            const uint64_t m = i < 0 ? uint64_t(-i) : uint64_t(i);
            uint64_t r;
            const bool over = q1 <= 0 ? __builtin_mul_overflow(m << -q1, kPowers64[q2], &r)
                                      : __builtin_mul_overflow(m, kPowers64[q2], &r);
            if (q1 > 0)
                r >>= q1;
            if (!over && r < kPowers64[18]) {
                write_packed18(static_cast<uint8_t*>(target), td->precision, r, i < 0 && r ? 0x0D : 0x0C);
                if (td->precision < 18 && r >= kPowers64[td->precision])
                    raise_size();
                return;
            }
        }
        uint8_t ext[10];
        nf(source, sd, ext, &kExtendedDecimal);
        hfd_body(ext, &kExtendedDecimal, target, td);
    }

    // FIXED DECIMAL to FIXED DECIMAL: the packed digits aligned on the decimal point, the
    // fraction digits that the target cannot hold truncated; a non-zero digit beyond the
    // target's integer digits raises SIZE and the remaining low-order digits are stored with
    // the source's sign.
    static void kdd_body(const uint8_t* s, const ArithDescriptor* sd, uint8_t* t, const ArithDescriptor* td) {
        const int p1 = sd->precision, p2 = td->precision;
        const int n1 = p1 | 1, n2 = p2 | 1;  // digit positions of each field
        const int bytes1 = p1 / 2 + 1, bytes2 = p2 / 2 + 1;
        uint8_t sign = s[bytes1 - 1] & 15;
        if (sign < 0xA)
            sign = 0xC;  // bad data, reported by the check: the target keeps a valid sign
        const int excess = n1 + td->scale() - sd->scale() - p2;
        auto digit = [&](int j) { return uint8_t(j & 1 ? s[j / 2] & 15 : s[j / 2] >> 4); };
        for (int j = 0; j < excess && j < n1; ++j)
            if (digit(j)) {
                raise_size();
                break;
            }
        uint8_t out[kMaxDecimalPrecision / 2 + 1];
        std::memset(out, 0, bytes2);
        // Source position j lands on target position j + shift.
        const int shift = n2 - n1 + sd->scale() - td->scale();
        int first = -shift > 0 ? -shift : 0;
        int end = n2 - shift < n1 ? n2 - shift : n1;
        for (int j = first; j < end; ++j) {
            const int pos = j + shift;
            const uint8_t v = digit(j);
            out[pos / 2] |= pos & 1 ? v : uint8_t(v << 4);
        }
        if (!(p2 & 1))
            out[0] &= 0x0F;
        out[bytes2 - 1] = uint8_t((out[bytes2 - 1] & 0xF0) | sign);
        std::memcpy(t, out, bytes2);
    }
    static void kdd(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedDecimal) || !usable(target, td, kTypeFixedDecimal))
            return;
        dv(static_cast<const uint8_t*>(source), sd);
        kdd_body(static_cast<const uint8_t*>(source), sd, static_cast<uint8_t*>(target), td);
    }

    // FIXED DECIMAL to FLOAT: the digit record of the source, its exponent lowered by the
    // scale, the extended value, then the target's form.
    static void edf(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedDecimal) || !usable(target, td, kTypeFloat))
            return;
        const uint8_t* s = static_cast<const uint8_t*>(source);
        // Up to 17 digits the digit record holds them all: the integer with one zero after it,
        // times the power of ten, rounded once as the record's value is.
        uint64_t integer;
        bool negative;
        if (sd->precision <= 17 && !(td->flags & kArithHost) && read_packed18(s, sd->precision, &integer, &negative)) {
            long double v = 0.0L;
            if (integer != 0) {
                v = scaled_digits(integer * 10, -1 - sd->scale());
                if (negative)
                    v = -v;
            }
            store_ieee(target, td, v);
            return;
        }
        dv(s, sd);
        PackedDigits r;
        zdz(s, sd->precision, &r);
        r.exponent -= sd->scale();
        uint8_t ext[16];
        zzf(&r, ext);  // 31 digits and a scale within a byte lie well inside the extended range
        yff(ext, &kDecimalToFloat, target, td);
    }

    // FLOAT to FIXED BINARY: truncation toward zero of the value scaled by 2^q.
    static void efx(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFloat) || !usable(target, td, kTypeFixedBinary))
            return;
        long double x;
        if (!ieee_value(source, sd, &x)) {
            raise_size();
            write_fixed_binary(target, td, 0);
            return;
        }
        if (x87::significand(x) == 0) {
            write_fixed_binary(target, td, 0);
            return;
        }
        const int q = td->scale();
        const int e = int(x87::exponent_field(x)) - 16383;
        if (e + q > 31) {
            raise_size();
            write_fixed_binary(target, td, 0);
            return;
        }
        // Below 2^0 after scaling the truncation is 0; otherwise the scaling is exact.
        const int64_t i = e + q < 0 ? 0 : x87::chop_to_int64(x * x87::power_of_two(q));
        const bool u = td->flags & kArithUnsigned;
        const int p = td->precision;
        // An UNSIGNED target of 32 bits holds magnitudes up to 2^32 - 1.
        const int64_t top = u && p >= 32 ? 4294967295LL : 2147483647LL;
        if (i > top || i < -2147483648LL) {
            raise_size();
            write_fixed_binary(target, td, 0);
            return;
        }
        const int64_t limit = int64_t(1) << p;
        const bool size = i >= 0 ? i >= limit : (u || -i > limit);
        write_fixed_binary(target, td, i);
        if (size)
            raise_size();
    }

    // FLOAT to FIXED DECIMAL: the digit record of the extended value, its exponent raised by
    // the target's scale, stored in the target's precision; SIZE after the store.
    static void hfd_body(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        long double x;
        if (!ieee_value(source, sd, &x)) {
            // No digits: the largest magnitude does not fit any precision.
            PackedDigits zero{};
            zzd(&zero, static_cast<uint8_t*>(target), td->precision);
            raise_size();
            return;
        }
        uint8_t* t = static_cast<uint8_t*>(target);
        const int p = td->precision;
        const bool negative = x87::sign_bit(x);
        if (x87::significand(x) == 0) {
            write_packed18(t, p, 0, 0x0C);
            return;
        }
        // The 18 digits of the record where they are found without its steps; the integer part
        // of digits x 10^(e + q) while it lies below 10^18.
        uint64_t digits;
        int32_t e;
        if (float_digits(negative ? -x : x, &digits, &e)) {
            const int n = digits >= kPowers64[17] ? 18 : decimal_digits(digits), scaled = e + td->scale();
            if (n + scaled <= 0) {
                write_packed18(t, p, 0, 0x0C);
                return;
            }
            if (scaled <= 0 || n + scaled <= 18) {
                const uint64_t r = scaled <= 0 ? digits / kPowers64[-scaled] : digits * kPowers64[scaled];
                write_packed18(t, p, r, negative ? 0x0D : 0x0C);
                if (n + scaled > p)
                    raise_size();
                return;
            }
        }
        uint8_t ext[10];
        x87::store_extended(ext, x);
        PackedDigits r;
        zfz(ext, &r);
        r.exponent += td->scale();
        if (zzd(&r, static_cast<uint8_t*>(target), td->precision) == 1)
            raise_size();
    }
    static void hfd(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFloat) || !usable(target, td, kTypeFixedDecimal))
            return;
        hfd_body(source, sd, target, td);
    }

    // Packed decimal to a 32-bit integer, SIZE outside its range (the low 32 bits of the
    // lowest 11 digits are kept).
    static int32_t dnq(const uint8_t* packed, int precision) {
        if (precision <= 9)
            return packed_int(packed, precision);
        const int bytes = precision / 2 + 1;
        const uint8_t* low = packed + bytes - 6;
        const uint8_t* limit = negative_sign(packed[bytes - 1] & 15) ? kNegativeLimit : kPositiveLimit;
        bool size = std::memcmp(low, limit, 6) > 0;
        for (const uint8_t* p = packed; p < low && !size; ++p)
            size = *p != 0;
        if (size)
            raise_size();
        return packed_int(low, 11);
    }

    // FIXED DECIMAL(p <= 9, 0) to FIXED BINARY(30) to (32) of scale 0, which holds every such
    // value: straight from the digits, before any other check. False where dn must go on.
    static bool dn_direct(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        uint32_t small;
        bool negative;
        if (source && target && sd && td && sd->type == kTypeFixedDecimal && td->type == kTypeFixedBinary &&
            sd->precision - 1u < 9u && sd->scale_plus_128 == 128 && td->scale_plus_128 == 128 &&
            td->precision - 30u < 3u &&
            read_packed9(static_cast<const uint8_t*>(source), sd->precision, &small, &negative) &&
            !(negative && small && (td->flags & kArithUnsigned))) {
            // Four bytes, big-endian for a host-format target.
            uint32_t v = negative ? 0u - small : small;
            if (td->flags & kArithHost)
                v = __builtin_bswap32(v);
            std::memcpy(target, &v, 4);
            return true;
        }
        return false;
    }

    // FIXED DECIMAL to FIXED BINARY: through a 32-bit integer for a target scale of 0, through
    // FLOAT otherwise.
    __attribute__((noinline)) static void dn(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        uint32_t small;
        bool negative;
        if (!usable(source, sd, kTypeFixedDecimal) || !usable(target, td, kTypeFixedBinary))
            return;
        if (td->scale() != 0) {
            uint8_t ext[10];
            edf(source, sd, ext, &kExtendedDecimal17);
            efx(ext, &kExtendedDecimal17, target, td);
            return;
        }
        const uint8_t* s = static_cast<const uint8_t*>(source);
        const int q = sd->scale();
        if (q == 0 && sd->precision <= 9 && read_packed9(s, sd->precision, &small, &negative)) {
            yxx_value(negative ? -int64_t(small) : int64_t(small), &kBinary31, target, td);
            return;
        }
        dv(s, sd);
        int32_t v;
        if (q > 0) {
            uint8_t integer[kMaxDecimalPrecision / 2 + 1];
            const ArithDescriptor id{kTypeFixedDecimal, sd->flags, sd->precision, 128};
            kdd_body(s, sd, integer, &id);
            v = dnq(integer, sd->precision);
        } else {
            v = dnq(s, sd->precision);
            const int k = -q;
            if (v != 0 && k > 0) {
                if (k > 9) {
                    raise_size();
                } else {
                    if (v > kScaledLimit[k] || v < -kScaledLimit[k])
                        raise_size();
                    v = int32_t(uint32_t(v) * uint32_t(kPowerOfTen[k]));
                }
            }
        }
        yxx_value(v, &kBinary31, target, td);
    }
};

template struct ArithmeticToArithmetic<NativeChars>;
template struct ArithmeticToArithmetic<HostChars>;

}  // namespace plrt::convert

using namespace plrt::convert;
using AN = ArithmeticToArithmetic<NativeChars>;
using AH = ArithmeticToArithmetic<HostChars>;

extern "C" {
#define ARITH_ENTRY(native, host, fn)                                                                    \
    void native(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { AN::fn(s, sd, t, td); } \
    void host(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { AH::fn(s, sd, t, td); }
ARITH_ENTRY(_KVAPCYXX, _KVAPHYXX, yxx)
ARITH_ENTRY(_KVAPCNF, _KVAPHNF, nf)
ARITH_ENTRY(_KVAPCKDD, _KVAPHKDD, kdd)
ARITH_ENTRY(_KVAPCEDF, _KVAPHEDF, edf)
ARITH_ENTRY(_KVAPCEFX, _KVAPHEFX, efx)
ARITH_ENTRY(_KVAPCHFD, _KVAPHHFD, hfd)
#undef ARITH_ENTRY
void _KVAPCND(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (!AN::nd_direct(s, sd, t, td))
        AN::nd(s, sd, t, td);
}
void _KVAPHND(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (!AH::nd_direct(s, sd, t, td))
        AH::nd(s, sd, t, td);
}
void _KVAPCDN(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (!AN::dn_direct(s, sd, t, td))
        AN::dn(s, sd, t, td);
}
void _KVAPHDN(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (!AH::dn_direct(s, sd, t, td))
        AH::dn(s, sd, t, td);
}

// The packed integers refuse a null address or a precision of 0 or above 31 digits with ERROR
// and answer 0, before reading anything.
int32_t _KVAPCDN4(const uint8_t* packed, uint8_t precision) {
    return packed_operand(packed, precision) ? packed_int(packed, precision) : 0;
}
int32_t _KVAPHDN4(const uint8_t* packed, uint8_t precision) {
    return packed_operand(packed, precision) ? packed_int(packed, precision) : 0;
}
int32_t _KVAPCDNQ(const uint8_t* packed, uint8_t precision) {
    return packed_operand(packed, precision) ? AN::dnq(packed, precision) : 0;
}
int32_t _KVAPHDNQ(const uint8_t* packed, uint8_t precision) {
    return packed_operand(packed, precision) ? AH::dnq(packed, precision) : 0;
}
}
