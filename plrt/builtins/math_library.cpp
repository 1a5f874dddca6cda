/*
 * Gathers entry addresses in a local array and copies them out only once every lookup has
 * succeeded.
 */
#include "builtins/math_library.h"

#include "velmar/module.h"

namespace plrt::builtins {

bool math_library_entries(const char* const* names, int count, void** out) {
    velmar::ModuleHandle module = 0;
    if (velmar::load_module("RBMATH", &module) != velmar::kModuleOk)
        return false;
    void* found[16] = {};
    // A count of 17 would overrun found.
    if (count < 1 || count > 16) {
        velmar::free_module(module);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (velmar::query_entry(module, names[i], &found[i]) != velmar::kModuleOk || !found[i]) {
            velmar::free_module(module);
            return false;
        }
    for (int i = 0; i < count; ++i)
        out[i] = found[i];
    // The load is kept, since the addresses now in out point into the module.
    return true;
}

}  // namespace plrt::builtins
