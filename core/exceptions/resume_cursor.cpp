// The resume cursor: ZARMRCR, ZARMRCE and _ZAR2MOVEEIP let a handler move the point where its
// condition resumes; the dispatch applies the move when the handler returns
// (zar2_apply_resume_move), unwinding the frames it leaves.
//
// Argument bytes of a procedure trailer are not added to a stack pointer here: every routine
// follows the cdecl convention, in which the caller removes its arguments, so a resumption
// within a procedure keeps its stack pointer and a forced return leaves the arguments to the
// caller.
#include <cstring>

#include "exceptions/frames.h"
#include "process/frame_exits.h"
#include "rbcore/services.h"

namespace {

// Moves the point where the newest condition resumes, in two stages. A service called by a handler
// checks the target and writes it, with a flag, into the handler's copy of the condition block, or
// into the block itself when there is no copy. Once the handler has returned,
// zar2_apply_resume_move reads flags and target and unwinds the block frame by frame until it
// stands there. The walk to a label and the unwinding both stop after kMaxWalk (1048576) steps, so
// a looping frame chain cannot hold the thread.
constexpr int kMaxWalk = 1 << 20;

ConditionInfoBlock* newest() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    return tcb ? tcb->newest_condition : nullptr;
}

ConditionInfoBlock* copy_of(ConditionInfoBlock* b) { return b->handler_copy ? b->handler_copy : b; }

// Sets one kind of move and clears the other in the block and its copy alike.
// zar2_apply_resume_move ORs the two flag bytes, so a stale bit left in either one would still
// count.
void mark_moved(ConditionInfoBlock* b, uint8_t set, uint8_t clear) {
    b->resume_cursor_flags = static_cast<uint8_t>((b->resume_cursor_flags | set) & ~clear);
    if (b->handler_copy)
        b->handler_copy->resume_cursor_flags =
            static_cast<uint8_t>((b->handler_copy->resume_cursor_flags | set) & ~clear);
}

void set_copy_resume_point(ConditionInfoBlock* c, uint32_t frame, uint32_t address) {
    c->resume_frame = frame;
    c->resume_address = address;
    // A block may have no resume state; the frame and address above then carry the move alone.
    if (c->resume_state) {
        c->resume_state->eip = address;
        c->resume_state->ebp = frame;
        c->resume_state->change_mask |= kMaskEip | kMaskEbp;
    }
}

bool is_prefix(uint8_t b) {
    switch (b) {
    case 0xF0: case 0xF2: case 0xF3: case 0x67: case 0x66:
    case 0x2E: case 0x36: case 0x3E: case 0x26: case 0x64: case 0x65:
        return true;
    default:
        return false;
    }
}

// The move of ZARMRCE, shared with _ZAR2MOVEEIP.
int move_to_label(const Label* label) {
    ConditionInfoBlock* b = newest();
    if (!b)
        return ctv::ZAR0260;
    if (!label || !label->frame || !label->address)
        return ctv::ZAR0255;
    ConditionInfoBlock* c = copy_of(b);
    WalkPoint p{c->resume_frame, c->resume_address};
    // Callers lie at higher addresses, so the walk goes outward while it is below the label's
    // frame. A label in a frame below the starting point takes no step and fails the comparison
    // that follows.
    for (int i = 0; p.frame && p.frame < label->frame && i < kMaxWalk; ++i)
        if (!zar2_walk_to_caller(p))
            break;
    if (p.frame != label->frame)
        return ctv::ZAR3255;
    // The label's address must belong to the procedure that runs in the frame found; otherwise
    // code would resume on another procedure's frame.
    if (!zar2_same_procedure(label->address, p.code))
        return ctv::ZAR0255;
    mark_moved(b, kResumeMovedToLabel, kResumeMovedRelative);
    set_copy_resume_point(c, label->frame, label->address);
    if (MachineState* r = c->resume_state) {
        // EIP and EBP came from the label's frame and address above; the label's state adds just
        // the registers its mask names.
        const uint32_t m = label->state.change_mask & kLabelRegisters;
        if (m & kMaskEflags) r->eflags = label->state.eflags;
        if (m & kMaskEax) r->eax = label->state.eax;
        if (m & kMaskEcx) r->ecx = label->state.ecx;
        if (m & kMaskEdx) r->edx = label->state.edx;
        if (m & kMaskEbx) r->ebx = label->state.ebx;
        if (m & kMaskEsp) r->esp = label->state.esp;
        if (m & kMaskEsi) r->esi = label->state.esi;
        if (m & kMaskEdi) r->edi = label->state.edi;
        r->change_mask |= m;
    }
    return ctv::kSuccess;
}

}  // namespace

