// Shared by the thread tests of the core: the process set-up of the first ZARINT, threads
// started through _ZAR2CRTH, gates, and views of the thread list and the mutexes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../service_recorders.h"
#include "core/internal.h"
#include "rbcore/services.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace threads_test {

inline uint16_t control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline void load_control_word(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// Sets the process up once, as the first ZARINT does. The test harness itself then gets the
// C library's control word back, since it is not run-time code.
inline void process() {
    static const bool done = [] {
        zar2_process_setup();
        load_control_word(0x037F);
        return true;
    }();
    (void)done;
}

struct Gate {
    velmar::EventHandle handle = nullptr;
    Gate() { velmar::create_event(&handle, false); }
    ~Gate() { velmar::close_event(handle); }
    void open() { velmar::post_event(handle); }
    void wait() { velmar::wait_event(handle, velmar::kIndefiniteWait); }
};

inline uint32_t create(void* (*routine)(void*), void* argument, uint32_t* stack_size = nullptr) {
    uint32_t id = 0;
    ConditionToken fc;
    _ZAR2CRTH(routine, &id, stack_size, argument, 0, &fc);
    EXPECT_TRUE(fc.is_success());
    return id;
}

// Waits for the end of a thread; it ends after its wrapper has done the thread's end.
inline void join(uint32_t id) { ASSERT_EQ(velmar::wait_thread(&id, true), velmar::kNoError); }

inline std::vector<uint32_t> list_ids() {
    std::vector<uint32_t> ids;
    ZAR2GETSEMA(2, nullptr);
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        ids.push_back(t->thread_id);
    ZAR2RELSEMA(2, nullptr);
    return ids;
}

inline velmar::MutexState mutex_state(void* mutex) {
    velmar::MutexState s{};
    EXPECT_EQ(velmar::query_mutex(mutex, &s), velmar::kNoError);
    return s;
}

// Sets the locking switch for one test and puts it back.
struct Locking {
    bool saved;
    explicit Locking(bool on) : saved(zar2_process.locking) { zar2_process.locking = on; }
    ~Locking() { zar2_process.locking = saved; }
};

// Collects what is signalled while it lives.
struct SignalLog {
    static inline std::vector<ConditionToken> tokens;
    SignalSink saved;
    SignalLog() : saved(redirect_signals([](const ConditionToken& t) { tokens.push_back(t); })) {
        tokens.clear();
    }
    ~SignalLog() { redirect_signals(saved); }
};

// While it lives, a thread end that ends the whole process instead (what the main thread's
// end does) exits with a code the test runner reports as a failure.
struct ProcessEndFails {
    int32_t saved;
    ProcessEndFails() : saved(VOKDATA.thread_list->enclave_return_code) { VOKDATA.thread_list->enclave_return_code = 86; }
    ~ProcessEndFails() { VOKDATA.thread_list->enclave_return_code = saved; }
};

inline bool is_entry(const ConditionToken& token, int index) {
    return token.same_condition(zar2_ctval(index));
}

}  // namespace threads_test
