// Threads of the platform layer: ids, waits, suspend and resume, kills that end a thread
// through its wrapper, stack bounds, and the process's command line.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "velmar/process.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

using namespace velmar;

// Takes platform threads through creation, waiting, suspension and the ways they can be ended,
// then checks the command line and the process id. A gate orders the steps between threads: its
// event is never reset, so it does not matter whether the opener or the waiter comes first.
// Threads report through variables on the test's stack and must be joined before these go. Joining
// also uses up a thread's id, and later calls with it answer kErrorInvalidThreadId.
struct Gate {
    EventHandle handle = nullptr;
    Gate() { create_event(&handle, false); }
    ~Gate() { close_event(handle); }
    void open() { post_event(handle); }
    void wait() { wait_event(handle, kIndefiniteWait); }
};

uint32_t start(ThreadRoutine routine, void* argument, uint32_t flags = 0, uint32_t stack = 0) {
    uint32_t id = 0;
    EXPECT_EQ(create_thread(&id, routine, argument, flags, stack), kNoError);
    return id;
}

void join(uint32_t id) {
    // wait_thread takes the wanted id and stores the ended one in the same variable, so it gets a
    // copy to compare with.
    uint32_t t = id;
    ASSERT_EQ(wait_thread(&t, true), kNoError);
    EXPECT_EQ(t, id);
}

MutexState state_of(MutexHandle m) {
    MutexState s{};
    EXPECT_EQ(query_mutex(m, &s), kNoError);
    return s;
}

TEST(VelmarThreads, IdsAreSmallAndFollowCreationOrder) {
    // The test body runs on the first thread of the process, which has number 1.
    EXPECT_EQ(current_thread_id(), 1u);
    std::atomic<uint32_t> seen_a{0}, seen_b{0};
    auto record = [](void* p) { static_cast<std::atomic<uint32_t>*>(p)->store(current_thread_id()); };
    uint32_t a = start(record, &seen_a);
    uint32_t b = start(record, &seen_b);
    join(a);
    join(b);
    EXPECT_GT(a, 1u);
    // Holds only while nothing else asks for a thread number between the two creations.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(seen_a, a);
    EXPECT_EQ(seen_b, b);

    // A thread started outside the platform gets the next number when it first asks.
    uint32_t foreign = 0;
    std::thread([&] { foreign = current_thread_id(); }).join();
    EXPECT_GT(foreign, b);
    EXPECT_EQ(kill_thread(foreign), kErrorInvalidThreadId);
}

TEST(VelmarThreads, CreationRefusals) {
    uint32_t id = 77;
    EXPECT_EQ(create_thread(&id, nullptr, nullptr, 0, 0), kErrorInvalidParameter);
    // A stack of nearly 4 GiB cannot be had, and that is reported as having reached the thread
    // limit.
    EXPECT_EQ(create_thread(&id, [](void*) {}, nullptr, 0, 0xFFFFF000u), kErrorMaxThreadsReached);
    // A refused creation leaves the caller's variable alone.
    EXPECT_EQ(id, 77u);
}

TEST(VelmarThreads, WaitReportsEachEndedThreadOnce) {
    Gate go;
    auto blocked = [](void* g) { static_cast<Gate*>(g)->wait(); };
    uint32_t a = start(blocked, &go);
    uint32_t b = start(blocked, &go);
    uint32_t t = a;
    // With false the call only looks; both threads are still held at the gate.
    EXPECT_EQ(wait_thread(&t, false), kErrorThreadNotTerminated);
    go.open();
    std::set<uint32_t> ended;
    for (int i = 0; i < 2; ++i) {
        // An id of 0 means whichever thread has ended, and the call stores which one it was.
        uint32_t any = 0;
        ASSERT_EQ(wait_thread(&any, true), kNoError);
        ended.insert(any);
    }
    // The order of ending is open, so a set is compared. The same id reported twice would leave
    // only one member.
    EXPECT_EQ(ended, (std::set<uint32_t>{a, b}));
    t = a;
    EXPECT_EQ(wait_thread(&t, true), kErrorInvalidThreadId);
    uint32_t none = 0;
    // With no thread left to wait for, the call has to fail at once rather than block for good.
    EXPECT_EQ(wait_thread(&none, true), kErrorInvalidThreadId);
    EXPECT_EQ(wait_thread(nullptr, true), kErrorInvalidParameter);
}

TEST(VelmarThreads, CreatedSuspendedRunsOnlyAfterResume) {
    std::atomic<int> ran{0};
    uint32_t id = start([](void* p) { static_cast<std::atomic<int>*>(p)->store(1); }, &ran, kCreateSuspended);
    uint32_t t = id;
    // A thread that has not run yet counts as not terminated, so this is no proof that it started;
    // ran is.
    EXPECT_EQ(wait_thread(&t, false), kErrorThreadNotTerminated);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(resume_thread(id), kNoError);
    join(id);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(resume_thread(id), kErrorInvalidThreadId);
}

