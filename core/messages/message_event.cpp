// The message services' view of the event-handler slots (event 5, message output).
#include "messages/message_event.h"

namespace {
// A handler installed here answers for event 5 ahead of the slot query; while it is null, every
// lookup goes to the slot.
Zar2EventHandler g_message_handler = nullptr;
}

Zar2EventHandler zar2_msg_event_handler(int event) {
    if (event == 5 && g_message_handler)
        return g_message_handler;
    Zar2EventHandler handler = nullptr;
    ConditionToken fc;
    _ZAR2QUERYEVTHNDLER(static_cast<uint32_t>(event), &handler, &fc);
    // A failed query counts as no handler, so zar2_msg_write goes on to its normal output.
    return fc.is_success() ? handler : nullptr;
}

Zar2EventHandler zar2_msg_install_event_handler(Zar2EventHandler handler) {
    Zar2EventHandler old = g_message_handler;
    g_message_handler = handler;
    return old;
}
