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
#include "rt/x87.h"

namespace plrt::convert {
namespace {

// A packed decimal field holds at most 31 digits; a descriptor outside what the entries can
// address is refused before any operand byte is read.
inline constexpr int kMaxDecimalPrecision = 31;
inline constexpr int kMaxBinaryPrecision = 32;
inline constexpr uint8_t kSubcodeBadOperand = 6;
inline constexpr uint8_t kSubcodeBadPackedData = 7;

// The descriptor of an operand of the given type, with a precision the storage rules cover.
bool usable(const void* address, const ArithDescriptor* d, uint8_t type) {
    if (!address || !d || d->type != type) {
        raise_error(kFamilyCommonLayer, kSubcodeBadOperand);
        return false;
    }
    if (type == kTypeFixedDecimal && (d->precision == 0 || d->precision > kMaxDecimalPrecision)) {
        raise_error(kFamilyCommonLayer, kSubcodeBadPackedData);
        return false;
    }
    if (type == kTypeFixedBinary && (d->precision == 0 || d->precision > kMaxBinaryPrecision)) {
        raise_error(kFamilyCommonLayer, kSubcodeBadOperand);
        return false;
    }
    return true;
}

bool negative_sign(uint8_t nibble) { return nibble == 0xB || nibble == 0xD; }

// The integer value of each packed byte: 10h + l for two digits, h for a digit and a sign.
struct PackedTables {
    uint8_t value[256];
    uint32_t multiplier[6];
    constexpr PackedTables() : value{}, multiplier{1, 10, 1000, 100000, 10000000, 1000000000} {
        for (int b = 0; b < 256; ++b) {
            const int h = b >> 4, l = b & 15;
            value[b] = uint8_t(l >= 10 ? h : 10 * h + l);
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

    // FIXED BINARY to FIXED BINARY: integer rescaling; SIZE leaves the target unchanged.
    static void yxx(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedBinary) || !usable(target, td, kTypeFixedBinary))
            return;
        const int64_t i = read_fixed_binary(source, sd);
        if (i == 0) {
            write_fixed_binary(target, td, 0);
            return;
        }
        const bool negative = i < 0;
        const uint64_t m = negative ? uint64_t(-i) : uint64_t(i);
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
        // The source bits that the target's integer part can hold.
        const int k = int(td->precision) - td->scale() + sd->scale();
        if (k <= 0) {
            raise_size(true);
            return;
        }
        if (k < 64 && m >= (uint64_t(1) << k) && !(negative && m == (uint64_t(1) << k))) {
            raise_size(true);
            return;
        }
        const uint64_t r = d >= 0 ? m >> d : m << -d;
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

    // FIXED BINARY to FIXED DECIMAL through the exact extended value.
    static void nd(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedBinary) || !usable(target, td, kTypeFixedDecimal))
            return;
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
        const uint8_t* s = static_cast<const uint8_t*>(source);
        uint8_t ieee[16];
        ArithDescriptor id = *sd;
        if (sd->flags & kArithHost) {
            id.flags = uint8_t(sd->flags & ~kArithHost);
            yff(s, sd, ieee, &id);
            s = ieee;
        }
        long double x;
        if (!load_ieee(s, &id, &x)) {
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
        const uint8_t* s = static_cast<const uint8_t*>(source);
        uint8_t ieee[16];
        ArithDescriptor id = *sd;
        if (sd->flags & kArithHost) {
            id.flags = uint8_t(sd->flags & ~kArithHost);
            yff(s, sd, ieee, &id);
            s = ieee;
        }
        long double x;
        if (!load_ieee(s, &id, &x)) {
            // No digits: the largest magnitude does not fit any precision.
            PackedDigits zero{};
            zzd(&zero, static_cast<uint8_t*>(target), td->precision);
            raise_size();
            return;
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

    // FIXED DECIMAL to FIXED BINARY: through a 32-bit integer for a target scale of 0, through
    // FLOAT otherwise.
    static void dn(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if (!usable(source, sd, kTypeFixedDecimal) || !usable(target, td, kTypeFixedBinary))
            return;
        if (td->scale() != 0) {
            uint8_t ext[10];
            edf(source, sd, ext, &kExtendedDecimal17);
            efx(ext, &kExtendedDecimal17, target, td);
            return;
        }
        const uint8_t* s = static_cast<const uint8_t*>(source);
        dv(s, sd);
        const int q = sd->scale();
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
        yxx(&v, &kBinary31, target, td);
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
ARITH_ENTRY(_KVAPCND, _KVAPHND, nd)
ARITH_ENTRY(_KVAPCKDD, _KVAPHKDD, kdd)
ARITH_ENTRY(_KVAPCEDF, _KVAPHEDF, edf)
ARITH_ENTRY(_KVAPCEFX, _KVAPHEFX, efx)
ARITH_ENTRY(_KVAPCHFD, _KVAPHHFD, hfd)
ARITH_ENTRY(_KVAPCDN, _KVAPHDN, dn)
#undef ARITH_ENTRY

int32_t _KVAPCDN4(const uint8_t* packed, uint8_t precision) { return packed_int(packed, precision); }
int32_t _KVAPHDN4(const uint8_t* packed, uint8_t precision) { return packed_int(packed, precision); }
int32_t _KVAPCDNQ(const uint8_t* packed, uint8_t precision) { return AN::dnq(packed, precision); }
int32_t _KVAPHDNQ(const uint8_t* packed, uint8_t precision) { return AH::dnq(packed, precision); }
}
