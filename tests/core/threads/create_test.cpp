// Process set-up, the x87 set-up, and thread creation through _ZAR2CRTH.
#include <cstring>

#include "core/storage/storage.h"
#include "rt/options.h"
#include "threads_support.h"
#include "velmar/process.h"

namespace {

using namespace threads_test;

// Checks what process set-up leaves behind for the main thread, then what _ZAR2CRTH gives a new
// thread or answers when it refuses. Created threads run observe, which records into a Seen owned
// by the creator what it finds from inside; the creator reads it only after the join. The tests
// share process-wide state such as VOKDATA and the run-time options, so they put back what they
// change.
TEST(ThreadSetUp, TheMainThreadAndTheFourMutexes) {
    process();
    ThreadControlBlock* main = VOKDATA.thread_list;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->thread_id, 1u);
    // Holds only if the tests run on the thread that the process started with.
    EXPECT_EQ(main->thread_id, velmar::current_thread_id());
    EXPECT_TRUE(main->flags & kThreadMain);
    EXPECT_NE(main->work_area, nullptr);
    EXPECT_EQ(zar2_current_tcb(), main);
    EXPECT_EQ(zar2_main_tcb(), main);
    void* mutexes[] = {VOKDATA.thread_list_mutex, VOKDATA.module_list_mutex, VOKDATA.message_mutex,
                       VOKDATA.global_mutex};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(mutexes[i], nullptr) << i;
        EXPECT_EQ(mutex_state(mutexes[i]).owner, 0u) << i;   // unowned
        for (int j = 0; j < i; ++j)
            EXPECT_NE(mutexes[i], mutexes[j]);
    }
    EXPECT_EQ(zar2_process.process_id, velmar::process_id());
    // A second call changes nothing.
    zar2_process_setup();
    EXPECT_EQ(VOKDATA.thread_list, main);
    EXPECT_EQ(main->next == nullptr || main->next->thread_id > 1, true);
}

TEST(ThreadSetUp, X87ControlWordOnTheMainThread) {
    process();
    load_control_word(0x0C7F);   // round toward zero, everything masked
    _zar2387();
    // In the x87 layout, 0x0362 means extended precision and rounding to nearest, with only the
    // denormal and precision exceptions masked; invalid, divide by zero, overflow and underflow
    // can trap.
    EXPECT_EQ(control_word(), 0x0362);
    // Masks all exceptions again, so that later floating-point work on this thread does not trap.
    load_control_word(0x037F);
}

struct Seen {
    void* argument;
    uint16_t cw;
    uint32_t platform_id;
    ThreadControlBlock* tcb;
    uint32_t tcb_id;
    uint32_t first_in_list;
    uintptr_t stack_bytes;
};

// Runs on the new thread and writes into the creator's stack frame, so the creator must join
// before it reads the fields or returns.
void* observe(void* p) {
    auto* seen = static_cast<Seen*>(p);
    seen->argument = p;
    seen->cw = control_word();
    seen->platform_id = velmar::current_thread_id();
    seen->tcb = zar2_current_tcb();
    // A thread without a control block reports 0 here and fails the test's checks instead of
    // crashing.
    seen->tcb_id = seen->tcb ? seen->tcb->thread_id : 0;
    _ZAR2MTHR(&seen->first_in_list);
    void *low, *high;
    velmar::thread_stack_bounds(&low, &high);
    seen->stack_bytes = static_cast<uint8_t*>(high) - static_cast<uint8_t*>(low);
    return nullptr;
}

TEST(CreateThread, TheRoutineRunsOnARunTimeThread) {
    process();
    Locking restore(false);
    // The new thread's control word comes from the wrapper, not from its creator.
    load_control_word(0x0C7F);
    Seen seen{};
    uint32_t stack = 256 * 1024;
    uint32_t id = create(observe, &seen, &stack);
    load_control_word(0x037F);
    join(id);
    EXPECT_EQ(seen.argument, &seen);
    EXPECT_EQ(seen.cw, 0x0362);
    EXPECT_EQ(seen.platform_id, id);
    ASSERT_NE(seen.tcb, nullptr);
    EXPECT_EQ(seen.tcb_id, id);
    EXPECT_EQ(seen.first_in_list, 0u);
    EXPECT_GE(seen.stack_bytes, stack);
    // A second thread exists: storage and the run-time semaphores lock from now on.
    EXPECT_EQ(VOKDATA.threads_created, 1u);
    EXPECT_TRUE(zar2_process.locking);
    // After the join only the main thread is listed: the ended thread's entry is gone.
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
}

