// KVAPDMNP: the interpreter of decimal programs. KVAPDBCD (decimal_entry.S) calls it for
// compiled code with the program that follows the call; the library's own decimal steps call
// it with programs of their own. All state of a run lives in the run's frame, so the engine is
// re-entrant (an ON-unit entered from a condition raised here may run decimal programs).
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
    bool indexed = mode & (1u << (k - 1));
    bool indirect = mode & (1u << (k + 3));
    bool frame_relative = desc & kDescFrameRelative;
    if (!indexed) {
        uint32_t word = rd32(record);
        record += 4;
        uint8_t* location = frame_relative ? frame + int32_t(word) : to_address(word);
        return indirect ? to_address(rd32(location)) : location;
    }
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

// The binary path. Most programs work on short operands: when every operand of an add,
// subtract, multiply, divide, compare or move is a plain packed value of at most 17 digits and
// the loaded values and the result stay below 10^18, the instruction runs on 64-bit binary
// magnitudes with the same rules of signs, scaling, rounding and truncation as the packed path
// above. Whatever falls outside (indexed operands, other kinds, invalid data, a zero divisor,
// longer values) goes the packed path; nothing is written before that choice is made.
namespace {

constexpr uint64_t kPow10[19] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull,
};
constexpr uint64_t kFastLimit = 1000000000000000000ull;   // 10^18

// n / d for d below 2^32, with two 32-bit divisions.
inline uint64_t div32(uint64_t n, uint32_t d, uint32_t* remainder) {
    uint32_t hi = uint32_t(n >> 32), lo = uint32_t(n);
    uint32_t qh = 0, r = hi;
    if (hi >= d) {
        qh = hi / d;
        r = hi - qh * d;
    }
    uint32_t ql;
    asm("divl %4" : "=a"(ql), "=d"(r) : "a"(lo), "d"(r), "rm"(d));
    *remainder = r;
    return uint64_t(qh) << 32 | ql;
}

