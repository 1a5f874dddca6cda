// decimal_interpret: the interpreter of decimal programs, behind their entries KVAPDBCD (for
// compiled code, with the program that follows the call) and KVAPDMNP (for the library's own
// decimal steps, with programs of their own), both in decimal_entry.S, which run the commonest
// one-instruction programs themselves. All state of a run lives in the run's frame, so the
// engine is re-entrant (an ON-unit entered from a condition raised here may run decimal
// programs).
#include "plrt/convert/decimal_engine.h"

#include <cstring>

#include "plrt/control/raise.h"
#include "plrt/convert/packed_arithmetic.h"

namespace plrt::decimal {
namespace {

// Values are kept this far into their buffer so that a carry can grow them at the front.
constexpr int kFront = 4;

const uint8_t kPlusOneByte = 0x1C;
const Work kPlusOne{const_cast<uint8_t*>(&kPlusOneByte), 1};

struct Signed {
    bool negative;
    uint64_t magnitude;
};

// What the binary path keeps of a run: all that a program of plain short operands needs, so
// that such a program runs without laying the work buffers of the packed path.
struct Light {
    uint8_t* frame;
    uint8_t status;          // bit 0: significant digits lost by a store since the last reset
    int last_sign;           // KVAPDST of the last result: all that the end codes and 0x31 read
    bool pending;            // the last division ran on the binary path; its record is not laid
    Signed pending_remainder, pending_divisor;
};

struct Run : Light {
    uint8_t mask;            // loaded by 0x41
    bool refused;            // an operand of this instruction has no address (see below)
    DivisionRecord division;
    alignas(16) uint8_t operand1[kWorkBytes];
    alignas(16) uint8_t operand2[kWorkBytes];
    alignas(16) uint8_t result[kWorkBytes];
    alignas(16) uint8_t remainder[kWorkBytes];
    alignas(16) uint8_t divisor[kWorkBytes];
};

inline uint16_t rd16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint8_t* to_address(uint32_t word) { return reinterpret_cast<uint8_t*>(word); }

// The address of the plain (not indexed) operand k of its record.
[[gnu::always_inline]] inline uint8_t* plain_address(const uint8_t* record, int k, uint8_t mode, uint16_t desc,
                                                     uint8_t* frame) {
    uint32_t word = rd32(record);
    uint8_t* location = (desc & kDescFrameRelative) ? frame + int32_t(word) : to_address(word);
    return (mode & (0x08u << k)) ? to_address(rd32(location)) : location;
}

constexpr bool is_known(uint8_t op) {
    switch (op) {
    case kOpSetMask: case kOpIncrement1: case kOpDecrement1: case kOpNegate1: case kOpRemainder:
    case kOpAbsolute1: case kOpModulus:
    case kOpAdd2: case kOpSubtract2: case kOpMultiply2: case kOpDivide2: case kOpCompare:
    case kOpIncrement2: case kOpDecrement2: case kOpMove: case kOpNegate2: case kOpAbsolute2:
    case kOpAdd3: case kOpSubtract3: case kOpMultiply3: case kOpDivide3:
        return true;
    default:
        return false;
    }
}

// The forms that load operand 1 as well as taking its address.
constexpr bool loads_operand1(uint8_t op) {
    return op == kOpIncrement1 || op == kOpDecrement1 || op == kOpNegate1 || op == kOpAbsolute1 ||
           (op >= kOpAdd2 && op <= kOpCompare);
}

inline Work plus_zero_at(uint8_t* p) {
    p[0] = 0x0C;
    return Work{p, 1};
}

inline bool is_zero(Work v) {
    return v.len == 1 && (v.p[0] & 0xF0) == 0;
}

inline Work copy_to(uint8_t* buffer, Work v) {
    std::memcpy(buffer + kFront, v.p, v.len);
    return Work{buffer + kFront, v.len};
}

}  // namespace

// The engine's signaller.
void KVAPDSGL(int code) {
    switch (code) {
    case 1:
        raise_condition(kCondSubscriptRange, kFamilySubscriptRange, kSubcodeLibrary);
        break;
    case 2:
        raise_condition(kCondError, kFamilyCommonLayer, 6);
        break;
    case 3:
        raise_condition(kCondError, kFamilyCommonLayer, 7);
        break;
    case 4:
        // The status mask met a loss of significant digits: the program asked for overflow to
        // be reported.
        raise_condition(kCondFixedOverflow, kFamilyFixedOverflow, kSubcodeLibrary);
        break;
    default:
        break;
    }
}

int32_t GET_INDEX_VALUE(const uint8_t* address, int kind, int precision, int shift) {
    int32_t value = 0;
    switch (kind) {
    case kKindBinary:
        if (precision < 5) {
            int16_t v;
            std::memcpy(&v, address, 2);
            value = v;
        } else {
            std::memcpy(&value, address, 4);
        }
        return value;
    case kKindPacked:
        if (KVAPDD2B(address, &value, precision, 9, -shift) != 0) {
            KVAPDSGL(1);
            return 0;
        }
        return value;
    case kKindZoned:
        if (KVAPDA2B(address, &value, precision, 9, -shift) != 0) {
            KVAPDSGL(1);
            return 0;
        }
        return value;
    default:
        KVAPDSGL(2);
        return 0;
    }
}

// The address of operand k; advances record past its operand record. NULL when a checked
// subscript lies outside its bounds and the SUBSCRIPTRANGE raise returned: the element does not
// exist, so the instruction is left undone rather than reading or writing outside the array.
uint8_t* GET_OPERAND_ADDRESS(const uint8_t*& record, int k, uint8_t mode, uint16_t desc,
                             uint8_t* frame, bool& refused) {
    if (!(mode & (1u << (k - 1)))) {
        uint8_t* location = plain_address(record, k, mode, desc, frame);
        record += 4;
        return location;
    }
    bool indirect = mode & (1u << (k + 3));
    bool frame_relative = desc & kDescFrameRelative;
    const uint8_t* r = record;
    uint16_t index_desc = rd16(r);
    uint8_t subscript_flags = r[2];
    uint8_t bounds_flags = r[3];
    uint32_t subscript_word = rd32(r + 4);
    uint32_t base_word = rd32(r + 8);
    const uint8_t* subscript = (index_desc & kDescFrameRelative) ? frame + int32_t(subscript_word)
                                                                 : to_address(subscript_word);
    if (subscript_flags & kSubscriptPointer)
        subscript = to_address(rd32(subscript));
    int32_t i = GET_INDEX_VALUE(subscript, desc_kind(index_desc), desc_precision(index_desc),
                                GETBCDDESCSHIFT(index_desc));
    uint8_t* location = frame_relative ? frame + int32_t(base_word) : to_address(base_word);
    uint8_t* base;
    const uint8_t* bounds;
    int words = ((bounds_flags & kBoundsNoUpper) ? 0 : 1) +
                ((bounds_flags & (kBoundsLowerOne | kBoundsLowerZero)) ? 0 : 1);
    if (indirect) {
        base = to_address(rd32(location));
        bounds = location + 4;
        record += 12;
    } else {
        base = location;
        bounds = r + 12;
        record += 12 + 4 * words;
    }
    int32_t upper = 2147483647;
    int32_t lower;
    if (!(bounds_flags & kBoundsNoUpper)) {
        upper = int32_t(rd32(bounds));
        bounds += 4;
    }
    if (bounds_flags & kBoundsLowerOne)
        lower = 1;
    else if (bounds_flags & kBoundsLowerZero)
        lower = 0;
    else
        lower = int32_t(rd32(bounds));
    if ((bounds_flags & kBoundsCheck) && (i > upper || i < lower)) {
        raise_condition(kCondSubscriptRange, kFamilySubscriptRange, kSubcodeLibrary);
        refused = true;
        return nullptr;
    }
    int precision = desc_precision(desc);
    uint32_t size;
    switch (desc_kind(desc)) {
    case kKindPacked: size = uint32_t(precision / 2 + 1); break;
    case kKindZoned: size = uint32_t(precision); break;
    case kKindBinary: size = precision < 5 ? 2 : 4; break;
    default: size = 0; break;
    }
    return base + (uint32_t(i) - uint32_t(lower)) * size;
}

// The work value of the operand at address, scaled by 10^shift, in buffer.
Work LOAD_TO_BUFF(uint16_t desc, const uint8_t* address, uint8_t* buffer) {
    uint8_t* w = buffer + kFront;
    if (!address)
        return plus_zero_at(w);
    int p = desc_precision(desc);
    int s = GETBCDDESCSHIFT(desc);
    Work v;
    switch (desc_kind(desc)) {
    case kKindPacked: {
        int bytes = p / 2 + 1;
        std::memcpy(w, address, bytes);
        uint8_t bad = 0;
        for (int i = 0; i < bytes - 1; ++i)
            bad |= kByteTables.check[w[i]];
        uint8_t last = w[bytes - 1];
        if ((bad & 0x80) || (last >> 4) > 9 || (last & 0x0F) < 0x0A) {
            KVAPDSGL(3);
            return plus_zero_at(w);
        }
        v = Work{w, bytes};
        if (s != 0)
            v = DECIMAL_SHIFT(v, s, true);
        break;
    }
    case kKindZoned: {
        if (p == 0)
            return plus_zero_at(w);
        int bytes = p / 2 + 1;
        std::memset(w, 0, bytes);
        uint8_t zone = address[p - 1] >> 4;
        for (int i = 0; i < p; ++i) {
            if ((address[i] & 0x0F) > 9) {
                // A digit that is not decimal cannot take part in the arithmetic: +0.
                KVAPDSGL(3);
                return plus_zero_at(w);
            }
        }
        if (zone != 3 && zone != 5)
            KVAPDSGL(3);
        for (int k = 0; k < p; ++k) {
            uint8_t d = address[p - 1 - k] & 0x0F;
            int pos = k + 1;
            uint8_t& byte = w[bytes - 1 - pos / 2];
            byte = uint8_t((pos & 1) ? (byte | d << 4) : (byte | d));
        }
        w[bytes - 1] |= zone == 3 ? 0x0C : 0x0D;
        v = DECIMAL_SHIFT(Work{w, bytes}, s, true);
        break;
    }
    case kKindBinary: {
        int t = p + s > 0 ? p + s : 0;
        KVAPDB2D(address, w, p, t, -s);
        v = Work{w, t / 2 + 1};
        break;
    }
    default:
        KVAPDSGL(2);
        return plus_zero_at(w);
    }
    return strip(v);
}

// Stores the work value v, which lies in result_buffer (it is scaled there in place), into
// operand 1; scratch takes the rounding step's sum. v becomes the form the store leaves
// (scaled, rounded, cut to the precision). Returns 1 when significant digits were lost.
int STORE_TO_OBJ_ADDRESS(uint16_t desc, uint8_t mode, Work& v, uint8_t* target, uint8_t* scratch,
                         uint8_t* result_buffer) {
    int p = desc_precision(desc);
    int s = GETBCDDESCSHIFT(desc);
    int kind = desc_kind(desc);
    int positions = 2 * v.len - 1;
    bool special = false;
    bool round = false;
    if ((mode & kModeRound) && s >= 1 && s <= positions) {
        // Digit s from the units is the most significant one the scaling drops; digit k sits
        // at nibble k from the end (the sign is nibble 0).
        uint8_t byte = v.p[v.len - 1 - s / 2];
        round = ((s & 1) ? byte >> 4 : byte & 0x0F) >= 5;
    }
    if (round && s < positions) {
        bool negative = is_negative(v);
        v = DECIMAL_SHIFT(v, -s, true);
        Work r = negative ? PACKED_SUB(v, kPlusOne, scratch + kFront)
                          : PACKED_ADD(v, kPlusOne, scratch + kFront);
        v = copy_to(result_buffer, r);
    } else if (round) {
        v.p[0] = is_negative(v) ? 0x1D : 0x1C;
        v.len = 1;
        special = true;
    } else if (s > positions) {
        v.p[0] = 0x0C;
        v.len = 1;
        special = true;
    } else {
        v = strip(DECIMAL_SHIFT(v, -s, true));
    }
    int n = special ? 1 : ((v.p[0] & 0xF0) == 0 ? 2 * v.len - 2 : 2 * v.len - 1);
    if (p < 2 * v.len - 1) {
        int keep = p / 2 + 1;
        v.p += v.len - keep;
        v.len = keep;
        if ((p & 1) == 0)
            v.p[0] &= 0x0F;
        if (is_negative(v)) {
            uint8_t any = v.p[v.len - 1] & 0xF0;
            for (int i = 0; i < v.len - 1; ++i)
                any |= v.p[i];
            if (!any)
                v.p[v.len - 1] = (v.p[v.len - 1] & 0xF0) | 0x0C;
        }
        v = strip(v);
    }
    switch (kind) {
    case kKindPacked: {
        int bytes = p / 2 + 1;
        std::memset(target, 0, bytes - v.len);
        std::memcpy(target + bytes - v.len, v.p, v.len);
        break;
    }
    case kKindZoned: {
        bool negative = is_negative(v);
        for (int k = 0; k < p; ++k) {
            int pos = k + 1;
            int d = 0;
            if (pos / 2 < v.len) {
                uint8_t byte = v.p[v.len - 1 - pos / 2];
                d = (pos & 1) ? byte >> 4 : byte & 0x0F;
            }
            target[p - 1 - k] = uint8_t((k == 0 && negative ? 0x50 : 0x30) + d);
        }
        break;
    }
    case kKindBinary:
        KVAPDD2B(v.p, target, 2 * v.len - 1, p, 0);
        break;
    default:
        KVAPDSGL(2);
        return 0;
    }
    return n > p ? 1 : 0;
}

// Tables of the binary path and of the one-instruction path of the entries (decimal_entry.S):
// the quadruples, the powers and the limb divisors serve both, the quad values and the sign
// bytes (the entries' decoding, four digits a step) only the entries.
namespace {

struct Quadruples {
    uint16_t packed[10000];
};
constexpr Quadruples make_quadruples() {
    Quadruples q{};
    for (int i = 0; i < 10000; ++i)
        q.packed[i] = uint16_t((i / 1000) << 12 | (i / 100 % 10) << 8 | (i / 10 % 10) << 4 | (i % 10));
    return q;
}

// Two packed bytes, read as a little-endian 16-bit word, to the value of their four digits;
// 0x8000 and up when a nibble is not a digit.
struct QuadValues {
    uint16_t value[65536];
};
constexpr QuadValues make_quad_values() {
    QuadValues t{};
    for (int i = 0; i < 65536; ++i) {
        const int d3 = i >> 4 & 15, d2 = i & 15, d1 = i >> 12, d0 = i >> 8 & 15;   // first byte, second
        const bool digits = d3 < 10 && d2 < 10 && d1 < 10 && d0 < 10;
        t.value[i] = digits ? uint16_t(d3 * 1000 + d2 * 100 + d1 * 10 + d0) : 0x8000;
    }
    return t;
}

// The last byte of a packed value to its digit, 0x10 for a negative sign; 0x8000 when the
// digit nibble is above 9 or the sign nibble below 0xA.
struct SignBytes {
    uint16_t value[256];
};
constexpr SignBytes make_sign_bytes() {
    SignBytes t{};
    for (int b = 0; b < 256; ++b) {
        const int digit = b >> 4, sign = b & 15;
        const bool negative = sign == 0xB || sign == 0xD;
        t.value[b] = digit > 9 || sign < 10 ? 0x8000 : uint16_t(digit | (negative ? 0x10 : 0));
    }
    return t;
}

// Division of a limb (below 10^9) by 10^s, s from 1 to 9: the high word of limb * factor,
// shifted right by shift. factor = ceil(2^(30 + l) / 10^s), 2^l the power of two at or above
// 10^s, is exact for every value below 2^30 (each of the nine was also checked against every
// limb).
struct LimbDivisor {
    uint32_t factor, shift;
};
struct LimbDivisors {
    LimbDivisor by[10];
};
constexpr LimbDivisors make_limb_divisors() {
    LimbDivisors t{};
    uint64_t d = 1;
    for (int s = 1; s <= 9; ++s) {
        d *= 10;
        int l = 0;
        while ((uint64_t(1) << l) < d)
            ++l;
        t.by[s] = LimbDivisor{uint32_t(((uint64_t(1) << (30 + l)) + d - 1) / d), uint32_t(30 + l - 32)};
    }
    return t;
}

struct ShortPowers {
    uint64_t key[19];
};
constexpr ShortPowers make_short_powers() {
    ShortPowers t{};
    uint64_t v = 1;
    for (int k = 0; k <= 18; ++k, v *= 10)
        t.key[k] = (v / 1000000000u) << 32 | (v % 1000000000u);
    return t;
}

}  // namespace

extern "C" {
// 10^0 to 10^9.
__attribute__((visibility("hidden"))) extern const uint32_t decimal_pow10[10];
__attribute__((visibility("hidden"))) extern const LimbDivisors decimal_limb_divisors;
// 10^0 to 10^18 in two limbs of nine digits, the high one in the high word: words that order as
// the values do.
__attribute__((visibility("hidden"))) extern const ShortPowers decimal_short_pow10;
// 0-9999 to its four packed digits, and back.
__attribute__((visibility("hidden"))) extern const Quadruples decimal_quadruples;
__attribute__((visibility("hidden"))) extern const QuadValues decimal_quad_values;
__attribute__((visibility("hidden"))) extern const SignBytes decimal_sign_bytes;
}

constinit const uint32_t decimal_pow10[10] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u,
};
constinit const LimbDivisors decimal_limb_divisors = make_limb_divisors();
constinit const ShortPowers decimal_short_pow10 = make_short_powers();
constinit const Quadruples decimal_quadruples = make_quadruples();
constinit const QuadValues decimal_quad_values = make_quad_values();
constinit const SignBytes decimal_sign_bytes = make_sign_bytes();

