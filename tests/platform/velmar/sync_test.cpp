// Mutex and event semaphores of the platform layer.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

using namespace velmar;

// Checks the semaphores from one thread and from several, reading a mutex's owner, count and
// waiters back through a query. Helper threads mostly get a pointer to a struct on the test's
// stack, leave their results there for the test to judge, and are joined before it goes out of
// scope. Where another thread must already be blocked on a mutex, the test polls the waiter count
// instead of sleeping for a guessed time.
MutexState state_of(MutexHandle m) {
    MutexState s{};
    EXPECT_EQ(query_mutex(m, &s), kNoError);
    return s;
}

uint32_t start(ThreadRoutine routine, void* argument) {
    uint32_t id = 0;
    EXPECT_EQ(create_thread(&id, routine, argument, 0, 0), kNoError);
    return id;
}

// The ASSERT returns from this helper only; the calling test goes on after a failure.
void join(uint32_t id) { ASSERT_EQ(wait_thread(&id, true), kNoError); }

TEST(VelmarMutex, RecursiveCountsAndTheHeldList) {
    MutexHandle a, b;
    ASSERT_EQ(create_mutex(&a, false), kNoError);
    ASSERT_EQ(create_mutex(&b, true), kNoError);   // owned from the start: one request
    uint32_t me = current_thread_id();
    EXPECT_EQ(request_mutex(a, kIndefiniteWait), kNoError);
    // Succeeds without waiting because the caller already owns the mutex: a repeated request only
    // raises the count.
    EXPECT_EQ(request_mutex(a, kImmediateReturn), kNoError);
    EXPECT_EQ(request_mutex(a, kIndefiniteWait), kNoError);
    MutexState sa = state_of(a), sb = state_of(b);
    EXPECT_EQ(sa.owner, me);
    EXPECT_EQ(sa.count, 3u);
    EXPECT_EQ(sb.owner, me);
    EXPECT_EQ(sb.count, 1u);
    EXPECT_EQ(release_mutex(a), kNoError);
    EXPECT_EQ(state_of(a).count, 2u);
    // Everything held, as many times as held: 2 of a and 1 of b.
    EXPECT_EQ(release_held_mutexes(), 3u);
    EXPECT_EQ(state_of(a).owner, 0u);
    EXPECT_EQ(state_of(b).count, 0u);
    // Nothing held is no error, just a count of 0.
    EXPECT_EQ(release_held_mutexes(), 0u);
    // A mutex without an owner answers the same as one owned by another thread.
    EXPECT_EQ(release_mutex(a), kErrorNotOwner);
    // Released mutexes are off the held list: taking b again and releasing it leaves a alone.
    EXPECT_EQ(request_mutex(b, kIndefiniteWait), kNoError);
    EXPECT_EQ(release_held_mutexes(), 1u);
    EXPECT_EQ(close_mutex(a), kNoError);
    EXPECT_EQ(close_mutex(b), kNoError);
}

struct Contender {
    MutexHandle mutex;
    // Set while the mutex is held, so a 0 shows that the thread has not been given it yet.
    std::atomic<int> got{0};
    static void run(void* p) {
        auto* c = static_cast<Contender*>(p);
        request_mutex(c->mutex, kIndefiniteWait);
        c->got = 1;
        release_mutex(c->mutex);
    }
};

TEST(VelmarMutex, ASecondThreadWaitsForTheLastRelease) {
    Contender c;
    ASSERT_EQ(create_mutex(&c.mutex, false), kNoError);
    // Requested twice, so the first release only brings the count from 2 to 1 and must not let the
    // waiter in.
    request_mutex(c.mutex, kIndefiniteWait);
    request_mutex(c.mutex, kIndefiniteWait);
    uint32_t id = start(Contender::run, &c);
    // Without this the thread might not have reached its request, and got being 0 after the first
    // release would prove nothing.
    while (state_of(c.mutex).waiters == 0)
        sched_yield();
    EXPECT_EQ(release_mutex(c.mutex), kNoError);
    MutexState s = state_of(c.mutex);
    EXPECT_EQ(s.owner, current_thread_id());
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(c.got, 0);
    // This release brings the count to 0 and hands the mutex on; the join would hang if the waiter
    // were not woken.
    EXPECT_EQ(release_mutex(c.mutex), kNoError);
    join(id);
    EXPECT_EQ(c.got, 1);
    EXPECT_EQ(state_of(c.mutex).owner, 0u);
    EXPECT_EQ(close_mutex(c.mutex), kNoError);
}