// The stack a created thread gets: the caller's size when it gives one, else THREADSTACK; each
// created thread's size is added to the storage statistics.
TEST(CreateThread, TheStackIsTheSizeAskedForAndIsCounted) {
    process();
    Locking restore(false);
    // The option is global to the process; it is saved here and put back at the end.
    const uint32_t saved_option = _ZAROPTCB.threadstack;
    struct Case { const char* what; uint32_t option; bool given; uint32_t size; uint32_t expected; } cases[] = {
        {"THREADSTACK(64K)", 64 * 1024, false, 0, 64 * 1024},
        {"THREADSTACK(192K)", 192 * 1024, false, 0, 192 * 1024},
        {"a size of 0 takes the option", 96 * 1024, true, 0, 96 * 1024},
        {"the caller's size wins over the option", 64 * 1024, true, 128 * 1024, 128 * 1024},
        {"a part of a page grows to a whole page", 1024 * 1024, true, 70000, 73728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _ZAROPTCB.threadstack = c.option;
        const uint32_t counted = zar2_storage_area().thread_stack_bytes;
        Seen seen{};
        uint32_t size = c.size;
        // A null pointer means that no size was given, which is a different path from a given size
        // of 0, though both end up with the option.
        join(create(observe, &seen, c.given ? &size : nullptr));
        EXPECT_EQ(seen.stack_bytes, c.expected);
        // The counter takes the size as requested, not as rounded: the 70000 case adds 70000
        // although its stack is 18 pages, 73728 bytes.
        EXPECT_EQ(zar2_storage_area().thread_stack_bytes - counted, c.given && c.size ? c.size : c.option);
    }
    // A thread that is not made counts nothing.
    const uint32_t counted = zar2_storage_area().thread_stack_bytes;
    // Already a whole number of pages, so the request fails for its size and not for its rounding.
    uint32_t huge = 0xFFFFF000u;
    ConditionToken fc;
    _ZAR2CRTH(observe, nullptr, &huge, nullptr, 0, &fc);
    EXPECT_TRUE(is_entry(fc, 84));
    EXPECT_EQ(zar2_storage_area().thread_stack_bytes, counted);
    _ZAROPTCB.threadstack = saved_option;
}

TEST(CreateThread, RefusedCreationAnswersZar3101) {
    process();
    struct Case { const char* what; void* (*routine)(void*); uint32_t stack; } cases[] = {
        {"no routine", nullptr, 0},
        {"a stack the platform cannot give", observe, 0xFFFFF000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A recognisable value, to show that a refused creation leaves the caller's id untouched.
        uint32_t id = 0xDEAD;
        uint32_t stack = c.stack;
        Seen seen{};
        ConditionToken fc;
        _ZAR2CRTH(c.routine, &id, &stack, &seen, 0, &fc);
        EXPECT_TRUE(is_entry(fc, 84)) << fc.value2;
        EXPECT_EQ(id, 0xDEADu);
        // The same refusal without a feedback code must be signalled instead, exactly once and
        // with the same message entry.
        SignalLog log;
        _ZAR2CRTH(c.routine, &id, &stack, &seen, 0, nullptr);
        ASSERT_EQ(log.tokens.size(), 1u);
        EXPECT_TRUE(is_entry(log.tokens[0], 84));
    }
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
}

TEST(CreateThread, AfterTerminationBeganNoThreadIsMade) {
    process();
    // Stands in for a termination in progress; the bit is cleared right after the calls so that
    // later tests can create threads.
    VOKDATA.termination_flags |= 0x01;
    uint32_t id = 0xDEAD;
    Seen seen{};
    ConditionToken fc;
    SignalLog log;
    // Captures standard error around both calls, as the message is expected once for each, with or
    // without a feedback code.
    testing::internal::CaptureStderr();
    _ZAR2CRTH(observe, &id, nullptr, &seen, 0, &fc);
    _ZAR2CRTH(observe, &id, nullptr, &seen, 0, nullptr);
    std::string written = testing::internal::GetCapturedStderr();
    VOKDATA.termination_flags &= ~0x01;
    EXPECT_TRUE(is_entry(fc, 113));
    EXPECT_EQ(fc.value2, 3952);
    EXPECT_EQ(written,
              "ZAR3952S No thread can be started after termination has begun.\r\n"
              "ZAR3952S No thread can be started after termination has begun.\r\n");
    EXPECT_TRUE(log.tokens.empty());   // the message is the report; nothing is signalled
    EXPECT_EQ(id, 0xDEADu);
    EXPECT_EQ(seen.argument, nullptr);
    uint32_t any = 0;
    // Waiting for any thread finds none to wait for, which confirms that neither call started one.
    EXPECT_EQ(velmar::wait_thread(&any, false), velmar::kErrorInvalidThreadId);
}

}  // namespace