// Returns 0 for bytes it does not measure. F7 7D F8 (IDIV dword [EBP-8]) has no prefix and ModR/M
// 7D, that is mod 1, reg 7, rm 5: two bytes for opcode and ModR/M and one for the displacement
// make 3. Up to four prefixes are stepped over; a fifth gives 0.
int zar2_divide_instruction_length(const uint8_t* code) {
    int n = 0;
    while (is_prefix(code[n])) {
        // 16-bit addressing has a ModR/M form of its own: not stepped over.
        if (code[n] == 0x67 || n == 4)
            return 0;
        ++n;
    }
    const uint8_t opcode = code[n];
    if (opcode != 0xF6 && opcode != 0xF7)
        return 0;
    bool operand16 = false;
    for (int i = 0; i < n; ++i)
        operand16 |= code[i] == 0x66;
    const uint8_t modrm = code[n + 1];
    const int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    int length = n + 2;
    // A memory operand with rm 4 has a SIB byte. F7 3C 25 has mod 0 and SIB base 5, so 2 + 1 + 4
    // gives 7.
    if (mod != 3 && rm == 4) {
        const uint8_t sib = code[n + 2];
        length += 1;
        if (mod == 0 && (sib & 7) == 5)
            length += 4;   // no base register: a 32-bit displacement follows the SIB byte
    }
    if (mod == 0 && rm == 5)
        length += 4;
    else if (mod == 1)
        length += 1;
    else if (mod == 2)
        length += 4;
    // TEST (/0, /1) carries an immediate operand.
    if (reg == 0 || reg == 1)
        length += opcode == 0xF6 ? 1 : (operand16 ? 2 : 4);
    return length;
}

// Brings the block from its present resume frame to the target frame, leaving one frame in each
// pass, and then settles the address inside the target frame. Without a move flag in either block
// it changes nothing.
void zar2_apply_resume_move(ConditionInfoBlock* block, ConditionInfoBlock* copy) {
    const uint8_t moved = copy->resume_cursor_flags | block->resume_cursor_flags;
    if (!(moved & (kResumeMovedRelative | kResumeMovedToLabel)))
        return;
    block->flags2 |= kConditionUnwound;
    const uint32_t target_frame = copy->resume_frame;
    const uint32_t target_address = copy->resume_address;
    MachineState* rs = block->resume_state;
    // The handler that moved the resume point may have named the x87 state the thread resumes
    // with (the state a routine set aside before it raised the condition).
    if (rs && copy->resume_state && copy->resume_state->x87)
        rs->x87 = copy->resume_state->x87;

    for (int i = 0; block->resume_frame != target_frame && i < kMaxWalk; ++i) {
        const uint32_t frame = block->resume_frame;
        if (frame == 0)
            _ZAREXTD();
        // The target was passed without being met; frames further out must not be unwound.
        if (frame > target_frame)
            break;
        zar2_unwind_frame(reinterpret_cast<uint8_t*>(frame));
        WalkPoint p{frame, block->resume_address};
        const ProcedureTrailer* t = zar2_trailer_at(p.code);
        // The caller of a dispatcher frame is not where the older condition's code goes on, so the
        // block takes over that condition's resume point instead of a return address.
        if (zar2_is_dispatcher_frame(p, t)) {
            if (ConditionInfoBlock* older = zar2_condition_dispatched_from(frame)) {
                block->resume_frame = older->resume_frame;
                block->resume_address = older->resume_address;
                if (older->resume_state && rs) {
                    const MachineState& o = *older->resume_state;
                    // Copies the ten 32-bit registers from EIP onward, 40 bytes, matching the ten
                    // bits of 0x3FF; this relies on them lying together in MachineState. It must
                    // precede the call that ends the older condition.
                    std::memcpy(&rs->eip, &o.eip, 40);
                    rs->x87 = o.x87;
                    rs->change_mask |= 0x3FF;
                }
                zar2_end_left_condition(older);
                if (rs)
                    zar2_unwind_registrations(rs->esp);
                continue;
            }
        }
        if (rs) {
            zar2_load_saved_registers(frame, t, rs);
            // The saved EBP is at frame and the return address at frame + 4, so for frame 0x1000
            // the caller's stack pointer is 0x1008.
            rs->esp = frame + 8;
            rs->change_mask |= kMaskEsp;
        }
        // A walk cursor standing in the frame being left moves to the caller, or it would point
        // into a stack area that is gone.
        if (block->walk_frame == frame) {
            WalkPoint w{block->walk_frame, block->walk_code};
            zar2_walk_to_caller(w);
            block->walk_frame = w.frame;
            block->walk_code = w.code;
        }
        block->resume_address = zar2_true_return(frame);
        block->resume_frame = *reinterpret_cast<const uint32_t*>(frame);
        zar2_unwind_registrations(frame + 8);
    }

    // The right frame can still have the wrong address. A procedure without a standard frame is
    // returned from here, since the loop steps by EBP frames; a label in the same procedure simply
    // replaces the address. Otherwise the address that the unwinding reached stands.
    if (block->resume_address != target_address) {
        ProcedureLookup here{}, there{};
        const ProcedureTrailer* t = zar2_trailer_at(block->resume_address, &here);
        const bool same = t && zar2_trailer_at(target_address, &there) && here.range == there.range;
        ConditionInfoBlock* holder = t ? zar2_condition_resuming_in(block->resume_frame) : nullptr;
        if (!same && t && !(t->flags & kProcStandardFrame) && holder && holder->resume_state && rs) {
            // Return from a procedure without a standard frame: its saved registers come back
            // and the stack pointer goes past its return address.
            zar2_return_from_nonstandard(*holder->resume_state, t, rs);
            block->resume_address = target_address;
            rs->eip = target_address;
            rs->change_mask |= kMaskEip;
        } else if (same && (moved & kResumeMovedToLabel)) {
            block->resume_address = target_address;
            if (rs) {
                rs->eip = target_address;
                rs->change_mask |= kMaskEip;
            }
        }
    }
    // Clearing both bytes keeps this move from being applied a second time.
    block->resume_cursor_flags &= ~(kResumeMovedRelative | kResumeMovedToLabel);
    copy->resume_cursor_flags &= ~(kResumeMovedRelative | kResumeMovedToLabel);
}