TEST(VelmarMutex, OtherThreadsMeetAnOwnedMutex) {
    struct Shared {
        MutexHandle mutex;
        ApiRet limited, immediate, release, close;
    } sh{};
    ASSERT_EQ(create_mutex(&sh.mutex, false), kNoError);
    request_mutex(sh.mutex, kIndefiniteWait);
    // The results are only stored here; the main thread checks them after the join, when nobody
    // writes to sh any more.
    join(start([](void* p) {
        auto* s = static_cast<Shared*>(p);
        s->limited = request_mutex(s->mutex, 20);
        s->immediate = request_mutex(s->mutex, kImmediateReturn);
        s->release = release_mutex(s->mutex);
        // An owned mutex cannot be closed by another thread, so the owner's handle stays good.
        s->close = close_mutex(s->mutex);
    }, &sh));
    EXPECT_EQ(sh.limited, kErrorTimeout);
    EXPECT_EQ(sh.immediate, kErrorTimeout);
    EXPECT_EQ(sh.release, kErrorNotOwner);
    EXPECT_EQ(sh.close, kErrorSemBusy);
    MutexState s = state_of(sh.mutex);
    EXPECT_EQ(s.owner, current_thread_id());
    EXPECT_EQ(s.count, 1u);
    // The request that ran out of time has to take itself off the waiter count.
    EXPECT_EQ(s.waiters, 0u);
    EXPECT_EQ(release_mutex(sh.mutex), kNoError);
    EXPECT_EQ(close_mutex(sh.mutex), kNoError);
}

// Four threads take one mutex twice over, 20,000 times each, and add to a plain counter inside:
// every addition survives only if no two threads ever hold the mutex together, and the state
// lock under it is contended all the time.
struct Contended {
    MutexHandle m;
    // Plain on purpose: the mutex alone protects it. The failure count is atomic because it is
    // raised also when a request failed and the mutex may not be held.
    uint32_t counter = 0;
    std::atomic<int> failures{0};
};

void take_and_add(void* p) {
    auto* c = static_cast<Contended*>(p);
    for (int i = 0; i < 20000; ++i) {
        if (request_mutex(c->m, kIndefiniteWait) != kNoError || request_mutex(c->m, kIndefiniteWait) != kNoError)
            return void(++c->failures);
        // Reading and writing back are kept apart, so that a second thread in between would lose
        // an addition.
        uint32_t seen = c->counter;
        // Yields when i is 0, 64, 128 and so on, 313 times in 20,000 rounds, giving the other
        // threads a chance to run while the mutex is held.
        if ((i & 63) == 0)
            sched_yield();
        c->counter = seen + 1;
        if (release_mutex(c->m) != kNoError || release_mutex(c->m) != kNoError)
            return void(++c->failures);
    }
}

TEST(VelmarMutex, ContendingThreadsNeverHoldItTogether) {
    Contended c;
    ASSERT_EQ(create_mutex(&c.m, false), kNoError);
    uint32_t ids[4];
    for (uint32_t& id : ids)
        id = start(take_and_add, &c);
    for (uint32_t id : ids)
        join(id);
    EXPECT_EQ(c.failures.load(), 0);
    EXPECT_EQ(c.counter, 4u * 20000u);
    MutexState s = state_of(c.m);
    EXPECT_EQ(s.owner, 0u);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.waiters, 0u);
    EXPECT_EQ(release_mutex(c.m), kErrorNotOwner);
    EXPECT_EQ(close_mutex(c.m), kNoError);
}

