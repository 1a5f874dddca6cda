// The test side of the headless window manager: what windows show, the dialogs that were
// shown, the answer script of modal dialogs and message boxes, user actions, and counts of
// live objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glasswork/glasswork.h"

namespace glasswork::model {

// The text a window shows in a row (from the top), trailing blanks removed.
std::string row_text(Window window, int row);
// Every row of the window, trailing empty rows removed.
std::vector<std::string> rows(Window window);
// Colours of the last fill and of the last text drawn in the window.
int32_t last_fill_colour(Window window);
int32_t last_text_colour(Window window);
// Number of paints the window has had.
uint32_t paint_count(Window window);

struct ScrollBar {
    int32_t position, first, last;
    int32_t visible, total;
    bool enabled;
};
ScrollBar scroll_bar(Window scroll_bar_window);

std::string window_text(Window window);

// A dialog or message box as it was shown: its title, the texts of its controls by id, and
// how it ended.
struct DialogControlRecord {
    uint16_t kind;
    uint16_t id;
    std::string text;
};
struct DialogRecord {
    std::string title;
    std::vector<DialogControlRecord> controls;
    std::string entry_text;      // the entry field's text when the dialog ended
    uint32_t result;
    bool ended;
};
std::vector<DialogRecord> dialogs();
void clear_dialogs();

// The answer script: each modal dialog that starts takes the next answer (waiting until one is
// scripted): the text is put into its first entry field when set_text, then the button is
// pressed (kAnswerClose: the dialog is closed instead).
inline constexpr uint32_t kAnswerClose = 0xFFFF;
void script_answer(uint32_t button, const char* text = nullptr);
void clear_script();
// Number of modal dialogs waiting for an answer.
int dialogs_waiting();

// User actions, delivered to the window's thread like the window manager's own messages.
void user_close(Window frame);               // close from the system menu
void user_command(Window window, uint32_t id);  // a menu command
void user_scroll(Window scroll_bar_window, uint16_t command, int16_t position = 0);
void user_key(Window window, uint16_t virtual_key);
void user_resize(Window frame, int client_width, int client_height);

// Waits (at most limit_ms) until the thread that owns the window waits for messages with none
// to deliver and no invalid window; answers false when the limit passed first.
bool wait_idle(Window window, uint32_t limit_ms = 10000);

struct Counts {
    int anchors, queues, windows, presentation_spaces;
};
Counts counts();

// Top-level windows (children of the desktop) whose title is the text, newest first.
std::vector<Window> frames_titled(const std::string& title);
// Every frame window on the desktop, oldest first.
std::vector<Window> frames();

}  // namespace glasswork::model
