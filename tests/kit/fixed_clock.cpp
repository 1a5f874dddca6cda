// The test binary's velmar::query_date_time, in front of the platform's (see fixed_clock.h).
#include "kit/fixed_clock.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Guards the three values below, so that a query never pairs one reading with another's return
// code.
std::mutex g_lock;
bool g_fixed = false;
velmar::DateTime g_reading{};
uint32_t g_result = 0;

}  // namespace

void fix_clock(const velmar::DateTime* fixed, uint32_t result) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_fixed = fixed != nullptr;
    if (fixed)
        g_reading = *fixed;
    g_result = result;
}

uint32_t velmar::query_date_time(DateTime* now) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // A null pointer goes to the platform even while a reading is fixed.
        if (g_fixed && now) {
            *now = g_reading;
            return g_result;
        }
    }
    using Query = uint32_t (*)(DateTime*);
    // RTLD_NEXT looks past this object's definition, so the call does not come back here.
    static Query platform = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "_ZN6velmar15query_date_timeEPNS_8DateTimeE"));
    return platform(now);
}
