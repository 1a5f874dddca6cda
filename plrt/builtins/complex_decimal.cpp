// Multiplication, division and integer powers of COMPLEX FIXED DECIMAL values and ABS of one,
// on the packed-decimal arithmetic of the decimal engine.
//
// A part of precision p is (p + 2) / 2 packed bytes, the imaginary part right after the real
// one; its value is its digits times 10^-q for the scale factor q. Every result part is the
// exact value at the result's scale factor, truncated toward zero: products and quotients are
// formed exactly, the shift to the result's scale truncates, and a part whose digits do not fit
// the result's precision raises SIZE and keeps its low-order digits. A zero divisor raises
// ZERODIVIDE for each quotient, which is 0 when the condition returns. An operand precision above
// 31 raises ERROR and stores nothing. Every operand part is read before anything is stored, so
// the result may overlap an operand.
#include <cstring>

#include "control/raise.h"
#include "convert/packed_arithmetic.h"
#include "plrtlib/complex_fixed.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

using decimal::Work;

// A packed value with room for any intermediate here (products of two 200-digit values and a
// shift after them).
struct Dec {
    uint8_t buf[decimal::kWorkBytes + 64];
    Work w{buf, 1};
    Dec() { buf[0] = 0x0C; }
    Dec(const Dec& o) { *this = o; }
    Dec& operator=(const Dec& o) {
        if (this != &o) {
            std::memcpy(buf, o.w.p, size_t(o.w.len));
            w = Work{buf, o.w.len};
        }
        return *this;
    }
    void take(Work r) {  // r lies in a scratch buffer
        std::memmove(buf, r.p, size_t(r.len));
        w = decimal::strip(Work{buf, r.len});
    }
};

Dec from_bytes(const uint8_t* p, int bytes) {
    Dec d;
    d.take(Work{const_cast<uint8_t*>(p), bytes});
    return d;
}
Dec of_digit(int v) {
    Dec d;
    d.buf[0] = uint8_t(v << 4 | 0x0C);
    return d;
}
// x + y, x - y and x * y, exact.
template <Work (*Op)(Work, Work, uint8_t*)>
Dec exact(const Dec& x, const Dec& y) {
    uint8_t out[decimal::kWorkBytes];
    Dec r;
    r.take(Op(x.w, y.w, out));
    return r;
}
Dec add(const Dec& x, const Dec& y) { return exact<decimal::PACKED_ADD>(x, y); }
Dec sub(const Dec& x, const Dec& y) { return exact<decimal::PACKED_SUB>(x, y); }
Dec mul(const Dec& x, const Dec& y) { return exact<decimal::PACKED_MUL>(x, y); }
// x / y truncated toward zero; ZERODIVIDE (and 0) for a zero y.
Dec quotient(const Dec& x, const Dec& y) {
    uint8_t out[decimal::kWorkBytes], rem[decimal::kWorkBytes], divisor[decimal::kWorkBytes];
    decimal::DivisionRecord record{};
    record.rem_buf = rem;
    record.divisor_buf = divisor;
    Dec r;
    r.take(decimal::PACKED_DIV(x.w, y.w, out, record));
    return r;
}
int sign(const Dec& x) { return decimal::KVAPDST(x.w); }
// The number of significant digits (0 for zero).
int digits(const Dec& x) {
    if (sign(x) == 0)
        return 0;
    return 2 * x.w.len - 1 - ((x.w.p[0] & 0xF0) == 0 ? 1 : 0);
}
// x * 10^n, truncated toward zero for n < 0.
Dec shifted(const Dec& x, int n) {
    Dec r = x;
    if (n != 0)
        r.w = decimal::strip(decimal::DECIMAL_SHIFT(r.w, n, true));
    if (sign(r) == 0)
        r = Dec();
    return r;
}
Dec magnitude(const Dec& x) {
    Dec r = x;
    r.buf[r.w.len - 1] = uint8_t((r.buf[r.w.len - 1] & 0xF0) | 0x0C);
    return r;
}
constexpr int kMaxPrecision = 31;
int part_bytes(int p) { return (p + 2) / 2; }

