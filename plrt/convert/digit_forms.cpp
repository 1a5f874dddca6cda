// Numbers between the digit forms (scanned digit strings, digit text, packed digit records) and
// FIXED DECIMAL and extended FLOAT values. Decimal digits beyond a target are truncated; binary
// results are rounded by the x87 in extended precision.
#include <cstring>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "rt/x87.h"

namespace plrt::convert {
namespace {

#include "convert/power_tables.inc"

// Limits of the extended format as 18-digit integers: the smallest normal magnitude, rounded up
// at the 18th digit, for exponent -4949, and the largest finite one, truncated, for 4915; the
// entry for exponent k further is the limit divided by 10^k, truncated.
constexpr uint64_t kLowerLimit = 336210314311209351ULL;
constexpr uint64_t kUpperLimit = 118973149535723176ULL;
constexpr uint64_t kPow10[19] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
    10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
    100000000000000000ULL, 1000000000000000000ULL};

uint64_t bcd18_value(const uint8_t* d) {
    uint64_t v = 0;
    for (int i = 8; i >= 0; --i)
        v = v * 100 + (d[i] >> 4) * 10 + (d[i] & 15);
    return v;
}

int significant_digits(uint64_t v) {
    int n = 0;
    while (n < 19 && v >= kPow10[n])
        ++n;
    return n;
}

long double power_of_ten(int32_t n) {
    uint32_t m = n < 0 ? uint32_t(-int64_t(n)) : uint32_t(n);
    if (m > 77 * 64 + 63)
        m = 77 * 64 + 63;
    long double v = x87::load_extended(kPowersA[m % 64]);
    if (m >= 64)
        v = x87::load_extended(kPowersB[m / 64]) * v;
    return n < 0 ? 1.0L / v : v;
}

int32_t range_check(const uint8_t* digits, int32_t e) {
    const uint64_t v = bcd18_value(digits);
    if (e >= 0) {
        int k = e - 4915;
        if (k < 0)
            return 0;
        if (k > 17)
            return 2;
        return v > kUpperLimit / kPow10[k] ? 2 : 0;
    }
    int k = e + 4949;
    if (k < 0)
        return 1;
    if (k > 17)
        return 0;
    return v < kLowerLimit / kPow10[k] ? 1 : 0;
}

void write_packed(uint8_t* target, int p, const uint8_t* digits /* values, p of them */, uint8_t sign) {
    // Two digits a byte from the right: the last byte holds the last digit and the sign; an
    // even precision leaves the first byte's high half zero.
    int b = fixed_decimal_size(p) - 1;
    int i = p - 1;
    target[b] = uint8_t((i >= 0 ? digits[i] << 4 : 0) | sign);
    for (i -= 1, --b; b >= 0; i -= 2, --b)
        target[b] = uint8_t((i >= 1 ? digits[i - 1] << 4 : 0) | (i >= 0 ? digits[i] : 0));
}

}  // namespace

long double scale_by_power_of_ten(long double digits, int32_t e) {
    if (e >= 0)
        return digits * power_of_ten(e);
    if (e >= -4932)
        return digits / power_of_ten(-e);
    return (digits / power_of_ten(-e - 18)) / power_of_ten(18);
}

bool float_digits(long double ax, uint64_t* digits, int32_t* exponent) {
    const int e2 = int(x87::exponent_field(ax)) - 16383;
    if (e2 < -16000 || e2 > 16000 || !(x87::significand(ax) >> 63) || (x87::control_word() & 0x0F20) != 0x0320)
        return false;
    // zfz's estimate: ceil(e2 log10 2) rounded up by the x87, which is ceil(e2 log10 2) itself
    // (an integer product; exact for every exponent of the extended format).
    int32_t d = e2 == 0 ? 0 : int32_t((int64_t(e2) * 1292913986) >> 32) + 1;
    // zfz steps past the estimate where 10^d, rounded up, is at most ax. For 0 <= d < 64 that
    // power is a table entry, compared as zfz compares it. For the others the product with
    // 10^(18-d) tells the same where it lies more than 4 from 10^18: the roundings of the two
    // powers and of the product stay below 2^-60 of it. Nearer, zfz's own steps decide.
    long double y;
    if (d >= 0 && d < 64) {
        if (power_of_ten(d) <= ax)
            ++d;
        y = ax * power_of_ten(18 - d);
    } else {
        y = ax * power_of_ten(18 - d);
        if (y > 1e18L - 4) {
            if (y < 1e18L + 4)
                return false;
            ++d;
            y = ax * power_of_ten(18 - d);
        }
    }
    // rint(y), or ceil(y) / 10 rounded up where ceil(y) reaches 10^18.
    const int64_t n = x87::to_int64(y);
    const uint64_t up = uint64_t(n) + (static_cast<long double>(n) < y ? 1 : 0);
    if (up >= 1000000000000000000ULL) {
        ++d;
        *digits = (up + 9) / 10;
    } else {
        *digits = uint64_t(n);
    }
    *exponent = d - 18;
    return true;
}

