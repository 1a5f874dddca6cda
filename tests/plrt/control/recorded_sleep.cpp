// The test binary's velmar::sleep_milliseconds, in front of the platform's (see recorded_sleep.h).
#include "recorded_sleep.h"

#include <dlfcn.h>

#include <mutex>

#include "velmar/thread.h"

namespace {
// Guards the flag and the list together, so sleeps from several threads can be recorded.
std::mutex g_lock;
bool g_recording = false;
std::vector<uint32_t> g_sleeps;
}  // namespace

void record_sleeps(bool on) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_recording = on;
    if (on)
        g_sleeps.clear();
}

std::vector<uint32_t> recorded_sleeps() {
    std::lock_guard<std::mutex> hold(g_lock);
    // The copy is made before the lock is released.
    return g_sleeps;
}

void velmar::sleep_milliseconds(uint32_t milliseconds) {
    {
        // This scope drops the lock before the real sleep, which would otherwise block other
        // callers.
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_recording) {
            g_sleeps.push_back(milliseconds);
            return;
        }
    }
    using Sleep = void (*)(uint32_t);
    // RTLD_NEXT searches after this binary; finding this definition again would recurse endlessly.
    static Sleep platform = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "_ZN6velmar18sleep_millisecondsEj"));
    platform(milliseconds);
}
