// ZARSGL: raising a condition from code. The assembly entry (signal_entry.S) has saved the
// caller's registers; here the condition information block is laid in this frame, chained to
// the thread and dispatched. A resumed condition continues at its resume point with the resume
// state's registers; otherwise ZARSGL returns to its caller.
#include <cstring>

#include "conditions/dispatch.h"
#include "exceptions/exceptions.h"
#include "process/termination.h"
#include "rbcore/services.h"
#include "rt/options.h"

void zar2_condition_init(ConditionInfoBlock* b, const ConditionToken& token, MachineState* condition_state,
                         MachineState* resume_state, const MachineState& registers) {
    std::memset(b, 0, sizeof *b);
    b->level = kConditionBlockLevel;
    b->two = kConditionBlockTwo;
    b->current_token = token;
    b->initial_token = token;
    *condition_state = registers;
    *resume_state = registers;
    resume_state->change_mask = 0;
    b->condition_state = condition_state;
    b->resume_state = resume_state;
    b->resume_frame = registers.ebp;
    b->resume_address = registers.eip;
}

void zar2_condition_chain(ConditionInfoBlock* b) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return;
    b->older = tcb->newest_condition;
    tcb->newest_condition = b;
}

void zar2_condition_unchain(ConditionInfoBlock* b) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return;
    for (ConditionInfoBlock** link = &tcb->newest_condition; *link; link = &(*link)->older) {
        if (*link == b) {
            *link = b->older;
            b->older = nullptr;
            return;
        }
    }
}

namespace {

MachineState state_from(const Zar2RegisterBlock& r) {
    MachineState s{};
    s.change_mask = 0x3FF;
    s.eip = r.return_address;
    s.eflags = r.eflags;
    s.eax = r.eax;
    s.ecx = r.ecx;
    s.edx = r.edx;
    s.ebx = r.ebx;
    s.esp = r.stack;
    s.ebp = r.frame;
    s.esi = r.esi;
    s.edi = r.edi;
    return s;
}

// Before the process exists there is nobody to handle a condition: its message is written and
// a condition that would end the thread ends the process with its message number.
void unmanaged(const ConditionToken& token, ConditionToken* feedback) {
    zar2_write_token_message(token);
    int16_t severity = token.value1;
    if (severity >= 4 || (severity >= 2 && !feedback))
        zar2_end_process(static_cast<uint16_t>(token.value2));
    if (feedback)
        *feedback = zar2_ctval(ctv::ZAR0201);
}

}  // namespace

extern "C" void zar2_signal_body(const Zar2RegisterBlock* registers, const ConditionToken* token_address,
                                 void* qualifying_data, ConditionToken* feedback) {
    if (!token_address) {
        // Nothing to raise: the request itself is in error.
        if (feedback)
            *feedback = zar2_ctval(ctv::ZAR0102);
        else
            zar2_signal(zar2_ctval(ctv::ZAR0102));
        return;
    }
    ConditionToken token = *token_address;

    if (token.same_condition(zar2_ctval(ctv::ZAR0460))) {
        zar2_write_token_message(token);
        _ZAROPTCB.msgq += 1000;
        zar2_end_failed_run(token);
    }
    if (!zar2_token_valid(token)) {
        if (feedback) {
            *feedback = zar2_ctval(ctv::ZAR0102);
            return;
        }
        zar2_signal(zar2_ctval(ctv::ZAR0102));
    }

    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb) {
        unmanaged(token, feedback);
        return;
    }

    ConditionInfoBlock block;
    MachineState condition_state, resume_state;
    zar2_condition_init(&block, token, &condition_state, &resume_state, state_from(*registers));
    block.flags = kConditionSignalled;
    block.feedback = feedback;

    if (qualifying_data) {
        ConditionToken with_data = token;
        ConditionToken fc;
        void* data = qualifying_data;
        ZARSQDT(&with_data, &data, &fc);
        if (fc.is_success()) {
            block.current_token = with_data;
            block.initial_token = with_data;
            zar2_instance_mark_in_use(block.current_token);
        } else if (feedback) {
            *feedback = fc;
            return;
        }
    }

    zar2_condition_chain(&block);
    if (zar2_dispatch(&block) == kDispatchResumed) {
        MachineState target = resume_state;
        target.eip = block.resume_address;
        target.ebp = block.resume_frame;
        zar2_load_registers(&target);
    }
    if (feedback)
        *feedback = zar2_ctval(ctv::ZAR0201);
}
