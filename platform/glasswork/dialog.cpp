// Modal dialogs from in-memory templates, their answer script and message boxes.
#include <string>

#include "glasswork/state.h"

namespace glasswork {
namespace detail {
namespace {

// Builds dialogs from templates, runs them modally and keeps a history record of each. run_dialog
// creates the windows, lets the procedure initialise them, dispatches the thread's messages until
// the dialog is dismissed, gone or interrupted by a quit, and then destroys it. Scripted answers
// meet dialogs through two lists in the shared state: a starting dialog takes the oldest stored
// answer, or joins the waiting list for script_answer to serve.
Kind kind_of(uint16_t control) {
    switch (control) {
    case kControlStatic: return Kind::kStatic;
    case kControlEntry: return Kind::kEntry;
    case kControlButton: return Kind::kButton;
    case kControlIcon: return Kind::kIcon;
    default: return Kind::kPlain;
    }
}

// Under the lock: gives the dialog its answer.
void apply_answer(WindowRecord* dialog, const State::Answer& answer) {
    // The text goes into the first entry field found, cut to its limit. It is set before the
    // message is posted, so the dialog's procedure finds it in place when it handles the button.
    if (answer.set_text) {
        for (auto& [h, c] : state().windows) {
            if (c->parent == dialog->handle && c->kind == Kind::kEntry) {
                c->text = answer.text.substr(0, c->text_limit);
                break;
            }
        }
    }
    if (answer.button == model::kAnswerClose)
        post_locked(dialog->queue, {dialog->handle, kMsgClose, 0, 0});
    else
        post_locked(dialog->queue, {dialog->handle, kMsgCommand, answer.button, kCommandSourceButton});
}

}  // namespace

void dialog_started(Window dialog) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRecord* w = find(dialog);
    if (!w)
        return;
    // Testing for an answer and joining the waiting list happen under one lock, so an answer
    // scripted from another thread cannot slip in between and be missed.
    if (!s.answers.empty()) {
        State::Answer a = s.answers.front();
        s.answers.pop_front();
        apply_answer(w, a);
    } else {
        s.waiting_dialogs.push_back(dialog);
    }
}

}  // namespace detail

using namespace detail;

// A horizontal unit is a quarter of the system font's average width. At width 8, 40 units give 80
// pixels; multiplying first avoids losing the remainder early.
int dialog_units_x(int units) { return units * system_font().average_char_width / 4; }
// A vertical unit is an eighth of the font's height: at height 16, 12 units give 24 pixels.
int dialog_units_y(int units) { return units * system_font().max_baseline_extent / 8; }

Window create_dialog(Window parent, Window owner, DialogProcedure procedure, const DialogTemplate* t,
                     void* creation_data) {
    // The calling thread must already have a message queue, or no dialog is made.
    if (!t || !thread_queue())
        return 0;
    Window handle;
    {
        auto& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        WindowRecord* d = new_window_locked(parent, Kind::kDialog, "#dialog",
                                            procedure ? procedure : default_dialog_procedure, 0, 0, t->title,
                                            t->style | kStyleVisible, dialog_units_x(t->x), dialog_units_y(t->y),
                                            dialog_units_x(t->width), dialog_units_y(t->height), owner, 0);
        handle = d->handle;
        model::DialogRecord record{t->title ? t->title : "", {}, "", 0, false};
        for (uint16_t i = 0; i < t->control_count; ++i) {
            const DialogControl& c = t->controls[i];
            // The dialog is both parent and owner of each control: dialog_item and the history
            // find controls by parent, and control_procedure sends commands and keys to the owner.
            WindowRecord* w = new_window_locked(handle, kind_of(c.kind), "#control", control_procedure, 0, 0,
                                                c.text, c.style | kStyleVisible, dialog_units_x(c.x),
                                                dialog_units_y(c.y), dialog_units_x(c.width),
                                                dialog_units_y(c.height), handle, c.id);
            if (c.kind == kControlEntry) {
                // A template limit of 0 means 32 characters; longer initial text is cut to the
                // limit.
                w->text_limit = c.text_limit ? c.text_limit : 32;
                if (w->text.size() > w->text_limit)
                    w->text.resize(w->text_limit);
            }
            record.controls.push_back({c.kind, c.id, c.text ? c.text : ""});
        }
        // An index stays good when the history grows and its records move. clear_dialogs keeps the
        // history while any dialog window exists, so that this index remains usable.
        d->dialog_record = int(s.history.size());
        s.history.push_back(record);
    }
    // Sent without the lock, because the procedure may call functions here that take it. The
    // creation data travels in a 32-bit parameter, which requires 32-bit pointers.
    send_message(handle, kMsgInitDialog, 0, reinterpret_cast<uint32_t>(creation_data));
    // What the dialog procedure put into its controls while it started is what was shown.
    std::lock_guard<std::mutex> g(state().lock);
    // The procedure may have destroyed the dialog already; the record then keeps the template's
    // texts.
    if (WindowRecord* d = find(handle)) {
        auto& record = state().history[d->dialog_record];
        record.title = d->text;
        for (auto& c : record.controls)
            for (auto& [h, w] : state().windows)
                if (w->parent == handle && w->id == c.id)
                    c.text = w->text;
    }
    return handle;
}