extern "C" {

// Type 0 moves to the walk point of the condition, type 1 to the caller of that point. A null or
// unknown type is answered with ZAR0254, and the block is changed after all checks have passed.
void ZARMRCR(uint32_t* move_type, ConditionToken* feedback) {
    ConditionInfoBlock* b = newest();
    if (!b) {
        zar2_result_store(feedback, ctv::ZAR0260);
        return;
    }
    ConditionInfoBlock* c = copy_of(b);
    const uint32_t type = move_type ? *move_type : 0xFFFFFFFF;
    WalkPoint target{c->walk_frame, c->walk_code};
    if (type == 0) {
        if (!target.frame) {
            zar2_result_store(feedback, ctv::ZAR0259);
            return;
        }
    } else if (type == 1) {
        if (!target.frame) {
            zar2_result_store(feedback, ctv::ZAR3255);
            return;
        }
        const ProcedureTrailer* t = zar2_trailer_at(target.code);
        // The caller of a procedure without a standard frame is looked for only when some
        // condition resumes in that frame.
        if (t && !(t->flags & kProcStandardFrame) && !zar2_condition_resuming_in(target.frame)) {
            zar2_result_store(feedback, ctv::ZAR3260);
            return;
        }
        WalkPoint p = target;
        bool ok = zar2_walk_to_caller(p);
        // Dispatcher frames of older conditions are passed over to their resume points.
        while (ok && zar2_is_dispatcher_frame(p, zar2_trailer_at(p.code)) && zar2_condition_dispatched_from(p.frame))
            ok = zar2_walk_to_caller(p);
        if (!ok || !p.frame) {
            zar2_result_store(feedback, ctv::ZAR3255);
            return;
        }
        target = p;
    } else {
        zar2_result_store(feedback, ctv::ZAR0254);
        return;
    }
    // A target equal to the present resume point is refused with the same feedback as an unknown
    // type.
    if (target.frame == c->resume_frame && target.code == c->resume_address) {
        zar2_result_store(feedback, ctv::ZAR0254);
        return;
    }
    mark_moved(b, kResumeMovedRelative, kResumeMovedToLabel);
    set_copy_resume_point(c, target.frame, target.code);
    zar2_result_store(feedback, ctv::kSuccess);
}

void ZARMRCE(const Label* label, ConditionToken* feedback) {
    zar2_result_store(feedback, move_to_label(label));
}

// Steps the resume point over the instruction it stands on: at 0x1000 with the bytes F7 7D F8 the
// condition resumes at 0x1003. The frame stays the same, so move_to_label walks no step but still
// checks that the new address is in the same procedure.
void _ZAR2MOVEEIP(ConditionToken* feedback) {
    ConditionInfoBlock* b = newest();
    if (!b) {
        zar2_result_store(feedback, ctv::ZAR0260);
        return;
    }
    ConditionInfoBlock* c = copy_of(b);
    const int length = zar2_divide_instruction_length(reinterpret_cast<const uint8_t*>(c->resume_address));
    if (length == 0) {
        zar2_result_store(feedback, ctv::ZAR3266);
        return;
    }
    Label label{};
    label.frame = c->resume_frame;
    label.address = c->resume_address + static_cast<uint32_t>(length);
    zar2_result_store(feedback, move_to_label(&label));
}

}  // extern "C"
