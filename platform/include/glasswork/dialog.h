// Glasswork dialogs: modal dialogs built from in-memory templates, their controls (static
// text, entry fields, push buttons, icons) and message boxes.
//
// A modal dialog keeps dispatching the messages of its thread's queue until it is dismissed,
// so the thread's other windows (and requests posted to them) keep being served. Headless, no
// user clicks: a modal dialog takes its answer from the answer script (model.h) when it
// starts, or as soon as one is scripted.
#pragma once

#include <cstdint>

#include "glasswork/glasswork.h"

namespace glasswork {

enum : uint16_t { kControlStatic = 1, kControlEntry = 2, kControlButton = 3, kControlIcon = 4 };

// Control styles.
enum : uint32_t {
    kButtonDefault = 0x0400,
    kStaticWordBreak = 0x4000,
};
// System icons (text of an icon control: the icon's number in decimal).
enum : uint32_t {
    kIconInformation = 11, kIconQuestion = 12, kIconWarning = 13, kIconError = 14, kIconCritical = 15,
};

struct DialogControl {
    uint16_t kind;
    uint16_t id;
    uint32_t style;
    int16_t x, y, width, height;     // dialog units
    const char* text;
    uint16_t text_limit;             // entry fields: characters, 0 for the default of 32
    const char* font;                // NULL: the dialog's font
};

struct DialogTemplate {
    const char* title;
    uint32_t style;
    int16_t x, y, width, height;
    uint16_t code_page;
    uint16_t control_count;
    const DialogControl* controls;
};

using DialogProcedure = WindowProcedure;

// Ids that dialogs use.
enum : uint32_t { kDidOk = 1, kDidCancel = 2 };

// Creates the dialog and its controls on the calling thread and sends kMsgInitDialog with the
// creation data.
Window create_dialog(Window parent, Window owner, DialogProcedure procedure, const DialogTemplate* dialog_template,
                     void* creation_data);
// Runs the dialog modally until dismiss_dialog; answers the dismissal result.
uint32_t process_dialog(Window dialog);
bool dismiss_dialog(Window dialog, uint32_t result);
// create_dialog, process_dialog and destroy_window in one.
uint32_t run_dialog(Window parent, Window owner, DialogProcedure procedure, const DialogTemplate* dialog_template,
                    void* creation_data);
// Commands dismiss with their id, kMsgClose posts the command kDidCancel.
uint32_t default_dialog_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2);
Window dialog_item(Window dialog, uint32_t id);
// Dialog units to pels: a unit is a quarter of the system font's average width across and an
// eighth of its height down.
int dialog_units_x(int units);
int dialog_units_y(int units);
// Places a control (pels, from the dialog's bottom left).
bool set_window_position(Window window, int x, int y, int width, int height);
bool query_window_position(Window window, int* x, int* y, int* width, int* height);

// Message boxes: text, title, buttons and icon by style; answers the id of the button chosen.
enum : uint32_t {
    kBoxOk = 0x0000, kBoxOkCancel = 0x0001, kBoxYesNo = 0x0004,
    kBoxInformation = 0x0030, kBoxWarning = 0x0020, kBoxError = 0x0040, kBoxCritical = 0x0040 | 0x0010,
};
enum : uint32_t { kBoxIdOk = 1, kBoxIdCancel = 2, kBoxIdYes = 4, kBoxIdNo = 5 };
uint32_t message_box(Window parent, Window owner, const char* text, const char* title, uint32_t id, uint32_t style);

}  // namespace glasswork
