// The walk from a procedure without a standard frame to its caller, from a machine state at its
// first instruction (nothing of its own pushed yet), in its body (its frame and saved registers
// laid) and at its return instructions (all of it taken off again): every way the core works out
// the caller (the dispatch's cursor, _ZAR2WALK, the resume and goto walk, and the return that
// reloads the saved registers) reaches the calling procedure and its ON-unit, with the right
// stack pointer and registers.
#include <cstdint>

#include "../exceptions/exceptions_support.h"
#include "core/exceptions/frames.h"
#include "core/stack/walk.h"

extern "C" {
extern const uint8_t walk_ns_plain[], walk_ns_plain_body[], walk_ns_plain_pop_ret[], walk_ns_plain_leave[];
extern const uint8_t walk_ns_saving[], walk_ns_saving_body[], walk_ns_saving_leave[];
extern const uint8_t walk_ns_back_plain[], walk_ns_back_saving[], walk_ns_on_unit[];
extern const ProcedureTrailer walk_ns_caller_trailer, walk_ns_plain_trailer, walk_ns_saving_trailer;
}

namespace {

using exceptions_test::setup;

constexpr uint32_t kPoison = 0x00000010;   // an address in no procedure
constexpr uint32_t kStateEbx = 0x0B0B0B0B, kStateEdi = 0x0D0D0D0D, kStateEsi = 0x05050505;
constexpr uint32_t kSavedEbx = 0x1B1B1B1B, kSavedEdi = 0x1D1D1D1D, kSavedEsi = 0x15151515;
constexpr int kFrameWord = 56;    // the caller's frame pointer: stack + 4 * kFrameWord
constexpr int kReturnWord = 40;   // the slot of the return address into the caller

uint32_t at(const uint8_t* code, int offset = 0) { return reinterpret_cast<uint32_t>(code) + offset; }

struct Case {
    const char* name;
    uint32_t eip;
    uint8_t opcode;       // the byte at eip, 0 for any
    uint32_t own_bytes;   // what the procedure has on the stack below its return address
    const ProcedureTrailer* trailer;
    uint32_t back;
};

TEST(NonstandardWalk, EveryWalkReachesTheCallerAtTheFirstInstructionInTheBodyAndAtTheReturn) {
    setup();
    // The plain one leaves by "addl $44, %esp" (3 bytes) and ret; the saving one by "addl $12,
    // %esp" and three pops (6 bytes) and ret.
    const Case cases[] = {
        {"plain first instruction", at(walk_ns_plain), 0, 0, &walk_ns_plain_trailer, at(walk_ns_back_plain)},
        {"plain body", at(walk_ns_plain_body), 0, 44, &walk_ns_plain_trailer, at(walk_ns_back_plain)},
        {"plain ret", at(walk_ns_plain_leave, 3), 0xC3, 0, &walk_ns_plain_trailer, at(walk_ns_back_plain)},
        {"plain ret with a count", at(walk_ns_plain_pop_ret), 0xC2, 0, &walk_ns_plain_trailer, at(walk_ns_back_plain)},
        {"saving first instruction", at(walk_ns_saving), 0, 0, &walk_ns_saving_trailer, at(walk_ns_back_saving)},
        {"saving body", at(walk_ns_saving_body), 0, 24, &walk_ns_saving_trailer, at(walk_ns_back_saving)},
        {"saving ret", at(walk_ns_saving_leave, 6), 0xC3, 0, &walk_ns_saving_trailer, at(walk_ns_back_saving)},
    };
    ThreadControlBlock* tcb = zar2_current_tcb();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.opcode) {
            ASSERT_EQ(*reinterpret_cast<const uint8_t*>(k.eip), k.opcode);
        }
        // The stack as the procedure has it there: the caller's frame, the return address, and
        // below it (in the body) the saved registers and the fixed frame; every other word is an
        // address in no procedure.
        alignas(16) uint32_t stack[64];
        for (uint32_t& w : stack)
            w = kPoison;
        stack[kFrameWord] = 0;   // the oldest frame
        stack[kReturnWord] = k.back;
        const bool saving = k.trailer == &walk_ns_saving_trailer;
        if (saving && k.own_bytes) {
            stack[kReturnWord - 1] = kSavedEbx;
            stack[kReturnWord - 2] = kSavedEdi;
            stack[kReturnWord - 3] = kSavedEsi;
        }
        const uint32_t frame = reinterpret_cast<uint32_t>(&stack[kFrameWord]);
        const uint32_t slot = reinterpret_cast<uint32_t>(&stack[kReturnWord]);
        MachineState state{};
        state.eip = k.eip;
        state.esp = slot - k.own_bytes;
        state.ebp = frame;
        state.ebx = kStateEbx;
        state.edi = kStateEdi;
        state.esi = kStateEsi;
        ConditionInfoBlock block{};
        block.resume_frame = frame;
        block.resume_address = k.eip;
        block.resume_state = &state;
        ConditionInfoBlock* const newest = tcb->newest_condition;
        tcb->newest_condition = &block;

        EXPECT_EQ(zar2_nonstandard_return_slot(state, k.trailer), slot);

        Zar2WalkCursor c{};
        zar2_cursor_at(tcb, &c, frame, k.eip);
        EXPECT_EQ(c.trailer, k.trailer);
        EXPECT_TRUE(zar2_walk_next_frame(tcb, &c));
        EXPECT_EQ(c.frame, frame);
        EXPECT_EQ(c.code, k.back);
        EXPECT_EQ(c.trailer, &walk_ns_caller_trailer);
        if (c.trailer) {
            EXPECT_EQ(c.trailer->handler, walk_ns_on_unit);
        }

        uint32_t f = frame, code = k.eip, caller_frame = 0, caller_code = 0;
        ProcedureTrailer* caller_trailer = nullptr;
        _ZAR2WALK(&f, &code, &caller_frame, &caller_code, &caller_trailer);
        EXPECT_EQ(caller_frame, frame);
        EXPECT_EQ(caller_code, k.back);
        EXPECT_EQ(caller_trailer, &walk_ns_caller_trailer);

        WalkPoint p{frame, k.eip};
        EXPECT_TRUE(zar2_walk_to_caller(p));
        EXPECT_EQ(p.frame, frame);
        EXPECT_EQ(p.code, k.back);

        // The return: past the return address; the saved registers come back from the stack
        // only where they are on it, else the state's own stay.
        MachineState after{};
        after.ebx = kStateEbx;
        after.edi = kStateEdi;
        after.esi = kStateEsi;
        zar2_return_from_nonstandard(state, k.trailer, &after);
        EXPECT_EQ(after.esp, slot + 4);
        const bool reloaded = saving && k.own_bytes;
        EXPECT_EQ(after.ebx, reloaded ? kSavedEbx : kStateEbx);
        EXPECT_EQ(after.edi, reloaded ? kSavedEdi : kStateEdi);
        EXPECT_EQ(after.esi, reloaded ? kSavedEsi : kStateEsi);
        EXPECT_EQ(after.change_mask, kMaskEsp | (reloaded ? kMaskEbx | kMaskEdi | kMaskEsi : 0u));

        tcb->newest_condition = newest;
    }
}

}  // namespace
