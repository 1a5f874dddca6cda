// The entry of a compiled program: the process starts the program's module start-up routine,
// which never returns. The marker _ZARPGM tells the core that the process runs a compiled
// program (and not a foreign program that loaded the run time as DLLs).
#include "velmar/module.h"
#include "zarstart/startup.h"

extern "C" {
RT_MODULE_LOCAL int _ZARSTART(void* module_handle, int flag);
__attribute__((visibility("default"), used)) extern const uint32_t _ZARPGM = kSystemLevel;
}

int main() {
    velmar::ModuleHandle self = 0;
    velmar::query_module_from_address(reinterpret_cast<const void*>(&_ZARPGM), &self, nullptr, 0);
    return _ZARSTART(reinterpret_cast<void*>(uintptr_t{self}), 0);
}
