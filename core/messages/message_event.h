// Event 5 (message output): a registered handler may take over every message.
#pragma once

#include <cstdint>

#include "rbcore/services.h"

// The data of event 5 (20 bytes).
struct MessageEventData {
    uint32_t size;          // 20
    uint32_t text_length;
    const char* text;
    uint32_t handle;
    const char* msgfile;    // NULL when the handle is 1 or 2 or MSGFILE is not set
};
RT_LAYOUT_SIZE(MessageEventData, 20);

// The handler registered in the event's slot, or NULL.
Zar2EventHandler zar2_msg_event_handler(int event);
// Installs a handler of the message events (5) that takes precedence over the slot; NULL
// removes it. Returns the previous one. Tests use it.
Zar2EventHandler zar2_msg_install_event_handler(Zar2EventHandler handler);
