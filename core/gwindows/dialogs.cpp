// The prompt dialog and the message box of Glasswork programs.
#include <cstdio>
#include <cstring>
#include <string>

#include "glasswork/dialog.h"
#include "glasswork/glasswork.h"
#include "gwindows/shared.h"
#include "internal.h"
#include "process/platform_view.h"
#include "rbcore/services.h"
#include "velmar/devices.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace gw = glasswork;

namespace {

// Asks the user for a line of input and shows messages in a box, both through dialog templates
// built in memory. For a prompt, zar2_gw_run_prompt passes the request to the dialog procedure,
// which keeps it in g_prompt, fills in the reply and closes the dialog; the request's event is
// then posted, and zar2_gw_prompt_answer takes the typed part out of the reply. The message box
// computes its own layout from the text and returns the button chosen.
constexpr uint32_t kEntryField = 576, kMessageText = 598;
constexpr uint32_t kPromptLimit = 256;

// The prompt dialog's template: the program holds no resources here, so it is built in memory.
const gw::DialogControl kPromptControls[] = {
    {gw::kControlEntry, kEntryField, 0, 8, 28, 240, 12, "", kPromptLimit, nullptr},
    {gw::kControlButton, 1, gw::kButtonDefault, 8, 6, 50, 14, "~OK", 0, nullptr},
    {gw::kControlButton, 2, 0, 66, 6, 50, 14, "~Cancel", 0, nullptr},
};
// The control count, 3, must match the entries of kPromptControls.
const gw::DialogTemplate kPromptDialog = {"Input", 0, 40, 40, 256, 52, 850, 3, kPromptControls};

// Prompts are serialised by the message-output lock: one runs at a time.
PromptRequest* g_prompt = nullptr;

bool thread_ending() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    return tcb && (tcb->flags & kThreadTerminating);
}

// Both tables are indexed by a severity from 0 to 4, so callers clamp it first. The last two
// severities differ in wording but share an icon.
const char* kSeverityWords[] = {"INFORMATION", "WARNING", "ERROR", "SEVERE ERROR", "CRITICAL ERROR"};
const uint32_t kSeverityIcons[] = {gw::kIconInformation, gw::kIconWarning, gw::kIconError, gw::kIconCritical,
                                   gw::kIconCritical};

// The box ends with a button's id only when that button gave the command; a command from another
// source or with another id ends it with 2.
uint32_t box_procedure(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    if (message == gw::kMsgCommand) {
        uint32_t id = p1 & 0xFFFF;
        gw::dismiss_dialog(window, p2 == gw::kCommandSourceButton && (id == kBoxAnswerOk || id == kBoxAnswerDetails)
                                       ? id
                                       : 2);
        return 0;
    }
    return gw::default_dialog_procedure(window, message, p1, p2);
}

}  // namespace

extern "C" uint32_t _ZAR2DLGP(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case gw::kMsgInitDialog: {
        // The last argument of run_dialog arrives here as p2; the later command message has no
        // such pointer, hence the global.
        g_prompt = reinterpret_cast<PromptRequest*>(p2);
        gw::Window entry = gw::dialog_item(window, kEntryField);
        gw::send_message(entry, gw::kMsgEntrySetLimit, kPromptLimit, 0);
        // The prompt is put into the entry field itself, so the reply normally begins with it and
        // zar2_gw_prompt_answer has to take it off.
        gw::set_window_text(entry, g_prompt && g_prompt->prompt ? g_prompt->prompt : "");
        velmar::sound_tone(261, 100);
        velmar::sound_tone(330, 100);
        velmar::sound_tone(392, 100);
        velmar::sound_tone(523, 500);
        return 0;
    }
    case gw::kMsgCommand:
        if ((p1 & 0xFFFF) == 1) {
            gw::Window entry = gw::dialog_item(window, kEntryField);
            uint32_t n = gw::query_window_text_length(entry);
            void* block = nullptr;
            ConditionToken fc;
            // The block holds a 2-byte length, the text and its terminator. For 5 characters 11
            // bytes are requested and 8 are used.
            _ZAR2GTST(kHeapLibrary, int32_t(n + 6), &block, 0, &fc);
            if (g_prompt) {
                if (fc.is_success() && block) {
                    auto* b = static_cast<char*>(block);
                    // The entry limit of 256 keeps the length well within 16 bits.
                    uint16_t len = uint16_t(n);
                    std::memcpy(b, &len, 2);
                    gw::query_window_text(entry, b + 2, n + 1);
                    // The block passes to the request and is not freed here.
                    g_prompt->reply = b;
                    g_prompt->reply_length = len;
                    g_prompt->result = kPromptDone;
                } else {
                    // The dialog closes as for OK, so this result is what tells the requester that
                    // the reply is missing.
                    g_prompt->result = kPromptNoStorage;
                }
            }
            gw::dismiss_dialog(window, 1);
        } else if ((p1 & 0xFFFF) == 2) {
            gw::dismiss_dialog(window, 2);
        }
        return 0;
    default:
        return gw::default_dialog_procedure(window, message, p1, p2);
    }
}

// Runs the dialog to its end on the calling thread. Cancel is recorded here, whereas the OK path
// has already set the result in the dialog procedure.
void zar2_gw_run_prompt(uint32_t owner, PromptRequest* request) {
    uint32_t r = gw::run_dialog(gw::kDesktop, owner, _ZAR2DLGP, &kPromptDialog, request);
    if (r == 2)
        request->result = kPromptCancelled;
    g_prompt = nullptr;
    // Posted after cancel as well, and last: once the waiting thread goes on, the request may be
    // gone, so nothing may touch it after this.
    velmar::post_event(request->event);
}

