// The driver of the kit-laid task program (task_program.S): runs the scenario its argument
// names and prints what it finds.
//   tasks     20 rounds: 8 writer tasks, a task with an unhandled ERROR and one that EXITs, all
//             waited for; then every file is checked; a task stopped under a WAIT; tasks with
//             no argument words and with 1,000
//   stop      STOP in a task while the main task prints and WAITs on it: the run ends
//   stopbusy  STOP in a task while the main task loops on malloc, free and PUT: the run ends
//   stoptask  50 times a task that loops on malloc, free and PUT is stopped by the main task,
//             which then allocates, PUTs and prints, and ends normally
//   detached  WAIT after DETACH: ERROR
//   badcount  ATTACH with fewer than its three words: ERROR
//   hugecount ATTACH with more argument words than the task's stack could take: ERROR
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plrtlib/services.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void WRITER1();
void WRITER2();
void WRITER3();
void WRITER4();
void WRITER5();
void WRITER6();
void WRITER7();
void WRITER8();
void FAILER();
void EXITER();
void STOPPER();
void BUSY_STOPPER();
void BUSY();
void BUSY_PUT();
void SLEEPER();
void COUNTER();
void ATTACH_WORDS(void* entry, PliTaskVariable* task, int32_t stack, const uint32_t* words, uint32_t n);
}

namespace {

std::atomic<int> g_after{0};
std::atomic<uint32_t> g_expected_words{0};
std::atomic<int> g_words_seen{-1};

void fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void attach(void (*entry)(), PliTaskVariable* task) { ATTACH_WORDS(reinterpret_cast<void*>(entry), task, 0, nullptr, 0); }

// The file a writer wrote: the numbers 1 to 1,000, one to a line (a new page begins with a
// form feed where the line would be).
void check_file(const std::string& path, int k) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        fail("no file of task " + std::to_string(k));
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, got);
    std::fclose(f);
    int n = 0;
    const char* p = text.c_str();
    for (char* end;; p = end) {
        long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (v != ++n)
            fail("task " + std::to_string(k) + " number " + std::to_string(n) + " is " + std::to_string(v));
    }
    while (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\f')
        ++p;
    if (n != 1000 || *p)
        fail("task " + std::to_string(k) + " wrote " + std::to_string(n) + " numbers");
}

void tasks() {
    char folder[] = "/tmp/plitasksXXXXXX";
    if (!::mkdtemp(folder))
        fail("no folder");
    std::vector<std::string> paths;
    for (int k = 1; k <= 8; ++k) {
        paths.push_back(std::string(folder) + "/task" + std::to_string(k) + ".txt");
        ::setenv(("DD:TASK" + std::to_string(k)).c_str(), paths.back().c_str(), 1);
    }
    void (*const writers[8])() = {WRITER1, WRITER2, WRITER3, WRITER4, WRITER5, WRITER6, WRITER7, WRITER8};
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        PliTaskVariable w[8]{}, failer{}, exiter{};
        for (int k = 0; k < 8; ++k)
            attach(writers[k], &w[k]);
        attach(FAILER, &failer);
        attach(EXITER, &exiter);
        for (auto& t : w)
            _KVAPTWAI(&t);
        _KVAPTWAI(&failer);
        _KVAPTWAI(&exiter);
        for (int k = 0; k < 8; ++k) {
            if (_KVAPTSTS(&w[k]) != kTaskReturned)
                fail("writer status " + std::to_string(_KVAPTSTS(&w[k])));
            check_file(paths[k], k + 1);
            std::remove(paths[k].c_str());
        }
        if (_KVAPTSTS(&failer) != kTaskFailed || _KVAPTSTS(&exiter) != kTaskExited)
            fail("status of the failing or exiting task");
        // A posted end stays posted: a second WAIT returns at once.
        _KVAPTWAI(&failer);
        for (auto& t : w)
            _KVAPTDET(&t);
        _KVAPTDET(&failer);
        _KVAPTDET(&exiter);
    }
    if (g_after.load() != 0)
        fail("a task went on after its end");
    std::printf("%d rounds: 8 tasks wrote 1000 lines each to their own file; the ERROR task ended "
                "alone (status %d), the EXIT task too (status %d)\n",
                kRounds, int(kTaskFailed), int(kTaskExited));

    // A task stopped while it runs: a WAIT on it returns.
    PliTaskVariable sleeper{};
    attach(SLEEPER, &sleeper);
    _KVAPTSTO(&sleeper);
    _KVAPTWAI(&sleeper);
    std::printf("stopped task: WAIT returned, status %d\n", int(_KVAPTSTS(&sleeper)));
    _KVAPTDET(&sleeper);

    // No argument words, with and without a task variable; then 1,000 of them.
    PliTaskVariable counter{};
    g_expected_words = 0;
    attach(COUNTER, &counter);
    _KVAPTWAI(&counter);
    std::printf("no argument words: the task ran (%d)\n", g_words_seen.load());
    _KVAPTDET(&counter);
    g_words_seen = -1;
    attach(COUNTER, nullptr);
    for (int i = 0; i < 2000 && g_words_seen.load() < 0; ++i)
        ::usleep(1000);
    std::printf("no task variable: the task ran (%d)\n", g_words_seen.load());
    std::vector<uint32_t> words(1000);
    for (uint32_t i = 0; i < 1000; ++i)
        words[i] = 7 * i + 1;
    g_expected_words = 1000;
    g_words_seen = -1;
    ATTACH_WORDS(reinterpret_cast<void*>(COUNTER), &counter, 0, words.data(), 1000);
    std::fill(words.begin(), words.end(), 0);   // the task has its own copy
    _KVAPTWAI(&counter);
    std::printf("1000 argument words: %d of them arrived in order\n", g_words_seen.load());
    _KVAPTDET(&counter);
    ::rmdir(folder);
}

}  // namespace

