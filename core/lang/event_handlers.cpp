// The event-handler registry: 32 slots, of which 1-6 (module load and free, DISPLAY, message
// output, prompt) and 16-19 (OPEN and CLOSE) take handlers. The user-exit module of the VEXIT
// option, or a program, registers them; the run time only raises the events.
#include "lang/lang.h"
#include "rbcore/services.h"

namespace {

constexpr uint32_t kSlots = 32;
Zar2EventHandler g_slots[kSlots];

bool valid_slot(uint32_t slot) { return (slot >= 1 && slot <= 6) || (slot >= 16 && slot <= 19); }

}  // namespace

void zar2_clear_event_slots() {
    for (uint32_t i = 1; i < kSlots; ++i)
        g_slots[i] = nullptr;
}

extern "C" void _ZAR2REGEVTHNDLER(uint32_t slot, Zar2EventHandler handler, ConditionToken* feedback) {
    if (!valid_slot(slot)) {
        if (!feedback) {
            // A user-exit module that registers into a slot that does not exist ends the run.
            zar2_write_token_message(zar2_ctval(ctv::ZAR3501));
            zar2_end_failed_run(zar2_ctval(ctv::ZAR3501));
        }
        return zar2_result_store(feedback, ctv::ZAR3501);
    }
    g_slots[slot] = handler;
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void _ZAR2QUERYEVTHNDLER(uint32_t slot, Zar2EventHandler* handler, ConditionToken* feedback) {
    if (!valid_slot(slot))
        return zar2_result_store(feedback, ctv::ZAR3503);
    if (handler)
        *handler = g_slots[slot];
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" uint32_t _ZAR2CALLEVTHNDLER(Zar2EventBlock* block, ConditionToken* feedback) {
    if (!block || !valid_slot(block->event)) {
        zar2_result_store(feedback, ctv::ZAR3502);
        return 0;
    }
    Zar2EventHandler handler = g_slots[block->event];
    uint32_t answer = handler ? handler(block) : 0;
    zar2_result_store(feedback, ctv::kSuccess);
    return answer;
}