struct Spinner {
    std::atomic<uint32_t> count{0};
    std::atomic<bool> stop{false};
    static void run(void* p) {
        auto* s = static_cast<Spinner*>(p);
        while (!s->stop)
            s->count.fetch_add(1);
    }
};

TEST(VelmarThreads, SuspendStopsAThreadUntilResume) {
    Spinner s;
    uint32_t id = start(Spinner::run, &s);
    // Makes sure the thread is really in its loop before it is suspended.
    while (s.count < 1000)
        sched_yield();
    ASSERT_EQ(suspend_thread(id), kNoError);
    EXPECT_EQ(suspend_thread(id), kNoError);   // already suspended
    // Read after suspend_thread has returned, so the thread must already stand still by then, not
    // merely have been asked to.
    uint32_t frozen = s.count;
    for (int i = 0; i < 200; ++i)
        sched_yield();
    EXPECT_EQ(s.count.load(), frozen);
    ASSERT_EQ(resume_thread(id), kNoError);
    // Two suspends were undone by one resume: suspensions are not counted.
    EXPECT_EQ(resume_thread(id), kErrorNotFrozen);
    while (s.count == frozen)
        sched_yield();
    s.stop = true;
    join(id);
    EXPECT_EQ(suspend_thread(id), kErrorInvalidThreadId);
}

// A thread that holds a mutex twice and blocks for good; with a landing of its own it notes
// where the kill brought it.
struct Victim {
    // Chooses between a landing set up in run and the one the thread's wrapper provides.
    bool own_landing;
    bool spin = false;
    Gate ready, never;
    MutexHandle mutex = nullptr;
    // landed notes that the kill came back through the thread's own landing; after would show that
    // the blocking call returned as if nothing had happened.
    std::atomic<int> landed{0}, after{0};
    Spinner spinner;

    static void run(void* p) {
        auto* v = static_cast<Victim*>(p);
        request_mutex(v->mutex, kIndefiniteWait);
        // Held twice, so whoever cleans up has to release it completely and not just once.
        request_mutex(v->mutex, kIndefiniteWait);
        // Lives in this frame, so it may be jumped to only while run is still active; block is
        // called from here for that reason.
        sigjmp_buf landing;
        if (!v->own_landing) {
            v->block();
            return;
        }
        // Returns 0 when set up and nonzero when the kill jumps back. The 1 saves the signal mask,
        // which the jump then restores.
        if (sigsetjmp(landing, 1) == 0) {
            set_kill_landing(&landing);
            v->block();
        } else {
            v->landed = 1;
        }
    }
    void block() {
        // Opened only after both requests, so the main thread knows the mutex is held when it goes
        // on.
        ready.open();
        if (spin)
            Spinner::run(&spinner);
        else
            never.wait();
        after = 1;
    }
};

// A stop takes the blocked thread in its wait; the spinning one, parked while it holds a mutex,
// is let go on and taken once it has kept the mutex too long.
TEST(VelmarThreads, KillEndsTheThreadThroughItsWrapper) {
    struct Case { bool own_landing, spin, suspended, stop; } cases[] = {
        {true, false, false, false}, {false, false, false, false}, {true, true, true, false}, {false, true, true, false},
        {true, false, false, true},  {false, false, false, true},  {true, true, true, true},  {false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "own landing " << c.own_landing << ", suspended " << c.suspended
                                        << ", stop " << c.stop);
        Victim v;
        v.own_landing = c.own_landing;
        v.spin = c.spin;
        ASSERT_EQ(create_mutex(&v.mutex, false), kNoError);
        uint32_t id = start(Victim::run, &v);
        v.ready.wait();
        if (c.suspended) {
            // The thread is not resumed by the test, so the kill or stop must also end one that is
            // suspended.
            ASSERT_EQ(suspend_thread(id), kNoError);
        }
        ASSERT_EQ(c.stop ? stop_thread(id) : kill_thread(id), kNoError);
        join(id);
        EXPECT_EQ(v.after, 0);
        EXPECT_EQ(v.landed, c.own_landing ? 1 : 0);
        // The wrapper gave up what the thread still held.
        MutexState s = state_of(v.mutex);
        EXPECT_EQ(s.owner, 0u);
        EXPECT_EQ(s.count, 0u);
        // Another thread's mutex would answer busy, so a successful close confirms that ownership
        // is gone.
        EXPECT_EQ(close_mutex(v.mutex), kNoError);
    }
}

