// The modules that run-time options name at start-up: the code-page module of TRTAB, whose
// entries "ZARUA2E" and "ZARUE2A" become the converter pair, and the user-exit module of VEXIT,
// whose entry of the option's own name is called with the module's handle (it registers event
// handlers). Failures write their message; start-up then ends the run (or, in DLL mode, fails
// the load).
#include <cstring>

#include "lang/lang.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/module.h"

namespace {

// The code-page module bound now, so that a second binding with the same option (every module
// registered in DLL mode binds) loads nothing again.
char g_bound_trtab[kZar2ModuleNameBuffer];

bool load_and_find(const char* module, const char* const* entries, void** found, int count, int missing_ctval,
                   void** handle_out) {
    void* handle = nullptr;
    ConditionToken fc;
    zar2_load_module(module, nullptr, &handle, &fc);
    if (!fc.is_success()) {
        zar2_write_token_message(fc);
        return false;
    }
    auto h = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(handle));
    for (int i = 0; i < count; ++i) {
        if (velmar::query_entry(h, entries[i], &found[i]) != velmar::kModuleOk || !found[i]) {
            zar2_write_token_message(zar2_ctval(missing_ctval));
            return false;
        }
    }
    if (handle_out)
        *handle_out = handle;
    return true;
}

}  // namespace

bool zar2_lang_bind_converters() {
    const char* trtab = _ZAROPTCB.trtab;
    if (!trtab || !*trtab) {
        zar2_set_converters(nullptr, nullptr);
        g_bound_trtab[0] = 0;
        return true;
    }
    if (std::strcmp(trtab, g_bound_trtab) == 0 && VOKDATA.ascii_to_ebcdic)
        return true;
    static const char* const kEntries[] = {"ZARUA2E", "ZARUE2A"};
    void* entries[2] = {};
    if (!load_and_find(trtab, kEntries, entries, 2, ctv::ZAR3505, nullptr))
        return false;
    zar2_set_converters(reinterpret_cast<Zar2Converter>(entries[0]), reinterpret_cast<Zar2Converter>(entries[1]));
    std::strncpy(g_bound_trtab, trtab, kZar2ModuleNameMax);
    g_bound_trtab[kZar2ModuleNameMax] = 0;
    return true;
}

bool zar2_lang_load_user_exit_module() {
    const char* vexit = _ZAROPTCB.vexit;
    if (!vexit || !*vexit)
        return true;
    zar2_clear_event_slots();
    const char* entries[] = {vexit};
    void* entry = nullptr;
    void* handle = nullptr;
    if (!load_and_find(vexit, entries, &entry, 1, ctv::ZAR3504, &handle))
        return false;
    reinterpret_cast<void (*)(void*)>(entry)(handle);
    return true;
}
