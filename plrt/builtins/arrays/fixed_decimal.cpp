// Reading, writing and multiplying the binary-held FIXED DECIMAL(31) accumulator.
#include "builtins/arrays/fixed_decimal.h"

#include <cstring>

#include "control/raise.h"
#include "convert/packed_arithmetic.h"

namespace plrt::arrays {

// Converts between packed decimal bytes and a two-part binary value, hi x 10^18 + lo, and does
// exact multiplication on that form. Input digits go through read_packed into a Decimal31.
// Products are built as base-10^9 limbs by to_limbs and product, then cut back to 31 digits by
// low_digits, whose overflow answer the callers turn into a condition. On the way out,
// assign_decimal repacks the value and hands it to the supplied conversion. The halves may differ
// in sign between steps, so code that splits a value into digits or limbs normalizes it first.
bool read_packed(const uint8_t* p, int precision, Decimal31* out) {
    const int bytes = precision / 2 + 1;
    const uint8_t last = p[bytes - 1];
    const int sign = last & 0x0F;
    if (sign < 10 || (last >> 4) > 9)
        return false;
    int64_t hi = 0, lo = 0;
    if (bytes <= 9) {
        // Up to 17 digits: two at a time from the byte tables.
        const auto& t = plrt::decimal::kByteTables;
        uint8_t bad = 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes - 1; ++i) {
            bad |= t.check[p[i]];
            v = v * 100 + t.value[p[i]];
        }
        if (bad & 0x80)
            return false;
        lo = int64_t(v * 10 + (last >> 4));
    } else {
        const int total = bytes * 2 - 1;
        for (int i = 0; i < total; ++i) {
            const uint8_t b = p[i / 2];
            const int d = (i & 1) ? (b & 0x0F) : (b >> 4);
            if (d > 9)
                return false;
            // The last 18 digits go to lo and those before them to hi: with 31 digits, i = 0 to 12
            // fill hi and 13 to 30 fill lo.
            if (total - i > 18)
                hi = hi * 10 + d;
            else
                lo = lo * 10 + d;
        }
    }
    if (sign == 0xB || sign == 0xD) {
        hi = -hi;
        lo = -lo;
    }
    out->hi = hi;
    out->lo = lo;
    return true;
}

void write_packed31(Decimal31 v, uint8_t* out) {
    // Halves of one sign can be negated and split separately: hi = 1, lo = -1 becomes hi = 0, lo =
    // 999999999999999999.
    v.normalize();
    const bool negative = v.hi < 0 || (v.hi == 0 && v.lo < 0);
    uint64_t hi = uint64_t(negative ? -v.hi : v.hi), lo = uint64_t(negative ? -v.lo : v.lo);
    // The digit loop ORs nibbles in, so the bytes must start at zero and the sign must already be
    // in place.
    std::memset(out, 0, 16);
    out[15] = negative ? 0x0D : 0x0C;
    // 31 digits: nibble positions 0 (high nibble of byte 0) to 30 (high nibble of byte 15).
    for (int i = 30; i >= 0; --i) {
        int d;
        if (30 - i < 18) {
            d = int(lo % 10);
            lo /= 10;
        } else {
            d = int(hi % 10);
            hi /= 10;
        }
        out[i / 2] |= uint8_t((i & 1) ? d : d << 4);
    }
}

namespace {

constexpr uint32_t kE9 = 1000000000u;

// The magnitude as four base-10^9 limbs, least significant first.
void to_limbs(Decimal31 v, uint32_t* l, bool* negative) {
    v.normalize();
    *negative = v.hi < 0 || (v.hi == 0 && v.lo < 0);
    uint64_t hi = uint64_t(*negative ? -v.hi : v.hi), lo = uint64_t(*negative ? -v.lo : v.lo);
    l[0] = uint32_t(lo % kE9);
    l[1] = uint32_t(lo / kE9);
    l[2] = uint32_t(hi % kE9);
    l[3] = uint32_t(hi / kE9);
}

// The magnitude of a x b as eight base-10^9 limbs; answers whether the product is negative.
bool product(Decimal31 a, Decimal31 b, uint64_t* r) {
    uint32_t x[4], y[4];
    bool nx, ny;
    to_limbs(a, x, &nx);
    to_limbs(b, y, &ny);
    for (int i = 0; i < 8; ++i)
        r[i] = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            // Cannot overflow: with limbs of at most 10^9 - 1, the largest t is (10^9 - 1)^2 + 2 x
            // (10^9 - 1) = 10^18 - 1.
            const uint64_t t = r[i + j] + uint64_t(x[i]) * y[j] + carry;
            r[i + j] = t % kE9;
            carry = t / kE9;
        }
        r[i + 4] += carry;
    }
    return nx != ny;
}

