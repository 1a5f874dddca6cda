// The initialisation and termination of a DLL (each run-time library and every compiled DLL):
// the loader's constructor and destructor run the module's start-up routine with flag 0 and 1.
#include "velmar/module.h"
#include "zarstart/startup.h"

extern "C" RT_MODULE_LOCAL int _ZARSTART(void* module_handle, int flag);

namespace {

void* own_handle() {
    static const int anchor = 0;
    velmar::ModuleHandle self = 0;
    velmar::query_module_from_address(&anchor, &self, nullptr, 0);
    return reinterpret_cast<void*>(uintptr_t{self});
}

__attribute__((constructor)) void module_load() { _ZARSTART(own_handle(), 0); }
__attribute__((destructor)) void module_unload() { _ZARSTART(own_handle(), 1); }

}  // namespace
