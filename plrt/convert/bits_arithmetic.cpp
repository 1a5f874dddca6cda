// Bit strings and arithmetic values: BIT to FIXED BINARY, FIXED DECIMAL and FLOAT, FIXED
// BINARY, FIXED DECIMAL and FLOAT to BIT, arithmetic values to GRAPHIC, and the integer text of
// dumps. The native and host families have their own rules here (the host entries count
// significant bits against the target's precision), written as one template whose family picks
// the rule. Values reach FIXED targets through the family's FIXED BINARY and FIXED DECIMAL
// entries, so that their precision, scale, byte order and SIZE rules are the ones of every
// other FIXED assignment.
#include <cstring>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/operands.h"
#include "convert/string_forms.h"
#include "rt/x87.h"

namespace plrt::convert {
namespace {

// The unsigned value of n bits (n <= 64) from bit o of p.
uint64_t bits_value(const uint8_t* p, uint64_t o, uint32_t n) {
    uint64_t v = 0;
    p += o / 8;
    o %= 8;
    while (n > 0) {
        const uint32_t take = uint32_t(8 - o) < n ? uint32_t(8 - o) : n;
        const uint32_t byte = (*p >> (8 - o - take)) & ((1u << take) - 1);
        v = v << take | byte;
        n -= take;
        o = 0;
        ++p;
    }
    return v;
}

// The position (from the string's first bit) of its first 1 bit among the first n bits, or n.
uint32_t first_one(const uint8_t* p, uint32_t o, uint32_t n) {
    uint32_t i = 0;
    while (i < n && (o + i) % 8 != 0) {
        if ((p[(o + i) / 8] >> (7 - (o + i) % 8)) & 1)
            return i;
        ++i;
    }
    while (n - i >= 8 && p[(o + i) / 8] == 0)
        i += 8;
    for (; i < n; ++i)
        if ((p[(o + uint64_t(i)) / 8] >> (7 - (o + i) % 8)) & 1)
            return i;
    return n;
}

constexpr ArithDescriptor kExtended{kTypeFloat, 0x16, 33, 128};
constexpr ArithDescriptor kBin63{kTypeFixedBinary, kArithLong, 63, 128};
constexpr uint8_t kBitType[2] = {kTypeBit, 0};
constexpr uint8_t kStagingType[2] = {kTypeCharVarying, 0xC0};

constexpr ArithDescriptor kBin31{kTypeFixedBinary, kArithLong, 31, 128};
constexpr ArithDescriptor kDec10{kTypeFixedDecimal, kArithDecimal, 10, 128};
constexpr ArithDescriptor kDec31{kTypeFixedDecimal, kArithDecimal, 31, 128};
// The bits of a host BIT to FIXED DECIMAL conversion that go through a 64-bit integer and a
// digit record; longer strings are built as 31 packed digits.
constexpr uint32_t kRecordBits = 49;

// An unsigned integer high x 2^64 + low (below 10^31) as a positive packed decimal field of
// precision p, its low-order p digits.
void packed_integer(uint64_t high, uint64_t low, int p, uint8_t* out) {
    uint32_t limb[4] = {uint32_t(high >> 32), uint32_t(high), uint32_t(low >> 32), uint32_t(low)};
    const int bytes = p / 2 + 1;
    std::memset(out, 0, size_t(bytes));
    out[bytes - 1] = 0x0C;
    // Digit positions from the last (position 0, beside the sign nibble) back.
    for (int pos = 0; pos < p && (limb[0] | limb[1] | limb[2] | limb[3]); ++pos) {
        uint64_t r = 0;
        for (uint32_t& l : limb) {
            const uint64_t cur = r << 32 | l;
            l = uint32_t(cur / 10);
            r = cur % 10;
        }
        const int at = bytes - 1 - (pos + 1) / 2;
        out[at] |= uint8_t(pos & 1 ? r : r << 4);
    }
}

// The digit record of a 64-bit integer: its value and exponent 0 while it has at most 18
// digits, else its tenth rounded to nearest (ties to even) and exponent 1.
PackedDigits integer_record(int64_t v) {
    PackedDigits r{};
    const bool negative = v < 0;
    uint64_t m = negative ? 0 - uint64_t(v) : uint64_t(v);
    if (m > 999999999999999999ULL) {
        const uint64_t q = m / 10, rest = m % 10;
        m = q + (rest > 5 || (rest == 5 && (q & 1)));
        r.exponent = 1;
    }
    for (int i = 0; i < 9; ++i) {
        const uint32_t pair = uint32_t(m % 100);
        m /= 100;
        r.digits[i] = uint8_t((pair / 10) << 4 | pair % 10);
    }
    r.sign = negative ? 0x80 : 0;
    return r;
}

// A FIXED BINARY value (8 bytes, little-endian, for the library's FIXED BINARY(63) temporaries
// of precision 33 and above; else by the size rule of the descriptor).
void store_binary(void* target, const ArithDescriptor* td, int64_t v) {
    if (td->precision > 32)
        std::memcpy(target, &v, 8);
    else
        write_fixed_binary(target, td, v);
}

template <class C>
struct BitsArithmetic {
    static void kdd(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHKDD(s, sd, t, td);
        else
            _KVAPCKDD(s, sd, t, td);
    }
    static void dn(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHDN(s, sd, t, td);
        else
            _KVAPCDN(s, sd, t, td);
    }
    static void yff(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHYFF(s, sd, t, td);
        else
            _KVAPCYFF(s, sd, t, td);
    }