// The low 31 digits of a magnitude of nine limbs with its sign; true when it has more.
bool low_digits(const uint64_t* r, bool negative, Decimal31* out) {
    // Limb 3 counts units of 10^27, so 10000 there is 10^31, the first magnitude with 32 digits.
    const bool overflow = r[3] >= 10000 || r[4] || r[5] || r[6] || r[7] || r[8];
    const uint64_t lo = r[0] + r[1] * kE9;
    const uint64_t hi = r[2] + (r[3] % 10000) * kE9;
    out->hi = negative ? -int64_t(hi) : int64_t(hi);
    out->lo = negative ? -int64_t(lo) : int64_t(lo);
    return overflow;
}

}  // namespace

bool multiply(Decimal31* acc, Decimal31 v) {
    uint64_t r[9] = {};
    const bool negative = product(*acc, v, r);
    return low_digits(r, negative, acc);
}

bool multiply_add(Decimal31 a, Decimal31 b, Decimal31 c, Decimal31 d, bool subtract, Decimal31* out) {
    uint64_t x[9] = {}, y[9] = {};
    const bool nx = product(a, b, x);
    // Subtracting is adding with the second product's sign flipped, so only the signs decide
    // between the two paths below.
    const bool ny = product(c, d, y) != subtract;
    if (nx == ny) {
        uint64_t carry = 0;
        for (int i = 0; i < 9; ++i) {
            const uint64_t t = x[i] + y[i] + carry;
            x[i] = t % kE9;
            carry = t / kE9;
        }
        return low_digits(x, nx, out);
    }
    // Opposite signs: the smaller magnitude from the larger, which gives the sign.
    int i = 8;
    // Finds the highest differing limb; for equal magnitudes it stops at limb 0 and the difference
    // comes out as zero.
    while (i > 0 && x[i] == y[i])
        --i;
    const bool x_larger = x[i] >= y[i];
    const uint64_t* big = x_larger ? x : y;
    const uint64_t* small = x_larger ? y : x;
    uint64_t r[9];
    uint64_t borrow = 0;
    for (int k = 0; k < 9; ++k) {
        const uint64_t s = small[k] + borrow;
        borrow = big[k] < s;
        // For limbs 3 and 5 with no earlier borrow, this gives 1000000003 - 5 = 999999998 and the
        // next limb repays one.
        r[k] = big[k] + (borrow ? kE9 : 0) - s;
    }
    return low_digits(r, x_larger ? nx : ny, out);
}

void complex_multiply(Decimal31* re, Decimal31* im, Decimal31 e_re, Decimal31 e_im) {
    // Results wait in locals because the second call still needs the old *re and *im.
    Decimal31 r, i;
    if (multiply_add(e_im, *re, e_re, *im, false, &i))
        raise_fixed_overflow();
    if (multiply_add(e_re, *re, e_im, *im, true, &r))
        raise_fixed_overflow();
    *re = r;
    *im = i;
}

void raise_fixed_overflow() { raise_condition(kCondFixedOverflow, kFamilyFixedOverflow, kSubcodeLibrary); }

Decimal31 decimal_part(const uint8_t* p, int precision) {
    enum : uint8_t { kFamilyPackedData = 255, kSubcodePackedData = 7 };
    Decimal31 v;
    if (!read_packed(p, precision, &v)) {
        raise_condition(kCondError, kFamilyPackedData, kSubcodePackedData);
        return Decimal31{};
    }
    return v;
}

void wrap_or_overflow(Decimal31* v) {
    // The value is already cut to 31 digits when the condition is raised.
    if (v->wrap())
        raise_fixed_overflow();
}

ArithDescriptor working(const ArithDescriptor* td) {
    ArithDescriptor w = *td;
    w.precision = 31;
    return w;
}

void assign_decimal(Decimal31 v, const ArithDescriptor* td, uint8_t* target, Assign assign) {
    uint8_t packed[16];
    // Only 31 digits are written, so a sum must have been wrapped before it gets here.
    write_packed31(v, packed);
    ArithDescriptor w = working(td), t = *td;
    // One part is passed at a time, so both local descriptors drop the complex flag; the caller's
    // descriptor stays unchanged.
    w.flags &= uint8_t(~kArithComplex);
    t.flags &= uint8_t(~kArithComplex);
    assign(packed, &w, target, &t);
}

}  // namespace plrt::arrays
