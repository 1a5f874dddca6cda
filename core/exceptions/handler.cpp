// The thread's exception handler. It runs in the platform's signal context, on the thread's
// alternate stack: it takes the exception's token, lays the condition (block, both machine
// states and the context as the fault left it) on the thread's own stack below the fault's stack
// pointer, and continues the thread in the dispatch trampoline there. The dispatch itself runs
// outside the signal, with the thread's normal signal mask, so that a fault in a handler is a
// condition of its own, and on an empty x87 unit: the trampoline keeps the interrupted
// computation's x87 state in the laid condition until the resumption. Nothing here allocates or
// uses the FPU.
#include <cstring>
#include <initializer_list>

#include "exceptions/exceptions.h"
#include "rbcore/services.h"
#include "rt/options.h"

extern "C" void zar2_exception_trampoline();
extern "C" void zar2_stack_overflow_landing();

namespace {

// x87 status bits that the handler clears in the state the thread gets back: the exception
// flags, stack fault, error summary and busy.
constexpr uint32_t kX87ClearedStatus = 0x80FF;
constexpr uint32_t kEflagsDirection = 0x400;
// The dispatch and the overflow landing run as C++, with the direction flag and the alignment
// check off; the states of the condition keep the flags of the fault for the resumption.
constexpr uint32_t kEflagsAlignmentCheck = 0x40000;
constexpr uint32_t kEflagsForCxx = kEflagsDirection | kEflagsAlignmentCheck;
// Room left between the fault's stack pointer and the laid condition.
constexpr uint32_t kStackGap = 128;

bool is_x87(uint32_t n) {
    return n >= velmar::kXcptFloatDenormalOperand && n <= velmar::kXcptFloatUnderflow;
}

}  // namespace

int zar2_exception_token_index(const velmar::ExceptionReport& report, uint32_t cw, uint32_t sw) {
    cw &= 0xFFFF;
    sw &= 0xFFFF;
    switch (report.number) {
    case velmar::kXcptSignal:
        if (report.info[0] == velmar::kSignalInterrupt)
            return ctv::ZAR3397;
        if (report.info[0] == velmar::kSignalBreak)
            return ctv::ZAR3398;
        return ctv::ZAR3399;
    case velmar::kXcptIntegerDivideByZero: return ctv::ZAR3209;
    case velmar::kXcptIntegerOverflow: return ctv::ZAR3208;
    case velmar::kXcptArrayBoundsExceeded: return ctv::ZAR3207;
    case velmar::kXcptIllegalInstruction:
    case velmar::kXcptPrivilegedInstruction:
    case velmar::kXcptInvalidLockSequence: return ctv::ZAR3201;
    case velmar::kXcptFloatStackCheck: return (sw & 0x0200) ? ctv::ZAR3216 : ctv::ZAR3217;
    case velmar::kXcptAccessViolation:
    case velmar::kXcptDatatypeMisalignment: return ctv::ZAR3202;
    default: break;
    }
    if (is_x87(report.number)) {
        const uint32_t pending = sw & ~cw & 0x3F;
        if (pending & 0x08) return ctv::ZAR3212;   // overflow
        if (pending & 0x10) return ctv::ZAR3213;   // underflow
        if (pending & 0x01) return ctv::ZAR3219;   // invalid operation
        if (pending & 0x04) return ctv::ZAR3215;   // zero divide
        if (pending & 0x02) return ctv::ZAR3218;   // denormal
        if (pending & 0x20) return ctv::ZAR3214;   // precision
        // A floating-point exception with nothing pending unmasked: the general exception token.
    }
    return ctv::ZAR3206;
}

uint32_t zar2_exception_handler(velmar::ExceptionReport* report, velmar::ExceptionRegistration* registration,
                                velmar::ContextRecord* context, void* dispatcher_context) {
    using namespace velmar;
    if (report->flags & kXcptUnwinding)
        return kXcptContinueSearch;
    if (report->number == kXcptGuardPageViolation || report->number == kXcptProcessTerminate ||
        report->number == kXcptAsyncProcessTerminate)
        return kXcptContinueSearch;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return kXcptContinueSearch;

    if (report->number == kXcptUnableToGrowStack) {
        // The thread's stack is exhausted: it goes on in its overflow area, to end there.
        void* top = overflow_area_top();
        if (!top || (tcb->flags & kThreadOnWorkArea))
            return kXcptContinueSearch;
        tcb->flags |= kThreadOnWorkArea;
        context->esp = reinterpret_cast<uint32_t>(top);
        context->ebp = 0;
        context->eip = reinterpret_cast<uint32_t>(&zar2_stack_overflow_landing);
        context->eflags &= ~kEflagsForCxx;
        context->x87_environment[1] &= ~kX87ClearedStatus;
        return kXcptContinueExecution;
    }

    const bool signal = report->number == kXcptSignal;
    if (!signal && !_ZAROPTCB.trap)
        return kXcptContinueSearch;

    uintptr_t at = (context->esp - kStackGap - sizeof(ExceptionFrame)) & ~uintptr_t{15};
    auto* f = reinterpret_cast<ExceptionFrame*>(at);
    std::memset(f, 0, sizeof *f);
    f->report = *report;
    f->context = *context;
    f->token_index = static_cast<uint32_t>(
        zar2_exception_token_index(*report, context->x87_environment[0], context->x87_environment[1]));
    f->signal_number = signal ? report->info[0] : 0;

    ConditionInfoBlock& b = f->block;
    b.level = kConditionBlockLevel;
    b.two = kConditionBlockTwo;
    b.current_token = b.initial_token = zar2_ctval(static_cast<int>(f->token_index));
    if (signal)
        b.flags2 |= static_cast<uint8_t>((report->info[0] << kConditionSignalShift) & kConditionSignalMask);
    for (MachineState* s : {&f->condition_state, &f->resume_state}) {
        s->eip = context->eip;
        s->eflags = context->eflags;
        s->eax = context->eax;
        s->ecx = context->ecx;
        s->edx = context->edx;
        s->ebx = context->ebx;
        s->esp = context->esp;
        s->ebp = context->ebp;
        s->esi = context->esi;
        s->edi = context->edi;
    }
    f->condition_state.change_mask = 0x3FF;
    f->resume_state.change_mask = 0;
    // The trampoline saves the x87 unit there; the resumption loads it from there.
    f->resume_state.x87 = &f->unit;
    b.condition_state = &f->condition_state;
    b.resume_state = &f->resume_state;
    b.resume_frame = context->ebp;
    b.resume_address = context->eip;
    b.exception_report = &f->report;
    b.exception_registration = registration;
    b.exception_context = &f->context;
    b.exception_dispatcher_context = dispatcher_context;
    f->frame_link[0] = context->ebp;
    f->frame_link[1] = context->eip;

    // The thread continues in the trampoline with the condition at its stack pointer, the x87
    // exceptions cleared (the condition keeps them in its copy of the context).
    context->flags = 3;
    context->esp = static_cast<uint32_t>(at);
    context->eip = reinterpret_cast<uint32_t>(&zar2_exception_trampoline);
    context->eflags &= ~kEflagsForCxx;
    context->x87_environment[1] &= ~kX87ClearedStatus;
    return kXcptContinueExecution;
}
