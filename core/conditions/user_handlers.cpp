// ZARHDLR and ZARHDLU: user condition handlers registered on the calling routine's frame, kept
// as frame exit records (shared with the termination exits), so that a frame's return removes
// them and the dispatch finds them by frame.
#include "conditions/dispatch.h"
#include "process/frame_exits.h"
#include "rbcore/services.h"
#include "stack/walk.h"

namespace {

// Returns the address of the stack word holding the frame's return address: normally the word at
// frame + 4, but with kProcIndirectReturnSlot set that word holds the slot's address instead. A
// null owner counts as the normal case.
void** return_slot(uint8_t* frame, const ProcedureTrailer* owner) {
    void** slot = reinterpret_cast<void**>(frame + 4);
    if (owner && (owner->flags & kProcIndirectReturnSlot))
        slot = static_cast<void**>(*slot);
    return slot;
}

__attribute__((noinline)) void register_handler(void** routine, uint32_t* token_word, uint8_t* frame, void* ret,
                                                ConditionToken* feedback) {
    if (!routine || !*routine)
        return zar2_result_store(feedback, ctv::ZAR0257);
    void* handler = *routine;
    // A handler address for which no procedure trailer is found is refused before any record is
    // made.
    if (!zar2_trailer_at(reinterpret_cast<uint32_t>(handler)))
        return zar2_result_store(feedback, ctv::ZAR3157);
    ThreadControlBlock* tcb = zar2_current_tcb();
    bool again = false;
    // The search must come before the registration, since afterwards the new record could match
    // itself. A repeat is still registered; ZAR0256 reports it only when the registration
    // succeeds.
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (r->frame == frame && r->user_handler == handler)
            again = true;
    // The word's value itself is passed on as the token address; a null token_word gives 0.
    uint32_t word = token_word ? *token_word : 0;
    int result = zar2_register_frame_exit(frame, ret, nullptr, handler, reinterpret_cast<const ConditionToken*>(word));
    if (result == ctv::kSuccess && again)
        result = ctv::ZAR0256;
    zar2_result_store(feedback, result);
}

__attribute__((noinline)) void unregister_handler(void** routine, uint8_t* frame, ConditionToken* feedback) {
    if (!routine || !*routine)
        return zar2_result_store(feedback, ctv::ZAR0252);
    void* handler = *routine;
    ThreadControlBlock* tcb = zar2_current_tcb();
    FrameExitRecord** link = nullptr;
    // Keeping the address of the link lets the head and later records be unlinked alike. Only the
    // first match goes, so a handler registered twice needs two calls: the first answers ZAR0253,
    // the second success.
    for (FrameExitRecord** l = tcb ? &tcb->frame_exits : nullptr; l && *l; l = &(*l)->next) {
        if ((*l)->frame == frame && (*l)->user_handler == handler) {
            link = l;
            break;
        }
    }
    if (!link)
        return zar2_result_store(feedback, ctv::ZAR0252);
    FrameExitRecord* record = *link;
    *link = record->next;
    bool other = false, same_handler = false;
    // The record is already unlinked, so this scan sees only what remains. Any record of the frame
    // sets other, whichever handler it has.
    for (FrameExitRecord* r = tcb->frame_exits; r; r = r->next) {
        if (r->frame != frame)
            continue;
        other = true;
        if (r->user_handler == handler)
            same_handler = true;
    }
    // The true return address goes back only with the frame's last record, and must be read from
    // the record before it is freed below.
    if (!other)
        *return_slot(frame, record->registrant_trailer) = record->true_return;
    void* p = record;
    ZARFRST(&p, nullptr);
    zar2_result_store(feedback, same_handler ? ctv::ZAR0253 : ctv::kSuccess);
}

}  // namespace

// The registering routine is the caller: its frame pointer is the one this frame saved.
extern "C" __attribute__((noinline)) void ZARHDLR(void** routine, uint32_t* token_word, ConditionToken* feedback) {
    // Frame and return address are taken here because inside the helper the same builtins would
    // describe the helper's own call.
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    register_handler(routine, token_word, frame, __builtin_return_address(0), feedback);
}

extern "C" __attribute__((noinline)) void ZARHDLU(void** routine, ConditionToken* feedback) {
    // The frame must equal the one recorded at registration, so a call from another routine's
    // frame finds no record and gets ZAR0252.
    uint8_t* frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
    unregister_handler(routine, frame, feedback);
}
