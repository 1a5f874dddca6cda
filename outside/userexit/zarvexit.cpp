// ZARVEXIT: a sample user-exit module for the VEXIT run-time option. Start-up calls its entry of
// the option's name, ZARVEXIT, with the module's handle; the entry registers a handler for
// event 1 (module load) that notes each load on standard output and lets the load go on as usual.
#include <cstdint>
#include <cstdio>

#include "rbcore/services.h"

namespace {

uint32_t on_module_load(Zar2EventBlock* block) {
    auto* data = static_cast<Zar2ModuleEventData*>(block->data);
    std::printf("ZARVEXIT: loading %s\n", data->name);
    std::fflush(stdout);
    block->return_code = 0;
    block->answer = 0;
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ZARVEXIT(void* module_handle) {
    ConditionToken fc;
    _ZAR2REGEVTHNDLER(1, on_module_load, &fc);
    std::printf("ZARVEXIT: registered (%s)\n", fc.is_success() ? "ok" : "refused");
    std::fflush(stdout);
}