template <class C>
struct DigitForms {
    // Text (scanned digit string or digit text) with an exponent to FIXED DECIMAL(p, q).
    static void zid(const uint8_t* text, int32_t length, int32_t exponent, const ArithDescriptor* d, uint8_t* target) {
        bool negative = false;
        int point = -1;
        for (int i = 0; i < length; ++i) {
            if (text[i] == C::plus)
                negative = false;
            else if (text[i] == C::minus)
                negative = true;
            else if (text[i] == C::point)
                point = i;
        }
        uint8_t field[31];
        int count = 0, before_point = 0;
        int last = -1;   // the last place of field that holds a digit other than 0
        for (int i = 0; i < length; ++i) {
            if (!is_digit<C>(text[i]))
                continue;
            // A leading zero of the integer part (the '0' that stands before a point when no
            // integer digit was stored) is no digit of the value: it must not take one of the
            // 31 places from the significant digits.
            if (count == 0 && digit_value<C>(text[i]) == 0 && (point < 0 || i < point))
                continue;
            if (point < 0 || i < point)
                ++before_point;
            if (count < 31) {
                field[count] = uint8_t(digit_value<C>(text[i]));
                if (field[count] != 0)
                    last = count;
            }
            ++count;
        }
        int64_t e = int64_t(exponent) + before_point - 31;
        const int p = d->precision;
        const int q = d->scale();
        uint8_t result[64];
        if (last < 0) {
            std::memset(result, 0, sizeof result);
            write_packed(target, p, result, 0x0C);
            return;
        }
        e += 30 - last;
        int first = 0;
        while (field[first] == 0)
            ++first;
        const int n = last - first + 1;
        const int64_t s = q + e;
        if (n + s <= 0) {
            std::memset(result, 0, sizeof result);
            write_packed(target, p, result, 0x0C);
            return;
        }
        const bool size = n + s > p;
        // Here -31 < s; from s = p on, every place of the target has a weight below s and holds
        // 0, so the shift fits an int.
        const int shift = s > p ? p : int(s);
        // The digits of the shifted integer R, low-order p of them.
        for (int i = 0; i < p; ++i) {
            // Position i of the target counts from its most significant digit; weight p-1-i.
            const int weight = p - 1 - i;
            // R's digit of weight w is field[last + s' ] ... digits[first..last] then s zeros.
            const int idx = last - (weight - shift);  // field index of that digit
            result[i] = weight >= shift && idx >= first && idx <= last ? field[idx] : 0;
        }
        write_packed(target, p, result, negative ? 0x0D : 0x0C);
        if (size)
            raise_size();
    }

    static void ziz(const uint8_t* chars, int32_t* exponent, PackedDigits* out) {
        out->sign = chars[0] == C::minus ? 0x80 : 0;
        for (int b = 0; b < 9; ++b) {
            const uint8_t hi = chars[1 + 2 * (8 - b)] & 0x0F, lo = chars[2 + 2 * (8 - b)] & 0x0F;
            out->digits[b] = uint8_t(hi << 4 | lo);
        }
        out->exponent = *exponent + 13;
    }

    static void zcz(const uint8_t* text, int32_t length, int32_t* exponent, PackedDigits* out, uint8_t point_char) {
        uint8_t sign = C::plus;
        int point = -1;
        for (int i = 0; i < length; ++i) {
            if (is_sign<C>(text[i]))
                sign = text[i];
            else if (text[i] == point_char)
                point = i;
        }
        uint8_t digits[40];
        int count = 0, fraction = 0;
        for (int i = 0; i < length && count < 40; ++i)
            if (is_digit<C>(text[i])) {
                digits[count++] = text[i];
                if (point >= 0 && i > point)
                    ++fraction;
            }
        uint8_t chars[19];
        chars[0] = sign;
        // Right-aligned into 18 positions; of 19 (a '0' before 18 fraction digits) the first drops.
        bool all_zero = true;
        for (int k = 0; k < 18; ++k) {
            const int i = count - 18 + k;
            const uint8_t c = i >= 0 ? digits[i] : C::zero;
            chars[1 + k] = c;
            if (c != C::zero)
                all_zero = false;
        }
        if (all_zero) {
            std::memset(out, 0, sizeof *out);
            return;
        }
        int32_t e = -13;
        ziz(chars, &e, out);
        out->exponent = *exponent - fraction;
    }

