// The test binary's copies of the core's service objects (core/conditions/signal_service.cpp,
// core/options/option_message.cpp, core/exceptions/exception_dispatch.cpp), linked in their
// place: each hands what it gets to the sink a test set, or does what the library's object does.
#include "service_recorders.h"

#include "core/conditions/dispatch.h"
#include "core/exceptions/exceptions.h"
#include "core/internal.h"
#include "core/options/options.h"
#include "rbcore/services.h"

namespace {
// Null means the library's behaviour. A sink stays set until the next redirect call, so a test
// hands the answered previous value back when it is done.
SignalSink g_signal_sink = nullptr;
OptionMessageSink g_option_sink = nullptr;
ExceptionDispatch g_exception_dispatch = nullptr;
}  // namespace

ExceptionDispatch redirect_exception_dispatch(ExceptionDispatch dispatch) {
    ExceptionDispatch old = g_exception_dispatch;
    g_exception_dispatch = dispatch;
    return old;
}

bool zar2_exception_dispatch(ConditionInfoBlock* block) {
    // A scripted dispatch gets the block before zar2_condition_unchain has run on it, and its
    // answer is returned unchanged.
    if (g_exception_dispatch)
        return g_exception_dispatch(block);
    zar2_condition_unchain(block);
    return zar2_dispatch_exception(block) == kDispatchResumed;
}

SignalSink redirect_signals(SignalSink sink) {
    SignalSink old = g_signal_sink;
    g_signal_sink = sink;
    return old;
}

OptionMessageSink redirect_option_messages(OptionMessageSink sink) {
    OptionMessageSink old = g_option_sink;
    g_option_sink = sink;
    return old;
}

void zar2_signal(const ConditionToken& token) {
    // ZARSGL takes a non-const pointer, so it works on a local copy and the caller's token stays
    // as it was.
    ConditionToken copy = token;
    if (g_signal_sink)
        g_signal_sink(copy);
    else
        ZARSGL(&copy, nullptr, nullptr);
}

void zar2_options_message(int ctval, int insert_count, const char* const* inserts) {
    // Inserts past the limit are dropped on every path; the limit must not exceed the 7 slots of
    // OptionMessage::inserts, which the loop below fills.
    if (insert_count > kOptionMessageMaxInserts)
        insert_count = kOptionMessageMaxInserts;
    if (!g_option_sink) {
        if (zar2_report_log_is_open())
            zar2_report_line(zar2_ctval(ctval), insert_count, inserts, 1);
        else
            zar2_issue_ctval(ctval, insert_count, inserts);
        return;
    }
    // Only the pointers are stored, so a sink that keeps the text must copy it. With two inserts,
    // insert_count ends at 2 and the other five slots stay null.
    OptionMessage m{ctval, 0, {}};
    for (int i = 0; i < insert_count; ++i)
        m.inserts[m.insert_count++] = inserts[i];
    g_option_sink(m);
}
