// The feedback-code rule that every callable service of the core applies to its result.
#include <cstdio>

#include "conditions/dispatch.h"
#include "internal.h"

namespace {

// A signal is a condition raised through ZARSGL, without qualifying data or feedback code.
void default_signal_hook(const ConditionToken& token) {
    ZARSGL(&token, nullptr, nullptr);
}

Zar2SignalHook g_signal_hook = default_signal_hook;

}  // namespace

Zar2SignalHook zar2_set_signal_hook(Zar2SignalHook hook) {
    Zar2SignalHook old = g_signal_hook;
    g_signal_hook = hook ? hook : default_signal_hook;
    return old;
}

void zar2_signal(const ConditionToken& token) {
    ConditionToken copy = token;
    g_signal_hook(copy);
}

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
