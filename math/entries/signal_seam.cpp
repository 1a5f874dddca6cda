// The hook behind zar2math_signal (signal_seam.S) and its default, which treats every math
// condition as unhandled until the condition manager of RBCORE receives the signal.
#include <cstdio>
#include <cstdlib>

#include "math/internal.h"

namespace {

void write_identifier(const ConditionToken& token) {
    int sev = token.severity() <= 4 ? token.severity() : 4;
    std::fprintf(stderr, "%.3s%04d%c\n", token.facility, token.value2 & 0xFFFF, kSeverityLetters[sev]);
}

void unhandled(const ConditionToken& token) {
    write_identifier(token);
    std::_Exit(token.value2 & 0xFF);
}

Zar2MathSignalHook g_hook = unhandled;

}  // namespace

Zar2MathSignalHook zar2math_set_signal_hook(Zar2MathSignalHook hook) {
    Zar2MathSignalHook old = g_hook;
    g_hook = hook ? hook : unhandled;
    return old;
}

// Called by zar2math_signal with the x87 state saved: runs the hook and answers the trailer of
// the signalling kernel, which says how to resume in its caller.
extern "C" __attribute__((visibility("hidden")))
const ProcedureTrailer* zar2math_signal_deliver(const ConditionToken* token, const void* pc) {
    g_hook(*token);
    const ProcedureTrailer* trailer = zar2math_find_trailer(pc);
    if (!trailer) {
        // Only kernels signal; a caller without a registered range cannot be resumed.
        write_identifier(*token);
        std::abort();
    }
    return trailer;
}
