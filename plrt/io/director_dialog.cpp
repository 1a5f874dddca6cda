// The dialogs of the director thread (requests 0x1001 and 0x1002): the information dialog of a
// DISPLAY without REPLY, and the input dialog of DISPLAY with REPLY and of terminal input. The
// dialog is built from a template of our own laying, run modally on the director thread (so
// that the lines other threads send meanwhile are still served), and its entry field read back
// into the request's reply buffer. One of the library's service objects, so that a test may
// link a dialog of its own.
//
// The director thread runs on a stack of 32 KB, and the text of a request may be as long as a
// string descriptor says (a DISPLAY text of 32767 characters): the template and the text it
// shows live in storage of the core's heap, never on that stack.
#include <algorithm>
#include <cstring>

#include "glasswork/dialog.h"
#include "glasswork/graphics.h"
#include "io/director.h"
#include "rbcore/services.h"
#include "rt/descriptors.h"

namespace {

namespace gw = glasswork;

// Terminal settings in PLITRML (byte offsets of signed 16-bit words).
constexpr int kDialogHeight = 20, kDialogWidth = 22, kDialogX = 24, kDialogY = 26, kDialogCodePage = 28;
constexpr int16_t kLeastWidth = 228, kLeastHeight = 64;

// Ids of the dialog and its controls.
constexpr uint16_t kIdFrame = 0x101, kIdIcon = 0x102, kIdText = 0x103, kIdEntry = 0x104;
constexpr uint16_t kIdOk = 1, kIdCancel = 2;

// The longest text a dialog shows: what a string descriptor of CHARACTER data can hold.
constexpr uint32_t kLongestText = 32767;

constexpr char kDefaultPrompt[] = "Please provide program input";
constexpr char kTitleRequest[] = "Program Information Request";
constexpr char kTitleDisplay[] = "Program Information Display";

int16_t setting(int byte_offset) {
    const int16_t* s = kvab_terminal_settings();
    return s ? s[byte_offset / 2] : 0;
}

const StringDescriptor* descriptor_at(uint32_t address) { return reinterpret_cast<const StringDescriptor*>(address); }

void* heap_block(uint32_t size) {
    void* block = nullptr;
    ConditionToken fc{};
    _ZAR2GTST(0, int32_t(size), &block, 0, &fc);
    return fc.is_success() ? block : nullptr;
}

void free_block(void* block) {
    if (!block)
        return;
    ConditionToken fc{};
    ZARFRST(&block, &fc);
}

// The widest character of the system font, from the desktop's presentation space.
int16_t widest_character(gw::Anchor anchor) {
    gw::FontMetrics metrics{};
    gw::PresentationSpace ps = gw::create_presentation_space(anchor, gw::kDesktop);
    const bool known = ps && gw::query_font_metrics(ps, &metrics);
    if (ps)
        gw::destroy_presentation_space(ps);
    return known ? int16_t(metrics.max_char_increment) : 0;
}

// The dialog's storage: its controls, then the text it shows (NUL-terminated).
struct DialogStorage {
    gw::DialogControl controls[5];
    char text[1];
};

}  // namespace

extern "C" uint32_t KVABWDWP(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case gw::kMsgClose:
        gw::post_message(window, gw::kMsgCommand, kIdCancel, gw::kCommandSourceButton);
        return 0;
    case gw::kMsgCommand: {
        const auto id = int16_t(p1 & 0xFFFF);
        if (id == kIdOk || id == kIdCancel || id == -1)
            gw::dismiss_dialog(window, uint32_t(uint16_t(id)));
        return 0;
    }
    default:
        return gw::default_dialog_procedure(window, message, p1, p2);
    }
}

// KVABWDSP without its reply, which the director sends (after the echo of an input line).
void kvab_director_dialog(TerminalRequest* request) {
    request->dialog.length = 0;
    request->dialog.button = kIdCancel;
    const bool reply = request->reply != 0;
    const StringDescriptor* reply_descriptor = descriptor_at(request->reply_descriptor);
    const uint32_t capacity = reply && reply_descriptor ? std::min(reply_descriptor->length, kLongestText) : 0;

    // The text: the request's (its length from its descriptor), or the default prompt.
    const char* text = kDefaultPrompt;
    uint32_t length = sizeof kDefaultPrompt - 1;
    bool host = false;
    if (request->text) {
        const StringDescriptor* d = descriptor_at(request->descriptor);
        text = reinterpret_cast<const char*>(request->text);
        length = d ? std::min(d->length, kLongestText) : 0;
        host = d && (d->flags & kStrHost);
    }
    auto* storage = static_cast<DialogStorage*>(heap_block(sizeof(DialogStorage) + length));
    if (!storage)
        return;
    std::memcpy(storage->text, text, length);
    storage->text[length] = 0;
    if (host)
        _ZAR2CE2A(storage->text, storage->text, length);

    const gw::Anchor anchor = gw::initialize_anchor();
    const int16_t widest = widest_character(anchor);
    const int16_t width = std::max(setting(kDialogWidth), kLeastWidth);
    const int16_t height = std::max(setting(kDialogHeight), kLeastHeight);
    const bool wanted = (request->flags & kRequestReplyWanted) != 0;
    gw::DialogControl* c = storage->controls;
    uint16_t n = 0;
    const char* icon = wanted ? "12" : "11";
    c[n++] = {gw::kControlIcon, kIdIcon, 0x8000000B, 6, 40, 21, 21, icon, 0, nullptr};
    c[n++] = {gw::kControlStatic, kIdText, 0x80010017, 31, 40, int16_t(width - 31 - widest), 21, storage->text, 0,
              nullptr};
    if (reply)
        c[n++] = {gw::kControlEntry, kIdEntry, 0x8003000C, 6, 22, int16_t(width - widest), 8, "",
                  uint16_t(capacity), nullptr};
    c[n++] = {gw::kControlButton, kIdOk, 0x80030400, 6, 4, 40, 12, "OK", 0, nullptr};
    if (wanted)
        c[n++] = {gw::kControlButton, kIdCancel, 0x80030000, 52, 4, 40, 12, "CANCEL", 0, nullptr};
    const gw::DialogTemplate t{reply ? kTitleRequest : kTitleDisplay, 0x86000000, setting(kDialogX),
                               setting(kDialogY), width, height, uint16_t(setting(kDialogCodePage)), n, c};

    const gw::Window dialog = gw::create_dialog(gw::kDesktop, gw::kDesktop, KVABWDWP, &t, nullptr);
    // The dialog keeps its own copies of the texts.
    free_block(storage);
    if (!dialog)
        return;
    request->dialog.button = uint16_t(gw::process_dialog(dialog));
    if (reply && capacity > 0) {
        const gw::Window entry = gw::dialog_item(dialog, kIdEntry);
        const uint32_t typed = gw::query_window_text_length(entry);
        // The text with its NUL, so that nothing beyond the capacity is written to the buffer.
        auto* read = static_cast<char*>(heap_block(typed + 1));
        if (read) {
            const uint32_t got = std::min(gw::query_window_text(entry, read, typed + 1), capacity);
            auto* buffer = reinterpret_cast<uint8_t*>(request->reply);
            std::memcpy(buffer, read, got);
            free_block(read);
            if (reply_descriptor->flags & kStrHost)
                _ZAR2CA2E(buffer, buffer, got);
            request->dialog.length = uint16_t(got);
        }
    }
    gw::destroy_window(dialog);
}
