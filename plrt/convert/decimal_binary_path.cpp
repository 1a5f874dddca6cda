// The parts of the decimal engine's binary path (decimal_entry.S) that are not on its common
// way: the division by a divisor of two limbs or more (a dividend of two or three limbs in
// binary words, two divl instructions in all, where the processor lacks SSSE3 for the entry's
// own estimate; any other by Knuth's algorithm D on limbs), and
// the division record that a remainder or modulus asks of the last binary-path division; and
// whether the processor lets the binary path read and write fields with SSSE3.
#include <cpuid.h>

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
// v (below 2^57) split at 10^8 without a division: v times ceil(2^58 / 10^8), over 2^58, is the
// quotient or one more, which the remainder shows.
inline void split_base(uint64_t v, uint32_t* high, uint32_t* low) {
    constexpr uint32_t kReciprocal = 2882303762u;
    const uint32_t hi = uint32_t(v >> 32), lo = uint32_t(v);
    const uint64_t a = uint64_t(lo) * kReciprocal;
    const uint64_t b = uint64_t(hi) * kReciprocal + (a >> 32);
    const uint32_t q = uint32_t(b >> 26);
    const uint32_t r = lo - q * kBase;
    const uint32_t over = uint32_t(int32_t(r) >> 31);   // all ones when q was one too many
    *high = q + over;
    *low = r + (kBase & over);
}

// t / 10^8 and its remainder, for t below 2^57.
inline uint32_t div_base(uint64_t t, uint32_t* remainder) {
    uint32_t q;
    split_base(t, &q, remainder);
    return q;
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

namespace {

// A dividend of two or three limbs (below 10^24) by a divisor of two (10^8 to 10^16) in binary:
// both as words of 32 bits, the divisor shifted so that its top bit is set, and the quotient
// (below 2^54) taken a word at a time by algorithm D in base 2^32, two divl instructions in all;
// the quotient and the remainder go back to limbs by reciprocals. q gets two limbs, r two.
void divide_in_words(const uint32_t* x, int xn, const uint32_t* y, uint32_t* q, uint32_t* r) {
    constexpr uint64_t kTen16 = 10000000000000000ull;
    // x as the words u2 u1 u0 (below 2^80).
    const uint64_t low = uint64_t(x[1]) * kBase + x[0];
    const uint32_t top = xn == 3 ? x[2] : 0;
    const uint64_t p0 = uint64_t(top) * uint32_t(kTen16);
    const uint64_t p1 = uint64_t(top) * uint32_t(kTen16 >> 32);
    const uint64_t m0 = uint64_t(uint32_t(p0)) + uint32_t(low);
    const uint64_t m1 = (p0 >> 32) + uint32_t(p1) + (low >> 32) + (m0 >> 32);
    const uint32_t w0 = uint32_t(m0), w1 = uint32_t(m1), w2 = uint32_t((p1 >> 32) + (m1 >> 32));
    const uint64_t v = uint64_t(y[1]) * kBase + y[0];
    uint64_t quotient, rest;
    if ((v >> 32) == 0) {
        // A divisor of one word: the words one after the other.
        const uint32_t d = uint32_t(v);
        uint32_t r1, r0;
        const uint32_t q1 = divl(w2, w1, d, &r1);   // w2 (below 2^16) is below d
        const uint32_t q0 = divl(r1, w0, d, &r0);
        quotient = uint64_t(q1) << 32 | q0;
        rest = r0;
    } else {
        const int s = __builtin_clz(uint32_t(v >> 32));
        const uint64_t vn = v << s;
        const uint32_t v1 = uint32_t(vn >> 32), v0 = uint32_t(vn);
        // u3 u2 u1 u0: x shifted likewise (a shift of 0 leaves u3 zero).
        uint32_t u[4];
        u[0] = w0 << s;
        u[1] = s ? (w1 << s | w0 >> (32 - s)) : w1;
        u[2] = s ? (w2 << s | w1 >> (32 - s)) : w2;
        u[3] = s ? w2 >> (32 - s) : 0;
        uint32_t qw[2];
        for (int j = 1; j >= 0; --j) {
            // The quotient word from the top two words over v1 (u[j + 2] is at most v1): the
            // truncated quotient or up to two more, which the partial remainder, less qhat times
            // the divisor, shows by going negative.
            uint32_t qhat;
            uint64_t rest;
            if (__builtin_expect(u[j + 2] < v1, 1)) {
                uint32_t rhat;
                qhat = divl(u[j + 2], u[j + 1], v1, &rhat);
                // rhat u[j] less qhat v0: the partial remainder less qhat times the divisor, or
                // that plus 2^64 when it is negative (it lies within -2 vn..vn).
                const uint64_t c = uint64_t(rhat) << 32 | u[j];
                const uint64_t p = uint64_t(qhat) * v0;
                rest = c - p;
                if (c < p) {
                    --qhat;
                    rest += vn;
                    if (rest >= vn) {   // no carry out of the addition: still negative
                        --qhat;
                        rest += vn;
                    }
                }
            } else {
                // u[j + 2] = v1: qhat = 2^32 - 1, with the partial remainder less qhat times the
                // divisor in three words, the divisor added back while it is negative.
                qhat = 0xFFFFFFFFu;
                const uint64_t lowp = uint64_t(qhat) * v0;
                const uint64_t highp = uint64_t(qhat) * v1 + (lowp >> 32);
                const uint64_t d0 = uint64_t(u[j]) - uint32_t(lowp);
                const uint64_t d1 = uint64_t(u[j + 1]) - uint32_t(highp) - (d0 >> 63);
                int64_t top = int64_t(u[j + 2]) - int64_t(highp >> 32) - int64_t(d1 >> 63);
                rest = uint64_t(uint32_t(d1)) << 32 | uint32_t(d0);
                while (top < 0) {
                    --qhat;
                    const uint64_t sum = rest + vn;
                    top += sum < vn;
                    rest = sum;
                }
            }
            u[j] = uint32_t(rest);
            u[j + 1] = uint32_t(rest >> 32);
            qw[j] = qhat;
        }
        quotient = uint64_t(qw[1]) << 32 | qw[0];
        rest = (uint64_t(u[1]) << 32 | u[0]) >> s;
    }
    split_base(quotient, &q[1], &q[0]);
    split_base(rest, &r[1], &r[0]);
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
    if (n == 2 && xn <= 3)
        divide_in_words(x, xn, y, q, r);
    else if (n == 2)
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

// Asked of the processor with CPUID at the first run and not at load: a CPUID can cost
// microseconds under a hypervisor. Two threads asking at once store the same flags.
uint8_t decimal_entry_flags = 0;

uint32_t decimal_ask_entry_flags() {
    unsigned a, b, c, d;
    const bool vector = __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) && (c & bit_SSSE3);
    const uint8_t flags = uint8_t((vector ? 0x80 : 0) | 3);
    __atomic_store_n(&decimal_entry_flags, flags, __ATOMIC_RELAXED);
    return flags;
}

}  // namespace plrt::decimal
