// ZARGOTO: transfer of control to a label in an older frame. The frames between the caller and
// the label's frame are left newest first: their exits run, the registers their routines saved
// are reloaded, older conditions whose dispatchers are left end, and the platform's exception
// registrations below the new stack position are unwound. The jump loads a full register set.
#include "exceptions/frames.h"
#include "process/frame_exits.h"
#include "rbcore/services.h"

namespace {

constexpr int kMaxWalk = 1 << 20;

// The walk from the caller must arrive exactly at the label's frame.
bool validate(const MachineState& caller, const Label& label, uint32_t target) {
    WalkPoint p{caller.ebp, caller.eip};
    for (int i = 0; p.frame != target; ++i) {
        if (!p.frame || p.frame > target || i >= kMaxWalk || !zar2_walk_to_caller(p))
            return false;
    }
    if (label.address && !zar2_same_procedure(label.address, p.code)) {
        // A label in the caller of a procedure without a standard frame is reached by a return.
        const ProcedureTrailer* t = zar2_trailer_at(p.code);
        if (!t || (t->flags & kProcStandardFrame))
            return false;
    }
    if ((label.state.change_mask & kMaskEsp) && label.state.esp > target)
        return false;
    return true;
}

}  // namespace

extern "C" void zar2_goto(const MachineState* caller, const Label* label, ConditionToken* feedback) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!label) {
        zar2_result_store(feedback, ctv::ZAR0250);
        return;
    }
    if (!tcb || (tcb->flags & kThreadGotoInProgress)) {
        zar2_result_store(feedback, ctv::ZAR3250);
        return;
    }
    const uint32_t target = label->frame ? label->frame : *reinterpret_cast<const uint32_t*>(caller->ebp);
    if (!validate(*caller, *label, target)) {
        zar2_result_store(feedback, ctv::ZAR0251);
        return;
    }
    tcb->flags |= kThreadGotoInProgress;

    MachineState regs = *caller;
    WalkPoint p{caller->ebp, caller->eip};
    bool unwound = false;
    bool after_dispatcher = false;
    uint32_t last_frame = 0;
    for (int i = 0; p.frame != target && i < kMaxWalk; ++i) {
        const uint32_t frame = p.frame;
        const ProcedureTrailer* t = zar2_trailer_at(p.code);
        if (zar2_is_dispatcher_frame(p, t)) {
            if (ConditionInfoBlock* older = zar2_condition_dispatched_from(frame)) {
                zar2_unwind_frame(reinterpret_cast<uint8_t*>(frame));
                if (older->resume_state) {
                    const MachineState& o = *older->resume_state;
                    regs.ebx = o.ebx;
                    regs.esi = o.esi;
                    regs.edi = o.edi;
                    regs.esp = o.esp;
                }
                p.frame = older->resume_frame;
                p.code = older->resume_address;
                zar2_end_left_condition(older);
                zar2_unwind_registrations(regs.esp);
                after_dispatcher = true;
                continue;
            }
        }
        if (!t) {
            // Code in no procedure: passed over through the frame exit records.
            if (!zar2_walk_to_caller(p))
                break;
            continue;
        }
        if (!(t->flags & kProcStandardFrame)) {
            // No frame of its own: the walk moves to its caller within the same frame.
            if (!zar2_walk_to_caller(p))
                break;
            continue;
        }
        zar2_unwind_frame(reinterpret_cast<uint8_t*>(frame));
        zar2_load_saved_registers(frame, t, &regs);
        regs.esp = frame + 8;
        p.code = zar2_true_return(frame);
        p.frame = *reinterpret_cast<const uint32_t*>(frame);
        zar2_unwind_registrations(regs.esp);
        unwound = true;
        after_dispatcher = false;
        last_frame = frame;
    }

    // A label in another procedure than the one reached: return from that procedure first (it
    // has no standard frame; its saved registers lie at the stack pointer worked out so far).
    if (label->address && !zar2_same_procedure(label->address, p.code)) {
        if (const ProcedureTrailer* t = zar2_trailer_at(p.code)) {
            MachineState at = regs;
            at.eip = p.code;
            zar2_return_from_nonstandard(at, t, &regs);
            unwound = true;
            last_frame = 0;
        }
    }

    uint32_t esp = regs.esp;
    if (label->state.change_mask & kMaskEsp) {
        esp = label->state.esp;
    } else if (!unwound && !after_dispatcher) {
        esp = caller->esp;
    } else if (!after_dispatcher && last_frame) {
        // The target procedure's stack pointer at its call.
        const ProcedureTrailer* t = zar2_trailer_at(p.code);
        if (t && (t->flags & kProcStandardFrame)) {
            if ((t->flags & kProcVariablePart) && !(t->flags & kProcVariableSizeInFrame)) {
                esp = last_frame + 8;
            } else {
                esp = target - t->frame_size - 4 * zar2_saved_register_count(t->flags);
                if (t->flags & kProcVariablePart)
                    esp -= *reinterpret_cast<const uint32_t*>(target + t->variable_size_offset);
            }
        }
    }
    if (esp > target) {
        tcb->flags &= ~kThreadGotoInProgress;
        zar2_result_store(feedback, ctv::ZAR0251);
        return;
    }
    tcb->flags &= ~kThreadGotoInProgress;
    zar2_result_store(feedback, ctv::kSuccess);

    const uint32_t m = label->state.change_mask & kLabelRegisters;
    if (m & kMaskEflags) regs.eflags = label->state.eflags;
    if (m & kMaskEax) regs.eax = label->state.eax;
    if (m & kMaskEcx) regs.ecx = label->state.ecx;
    if (m & kMaskEdx) regs.edx = label->state.edx;
    if (m & kMaskEbx) regs.ebx = label->state.ebx;
    if (m & kMaskEsi) regs.esi = label->state.esi;
    if (m & kMaskEdi) regs.edi = label->state.edi;
    regs.esp = esp;
    regs.ebp = target;
    regs.eip = label->address ? label->address : p.code;
    zar2_load_registers(&regs);
}
