// The modules that run-time options name at start-up: the code-page module of TRTAB, whose
// entries "ZARUA2E" and "ZARUE2A" become the converter pair, and the user-exit module of VEXIT,
// whose entry of the option's own name is called with the module's handle (it registers event
// handlers). Failures write their message and answer its number; start-up then ends the run
// with that number as its return code (or, in DLL mode, fails the load).
#include <cstring>

#include "lang/lang.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/module.h"

namespace {

// The code-page module bound now, so that a second binding with the same option (every module
// registered in DLL mode binds) loads nothing again.
char g_bound_trtab[kZar2ModuleNameBuffer];

// Loads the module and finds its entries: 0, or the number of the message written.
int load_and_find(const char* module, const char* const* entries, void** found, int count, int missing_ctval,
                  void** handle_out) {
    void* handle = nullptr;
    ConditionToken fc;
    zar2_load_module(module, nullptr, &handle, &fc);
    if (!fc.is_success()) {
        zar2_write_token_message(fc);
        return fc.value2 > 0 ? fc.value2 : 1;
    }
    auto h = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(handle));
    for (int i = 0; i < count; ++i) {
        if (velmar::query_entry(h, entries[i], &found[i]) != velmar::kModuleOk || !found[i]) {
            const ConditionToken missing = zar2_ctval(missing_ctval);
            zar2_write_token_message(missing);
            return missing.value2;
        }
    }
    if (handle_out)
        *handle_out = handle;
    return 0;
}

}  // namespace

int zar2_lang_bind_converters() {
    const char* trtab = _ZAROPTCB.trtab;
    if (!trtab || !*trtab) {
        zar2_set_converters(nullptr, nullptr);
        g_bound_trtab[0] = 0;
        return 0;
    }
    if (std::strcmp(trtab, g_bound_trtab) == 0 && VOKDATA.ascii_to_ebcdic)
        return 0;
    static const char* const kEntries[] = {"ZARUA2E", "ZARUE2A"};
    void* entries[2] = {};
    if (int failure = load_and_find(trtab, kEntries, entries, 2, ctv::ZAR3505, nullptr))
        return failure;
    zar2_set_converters(reinterpret_cast<Zar2Converter>(entries[0]), reinterpret_cast<Zar2Converter>(entries[1]));
    std::strncpy(g_bound_trtab, trtab, kZar2ModuleNameMax);
    g_bound_trtab[kZar2ModuleNameMax] = 0;
    return 0;
}

int zar2_lang_load_user_exit_module() {
    const char* vexit = _ZAROPTCB.vexit;
    if (!vexit || !*vexit)
        return 0;
    zar2_clear_event_slots();
    const char* entries[] = {vexit};
    void* entry = nullptr;
    void* handle = nullptr;
    if (int failure = load_and_find(vexit, entries, &entry, 1, ctv::ZAR3504, &handle))
        return failure;
    reinterpret_cast<void (*)(void*)>(entry)(handle);
    return 0;
}