    static void zdz(const uint8_t* packed, int32_t p, PackedDigits* out) {
        uint8_t buf[16];
        std::memset(buf, 0, sizeof buf);
        const int bytes = fixed_decimal_size(p) > 16 ? 16 : fixed_decimal_size(p);
        std::memcpy(buf + 16 - bytes, packed, bytes);
        const uint8_t sign = buf[15] & 0x0F;
        buf[15] &= 0xF0;
        auto nibble = [&](int pos) {  // positions 1-32 from the left
            const uint8_t b = buf[(pos - 1) / 2];
            return uint8_t((pos & 1) ? b >> 4 : b & 15);
        };
        int start = 15;
        int32_t e = -1;
        for (int pos = 1; pos <= 14; ++pos)
            if (nibble(pos)) {
                start = pos;
                e = 31 - (pos + 17);
                break;
            }
        for (int k = 0; k < 9; ++k) {
            int pos = start + 2 * k;  // most significant pair first, into byte 8 down
            out->digits[8 - k] = uint8_t(nibble(pos) << 4 | nibble(pos + 1));
        }
        out->sign = (sign == 0xB || sign == 0xD) ? 0x80 : 0;
        out->exponent = e;
    }

    static void zdi(const uint8_t* packed16, uint8_t* text) {
        const uint8_t sign = packed16[15] & 0x0F;
        text[0] = (sign == 0xB || sign == 0xD) ? C::minus : C::plus;
        for (int i = 0; i < 31; ++i) {
            const uint8_t b = packed16[i / 2];
            text[1 + i] = digit_char<C>((i & 1) ? b & 15 : b >> 4);
        }
    }

    static void zfz(const uint8_t* extended, PackedDigits* out) {
        const long double x = x87::load_extended(extended);
        const bool negative = (extended[9] & 0x80) != 0;
        const uint16_t field = uint16_t((extended[8] | extended[9] << 8) & 0x7FFF);
        uint64_t mant;
        std::memcpy(&mant, extended, 8);
        std::memset(out, 0, sizeof *out);
        if (mant == 0)
            return;
        const long double ax = negative ? -x : x;
        const uint16_t saved = x87::control_word();
        x87::set_control_word(x87::kRoundUpMasked);
        const int e2 = (field == 0 ? 1 : field) - 16383;
        long double t;
        __asm__ volatile("fldlg2" : "=t"(t));
        t = x87::round_to_integer(t * (long double)e2);
        int32_t dd = int32_t(x87::chop_to_int64(t));
        if (power_of_ten(dd) <= ax)
            ++dd;
        x87::set_control_word(x87::kNearestMasked);
        long double y;
        if (dd < -4914)  // 10^(18-d) lies beyond the extended range: two factors within it
            y = (ax * power_of_ten(2460)) * power_of_ten(18 - dd - 2460);
        else
            y = ax * power_of_ten(18 - dd);
        x87::set_control_word(x87::kRoundUpMasked);
        long double up = x87::round_to_integer(y);
        long double digits;
        if (up >= 1e18L) {
            ++dd;
            digits = x87::round_to_integer(up / 10.0L);
        } else {
            x87::set_control_word(x87::kNearestMasked);
            digits = x87::round_to_integer(y);
        }
        uint8_t bcd[10];
        x87::set_control_word(x87::kNearestMasked);
        x87::store_bcd(digits, bcd);
        x87::set_control_word(saved);
        std::memcpy(out->digits, bcd, 9);
        out->sign = negative ? 0x80 : 0;
        out->exponent = dd - 18;
    }

    static int32_t zzi(const PackedDigits* r, uint8_t* text) {
        text[0] = (r->sign & 0x80) ? C::minus : C::plus;
        for (int k = 0; k < 9; ++k) {
            const uint8_t b = r->digits[8 - k];
            text[1 + 2 * k] = digit_char<C>(b >> 4);
            text[2 + 2 * k] = digit_char<C>(b & 15);
        }
        for (int i = 19; i < 32; ++i)
            text[i] = C::zero;
        return 0;
    }

    static int32_t zzf(const PackedDigits* r, uint8_t* extended) {
        bool zero = r->sign == 0;
        for (int i = 0; i < 9; ++i)
            zero = zero && r->digits[i] == 0;
        if (zero || bcd18_value(r->digits) == 0) {
            x87::store_extended(extended, 0.0L);
            return 0;
        }
        const bool negative = r->sign & 0x80;
        const int32_t e = r->exponent;
        switch (range_check(r->digits, e)) {
        case 1:
            x87::store_extended(extended, 0.0L);
            return 0;
        case 2: {
            long double m = x87::make_extended(~0ULL, 16383 - 63, negative);
            x87::store_extended(extended, m);
            return 1;
        }
        default:
            break;
        }
        uint8_t bcd[10];
        std::memcpy(bcd, r->digits, 9);
        bcd[9] = 0;
        const long double v = scale_by_power_of_ten(x87::load_bcd(bcd), e);
        x87::store_extended(extended, negative ? -v : v);
        return 0;
    }