// ERROR for an operand precision the routines do not take; true when it is good.
bool precision_taken(const ArithDescriptor* d) {
    if (d->precision <= kMaxPrecision)
        return true;
    raise_condition(kCondError, 235, 0x40);
    return false;
}

// The part at index (0 real, 1 imaginary), passed through the conversion to precision 31 at its
// own scale, which checks its digits and sign.
Dec part(const void* z, const ArithDescriptor* d, int index) {
    const ArithDescriptor wide{d->type, uint8_t(d->flags & ~kArithComplex), uint8_t(kMaxPrecision), d->scale_plus_128};
    const ArithDescriptor one{d->type, uint8_t(d->flags & ~kArithComplex), d->precision, d->scale_plus_128};
    uint8_t cell[16];
    _KVAPCKDD(static_cast<const uint8_t*>(z) + index * part_bytes(d->precision), &one, cell, &wide);
    return from_bytes(cell, part_bytes(kMaxPrecision));
}

// Stores x (digits at the result's scale) into the part at index: SIZE when its digits do not
// fit the result's precision, which then gets the low-order ones.
void store(const Dec& x, void* result, const ArithDescriptor* dR, int index) {
    const int p = dR->precision;
    if (digits(x) > p)
        raise_condition(kCondSize, kFamilySize, kSubcodeLibrary);
    const int n = part_bytes(p);
    uint8_t* target = static_cast<uint8_t*>(result) + index * n;
    uint8_t image[decimal::kWorkBytes + 64] = {};
    // Right-aligned: the value's bytes end where the target's do.
    const int len = x.w.len;
    std::memcpy(image + sizeof image - len, x.w.p, size_t(len));
    uint8_t* low = image + sizeof image - n;
    if (p % 2 == 0)
        low[0] &= 0x0F;  // an even precision leaves the first nibble empty
    bool zero = (low[n - 1] & 0xF0) == 0;
    for (int i = 0; zero && i < n - 1; ++i)
        zero = low[i] == 0;
    low[n - 1] = uint8_t((low[n - 1] & 0xF0) | (sign(x) < 0 && !zero ? 0x0D : 0x0C));
    std::memcpy(target, low, size_t(n));
}

// The digits of num / den at the result's scale, for a quotient whose scale factor (of num / den
// as it stands) is q: trunc(num * 10^(qR - q) / den).
Dec scaled_quotient(const Dec& num, const Dec& den, int shift) {
    if (shift >= 0) {
        // More than 64 further digits cannot fit any result: any non-zero quotient is SIZE then,
        // and the digits kept are those of a shift by 64.
        return quotient(shifted(num, shift > 64 ? 64 : shift), den);
    }
    return shifted(quotient(num, den), shift < -512 ? -512 : shift);
}

// z1 / z2 with b = 0 for real / complex: D = c^2 + d^2, the quotients (ac + bd) / D and
// (bc - ad) / D at scale q1 - q2.
void divide(const Dec& a, const Dec& b, const ArithDescriptor* d1, const void* z2, const ArithDescriptor* d2,
            void* result, const ArithDescriptor* dR) {
    const Dec c = part(z2, d2, 0), d = part(z2, d2, 1);
    const Dec den = add(mul(c, c), mul(d, d));
    const Dec re = add(mul(a, c), mul(b, d));
    const Dec im = sub(mul(b, c), mul(a, d));
    const int shift = dR->scale() - (d1->scale() - d2->scale());
    store(scaled_quotient(re, den, shift), result, dR, 0);
    store(scaled_quotient(im, den, shift), result, dR, 1);
}