    // BIT to FIXED BINARY. Native: at most 31 bits (SIZE, target unchanged, for a 1 before the
    // last 31), assigned as FIXED BINARY(31,0) by the FIXED BINARY entry, which applies the
    // target's precision, scale and byte order. Host: the significant bits against p - q (SIZE
    // and 0 for more, or for q > p), scaled by 2^q exactly; the host entry also takes the
    // library's FIXED BINARY(63) temporaries.
    static void pbx(const void* source, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kTypeFixedBinary, C::kHost ? 63 : kMaxBinaryPrecision))
            return;
        const Bits b = bit_source(source, sd);
        if constexpr (!C::kHost) {
            uint64_t v;
            if (b.length <= 31) {
                v = bits_value(b.data, b.offset, b.length);
            } else {
                if (first_one(b.data, b.offset, b.length - 31) < b.length - 31) {
                    raise_size(false, true);
                    return;
                }
                v = bits_value(b.data, uint64_t(b.offset) + b.length - 31, 31);
            }
            const int32_t value = int32_t(v);
            _KVAPCYXX(&value, &kBin31, target, td);
        } else {
            int64_t v;
            if (host_binary(b, td, &v))
                store_binary(target, td, v);
            else
                store_binary(target, td, 0);
        }
    }

    // The host rule of BIT to FIXED BINARY: false after SIZE.
    static bool host_binary(const Bits& b, const ArithDescriptor* td, int64_t* out) {
        const uint32_t first = first_one(b.data, b.offset, b.length);
        *out = 0;
        if (first == b.length)
            return true;
        const int64_t s = int64_t(b.length - first);
        const int p = td->precision, q = td->scale();
        if (q > p || s > p - q) {
            raise_size();
            return false;
        }
        const uint64_t at = uint64_t(b.offset) + first;
        if (q >= 0) {
            *out = int64_t(bits_value(b.data, at, uint32_t(s)) << q);
        } else {
            const int64_t keep = s + q;
            *out = keep > 0 ? int64_t(bits_value(b.data, at, uint32_t(keep))) : 0;
        }
        return true;
    }

