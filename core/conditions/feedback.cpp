// The feedback-code rule that every callable service of the core applies to its result, and its
// exported form _ZAR2RESULT for the services of the other libraries.
#include "conditions/dispatch.h"
#include "internal.h"
#include "rbcore/services.h"

void zar2_write_token_message(const ConditionToken& token) {
    ConditionToken fc;
    zar2_msg_fallback(token, 1, &fc);
}

void zar2_result_store(ConditionToken* feedback, const ConditionToken& result) {
    if (feedback) {
        *feedback = result;
        return;
    }
    if (result.is_success())
        return;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (tcb && (tcb->flags & kThreadTerminating)) {
        zar2_write_token_message(result);
        return;
    }
    zar2_signal(result);
}

extern "C" void _ZAR2RESULT(ConditionToken* feedback, const ConditionToken* result) {
    zar2_result_store(feedback, *result);
}