// The binary path. Most programs work on short operands: when every operand of an add,
// subtract, multiply, divide, compare or move is a plain packed value that stays below 10^18
// once scaled, the instruction runs on binary numbers with the same rules of signs, scaling,
// rounding and truncation as the packed path above. Values are kept in limbs of nine digits,
// two for an operand and four for a product or a sum past 18 digits; divisions and scalings
// run on the 64-bit value of two limbs. Whatever falls outside (indexed operands, other kinds,
// invalid data, a zero divisor, longer values, a store scaled past 36 digits) goes the packed
// path; nothing is written before that choice is made.
namespace {

constexpr uint64_t kPow10[19] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull,
};
constexpr uint32_t kLimbBase = 1000000000u;   // 10^9

// The divl instruction: (hi:lo) / d for hi < d.
inline uint32_t divl(uint32_t hi, uint32_t lo, uint32_t d, uint32_t* remainder) {
    uint32_t q, r;
    asm("divl %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *remainder = r;
    return q;
}

// n / d for d below 2^32, with two 32-bit divisions.
inline uint64_t div32(uint64_t n, uint32_t d, uint32_t* remainder) {
    uint32_t hi = uint32_t(n >> 32), lo = uint32_t(n);
    uint32_t qh = 0, r = hi;
    if (hi >= d) {
        qh = hi / d;
        r = hi - qh * d;
    }
    const uint32_t ql = divl(r, lo, d, remainder);
    return uint64_t(qh) << 32 | ql;
}

// n / 10^k for k <= 18.
inline uint64_t div_pow10(uint64_t n, int k) {
    uint32_t r;
    if (k <= 9)
        return div32(n, decimal_pow10[k], &r);
    return div32(div32(n, kLimbBase, &r), decimal_pow10[k - 9], &r);
}

inline int digit_count(uint64_t m) {
    if (m == 0)
        return 0;
    int bits = 64 - __builtin_clzll(m);
    int t = (bits * 1233) >> 12;   // floor(log10(2^bits)), one short at most
    return t + (m >= kPow10[t]);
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

// Nonzero when a nibble of w is above 9.
[[gnu::always_inline]] inline uint32_t digits8_invalid(uint32_t w) {
    return ((((w >> 4) & 0x0F0F0F0Fu) + 0x76767676u) | ((w & 0x0F0F0F0Fu) + 0x76767676u)) & 0x80808080u;
}
// Eight packed digits (one a nibble) to their value: pairs, then quadruples, then the whole.
[[gnu::always_inline]] inline uint32_t digits8_value(uint32_t w) {
    uint32_t x = w - 6 * ((w >> 4) & 0x0F0F0F0Fu);
    x -= 156 * ((x >> 8) & 0x00FF00FFu);
    return x - 55536 * (x >> 16);
}

// A magnitude in n limbs of nine digits, the least significant first.
template <int n>
struct Limbs {
    uint32_t limb[n];
};
using Short = Limbs<2>;   // below 10^18: operands, quotients
using Long = Limbs<4>;    // below 10^36: products, sums past 18 digits, scaled stores

template <int n>
inline bool is_zero(const Limbs<n>& m) {
    uint32_t any = 0;
    for (int k = 0; k < n; ++k)
        any |= m.limb[k];
    return any == 0;
}

inline uint64_t value_of(const Short& m) { return uint64_t(m.limb[1]) * kLimbBase + m.limb[0]; }
inline Short short_of(uint64_t m) {   // m < 10^18
    Short r;
    r.limb[1] = divl(uint32_t(m >> 32), uint32_t(m), kLimbBase, &r.limb[0]);
    return r;
}
inline Long long_of(const Short& m) { return Long{{m.limb[0], m.limb[1], 0, 0}}; }

// Reads the plain packed field at a of bytes <= 10 bytes: false when it is not valid packed
// decimal or its value (every nibble but the sign a digit, the pad nibble of an even precision
// included) is not below 10^18. The field is read as big-endian words right-aligned in
// top:hi:lo; nibble k of that is digit k - 1 (nibble 0 the sign).
template <int bytes>
[[gnu::always_inline]] inline bool read_packed(const uint8_t* a, Short& m, bool& negative) {
    uint32_t top = 0, hi = 0, lo;
    if constexpr (bytes == 10) {
        top = uint32_t(a[0]) << 8 | a[1];
        hi = load_be32(a + 2);
    } else if constexpr (bytes == 9) {
        top = a[0];
        hi = load_be32(a + 1);
    } else if constexpr (bytes == 8) {
        hi = load_be32(a);
    } else if constexpr (bytes > 4) {
        hi = load_be32(a) >> (8 * (8 - bytes));
    }
    if constexpr (bytes >= 4)
        lo = load_be32(a + bytes - 4);
    else if constexpr (bytes == 3)
        lo = uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2];
    else if constexpr (bytes == 2)
        lo = uint32_t(a[0]) << 8 | a[1];
    else
        lo = a[0];
    // Nibble 19 (the pad of precision 18) would make it 10^18 or more.
    const uint32_t bad = digits8_invalid(lo >> 4) | digits8_invalid(hi) | digits8_invalid(top) | (top >> 12);
    if ((lo & 0x0F) < 0x0A || bad)
        return false;
    m.limb[0] = digits8_value(lo >> 4 | hi << 28) + ((hi >> 4) & 0x0F) * 100000000u;
    m.limb[1] = digits8_value(hi >> 8 | top << 24) + (top >> 8) * 100000000u;
    negative = is_negative_sign(lo & 0x0F);
    return true;
}

[[gnu::always_inline]] inline bool read_packed(const uint8_t* a, int bytes, Short& m, bool& negative) {
    switch (bytes) {
    case 1: return read_packed<1>(a, m, negative);
    case 2: return read_packed<2>(a, m, negative);
    case 3: return read_packed<3>(a, m, negative);
    case 4: return read_packed<4>(a, m, negative);
    case 5: return read_packed<5>(a, m, negative);
    case 6: return read_packed<6>(a, m, negative);
    case 7: return read_packed<7>(a, m, negative);
    case 8: return read_packed<8>(a, m, negative);
    case 9: return read_packed<9>(a, m, negative);
    default: return read_packed<10>(a, m, negative);
    }
}

// A plain packed operand's value scaled by its shift, when the binary path can hold it.
[[gnu::always_inline]] inline bool load_operand(const uint8_t* record, int k, uint8_t mode, uint16_t desc,
                                                uint8_t* frame, Short& m, bool& negative) {
    const int bytes = desc_precision(desc) / 2 + 1;
    if (desc_kind(desc) != kKindPacked || bytes > 10)
        return false;
    if (!read_packed(plain_address(record, k, mode, desc, frame), bytes, m, negative))
        return false;
    const int s = GETBCDDESCSHIFT(desc);
    if (s > 0) {
        uint64_t v = value_of(m);
        if (s > 18 || v >= kPow10[18 - s])
            return false;
        m = short_of(v * kPow10[s]);
    } else if (s < 0) {
        // A scaling that drops every stored position leaves +0.
        if (-s >= 2 * bytes - 1) {
            m = Short{{0, 0}};
            negative = false;
        } else {
            m = short_of(div_pow10(value_of(m), -s));
        }
    }
    return true;
}

// x + y, both below 10^18; the carry into the third limb, 0 or 1.
inline uint32_t add_limbs(const Short& x, const Short& y, Short& sum) {
    uint32_t lo = x.limb[0] + y.limb[0], hi = x.limb[1] + y.limb[1];
    if (lo >= kLimbBase) {
        lo -= kLimbBase;
        ++hi;
    }
    const uint32_t carry = hi >= kLimbBase;
    sum = Short{{lo, hi - (carry ? kLimbBase : 0)}};
    return carry;
}
// x - y for x >= y.
inline Short subtract_limbs(const Short& x, const Short& y) {
    uint32_t lo = x.limb[0] - y.limb[0], hi = x.limb[1] - y.limb[1];
    if (x.limb[0] < y.limb[0]) {
        lo += kLimbBase;
        --hi;
    }
    return Short{{lo, hi}};
}
inline int compare_limbs(const Short& x, const Short& y) {
    const uint64_t a = uint64_t(x.limb[1]) << 32 | x.limb[0], b = uint64_t(y.limb[1]) << 32 | y.limb[0];
    return a == b ? 0 : (a > b ? 1 : -1);
}

// x * y: one division normalises each column of the limb products.
inline Long multiply(const Short& x, const Short& y) {
    Long m;
    uint64_t c = uint64_t(x.limb[0]) * y.limb[0];
    uint32_t carry = divl(uint32_t(c >> 32), uint32_t(c), kLimbBase, &m.limb[0]);
    c = uint64_t(x.limb[1]) * y.limb[0] + uint64_t(x.limb[0]) * y.limb[1] + carry;
    carry = divl(uint32_t(c >> 32), uint32_t(c), kLimbBase, &m.limb[1]);
    c = uint64_t(x.limb[1]) * y.limb[1] + carry;
    if (c == 0) {
        m.limb[2] = m.limb[3] = 0;
        return m;
    }
    m.limb[3] = divl(uint32_t(c >> 32), uint32_t(c), kLimbBase, &m.limb[2]);
    return m;
}

// m >= 10^k (k >= 0).
template <int n>
inline bool reaches(const Limbs<n>& m, int k) {
    if constexpr (n == 2) {
        return k <= 18 && (uint64_t(m.limb[1]) << 32 | m.limb[0]) >= decimal_short_pow10.key[k];
    } else {
        const int a = k / 9;
        if (a >= n)
            return false;
        uint32_t above = 0;
        for (int j = n - 1; j > a; --j)
            above |= m.limb[j];
        return above != 0 || m.limb[a] >= decimal_pow10[k - 9 * a];
    }
}

// m / 10^s (s >= 1) in place; true when the most significant digit dropped is 5 or more.
template <int n>
inline bool drop_digits(Limbs<n>& m, int s) {
    const int a = s / 9, b = s - 9 * a;
    if (a >= n) {
        const bool half = a == n && b == 0 && m.limb[n - 1] >= 5 * decimal_pow10[8];
        m = Limbs<n>{};
        return half;
    }
    bool half;
    if (b == 0) {
        half = m.limb[a - 1] >= 5 * decimal_pow10[8];
    } else {
        const uint32_t d = decimal_pow10[b];
        uint32_t r = 0;
        for (int k = n - 1; k >= a; --k) {
            const uint64_t t = uint64_t(r) * kLimbBase + m.limb[k];
            m.limb[k] = divl(uint32_t(t >> 32), uint32_t(t), d, &r);
        }
        half = r >= 5 * decimal_pow10[b - 1];
    }
    for (int k = 0; k < n; ++k)
        m.limb[k] = k + a < n ? m.limb[k + a] : 0;
    return half;
}

template <int n>
inline void increment(Limbs<n>& m) {
    for (int k = 0; k < n; ++k) {
        if (++m.limb[k] < kLimbBase)
            return;
        m.limb[k] = 0;
    }
}

// m * 10^s in place; false when the product might not fit.
template <int n>
inline bool scale_up(Limbs<n>& m, int s) {
    const int a = s / 9, b = s - 9 * a;
    int used = n;
    while (used > 0 && m.limb[used - 1] == 0)
        --used;
    if (used == 0)
        return true;
    if (used + a + (b != 0) > n)
        return false;
    if (b != 0) {
        uint32_t carry = 0;
        for (int k = 0; k < used; ++k) {
            const uint64_t t = uint64_t(m.limb[k]) * decimal_pow10[b] + carry;
            carry = divl(uint32_t(t >> 32), uint32_t(t), kLimbBase, &m.limb[k]);
        }
        m.limb[used] = carry;
    }
    for (int k = n - 1; k >= 0; --k)
        m.limb[k] = k >= a ? m.limb[k - a] : 0;
    return true;
}

// m mod 10^p.
template <int n>
inline void cut(Limbs<n>& m, int p) {
    const int a = p / 9;
    if (a >= n)
        return;
    m.limb[a] %= decimal_pow10[p - 9 * a];
    for (int k = a + 1; k < n; ++k)
        m.limb[k] = 0;
}

// A limb as its nine packed digits: the ninth in high, eight in the result.
inline uint32_t packed9(uint32_t t, uint32_t& high) {
    high = t / 100000000u;
    t -= high * 100000000u;
    const uint32_t h = t / 10000;
    return uint32_t(decimal_quadruples.packed[h]) << 16 | decimal_quadruples.packed[t - h * 10000];
}

// Writes m (fewer than 2 * bytes digits) as bytes packed bytes with the sign nibble 0xC or 0xD.
template <int n>
inline void write_packed(uint8_t* out, int bytes, const Limbs<n>& m, bool negative) {
    // The nibbles, the sign first, in words from the least significant (limb k from nibble
    // 9k + 1 on), and a zero word.
    uint32_t w[n + 2] = {negative ? 0x0Du : 0x0Cu};
    for (int k = 0; k < n; ++k) {
        uint32_t ninth;
        const uint32_t eight = packed9(m.limb[k], ninth);
        const int at = 9 * k + 1, word = at / 8, bit = 4 * (at % 8);
        w[word] |= eight << bit;
        w[word + 1] |= (bit ? eight >> (32 - bit) : 0) | ninth << bit;
    }
    // Whole words from the end; the bytes before them in one word at the start.
    const int whole = bytes / 4, head = bytes % 4;
    if (bytes <= 8) {
        if (whole == 0) {
            for (int j = 0; j < head; ++j)
                out[head - 1 - j] = uint8_t(w[0] >> (8 * j));
            return;
        }
        store_be32(out + bytes - 4, w[0]);
        if (head != 0)
            store_be32(out, w[0] >> (8 * head) | w[1] << (32 - 8 * head));
        else if (whole == 2)
            store_be32(out, w[1]);
        return;
    }
    auto word = [&](int i) { return i <= n ? w[i] : 0u; };
    for (int i = 0; i < whole; ++i)
        store_be32(out + bytes - 4 * i - 4, word(i));
    if (head != 0)
        store_be32(out, word(whole - 1) >> (8 * head) | word(whole) << (32 - 8 * head));
}

// Stores m, with negative its sign, into the plain packed operand 1 (desc, target) by the rules
// of STORE_TO_OBJ_ADDRESS; m and negative become the value stored. Returns the loss flag, or -1
// with nothing stored when the scaling goes past the limbs.
template <int n>
inline int store_packed(uint16_t desc, uint8_t mode, Limbs<n>& m, bool& negative, uint8_t* target) {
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
    } else if (s < 0 && !scale_up(m, -s)) {
        return -1;
    }
    const bool lost = p == 0 ? (one || !is_zero(m)) : reaches(m, p);
    if (p == 0 || lost) {
        cut(m, p);
        if (is_zero(m))
            negative = false;
    }
    write_packed(target, p / 2 + 1, m, negative);
    return lost;
}

