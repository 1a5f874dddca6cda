// The condition-raising seam of the library; see raise.h.
#include "plrt/control/raise.h"

#include <cstdio>

#include "platform/velmar/process.h"

namespace plrt {
namespace {

void default_raise(uint8_t code, uint8_t family, uint8_t subcode) {
    // Stand-in for KVABERRI with no ON-unit established: the condition ends the run.
    std::fprintf(stderr, "KVA condition %u (family %u, subcode %u) raised\n", code, family, subcode);
    std::fflush(stderr);
    velmar::exit_process(3000);
}

RaiseHook g_hook = default_raise;

int default_file_raise(uint8_t code, uint8_t family, uint8_t subcode, const void*) {
    if (code == kCondEndPage || code == kCondStringSize)
        return 0;
    g_hook(code, family, subcode);
    return 0;
}

FileRaiseHook g_file_hook = default_file_raise;

}  // namespace

void raise_condition(uint8_t code, uint8_t family, uint8_t subcode) {
    g_hook(code, family, subcode);
}

RaiseHook set_raise_hook(RaiseHook hook) {
    RaiseHook old = g_hook;
    g_hook = hook ? hook : default_raise;
    return old == default_raise ? nullptr : old;
}

int raise_file_condition(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier) {
    return g_file_hook(code, family, subcode, qualifier);
}

FileRaiseHook set_file_raise_hook(FileRaiseHook hook) {
    FileRaiseHook old = g_file_hook;
    g_file_hook = hook ? hook : default_file_raise;
    return old == default_file_raise ? nullptr : old;
}

bool raise_hook_installed() {
    return g_hook != default_raise;
}

}  // namespace plrt
