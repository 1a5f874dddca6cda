// What the message window and its dialogs share inside the core.
#pragma once

#include <cstdint>

#include "glasswork/glasswork.h"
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

// The calling thread's anchor block and message queue for the time of a window it shows: made
// for that time when the thread has none, and ended with it.
class ThreadWindowing {
public:
    ThreadWindowing() : anchor_(glasswork::current_anchor()), own_anchor_(anchor_ == 0) {
        if (own_anchor_)
            anchor_ = glasswork::initialize_anchor();
        own_queue_ = glasswork::create_queue(anchor_, &queue_) == glasswork::kOk;
    }
    ~ThreadWindowing() {
        if (own_queue_)
            glasswork::destroy_queue(queue_);
        if (own_anchor_)
            glasswork::terminate_anchor(anchor_);
    }
    ThreadWindowing(const ThreadWindowing&) = delete;
    ThreadWindowing& operator=(const ThreadWindowing&) = delete;
    glasswork::Anchor anchor() const { return anchor_; }

private:
    glasswork::Anchor anchor_;
    bool own_anchor_;
    glasswork::Queue queue_ = 0;
    bool own_queue_ = false;
};