TEST(VelmarSemaphores, BadHandlesAnswerInvalidHandle) {
    // Readable memory that no create call has filled in: a check for null alone would let it
    // through.
    int not_a_semaphore[16] = {};
    MutexState s;
    uint32_t n;
    // Both kinds of call take the same untyped handles, so each bad value goes through the mutex
    // and the event functions alike.
    for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(not_a_semaphore)}) {
        EXPECT_EQ(request_mutex(h, kImmediateReturn), kErrorInvalidHandle);
        EXPECT_EQ(release_mutex(h), kErrorInvalidHandle);
        EXPECT_EQ(query_mutex(h, &s), kErrorInvalidHandle);
        EXPECT_EQ(close_mutex(h), kErrorInvalidHandle);
        EXPECT_EQ(post_event(h), kErrorInvalidHandle);
        EXPECT_EQ(reset_event(h, &n), kErrorInvalidHandle);
        EXPECT_EQ(wait_event(h, kImmediateReturn), kErrorInvalidHandle);
        EXPECT_EQ(close_event(h), kErrorInvalidHandle);
    }
    EXPECT_EQ(create_mutex(nullptr, false), kErrorInvalidParameter);
    EXPECT_EQ(create_event(nullptr, false), kErrorInvalidParameter);
}

TEST(VelmarEvent, PostResetAndWaitWithALimit) {
    EventHandle e;
    ASSERT_EQ(create_event(&e, false), kNoError);
    EXPECT_EQ(wait_event(e, 20), kErrorTimeout);
    EXPECT_EQ(wait_event(e, kImmediateReturn), kErrorTimeout);
    EXPECT_EQ(post_event(e), kNoError);
    // Refused as a change of state but still counted, which is why the reset below reports 2
    // posts.
    EXPECT_EQ(post_event(e), kErrorAlreadyPosted);
    EXPECT_EQ(wait_event(e, 20), kNoError);
    EXPECT_EQ(wait_event(e, kIndefiniteWait), kNoError);   // waiting does not reset
    uint32_t posts = 0;
    EXPECT_EQ(reset_event(e, &posts), kNoError);
    EXPECT_EQ(posts, 2u);
    // Resetting an event that is not posted is an error, yet posts is still written, from 2 down
    // to 0.
    EXPECT_EQ(reset_event(e, &posts), kErrorAlreadyReset);
    EXPECT_EQ(posts, 0u);
    EXPECT_EQ(wait_event(e, kImmediateReturn), kErrorTimeout);
    EXPECT_EQ(close_event(e), kNoError);

    ASSERT_EQ(create_event(&e, true), kNoError);
    EXPECT_EQ(wait_event(e, kImmediateReturn), kNoError);
    EXPECT_EQ(close_event(e), kNoError);
}

TEST(VelmarEvent, OnePostReleasesEveryWaiter) {
    struct Shared {
        EventHandle event;
        std::atomic<int> woken{0};
    } sh;
    ASSERT_EQ(create_event(&sh.event, false), kNoError);
    auto waiter = [](void* p) {
        auto* s = static_cast<Shared*>(p);
        wait_event(s->event, kIndefiniteWait);
        s->woken.fetch_add(1);
    };
    uint32_t ids[3];
    for (uint32_t& id : ids)
        id = start(waiter, &sh);
    // Holds whether or not the threads have reached their wait, since nothing has been posted.
    EXPECT_EQ(sh.woken, 0);
    // The event stays posted, so a thread that arrives at its wait only after this passes as well.
    // The test therefore needs no check that all three are already waiting.
    EXPECT_EQ(post_event(sh.event), kNoError);
    for (uint32_t id : ids)
        join(id);
    EXPECT_EQ(sh.woken, 3);
    EXPECT_EQ(close_event(sh.event), kNoError);
}

}  // namespace

namespace {

TEST(VelmarMutex, AKilledWaiterLeavesNoWaiterBehind) {
    using namespace velmar;
    MutexHandle m;
    ASSERT_EQ(create_mutex(&m, false), kNoError);
    request_mutex(m, kIndefiniteWait);
    // The handle itself is the argument, so no shared struct is needed.
    uint32_t id = start([](void* p) { request_mutex(p, kIndefiniteWait); }, m);
    while (state_of(m).waiters == 0)
        sched_yield();
    // The kill reaches the thread inside request_mutex, which never returns to its caller; the
    // waiter count has to be put right all the same.
    ASSERT_EQ(kill_thread(id), kNoError);
    join(id);
    EXPECT_EQ(state_of(m).waiters, 0u);
    // Ending the waiter must not disturb the owner, who was never the killed thread.
    EXPECT_EQ(state_of(m).owner, current_thread_id());
    EXPECT_EQ(release_mutex(m), kNoError);
    EXPECT_EQ(close_mutex(m), kNoError);
}

}  // namespace
