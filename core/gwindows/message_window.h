// The message windows of a Glasswork program: plain text goes to a scrolling message window
// served by a thread of its own, prompts are answered in a dialog shown by that thread, and a
// message that carries a condition token goes to a message box. The message services decide
// what goes where and call these entries; routing to the MSGFILE output stays with them.
#pragma once

#include <cstdint>
#include <string>

#include "rbcore/services.h"
#include "rt/abi.h"
#include "rt/token.h"

// Prompt request, built by the message services' prompt.
struct PromptRequest {
    char* reply;                 // pool block: u16 length, then the typed text
    uint16_t reply_length;       // length of the typed text
    uint16_t reserved06;
    uint32_t input_handle;
    const char* prompt;          // NUL-terminated
    void* event;                 // event semaphore posted when the prompt is answered
    uint32_t result;             // kPromptDone, kPromptCancelled, kPromptNoStorage
};
RT_LAYOUT_SIZE(PromptRequest, 24);
enum : uint32_t { kPromptDone = 0, kPromptCancelled = 2, kPromptNoStorage = 100019 };

// Window messages of the message window.
enum : uint32_t {
    kMsgWinNewText = 0x1119,
    kMsgWinPrompt = 0x1120,
    kMsgWinDisableExit = 0x1121,
    kMsgWinDetailsTitle = 0x1122,
};

// Commands of the message window's menu.
enum : uint32_t {
    kCmdExit = 263,
    kCmdTextBlue = 272, kCmdTextRed = 273, kCmdTextGreen = 274, kCmdTextBlack = 275,
    kCmdBackBlue = 277, kCmdBackRed = 278, kCmdBackGreen = 279, kCmdBackWhite = 280,
    kCmdFont8 = 291, kCmdFont10 = 292, kCmdFont12 = 293,
    kCmdPrint1 = 301, kCmdPrint2 = 302, kCmdPrint3 = 303,
};

// Message-box answers.
enum : uint32_t { kBoxAnswerOk = 7, kBoxAnswerDetails = 6 };

// Plain text of a Glasswork program (any thread): kept in the text buffer and shown in the
// message window, whose thread starts when none runs. *result is the success token, ZAR3451
// (no storage) or ZAR3452 (the window thread could not start); the answer is the platform's
// error of posting to the window (0 when none). A calling thread that is ending shows the
// text in a message box instead.
uint32_t zar2_gw_line(const char* text, uint32_t length, const ConditionToken* token, ConditionToken* result);

// Hands a prompt to the window thread; the request's event is posted once it is answered.
uint32_t zar2_gw_prompt(PromptRequest* request);

// The typed text of an answered prompt without the length prefix and without the prompt, when
// the text starts with the prompt (the dialog offers the prompt for editing, so a reply may be
// shorter than the prompt); *length is never negative.
const char* zar2_gw_prompt_answer(const PromptRequest* request, uint32_t* length);

// Shows a message in a message box: *result is kBoxAnswerOk or kBoxAnswerDetails (a details
// text gives the box a DETAILS button). Nothing is shown on a thread that is ending.
uint32_t zar2_gw_message_box(const char* text, uint32_t length, int severity, const char* details,
                             uint32_t* result);

// The title of a message box and of the details window: the program's file name, " - ", the
// severity word and " (Thread n)".
std::string zar2_gw_box_title(int severity);

// Shows the text in a details window on the calling thread until its OK button (or a close)
// ends it. *result is the success token, or ZAR3804 when the text cannot be kept.
uint32_t zar2_gw_show_details(const char* text, uint32_t length, int severity, ConditionToken* result);

// For tests: the details window's frame and its text client while one is shown (else 0).
uint32_t zar2_gw_details_frame();
uint32_t zar2_gw_details_client();

// For tests: the message window's frame and client (0 while no window thread runs), the number
// of lines in the text buffer, and the text of line n (0-based).
uint32_t zar2_gw_window_frame();
uint32_t zar2_gw_window_client();
uint32_t zar2_gw_line_count();
uint32_t zar2_gw_line_text(uint32_t n, const char** text);
