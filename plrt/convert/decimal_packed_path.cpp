// The packed path of the decimal engine: one instruction on work values, packed strings in the
// run's work buffers, through the packed arithmetic. It takes every instruction: all operand
// kinds, subscripted operands, any length and shift; the binary path takes the commonest ones
// first and leaves the rest here.
#include "convert/decimal_run.h"

namespace plrt::decimal {
namespace {

// Recognizes zero only in its one-byte form, with either sign (0x0C or 0x0D); the operands tested
// here were stripped by LOAD_TO_BUFF.
inline bool is_zero(Work v) {
    return v.len == 1 && (v.p[0] & 0xF0) == 0;
}

// The forms that load operand 1 as well as taking its address.
constexpr bool loads_operand1(uint8_t op) {
    // The range covers 0x81 to 0x85, where operand 1 is also a source. From 0x86 on, two-operand
    // forms only write it, and remainder and modulus work from the division kept in the run.
    return op == kOpIncrement1 || op == kOpDecrement1 || op == kOpNegate1 || op == kOpAbsolute1 ||
           (op >= kOpAdd2 && op <= kOpCompare);
}

}  // namespace

void run_packed(const uint8_t* pc, Run& run, const uint8_t*& ip) {
    const uint8_t op = pc[0];
    uint8_t* frame = run.frame;
    uint8_t mode = pc[1];
    uint16_t d1 = rd16(pc + 2), d2 = 0, d3 = 0;
    const uint8_t* record;
    // The top two opcode bits give the operand count: 0x46 gives 1, 0x88 gives 2, 0xC1 gives 3.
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
    // Records vary in length and each call advances record past its own, so operands must be
    // resolved in the order 1, 2, 3.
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
        // Operand 3 can take operand 1's buffer because no three-operand opcode loads operand 1.
        v3 = LOAD_TO_BUFF(d3, a3, run.operand1);
    }
    // Set before the refusal check, so a refused instruction is stepped over with its target,
    // status and last sign unchanged.
    ip = record;
    if (run.refused)
        return;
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
        // Zero keeps its sign nibble, so negating +0 does not produce a negative zero; 0x5C
        // becomes 0x5D.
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
        // The dividend and divisor come from an earlier divide instruction, so a division still
        // pending must be completed before its remainder is computed.
        complete_binary_division(run);
        COMPUTE_REMAINDER(run.division);
        r = copy_to(run.result, strip(run.division.remainder));
        break;
    case kOpModulus: {
        complete_binary_division(run);
        COMPUTE_REMAINDER(run.division);
        Work rem = strip(run.division.remainder);
        // A negative remainder is raised by the divisor's absolute value: remainder -1 with
        // divisor 3 gives 2. The sign is changed on a copy, leaving the kept divisor intact.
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
        // Drops any earlier pending division, so a following remainder or modulus uses this one.
        run.binary_division.pending = false;
        r = PACKED_DIV(v1, v2, out, run.division);
        break;
    case kOpCompare:
        // The sign is that of operand 2 minus operand 1: 3 compared with 5 gives 1.
        r = PACKED_SUB(v2, v1, out);
        store = false;
        break;
    case kOpAdd3: r = PACKED_ADD(v3, v2, out); break;
    case kOpSubtract3: r = PACKED_SUB(v3, v2, out); break;
    case kOpMultiply3: r = PACKED_MUL(v3, v2, out); break;
    case kOpDivide3:
        run.binary_division.pending = false;
        r = PACKED_DIV(v3, v2, out, run.division);
        break;
    default: store = false; keep_last = true; break;
    }
    // Loss of digits accumulates in status until the next set-mask instruction. Operand 2's buffer
    // is free for rounding by now.
    if (store)
        run.status |= uint8_t(STORE_TO_OBJ_ADDRESS(d1, mode, r, a1, run.operand2, run.result));
    // The store has already cut r to the target's precision, so 300 stored with precision 2 leaves
    // 00 and a sign of 0.
    if (!keep_last)
        run.last_sign = KVAPDST(r);
}

}  // namespace plrt::decimal