// The store of a result and its sign, the value of the run.
struct Stored {
    int lost;   // -1: not stored
    int sign;
};
template <int n>
[[gnu::always_inline]] inline Stored store_result(uint16_t desc, uint8_t mode, Limbs<n> m, bool negative,
                                                  uint8_t* target) {
    const int lost = store_packed(desc, mode, m, negative, target);
    return Stored{lost, is_zero(m) ? 0 : (negative ? -1 : 1)};
}

// Lays the division record of the last binary-path division.
void complete_pending_division(Run& run) {
    if (!run.pending)
        return;
    run.pending = false;
    DivisionRecord& d = run.division;
    Signed r = run.pending_remainder;
    d.dividend_sign = r.negative ? -1 : 1;
    int rem_bytes = digit_count(r.magnitude) / 2 + 1;
    write_packed(d.rem_buf, rem_bytes, short_of(r.magnitude), r.negative);
    d.remainder = Work{d.rem_buf, rem_bytes};
    d.ready = 1;
    d.alignment = 1;
    d.factor = 0;
    Signed v = run.pending_divisor;
    int div_bytes = digit_count(v.magnitude) / 2 + 1;
    write_packed(d.divisor_buf, div_bytes, short_of(v.magnitude), v.negative);
    d.divisor = Work{d.divisor_buf, div_bytes};
}