    static int32_t zzd(const PackedDigits* r, uint8_t* target, int32_t p) {
        const uint64_t v = bcd18_value(r->digits);
        const int n = significant_digits(v);
        uint8_t result[64];
        std::memset(result, 0, sizeof result);
        if (n == 0) {
            write_packed(target, p, result, 0x0C);
            return 0;
        }
        const int64_t e = r->exponent;
        if (n + e <= 0) {
            write_packed(target, p, result, 0x0C);
            return 2;
        }
        const int32_t rc = n + e > p ? 1 : 0;
        // The integer part of v * 10^e, low-order p digits.
        uint8_t dv[19];
        for (int i = 0; i < n; ++i)
            dv[i] = uint8_t(v / kPow10[n - 1 - i] % 10);
        for (int i = 0; i < p; ++i) {
            int64_t weight = p - 1 - i;          // weight in the integer part
            int64_t idx = int64_t(n - 1) - (weight - e);  // index into dv of that weight
            result[i] = (weight >= e && idx >= 0 && idx < n) ? dv[idx] : 0;
        }
        write_packed(target, p, result, (r->sign & 0x80) ? 0x0D : 0x0C);
        return rc;
    }
};

template struct DigitForms<NativeChars>;
template struct DigitForms<HostChars>;

}  // namespace plrt::convert

using plrt::convert::DigitForms;
using plrt::convert::HostChars;
using plrt::convert::NativeChars;
using N = DigitForms<NativeChars>;
using H = DigitForms<HostChars>;

extern "C" {
void KVABCZID(const uint8_t* t, int32_t l, int32_t e, const ArithDescriptor* d, uint8_t* g) { N::zid(t, l, e, d, g); }
void KVAPHZID(const uint8_t* t, int32_t l, int32_t e, const ArithDescriptor* d, uint8_t* g) { H::zid(t, l, e, d, g); }
void KVABCZCZ(const uint8_t* t, int32_t l, int32_t* e, PackedDigits* o, uint8_t p) { N::zcz(t, l, e, o, p); }
void KVAPHZCZ(const uint8_t* t, int32_t l, int32_t* e, PackedDigits* o, uint8_t p) { H::zcz(t, l, e, o, p); }
void KVABCZIZ(const uint8_t* c, int32_t* e, PackedDigits* o) { N::ziz(c, e, o); }
void KVAPHZIZ(const uint8_t* c, int32_t* e, PackedDigits* o) { H::ziz(c, e, o); }
void KVABCZDZ(const uint8_t* p, int32_t n, PackedDigits* o) { N::zdz(p, n, o); }
void KVAPHZDZ(const uint8_t* p, int32_t n, PackedDigits* o) { H::zdz(p, n, o); }
void KVABCZDI(const uint8_t* p, uint8_t* t) { N::zdi(p, t); }
void KVAPHZDI(const uint8_t* p, uint8_t* t) { H::zdi(p, t); }
void KVABCZFZ(const uint8_t* x, PackedDigits* o) { N::zfz(x, o); }
void KVAPHZFZ(const uint8_t* x, PackedDigits* o) { H::zfz(x, o); }
int32_t KVABCZZI(const PackedDigits* r, uint8_t* t) { return N::zzi(r, t); }
int32_t KVAPHZZI(const PackedDigits* r, uint8_t* t) { return H::zzi(r, t); }
int32_t KVABCZZF(const PackedDigits* r, uint8_t* x) { return N::zzf(r, x); }
int32_t KVAPHZZF(const PackedDigits* r, uint8_t* x) { return H::zzf(r, x); }
int32_t KVABCZZD(const PackedDigits* r, uint8_t* t, int32_t p) { return N::zzd(r, t, p); }
int32_t KVAPHZZD(const PackedDigits* r, uint8_t* t, int32_t p) { return H::zzd(r, t, p); }
long double KVABCZ10(int32_t n) { return plrt::convert::power_of_ten(n); }
long double KVAPHZ10(int32_t n) { return plrt::convert::power_of_ten(n); }
int32_t KVAPCFV(const uint8_t* d, int32_t e) { return plrt::convert::range_check(d, e); }
int32_t KVAPHFV(const uint8_t* d, int32_t e) { return plrt::convert::range_check(d, e); }
}
