// What the message window and its dialogs share inside the core.
#pragma once

#include <cstdint>

#include "gwindows/message_window.h"

// Message window record (28 bytes, library storage).
struct MessageWindowRecord {
    uint32_t anchor;             // of the window thread; 0 while it is not running
    uint32_t client;
    uint32_t frame;
    uint32_t details_frame;      // the details window's handles
    uint32_t details_client;
    uint32_t menu;
    uint32_t reserved;
};
RT_LAYOUT_SIZE(MessageWindowRecord, 28);

// Runs the prompt dialog for the request on the window thread and posts the request's event.
void zar2_gw_run_prompt(uint32_t owner, PromptRequest* request);
