// The binary path of the decimal engine. Most instructions are an add, subtract, multiply,
// divide, compare or move on plain packed operands: such an instruction runs here on binary
// numbers, in limbs of eight digits (base 10^8, decimal_run.h), with the same rules of signs,
// scaling, rounding, truncation and digit loss as the packed path. Packed digits convert to a
// limb eight at a time (one 32-bit word of nibbles, shifted by the sign nibble); products add
// their limb products column by column and divisions run Knuth's algorithm D on the limbs.
// Whatever falls outside (indexed operands, other kinds, invalid data, a zero divisor, a value
// scaled past the limbs) goes to the packed path, which decides before anything is written.
#include <cstring>

#include "convert/decimal_run.h"

namespace plrt::decimal {
namespace {

constexpr uint32_t kBase = 100000000u;   // 10^8

constexpr uint32_t kPow10[9] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u};

// n / 10^k for k from 1 to 8 and n below 2^28 (every limb): the high word of n * factor, shifted
// right by shift. factor = ceil(2^(28 + l) / 10^k) with 2^l the power of two at or above 10^k,
// which is exact for every n below 2^28.
struct Reciprocal {
    uint32_t factor, shift;
};
struct Reciprocals {
    Reciprocal of[9];
};
constexpr Reciprocals make_reciprocals() {
    Reciprocals t{};
    for (int k = 1; k <= 8; ++k) {
        const uint64_t d = kPow10[k];
        uint32_t l = 0;
        while ((uint64_t(1) << l) < d)
            ++l;
        t.of[k] = Reciprocal{uint32_t(((uint64_t(1) << (28 + l)) + d - 1) / d), 28 + l - 32};
    }
    return t;
}
constexpr Reciprocals kReciprocals = make_reciprocals();

inline uint32_t div_pow10(uint32_t n, int k) {
    const Reciprocal r = kReciprocals.of[k];
    return uint32_t((uint64_t(n) * r.factor) >> 32) >> r.shift;
}

// 0-9999 to its four packed digits.
struct Quadruples {
    uint16_t packed[10000];
};
constexpr Quadruples make_quadruples() {
    Quadruples q{};
    for (int i = 0; i < 10000; ++i)
        q.packed[i] = uint16_t((i / 1000) << 12 | (i / 100 % 10) << 8 | (i / 10 % 10) << 4 | (i % 10));
    return q;
}
constexpr Quadruples kQuadruples = make_quadruples();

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

inline uint32_t load_be32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline void store_be32(uint8_t* p, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Nonzero when a nibble of w is above 9: adding 6 to every nibble carries out of a nibble only
// from one above 9 (nine and six and no carry in make fifteen), and out of the word only from
// its top nibble.
inline uint32_t digits8_invalid(uint32_t w) {
    const uint32_t carries = (w + 0x66666666u) ^ w ^ 0x66666666u;
    return (carries & 0x11111110u) | (w >= 0xA0000000u);
}
// Eight packed digits (one a nibble) to their value: pairs, then quadruples, then the whole.
inline uint32_t digits8_value(uint32_t w) {
    uint32_t x = w - 6 * ((w >> 4) & 0x0F0F0F0Fu);
    x -= 156 * ((x >> 8) & 0x00FF00FFu);
    return x - 55536 * (x >> 16);
}
// A limb as its eight packed digits.
inline uint32_t packed8(uint32_t limb) {
    const uint32_t h = div_pow10(limb, 4);
    return uint32_t(kQuadruples.packed[h]) << 16 | kQuadruples.packed[limb - h * 10000];
}

// The big-endian word that would start missing bytes (0 to 3) before the field at a, with those
// bytes zero: the field's first word shifted right, so that nothing before the field is read
// (the field has four bytes or more).
inline uint32_t head_word(const uint8_t* a, int missing) {
    return load_be32(a) >> (8 * missing);
}

// The last word of a packed field of 1 to 8 bytes at a and the word before it (the bytes that
// exist of it), read from the field alone.
[[gnu::always_inline]] inline void short_words(const uint8_t* a, int bytes, uint32_t& lo, uint32_t& hi) {
    if (bytes >= 4) {
        lo = load_be32(a + bytes - 4);
        hi = bytes > 4 ? head_word(a, 8 - bytes) : 0;
    } else {
        lo = a[bytes - 1];
        if (bytes > 1)
            lo |= uint32_t(a[bytes - 2]) << 8;
        if (bytes > 2)
            lo |= uint32_t(a[0]) << 16;
        hi = 0;
    }
}

inline void trim(Magnitude& m) {
    while (m.n > 0 && m.limb[m.n - 1] == 0)
        --m.n;
}

// Reads the packed field of bytes bytes at a: false when it is not valid packed decimal. The
// field is read as big-endian words from its end; word k holds nibbles 8k to 8k + 7 counted from
// the sign, so limb j is nibbles 8j + 1 to 8j + 8: the low seven of word j and the first of
// word j + 1.
[[gnu::always_inline]] inline bool read_field(const uint8_t* a, int bytes, Magnitude& m, bool& negative) {
    const uint8_t* end = a + bytes;
    if (bytes <= 8) {
        // Up to 15 digits: two words.
        uint32_t lo, hi;
        short_words(a, bytes, lo, hi);
        const uint32_t sign = lo & 0x0F;
        if ((digits8_invalid(lo >> 4) | digits8_invalid(hi)) || sign < 0x0A)
            return false;
        negative = is_negative_sign(uint8_t(sign));
        m.limb[0] = digits8_value(lo >> 4 | hi << 28);
        m.limb[1] = digits8_value(hi >> 4);
        m.n = int(m.limb[1] != 0) + int((m.limb[0] | m.limb[1]) != 0);
        return true;
    }
    if (bytes <= 16) {
        // Up to 31 digits: four words, the first two of them whole, the others from the field's
        // first word.
        const uint32_t w0 = load_be32(end - 4), w1 = load_be32(end - 8);
        const uint32_t w2 = bytes >= 12 ? load_be32(end - 12) : head_word(a, 12 - bytes);
        const uint32_t w3 = bytes > 12 ? head_word(a, 16 - bytes) : 0;
        const uint32_t sign = w0 & 0x0F;
        if ((digits8_invalid(w0 >> 4) | digits8_invalid(w1) | digits8_invalid(w2) | digits8_invalid(w3)) ||
            sign < 0x0A)
            return false;
        negative = is_negative_sign(uint8_t(sign));
        m.limb[0] = digits8_value(w0 >> 4 | w1 << 28);
        m.limb[1] = digits8_value(w1 >> 4 | w2 << 28);
        m.limb[2] = digits8_value(w2 >> 4 | w3 << 28);
        m.limb[3] = digits8_value(w3 >> 4);
        const uint32_t above1 = m.limb[1] | m.limb[2] | m.limb[3], above2 = m.limb[2] | m.limb[3];
        m.n = int((m.limb[0] | above1) != 0) + int(above1 != 0) + int(above2 != 0) + int(m.limb[3] != 0);
        return true;
    }
    uint32_t w[9];
    const int whole = bytes >> 2, head = bytes & 3;
    int words = 0;
    for (; words < whole; ++words)
        w[words] = load_be32(end - 4 * words - 4);
    if (head != 0) {
        uint32_t h = a[0];
        if (head > 1)
            h = h << 8 | a[1];
        if (head > 2)
            h = h << 8 | a[2];
        w[words++] = h;
    }
    w[words] = 0;
    uint32_t bad = digits8_invalid(w[0] >> 4);
    for (int k = 1; k < words; ++k)
        bad |= digits8_invalid(w[k]);
    const uint32_t sign = w[0] & 0x0F;
    if (bad || sign < 0x0A)
        return false;
    negative = is_negative_sign(uint8_t(sign));
    for (int j = 0; j < words; ++j)
        m.limb[j] = digits8_value(w[j] >> 4 | w[j + 1] << 28);
    m.n = words;
    trim(m);
    return true;
}

// Copies an operand: every limb an operand may have, so that the copy takes no branch on its
// length.
inline void copy_operand(Magnitude& to, const Magnitude& from) {
    to.n = from.n;
    std::memcpy(to.limb, from.limb, sizeof(uint32_t) * kOperandLimbs);
}

// m >= 10^k (k below 8 * kMaxLimbs), without a branch on m.
inline bool reaches(const Magnitude& m, int k) {
    const int a = k >> 3;
    return (m.n - 1 > a) | ((m.n - 1 == a) & (m.limb[a] >= kPow10[k & 7]));
}

// m * 10^s (s >= 1) in place; false, with m unchanged, when the product might need more than
// limit limbs.
inline bool scale_up(Magnitude& m, int s, int limit) {
    if (m.n == 0)
        return true;
    const int a = s >> 3, b = s & 7;
    if (m.n + a + (b != 0) > limit)
        return false;
    if (b != 0) {
        const int keep = 8 - b;
        uint32_t carry = 0;
        for (int k = 0; k < m.n; ++k) {
            const uint32_t l = m.limb[k], high = div_pow10(l, keep);
            m.limb[k] = (l - high * kPow10[keep]) * kPow10[b] + carry;
            carry = high;
        }
        if (carry != 0)
            m.limb[m.n++] = carry;
    }
    if (a != 0) {
        for (int k = m.n - 1; k >= 0; --k)
            m.limb[k + a] = m.limb[k];
        for (int k = 0; k < a; ++k)
            m.limb[k] = 0;
        m.n += a;
    }
    return true;
}

// m / 10^s (s >= 1) in place with truncation; true when the most significant digit dropped is 5
// or more.
inline bool drop_digits(Magnitude& m, int s) {
    const int top = (s - 1) >> 3;
    const int at = (s - 1) & 7;
    const uint32_t limb = top < m.n ? m.limb[top] : 0;
    const bool half = (at ? div_pow10(limb, at) : limb) % 10 >= 5;
    const int a = s >> 3, b = s & 7;
    if (a >= m.n) {
        m.n = 0;
        return half;
    }
    if (b == 0) {
        for (int k = a; k < m.n; ++k)
            m.limb[k - a] = m.limb[k];
    } else {
        const uint32_t low = kPow10[b], high = kPow10[8 - b];
        for (int k = a; k < m.n; ++k) {
            const uint32_t q = div_pow10(m.limb[k], b);
            uint32_t v = q;
            if (k + 1 < m.n) {
                const uint32_t next = m.limb[k + 1];
                v += (next - div_pow10(next, b) * low) * high;
            }
            m.limb[k - a] = v;
        }
    }
    m.n -= a;
    trim(m);
    return half;
}

inline void increment(Magnitude& m) {
    for (int k = 0; k < m.n; ++k) {
        if (++m.limb[k] < kBase)
            return;
        m.limb[k] = 0;
    }
    m.limb[m.n++] = 1;
}

// m mod 10^p.
inline void cut(Magnitude& m, int p) {
    const int a = p >> 3;
    if (a >= m.n)
        return;
    m.limb[a] %= kPow10[p & 7];
    m.n = a + 1;
    trim(m);
}

inline int compare(const Magnitude& x, const Magnitude& y) {
    if (x.n != y.n)
        return x.n > y.n ? 1 : -1;
    for (int k = x.n - 1; k >= 0; --k)
        if (x.limb[k] != y.limb[k])
            return x.limb[k] > y.limb[k] ? 1 : -1;
    return 0;
}

// x + y into r (which may be x or y).
inline void add(const Magnitude& x, const Magnitude& y, Magnitude& r) {
    const Magnitude& a = x.n >= y.n ? x : y;
    const Magnitude& b = x.n >= y.n ? y : x;
    uint32_t carry = 0;
    int k = 0;
    for (; k < b.n; ++k) {
        const uint32_t s = a.limb[k] + b.limb[k] + carry;
        carry = s >= kBase;
        r.limb[k] = s - (kBase & -carry);
    }
    for (; k < a.n; ++k) {
        const uint32_t s = a.limb[k] + carry;
        carry = s >= kBase;
        r.limb[k] = s - (kBase & -carry);
    }
    r.n = a.n;
    if (carry)
        r.limb[r.n++] = 1;
}

// x - y into r for x >= y (r may be x or y).
inline void subtract(const Magnitude& x, const Magnitude& y, Magnitude& r) {
    uint32_t borrow = 0;
    int k = 0;
    for (; k < y.n; ++k) {
        const uint32_t d = x.limb[k] - y.limb[k] - borrow;
        borrow = d >> 31;
        r.limb[k] = d + (kBase & -borrow);
    }
    for (; k < x.n; ++k) {
        const uint32_t d = x.limb[k] - borrow;
        borrow = d >> 31;
        r.limb[k] = d + (kBase & -borrow);
    }
    r.n = x.n;
    trim(r);
}

// x * y into r (not x or y): the limb products of each column summed in 64 bits (at most
// kOperandLimbs of them, below 10^17), then one division by the base a column.
inline void multiply(const Magnitude& x, const Magnitude& y, Magnitude& r) {
    if (x.n == 0 || y.n == 0) {
        r.n = 0;
        return;
    }
    const int columns = x.n + y.n - 1;
    uint32_t carry = 0;
    for (int c = 0; c < columns; ++c) {
        const int from = c < y.n ? 0 : c - y.n + 1, to = c < x.n ? c : x.n - 1;
        uint64_t sum = carry;
        for (int i = from; i <= to; ++i)
            sum += uint64_t(x.limb[i]) * y.limb[c - i];
        carry = div_base(sum, &r.limb[c]);
    }
    r.n = columns;
    if (carry != 0)
        r.limb[r.n++] = carry;
}

// m * f (f below the base) into r, whose limbs the caller sizes: m.n + 1.
inline void multiply_small(const Magnitude& m, uint32_t f, uint32_t* r) {
    uint32_t carry = 0;
    for (int k = 0; k < m.n; ++k)
        carry = div_base(uint64_t(m.limb[k]) * f + carry, &r[k]);
    r[m.n] = carry;
}

// q = x / y and r = x mod y for y not zero (q and r distinct from x and y).
void divide(const Magnitude& x, const Magnitude& y, Magnitude& q, Magnitude& r) {
    if (compare(x, y) < 0) {
        q.n = 0;
        copy_operand(r, x);
        return;
    }
    if (y.n == 1 || (y.n == 2 && y.limb[1] < 42)) {
        // A divisor below 2^32: one division a limb.
        const uint32_t d = y.n == 1 ? y.limb[0] : y.limb[1] * kBase + y.limb[0];
        uint32_t rest = 0;
        for (int k = x.n - 1; k >= 0; --k) {
            const uint64_t t = uint64_t(rest) * kBase + x.limb[k];
            q.limb[k] = divl(uint32_t(t >> 32), uint32_t(t), d, &rest);
        }
        q.n = x.n;
        trim(q);
        r.limb[0] = rest % kBase;
        r.limb[1] = rest / kBase;
        r.n = 2;
        trim(r);
        return;
    }
    // Knuth's algorithm D: both scaled by f so that the divisor's top limb is at least half the
    // base; each quotient limb estimated from the top two limbs of the partial remainder and the
    // top limb of the divisor, corrected by the next, and once more after the subtraction.
    const int n = y.n, m = x.n - n;
    const uint32_t f = kBase / (y.limb[n - 1] + 1);
    uint32_t u[kMaxLimbs + 1], v[kMaxLimbs + 1];
    multiply_small(x, f, u);
    multiply_small(y, f, v);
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
        q.limb[j] = qhat;
    }
    q.n = m + 1;
    trim(q);
    // The remainder: the low n limbs of u, divided by f again.
    uint32_t rest = 0;
    for (int k = n - 1; k >= 0; --k) {
        const uint64_t t = uint64_t(rest) * kBase + u[k];
        r.limb[k] = divl(uint32_t(t >> 32), uint32_t(t), f, &rest);
    }
    r.n = n;
    trim(r);
}

// Writes m (fewer than 2 * bytes digits) as bytes packed bytes with the sign nibble 0xC or 0xD:
// words of nibbles from the sign on, whole words from the end and the bytes before them from
// the next word.
[[gnu::always_inline]] inline void write_field(uint8_t* out, int bytes, const Magnitude& m, bool negative) {
    if (bytes <= 8) {
        // Up to 15 digits: two words, the second only in part.
        const uint32_t d0 = m.n > 0 ? packed8(m.limb[0]) : 0, d1 = m.n > 1 ? packed8(m.limb[1]) : 0;
        const uint32_t w0 = d0 << 4 | (negative ? 0x0Du : 0x0Cu), w1 = d1 << 4 | d0 >> 28;
        if (bytes >= 4) {
            store_be32(out + bytes - 4, w0);
            switch (bytes) {
            case 8: store_be32(out, w1); break;
            case 7: out[2] = uint8_t(w1); out[1] = uint8_t(w1 >> 8); out[0] = uint8_t(w1 >> 16); break;
            case 6: out[1] = uint8_t(w1); out[0] = uint8_t(w1 >> 8); break;
            case 5: out[0] = uint8_t(w1); break;
            default: break;
            }
        } else {
            out[bytes - 1] = uint8_t(w0);
            if (bytes > 1)
                out[bytes - 2] = uint8_t(w0 >> 8);
            if (bytes > 2)
                out[0] = uint8_t(w0 >> 16);
        }
        return;
    }
    const int whole = bytes >> 2, head = bytes & 3;
    uint32_t previous = negative ? 0x0Du : 0x0Cu;   // the nibbles that move into the next word
    uint8_t* end = out + bytes;
    int k = 0;
    for (; k < whole; ++k) {
        const uint32_t digits = k < m.n ? packed8(m.limb[k]) : 0;
        store_be32(end - 4 * k - 4, digits << 4 | previous);
        previous = digits >> 28;
    }
    if (head != 0) {
        const uint32_t w = (k < m.n ? packed8(m.limb[k]) << 4 : 0) | previous;
        if (head > 2)
            out[head - 3] = uint8_t(w >> 16);
        if (head > 1)
            out[head - 2] = uint8_t(w >> 8);
        out[head - 1] = uint8_t(w);
    }
}

inline int digit_count(const Magnitude& m) {
    if (m.n == 0)
        return 0;
    int d = 8 * (m.n - 1) + 1;
    for (uint32_t top = m.limb[m.n - 1]; top >= 10; top /= 10)
        ++d;
    return d;
}

// A plain packed operand's value scaled by its shift, when the binary path can hold it.
[[gnu::always_inline]] inline bool load_operand(const uint8_t* record, int k, uint8_t mode, uint16_t desc, uint8_t* frame,
                         Magnitude& m, bool& negative) {
    if (desc_kind(desc) != kKindPacked)
        return false;
    const int bytes = desc_precision(desc) / 2 + 1;
    if (!read_field(plain_address(record, k, mode, desc, frame), bytes, m, negative))
        return false;
    const int s = GETBCDDESCSHIFT(desc);
    if (s > 0)
        return scale_up(m, s, kOperandLimbs);
    if (s < 0) {
        // A scaling that drops every stored position leaves +0.
        if (-s >= 2 * bytes - 1) {
            m.n = 0;
            negative = false;
        } else {
            drop_digits(m, -s);
        }
    }
    return true;
}

// Stores m, with negative its sign, into the plain packed operand 1 (desc, target) by the rules
// of STORE_TO_OBJ_ADDRESS; m and negative become the value stored. Returns the loss flag, or -1
// with nothing stored when the scaling goes past the limbs.
[[gnu::always_inline]] inline int store_packed(uint16_t desc, uint8_t mode, Magnitude& m, bool& negative, uint8_t* target) {
    const int p = desc_precision(desc);
    const int s = GETBCDDESCSHIFT(desc);
    bool one = false;   // a scaling past every position: +0 that counts one significant digit
    if (s > 0) {
        // The work value's positions are its digits made odd: the scaling drops them all when m
        // is below 10^s for an odd s, 10^(s - 1) for an even one, and goes past them all below
        // 10^(s - 2) or 10^(s - 1).
        const bool all = !reaches(m, s - 1 + (s & 1));
        const bool past = s > 1 && !reaches(m, s - 1 - (s & 1));
        if (drop_digits(m, s) && (mode & kModeRound)) {
            increment(m);
        } else if (all) {
            negative = false;
            one = past;
        }
    } else if (s < 0 && !scale_up(m, -s, kMaxLimbs - 1)) {
        return -1;
    }
    const bool lost = p == 0 ? (one || m.n != 0) : reaches(m, p);
    if (p == 0 || lost) {
        cut(m, p);
        if (m.n == 0)
            negative = false;
    }
    write_field(target, p / 2 + 1, m, negative);
    return lost;
}

inline bool binary_candidate(uint8_t op, uint8_t mode) {
    if (mode & 0x07)
        return false;
    return (op >= kOpAdd2 && op <= kOpCompare) || op == kOpMove || (op >= kOpAdd3 && op <= kOpDivide3);
}

}  // namespace

