// Event 5 (message output): a registered handler may take over every message.
#pragma once

#include <cstdint>

#include "rt/abi.h"

// The event block that crosses to a handler (24 bytes).
struct EventBlock {
    uint32_t size;          // 24
    uint32_t event;
    char caller[4];         // "ZAR" and a NUL
    uint32_t return_code;   // set by the handler; 0 = the answer counts
    uint32_t answer;        // set by the handler
    void* data;
};
RT_LAYOUT_SIZE(EventBlock, 24);
RT_LAYOUT_AT(EventBlock, return_code, 12);
RT_LAYOUT_AT(EventBlock, data, 20);

// The data of event 5 (20 bytes).
struct MessageEventData {
    uint32_t size;          // 20
    uint32_t text_length;
    const char* text;
    uint32_t handle;
    const char* msgfile;    // NULL when the handle is 1 or 2 or MSGFILE is not set
};
RT_LAYOUT_SIZE(MessageEventData, 20);

using Zar2EventHandler = void (*)(EventBlock* block);

// The handler registered for an event, or NULL. The event-handler slots are not part of the
// core yet, so no event has a handler unless one was installed below; joined to the slots this
// becomes the query of the slot.
Zar2EventHandler zar2_msg_event_handler(int event);
// Installs the handler of the message events (5) in place of the slot; NULL removes it. Returns
// the previous one. Used by tests until handlers register through the slots.
Zar2EventHandler zar2_msg_install_event_handler(Zar2EventHandler handler);
