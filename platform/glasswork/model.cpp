// The test side: window models, dialog history, the answer script, user actions, counts.
#include <chrono>

#include "glasswork/state.h"

namespace glasswork::model {

using namespace glasswork::detail;

// Lets a test read what windows show and act as their user. Queries return copies taken under the
// state lock, and most user actions are posted as messages, so their effect comes later, when the
// window's thread handles them. A test therefore acts, calls wait_idle and then reads the rows.
// Scripted answers may come before or after their dialog: script_answer serves the longest-waiting
// dialog, or stores the answer for the next one to start.
std::string row_text(Window window, int row) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w || row < 0 || row >= int(w->rows.size()))
        return "";
    std::string r = w->rows[row];
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

std::vector<std::string> rows(Window window) {
    std::vector<std::string> out;
    int n;
    {
        // Released before the loop because row_text takes the lock itself. Should the window
        // shrink or vanish in between, the missing rows read as empty.
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        n = w ? int(w->rows.size()) : 0;
    }
    for (int r = 0; r < n; ++r)
        out.push_back(row_text(window, r));
    // Drops blank rows at the end only; those between texts stay, so row numbers still fit.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

int32_t last_fill_colour(Window window) { return window_field(window, &WindowRecord::fill_colour); }

int32_t last_text_colour(Window window) { return window_field(window, &WindowRecord::text_colour); }

uint32_t paint_count(Window window) { return window_field(window, &WindowRecord::paints); }

ScrollBar scroll_bar(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return {};
    return {w->sb_position, w->sb_first, w->sb_last, w->sb_visible, w->sb_total, w->enabled};
}

std::string window_text(Window window) { return window_field(window, &WindowRecord::text); }

std::vector<DialogRecord> dialogs() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().history;
}

void clear_dialogs() {
    std::lock_guard<std::mutex> g(state().lock);
    // Records of dialogs still open stay reachable by index: only ended ones are forgotten.
    bool open = false;
    for (auto& [h, w] : state().windows)
        open = open || w->kind == Kind::kDialog;
    if (!open)
        state().history.clear();
}

void script_answer(uint32_t button, const char* text) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Null text leaves the entry field alone, whereas empty text clears it.
    State::Answer a{button, text != nullptr, text ? text : ""};
    while (!s.waiting_dialogs.empty()) {
        Window d = s.waiting_dialogs.front();
        s.waiting_dialogs.pop_front();
        // Handles of dialogs that are gone are discarded, and the answer goes to the next in line.
        if (WindowRecord* w = find(d)) {
            if (a.set_text)
                for (auto& [h, c] : s.windows)
                    if (c->parent == d && c->kind == Kind::kEntry) {
                        c->text = a.text.substr(0, c->text_limit);
                        break;
                    }
            if (button == kAnswerClose)
                post_locked(w->queue, {d, kMsgClose, 0, 0});
            else
                post_locked(w->queue, {d, kMsgCommand, button, kCommandSourceButton});
            return;
        }
    }
    // Nobody was waiting, so dialog_started picks this up when a dialog next runs.
    s.answers.push_back(a);
}

void clear_script() {
    std::lock_guard<std::mutex> g(state().lock);
    state().answers.clear();
}

int dialogs_waiting() {
    std::lock_guard<std::mutex> g(state().lock);
    return int(state().waiting_dialogs.size());
}

void user_close(Window frame) { post_message(frame, kMsgClose, 0, 0); }

void user_command(Window window, uint32_t id) { post_message(window, kMsgCommand, id, kCommandSourceMenu); }

void user_scroll(Window sb, uint16_t command, int16_t position) {
    Window owner = query_owner(sb);
    uint32_t id = query_window_id(sb);
    // Posts to the owner what the bar itself would send. The position is narrowed to 16 bits
    // first, or a negative one would overwrite the command in the high word: position -1 with
    // command 2 gives 0x0002FFFF.
    post_message(owner, id == kFrameIdVertScroll ? kMsgVScroll : kMsgHScroll, id,
                 uint32_t(uint16_t(position)) | uint32_t(command) << 16);
}

void user_key(Window window, uint16_t virtual_key) {
    post_message(window, kMsgChar, kKeyVirtual, uint32_t(virtual_key) << 16);
}

void user_resize(Window frame, int client_width, int client_height) {
    set_window_size(frame, client_width, client_height);
}

namespace {

bool idle_locked(QueueRecord* q) {
    // Empty queues are not enough: the thread must also be waiting, or it may still be handling
    // the last message it took.
    if (!q->waiting || !q->posted.empty() || !q->sent.empty())
        return false;
    for (auto& [h, w] : state().windows) {
        if (w->queue != q || !w->invalid)
            continue;
        bool shown = true;
        // A window counts as shown only if all its ancestors are visible too. A pending repaint in
        // a hidden one does not keep the queue busy.
        for (WindowRecord* p = w; p; p = find(p->parent))
            shown = shown && p->visible;
        if (shown)
            return false;
    }
    return true;
}

}  // namespace

bool wait_idle(Window window, uint32_t limit_ms) {
    auto& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    // A fixed deadline on the steady clock keeps repeated wake-ups from stretching the limit.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        // Looked up afresh on each pass, because the lock is released during the wait and the
        // window or its queue may have gone; that yields false, as a timeout with work left does.
        WindowRecord* w = find(window);
        if (!w || !w->queue || !s.queues.count(w->queue->handle))
            return false;
        if (idle_locked(w->queue))
            return true;
        if (s.idle.wait_until(g, until) == std::cv_status::timeout)
            return idle_locked(w->queue);
    }
}

Counts counts() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Temporary spaces from begin_paint are included until their end_paint.
    return {int(s.anchors.size()), int(s.queues.size()), int(s.windows.size()), int(s.spaces.size())};
}

std::vector<Window> frames_titled(const std::string& title) {
    std::vector<Window> out;
    std::lock_guard<std::mutex> g(state().lock);
    // Walks the table backwards, so frames come in the opposite order to that of frames().
    for (auto it = state().windows.rbegin(); it != state().windows.rend(); ++it)
        if (it->second->kind == Kind::kFrame && it->second->parent == kDesktop && it->second->text == title)
            out.push_back(it->first);
    return out;
}

std::vector<Window> frames() {
    std::vector<Window> out;
    std::lock_guard<std::mutex> g(state().lock);
    for (auto& [h, w] : state().windows)
        if (w->kind == Kind::kFrame && w->parent == kDesktop)
            out.push_back(h);
    return out;
}

}  // namespace glasswork::model