LOCAL void after_failure() { g_after = 1; }
LOCAL void after_exit() { g_after = 1; }
LOCAL void after_stop() {
    std::printf("FAILED: STOP came back\n");
    std::fflush(stdout);
}

// The end of the run reaches the main task wherever it is, in malloc or in the middle of a PUT
// as well: the STOP comes once the main task has turned its loop a number of times that varies
// from run to run.
std::atomic<uint32_t> g_main_turns{0};
LOCAL void main_turns(uint32_t n) { g_main_turns.store(n); }
LOCAL void until_main_busy() {
    uint32_t wanted = 1 + static_cast<uint32_t>(::getpid()) % 200;
    while (g_main_turns.load() < wanted)
        _KVAPJDLY(1);
}

// A task stopped wherever its loop is, in malloc and in the middle of a PUT as well, must leave
// no lock behind: the next task, and the main task afterwards, allocate and PUT as before.
static void stop_busy_tasks() {
    ::setenv("DD:BUSY", "/dev/null", 1);
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        PliTaskVariable busy{};
        uint32_t wanted = g_main_turns.load() + 1 + static_cast<uint32_t>(round * 37 + ::getpid()) % 23;
        attach(BUSY, &busy);
        while (g_main_turns.load() < wanted)
            ::usleep(50 * (round % 4));
        _KVAPTSTO(&busy);
        _KVAPTWAI(&busy);
        if (_KVAPTSTS(&busy) != kTaskStopped)
            fail("stopped task status " + std::to_string(_KVAPTSTS(&busy)));
        uint32_t turns = g_main_turns.load();
        ::usleep(2000);
        if (g_main_turns.load() != turns)
            fail("the stopped task went on");
        _KVAPTDET(&busy);
    }
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(std::malloc(2048 + 613 * i % 4096));
    for (void* b : blocks)
        std::free(b);
    BUSY_PUT();
    std::printf("%d busy tasks stopped; the main task then allocated and PUT\n", kRounds);
}

LOCAL void count_words(const uint32_t* first) {
    uint32_t n = g_expected_words.load();
    int good = 0;
    for (uint32_t i = 0; i < n; ++i)
        good += first[i] == 7 * i + 1;
    g_words_seen = good;
}

LOCAL void task_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    std::string_view what(reinterpret_cast<const char*>(argument + 2), n);
    if (what == "tasks") {
        tasks();
    } else if (what == "stop") {
        std::printf("main task waits for the task that STOPs\n");
        std::fflush(stdout);
        PliTaskVariable stopper{};
        attach(STOPPER, &stopper);
        char text[64];
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(text, sizeof text, "%d", i);
            std::free(std::malloc(2048 + 16 * std::strlen(text)));
        }
        _KVAPTWAI(&stopper);
        std::printf("FAILED: the run went on after STOP\n");
    } else if (what == "stopbusy") {
        std::printf("main task loops on malloc, free and PUT while a task STOPs\n");
        std::fflush(stdout);
        ::setenv("DD:BUSY", "/dev/null", 1);
        PliTaskVariable stopper{};
        attach(BUSY_STOPPER, &stopper);
        BUSY();
        std::printf("FAILED: the loop ended\n");
    } else if (what == "stoptask") {
        stop_busy_tasks();
    } else if (what == "detached") {
        PliTaskVariable counter{};
        attach(COUNTER, &counter);
        _KVAPTWAI(&counter);
        _KVAPTDET(&counter);
        std::printf("detached; WAIT again\n");
        std::fflush(stdout);
        _KVAPTWAI(&counter);
        std::printf("FAILED: WAIT after DETACH returned\n");
    } else if (what == "hugecount") {
        // 2^30 argument words: four gigabytes, which would also wrap a 32-bit byte count.
        PliTaskVariable t{};
        std::fflush(stdout);
        _KVAPTATT(0x40000003u, reinterpret_cast<void*>(COUNTER), &t, 0);
        std::printf("FAILED: ATTACH of 2^30 argument words returned\n");
    } else if (what == "badcount") {
        PliTaskVariable t{};
        std::fflush(stdout);
        _KVAPTATT(2, reinterpret_cast<void*>(COUNTER), &t, 0);
        std::printf("FAILED: ATTACH with two words returned\n");
    }
    std::fflush(stdout);
}