bool run_binary(const uint8_t* pc, Light& run, const uint8_t*& ip) {
    const uint8_t op = pc[0];
    const uint8_t mode = pc[1];
    if (!binary_candidate(op, mode))
        return false;
    const uint16_t d1 = rd16(pc + 2), d2 = rd16(pc + 4);
    if (desc_kind(d1) != kKindPacked)
        return false;
    const bool three = op >= kOpAdd3;
    const uint8_t* record = pc + 8;
    uint8_t* frame = run.frame;
    Magnitude left, right, r;
    bool left_negative = false, right_negative = false, negative;
    if (three) {
        if (!load_operand(record + 4, 2, mode, d2, frame, right, right_negative) ||
            !load_operand(record + 8, 3, mode, rd16(pc + 6), frame, left, left_negative))
            return false;
    } else {
        if (op != kOpMove && !load_operand(record, 1, mode, d1, frame, left, left_negative))
            return false;
        if (!load_operand(record + 4, 2, mode, d2, frame, right, right_negative))
            return false;
    }
    const uint8_t* after = record + (three ? 12 : 8);
    const uint8_t base = three ? uint8_t(op - 0x40) : op;
    Magnitude* remainder = nullptr;
    switch (base) {
    case kOpAdd2:
    case kOpSubtract2:
    case kOpCompare: {
        // left + right, left - right, or right - left for the compare.
        if (base == kOpSubtract2)
            right_negative = !right_negative;
        else if (base == kOpCompare)
            left_negative = !left_negative;
        if (left_negative != right_negative) {
            const int order = compare(left, right);
            if (order == 0) {
                r.n = 0;
                negative = false;
            } else if (order > 0) {
                subtract(left, right, r);
                negative = left_negative;
            } else {
                subtract(right, left, r);
                negative = right_negative;
            }
        } else {
            add(left, right, r);
            negative = left_negative;
        }
        if (base == kOpCompare) {
            run.last_sign = r.n == 0 ? 0 : (negative ? -1 : 1);
            ip = after;
            return true;
        }
        break;
    }
    case kOpMove:
        copy_operand(r, right);
        negative = right_negative;
        break;
    case kOpMultiply2:
        multiply(left, right, r);
        negative = (left_negative != right_negative) & (r.n != 0);
        break;
    default: {   // kOpDivide2
        if (right.n == 0)
            return false;
        BinaryDivision& d = run.binary_division;
        divide(left, right, r, d.remainder);
        remainder = &d.remainder;
        negative = (left_negative != right_negative) & (r.n != 0);
        break;
    }
    }
    const int lost = store_packed(d1, mode, r, negative, plain_address(record, 1, mode, d1, frame));
    if (lost < 0)
        return false;
    if (remainder) {
        // The division record is laid only if a remainder or modulus asks for it.
        BinaryDivision& d = run.binary_division;
        d.pending = true;
        d.remainder_negative = left_negative & (remainder->n != 0);
        d.divisor_negative = right_negative;
        copy_operand(d.divisor, right);
    }
    run.status |= uint8_t(lost);
    run.last_sign = r.n == 0 ? 0 : (negative ? -1 : 1);
    ip = after;
    return true;
}

void complete_binary_division(Run& run) {
    BinaryDivision& b = run.binary_division;
    if (!b.pending)
        return;
    b.pending = false;
    DivisionRecord& d = run.division;
    d.dividend_sign = b.remainder_negative ? -1 : 1;
    const int rem_bytes = digit_count(b.remainder) / 2 + 1;
    write_field(d.rem_buf, rem_bytes, b.remainder, b.remainder_negative);
    d.remainder = Work{d.rem_buf, rem_bytes};
    d.ready = 1;
    d.alignment = 1;
    d.factor = 0;
    const int div_bytes = digit_count(b.divisor) / 2 + 1;
    write_field(d.divisor_buf, div_bytes, b.divisor, b.divisor_negative);
    d.divisor = Work{d.divisor_buf, div_bytes};
}

}  // namespace plrt::decimal