    // BIT to FLOAT. Native: at most 63 bits (SIZE, target unchanged, for a 1 before them),
    // rounded to nearest into the target's IEEE size (then made hexadecimal for a hexadecimal
    // target). Host: through FIXED BINARY(63,0), +0 after SIZE.
    static void pbf(const void* source, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kTypeFloat))
            return;
        const Bits b = bit_source(source, sd);
        uint64_t v = 0;
        if constexpr (!C::kHost) {
            if (b.length <= 63) {
                v = bits_value(b.data, b.offset, b.length);
            } else {
                if (first_one(b.data, b.offset, b.length - 63) < b.length - 63) {
                    raise_size(false, true);
                    return;
                }
                v = bits_value(b.data, uint64_t(b.offset) + b.length - 63, 63);
            }
            const long double x = x87::make_extended(v, 0, false);
            if (!(td->flags & kArithHost)) {
                assign_positive(x, target, td);
                return;
            }
            uint8_t ieee[16];
            ArithDescriptor same = *td;
            same.flags = uint8_t(td->flags & ~kArithHost);
            assign_positive(x, ieee, &same);
            yff(ieee, &same, target, td);
        } else {
            int64_t i;
            host_binary(b, &kBin63, &i);
            uint8_t ext[10];
            x87::store_extended(ext, x87::make_extended(uint64_t(i), 0, false));
            yff(ext, &kExtended, target, td);
        }
    }

    static void assign_positive(long double x, void* target, const ArithDescriptor* td) {
        if (td->flags & kArithExtended)
            x87::store_extended(target, x);
        else if (td->flags & kArithLong)
            x87::store_double(target, x);
        else
            x87::store_float(target, x);
    }

    // BIT to FIXED DECIMAL: the exact value as an integer FIXED DECIMAL assigned to the target
    // by the FIXED DECIMAL entry (its precision and scale, fraction digits dropped, SIZE with
    // the low-order digits kept). Native: at most 63 bits (SIZE and the target unchanged for a 1
    // before them), as FIXED DECIMAL(10,0) up to 31 bits and (31,0) beyond. Host: up to 49
    // significant bits through a 64-bit integer and its digit record, stored with the target's
    // scale added to the record's exponent; up to 102 as FIXED DECIMAL(31,0); SIZE and the
    // target unchanged for more (2^102 is the largest power of two below 10^31).
    static void pbd(const void* source, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kTypeFixedDecimal))
            return;
        const Bits b = bit_source(source, sd);
        uint8_t packed[16];
        if constexpr (!C::kHost) {
            uint32_t n = b.length;
            if (n > 63) {
                if (first_one(b.data, b.offset, n - 63) < n - 63) {
                    raise_size(false, true);
                    return;
                }
                n = 63;
            }
            const ArithDescriptor* d = b.length <= 31 ? &kDec10 : &kDec31;
            packed_integer(0, bits_value(b.data, uint64_t(b.offset) + b.length - n, n), d->precision, packed);
            kdd(packed, d, target, td);
        } else {
            const uint32_t first = first_one(b.data, b.offset, b.length);
            const uint32_t s = b.length - first;
            if (s > 102) {
                raise_size();
                return;
            }
            if (s <= kRecordBits && !(s == 0 && b.length > kRecordBits)) {
                int64_t i;
                host_binary(b, &kBin63, &i);
                PackedDigits r = integer_record(i);
                r.exponent += td->scale();
                if (KVAPHZZD(&r, static_cast<uint8_t*>(target), td->precision) == 1)
                    raise_size();
                return;
            }
            const uint64_t at = uint64_t(b.offset) + first;
            if (s > 64)
                packed_integer(bits_value(b.data, at, s - 64), bits_value(b.data, at + s - 64, 64), 31, packed);
            else
                packed_integer(0, bits_value(b.data, at, s), 31, packed);
            kdd(packed, &kDec31, target, td);
        }
    }

    // The BIT(n) string of an integer's low n bits (n <= 31), through the bit move.
    static void store_bits(uint32_t v, uint32_t n, void* target, const void* type, const StringDescriptor* td) {
        const uint32_t word = n ? v << (32 - n) : 0;
        const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        const StringDescriptor bits{kDescriptorString, kStrBit, 0, 0, n};
        _KVAPCBBA(bytes, kBitType, &bits, target, type, td);
    }

    // FIXED BINARY to BIT: the magnitude's integer bits, n = min(p - q, 31) of them; SIZE and
    // zero bits when it needs more.
    static void rxb(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* td) {
        if (!usable(source, ad, kTypeFixedBinary) || !usable(target, td, kBitStrings))
            return;
        const int p = ad->precision, q = ad->scale();
        const uint32_t n = q >= p ? 0 : uint32_t(p - q > 31 ? 31 : p - q);
        const int64_t i = read_fixed_binary(source, ad);
        uint64_t m = uint64_t(i < 0 ? -i : i);
        bool size = fixed_binary_size(ad) == 4 && !(ad->flags & kArithUnsigned) && i == INT32_MIN;
        if (q >= 0)
            m = q >= 64 ? 0 : m >> q;
        else if (m != 0 && q < -31)
            size = true;
        else
            m <<= -q;
        if (!size && n < 64 && m >> n)
            size = true;
        if (size) {
            raise_size();
            m = 0;
        }
        store_bits(uint32_t(m), n, target, type, td);
    }

    // FIXED DECIMAL to BIT: the integer part through a FIXED BINARY intermediate of the bits
    // that p - q digits need, ceil((p - q) x 849 / 256) and at most 31 (SIZE there as the
    // FIXED DECIMAL to FIXED BINARY entry raises it; the intermediate is 0 when that entry
    // leaves it), then FIXED BINARY to BIT. A source without integer digits (q >= p) gives the
    // empty bit string, as a FIXED BINARY source of q >= p does.
    static void edb(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* td) {
        if (!usable(source, ad, kTypeFixedDecimal) || !usable(target, td, kBitStrings))
            return;
        const int k = ad->precision - ad->scale();
        if (k <= 0) {
            store_bits(0, 0, target, type, td);
            return;
        }
        const int bits = (k * 849 + 255) / 256 < 31 ? (k * 849 + 255) / 256 : 31;
        const ArithDescriptor id{kTypeFixedBinary, uint8_t(bits > 15 ? kArithLong : 0), uint8_t(bits), 128};
        uint8_t integer[4] = {};
        dn(source, ad, integer, &id);
        rxb(integer, &id, target, type, td);
    }

    // FLOAT to BIT: the integer part of the magnitude, n bits for the source's precision
    // (decimal digits count ceil(p x 3.32) bits), at most 31. Native: SIZE and zero bits above
    // 2^31 - 1 (and for a NaN), higher bits dropped otherwise. Host: SIZE and zero bits when the
    // integer part needs more than n bits.
    static void rfb(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* td) {
        if (!usable(source, ad, kTypeFloat) || !usable(target, td, kBitStrings))
            return;
        uint8_t ext[16];
        ArithDescriptor real = *ad;
        real.flags = uint8_t(real.flags & ~kArithComplex);
        yff(source, &real, ext, &kExtended);
        const int p = ad->precision;
        uint32_t n = (ad->flags & kArithDecimal) ? uint32_t((p * 849 + 255) / 256) : uint32_t(p);
        if (n > 31)
            n = 31;
        // The integer part of the magnitude, read from the extended value's fields without the
        // x87 (a NaN must not meet the invalid-operation trap): below 2^31 it is the
        // significand shifted right; 2^31 and above, infinities and NaNs are too large.
        uint64_t significand;
        std::memcpy(&significand, ext, 8);
        uint16_t field;
        std::memcpy(&field, ext + 8, 2);
        const int e = int(field & 0x7FFF) - 16383;
        bool size = (field & 0x7FFF) == 0x7FFF || e > 30;
        uint32_t v = (!size && e >= 0) ? uint32_t(significand >> (63 - e)) : 0;
        if constexpr (C::kHost) {
            if (!size && n < 32 && (v >> n) != 0)
                size = true;
        } else {
            if (n < 32)
                v &= (1u << n) - 1;
        }
        if (size) {
            raise_size(false, !C::kHost);
            v = 0;
        }
        store_bits(v, n, target, type, td);
    }

    // Arithmetic to GRAPHIC: the CHARACTER text of the value in a 128-character staging string,
    // then CHARACTER to GRAPHIC.
    static void aga(const void* source, const ArithDescriptor* ad, void* target, const void*, const StringDescriptor* td) {
        if (!usable_arithmetic(source, ad) || !usable(target, td, kGraphicStrings))
            return;
        uint8_t staging[2 + 128];
        const StringDescriptor varying{kDescriptorString, kStrCharVarying, 0, 0, 128};
        if constexpr (C::kHost) {
            _KVAPHACA(source, ad, staging, kStagingType, &varying);
            _KVAPHCGA(staging, nullptr, &varying, target, nullptr, td);
        } else {
            _KVAPCACA(source, ad, staging, kStagingType, &varying);
            _KVAPCCGA(staging, nullptr, &varying, target, nullptr, td);
        }
    }

    static char* i2c(int32_t value, char* buffer) {
        if (!usable(buffer))
            return nullptr;
        std::memset(buffer, C::blank, 14);
        char* p = buffer + 14;
        uint32_t m = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        do {
            *--p = char(digit_char<C>(int(m % 10)));
            m /= 10;
        } while (m);
        if (value < 0)
            *--p = char(C::minus);
        return p;
    }
};

