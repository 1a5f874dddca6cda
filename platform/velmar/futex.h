// Inside the platform layer: waiting on a 32-bit word. Waits are plain system calls that a
// signal may interrupt and a kill may leave at any point without leaving a lock behind.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "velmar/deferral.h"

namespace velmar::detail {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// Deadline arithmetic for waits with a limit in milliseconds.
struct Deadline {
    bool forever;
    timespec at;

    explicit Deadline(uint32_t limit_ms) : forever(limit_ms == kWaitForever), at{} {
        if (forever)
            return;
        clock_gettime(CLOCK_MONOTONIC, &at);
        at.tv_sec += limit_ms / 1000;
        at.tv_nsec += static_cast<long>(limit_ms % 1000) * 1000000L;
        if (at.tv_nsec >= 1000000000L) {
            at.tv_sec += 1;
            at.tv_nsec -= 1000000000L;
        }
    }
    // The time left, false once the deadline has passed.
    bool remaining(timespec* left) const {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long ns = (static_cast<long long>(at.tv_sec) - now.tv_sec) * 1000000000LL + (at.tv_nsec - now.tv_nsec);
        if (ns <= 0)
            return false;
        left->tv_sec = static_cast<time_t>(ns / 1000000000LL);
        left->tv_nsec = static_cast<long>(ns % 1000000000LL);
        return true;
    }
};

// Sleeps while *word equals expected, at most until the deadline; false when it has passed.
inline bool futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const Deadline& deadline) {
    timespec left;
    timespec* limit = nullptr;
    if (!deadline.forever) {
        if (!deadline.remaining(&left))
            return false;
        limit = &left;
    }
    SafeWait waiting;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
    return true;
}

inline void futex_wake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// A set-up that runs once, on the first call of run(); callers that come while it runs sleep
// until it has run. Its end wakes sleepers only when there are some, so that a set-up that no
// other thread waited for costs no system call (the C library's once-flag always makes one).
class Once {
public:
    template <typename SetUp>
    void run(SetUp&& set_up) {
        if (state_.load(std::memory_order_acquire) == kDone)
            return;
        uint32_t seen = kIdle;
        if (state_.compare_exchange_strong(seen, kRunning, std::memory_order_acquire)) {
            set_up();
            if (state_.exchange(kDone, std::memory_order_acq_rel) == kWaited)
                futex_wake(&state_, INT_MAX);
            return;
        }
        const Deadline forever(kWaitForever);
        while (seen != kDone) {
            if (seen == kRunning && !state_.compare_exchange_weak(seen, kWaited, std::memory_order_acquire))
                continue;
            futex_wait(&state_, kWaited, forever);
            seen = state_.load(std::memory_order_acquire);
        }
    }

private:
    enum : uint32_t { kIdle, kRunning, kWaited, kDone };
    std::atomic<uint32_t> state_{kIdle};
};

}  // namespace velmar::detail
