// ZARGTOK and ZARITOK: the current and the initial token of the newest condition that the
// calling thread is handling, as handlers and ON-units ask for them.
#include "internal.h"
#include "rbcore/services.h"
#include "rt/condition.h"

namespace {

void answer_token(ConditionToken ConditionInfoBlock::*which, ConditionToken* result, ConditionToken* feedback) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    const ConditionInfoBlock* block = tcb ? tcb->newest_condition : nullptr;
    if (!block) {
        // No condition: the error token is the answer and also what the caller reads.
        if (result)
            *result = zar2_ctval(ctv::ZAR0260);
        zar2_result_store(feedback, ctv::ZAR0260);
        return;
    }
    if (result)
        *result = block->*which;
    zar2_result_store(feedback, ctv::kSuccess);
}

}  // namespace

extern "C" void ZARGTOK(ConditionToken* result, ConditionToken* feedback) {
    answer_token(&ConditionInfoBlock::current_token, result, feedback);
}

extern "C" void ZARITOK(ConditionToken* result, ConditionToken* feedback) {
    answer_token(&ConditionInfoBlock::initial_token, result, feedback);
}
