// The run-time semaphores: each type takes its mutex, requests are recursive, the locking
// switch turns them into no-ops, and ZAR2RELGLOBSEM releases whatever the switch says.
#include "threads_support.h"

namespace {

using namespace threads_test;

TEST(RunTimeSemaphores, EachTypeTakesItsMutex) {
    process();
    // With the switch off the requests would do nothing, so the test sets it itself and does not
    // rely on what ran before.
    Locking on(true);
    void* const all[] = {VOKDATA.module_list_mutex, VOKDATA.thread_list_mutex, VOKDATA.message_mutex,
                         VOKDATA.global_mutex};
    // Types 1, 2 and 6 have mutexes of their own. The other types tried share the global mutex,
    // among them numbers such as -1 and 1000.
    struct Case { int type; void* mutex; } cases[] = {
        {1, VOKDATA.module_list_mutex}, {2, VOKDATA.thread_list_mutex}, {6, VOKDATA.message_mutex},
        {3, VOKDATA.global_mutex}, {4, VOKDATA.global_mutex}, {7, VOKDATA.global_mutex},
        {8, VOKDATA.global_mutex}, {0, VOKDATA.global_mutex}, {5, VOKDATA.global_mutex},
        {-1, VOKDATA.global_mutex}, {1000, VOKDATA.global_mutex},
    };
    uint32_t me = velmar::current_thread_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        ZAR2GETSEMA(c.type, nullptr);
        // Looks at all four mutexes, so a request that took a second one besides its own would be
        // noticed.
        for (void* m : all)
            EXPECT_EQ(mutex_state(m).owner, m == c.mutex ? me : 0u);
        ZAR2RELSEMA(c.type, nullptr);
        for (void* m : all)
            EXPECT_EQ(mutex_state(m).owner, 0u);
    }
}

TEST(RunTimeSemaphores, TwoRequestsNeedTwoReleases) {
    process();
    Locking on(true);
    struct Shared { volatile int got = 0; } sh;
    ZAR2GETSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    // Types 8 and 3 both mean the global mutex, so this is a second request by the same owner and
    // the count becomes 2.
    ZAR2GETSEMA(3, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).count, 2u);
    uint32_t id = create([](void* p) -> void* {
        ZAR2GETSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
        static_cast<Shared*>(p)->got = 1;
        ZAR2RELSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
        return nullptr;
    }, &sh);
    // Waits until the other thread is queued on the mutex. Without this, got could be 0 just
    // because that thread had not started yet.
    while (mutex_state(VOKDATA.global_mutex).waiters == 0)
        sched_yield();
    // The count drops from 2 to 1: the mutex stays owned, and the waiting thread must not get
    // through before the second release.
    ZAR2RELSEMA(3, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    velmar::MutexState s = mutex_state(VOKDATA.global_mutex);
    EXPECT_EQ(s.owner, velmar::current_thread_id());
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(sh.got, 0);
    ZAR2RELSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    join(id);
    EXPECT_EQ(sh.got, 1);
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
}

TEST(RunTimeSemaphores, LockingOffMakesRequestsAndReleasesNoOps) {
    process();
    {
        // The inner block ends this object's life before the next Locking is made, so each one
        // restores the value it found.
        Locking off(false);
        ZAR2GETSEMA(8, nullptr);
        ZAR2GETSEMA(2, nullptr);
        EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
        EXPECT_EQ(mutex_state(VOKDATA.thread_list_mutex).owner, 0u);
    }
    // A release with locking off leaves a held mutex held.
    Locking on(true);
    ZAR2GETSEMA(8, nullptr);
    // The switch is turned off directly while the mutex is held; the destructor of on still
    // restores the earlier value.
    zar2_process.locking = false;
    ZAR2RELSEMA(8, nullptr);
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).count, 1u);
    // ZAR2RELGLOBSEM releases the global mutex even so, and a second one changes nothing.
    ZAR2RELGLOBSEM();
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
    ZAR2RELGLOBSEM();
    EXPECT_EQ(mutex_state(VOKDATA.global_mutex).owner, 0u);
}

TEST(RunTimeSemaphores, AThreadCreatedThroughTheRunTimeSwitchesLockingOn) {
    process();
    // Starts with the switch off, so that the thread's creation has to turn it on. The destructor
    // undoes that change as well.
    Locking off(false);
    join(create([](void*) -> void* { return nullptr; }, nullptr));
    EXPECT_TRUE(zar2_process.locking);
    EXPECT_EQ(VOKDATA.threads_created, 1u);
}

}  // namespace
