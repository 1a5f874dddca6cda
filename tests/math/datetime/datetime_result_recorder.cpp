// The test binary's _ZAR2RESULT, in front of the core's (see datetime_result_recorder.h).
#include "datetime_result_recorder.h"

#include <dlfcn.h>

#include "rbcore/services.h"

namespace {
SignalSink g_sink = nullptr;
}  // namespace

SignalSink redirect_signals(SignalSink sink) {
    SignalSink old = g_sink;
    g_sink = sink;
    return old;
}

extern "C" void _ZAR2RESULT(ConditionToken* feedback, const ConditionToken* result) {
    // The success test keeps plain completions away from the sink.
    if (!feedback && g_sink && !result->is_success()) {
        g_sink(*result);
        return;
    }
    using Rule = void (*)(ConditionToken*, const ConditionToken*);
    // RTLD_NEXT searches the objects loaded after this one, so the call cannot land here again and
    // recurse; the static makes the lookup happen once.
    static Rule core_rule = reinterpret_cast<Rule>(dlsym(RTLD_NEXT, "_ZAR2RESULT"));
    core_rule(feedback, result);
}
