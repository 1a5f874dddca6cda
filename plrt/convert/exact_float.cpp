// Correctly rounded binary <-> decimal conversions in integer arithmetic (see exact_float.h).
//
// The fast step multiplies the 64-bit significand (or the first 19 decimal digits) by a 128-bit
// power of ten that is known to within 3 units of its last bit, and rounds both ends of the
// interval that holds the exact product: where they round alike the result is exact. The exact
// step computes the quotient and remainder of the same problem in big integers.
#include "convert/exact_float.h"

#include <cstring>

namespace plrt::convert::exact {
namespace {

struct Power128 {
    uint32_t p[4];
    int32_t q;
};

#include "convert/power128.inc"

inline uint64_t mul32(uint32_t a, uint32_t b) { return uint64_t(a) * b; }

// r[0 .. la+lb) = a[0 .. la) x b[0 .. lb), little-endian 32-bit limbs.
void mul_limbs(const uint32_t* a, int la, const uint32_t* b, int lb, uint32_t* r) {
    std::memset(r, 0, sizeof(uint32_t) * (la + lb));
    for (int i = 0; i < la; ++i) {
        uint64_t carry = 0;
        const uint32_t ai = a[i];
        if (ai == 0)
            continue;
        for (int j = 0; j < lb; ++j) {
            const uint64_t t = mul32(ai, b[j]) + r[i + j] + carry;
            r[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        r[i + lb] = uint32_t(carry);
    }
}

// 10^n as P x 2^Q (P in [2^127, 2^128)) with P <= 10^n / 2^Q < P + 3; exact for 0 <= n <= 55.
// False outside the table.
bool power_of_ten(int32_t n, uint32_t* p, int32_t* q) {
    if (n >= -kDirectLimit && n <= kDirectLimit) {
        const Power128& d = kDirectPowers[n + kDirectLimit];
        std::memcpy(p, d.p, 16);
        *q = d.q;
        return true;
    }
    const int32_t j = n >= 0 ? n / 28 : -((-n + 27) / 28);
    const int32_t r = n - 28 * j;
    if (j < kWideLow || j > kWideHigh)
        return false;
    const Power128& w = kWidePowers[j - kWideLow];
    if (r == 0) {
        std::memcpy(p, w.p, 16);
        *q = w.q;
        return true;
    }
    const Power128& s = kSmallPowers[r];
    uint32_t prod[8];
    mul_limbs(w.p, 4, s.p, 4, prod);
    if (prod[7] >> 31) {
        std::memcpy(p, prod + 4, 16);
        *q = w.q + s.q + 128;
    } else {
        for (int i = 0; i < 4; ++i)
            p[i] = prod[4 + i] << 1 | prod[3 + i] >> 31;
        *q = w.q + s.q + 127;
    }
    return true;
}

inline bool exact_power(int32_t n) { return n >= 0 && n <= 55; }

// Fixed 256-bit numbers for the fast step.
struct W8 {
    uint32_t v[8];
};

void add_to(W8& a, const uint32_t* b, int nb) {
    uint64_t carry = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t t = uint64_t(a.v[i]) + (i < nb ? b[i] : 0) + carry;
        a.v[i] = uint32_t(t);
        carry = t >> 32;
    }
}

void add_bit(W8& a, int pos) {
    if (pos < 0 || pos >= 256)
        return;
    int i = pos / 32;
    const uint32_t before = a.v[i];
    a.v[i] += 1u << (pos % 32);
    if (a.v[i] >= before)
        return;
    while (++i < 8 && ++a.v[i] == 0) {
    }
}

// bits [s, s+128) of a into out[4]; false when a has bits at or above s + 128.
bool bits_from(const W8& a, int s, uint32_t* out) {
    const int limb = s / 32, off = s % 32;
    for (int i = 0; i < 4; ++i) {
        const int l = limb + i;
        uint32_t v = l < 8 ? a.v[l] >> off : 0;
        if (off && l + 1 < 8)
            v |= a.v[l + 1] << (32 - off);
        out[i] = v;
    }
    // Bits from s + 128 on: those of limb + 4 from off, and every limb after it.
    const int high = limb + 4;
    if (high < 8 && (a.v[high] >> off) != 0)
        return false;
    for (int l = high + 1; l < 8; ++l)
        if (a.v[l])
            return false;
    return true;
}

// The bits of a below s: 0 all zero, 1 exactly one half (only bit s-1), 2 otherwise.
int low_bits(const W8& a, int s) {
    if (s <= 0)
        return 0;
    const int limb = (s - 1) / 32, off = (s - 1) % 32;
    const uint32_t below = a.v[limb] & ((uint32_t(1) << off) - 1);
    bool rest = below != 0;
    for (int i = 0; i < limb && !rest; ++i)
        rest = a.v[i] != 0;
    if (rest)
        return 2;
    return (a.v[limb] >> off) & 1;
}

int top_bit(const W8& a) {
    for (int i = 7; i >= 0; --i)
        if (a.v[i])
            return 32 * i + 31 - __builtin_clz(a.v[i]);
    return -1;
}

// 128-bit unsigned helpers (four limbs).
struct U128 {
    uint32_t v[4];
};
int cmp128(const U128& a, const U128& b) {
    for (int i = 3; i >= 0; --i)
        if (a.v[i] != b.v[i])
            return a.v[i] < b.v[i] ? -1 : 1;
    return 0;
}
bool equal128(const U128& a, const U128& b) { return cmp128(a, b) == 0; }
void inc128(U128& a) {
    for (int i = 0; i < 4 && ++a.v[i] == 0; ++i) {
    }
}

constexpr U128 ten_to(int n) {
    U128 r{{1, 0, 0, 0}};
    for (int k = 0; k < n; ++k) {
        uint64_t carry = 0;
        for (int i = 0; i < 4; ++i) {
            const uint64_t t = uint64_t(r.v[i]) * 10 + carry;
            r.v[i] = uint32_t(t);
            carry = t >> 32;
        }
    }
    return r;
}
constexpr U128 kTen[34] = {ten_to(0), ten_to(1), ten_to(2), ten_to(3), ten_to(4), ten_to(5), ten_to(6),
    ten_to(7), ten_to(8), ten_to(9), ten_to(10), ten_to(11), ten_to(12), ten_to(13), ten_to(14), ten_to(15),
    ten_to(16), ten_to(17), ten_to(18), ten_to(19), ten_to(20), ten_to(21), ten_to(22), ten_to(23), ten_to(24),
    ten_to(25), ten_to(26), ten_to(27), ten_to(28), ten_to(29), ten_to(30), ten_to(31), ten_to(32), ten_to(33)};

// The n low decimal digits of a (a < 10^n, n <= 33) into d[0 .. n), most significant first.
void write_digits(U128 a, int n, uint8_t* d) {
    int pos = n;
    while (pos > 0) {
        uint32_t chunk;
        if (a.v[2] == 0 && a.v[3] == 0) {
            const uint64_t v = uint64_t(a.v[1]) << 32 | a.v[0];
            if (v >> 32 == 0) {
                chunk = a.v[0];
                a.v[0] = 0;
                if (chunk >= 1000000000u) {
                    a.v[0] = chunk / 1000000000u;
                    chunk %= 1000000000u;
                }
            } else {
                const uint64_t q = v / 1000000000u;
                chunk = uint32_t(v - q * 1000000000u);
                a.v[0] = uint32_t(q);
                a.v[1] = uint32_t(q >> 32);
            }
        } else {
            uint64_t rem = 0;
            for (int i = 3; i >= 0; --i) {
                const uint64_t cur = rem << 32 | a.v[i];
                a.v[i] = uint32_t(cur / 1000000000u);
                rem = cur % 1000000000u;
            }
            chunk = uint32_t(rem);
        }
        for (int k = 0; k < 9 && pos > 0; ++k) {
            d[--pos] = uint8_t(chunk % 10);
            chunk /= 10;
        }
    }
}

// Big integers for the exact step: little-endian 32-bit limbs. The largest number met is below
// 2^19000 (a tiny extended value times 10^4983); the capacity leaves room.
constexpr int kCap = 640;
struct Big {
    int n;
    uint32_t w[kCap];
};

void big_set(Big& a, uint64_t v) {
    a.w[0] = uint32_t(v);
    a.w[1] = uint32_t(v >> 32);
    a.n = a.w[1] ? 2 : a.w[0] ? 1 : 0;
}
void big_trim(Big& a) {
    while (a.n > 0 && a.w[a.n - 1] == 0)
        --a.n;
}
void big_mul_small(Big& a, uint32_t m, uint32_t add = 0) {
    uint64_t carry = add;
    for (int i = 0; i < a.n; ++i) {
        const uint64_t t = mul32(a.w[i], m) + carry;
        a.w[i] = uint32_t(t);
        carry = t >> 32;
    }
    if (carry && a.n < kCap)
        a.w[a.n++] = uint32_t(carry);
}
void big_mul(const Big& a, const Big& b, Big& r) {
    if (a.n == 0 || b.n == 0 || a.n + b.n > kCap) {
        r.n = 0;
        return;
    }
    mul_limbs(a.w, a.n, b.w, b.n, r.w);
    r.n = a.n + b.n;
    big_trim(r);
}
void big_shl(Big& a, int bits) {
    if (a.n == 0 || bits <= 0)
        return;
    const int limbs = bits / 32, off = bits % 32;
    int n = a.n + limbs + 1;
    if (n > kCap)
        n = kCap;
    for (int i = n - 1; i >= 0; --i) {
        const int src = i - limbs;
        uint32_t v = src >= 0 && src < a.n ? a.w[src] << off : 0;
        if (off && src - 1 >= 0 && src - 1 < a.n)
            v |= a.w[src - 1] >> (32 - off);
        a.w[i] = v;
    }
    a.n = n;
    big_trim(a);
}
void big_shr1(Big& a) {
    for (int i = 0; i < a.n; ++i)
        a.w[i] = a.w[i] >> 1 | (i + 1 < a.n ? a.w[i + 1] << 31 : 0);
    big_trim(a);
}
int big_cmp(const Big& a, const Big& b) {
    if (a.n != b.n)
        return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}
void big_sub(Big& a, const Big& b) {  // a >= b
    int64_t borrow = 0;
    for (int i = 0; i < a.n; ++i) {
        const int64_t t = int64_t(a.w[i]) - (i < b.n ? b.w[i] : 0) - borrow;
        a.w[i] = uint32_t(t);
        borrow = t < 0;
    }
    big_trim(a);
}
int big_bits(const Big& a) { return a.n ? 32 * (a.n - 1) + 32 - __builtin_clz(a.w[a.n - 1]) : 0; }
void big_pow5(Big& a, int32_t n) {
    big_set(a, 1);
    for (; n >= 13; n -= 13)
        big_mul_small(a, 1220703125u);
    static constexpr uint32_t kFive[13] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625,
                                           48828125, 244140625};
    big_mul_small(a, kFive[n]);
}

// num / den for a quotient below 2^128: the quotient into q, the remainder left in num.
// False when the quotient would not fit.
bool big_divide(Big& num, const Big& den, U128& q, Big& scratch) {
    std::memset(q.v, 0, sizeof q.v);
    const int sh = big_bits(num) - big_bits(den);
    if (sh < 0)
        return true;
    if (sh >= 128)
        return false;
    scratch = den;
    big_shl(scratch, sh);
    for (int i = sh; i >= 0; --i) {
        if (big_cmp(num, scratch) >= 0) {
            big_sub(num, scratch);
            q.v[i / 32] |= 1u << (i % 32);
        }
        big_shr1(scratch);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Binary to decimal.

int32_t digits_for(int32_t count, bool point_relative, int32_t k) {
    int64_t n = point_relative ? int64_t(count) + k : count;
    return n > 31 ? 31 : int32_t(n < -1 ? -1 : n);
}

// Rounded quotient in exact arithmetic: I = round(m 2^e 10^(n-k)) with n = digits_for(k).
// Returns the rounded integer, with k raised while the integer part has more than n digits.
struct Rounded {
    U128 value;
    int32_t n, k;
};

__attribute__((noinline)) Rounded exact_digits(uint64_t m, int32_t e, int32_t count, bool point_relative,
                                               bool ties_even, int32_t k) {
    Big num, den, scratch;
    for (;;) {
        const int32_t n = digits_for(count, point_relative, k);
        const int32_t p10 = n - k;  // the power of ten that scales x to the integer
        const int32_t twos = e + p10;
        big_set(num, m);
        if (p10 > 0) {
            big_pow5(scratch, p10);
            Big t = num;
            big_mul(t, scratch, num);
            big_set(den, 1);
        } else {
            big_pow5(den, -p10);
        }
        if (twos > 0)
            big_shl(num, twos);
        else
            big_shl(den, -twos);
        U128 q;
        big_divide(num, den, q, scratch);
        if (n >= 0 && cmp128(q, kTen[n]) >= 0) {
            ++k;
            continue;
        }
        // num is the remainder: compare 2 x rem with den.
        big_shl(num, 1);
        const int c = big_cmp(num, den);
        if (c > 0 || (c == 0 && (!ties_even || (q.v[0] & 1))))
            inc128(q);
        return {q, n, k};
    }
}

}  // namespace

void decimal_digits(uint64_t m, int32_t e, int32_t count, bool point_relative, bool ties_even, DecimalDigits* out) {
    const int lz = __builtin_clzll(m);
    m <<= lz;
    e -= lz;
    // x in [2^(b-1), 2^b); k is the smallest integer with x < 10^k, one of k0 and k0 + 1.
    const int32_t b = e + 64;
    int32_t k = int32_t((int64_t(b - 1) * 1292913986) >> 32) + 1;
    Rounded r;
    for (;;) {
        const int32_t n = digits_for(count, point_relative, k);
        if (n < 0) {
            out->n = 0;
            out->k = k;
            return;
        }
        uint32_t p[4];
        int32_t q;
        if (!power_of_ten(n - k, p, &q)) {
            r = exact_digits(m, e, count, point_relative, ties_even, k);
            break;
        }
        const uint32_t ml[2] = {uint32_t(m), uint32_t(m >> 32)};
        W8 lo{};
        mul_limbs(ml, 2, p, 4, lo.v);
        const int s = -(e + q);  // fraction bits of the product
        if (s <= 1 || s >= 250) {
            r = exact_digits(m, e, count, point_relative, ties_even, k);
            break;
        }
        const bool exact = exact_power(n - k);
        W8 hi = lo;
        if (!exact) {
            // 3m as three limbs.
            const uint64_t t0 = mul32(ml[0], 3), t1 = mul32(ml[1], 3) + (t0 >> 32);
            const uint32_t e3[3] = {uint32_t(t0), uint32_t(t1), uint32_t(t1 >> 32)};
            add_to(hi, e3, 3);
        }
        // Integer parts of both ends and of both ends plus one half.
        U128 ilo, ihi;
        if (!bits_from(lo, s, ilo.v) || !bits_from(hi, s, ihi.v)) {
            r = exact_digits(m, e, count, point_relative, ties_even, k);
            break;
        }
        if (cmp128(ilo, kTen[n]) >= 0) {  // x >= 10^k: k0 was one short
            ++k;
            continue;
        }
        W8 rlo = lo, rhi = hi;
        add_bit(rlo, s - 1);
        add_bit(rhi, s - 1);
        U128 a, c;
        bits_from(rlo, s, a.v);
        bits_from(rhi, s, c.v);
        if (!equal128(a, c)) {
            r = exact_digits(m, e, count, point_relative, ties_even, k);
            break;
        }
        if (exact && ties_even && low_bits(lo, s) == 1 && (ilo.v[0] & 1) == 0)
            a = ilo;  // a tie: the even neighbour below
        r = {a, n, k};
        break;
    }
    // A carry into a new leading digit: 10^n becomes 10^(n-1) one place up.
    int32_t n = r.n;
    k = r.k;
    if (n >= 0 && equal128(r.value, kTen[n])) {
        ++k;
        if (point_relative && n < 31)
            ++n;
        r.value = kTen[n - 1];
        if (n == 0) {
            n = 1;
            r.value = kTen[0];
        }
    }
    bool zero = true;
    for (uint32_t v : r.value.v)
        zero = zero && v == 0;
    if (zero || n <= 0) {
        out->n = 0;
        out->k = k;
        return;
    }
    write_digits(r.value, n, out->d);
    out->n = n;
    out->k = k;
}

// ---------------------------------------------------------------------------------------------
// Decimal to binary.

namespace {

struct FormatTraits {
    int p;              // significand bits
    int32_t emin_lsb;   // exponent of the least subnormal (the unit of a subnormal significand)
    int32_t emin;       // exponent of the smallest normal magnitude
    int32_t emax;       // exponent of the largest binade
};
constexpr FormatTraits kFormats[3] = {{24, -149, -126, 127}, {53, -1074, -1022, 1023}, {64, -16445, -16382, 16383}};

enum Direction { kNearest, kTowardZero, kAwayFromZero };

// m has more than p bits (p <= 64).
inline bool wider(uint64_t m, int p) { return p < 64 && (m >> p) != 0; }

// m + 1 at exponent r, carried into the next binade when it reaches 2^p.
inline void increment(uint64_t& m, int32_t& r, int p) {
    if (m == ~uint64_t(0)) {
        m = uint64_t(1) << 63;
        ++r;
        return;
    }
    ++m;
    if (wider(m, p)) {
        m >>= 1;
        ++r;
    }
}

Direction direction_of(uint16_t control, bool negative) {
    switch ((control >> 10) & 3) {
    case 0: return kNearest;
    case 1: return negative ? kAwayFromZero : kTowardZero;  // toward minus infinity
    case 2: return negative ? kTowardZero : kAwayFromZero;  // toward plus infinity
    default: return kTowardZero;
    }
}

int precision_of(uint16_t control, int p) {
    const int pc = (control >> 8) & 3;
    const int limit = pc == 0 ? 24 : pc == 2 ? 53 : 64;
    return p < limit ? p : limit;
}

// Stores m x 2^r (m < 2^p, normalised unless r is the least exponent) in the format.
void encode(uint64_t m, int32_t r, bool negative, Format format, void* target) {
    const FormatTraits& f = kFormats[format];
    // Bring m to the format's full width where a reduced precision left it short.
    if (m) {
        while (m < (uint64_t(1) << (f.p - 1)) && r > f.emin_lsb) {
            m <<= 1;
            --r;
        }
    }
    const bool normal = m >> (f.p - 1);
    const uint32_t field = normal ? uint32_t(r - f.emin_lsb + 1) : 0;
    if (format == kShortFormat) {
        const uint32_t bits = (negative ? 0x80000000u : 0) | field << 23 | (uint32_t(m) & 0x7FFFFFu);
        std::memcpy(target, &bits, 4);
    } else if (format == kLongFormat) {
        const uint64_t bits = (negative ? uint64_t(1) << 63 : 0) | uint64_t(field) << 52 | (m & 0xFFFFFFFFFFFFFULL);
        std::memcpy(target, &bits, 8);
    } else {
        uint8_t* t = static_cast<uint8_t*>(target);
        std::memcpy(t, &m, 8);
        const uint16_t se = uint16_t(field | (negative ? 0x8000 : 0));
        std::memcpy(t + 8, &se, 2);
    }
}

enum Outcome { kDone, kUndecided, kOutside };

// Rounds a value known to lie in [lo, hi] (256-bit numbers times 2^scale) at bit s; kDone
// with the result in *m when both ends give the same. Changes lo and hi.
Outcome round_interval(W8& lo, W8& hi, bool exact, int s, Direction dir, uint64_t* m) {
    const bool tie = dir == kNearest && exact && low_bits(lo, s) == 1;
    U128 a, c;
    if (dir == kNearest) {
        add_bit(lo, s - 1);
        add_bit(hi, s - 1);
    } else if (dir == kAwayFromZero) {
        // ceil: add 2^s - 1.
        for (int i = 0; i < s; ++i) {
            add_bit(lo, i);
            add_bit(hi, i);
        }
    }
    if (!bits_from(lo, s, a.v) || !bits_from(hi, s, c.v) || !equal128(a, c) || a.v[2] || a.v[3])
        return kUndecided;
    uint64_t v = uint64_t(a.v[1]) << 32 | a.v[0];
    if (tie && (v & 1))
        --v;  // a tie: to the even neighbour below
    *m = v;
    return kDone;
}

// The value's digits as a big integer.
void big_from_text(const DecimalText& t, Big& a) {
    a.n = 0;
    uint32_t chunk = 0, scale = 1;
    int taken = 0;
    for (const uint8_t* p = t.begin; p < t.end && taken < kMaxDigits; ++p) {
        const uint32_t v = uint32_t(*p - t.zero);
        if (v > 9)
            continue;
        chunk = chunk * 10 + v;
        scale *= 10;
        ++taken;
        if (scale == 1000000000u) {
            if (a.n == 0)
                big_set(a, chunk);
            else
                big_mul_small(a, scale, chunk);
            chunk = 0;
            scale = 1;
        }
    }
    if (scale > 1) {
        if (a.n == 0)
            big_set(a, chunk);
        else
            big_mul_small(a, scale, chunk);
    }
}

__attribute__((noinline)) Outcome exact_binary(const DecimalText& t, int32_t exponent, bool negative, Format format,
                                               uint16_t control, void* target) {
    Big num, den, scratch;
    const FormatTraits& f = kFormats[format];
    const int p = precision_of(control, f.p);
    const Direction dir = direction_of(control, negative);
    Big digits;
    big_from_text(t, digits);
    if (digits.n == 0)
        return kOutside;
    // The binary exponent of the value, from above: value < 2^(be + 1).
    int32_t be;
    if (exponent >= 0) {
        big_pow5(scratch, exponent);
        big_mul(digits, scratch, den);  // den as a temporary: digits x 5^q
        be = big_bits(den) - 1 + exponent;
    } else {
        big_pow5(scratch, -exponent);
        be = big_bits(digits) - big_bits(scratch) + exponent;
    }
    if (be > f.emax + 1)
        return kOutside;
    if (be < f.emin_lsb - 2) {
        // Far below the least subnormal: zero, or the least subnormal when rounding away.
        if ((control & 0x10) == 0)
            return kOutside;
        encode(dir == kAwayFromZero ? 1 : 0, f.emin_lsb, negative, format, target);
        return kDone;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        int32_t r = be - p + 1;
        if (r < f.emin_lsb)
            r = f.emin_lsb;
        // num / den = value / 2^r.
        if (exponent >= 0) {
            big_mul(digits, scratch, num);
            big_set(den, 1);
            if (exponent - r >= 0)
                big_shl(num, exponent - r);
            else
                big_shl(den, r - exponent);
        } else {
            num = digits;
            den = scratch;
            if (exponent - r >= 0)
                big_shl(num, exponent - r);
            else
                big_shl(den, r - exponent);
        }
        U128 q;
        Big work;
        if (!big_divide(num, den, q, work) || q.v[2] || q.v[3])
            return kOutside;
        uint64_t m = uint64_t(q.v[1]) << 32 | q.v[0];
        if (wider(m, p)) {  // the estimate was one short
            ++be;
            continue;
        }
        if (r > f.emin_lsb && !(m >> (p - 1))) {
            --be;
            continue;
        }
        // Below the smallest normal magnitude before rounding (the x87's tininess).
        const bool tiny = m == 0 || r + 63 - __builtin_clzll(m) < f.emin;
        const bool exact = num.n == 0;
        if (dir == kNearest) {
            big_shl(num, 1);
            const int c = big_cmp(num, den);
            if (c > 0 || (c == 0 && (m & 1)))
                increment(m, r, p);
        } else if (dir == kAwayFromZero && !exact) {
            increment(m, r, p);
        }
        const int32_t top = r + 63 - __builtin_clzll(m ? m : 1);
        if (m && top > f.emax)
            return kOutside;
        if (tiny && (control & 0x10) == 0)
            return kOutside;
        encode(m, r, negative, format, target);
        return kDone;
    }
    return kOutside;
}

}  // namespace

bool decimal_to_binary(const DecimalText& t, bool negative, Format format, uint16_t control, void* target) {
    // The first 38 digits as a 128-bit integer (the first 19 in 64-bit steps), and whether any
    // later digit is not zero.
    uint32_t head9 = 0;
    int taken = 0;
    bool tail = false;
    const uint8_t* p = t.begin;
    for (; p < t.end && taken < 9; ++p) {
        const uint32_t v = uint32_t(*p - t.zero);
        if (v <= 9) {
            head9 = head9 * 10 + v;
            ++taken;
        }
    }
    uint64_t head = head9;
    for (; p < t.end && taken < 19; ++p) {
        const uint32_t v = uint32_t(*p - t.zero);
        if (v <= 9) {
            head = head * 10 + v;
            ++taken;
        }
    }
    uint32_t d[4] = {uint32_t(head), uint32_t(head >> 32), 0, 0};
    for (; p < t.end; ++p) {
        const uint32_t v = uint32_t(*p - t.zero);
        if (v > 9)
            continue;
        if (taken == 38) {
            if (v) {
                tail = true;
                break;
            }
            continue;
        }
        uint64_t carry = v;
        for (uint32_t& limb : d) {
            const uint64_t x = mul32(limb, 10) + carry;
            limb = uint32_t(x);
            carry = x >> 32;
        }
        ++taken;
    }
    const int32_t count = t.count > kMaxDigits ? kMaxDigits : t.count;
    const int32_t exponent = t.exponent + (t.count - count);
    const int32_t q = exponent + (count - taken);
    const FormatTraits& f = kFormats[format];
    const int prec = precision_of(control, f.p);
    const Direction dir = direction_of(control, negative);
    Outcome result = kUndecided;
    uint32_t pw[4];
    int32_t pq;
    int top = 3;
    while (top >= 0 && d[top] == 0)
        --top;
    if (top >= 0 && power_of_ten(q, pw, &pq)) {
        // The digits normalised to 128 bits: dn = d x 2^lz.
        int lz;
        uint32_t dn[4];
        if (top <= 1) {
            const uint64_t h = uint64_t(d[1]) << 32 | d[0];
            const int z = __builtin_clzll(h);
            const uint64_t n = h << z;
            lz = 64 + z;
            dn[0] = dn[1] = 0;
            dn[2] = uint32_t(n);
            dn[3] = uint32_t(n >> 32);
        } else {
            lz = 32 * (3 - top) + __builtin_clz(d[top]);
        }
        for (int i = 3; i >= 0 && top > 1; --i) {
            const int bit = 32 * i - lz;  // bit of d that lands at bit 32i of dn
            const int limb = bit >= 0 ? bit / 32 : -((-bit + 31) / 32);
            const int off = bit - 32 * limb;
            uint32_t v = limb >= 0 && limb < 4 ? d[limb] >> off : 0;
            if (off && limb + 1 >= 0 && limb + 1 < 4)
                v |= d[limb + 1] << (32 - off);
            dn[i] = v;
        }
        W8 lo{};
        mul_limbs(dn, 4, pw, 4, lo.v);
        W8 hi = lo;
        const bool exact = exact_power(q) && !tail;
        if (!exact_power(q)) {  // P is below 10^q / 2^Q by less than 3: add 3 dn
            uint32_t e3[5];
            uint64_t carry = 0;
            for (int i = 0; i < 4; ++i) {
                const uint64_t x = mul32(dn[i], 3) + carry;
                e3[i] = uint32_t(x);
                carry = x >> 32;
            }
            e3[4] = uint32_t(carry);
            add_to(hi, e3, 5);
        }
        if (tail) {  // the digits lie below d + 1: add (P + 3) x 2^lz
            uint32_t add[8] = {pw[0], pw[1], pw[2], pw[3], 0, 0, 0, 0};
            uint64_t carry = 3;
            for (int i = 0; i < 5; ++i) {
                const uint64_t x = uint64_t(add[i]) + carry;
                add[i] = uint32_t(x);
                carry = x >> 32;
            }
            W8 a{};
            std::memcpy(a.v, add, sizeof add);
            for (int i = 0; i < lz; ++i)
                add_to(a, a.v, 8);
            add_to(hi, a.v, 8);
        }
        // value = product x 2^(pq - lz)
        const int tb = top_bit(lo);
        const int32_t scale = pq - lz;
        const int32_t be = tb + scale;
        if (top_bit(hi) == tb && be <= f.emax + 1 && be >= f.emin_lsb - 1) {
            int32_t r = be - prec + 1;
            if (r < f.emin_lsb)
                r = f.emin_lsb;
            const int s = r - scale;
            uint64_t m = 0;
            if (s >= 2 && s < 250 && round_interval(lo, hi, exact, s, dir, &m) == kDone) {
                if (wider(m, prec)) {
                    m >>= 1;
                    ++r;
                }
                const int32_t top_exponent = r + 63 - __builtin_clzll(m ? m : 1);
                if (m && top_exponent > f.emax) {
                    result = kOutside;
                } else if ((be < f.emin || m == 0) && (control & 0x10) == 0) {
                    result = kOutside;
                } else {
                    encode(m, r, negative, format, target);
                    result = kDone;
                }
            }
        }
    }
    if (result == kUndecided)
        result = exact_binary(t, exponent, negative, format, control, target);
    return result == kDone;
}

}  // namespace plrt::convert::exact