TEST(VelmarThreads, KillIsHeldWhileTheThreadDefersIt) {
    struct Shared {
        Gate ready, go;
        std::atomic<int> reached{0}, after{0};
    } sh;
    uint32_t id = start([](void* p) {
        auto* s = static_cast<Shared*>(p);
        // A null landing puts kills off. The value returned is the landing in force until now,
        // here the wrapper's, and has to be put back later.
        sigjmp_buf* previous = set_kill_landing(nullptr);
        s->ready.open();
        s->go.wait();
        s->reached = 1;
        set_kill_landing(previous);   // the kill noted meanwhile is taken here
        s->after = 1;
    }, &sh);
    sh.ready.wait();
    // Returns success while the thread still runs. If it waited for the end, the gate below would
    // never open.
    ASSERT_EQ(kill_thread(id), kNoError);
    sh.go.open();
    join(id);
    // The thread passed its wait and the next statement with the kill pending.
    EXPECT_EQ(sh.reached, 1);
    EXPECT_EQ(sh.after, 0);
}

TEST(VelmarThreads, EndCurrentThreadAndRefusedKills) {
    std::atomic<int> after{0};
    uint32_t id = start([](void* p) {
        // Does not come back in a thread the platform started; in the main thread, below, it
        // returns false.
        end_current_thread();
        static_cast<std::atomic<int>*>(p)->store(1);
    }, &after);
    join(id);
    EXPECT_EQ(after, 0);
    // The main thread was not started by the platform: no landing, no kill.
    EXPECT_FALSE(end_current_thread());
    EXPECT_EQ(kill_thread(1), kErrorInvalidThreadId);
    EXPECT_EQ(stop_thread(1), kErrorInvalidThreadId);
    EXPECT_EQ(kill_thread(0x7FFFFFFF), kErrorInvalidThreadId);
    EXPECT_EQ(suspend_thread(0x7FFFFFFF), kErrorInvalidThreadId);
    EXPECT_EQ(resume_thread(0x7FFFFFFF), kErrorInvalidThreadId);
}

TEST(VelmarThreads, StackBoundsHoldTheRequestedSize) {
    struct Seen { uintptr_t low, high, local; } seen{};
    uint32_t id = start([](void* p) {
        auto* s = static_cast<Seen*>(p);
        void *low, *high;
        int local = 0;
        thread_stack_bounds(&low, &high);
        *s = {reinterpret_cast<uintptr_t>(low), reinterpret_cast<uintptr_t>(high), reinterpret_cast<uintptr_t>(&local)};
    }, &seen, 0, 256 * 1024);
    join(id);
    // The bounds may span more than the 256 KiB asked for, but not less.
    EXPECT_GE(seen.high - seen.low, 256u * 1024);
    EXPECT_GE(seen.local, seen.low);
    // The high bound is the first address past the stack, hence strictly less.
    EXPECT_LT(seen.local, seen.high);
    EXPECT_EQ(thread_stack_bounds(nullptr, nullptr), kErrorInvalidParameter);
}

TEST(VelmarProcess, CommandLineIsTheProgramNameThenTheJoinedArguments) {
    // The test library saves these before it removes its own flags from argv, so they match what
    // the process was started with.
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    const char* line = command_line();
    EXPECT_EQ(std::string(line), argv[0]);
    std::string arguments;
    for (size_t i = 1; i < argv.size(); ++i)
        arguments += (i > 1 ? " " : "") + argv[i];
    // The line is the program name, a null byte, the arguments joined by single blanks, and two
    // null bytes: \"t\" with a and b gives t\\0a b\\0\\0. This steps over the name and its null.
    const char* rest = line + std::strlen(line) + 1;
    EXPECT_EQ(std::string(rest), arguments);
    EXPECT_EQ(rest[arguments.size() + 1], '\0');
    EXPECT_EQ(process_id(), static_cast<uint32_t>(getpid()));
}

// The process id is asked once and kept; a fork's child, forked from the first thread or from
// another one, answers its own id.
TEST(VelmarProcess, ForkedChildAnswersItsOwnProcessId) {
    // Asked before any fork, so the child inherits a number already kept, which is its parent's.
    ASSERT_EQ(process_id(), static_cast<uint32_t>(getpid()));
    auto fork_and_check = [] {
        const pid_t child = fork();
        // The child only reports through its exit status and runs no test code after the fork.
        if (child == 0)
            _exit(process_id() == static_cast<uint32_t>(getpid()) && process_id() != 0 ? 0 : 1);
        int status = -1;
        // A failed fork, a child ended by a signal and a wrong id all give false.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(fork_and_check()) << "forked from the first thread";
    bool from_thread = false;
    std::thread([&] { from_thread = fork_and_check(); }).join();
    EXPECT_TRUE(from_thread) << "forked from another thread";
    // The children's answers must not have changed what the parent keeps.
    EXPECT_EQ(process_id(), static_cast<uint32_t>(getpid()));
}

}  // namespace
