// Reading, writing and multiplying the binary-held FIXED DECIMAL(31) accumulator.
#include "builtins/arrays/fixed_decimal.h"

#include <cstring>

#include "control/raise.h"
#include "convert/packed_arithmetic.h"

namespace plrt::arrays {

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
    v.normalize();
    const bool negative = v.hi < 0 || (v.hi == 0 && v.lo < 0);
    uint64_t hi = uint64_t(negative ? -v.hi : v.hi), lo = uint64_t(negative ? -v.lo : v.lo);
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

}  // namespace

bool multiply(Decimal31* acc, Decimal31 v) {
    uint32_t a[4], b[4];
    bool na, nb;
    to_limbs(*acc, a, &na);
    to_limbs(v, b, &nb);
    uint64_t r[8] = {};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const uint64_t t = r[i + j] + uint64_t(a[i]) * b[j] + carry;
            r[i + j] = t % kE9;
            carry = t / kE9;
        }
        r[i + 4] += carry;
    }
    const bool overflow = r[3] >= 10000 || r[4] || r[5] || r[6] || r[7];
    const uint64_t lo = r[0] + r[1] * kE9;
    const uint64_t hi = r[2] + (r[3] % 10000) * kE9;
    const bool negative = na != nb;
    acc->hi = negative ? -int64_t(hi) : int64_t(hi);
    acc->lo = negative ? -int64_t(lo) : int64_t(lo);
    return overflow;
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
    write_packed31(v, packed);
    ArithDescriptor w = working(td), t = *td;
    w.flags &= uint8_t(~kArithComplex);
    t.flags &= uint8_t(~kArithComplex);
    assign(packed, &w, target, &t);
}

}  // namespace plrt::arrays
