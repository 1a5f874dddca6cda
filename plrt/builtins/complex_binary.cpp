// Multiplication, division and integer powers of COMPLEX FIXED BINARY values and ABS of one.
//
// A part is an integer of 1, 2 or 4 bytes (by its descriptor's precision and signedness, host
// format with its bytes reversed) whose value is the integer times 2^-q for the scale factor q.
// A result part is the exact value at the result's scale factor, truncated toward zero: the
// products and quotients are formed exactly in 128-bit integers (the parts of two unsigned
// 32-bit operands give 65-bit sums of products), so no rounding ever moves a truncation. A part
// outside the 32-bit range raises FIXEDOVERFLOW, the real part first; when the condition returns
// the part gets -2147483648. A part that fits 32 bits but not the result's size keeps its
// low-order bytes, as an assignment of the 32-bit value would. Every operand part is read
// before anything is stored, so the result may overlap an operand.
#include <cstring>
#include <utility>

#include "control/raise.h"
#include "plrtlib/complex_fixed.h"
#include "rt/x87.h"

namespace plrt::builtins {
namespace {

// ---- 128-bit magnitudes with a sign ----
struct U128 {
    uint64_t hi = 0, lo = 0;
};
bool less(U128 a, U128 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
bool is_zero(U128 a) { return (a.hi | a.lo) == 0; }
U128 add(U128 a, U128 b) {
    U128 r{a.hi + b.hi, a.lo + b.lo};
    r.hi += r.lo < a.lo;
    return r;
}
U128 sub(U128 a, U128 b) {  // a >= b
    U128 r{a.hi - b.hi, a.lo - b.lo};
    r.hi -= a.lo < b.lo;
    return r;
}
U128 shl1(U128 a) { return {a.hi << 1 | a.lo >> 63, a.lo << 1}; }
U128 shr(U128 a, int n) {  // 0 <= n
    if (n >= 128)
        return {};
    if (n >= 64)
        return {0, a.hi >> (n - 64)};
    if (n == 0)
        return a;
    return {a.hi >> n, a.lo >> n | a.hi << (64 - n)};
}
// a * b for a 64-bit a and b.
U128 mul64(uint64_t a, uint64_t b) {
    const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), uint32_t(p00) | mid << 32};
}
// Quotient and remainder of n / d, d not zero.
void divide(U128 n, U128 d, U128& q, U128& r) {
    if (n.hi == 0 && d.hi == 0) {
        q = {0, n.lo / d.lo};
        r = {0, n.lo % d.lo};
        return;
    }
    q = {};
    r = {};
    for (int bit = 127; bit >= 0; --bit) {
        r = shl1(r);
        r.lo |= (bit >= 64 ? n.hi >> (bit - 64) : n.lo >> bit) & 1;
        q = shl1(q);
        if (!less(r, d)) {
            r = sub(r, d);
            q.lo |= 1;
        }
    }
}

struct Signed {
    bool negative = false;
    U128 magnitude;
};
Signed of(int64_t v) { return {v < 0, {0, v < 0 ? 0 - uint64_t(v) : uint64_t(v)}}; }
Signed negate(Signed v) { return {!v.negative && !is_zero(v.magnitude), v.magnitude}; }
Signed plus(Signed a, Signed b) {
    if (a.negative == b.negative)
        return {a.negative, add(a.magnitude, b.magnitude)};
    if (less(a.magnitude, b.magnitude))
        return {b.negative, sub(b.magnitude, a.magnitude)};
    const U128 m = sub(a.magnitude, b.magnitude);
    return {a.negative && !is_zero(m), m};
}
Signed minus(Signed a, Signed b) { return plus(a, negate(b)); }
Signed times(int64_t a, int64_t b) {
    const Signed x = of(a), y = of(b);
    const U128 m = mul64(x.magnitude.lo, y.magnitude.lo);
    return {x.negative != y.negative && !is_zero(m), m};
}

// ---- Parts ----
int part_size(const ArithDescriptor* d) {
    const bool is_unsigned = d->flags & kArithUnsigned;
    const int p = d->precision;
    if (p <= (is_unsigned ? 8 : 7))
        return 1;
    if (p <= (is_unsigned ? 16 : 15))
        return 2;
    return 4;
}

// The value of the part at index (0 real, 1 imaginary).
int64_t part(const void* z, const ArithDescriptor* d, int index) {
    const int n = part_size(d);
    uint8_t b[4];
    std::memcpy(b, static_cast<const uint8_t*>(z) + index * n, size_t(n));
    if (d->flags & kArithHost)
        for (int i = 0; i < n / 2; ++i)
            std::swap(b[i], b[n - 1 - i]);
    uint32_t u = 0;
    std::memcpy(&u, b, size_t(n));  // little-endian: the low-order bytes first
    if (d->flags & kArithUnsigned)
        return u;
    const int shift = 32 - 8 * n;
    return int32_t(u << shift) >> shift;
}

// Stores k into the part at index: its low-order bytes by the result's size, reversed for a
// host-format result.
void store(void* z, const ArithDescriptor* d, int index, int32_t k) {
    const int n = part_size(d);
    uint8_t b[4];
    std::memcpy(b, &k, 4);
    if (d->flags & kArithHost)
        for (int i = 0; i < n / 2; ++i)
            std::swap(b[i], b[n - 1 - i]);
    std::memcpy(static_cast<uint8_t*>(z) + index * n, b, size_t(n));
}

constexpr uint64_t kTwo31 = 0x80000000ull;

// trunc(num * 2^s / den) as a 32-bit integer; false when it lies outside the 32-bit range.
bool finish(Signed num, U128 den, int64_t s, int32_t& k) {
    U128 q, r;
    divide(num.magnitude, den, q, r);
    if (s < 0) {
        q = shr(q, s < -127 ? 128 : int(-s));
    } else {
        // One bit of the quotient per step; once it reaches 2^32 it can only grow.
        for (int64_t i = 0; i < s && (q.hi != 0 || q.lo < (kTwo31 << 1)); ++i) {
            if (is_zero(q) && is_zero(r))
                break;
            q = shl1(q);
            r = shl1(r);
            if (!less(r, den)) {
                r = sub(r, den);
                q.lo |= 1;
            }
        }
        if (s > 0 && (q.hi != 0 || q.lo >= (kTwo31 << 1)))
            return false;
    }
    if (q.hi != 0 || q.lo > (num.negative ? kTwo31 : kTwo31 - 1))
        return false;
    k = int32_t(num.negative ? 0 - uint32_t(q.lo) : uint32_t(q.lo));
    return true;
}

// Finishes and stores a part: FIXEDOVERFLOW when it does not fit 32 bits (then -2147483648).
void finish_and_store(Signed num, U128 den, int64_t s, void* result, const ArithDescriptor* dR, int index) {
    int32_t k = 0;
    if (!finish(num, den, s, k)) {
        raise_condition(kCondFixedOverflow, kFamilyFixedOverflow, kSubcodeLibrary);
        k = int32_t(0x80000000u);
    }
    store(result, dR, index, k);
}

constexpr U128 kOne{0, 1};

// z1 / z2 (b = 0 and only the real part of z1 read for real / complex): ZERODIVIDE before any
// store when z2 is zero, both parts 0 when the condition returns.
void divide_parts(int64_t a, int64_t b, const ArithDescriptor* d1, const void* z2, const ArithDescriptor* d2,
                  void* result, const ArithDescriptor* dR) {
    const int64_t c = part(z2, d2, 0), d = part(z2, d2, 1);
    const Signed den = plus(times(c, c), times(d, d));
    if (is_zero(den.magnitude)) {
        trap_zero_divide();
        store(result, dR, 0, 0);
        store(result, dR, 1, 0);
        return;
    }
    const Signed re = plus(times(a, c), times(b, d));
    const Signed im = minus(times(b, c), times(a, d));
    const int64_t s = int64_t(dR->scale()) - (int64_t(d1->scale()) - d2->scale());
    finish_and_store(re, den.magnitude, s, result, dR, 0);
    finish_and_store(im, den.magnitude, s, result, dR, 1);
}

// ---- The power ----
// The x87 with every exception masked, the caller's word and clear flags afterwards.
class QuietUnit {
public:
    QuietUnit() : saved_(x87::control_word()) { x87::clear_and_set_control_word(uint16_t(saved_ | x87::kAllExceptionsMasked)); }
    ~QuietUnit() { x87::clear_and_set_control_word(saved_); }
    QuietUnit(const QuietUnit&) = delete;
    QuietUnit& operator=(const QuietUnit&) = delete;

private:
    uint16_t saved_;
};

long double scaled(long double x, int64_t n) {
    if (n > 40000)
        n = 40000;
    if (n < -40000)
        n = -40000;
    long double e = static_cast<long double>(n);
    __asm__("fscale" : "+t"(x) : "u"(e));
    return x;
}

// A complex value exact in 128 bits: parts below 2^62 multiply exactly.
struct ExactComplex {
    Signed re, im;
    bool small() const {
        const U128 limit{0, uint64_t(1) << 62};
        return less(re.magnitude, limit) && less(im.magnitude, limit);
    }
};
Signed product(Signed a, Signed b) {
    const U128 m = mul64(a.magnitude.lo, b.magnitude.lo);
    return {a.negative != b.negative && !is_zero(m), m};
}
ExactComplex times(const ExactComplex& x, const ExactComplex& y) {
    return {minus(product(x.re, y.re), product(x.im, y.im)), plus(product(x.re, y.im), product(x.im, y.re))};
}

// A complex value in extended precision with a binary exponent of its own: (re + im*i) * 2^e,
// the larger part kept near 1, so that no power of 32-bit parts leaves the 80-bit range.
struct WideComplex {
    long double re, im;
    int64_t e;
    void normalize() {
        const long double m = (re < 0 ? -re : re) > (im < 0 ? -im : im) ? (re < 0 ? -re : re) : (im < 0 ? -im : im);
        if (m == 0) {
            e = 0;
            return;
        }
        const int k = int(x87::exponent_field(m)) - 16383;
        re = scaled(re, -k);
        im = scaled(im, -k);
        e += k;
    }
};
WideComplex wide(const ExactComplex& x) {
    auto part = [](Signed v) {
        const long double m = (long double)v.magnitude.hi * 18446744073709551616.0L + (long double)v.magnitude.lo;
        return v.negative ? -m : m;
    };
    WideComplex w{part(x.re), part(x.im), 0};
    w.normalize();
    return w;
}
WideComplex times(const WideComplex& x, const WideComplex& y) {
    WideComplex r{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re, x.e + y.e};
    r.normalize();
    return r;
}

// v * 2^s truncated toward zero into k; false outside the 32-bit range (and for a NaN).
bool finish_extended(long double v, int64_t s, int32_t& k) {
    const long double w = scaled(v, s);
    if (!(w > -2147483649.0L && w < 2147483648.0L))
        return false;
    k = int32_t(x87::chop_to_int64_quietly(w));
    return true;
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

__attribute__((regparm(3))) void _KVAPMVUA(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    const int64_t a = part(z1, d1, 0), b = part(z1, d1, 1), c = part(z2, d2, 0), d = part(z2, d2, 1);
    const int64_t s = int64_t(dR->scale()) - (int64_t(d1->scale()) + d2->scale());
    const Signed re = minus(times(a, c), times(b, d));
    const Signed im = plus(times(a, d), times(b, c));
    finish_and_store(re, kOne, s, result, dR, 0);
    finish_and_store(im, kOne, s, result, dR, 1);
}

__attribute__((regparm(3))) void _KVAPMVUB(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    divide_parts(part(z1, d1, 0), part(z1, d1, 1), d1, z2, d2, result, dR);
}

__attribute__((regparm(3))) void _KVAPMVUC(const void* x, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    divide_parts(part(x, d1, 0), 0, d1, z2, d2, result, dR);
}

// z ** n by repeated squaring from (1, 0). The powers are exact in 128 bits while their parts
// stay below 2^62 (every power whose result can fit 32 bits at a scale near the operand's), and go
// on in extended precision with an exponent of their own from there, so that a power whose
// scaled value is small comes out right however large its integer parts grow. For n <= 0 the
// result is 1 at the result's scale factor.
__attribute__((regparm(3))) void _KVAPMVUD(const void* z, const ArithDescriptor* d, int32_t n, void* result,
                                           const ArithDescriptor* dR) {
    const int64_t s = n > 0 ? int64_t(dR->scale()) - int64_t(d->scale()) * n : dR->scale();
    ExactComplex base{of(part(z, d, 0)), of(part(z, d, 1))}, acc{of(1), of(0)};
    uint32_t k = n > 0 ? uint32_t(n) : 0;
    while (k && acc.small() && base.small()) {
        if (k & 1)
            acc = times(acc, base);
        k >>= 1;
        if (k)
            base = times(base, base);
    }
    if (k == 0) {  // the last product is exact too: its parts lie below 2^126
        finish_and_store(acc.re, kOne, s, result, dR, 0);
        finish_and_store(acc.im, kOne, s, result, dR, 1);
        return;
    }
    int32_t kre = 0, kim = 0;
    bool re_fits, im_fits;
    {
        QuietUnit quiet;
        WideComplex wacc = wide(acc), wbase = wide(base);
        while (k) {
            if (k & 1)
                wacc = times(wacc, wbase);
            k >>= 1;
            if (k)
                wbase = times(wbase, wbase);
        }
        re_fits = finish_extended(wacc.re, s + wacc.e, kre);
        im_fits = finish_extended(wacc.im, s + wacc.e, kim);
    }
    for (int index = 0; index < 2; ++index) {
        int32_t v = index == 0 ? kre : kim;
        if (!(index == 0 ? re_fits : im_fits)) {
            raise_condition(plrt::kCondFixedOverflow, plrt::kFamilyFixedOverflow, plrt::kSubcodeLibrary);
            v = int32_t(0x80000000u);
        }
        store(result, dR, index, v);
    }
}

// ABS(re + im*i): the modulus rounded to the nearest integer, halves upward, exactly: with r the
// integer square root of re^2 + im^2 (which fits 64 bits), the modulus is at least r + 1/2 just
// when re^2 + im^2 > r^2 + r. Above 2147483647: FIXEDOVERFLOW, and 0 when the condition returns.
__attribute__((regparm(3))) int32_t _KVAPMRUA(int32_t re, int32_t im) {
    const uint64_t sum = uint64_t(int64_t(re) * re) + uint64_t(int64_t(im) * im);
    uint64_t r;
    {
        QuietUnit quiet;
        long double x = (long double)sum;
        __asm__("fsqrt" : "+t"(x));
        r = uint64_t(x87::chop_to_int64_quietly(x));
    }
    while (r * r > sum)
        --r;
    while ((r + 1) * (r + 1) <= sum)
        ++r;
    const uint64_t rounded = r + (sum - r * r > r ? 1 : 0);
    if (rounded > 2147483647u) {
        raise_condition(plrt::kCondFixedOverflow, plrt::kFamilyFixedOverflow, plrt::kSubcodeLibrary);
        return 0;
    }
    return int32_t(rounded);
}

}  // extern "C"
