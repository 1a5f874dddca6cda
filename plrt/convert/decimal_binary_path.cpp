// The parts of the decimal engine's binary path (decimal_entry.S) that are not on its
// common way: the division by a divisor of two limbs or more, and the division record that a
// remainder or modulus asks of the last binary-path division.
#include <cstring>

#include "convert/decimal_run.h"

namespace plrt::decimal {
namespace {

constexpr uint32_t kBase = 100000000u;   // 10^8

// The divl instruction: (hi:lo) / d for hi < d.
inline uint32_t divl(uint32_t hi, uint32_t lo, uint32_t d, uint32_t* remainder) {
    uint32_t q, r;
    asm("divl %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *remainder = r;
    return q;
}
// t / 10^8 and its remainder, for t below 10^8 * 2^32.
inline uint32_t div_base(uint64_t t, uint32_t* remainder) {
    return divl(uint32_t(t >> 32), uint32_t(t), kBase, remainder);
}

// The n limbs of m times f (f below the base) into r: n + 1 limbs.
inline void multiply_small(const uint32_t* m, int n, uint32_t f, uint32_t* r) {
    uint32_t carry = 0;
    for (int k = 0; k < n; ++k)
        carry = div_base(uint64_t(m[k]) * f + carry, &r[k]);
    r[n] = carry;
}

// m without its zero limbs on top.
inline void trim(Magnitude& m) {
    while (m.n > 0 && m.limb[m.n - 1] == 0)
        --m.n;
}

inline int digit_count(const Magnitude& m) {
    if (m.n == 0)
        return 0;
    int d = 8 * (m.n - 1) + 1;
    for (uint32_t top = m.limb[m.n - 1]; top >= 10; top /= 10)
        ++d;
    return d;
}

// Writes m (trimmed, fewer than 2 * bytes digits) as bytes packed bytes with the sign nibble 0xC
// or 0xD, from the last byte back.
void write_magnitude(uint8_t* out, int bytes, const Magnitude& m, bool negative) {
    uint32_t limb = 0;
    int k = 0, left = 0;   // the limb being written and its digits not yet written
    auto digit = [&]() {
        if (left == 0) {
            limb = k < m.n ? m.limb[k] : 0;
            ++k;
            left = 8;
        }
        const uint32_t d = limb % 10;
        limb /= 10;
        --left;
        return d;
    };
    out[bytes - 1] = uint8_t(digit() << 4 | (negative ? 0x0D : 0x0C));
    for (int i = bytes - 2; i >= 0; --i) {
        const uint32_t low = digit();
        out[i] = uint8_t(digit() << 4 | low);
    }
}

}  // namespace

namespace {

// Knuth's algorithm D on the xn limbs of x (its top one not zero, xn >= n) by the n limbs of y:
// both scaled by f so that the divisor's top limb is at least half the base; each quotient limb
// estimated from the top two limbs of the partial remainder and the top limb of the divisor,
// corrected by the next, and once more after the subtraction. N is n when it is known (2, the
// commonest), 0 otherwise.
template <int N>
void knuth_divide(const uint32_t* x, int xn, const uint32_t* y, int divisor_limbs, uint32_t* q, uint32_t* r) {
    const int n = N ? N : divisor_limbs;
    const int m = xn - n;
    const uint32_t f = kBase / (y[n - 1] + 1);
    uint32_t u[kMaxLimbs + 1], v[kMaxLimbs + 1];
    multiply_small(x, xn, f, u);
    multiply_small(y, n, f, v);
    const uint32_t v1 = v[n - 1], v2 = v[n - 2];
    for (int j = m; j >= 0; --j) {
        const uint64_t top = uint64_t(u[j + n]) * kBase + u[j + n - 1];
        uint32_t qhat;
        uint64_t rhat;
        if (u[j + n] >= v1) {
            qhat = kBase - 1;
            rhat = top - uint64_t(qhat) * v1;
        } else {
            uint32_t r32;
            qhat = divl(uint32_t(top >> 32), uint32_t(top), v1, &r32);
            rhat = r32;
        }
        while (rhat < kBase && uint64_t(qhat) * v2 > rhat * kBase + u[j + n - 2]) {
            --qhat;
            rhat += v1;
        }
        uint32_t carry = 0, borrow = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t low;
            carry = div_base(uint64_t(qhat) * v[i] + carry, &low);
            const uint32_t d = u[i + j] - low - borrow;
            borrow = d >> 31;
            u[i + j] = d + (kBase & -borrow);
        }
        int32_t last = int32_t(u[j + n]) - int32_t(carry) - int32_t(borrow);
        if (last < 0) {
            // One too many: the divisor goes back once.
            --qhat;
            uint32_t c = 0;
            for (int i = 0; i < n; ++i) {
                const uint32_t s = u[i + j] + v[i] + c;
                c = s >= kBase;
                u[i + j] = s - (kBase & -c);
            }
            last += int32_t(c);
        }
        u[j + n] = uint32_t(last);
        q[j] = qhat;
    }
    // The remainder: the low n limbs of u, divided by f again.
    uint32_t rest = 0;
    for (int k = n - 1; k >= 0; --k) {
        const uint64_t t = uint64_t(rest) * kBase + u[k];
        r[k] = divl(uint32_t(t >> 32), uint32_t(t), f, &rest);
    }
}

}  // namespace

extern "C" void decimal_long_divide(const uint32_t* x, int xn, const uint32_t* y, int n, uint32_t* q, uint32_t* r) {
    // Zero limbs on top of the dividend give zero quotient limbs.
    const int limbs = xn;
    while (xn > n && x[xn - 1] == 0)
        --xn;
    if (xn == n) {
        // A dividend below the divisor is the remainder.
        int k = n - 1;
        while (k > 0 && x[k] == y[k])
            --k;
        if (x[k] < y[k]) {
            for (int i = 0; i < limbs; ++i)
                q[i] = 0;
            for (int i = 0; i < n; ++i)
                r[i] = x[i];
            return;
        }
    }
    for (int k = xn - n + 1; k < limbs; ++k)
        q[k] = 0;
    if (n == 2)
        knuth_divide<2>(x, xn, y, n, q, r);
    else
        knuth_divide<0>(x, xn, y, n, q, r);
}

void complete_binary_division(Run& run) {
    BinaryDivision& b = run.binary_division;
    if (!b.pending)
        return;
    b.pending = false;
    trim(b.remainder);
    trim(b.divisor);
    DivisionRecord& d = run.division;
    d.dividend_sign = b.remainder_negative ? -1 : 1;
    const int rem_bytes = digit_count(b.remainder) / 2 + 1;
    write_magnitude(d.rem_buf, rem_bytes, b.remainder, b.remainder_negative);
    d.remainder = Work{d.rem_buf, rem_bytes};
    d.ready = 1;
    d.alignment = 1;
    d.factor = 0;
    const int div_bytes = digit_count(b.divisor) / 2 + 1;
    write_magnitude(d.divisor_buf, div_bytes, b.divisor, b.divisor_negative);
    d.divisor = Work{d.divisor_buf, div_bytes};
}

}  // namespace plrt::decimal
