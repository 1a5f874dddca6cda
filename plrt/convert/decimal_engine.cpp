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

struct Run {
    uint8_t* frame;
    uint8_t status;          // bit 0: significant digits lost by a store since the last reset
    uint8_t mask;            // loaded by 0x41
    bool refused;            // an operand of this instruction has no address (see below)
    Work last;               // the last result; always in result[]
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

// Stores the work value v (in scratch-free storage: the run's result buffer) into operand 1;
// v becomes the form the store leaves (scaled, rounded, cut to the precision). Returns 1 when
// significant digits were lost.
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

}  // namespace plrt::decimal

using namespace plrt::decimal;

extern "C" int32_t KVAPDMNP(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    Run run;
    run.frame = frame;
    run.status = 0;
    run.mask = 0;
    run.refused = false;
    run.last = plus_zero_at(run.result + kFront);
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
            return KVAPDST(run.last);
        }
        if (op == kOpSignFlags) {
            int s = KVAPDST(run.last);
            const char* flags = s < 0 ? "100" : (s == 0 ? "010" : "001");
            uint8_t* base = to_address(rd32(pc + 4));
            for (int i = 0; i < 3; ++i)
                if (pc[1 + i])
                    base[pc[1 + i]] = uint8_t(flags[i]);
            ip = pc + 8;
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
                Work r;
                bool store = true;
                switch (op) {
                case kOpSetMask:
                    run.mask = a1[0];
                    run.status = 0;
                    store = false;
                    r = run.last;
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
                    COMPUTE_REMAINDER(run.division);
                    r = copy_to(run.result, strip(run.division.remainder));
                    break;
                case kOpModulus: {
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
                case kOpDivide2: r = PACKED_DIV(v1, v2, out, run.division); break;
                case kOpCompare:
                    r = PACKED_SUB(v2, v1, out);
                    store = false;
                    break;
                case kOpAdd3: r = PACKED_ADD(v3, v2, out); break;
                case kOpSubtract3: r = PACKED_SUB(v3, v2, out); break;
                case kOpMultiply3: r = PACKED_MUL(v3, v2, out); break;
                case kOpDivide3: r = PACKED_DIV(v3, v2, out, run.division); break;
                default: r = run.last; store = false; break;
                }
                if (store)
                    run.status |= uint8_t(STORE_TO_OBJ_ADDRESS(d1, mode, r, a1, run.operand2,
                                                               run.result));
                run.last = r;
            }
        }
        if (run.mask && (run.mask & run.status)) {
            run.status = 0;
            KVAPDSGL(4);
        }
    }
}
