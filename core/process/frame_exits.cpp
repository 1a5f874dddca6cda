// Termination exits registered on frames. While a frame has records its saved return address
// is replaced by _zar2preautoutx, so that a normal return removes the records (without running
// the exits) and an unwind (goto, condition, termination) runs them.
#include "process/frame_exits.h"

#include <cstring>

#include "rbcore/services.h"
#include "stack/procedure_lookup.h"

namespace {

// The word that holds the frame's return address: [frame + 4], or the word it points to when
// the frame owner's trailer says the slot is indirect.
void** return_slot(uint8_t* frame, const ProcedureTrailer* owner) {
    void** slot = reinterpret_cast<void**>(frame + 4);
    if (owner && (owner->flags & kProcIndirectReturnSlot))
        slot = static_cast<void**>(*slot);
    return slot;
}

FrameExitRecord* first_record_of(ThreadControlBlock* tcb, uint8_t* frame) {
    for (FrameExitRecord* r = tcb->frame_exits; r; r = r->next)
        if (r->frame == frame)
            return r;
    return nullptr;
}

void unlink(ThreadControlBlock* tcb, FrameExitRecord* record) {
    for (FrameExitRecord** link = &tcb->frame_exits; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            return;
        }
    }
}

void free_record(FrameExitRecord* record) {
    void* p = record;
    ZARFRST(&p, nullptr);
}

}  // namespace

int zar2_register_frame_exit(uint8_t* frame, void* registrant_return, void (*exit_routine)(uint8_t**),
                             void* user_handler, const ConditionToken* token) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    ProcedureLookup registrant{};
    if (!tcb || !zar2_lookup_procedure(registrant_return, &registrant))
        return ctv::ZAR3175;

    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapThread, sizeof(FrameExitRecord), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return ctv::ZAR0813;
    auto* record = static_cast<FrameExitRecord*>(p);
    std::memset(record, 0, sizeof *record);
    record->frame = frame;
    record->registrant_return = registrant_return;
    record->registrant_trailer = registrant.trailer;

    void** slot = return_slot(frame, registrant.trailer);
    if (FrameExitRecord* existing = first_record_of(tcb, frame)) {
        record->true_return = existing->true_return;
        record->true_return_trailer = existing->true_return_trailer;
    } else {
        record->true_return = *slot;
        ProcedureLookup caller{};
        if (zar2_lookup_procedure(record->true_return, &caller))
            record->true_return_trailer = caller.trailer;
    }
    record->exit_routine = exit_routine;
    record->user_handler = user_handler;
    record->handler_token = token;
    record->next = tcb->frame_exits;
    tcb->frame_exits = record;
    *slot = reinterpret_cast<void*>(&_zar2preautoutx);
    return ctv::kSuccess;
}

// Called by _zar2preautoutx with the address of its placeholder word: the returning frame is the
// one whose records head the list (frames return newest first).
extern "C" void zar2_frame_exits_return(void** placeholder) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    FrameExitRecord* head = tcb ? tcb->frame_exits : nullptr;
    if (!head)
        return;
    uint8_t* frame = head->frame;
    *placeholder = head->true_return;
    while (tcb->frame_exits && tcb->frame_exits->frame == frame) {
        FrameExitRecord* r = tcb->frame_exits;
        tcb->frame_exits = r->next;
        free_record(r);
    }
}

void zar2_unwind_frame(uint8_t* frame) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return;
    while (FrameExitRecord* r = first_record_of(tcb, frame)) {
        unlink(tcb, r);
        *return_slot(frame, r->registrant_trailer) = r->true_return;
        auto routine = r->exit_routine;
        free_record(r);
        if (routine) {
            uint8_t* word = frame;
            routine(&word);
        }
    }
}

void zar2_unwind_all_frames() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    while (tcb && tcb->frame_exits)
        zar2_unwind_frame(tcb->frame_exits->frame);
}

extern "C" {

// The registering routine is the caller of the service: its frame pointer is the one this
// service's own frame saved, its return address the one this frame returns to.
__attribute__((noinline)) static void register_for_caller(void (*routine)(uint8_t**), uint8_t* frame,
                                                          void* ret, ConditionToken* feedback) {
    if (!routine) {
        zar2_result_store(feedback, ctv::ZAR0275);
        return;
    }
    // The exit must be a procedure of a registered module: that is where the unwinding that
    // calls it later can find it.
    ProcedureLookup exit_procedure{};
    if (!zar2_lookup_procedure(reinterpret_cast<const void*>(routine), &exit_procedure)) {
        zar2_result_store(feedback, ctv::ZAR3175);
        return;
    }
    zar2_result_store(feedback, zar2_register_frame_exit(frame, ret, routine, nullptr, nullptr));
}

__attribute__((noinline)) void ZARRTX(void (**routine)(uint8_t**), ConditionToken* feedback) {
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    register_for_caller(routine ? *routine : nullptr, frame, __builtin_return_address(0), feedback);
}

__attribute__((noinline)) void _ZARRTX(void (*routine)(uint8_t**), ConditionToken* feedback) {
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    register_for_caller(routine, frame, __builtin_return_address(0), feedback);
}

__attribute__((noinline)) static void unregister_for_caller(void (*routine)(uint8_t**), uint8_t* frame,
                                                            ConditionToken* feedback) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    FrameExitRecord* found = nullptr;
    if (routine && tcb) {
        for (FrameExitRecord* r = tcb->frame_exits; r; r = r->next) {
            if (r->frame == frame && r->exit_routine == routine) {
                found = r;
                break;
            }
        }
    }
    if (!found) {
        zar2_result_store(feedback, ctv::ZAR0276);
        return;
    }
    unlink(tcb, found);
    if (!first_record_of(tcb, frame))
        *return_slot(frame, found->registrant_trailer) = found->true_return;
    free_record(found);
    zar2_result_store(feedback, ctv::kSuccess);
}

__attribute__((noinline)) void ZARUTX(void (**routine)(uint8_t**), ConditionToken* feedback) {
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    unregister_for_caller(routine ? *routine : nullptr, frame, feedback);
}

__attribute__((noinline)) void _ZARUTX(void (*routine)(uint8_t**), ConditionToken* feedback) {
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    unregister_for_caller(routine, frame, feedback);
}

void _ZAR2WALKEXITLIST(uint8_t** frame, uint8_t** out_frame, ProcedureTrailer** out_trailer) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr;
    uint8_t* after = frame ? *frame : nullptr;
    if (after) {
        while (r && r->frame <= after)
            r = r->next;
    }
    if (out_frame)
        *out_frame = r ? r->frame : nullptr;
    if (out_trailer)
        *out_trailer = r ? r->registrant_trailer : nullptr;
}

}  // extern "C"
