// The window manager's own state, shared by its files: one lock guards all of it, and no
// window procedure is ever called while it is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "glasswork/dialog.h"
#include "glasswork/glasswork.h"
#include "glasswork/graphics.h"
#include "glasswork/model.h"

namespace glasswork::detail {

struct SentMessage {
    Message message;
    uint32_t result = 0;
    bool done = false;
};

struct QueueRecord {
    Queue handle;
    Anchor anchor;
    std::deque<Message> posted;
    std::deque<SentMessage*> sent;
    std::condition_variable wake;
    bool waiting = false;        // the owner waits in get_message with nothing to deliver
    int senders = 0;             // threads waiting in send_message for this queue's answer
    bool destroyed = false;      // the queue is gone; the last waiting sender frees the record
};

struct ClassRecord {
    WindowProcedure procedure;
    uint32_t styles;
    uint32_t words;
};

enum class Kind { kPlain, kFrame, kScrollBar, kMenu, kStatic, kEntry, kButton, kIcon, kDialog };

struct WindowRecord {
    Window handle = 0;
    Window parent = 0, owner = 0;
    Kind kind = Kind::kPlain;
    std::string class_name;
    WindowProcedure procedure = nullptr;
    uint32_t class_styles = 0;
    uint32_t style = 0;
    uint32_t id = 0;
    std::vector<uint8_t> words;
    std::string text;
    bool visible = false;
    bool enabled = true;
    int x = 0, y = 0, width = 0, height = 0;
    QueueRecord* queue = nullptr;
    bool invalid = false;
    Rect update{0, 0, 0, 0};
    uint32_t paints = 0;
    // Model of what the window shows.
    std::vector<std::string> rows;
    int32_t fill_colour = 0, text_colour = 0;
    // Scroll bars.
    int32_t sb_position = 0, sb_first = 0, sb_last = 0, sb_visible = 0, sb_total = 0;
    // Menus: the disabled items.
    std::set<uint32_t> disabled_items;
    // Entry fields.
    uint32_t text_limit = 32;
    // Dialogs.
    bool dismissed = false;
    uint32_t result = 0;
    int dialog_record = -1;      // index into the dialog history
};

struct PresentationSpaceRecord {
    PresentationSpace handle = 0;
    Window window = 0;
    bool paint_only = false;     // made by begin_paint, released by end_paint
    std::map<int32_t, FontMetrics> logical_fonts;
    int32_t selected = 0;
    int32_t colour = kColourDefault, background = kColourDefault, mix = kMixLeaveAlone;
};

struct State {
    std::mutex lock;
    std::condition_variable idle;            // a queue started waiting
    uint32_t next_handle = 0x100;
    std::map<Anchor, uint32_t> anchors;      // anchor -> thread
    std::map<Queue, QueueRecord*> queues;
    std::map<std::string, ClassRecord> classes;
    std::map<Window, WindowRecord*> windows;
    std::map<PresentationSpace, PresentationSpaceRecord*> spaces;
    Window focus = 0;
    // Dialogs and the answer script.
    std::vector<model::DialogRecord> history;
    struct Answer {
        uint32_t button;
        bool set_text;
        std::string text;
    };
    std::deque<Answer> answers;
    std::deque<Window> waiting_dialogs;
};

State& state();
// The calling thread's anchor and queue.
Anchor& thread_anchor();
QueueRecord*& thread_queue();

// Under the lock.
WindowRecord* find(Window window);

// One field of a window's record, read under the state lock; fallback for a window that does
// not exist.
template <typename Field>
Field window_field(Window window, Field WindowRecord::*field, Field fallback = Field{}) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    return w ? w->*field : fallback;
}
void post_locked(QueueRecord* queue, const Message& message);
void invalidate_locked(WindowRecord* w, const Rect* rect);
// Creates the record of a window on the calling thread's queue (no messages sent).
WindowRecord* new_window_locked(Window parent, Kind kind, const std::string& class_name, WindowProcedure procedure,
                                uint32_t class_styles, uint32_t words, const char* text, uint32_t style, int x,
                                int y, int width, int height, Window owner, uint32_t id);
// The procedures of the window manager's own windows.
uint32_t frame_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2);
uint32_t control_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2);
// The system font's metrics.
FontMetrics system_font();
// Called when a modal dialog starts: gives it the next scripted answer, or queues it.
void dialog_started(Window dialog);

}  // namespace glasswork::detail
