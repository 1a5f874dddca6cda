// The condition of a processor exception, on the faulting thread's own stack: the trampoline
// enters here with the condition the handler laid and the interrupted x87 state saved in it. It
// attaches the x87 save area of an x87 exception, chains the block, runs attention processing
// for a signal and then the dispatch, and loads the registers (and the x87 state) of the
// resumption when the condition resumes.
#include <cstring>

#include "conditions/dispatch.h"
#include "exceptions/exceptions.h"
#include "rbcore/services.h"

namespace {

bool is_x87(uint32_t n) {
    return n >= velmar::kXcptFloatDenormalOperand && n <= velmar::kXcptFloatUnderflow;
}

void unchain(ThreadControlBlock* tcb, ConditionInfoBlock* block) {
    for (ConditionInfoBlock** link = &tcb->newest_condition; *link; link = &(*link)->older) {
        if (*link == block) {
            *link = block->older;
            return;
        }
    }
}

void free_x87(ConditionInfoBlock* block) {
    if (block->condition_state && block->condition_state->x87) {
        void* p = block->condition_state->x87;
        block->condition_state->x87 = nullptr;
        block->flags &= ~kConditionX87Attached;
        ZARFRST(&p, nullptr);
    }
}

// The registers of the fault, as the thread had them.
void fault_registers(const velmar::ContextRecord& c, MachineState* out) {
    out->change_mask = 0x3FF;
    out->eip = c.eip;
    out->eflags = c.eflags;
    out->eax = c.eax;
    out->ecx = c.ecx;
    out->edx = c.edx;
    out->ebx = c.ebx;
    out->esp = c.esp;
    out->ebp = c.ebp;
    out->esi = c.esi;
    out->edi = c.edi;
    out->x87 = nullptr;
}

// The platform's default for an exception that nobody resumes: the process ends by it.
[[noreturn]] void continue_search(const velmar::ExceptionReport& report) {
    zar2_exception_default_action(report);
}

// The resumption: the registers and the x87 state of the image. A call that does not return, so
// that the sanitizer's run time unpoisons the stack of the frames it leaves.
[[noreturn]] void resume(const MachineState* image) { zar2_load_registers(image); }

MachineState* raise_condition(ExceptionFrame* f) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    ConditionInfoBlock* block = &f->block;

    if (is_x87(f->report.number)) {
        void* area = nullptr;
        ConditionToken fc;
        _ZAR2GTST(kHeapThread, sizeof(X87ConditionArea), &area, 0, &fc);
        if (fc.is_success() && area) {
            auto* x = static_cast<X87ConditionArea*>(area);
            std::memcpy(&x->fault, f->context.x87_environment, sizeof(X87SaveArea));
            x->resume = f->resume_state.x87;
            f->condition_state.x87 = &x->fault;
            block->flags |= kConditionX87Attached;
        }
    }
    block->older = tcb->newest_condition;
    tcb->newest_condition = block;

    if (f->report.number == velmar::kXcptSignal) {
        const int kind = f->signal_number == velmar::kSignalInterrupt ? 1
                         : f->signal_number == velmar::kSignalBreak   ? 2
                                                                      : 3;
        ConditionToken token{};
        switch (zar2_attention_process(kind, &token)) {
        case AttentionAnswer::kGoOn:
            unchain(tcb, block);
            fault_registers(f->context, &f->image);
            f->image.x87 = &f->unit;
            return &f->image;
        case AttentionAnswer::kEnd:
            unchain(tcb, block);
            zar2_attention_end();
        case AttentionAnswer::kToken:
            block->current_token = block->initial_token = token;
            break;
        }
    }

    if (!zar2_exception_dispatch(block)) {
        free_x87(block);
        unchain(tcb, block);
        continue_search(f->report);
    }

    // Resume: EIP and EBP from the resume point, every other register the resume state changed
    // from the resume state, the rest as at the fault.
    fault_registers(f->context, &f->image);
    const MachineState& r = *block->resume_state;
    f->image.eip = block->resume_address;
    f->image.ebp = block->resume_frame;
    const uint32_t m = r.change_mask;
    if (m & kMaskEflags) f->image.eflags = r.eflags;
    if (m & kMaskEax) f->image.eax = r.eax;
    if (m & kMaskEcx) f->image.ecx = r.ecx;
    if (m & kMaskEdx) f->image.edx = r.edx;
    if (m & kMaskEbx) f->image.ebx = r.ebx;
    if (m & kMaskEsp) f->image.esp = r.esp;
    if (m & kMaskEsi) f->image.esi = r.esi;
    if (m & kMaskEdi) f->image.edi = r.edi;
    // The x87 state as the handlers left it for the resumption (the interrupted one otherwise).
    f->image.x87 = r.x87;
    // The condition ends with the resumption (the dispatch has ended it when it resumed through
    // its own end of condition; a block still chained goes now, since its frame is left).
    free_x87(block);
    unchain(tcb, block);
    return &f->image;
}

}  // namespace

extern "C" void zar2_exception_raise(ExceptionFrame* f) { resume(raise_condition(f)); }

// A thread whose stack was exhausted continues here, in its overflow area.
extern "C" void zar2_stack_overflow_end() {
    zar2_write_token_message(zar2_ctval(ctv::ZAR3299));
    int32_t rc = 10002;
    ConditionToken fc;
    ZARSERC(&rc, &fc);
    _ZAREXTD();
}