using BN = BitsArithmetic<NativeChars>;
using BH = BitsArithmetic<HostChars>;

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {

#define BITS_TO_ARITHMETIC(native, host, fn)                                                                          \
    void native(const void* s, const void*, const StringDescriptor* sd, void* t, const ArithDescriptor* td) { BN::fn(s, sd, t, td); } \
    void host(const void* s, const void*, const StringDescriptor* sd, void* t, const ArithDescriptor* td) { BH::fn(s, sd, t, td); }
BITS_TO_ARITHMETIC(_KVAPCPBX, _KVAPHPBX, pbx)
BITS_TO_ARITHMETIC(_KVAPCPBD, _KVAPHPBD, pbd)
BITS_TO_ARITHMETIC(_KVAPCPBF, _KVAPHPBF, pbf)
#undef BITS_TO_ARITHMETIC

#define ARITHMETIC_TO_STRING(native, host, fn)                                                                        \
    void native(const void* s, const ArithDescriptor* ad, void* t, const void* tt, const StringDescriptor* td) { BN::fn(s, ad, t, tt, td); } \
    void host(const void* s, const ArithDescriptor* ad, void* t, const void* tt, const StringDescriptor* td) { BH::fn(s, ad, t, tt, td); }
ARITHMETIC_TO_STRING(_KVAPCRXB, _KVAPHRXB, rxb)
ARITHMETIC_TO_STRING(_KVAPCEDB, _KVAPHEDB, edb)
ARITHMETIC_TO_STRING(_KVAPCRFB, _KVAPHRFB, rfb)
ARITHMETIC_TO_STRING(_KVAPCAGA, _KVAPHAGA, aga)
#undef ARITHMETIC_TO_STRING

// A null address with bits to read is refused (ERROR) and answers 0.
uint32_t _KVAPCPBX4(const void* address, int32_t n, int32_t offset) {
    if (n > 0 && !usable(address))
        return 0;
    return uint32_t(bits_value(static_cast<const uint8_t*>(address), uint32_t(offset & 7), uint32_t(n < 0 ? 0 : n > 32 ? 32 : n)));
}

long double _KVAPCPBFQ(const void* address, int32_t n, int32_t offset) {
    if (n > 0 && !usable(address))
        return 0.0L;
    const uint64_t v = bits_value(static_cast<const uint8_t*>(address), uint32_t(offset & 7), uint32_t(n < 0 ? 0 : n > 63 ? 63 : n));
    return x87::make_extended(v, 0, false);
}

char* _KVAPCI2C(int32_t value, char* buffer) { return BN::i2c(value, buffer); }
char* _KVAPHI2C(int32_t value, char* buffer) { return BH::i2c(value, buffer); }

}  // extern "C"
