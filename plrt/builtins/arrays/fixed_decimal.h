// The FIXED DECIMAL(31) accumulator of the array reductions, held in binary: the value is
// hi x 10^18 + lo. Sums are exact; a sum or product whose magnitude reaches 10^31 raises
// FIXEDOVERFLOW, and the accumulator then keeps the low-order 31 digits, as a packed
// FIXED DECIMAL(31) would.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

namespace plrt::arrays {

inline constexpr int64_t kE18 = 1000000000000000000LL;
inline constexpr int64_t kE13 = 10000000000000LL;

struct Decimal31 {
    int64_t hi = 0;
    int64_t lo = 0;

    // Adds a value of at most 18 digits.
    void add_small(int64_t v) {
        lo += v;
        if (lo >= kE18 || lo <= -kE18) {
            hi += lo / kE18;
            lo %= kE18;
        }
    }
    void add(const Decimal31& v) {
        hi += v.hi;
        add_small(v.lo);
    }
    bool is_zero() const { return hi == 0 && lo == 0; }
    // Brings both halves to the sign of the value.
    void normalize() {
        if (hi > 0 && lo < 0) {
            --hi;
            lo += kE18;
        } else if (hi < 0 && lo > 0) {
            ++hi;
            lo -= kE18;
        }
    }
    // Whether the value has more than 31 digits; when it has, keeps its low 31.
    bool wrap() {
        normalize();
        if (hi < kE13 && hi > -kE13)
            return false;
        hi %= kE13;
        normalize();
        return true;
    }
};

// Reads packed digits of precision p (p / 2 + 1 bytes, 1 <= p <= 31); false for a digit above
// 9 or a sign nibble below 10.
bool read_packed(const uint8_t* p, int precision, Decimal31* out);
// Writes a 31-digit value as 16 packed bytes (sign 0xC or 0xD).
void write_packed31(Decimal31 v, uint8_t* out);
// acc := acc x v, exactly; true when the product has more than 31 digits (acc then keeps the
// low 31).
bool multiply(Decimal31* acc, Decimal31 v);
// out := a x b + c x d (a x b - c x d when subtract), the products exact; true when the result
// has more than 31 digits (out then keeps the low 31).
bool multiply_add(Decimal31 a, Decimal31 b, Decimal31 c, Decimal31 d, bool subtract, Decimal31* out);
// (re, im) := (re, im) x (e_re, e_im): the imaginary part e_im x re + e_re x im, then the real
// part e_re x re - e_im x im, both from the old accumulator, each exact and then kept in 31
// digits with FIXEDOVERFLOW when it has more.
void complex_multiply(Decimal31* re, Decimal31* im, Decimal31 e_re, Decimal31 e_im);

// FIXEDOVERFLOW of an accumulator.
void raise_fixed_overflow();
// One packed element part as a 31-digit value; a bad one raises ERROR (family 255, subcode 7)
// and reads as +0.
Decimal31 decimal_part(const uint8_t* p, int precision);
// The FIXEDOVERFLOW of a value of more than 31 digits, which then keeps its low 31.
void wrap_or_overflow(Decimal31* v);

// A decimal-to-decimal assignment entry (native or host).
using Assign = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
// The working descriptor of a target: its own with precision 31.
ArithDescriptor working(const ArithDescriptor* td);
// Assigns one part of the accumulator (FIXED DECIMAL(31) of the target's scale) to the target.
void assign_decimal(Decimal31 v, const ArithDescriptor* td, uint8_t* target, Assign assign);

}  // namespace plrt::arrays
