// Packed-decimal addition, subtraction, multiplication, truncating division with its remainder,
// scaling by powers of ten, magnitude compare and sign test, for the decimal engine.
//
// With its sign nibble cleared, the byte string of a packed value is a base-100 number equal to
// ten times the magnitude (the sign position is a zero units digit). The arithmetic works on that
// number in base 10,000 (two bytes a limb, converted through the byte tables): sums, differences
// and remainders of such numbers are again ten times the wanted magnitude, so they come back as
// packed bytes with a free sign nibble; a product carries the factor 100 and is divided by ten,
// and a quotient carries no factor and is multiplied by ten.
#include "convert/packed_arithmetic.h"

#include <cstring>

#include "control/raise.h"

namespace plrt::decimal {

constexpr ByteTables make_tables() {
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        int hi = b >> 4, lo = b & 15;
        bool ok = hi <= 9 && lo <= 9;
        t.value[b] = ok ? uint8_t(hi * 10 + lo) : 0;
        t.check[b] = ok ? uint8_t(hi * 10 + lo) : uint8_t(0x80);
    }
    for (int v = 0; v < 100; ++v)
        t.packed[v] = uint8_t((v / 10) << 4 | (v % 10));
    return t;
}

constexpr ByteTables kByteTables = make_tables();

namespace {

constexpr uint32_t kBase = 10000;
// Limbs of the largest work value, with room for a normalising carry and a product.
constexpr int kMaxLimbs = kWorkBytes / 2 + 2;

// Big-endian base-100 bytes (the last byte's low nibble read as 0) to little-endian limbs.
// Returns the number of limbs, without leading zero limbs (0 for a zero value).
inline int to_limbs(const uint8_t* b, int n, uint32_t* limb) {
    const uint8_t* pv = kByteTables.value;
    int count = 0;
    int i = n - 1;
    uint32_t units = pv[b[i] & 0xF0];
    if (i == 0) {
        limb[count++] = units;
        i = -1;
    } else {
        limb[count++] = uint32_t(pv[b[i - 1]]) * 100 + units;
        i -= 2;
    }
    for (; i >= 1; i -= 2)
        limb[count++] = uint32_t(pv[b[i - 1]]) * 100 + pv[b[i]];
    if (i == 0)
        limb[count++] = pv[b[0]];
    while (count > 0 && limb[count - 1] == 0)
        --count;
    return count;
}

// Little-endian limbs to big-endian packed bytes in out, without leading zero bytes; a zero
// value is the single byte 0x00. The low nibble of the last byte is left as the limbs give it.
inline Work from_limbs(const uint32_t* limb, int count, uint8_t* out) {
    if (count == 0) {
        out[0] = 0;
        return Work{out, 1};
    }
    const uint8_t* vp = kByteTables.packed;
    uint8_t* q = out + 2 * count;
    for (int i = 0; i < count; ++i) {
        uint32_t l = limb[i];
        uint32_t h = l / 100;
        *--q = vp[l - h * 100];
        *--q = vp[h];
    }
    Work w{out, 2 * count};
    if (w.p[0] == 0) {
        ++w.p;
        --w.len;
    }
    return w;
}

inline void set_sign(Work w, bool negative) {
    w.p[w.len - 1] = uint8_t((w.p[w.len - 1] & 0xF0) | (negative ? 0x0D : 0x0C));
}

inline Work plus_zero(uint8_t* out) {
    out[0] = 0x0C;
    return Work{out, 1};
}

// a - b for a >= b (limb counts na >= nb); result count without leading zero limbs.
inline int limbs_sub(const uint32_t* a, int na, const uint32_t* b, int nb, uint32_t* r) {
    int32_t borrow = 0;
    int i = 0;
    for (; i < nb; ++i) {
        int32_t t = int32_t(a[i]) - int32_t(b[i]) - borrow;
        borrow = t < 0;
        r[i] = uint32_t(t + (borrow ? int32_t(kBase) : 0));
    }
    for (; i < na; ++i) {
        int32_t t = int32_t(a[i]) - borrow;
        borrow = t < 0;
        r[i] = uint32_t(t + (borrow ? int32_t(kBase) : 0));
    }
    while (na > 0 && r[na - 1] == 0)
        --na;
    return na;
}

inline int limbs_compare(const uint32_t* a, int na, const uint32_t* b, int nb) {
    if (na != nb)
        return na < nb ? -1 : 1;
    for (int i = na - 1; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// The signed sum of x and (y with its sense inverted when negate_y).
Work add_signed(Work x, Work y, bool negate_y, uint8_t* out) {
    bool xn = is_negative(x);
    bool yn = is_negative(y) != negate_y;
    uint32_t a[kMaxLimbs], b[kMaxLimbs], r[kMaxLimbs];
    int na = to_limbs(x.p, x.len, a);
    int nb = to_limbs(y.p, y.len, b);
    if (xn == yn) {
        const uint32_t* l = a;
        const uint32_t* s = b;
        int nl = na, ns = nb;
        if (nl < ns) {
            l = b; s = a; nl = nb; ns = na;
        }
        uint32_t carry = 0;
        int i = 0;
        for (; i < ns; ++i) {
            uint32_t t = l[i] + s[i] + carry;
            carry = t >= kBase;
            r[i] = carry ? t - kBase : t;
        }
        for (; i < nl; ++i) {
            uint32_t t = l[i] + carry;
            carry = t >= kBase;
            r[i] = carry ? t - kBase : t;
        }
        if (carry)
            r[i++] = carry;
        Work w = from_limbs(r, i, out);
        set_sign(w, xn);
        return w;
    }
    int c = limbs_compare(a, na, b, nb);
    if (c == 0)
        return plus_zero(out);
    int nr = c > 0 ? limbs_sub(a, na, b, nb, r) : limbs_sub(b, nb, a, na, r);
    Work w = from_limbs(r, nr, out);
    set_sign(w, c > 0 ? xn : yn);
    return w;
}

// Short division of the limbs by d (1 < d < 10000), in place; returns the remainder.
inline uint32_t limbs_div_small(uint32_t* u, int n, uint32_t d) {
    uint32_t r = 0;
    for (int i = n - 1; i >= 0; --i) {
        uint32_t t = r * kBase + u[i];
        u[i] = t / d;
        r = t - u[i] * d;
    }
    return r;
}

// Knuth's algorithm D in base 10,000: q = u / v and r = u mod v, for nu >= nv >= 2, v's top
// limb non-zero. u is destroyed; q gets nu - nv + 1 limbs and r nv limbs.
void limbs_divide(uint32_t* u, int nu, const uint32_t* v0, int nv, uint32_t* q, uint32_t* r) {
    uint32_t v[kMaxLimbs];
    uint32_t d = kBase / (v0[nv - 1] + 1);
    // Normalise so that the divisor's top limb is at least kBase / 2.
    uint32_t carry = 0;
    for (int i = 0; i < nv; ++i) {
        uint32_t t = v0[i] * d + carry;
        carry = t / kBase;
        v[i] = t - carry * kBase;
    }
    carry = 0;
    for (int i = 0; i < nu; ++i) {
        uint32_t t = u[i] * d + carry;
        carry = t / kBase;
        u[i] = t - carry * kBase;
    }
    u[nu] = carry;
    uint32_t vt = v[nv - 1], vs = v[nv - 2];
    for (int j = nu - nv; j >= 0; --j) {
        uint32_t num = u[j + nv] * kBase + u[j + nv - 1];
        uint32_t qhat = num / vt;
        uint32_t rhat = num - qhat * vt;
        while (qhat >= kBase || qhat * vs > rhat * kBase + u[j + nv - 2]) {
            --qhat;
            rhat += vt;
            if (rhat >= kBase)
                break;
        }
        // u[j .. j+nv] -= qhat * v
        int32_t borrow = 0;
        uint32_t mc = 0;
        for (int i = 0; i < nv; ++i) {
            uint32_t p = qhat * v[i] + mc;
            mc = p / kBase;
            int32_t t = int32_t(u[i + j]) - int32_t(p - mc * kBase) - borrow;
            borrow = t < 0;
            u[i + j] = uint32_t(t + (borrow ? int32_t(kBase) : 0));
        }
        int32_t t = int32_t(u[j + nv]) - int32_t(mc) - borrow;
        if (t < 0) {
            // qhat was one too large: add the divisor back.
            --qhat;
            uint32_t c = 0;
            for (int i = 0; i < nv; ++i) {
                uint32_t s = u[i + j] + v[i] + c;
                c = s >= kBase;
                u[i + j] = c ? s - kBase : s;
            }
            u[j + nv] = uint32_t(t + int32_t(c));  // the borrow and the carry cancel: 0
        } else {
            u[j + nv] = uint32_t(t);
        }
        q[j] = qhat;
    }
    for (int i = 0; i < nv; ++i)
        r[i] = u[i];
    if (d > 1)
        limbs_div_small(r, nv, d);
}

}  // namespace

Work PACKED_ADD(Work x, Work y, uint8_t* out) {
    return add_signed(x, y, false, out);
}

Work PACKED_SUB(Work x, Work y, uint8_t* out) {
    return add_signed(x, y, true, out);
}

Work PACKED_MUL(Work x, Work y, uint8_t* out) {
    uint32_t a[kMaxLimbs], b[kMaxLimbs], r[2 * kMaxLimbs];
    int na = to_limbs(x.p, x.len, a);
    int nb = to_limbs(y.p, y.len, b);
    if (na == 0 || nb == 0)
        return plus_zero(out);
    bool negative = is_negative(x) != is_negative(y);
    int nr = na + nb;
    std::memset(r, 0, sizeof(uint32_t) * nr);
    if ((na < nb ? na : nb) <= 40) {
        // Column sums of at most 40 products below 10^8 stay below 2^32: carry once at the end.
        for (int i = 0; i < na; ++i) {
            uint32_t ai = a[i];
            uint32_t* ri = r + i;
            for (int j = 0; j < nb; ++j)
                ri[j] += ai * b[j];
            // Keep the column just completed small so later rows cannot overflow it.
            uint32_t c = ri[0] / kBase;
            ri[0] -= c * kBase;
            ri[1] += c;
        }
    } else {
        for (int i = 0; i < na; ++i) {
            uint32_t c = 0;
            for (int j = 0; j < nb; ++j) {
                uint32_t t = r[i + j] + a[i] * b[j] + c;
                c = t / kBase;
                r[i + j] = t - c * kBase;
            }
            r[i + nb] += c;
        }
    }
    uint32_t c = 0;
    for (int i = 0; i < nr; ++i) {
        uint32_t t = r[i] + c;
        c = t / kBase;
        r[i] = t - c * kBase;
    }
    // The limbs hold 100 |x| |y|; the packed bytes of the result are 10 |x| |y|.
    limbs_div_small(r, nr, 10);
    while (nr > 0 && r[nr - 1] == 0)
        --nr;
    Work w = from_limbs(r, nr, out);
    set_sign(w, negative);
    return w;
}

Work PACKED_DIV(Work x, Work y, uint8_t* out, DivisionRecord& rec) {
    std::memcpy(rec.divisor_buf, y.p, y.len);
    rec.divisor = Work{rec.divisor_buf, y.len};
    rec.ready = 0;
    rec.alignment = 1;
    rec.factor = 0;
    uint32_t u[kMaxLimbs + 1], v[kMaxLimbs], q[kMaxLimbs], r[kMaxLimbs];
    int nu = to_limbs(x.p, x.len, u);
    int nv = to_limbs(y.p, y.len, v);
    if (nv == 0) {
        trap_zero_divide();
        rec.remainder = Work{rec.rem_buf, 1};
        rec.rem_buf[0] = 0;
        rec.dividend_sign = 1;
        return plus_zero(out);
    }
    rec.dividend_sign = is_negative(x) ? -1 : 1;
    bool negative = is_negative(x) != is_negative(y);
    if (nu == 0) {
        rec.dividend_sign = 1;
        rec.remainder = Work{rec.rem_buf, 1};
        rec.rem_buf[0] = 0;
        return plus_zero(out);
    }
    int c = limbs_compare(u, nu, v, nv);
    if (c < 0) {
        // Quotient +0 whatever the signs; the remainder is the dividend's magnitude.
        rec.remainder = from_limbs(u, nu, rec.rem_buf);
        return plus_zero(out);
    }
    int nq;
    int nr;
    if (nv == 1) {
        std::memcpy(q, u, sizeof(uint32_t) * nu);
        r[0] = limbs_div_small(q, nu, v[0]);
        nq = nu;
        nr = 1;
    } else {
        limbs_divide(u, nu, v, nv, q, r);
        nq = nu - nv + 1;
        nr = nv;
    }
    while (nr > 0 && r[nr - 1] == 0)
        --nr;
    rec.remainder = from_limbs(r, nr, rec.rem_buf);
    // The quotient of the two sign-cleared strings is the true quotient; packed it needs a
    // free sign position: ten times the quotient.
    uint32_t carry = 0;
    for (int i = 0; i < nq; ++i) {
        uint32_t t = q[i] * 10 + carry;
        carry = t / kBase;
        q[i] = t - carry * kBase;
    }
    q[nq] = carry;
    ++nq;
    while (nq > 0 && q[nq - 1] == 0)
        --nq;
    Work w = from_limbs(q, nq, out);
    set_sign(w, negative);
    return w;
}

void COMPUTE_REMAINDER(DivisionRecord& rec) {
    if (rec.ready)
        return;
    Work w = strip(rec.remainder);
    if (w.len == 1 && (w.p[0] & 0xF0) == 0) {
        w.p[0] = 0x0C;
    } else {
        set_sign(w, rec.dividend_sign == -1);
    }
    rec.remainder = w;
    rec.ready = 1;
}

Work DECIMAL_SHIFT(Work v, int n, bool keep_sign) {
    bool negative = false;
    uint8_t* p = v.p;
    int len = v.len;
    if (keep_sign) {
        negative = is_negative(v);
        p[len - 1] &= 0xF0;
    }
    if (n > 0) {
        if (n & 1) {
            p[len] = uint8_t(p[len - 1] << 4);
            for (int i = len - 1; i > 0; --i)
                p[i] = uint8_t(p[i] >> 4 | p[i - 1] << 4);
            p[0] >>= 4;
            ++len;
        }
        int bytes = n / 2;
        std::memset(p + len, 0, bytes);
        len += bytes;
    } else if (n < 0) {
        int m = -n;
        if (m >= 2 * len - 1) {
            p[0] = 0x0C;
            return Work{p, 1};
        }
        if (m & 1) {
            for (int i = len - 1; i > 0; --i)
                p[i] = uint8_t(p[i] >> 4 | p[i - 1] << 4);
            p[0] >>= 4;
        }
        len -= m / 2;
    }
    if (keep_sign)
        p[len - 1] = uint8_t((p[len - 1] & 0xF0) | (negative ? 0x0D : 0x0C));
    return Work{p, len};
}

int KVAPDDC(Work x, Work y) {
    if (x.len != y.len)
        return x.len < y.len ? -1 : 1;
    for (int i = 0; i < x.len - 1; ++i)
        if (x.p[i] != y.p[i])
            return x.p[i] < y.p[i] ? -1 : 1;
    uint8_t a = x.p[x.len - 1] & 0xF0, b = y.p[y.len - 1] & 0xF0;
    return a == b ? 0 : (a < b ? -1 : 1);
}

int KVAPDST(Work v) {
    v = strip(v);
    if (v.len == 1 && (v.p[0] & 0xF0) == 0)
        return 0;
    return is_negative(v) ? -1 : 1;
}

}  // namespace plrt::decimal
