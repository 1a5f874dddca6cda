// Shared by the exception tests: the process set-up with the calling thread's exception handler,
// the test program's procedures registered as a module, and a scripted dispatch that works on
// the handler's copy of the block as the condition manager's dispatch does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../service_recorders.h"
#include "core/exceptions/exceptions.h"
#include "core/process/modules.h"
#include "rbcore/services.h"
#include "rt/options.h"

struct ZarRangePair {
    uint32_t start;
    uint32_t trailer;
};
extern "C" const ZarRangePair __start_zar_ranges[];
extern "C" const ZarRangePair __stop_zar_ranges[];

namespace exceptions_test {

inline void load_control_word(uint16_t cw) { asm volatile("fninit\n\tfldcw %0" : : "m"(cw)); }

// The process set-up, the main thread's handler and a module whose ranges are every pair the
// test program laid (code base 0, so the pairs' addresses are their offsets), plus extra pairs.
inline void setup(std::initializer_list<ZarRangePair> extra = {}) {
    static bool done = false;
    if (done)
        return;
    done = true;
    zar2_process_setup();
    load_control_word(0x037F);
    _ZAROPTCB.trap = 1;
    _ZAROPTCB.interrupt = 1;
    ThreadControlBlock* tcb = zar2_current_tcb();
    static uint32_t registration[2];
    tcb->registration_record = registration;
    ASSERT_TRUE(zar2_exception_register_thread(tcb, true));
    const size_t laid = static_cast<size_t>(__stop_zar_ranges - __start_zar_ranges);
    const size_t count = extra.size() + laid;
    auto* mib = static_cast<ModuleInfoBlock*>(std::calloc(1, sizeof(ModuleInfoBlock) + 8 * count));
    mib->code_base = nullptr;
    mib->code_end = reinterpret_cast<uint8_t*>(0xFFFFF000u);
    mib->table_bytes = static_cast<uint32_t>(8 * count);
    size_t i = 0;
    for (size_t k = 0; k < laid; ++k)
        mib->ranges[i++] = ProcedureRange{__start_zar_ranges[k].start, __start_zar_ranges[k].trailer};
    for (const ZarRangePair& p : extra)
        mib->ranges[i++] = ProcedureRange{p.start, p.trailer};
    zar2_add_module(mib, "EXCTEST");
}

// What the scripted dispatch saw, and what its handler does with the handler's copy.
struct Seen {
    ConditionToken token;
    uint32_t resume_address;
    uint32_t resume_frame;
    uint8_t flags;
    uint8_t flags2;
    bool has_x87;
    uint32_t x87_status;
    uint32_t resume_address_after;
};
inline std::vector<Seen> seen;
using Action = bool (*)(ConditionInfoBlock* copy);
inline Action action = nullptr;

// No handler takes the condition: severity 2 or more ends the thread with the message number as
// the enclave's return code (on a terminating thread the condition is left to the platform).
inline bool dispatch_unhandled(ConditionInfoBlock* block) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (block->current_token.severity() < 2 || (tcb && (tcb->flags & kThreadTerminating)))
        return false;
    int32_t rc = block->current_token.value2;
    ConditionToken fc;
    ZARSERC(&rc, &fc);
    _ZAREXTD();
}

// Dispatch as the condition manager does it for one handler of the faulting frame: the handler
// gets a copy, its resume-cursor moves are applied, its resume-state changes taken over.
inline bool scripted_dispatch(ConditionInfoBlock* b) {
    Seen s{};
    s.token = b->current_token;
    s.resume_address = b->resume_address;
    s.resume_frame = b->resume_frame;
    s.flags = b->flags;
    s.flags2 = b->flags2;
    s.has_x87 = b->condition_state->x87 != nullptr;
    if (s.has_x87)
        s.x87_status = b->condition_state->x87->environment[1] & 0xFFFF;
    b->walk_frame = b->resume_frame;
    b->walk_code = b->resume_address;
    ConditionInfoBlock copy = *b;
    MachineState resume = *b->resume_state;
    resume.change_mask = 0;
    copy.resume_state = &resume;
    b->handler_copy = &copy;
    const bool resumed = action && action(&copy);
    zar2_apply_resume_move(b, &copy);
    const uint32_t m = resume.change_mask;
    uint32_t* to = &b->resume_state->eip;
    const uint32_t* from = &resume.eip;
    for (int r = 0; r < 10; ++r)
        if (m & (1u << r))
            to[r] = from[r];
    b->resume_state->change_mask |= m;
    b->handler_copy = nullptr;
    s.resume_address_after = b->resume_address;
    seen.push_back(s);
    if (!resumed)
        return dispatch_unhandled(b);
    return true;
}

struct ScriptedDispatch {
    ExceptionDispatch saved;
    explicit ScriptedDispatch(Action a) : saved(redirect_exception_dispatch(scripted_dispatch)) {
        seen.clear();
        action = a;
    }
    ~ScriptedDispatch() { redirect_exception_dispatch(saved); }
};

// Handler actions.
inline bool resume_in_caller(ConditionInfoBlock*) {
    uint32_t type = 1;
    ConditionToken fc;
    ZARMRCR(&type, &fc);
    return fc.is_success();
}

inline bool resume_past_instruction(ConditionInfoBlock*) {
    ConditionToken fc;
    _ZAR2MOVEEIP(&fc);
    return fc.is_success();
}

}  // namespace exceptions_test