// n / 10^k for k <= 18.
inline uint64_t div_pow10(uint64_t n, int k) {
    uint32_t r;
    if (k <= 9)
        return div32(n, uint32_t(kPow10[k]), &r);
    return div32(div32(n, 1000000000u, &r), uint32_t(kPow10[k - 9]), &r);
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

// Eight packed digits (one a nibble) to their value, pairs, then quadruples, then the whole.
inline uint32_t digits8_value(uint32_t w) {
    uint32_t x = ((w >> 4) & 0x0F0F0F0Fu) * 10 + (w & 0x0F0F0F0Fu);
    x = ((x >> 8) & 0x00FF00FFu) * 100 + (x & 0x00FF00FFu);
    return (x >> 16) * 10000 + (x & 0xFFFFu);
}
// Nonzero when a nibble of w is above 9.
inline uint32_t digits8_invalid(uint32_t w) {
    return ((((w >> 4) & 0x0F0F0F0Fu) + 0x76767676u) | ((w & 0x0F0F0F0Fu) + 0x76767676u)) & 0x80808080u;
}

// Reads a plain packed operand of p <= 17 digits: false when it is not valid packed decimal.
// The bytes are read as big-endian words, the last eight right-aligned in hi:lo, a ninth in top;
// every nibble but the sign is a digit (the pad nibble of an even precision included).
inline bool fast_load(const uint8_t* a, int p, Signed& v) {
    const int bytes = p / 2 + 1;
    uint32_t top = 0, hi = 0, lo;
    switch (bytes) {
    case 9: top = a[0]; hi = load_be32(a + 1); lo = load_be32(a + 5); break;
    case 8: hi = load_be32(a); lo = load_be32(a + 4); break;
    case 7: case 6: case 5:
        hi = load_be32(a) >> (8 * (8 - bytes));
        lo = load_be32(a + bytes - 4);
        break;
    case 4: lo = load_be32(a); break;
    default:
        lo = 0;
        for (int i = 0; i < bytes; ++i)
            lo = lo << 8 | a[i];
        break;
    }
    if ((lo & 0x0F) < 0x0A)
        return false;
    const uint32_t low8 = lo >> 4 | hi << 28;      // the units digit and seven more
    const uint32_t high8 = hi >> 4 | top << 28;    // the eight above them
    const uint32_t first = top >> 4;               // the seventeenth
    if (digits8_invalid(low8) | digits8_invalid(high8) | (first > 9))
        return false;
    v.magnitude = uint64_t(digits8_value(high8)) * 100000000u + digits8_value(low8);
    if (first)
        v.magnitude += uint64_t(first) * 10000000000000000ull;
    v.negative = is_negative_sign(lo & 0x0F);
    return true;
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

// A value below 10^8 as eight packed digits.
inline uint32_t packed8(uint32_t t) {
    const uint32_t h = t / 10000;
    return uint32_t(kQuadruples.packed[h]) << 16 | kQuadruples.packed[t - h * 10000];
}

// Writes m (below 10^18) as bytes packed bytes with the sign nibble.
inline void fast_write(uint8_t* out, int bytes, uint64_t m, bool negative) {
    uint32_t lo, mid = 0, top = 0;
    if (m < 100000000u) {
        lo = uint32_t(m);
    } else {
        const uint64_t q = div32(m, 100000000u, &lo);
        if (q < 100000000u)
            mid = uint32_t(q);
        else
            top = uint32_t(div32(q, 100000000u, &mid));
    }
    const uint32_t pl = packed8(lo), pm = packed8(mid), pt = kQuadruples.packed[top];
    // The nibbles: top's two digits, mid's eight, lo's eight, the sign; twenty with a leading 0.
    uint8_t digits[10];
    const uint32_t w_top = pt << 4 | pm >> 28;
    digits[0] = uint8_t(w_top >> 8);
    digits[1] = uint8_t(w_top);
    store_be32(digits + 2, pm << 4 | pl >> 28);
    store_be32(digits + 6, pl << 4 | (negative ? 0x0Du : 0x0Cu));
    if (bytes <= 10) {
        std::memcpy(out, digits + 10 - bytes, bytes);
    } else {
        std::memset(out, 0, bytes - 10);
        std::memcpy(out + bytes - 10, digits, 10);
    }
}

inline Signed fast_add(Signed x, Signed y) {
    if (x.negative == y.negative)
        return Signed{x.negative, x.magnitude + y.magnitude};
    if (x.magnitude == y.magnitude)
        return Signed{false, 0};
    return x.magnitude > y.magnitude ? Signed{x.negative, x.magnitude - y.magnitude}
                                     : Signed{y.negative, y.magnitude - x.magnitude};
}

inline int fast_sign(Signed v) {
    return v.magnitude == 0 ? 0 : (v.negative ? -1 : 1);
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
    fast_write(d.rem_buf, rem_bytes, r.magnitude, r.negative);
    d.remainder = Work{d.rem_buf, rem_bytes};
    d.ready = 1;
    d.alignment = 1;
    d.factor = 0;
    Signed v = run.pending_divisor;
    int div_bytes = digit_count(v.magnitude) / 2 + 1;
    fast_write(d.divisor_buf, div_bytes, v.magnitude, v.negative);
    d.divisor = Work{d.divisor_buf, div_bytes};
}

bool fast_candidate(uint8_t op, uint8_t mode) {
    if (mode & 0x07)
        return false;
    return (op >= kOpAdd2 && op <= kOpCompare) || op == kOpMove || (op >= kOpAdd3 && op <= kOpDivide3);
}

// A plain packed operand's value scaled by its shift, when the binary path can hold it.
inline bool fast_operand(const uint8_t* record, int k, uint8_t mode, uint16_t desc, uint8_t* frame,
                         Signed& v) {
    if (desc_kind(desc) != kKindPacked)
        return false;
    int p = desc_precision(desc), s = GETBCDDESCSHIFT(desc);
    if (p > 17 || s < 0 || p + s > 18)
        return false;
    uint32_t word = rd32(record);
    uint8_t* location = (desc & kDescFrameRelative) ? frame + int32_t(word) : to_address(word);
    if (mode & (1u << (k + 3)))
        location = to_address(rd32(location));
    if (!fast_load(location, p, v))
        return false;
    if (s != 0)
        v.magnitude *= kPow10[s];
    return true;
}

// Stores v into the plain packed operand 1 with the packed path's rules; returns the loss flag
// and leaves v as stored. Shifts the binary form cannot follow go through the packed store.
// The packed store of a value the binary form cannot scale, with work buffers of its own.
[[gnu::noinline]] int store_by_packed_path(uint16_t desc, uint8_t mode, Signed& v, int nd, uint8_t* target) {
    alignas(16) uint8_t result[kWorkBytes];
    alignas(16) uint8_t scratch[kWorkBytes];
    uint8_t* w = result + kFront;
    int bytes = nd / 2 + 1;
    fast_write(w, bytes, v.magnitude, v.negative);
    Work r{w, bytes};
    int loss = STORE_TO_OBJ_ADDRESS(desc, mode, r, target, scratch, result);
    v.negative = KVAPDST(r) < 0;
    v.magnitude = KVAPDST(r) != 0;
    return loss;
}

int fast_store(uint16_t desc, uint8_t mode, Signed& v, uint8_t* target) {
    int p = desc_precision(desc);
    int s = GETBCDDESCSHIFT(desc);
    uint64_t m = v.magnitude;
    int nd = digit_count(m);
    int positions = 2 * (nd / 2 + 1) - 1;
    bool special = false;
    bool round = false;
    uint64_t rounded = 0;
    if ((mode & kModeRound) && s >= 1 && s <= positions) {
        uint64_t q1 = s > 1 ? div_pow10(m, s - 1) : m;
        uint32_t digit;
        rounded = div32(q1, 10, &digit);
        round = digit >= 5;
    }
    if (round && s < positions) {
        m = rounded + 1;
    } else if (round) {
        m = 1;
        special = true;
    } else if (s > positions || s == positions) {
        // Every digit dropped: +0 (an oversized shift counts one significant digit).
        v.negative = false;
        m = 0;
        special = s > positions;
    } else if (s > 0) {
        m = div_pow10(m, s);
    } else if (s < 0) {
        if (-s > 18 || m >= kFastLimit / kPow10[-s])
            return store_by_packed_path(desc, mode, v, nd, target);
        m *= kPow10[-s];
    }
    int n = special ? 1 : digit_count(m);
    int stored_digits = digit_count(m);
    if (p < 2 * (stored_digits / 2 + 1) - 1) {
        if (p < 18)
            m %= kPow10[p];
        if (v.negative && m == 0)
            v.negative = false;
    }
    v.magnitude = m;
    fast_write(target, p / 2 + 1, m, v.negative);
    return n > p ? 1 : 0;
}

}  // namespace

// Runs the instruction at pc by the binary path and sets ip past it; false, with nothing done,
// when the instruction is not one the binary path can take.
bool run_fast(const uint8_t* pc, Light& run, const uint8_t*& ip) {
    uint8_t op = pc[0];
    uint8_t mode = pc[1];
    uint16_t d1 = rd16(pc + 2), d2 = rd16(pc + 4);
    bool three = op >= kOpAdd3;
    const uint8_t* record = pc + 8;
    uint8_t* frame = run.frame;
    if (desc_kind(d1) != kKindPacked)
        return false;
    Signed left{}, right{};
    if (three) {
        uint16_t d3 = rd16(pc + 6);
        if (!fast_operand(record + 4, 2, mode, d2, frame, right) ||
            !fast_operand(record + 8, 3, mode, d3, frame, left))
            return false;
        ip = record + 12;
    } else {
        if (op != kOpMove && !fast_operand(record, 1, mode, d1, frame, left))
            return false;
        if (!fast_operand(record + 4, 2, mode, d2, frame, right))
            return false;
        ip = record + 8;
    }
    Signed r;
    uint8_t base = three ? uint8_t(op - 0x40) : op;
    switch (base) {
    case kOpAdd2: r = fast_add(left, right); break;
    case kOpSubtract2: r = fast_add(left, Signed{!right.negative, right.magnitude}); break;
    case kOpCompare:
        run.last_sign = fast_sign(fast_add(right, Signed{!left.negative, left.magnitude}));
        return true;
    case kOpMove: r = right; break;
    case kOpMultiply2:
        if (left.magnitude == 0 || right.magnitude == 0) {
            r = Signed{false, 0};
        } else {
            uint64_t product;
            if ((left.magnitude | right.magnitude) >> 32) {
                if (digit_count(left.magnitude) + digit_count(right.magnitude) > 18)
                    return false;
                product = left.magnitude * right.magnitude;
            } else {
                product = uint64_t(uint32_t(left.magnitude)) * uint32_t(right.magnitude);
            }
            if (product >= kFastLimit)
                return false;
            r = Signed{left.negative != right.negative, product};
        }
        break;
    case kOpDivide2: {
        if (right.magnitude == 0)
            return false;
        uint64_t q, rem;
        if (right.magnitude >> 32) {
            q = left.magnitude / right.magnitude;
            rem = left.magnitude - q * right.magnitude;
        } else {
            uint32_t r32;
            q = div32(left.magnitude, uint32_t(right.magnitude), &r32);
            rem = r32;
        }
        // The division record is laid only if a remainder or modulus asks for it.
        run.pending = true;
        run.pending_remainder = Signed{left.negative && rem != 0, rem};
        run.pending_divisor = right;
        r = Signed{left.negative != right.negative && q != 0, q};
        break;
    }
    default:
        return false;
    }
    if (r.magnitude >= kFastLimit)
        return false;   // a sum of two 18-digit values: the packed path takes it
    uint32_t word = rd32(record);
    uint8_t* location = (d1 & kDescFrameRelative) ? frame + int32_t(word) : to_address(word);
    if (mode & 0x10)
        location = to_address(rd32(location));
    run.status |= uint8_t(fast_store(d1, mode, r, location));
    run.last_sign = fast_sign(r);
    return true;
}

}  // namespace plrt::decimal

using namespace plrt::decimal;

namespace {

// The packed path's run: from the instruction at pc on, with the state the binary path left.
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
        } else if (fast_candidate(op, pc[1]) && run_fast(pc, run, ip)) {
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

}  // namespace

// A program runs on the binary path for as long as its instructions allow, and on the packed
// path from the first one that does not.
extern "C" int32_t KVAPDMNP(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    Light light;   // the pending values are laid by the division that sets pending
    light.frame = frame;
    light.status = 0;
    light.last_sign = 0;
    light.pending = false;
    const uint8_t* ip = program;
    for (;;) {
        const uint8_t op = ip[0];
        if (op == kOpEnd || op == kOpEndLoss) {
            if (next)
                *next = ip + 1;
            return op == kOpEndLoss && (light.status & 1) ? 2 : light.last_sign;
        }
        const uint8_t* after;
        if (!fast_candidate(op, ip[1]) || !run_fast(ip, light, after))
            return run_program(ip, light, next);
        ip = after;
    }
}