inline bool fast_candidate(uint8_t op, uint8_t mode) {
    if (mode & 0x07)
        return false;
    return (op >= kOpAdd2 && op <= kOpCompare) || op == kOpMove || (op >= kOpAdd3 && op <= kOpDivide3);
}

// Runs the instruction at pc by the binary path and sets ip past it; false, with nothing done,
// when the instruction is not one the binary path can take.
[[gnu::always_inline]] inline bool run_fast(const uint8_t* pc, Light& run, const uint8_t*& ip) {
    const uint8_t op = pc[0];
    const uint8_t mode = pc[1];
    if (!fast_candidate(op, mode))
        return false;
    const uint16_t d1 = rd16(pc + 2), d2 = rd16(pc + 4);
    const bool three = op >= kOpAdd3;
    const uint8_t* record = pc + 8;
    uint8_t* frame = run.frame;
    if (desc_kind(d1) != kKindPacked)
        return false;
    Short left{}, right{};
    bool left_negative = false, right_negative = false;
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
    Long r;              // the result; limbs 2 and 3 are zero unless wide
    bool wide = false;
    bool negative;
    Signed remainder{};
    const uint8_t base = three ? uint8_t(op - 0x40) : op;
    switch (base) {
    case kOpAdd2:
    case kOpSubtract2:
    case kOpCompare: {
        // left + right, left - right, or right - left for the compare.
        if (base == kOpSubtract2)
            right_negative = !right_negative;
        else if (base == kOpCompare)
            left_negative = !left_negative;
        Short sum;
        if (left_negative != right_negative) {
            const int order = compare_limbs(left, right);
            sum = order == 0 ? Short{{0, 0}}
                             : (order > 0 ? subtract_limbs(left, right) : subtract_limbs(right, left));
            negative = order == 0 ? false : (order > 0 ? left_negative : right_negative);
        } else {
            wide = add_limbs(left, right, sum);
            negative = left_negative;
        }
        if (base == kOpCompare) {
            run.last_sign = is_zero(sum) && !wide ? 0 : (negative ? -1 : 1);
            ip = after;
            return true;
        }
        r = Long{{sum.limb[0], sum.limb[1], wide, 0}};
        break;
    }
    case kOpMove:
        r = long_of(right);
        negative = right_negative;
        break;
    case kOpMultiply2:
        r = multiply(left, right);
        wide = (r.limb[2] | r.limb[3]) != 0;
        negative = left_negative != right_negative && !is_zero(r);
        break;
    default: {   // kOpDivide2
        if (is_zero(right))
            return false;
        const uint64_t x = value_of(left), y = value_of(right);
        uint64_t q, rem;
        if (y >> 32) {
            q = x / y;
            rem = x - q * y;
        } else {
            uint32_t r32;
            q = div32(x, uint32_t(y), &r32);
            rem = r32;
        }
        remainder = Signed{left_negative && rem != 0, rem};
        r = long_of(short_of(q));
        negative = left_negative != right_negative && q != 0;
        break;
    }
    }
    uint8_t* target = plain_address(record, 1, mode, d1, frame);
    const Stored stored = wide ? store_result(d1, mode, r, negative, target)
                               : store_result(d1, mode, Short{{r.limb[0], r.limb[1]}}, negative, target);
    if (stored.lost < 0)
        return false;
    if (base == kOpDivide2) {
        // The division record is laid only if a remainder or modulus asks for it.
        run.pending = true;
        run.pending_remainder = remainder;
        run.pending_divisor = Signed{right_negative, value_of(right)};
    }
    run.status |= uint8_t(stored.lost);
    run.last_sign = stored.sign;
    ip = after;
    return true;
}

}  // namespace
}  // namespace plrt::decimal