uint32_t process_dialog(Window dialog) {
    if (!window_exists(dialog))
        return 0;
    // Must come before the loop, so that a stored answer is already in the queue when get_message
    // first looks.
    dialog_started(dialog);
    Anchor anchor = thread_anchor();
    bool quit = false;
    for (;;) {
        {
            // Tested before every fetch, so a dialog dismissed during initialisation ends without
            // waiting for a message. The lock is dropped before get_message can block.
            std::lock_guard<std::mutex> g(state().lock);
            WindowRecord* d = find(dialog);
            if (!d || d->dismissed)
                break;
        }
        Message m;
        if (!get_message(anchor, &m)) {
            quit = true;   // ends the modal loop; the thread's own loop sees it afterwards
            break;
        }
        dispatch_message(anchor, &m);
    }
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRecord* d = find(dialog);
    uint32_t result = d ? d->result : 0;
    if (d) {
        auto& record = s.history[d->dialog_record];
        record.ended = true;
        record.result = result;
        // With several entry fields, the text of the last one visited is what the record keeps.
        for (auto& [h, w] : s.windows)
            if (w->parent == dialog && w->kind == Kind::kEntry)
                record.entry_text = w->text;
        // A dialog ended by something other than the script may still be listed; left there, it
        // could swallow an answer meant for a later dialog.
        for (auto it = s.waiting_dialogs.begin(); it != s.waiting_dialogs.end(); ++it)
            if (*it == dialog) {
                s.waiting_dialogs.erase(it);
                break;
            }
    }
    // The modal loop has used up the quit message, so it is posted again for the enclosing loop;
    // nested dialogs thus end one after another.
    if (quit && thread_queue())
        post_locked(thread_queue(), {0, kMsgQuit, 0, 0});
    return result;
}

bool dismiss_dialog(Window dialog, uint32_t result) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* d = find(dialog);
    if (!d || d->kind != Kind::kDialog)
        return false;
    // Only marks and hides the dialog. The window survives so that process_dialog can still read
    // the result and the entry text; run_dialog destroys it later.
    d->dismissed = true;
    d->result = result;
    d->visible = false;
    // The empty message wakes a loop blocked in get_message, which then sees the flag. Without it
    // the loop could wait on with nothing to fetch.
    if (d->queue)
        post_locked(d->queue, {dialog, kMsgNull, 0, 0});
    return true;
}

uint32_t run_dialog(Window parent, Window owner, DialogProcedure procedure, const DialogTemplate* t,
                    void* creation_data) {
    Window d = create_dialog(parent, owner, procedure, t, creation_data);
    if (!d)
        return 0;
    uint32_t result = process_dialog(d);
    destroy_window(d);
    return result;
}

uint32_t default_dialog_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case kMsgCommand:
        dismiss_dialog(window, p1 & 0xFFFF);
        return 0;
    case kMsgClose:
        // Posting a cancel command instead of dismissing here gives the dialog's own procedure the
        // chance to handle it first.
        post_message(window, kMsgCommand, kDidCancel, kCommandSourceButton);
        return 0;
    case kMsgInitDialog:
        return 0;
    default:
        return default_window_procedure(window, message, p1, p2);
    }
}

Window dialog_item(Window dialog, uint32_t id) { return window_from_id(dialog, id); }

bool set_window_position(Window window, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    return true;
}

bool query_window_position(Window window, int* x, int* y, int* width, int* height) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    *x = w->x;
    *y = w->y;
    *width = w->width;
    *height = w->height;
    return true;
}

uint32_t message_box(Window parent, Window owner, const char* text, const char* title, uint32_t id, uint32_t style) {
    char icon[4] = "0";
    const uint32_t kind = style & 0x00F0;
    uint32_t icon_kind = 0;
    if (kind == kBoxInformation)
        icon_kind = kIconInformation;
    else if (kind == kBoxWarning)
        icon_kind = kIconWarning;
    else if (kind == (kBoxCritical & 0xF0))
        icon_kind = kIconCritical;
    else if (kind == kBoxError)
        icon_kind = kIconError;
    // The icon number is passed as two decimal digits of text: 3 would become "03" and 12 would
    // become "12".
    icon[0] = char('0' + icon_kind / 10);
    icon[1] = char('0' + icon_kind % 10);
    icon[2] = 0;
    DialogControl controls[5];
    uint16_t n = 0;
    if (icon_kind)
        controls[n++] = {kControlIcon, 0x100, 0, 4, 30, 16, 16, icon, 0, nullptr};
    controls[n++] = {kControlStatic, 0x101, kStaticWordBreak, 24, 30, 160, 24, text, 0, nullptr};
    switch (style & 0x000F) {
    case kBoxOkCancel:
        controls[n++] = {kControlButton, kBoxIdOk, kButtonDefault, 6, 4, 40, 12, "~OK", 0, nullptr};
        controls[n++] = {kControlButton, kBoxIdCancel, 0, 52, 4, 40, 12, "~Cancel", 0, nullptr};
        break;
    case kBoxYesNo:
        controls[n++] = {kControlButton, kBoxIdYes, kButtonDefault, 6, 4, 40, 12, "~Yes", 0, nullptr};
        controls[n++] = {kControlButton, kBoxIdNo, 0, 52, 4, 40, 12, "~No", 0, nullptr};
        break;
    default:
        controls[n++] = {kControlButton, kBoxIdOk, kButtonDefault, 6, 4, 40, 12, "~OK", 0, nullptr};
        break;
    }
    DialogTemplate t{title, 0, 0, 0, 200, 60, 850, n, controls};
    (void)id;
    // With no procedure given, default_dialog_procedure runs the box, so the result is the id of
    // the button pressed. Closing the box gives kDidCancel, even when it shows only OK; 0 means it
    // could not be created or a quit ended it.
    return run_dialog(parent, owner, nullptr, &t, nullptr);
}

}  // namespace glasswork
