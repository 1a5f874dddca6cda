// Frame steps for resumption and goto (see frames.h).
#include "exceptions/frames.h"

#include <cstring>

#include "conditions/dispatch.h"
#include "rbcore/services.h"
#include "rt/frame_exit.h"

// Moves through the thread's stack from a routine to its caller, using a frame address paired with
// a code address. The procedure lookup tells what kind of routine the code address lies in, and
// that decides how the step is made: by the saved EBP, by the frame exit records, or by the resume
// point of a condition. The thread's control block supplies the exit records and the condition
// chain. The remaining functions restore saved registers and drop exception registrations and
// conditions as frames are left.
const ProcedureTrailer* zar2_trailer_at(uint32_t code, ProcedureLookup* out) {
    ProcedureLookup look{};
    if (!code || !zar2_lookup_procedure(reinterpret_cast<const void*>(code), &look))
        return nullptr;
    // Written only on success; after a failed lookup the caller's structure is as it was.
    if (out)
        *out = look;
    return look.trailer;
}

// The ranges found by the lookup are compared, not the addresses. An address in no procedure gives
// false, even against itself.
bool zar2_same_procedure(uint32_t a, uint32_t b) {
    ProcedureLookup la{}, lb{};
    return zar2_trailer_at(a, &la) && zar2_trailer_at(b, &lb) && la.range == lb.range;
}

uint32_t zar2_true_return(uint32_t frame) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (reinterpret_cast<uint32_t>(r->frame) == frame)
            return reinterpret_cast<uint32_t>(r->true_return);
    // With no exit record for the frame, the return address is the word above the saved EBP: for
    // frame 0x1000 it is read at 0x1004.
    return reinterpret_cast<const uint32_t*>(frame)[1];
}

// The search runs from the newest condition to older ones, so the newest is found when several
// resume in one frame.
ConditionInfoBlock* zar2_condition_resuming_in(uint32_t frame) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    for (ConditionInfoBlock* b = tcb ? tcb->newest_condition : nullptr; b; b = b->older)
        if (b->resume_frame == frame)
            return b;
    return nullptr;
}

ConditionInfoBlock* zar2_condition_dispatched_from(uint32_t frame) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    for (ConditionInfoBlock* b = tcb ? tcb->newest_condition : nullptr; b; b = b->older)
        if (b->dispatcher_frame == frame)
            return b;
    return nullptr;
}

namespace {

bool has_frame_exits(uint32_t frame) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (reinterpret_cast<uint32_t>(r->frame) == frame)
            return true;
    return false;
}


}  // namespace

bool zar2_is_dispatcher_frame(const WalkPoint& p, const ProcedureTrailer* t) {
    // Four bytes are compared, so the eyecatcher must be ZAR followed by a zero byte. A frame with
    // exit records is treated as an ordinary one, so its exits and true return are respected.
    return t && (t->flags & kProcCoreDispatch) && std::memcmp(t->eyecatcher, "ZAR", 4) == 0 &&
           !has_frame_exits(p.frame);
}

bool zar2_walk_to_caller(WalkPoint& p) {
    if (!p.frame)
        return false;
    const ProcedureTrailer* t = zar2_trailer_at(p.code);
    if (!t) {
        // Code in no procedure: on to the nearest frame exit record not below the cursor that
        // names its registrant.
        ThreadControlBlock* tcb = zar2_current_tcb();
        FrameExitRecord* best = nullptr;
        for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next) {
            const uint32_t f = reinterpret_cast<uint32_t>(r->frame);
            // The stack grows down, so the lowest frame at or above the cursor is the nearest
            // older one. With the cursor at 0x1000 and records at 0xF00, 0x1400 and 0x1200, the
            // one at 0x1200 is taken.
            if (f >= p.frame && r->registrant_trailer && (!best || f < reinterpret_cast<uint32_t>(best->frame)))
                best = r;
        }
        // A record that leads back to the present point would make no progress; stopping here
        // keeps callers from looping.
        if (!best || (reinterpret_cast<uint32_t>(best->frame) == p.frame &&
                      reinterpret_cast<uint32_t>(best->registrant_return) == p.code))
            return false;
        p.frame = reinterpret_cast<uint32_t>(best->frame);
        p.code = reinterpret_cast<uint32_t>(best->registrant_return);
        return true;
    }
    if (zar2_is_dispatcher_frame(p, t)) {
        // The walk jumps to where the older condition was to resume, passing over the dispatcher's
        // frames. With no matching condition the normal step below is used.
        if (ConditionInfoBlock* older = zar2_condition_dispatched_from(p.frame)) {
            p.frame = older->resume_frame;
            p.code = older->resume_address;
            return p.frame != 0;
        }
    }
    // Such a routine leaves EBP as its caller set it, so only the code address changes and the
    // frame stays. Its return address is found from the stack pointer in the condition's resume
    // state.
    if (!(t->flags & kProcStandardFrame)) {
        if (ConditionInfoBlock* b = zar2_condition_resuming_in(p.frame); b && b->resume_state) {
            p.code = *reinterpret_cast<const uint32_t*>(zar2_nonstandard_return_slot(*b->resume_state, t));
            return true;
        }
    }
    const uint32_t frame = p.frame;
    p.code = zar2_true_return(frame);
    p.frame = *reinterpret_cast<const uint32_t*>(frame);
    // A saved EBP of zero marks the end of the chain.
    return p.frame != 0;
}

