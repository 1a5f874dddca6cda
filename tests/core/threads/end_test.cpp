// _ZAR2TRTH: the main thread and unknown threads are refused, the caller's own id ends the
// caller, and any other thread is killed; every thread that ends leaves through its wrapper
// (its block leaves the list and the mutexes it held are free again).
#include "threads_support.h"

namespace {

using namespace threads_test;

TEST(EndThread, TheMainThreadAndUnknownThreadsAreRefused) {
    process();
    struct Results { ConditionToken main, unknown, zero; } r{};
    // Runs the calls on a created thread, so that 1 is another thread's id there and not the
    // caller's own. The join comes before the checks because the thread writes r.
    join(create([](void* p) -> void* {
        auto* r = static_cast<Results*>(p);
        _ZAR2TRTH(1, &r->main);
        _ZAR2TRTH(0x7FFF, &r->unknown);
        _ZAR2TRTH(0, &r->zero);
        return nullptr;
    }, &r));
    EXPECT_TRUE(is_entry(r.main, 334)) << r.main.value2;
    EXPECT_TRUE(is_entry(r.unknown, 333)) << r.unknown.value2;
    EXPECT_TRUE(is_entry(r.zero, 333)) << r.zero.value2;
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
    EXPECT_TRUE(VOKDATA.thread_list->flags & kThreadMain);
}

TEST(EndThread, WithoutAFeedbackCodeTheRefusalIsSignalled) {
    process();
    // Collects the signalled tokens in call order. A refusal signalled this way returns to the
    // caller, so the second call still runs and two tokens arrive.
    SignalLog log;
    join(create([](void*) -> void* {
        _ZAR2TRTH(1, nullptr);
        _ZAR2TRTH(0x7FFF, nullptr);
        return nullptr;
    }, nullptr));
    ASSERT_EQ(log.tokens.size(), 2u);
    EXPECT_TRUE(is_entry(log.tokens[0], 334));
    EXPECT_TRUE(is_entry(log.tokens[1], 333));
}

TEST(EndThread, TheCallersOwnIdEndsTheCaller) {
    process();
    ProcessEndFails guard;
    struct Shared { int after = 0; } sh;
    uint32_t id = create([](void* p) -> void* {
        // The global mutex is taken and not released by this routine, so an owner of 0 after the
        // join comes from the thread's end.
        ZAR2GETSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
        ConditionToken fc;
        _ZAR2TRTH(velmar::current_thread_id(), &fc);
        static_cast<Shared*>(p)->after = 1;
        return nullptr;
    }, &sh);
    join(id);
    EXPECT_EQ(sh.after, 0);
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
}

// A thread that holds the global mutex and cannot end by itself: it either spins or waits on a
// gate that stays shut. It works on the test's own object, so the join must come before that
// object goes out of scope.
struct Victim {
    bool spin;
    Gate ready, never;
    volatile int after = 0;
    static void* run(void* p) {
        auto* v = static_cast<Victim*>(p);
        ZAR2GETSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
        // Opened after the mutex is taken, so a test that has waited here finds this thread as the
        // owner.
        v->ready.open();
        if (v->spin)
            for (;;) {
            }
        v->never.wait();
        v->after = 1;
        return nullptr;
    }
};

TEST(EndThread, AnotherThreadIsKilledAndEndsThroughItsWrapper) {
    process();
    struct Case { const char* what; bool spin, suspended; } cases[] = {
        {"waiting", false, false},
        {"running", true, false},
        {"suspended", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Victim v;
        v.spin = c.spin;
        uint32_t id = create(Victim::run, &v);
        v.ready.wait();
        EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, id);
        if (c.suspended) {
            ASSERT_EQ(velmar::suspend_thread(id), velmar::kNoError);
        }
        ConditionToken fc;
        // A non-zero word goes in first, so the success checked below is not just the token's
        // starting state.
        fc.value2 = 1;
        _ZAR2TRTH(id, &fc);
        EXPECT_TRUE(fc.is_success());
        join(id);
        EXPECT_EQ(v.after, 0);
        EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
        EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
    }
}

}  // namespace