// Returns a pointer into the reply block, which must outlive its use. With the prompt "Name: " (6)
// and the reply "Name: Ann" (9) the result is "Ann" with length 3. No reply gives null and length
// 0.
const char* zar2_gw_prompt_answer(const PromptRequest* request, uint32_t* length) {
    *length = 0;
    if (!request->reply)
        return nullptr;
    const char* text = request->reply + 2;
    uint32_t n = request->reply_length;
    uint32_t p = request->prompt ? uint32_t(std::strlen(request->prompt)) : 0;
    // The prompt is only taken off when the reply still starts with it.
    if (p && p <= n && std::memcmp(text, request->prompt, p) == 0) {
        text += p;
        n -= p;
    }
    *length = n;
    return text;
}

// For C:\APPS\DEMO.EXE, severity 2 and thread 3 the title is "DEMO.EXE - ERROR (Thread 3)". A
// missing program name leaves that part empty.
std::string zar2_gw_box_title(int severity) {
    if (severity < 0)
        severity = 0;
    if (severity > 4)
        severity = 4;
    const char* path = zar2_platform_program_name();
    const char* name = path ? path : "";
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    char number[16];
    std::snprintf(number, sizeof number, "%u", velmar::current_thread_id());
    return std::string(name) + " - " + kSeverityWords[severity] + " (Thread " + number + ")";
}

// The details text is not shown here; a non-null pointer just adds the DETAILS button. The answer
// is preset to OK, which is what a caller gets when no box appears.
uint32_t zar2_gw_message_box(const char* text, uint32_t length, int severity, const char* details,
                             uint32_t* result) {
    *result = kBoxAnswerOk;
    // Runs of more than four blanks become one.
    std::string shown;
    for (uint32_t i = 0; i < length;) {
        uint32_t j = i;
        while (j < length && text[j] == ' ')
            ++j;
        // Four blanks stay four, five become one.
        if (j - i > 4) {
            shown += ' ';
            i = j;
        } else if (j > i) {
            shown.append(j - i, ' ');
            i = j;
        } else {
            shown += text[i++];
        }
    }
    if (thread_ending())
        return 0;

    // zar2_gw_box_title clamps its own copy; this one protects the index into kSeverityIcons.
    if (severity < 0)
        severity = 0;
    if (severity > 4)
        severity = 4;
    std::string title = zar2_gw_box_title(severity);

    // A thread without a queue gets one for the box.
    ThreadWindowing windowing;

    // Layout in dialog units: a row of buttons 6 from the left and 4 from the bottom, 7 apart;
    // the icon at the top left; the word-wrapped text in the width that remains.
    const int char_width = 3, char_height = 5;     // "8.Courier" in dialog units
    const char* labels[2] = {"~OK", "DETAILS"};
    const uint16_t ids[2] = {kBoxAnswerOk, kBoxAnswerDetails};
    int buttons = details ? 2 : 1;
    // Integer division makes this 7.
    int16_t button_height = int16_t(3 * 10 / 2 / 2);
    int16_t width = int16_t(gw::kScreenWidth / 2 / 2);
    int16_t text_width = int16_t(width - 40);
    int columns = text_width / char_width;
    // Rounds up to whole rows, at least two. If kScreenWidth is 640, width is 160, text_width 120
    // and columns 40, so 90 characters take (90 + 39) / 40 = 3 rows.
    int wrapped = columns > 0 ? int((shown.size() + columns - 1) / columns) : 1;
    if (wrapped < 2)
        wrapped = 2;
    int16_t text_height = int16_t(wrapped * char_height);
    int16_t height = int16_t(4 + button_height + 8 + text_height + 8);
    char icon[4];
    std::snprintf(icon, sizeof icon, "%u", kSeverityIcons[severity]);
    gw::DialogControl controls[4];
    uint16_t n = 0;
    controls[n++] = {gw::kControlIcon, 0x100, 0, 6, int16_t(height - 24), 16, 16, icon, 0, nullptr};
    controls[n++] = {gw::kControlStatic, kMessageText, gw::kStaticWordBreak, 30, int16_t(4 + button_height + 8),
                     text_width, text_height, shown.c_str(), 0, "8.Courier"};
    int16_t x = 6;
    for (int b = 0; b < buttons; ++b) {
        // "~OK" gives 25 + 9 = 34, raised to 35, and "DETAILS" gives 25 + 21 = 46, so the second
        // button starts at 6 + 35 + 7 = 48.
        int16_t w = int16_t(std::max<int>(35, 25 + char_width * int(std::strlen(labels[b]))));
        controls[n++] = {gw::kControlButton, ids[b], b == 0 ? gw::kButtonDefault : 0u, x, 4, w, button_height,
                         labels[b], 0, nullptr};
        x = int16_t(x + w + 7);
    }
    // The template points into title, shown, icon and controls, so these must live until
    // run_dialog returns.
    gw::DialogTemplate box{title.c_str(), 0, int16_t((gw::kScreenWidth / 2 - width) / 2),
                           int16_t((gw::kScreenHeight / 2 - height) / 2), width, height, 850, n, controls};
    *result = gw::run_dialog(gw::kDesktop, 0, box_procedure, &box, nullptr);
    return 0;
}
