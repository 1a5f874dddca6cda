// The driver of terminal_program.S: answers the program's dialogs from the script in the
// environment variable TERMINAL_ANSWERS (answers separated by '|': "OK", "OK:text" or
// "CANCEL"), prints what the ON-units and the statements see, and at the end what every window
// and dialog of the process showed, read from the window manager's model.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "glasswork/dialog.h"
#include "platform/glasswork/model.h"
#include "plrtlib/services.h"
#include "rt/descriptors.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

namespace {

namespace gw = glasswork;
namespace model = glasswork::model;

// Scripted before the program starts, so that every dialog finds its answer.
struct Script {
    Script() {
        const char* v = std::getenv("TERMINAL_ANSWERS");
        std::string_view rest = v ? v : "";
        while (!rest.empty()) {
            const size_t bar = rest.find('|');
            std::string answer(rest.substr(0, bar));
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
            if (answer == "CANCEL") {
                model::script_answer(gw::kDidCancel);
            } else if (answer.rfind("OK:", 0) == 0) {
                model::script_answer(gw::kDidOk, answer.c_str() + 3);
            } else {
                model::script_answer(gw::kDidOk);
            }
        }
    }
} g_script;

std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

// A text as it is printed: in full when short, else its length and its ends.
std::string shown(const std::string& text) {
    if (text.size() <= 60)
        return "\"" + text + "\"";
    return std::to_string(text.size()) + " characters \"" + text.substr(0, 20) + "..." + text.substr(text.size() - 10) +
           "\"";
}

}  // namespace

LOCAL void got_pair(int32_t a, int32_t b, int32_t eof) {
    if (eof)
        std::printf("GET LIST(A, B): ENDFILE\n");
    else
        std::printf("GET LIST(A, B): A=%d B=%d\n", int(a), int(b));
    std::fflush(stdout);
}

LOCAL void got_varying(const uint8_t* v) {
    const int n = v[0] | v[1] << 8;
    std::printf("VARYING of length %d: \"%.*s\"\n", n, n, reinterpret_cast<const char*>(v + 2));
    std::fflush(stdout);
}

LOCAL void endfile_unit(uint32_t) {
    std::string_view file = on_string(1);
    std::printf("ENDFILE ON-unit: ONFILE=%.*s\n", int(file.size()), file.data());
    std::fflush(stdout);
}

LOCAL void record_unit(uint32_t) {
    std::string_view file = on_string(1);
    std::printf("RECORD ON-unit: ONFILE=%.*s ONCODE=%u\n", int(file.size()), file.data(), unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void undefinedfile_unit(uint32_t) {
    std::string_view file = on_string(1);
    std::printf("UNDEFINEDFILE ON-unit: ONFILE=%.*s ONCODE=%u\n", int(file.size()), file.data(), unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void after_open() {
    std::printf("after the OPEN\n");
    std::fflush(stdout);
}

LOCAL void show_windows() {
    for (gw::Window frame : model::frames()) {
        const gw::Window client = gw::window_from_id(frame, gw::kFrameIdClient);
        model::wait_idle(client);
        std::printf("window \"%s\"%s:\n", model::window_text(frame).c_str(),
                    gw::is_window_visible(frame) ? "" : " (hidden)");
        for (const std::string& row : model::rows(client))
            std::printf("  |%s\n", row.c_str());
    }
    for (const model::DialogRecord& d : model::dialogs()) {
        std::printf("dialog \"%s\":", d.title.c_str());
        for (const model::DialogControlRecord& c : d.controls) {
            const char* kind = c.kind == gw::kControlIcon ? "icon" : c.kind == gw::kControlStatic ? "text"
                             : c.kind == gw::kControlEntry ? "entry" : c.kind == gw::kControlButton ? "button" : "?";
            std::printf(" [%s 0x%x %s]", kind, unsigned(c.id), shown(c.text).c_str());
        }
        std::printf(" -> %s%s, entry %s\n", d.ended ? "ended with " : "open", d.ended ? std::to_string(d.result).c_str() : "",
                    shown(d.entry_text).c_str());
    }
    std::fflush(stdout);
}