void zar2_load_saved_registers(uint32_t frame, const ProcedureTrailer* t, MachineState* state) {
    if (!t)
        return;
    // The slots run downward as EBX, EDI, ESI, and a register that was not saved takes none. For
    // frame 0x1000 and frame size 0x20, saved below the locals, EBX is at 0xFDC and ESI, without
    // EDI, at 0xFD8. Registers not saved keep the value already in the state.
    uint32_t slot = frame - 4;
    if (!(t->flags & kProcSavesBelowEbp))
        slot -= t->frame_size;
    if (t->flags & kProcSavesEbx) {
        state->ebx = *reinterpret_cast<const uint32_t*>(slot);
        state->change_mask |= kMaskEbx;
        slot -= 4;
    }
    if (t->flags & kProcSavesEdi) {
        state->edi = *reinterpret_cast<const uint32_t*>(slot);
        state->change_mask |= kMaskEdi;
        slot -= 4;
    }
    if (t->flags & kProcSavesEsi) {
        state->esi = *reinterpret_cast<const uint32_t*>(slot);
        state->change_mask |= kMaskEsi;
    }
}

void zar2_return_from_nonstandard(const MachineState& at, const ProcedureTrailer* t, MachineState* state) {
    const uint32_t slot = zar2_nonstandard_return_slot(at, t);
    // When the stack pointer is at the return address, no saved registers remain on the stack and
    // the state's values stand.
    if (slot != at.esp) {
        // In its body: the saved registers lie right below the return address.
        uint32_t saved = slot - 4 * zar2_saved_register_count(t->flags);
        // Read upward, the reverse of the order above. With the slot at 0x2010 and three registers
        // saved, ESI is at 0x2004, EDI at 0x2008 and EBX at 0x200C; ESP becomes 0x2014.
        if (t->flags & kProcSavesEsi) { state->esi = *reinterpret_cast<const uint32_t*>(saved); state->change_mask |= kMaskEsi; saved += 4; }
        if (t->flags & kProcSavesEdi) { state->edi = *reinterpret_cast<const uint32_t*>(saved); state->change_mask |= kMaskEdi; saved += 4; }
        if (t->flags & kProcSavesEbx) { state->ebx = *reinterpret_cast<const uint32_t*>(saved); state->change_mask |= kMaskEbx; }
    }
    state->esp = slot + 4;
    state->change_mask |= kMaskEsp;
}

void zar2_unwind_registrations(uint32_t new_stack) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    auto* first = tcb ? static_cast<velmar::ExceptionRegistration*>(tcb->registration_record) : nullptr;
    velmar::ExceptionRegistration* head = velmar::exception_chain_head();
    velmar::ExceptionRegistration* r = head;
    // Stops at the first registration that is not below the new stack, or at the thread's own,
    // which must stay in force. With records at 0x1000, 0x1400 and 0x1800 and a new stack of
    // 0x1500, the one at 0x1800 becomes the head.
    while (r && reinterpret_cast<uint32_t>(r) < new_stack && r != first)
        r = r->previous;
    if (r != head)
        velmar::unwind_exception_handlers(r);
}

// zar2_goto takes the resume point and registers out of the block before it calls this.
void zar2_end_left_condition(ConditionInfoBlock* older) { zar2_condition_left(older); }
