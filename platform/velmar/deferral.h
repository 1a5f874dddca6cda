// Inside the platform layer: the regions in which a thread must not be stopped or killed
// because it holds one of the layer's internal locks. A suspend or kill that arrives inside
// such a region is noted and taken when the outermost region ends.
#pragma once

namespace velmar::detail {

void defer_enter();
void defer_leave();

// A blocking wait of the layer (a futex, a sleep, a semaphore) holds no lock of its own nor of
// the C library, although the thread then runs in the C library's system-call stubs: the
// process termination may be taken there.
void safe_wait_enter();
void safe_wait_leave();

struct SafeWait {
    SafeWait() { safe_wait_enter(); }
    ~SafeWait() { safe_wait_leave(); }
    SafeWait(const SafeWait&) = delete;
    SafeWait& operator=(const SafeWait&) = delete;
};

// Whether the calling thread owns one of the layer's mutexes (async-signal-safe).
bool holds_mutexes();

struct DeferRegion {
    DeferRegion() { defer_enter(); }
    ~DeferRegion() { defer_leave(); }
    DeferRegion(const DeferRegion&) = delete;
    DeferRegion& operator=(const DeferRegion&) = delete;
};

}  // namespace velmar::detail