// The integer square root of x >= 0 by Newton's method from a power of ten at or above it.
Dec isqrt(const Dec& x) {
    if (sign(x) == 0)
        return Dec();
    Dec r = shifted(of_digit(1), (digits(x) + 1) / 2);
    const Dec five = of_digit(5);
    for (;;) {
        // (r + x / r) / 2, truncated; it decreases until it reaches the root.
        const Dec next = shifted(mul(add(r, quotient(x, r)), five), -1);
        if (decimal::KVAPDDC(next.w, r.w) >= 0)
            return r;
        r = next;
    }
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

__attribute__((regparm(3))) void _KVAPMVVA(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    if (!precision_taken(d1) || !precision_taken(d2) || !precision_taken(dR))
        return;
    const Dec a = part(z1, d1, 0), b = part(z1, d1, 1), c = part(z2, d2, 0), d = part(z2, d2, 1);
    const int shift = dR->scale() - (d1->scale() + d2->scale());
    const Dec re = sub(mul(a, c), mul(b, d));
    const Dec im = add(mul(a, d), mul(b, c));
    store(shifted(re, shift > 64 ? 64 : shift < -512 ? -512 : shift), result, dR, 0);
    store(shifted(im, shift > 64 ? 64 : shift < -512 ? -512 : shift), result, dR, 1);
}

__attribute__((regparm(3))) void _KVAPMVVB(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    if (!precision_taken(d1) || !precision_taken(d2) || !precision_taken(dR))
        return;
    divide(part(z1, d1, 0), part(z1, d1, 1), d1, z2, d2, result, dR);
}

__attribute__((regparm(3))) void _KVAPMVVC(const void* x, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR) {
    if (!precision_taken(d1) || !precision_taken(d2) || !precision_taken(dR))
        return;
    divide(part(x, d1, 0), Dec(), d1, z2, d2, result, dR);
}

// z ** n by repeated squaring from (1, 0), exact. The value z^n has scale n * q; its digits are
// shifted to the result's scale. A part that passes 200 digits means a modulus no result holds:
// FIXEDOVERFLOW (once), and the power goes on with the low-order 31 digits of each part, so its
// parts end congruent to the exact ones modulo 10^31. For n <= 0 the result is 1.
__attribute__((regparm(3))) void _KVAPMVVD(const void* z, const ArithDescriptor* d, int32_t n, void* result,
                                           const ArithDescriptor* dR) {
    if (!precision_taken(d) || !precision_taken(dR))
        return;
    struct Complex {
        Dec re, im;
    };
    auto times = [](const Complex& x, const Complex& y) {
        return Complex{sub(mul(x.re, y.re), mul(x.im, y.im)), add(mul(x.re, y.im), mul(x.im, y.re))};
    };
    bool overflowed = false;
    const Dec limit = shifted(of_digit(1), kMaxPrecision);
    auto bounded = [&](Complex v) {
        if (digits(v.re) > 200 || digits(v.im) > 200) {
            if (!overflowed)
                plrt::raise_condition(plrt::kCondFixedOverflow, plrt::kFamilyFixedOverflow, plrt::kSubcodeLibrary);
            overflowed = true;
            v.re = sub(v.re, mul(quotient(v.re, limit), limit));
            v.im = sub(v.im, mul(quotient(v.im, limit), limit));
        }
        return v;
    };
    Complex base{part(z, d, 0), part(z, d, 1)}, acc{of_digit(1), Dec()};
    for (uint32_t k = n > 0 ? uint32_t(n) : 0; k; ) {
        if (k & 1)
            acc = bounded(times(acc, base));
        k >>= 1;
        if (k)
            base = bounded(times(base, base));
    }
    const int64_t value_scale = n > 0 ? int64_t(d->scale()) * n : 0;
    int64_t shift = int64_t(dR->scale()) - value_scale;
    if (shift > 64)
        shift = 64;
    if (shift < -512)
        shift = -512;
    store(shifted(acc.re, int(shift)), result, dR, 0);
    store(shifted(acc.im, int(shift)), result, dR, 1);
}

// ABS(z) into a real FIXED DECIMAL target: the modulus at the target's scale, truncated:
// trunc(sqrt(X^2 + Y^2) * 10^(qT - q)) for the digits X and Y of the parts.
__attribute__((regparm(3))) void _KVAPMRVA(const void* z, const ArithDescriptor* d, void* target,
                                           const ArithDescriptor* dT) {
    if (!precision_taken(d) || !precision_taken(dT))
        return;
    const Dec x = magnitude(part(z, d, 0)), y = magnitude(part(z, d, 1));
    const Dec sum = add(mul(x, x), mul(y, y));
    int shift = dT->scale() - d->scale();
    if (shift > 64)
        shift = 64;
    const Dec r = shift >= 0 ? isqrt(shifted(sum, 2 * shift)) : shifted(isqrt(sum), shift < -512 ? -512 : shift);
    store(r, target, dT, 0);
}

}  // extern "C"