using namespace plrt::decimal;

namespace {

// The packed path's run: from the instruction at pc on, with the state the binary path left.
// Without binary, no instruction takes the binary path.
template <bool binary>
[[gnu::noinline]] int32_t run_program(const uint8_t* program, const Light& light, const uint8_t** next) {
    Run run;
    static_cast<Light&>(run) = light;
    uint8_t* frame = run.frame;
    run.mask = 0;
    run.refused = false;
    // Before any division the remainder and the divisor copy are +0.
    run.division = DivisionRecord{Work{run.remainder, 1}, 1, 0, 1, 1, Work{run.divisor, 1},
                                  run.remainder, run.divisor};
    run.remainder[0] = 0x0C;
    run.divisor[0] = 0x0C;

    const uint8_t* ip = program;
    for (;;) {
        const uint8_t* pc = ip;
        uint8_t op = pc[0];
        if (op == kOpEnd || op == kOpEndLoss) {
            if (next)
                *next = pc + 1;
            if (op == kOpEndLoss && (run.status & 1))
                return 2;
            return run.last_sign;
        }
        if (op == kOpSignFlags) {
            int s = run.last_sign;
            const char* flags = s < 0 ? "100" : (s == 0 ? "010" : "001");
            uint8_t* base = to_address(rd32(pc + 4));
            for (int i = 0; i < 3; ++i)
                if (pc[1 + i])
                    base[pc[1 + i]] = uint8_t(flags[i]);
            ip = pc + 8;
        } else if (binary && run_fast(pc, run, ip)) {
            // done by the binary path
        } else if (!is_known(op)) {
            // ERROR; when the raise returns, the run goes on after the opcode byte instead of
            // meeting the same opcode again for ever.
            KVAPDSGL(2);
            ip = pc + 1;
        } else {
            uint8_t mode = pc[1];
            uint16_t d1 = rd16(pc + 2), d2 = 0, d3 = 0;
            const uint8_t* record;
            int operands = op >> 6;
            if (operands == 1) {
                record = pc + 4;
            } else {
                d2 = rd16(pc + 4);
                if (operands == 3)
                    d3 = rd16(pc + 6);
                record = pc + 8;
            }
            run.refused = false;
            uint8_t* a1 = GET_OPERAND_ADDRESS(record, 1, mode, d1, frame, run.refused);
            Work v1{}, v2{}, v3{};
            if (loads_operand1(op))
                v1 = LOAD_TO_BUFF(d1, a1, run.operand1);
            if (operands >= 2) {
                uint8_t* a2 = GET_OPERAND_ADDRESS(record, 2, mode, d2, frame, run.refused);
                v2 = LOAD_TO_BUFF(d2, a2, run.operand2);
            }
            if (operands == 3) {
                uint8_t* a3 = GET_OPERAND_ADDRESS(record, 3, mode, d3, frame, run.refused);
                v3 = LOAD_TO_BUFF(d3, a3, run.operand1);
            }
            ip = record;
            if (!run.refused) {
                uint8_t* out = run.result + kFront;
                Work r{};
                bool store = true;
                bool keep_last = false;
                switch (op) {
                case kOpSetMask:
                    run.mask = a1[0];
                    run.status = 0;
                    store = false;
                    keep_last = true;
                    break;
                case kOpIncrement1: r = PACKED_ADD(v1, kPlusOne, out); break;
                case kOpIncrement2: r = PACKED_ADD(v2, kPlusOne, out); break;
                case kOpDecrement1: r = PACKED_SUB(v1, kPlusOne, out); break;
                case kOpDecrement2: r = PACKED_SUB(v2, kPlusOne, out); break;
                case kOpNegate1:
                case kOpNegate2: {
                    r = copy_to(run.result, op == kOpNegate1 ? v1 : v2);
                    if (!is_zero(r)) {
                        uint8_t& last = r.p[r.len - 1];
                        last = uint8_t((last & 0xF0) | (is_negative_sign(last & 0x0F) ? 0x0C : 0x0D));
                    }
                    break;
                }
                case kOpAbsolute1:
                case kOpAbsolute2:
                    r = copy_to(run.result, op == kOpAbsolute1 ? v1 : v2);
                    r.p[r.len - 1] = uint8_t((r.p[r.len - 1] & 0xF0) | 0x0C);
                    break;
                case kOpMove: r = copy_to(run.result, v2); break;
                case kOpRemainder:
                    complete_pending_division(run);
                    COMPUTE_REMAINDER(run.division);
                    r = copy_to(run.result, strip(run.division.remainder));
                    break;
                case kOpModulus: {
                    complete_pending_division(run);
                    COMPUTE_REMAINDER(run.division);
                    Work rem = strip(run.division.remainder);
                    if (KVAPDST(rem) < 0) {
                        Work d = copy_to(run.operand1, run.division.divisor);
                        d.p[d.len - 1] = uint8_t((d.p[d.len - 1] & 0xF0) | 0x0C);
                        r = PACKED_ADD(strip(d), rem, out);
                    } else {
                        r = copy_to(run.result, rem);
                    }
                    break;
                }
                case kOpAdd2: r = PACKED_ADD(v1, v2, out); break;
                case kOpSubtract2: r = PACKED_SUB(v1, v2, out); break;
                case kOpMultiply2: r = PACKED_MUL(v1, v2, out); break;
                case kOpDivide2:
                    run.pending = false;
                    r = PACKED_DIV(v1, v2, out, run.division);
                    break;
                case kOpCompare:
                    r = PACKED_SUB(v2, v1, out);
                    store = false;
                    break;
                case kOpAdd3: r = PACKED_ADD(v3, v2, out); break;
                case kOpSubtract3: r = PACKED_SUB(v3, v2, out); break;
                case kOpMultiply3: r = PACKED_MUL(v3, v2, out); break;
                case kOpDivide3:
                    run.pending = false;
                    r = PACKED_DIV(v3, v2, out, run.division);
                    break;
                default: store = false; keep_last = true; break;
                }
                if (store)
                    run.status |= uint8_t(STORE_TO_OBJ_ADDRESS(d1, mode, r, a1, run.operand2,
                                                               run.result));
                if (!keep_last)
                    run.last_sign = KVAPDST(r);
            }
        }
        if (run.mask && (run.mask & run.status)) {
            run.status = 0;
            KVAPDSGL(4);
        }
    }
}

// A program runs on the binary path for as long as its instructions allow, and on the packed
// path from the first one that does not; without binary, all of it on the packed path.
template <bool binary>
inline int32_t run_decimal_program(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    Light light;   // the pending values are laid by the division that sets pending
    light.frame = frame;
    light.status = 0;
    light.last_sign = 0;
    light.pending = false;
    const uint8_t* ip = program;
    while (binary) {
        const uint8_t op = ip[0];
        if (op == kOpEnd || op == kOpEndLoss) {
            if (next)
                *next = ip + 1;
            return op == kOpEndLoss && (light.status & 1) ? 2 : light.last_sign;
        }
        if (!run_fast(ip, light, ip))
            break;
    }
    return run_program<binary>(ip, light, next);
}

}  // namespace

extern "C" int32_t decimal_run(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    return run_decimal_program<true>(program, frame, next);
}

int32_t plrt::decimal::run_by_packed_path(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    return run_decimal_program<false>(program, frame, next);
}

