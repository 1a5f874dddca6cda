// One debug session over the fixture program (tests/kit/fixtures/debug_program.S), with the
// front end in this program (front_end_recorder.cpp) answering by a script of steps. Each step
// waits for a message code, may act first (set watches through the back end's own routines, start
// a second thread, check state) and gives the reply. The whole conversation is printed at the end
// and compared with session.out:
//   - commands of garbage and short or out-of-range operands: ignored, or a diagnostic;
//   - statement breakpoints: paths, case, equal-length names, numbering, listing, removal;
//   - watches: two on the same storage, 1119, the statement order 17/07/08/16, removal by the
//     reply 32, the entry order 08/16/07;
//   - step, stop at entry, the block list, block selection, AT flags of one and two digits,
//     animate and its end by 35;
//   - a second thread's hook waits while the program is stopped;
//   - command 2 ends the session: "15" once, and nothing afterwards, not from the statement,
//     entry, call, FETCH or condition hooks, nor from the member termination's end of session.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "debug/breakpoints.h"
#include "debug/intern.h"
#include "debug/session.h"
#include "front_end_recorder.h"

extern "C" uint8_t dbg_p[];

namespace {

struct Step {
    std::string code;                 // the message it answers
    std::string reply;
    std::function<void()> act = {};   // done before the reply
};

std::deque<Step> steps;
int unexpected = 0;

void note(const std::string& text) { front_end_note("# " + text); }

void watch(const char* text, uint32_t address, int32_t length) {
    ESTABLISH_ADDR_BRKPT(KVAQHSH(text, int32_t(std::strlen(text))), WatchTarget{length, address, nullptr, nullptr});
}

uint32_t hooked_frame() { return dbg_session().hooked.frame; }

std::string current_block_name() {
    const ActiveBlockEntry* b = dbg_current_block();
    return b && b->trailer && b->trailer->name ? b->trailer->name : "none";
}

std::atomic<int> thread_id{0};
std::atomic<bool> thread_done{false};

// Whether the thread is asleep (state S in its /proc stat line).
bool sleeping(int tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* end = got ? std::strrchr(line, ')') : nullptr;
    return end && end[1] == ' ' && end[2] == 'S';
}
std::thread second;

// The conversation is printed as it goes, so that a run that ends early shows where.
size_t printed = 0;
void print_new() {
    const auto& t = front_end_transcript();
    for (; printed < t.size(); ++printed)
        std::printf("%s\n", t[printed].c_str());
    std::fflush(stdout);
}

void print_all() {
    print_new();
    std::printf("%d unexpected messages, %zu steps left\n", unexpected, steps.size());
}

// As the session ends ("15"): the hooks of a session that has ended do nothing, and a second end
// of the session (as from the member termination) sends nothing.
void after_the_end() {
    const size_t before = front_end_transcript().size();
    _KVAPDBGS(make_statement_id(3, 0));
    _KVAPDBGN(make_statement_id(7, 0));
    _KVAPDBGC(make_statement_id(12, 0));
    _KVAPDBGF("LATE", 4);
    _KVAPDBGT();
    note("hooks of the ended session sent " + std::to_string(front_end_transcript().size() - before) +
         " messages; sessions started: " + std::to_string(front_end_starts()));
    print_all();
    std::fflush(stdout);
}

void script() {
    auto command = [](const std::string& text, std::function<void()> act = {}) {
        steps.push_back({"01", text, std::move(act)});
    };
    auto answer = [](const std::string& code, const std::string& text) { steps.push_back({code, text}); };

    // The stop at DBGMAIN's entry (TEST with PROMPT): garbage and malformed commands first.
    answer("07", "00");
    command("0");                          // one byte: no code
    command("9");
    command("99");                         // above 36
    command("7x");                         // 78
    command("0512");                       // a statement number needs 7 characters
    command("05abcdefgdbgfix.pli");        // not a number: a diagnostic, the program's ON-units unaware
    answer("02", "00");
    command("11");                         // no condition number
    command("1199");                       // no such condition
    command("26");
    command("260");
    command("2699");
    command("31x");
    command("29");                         // no breakpoints yet
    answer("02", "00");
    answer("16", "00");
    // Statement breakpoints: a path and upper case stored as DBGFIX.PLI; the same name in lower
    // case is a breakpoint of its own; a name that is only a prefix of the file's never matches.
    command("050000003C:\\DIR\\DBGFIX.PLI");
    command("050000003dbgfix.pli");
    command("050000003D:\\OTHER\\DBGFIX.PLI");   // already set
    command("050000012DBGFIX");
    command("050000009dbgfix.pli");
    command("060000009X:\\dbgfix.pli");          // removed with a path
    command("050000013dbgfix.pli");              // numbers are not reused: 0005
    command("29");
    for (int i = 0; i < 4; ++i)
        answer("11", "00");
    answer("16", "00");
    command("340002");
    answer("14", "00");
    command("310001");
    answer("13", "00");
    command("340004");                           // removed by command 6: nothing is sent
    command("30");
    answer("02", "00");
    answer("16", "00");
    // Two watches on P's storage (lengths 4 and 2), one refused as a copy of the first.
    command("30", [] {
        watch("P", uint32_t(uintptr_t(dbg_p)), 4);
        watch("P", uint32_t(uintptr_t(dbg_p)), 2);
        watch("P", uint32_t(uintptr_t(dbg_p)), 4);
    });
    answer("02", "00");
    for (int i = 0; i < 2; ++i)
        answer("12", "00");
    answer("16", "00");
    command("01");
    // Statement 2 sets P: at statement 3 the watches report first, in the statement order.
    answer("17", "00");
    answer("07", "00");
    answer("08", "32");                          // the newer watch goes
    answer("08", "00");
    answer("16", "00");
    command("30");
    answer("12", "00");
    answer("16", "00");
    command("320001");                           // the last watch goes by its number
    command("18");
    // The step stops at statement 4; a second thread's hook waits while the program is stopped.
    answer("07", "00");
    command("15", [] {
        second = std::thread([] {
            thread_id = int(syscall(SYS_gettid));
            _KVAPDBGS(make_statement_id(99, 0));
            thread_done = true;
        });
        // Once the thread sleeps in its hook it holds its turn, before the program's next hook.
        while (!thread_id)
            std::this_thread::yield();
        for (int i = 0; i < 500 && !sleeping(thread_id); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        note(std::string("a second thread's statement hook during the stop: ") +
             (thread_done ? "returned" : "waits"));
    });
    command("01");
    // Stop at entry: WORK.
    answer("07", "00");
    command("24", [] {
        // Its hook had its turn before this one: the thread only has to finish.
        second.join();
        note(std::string("at the next stop the second thread's hook has ") + (thread_done ? "returned" : "not returned"));
    });
    answer("06", "00");
    answer("06", "00");
    answer("16", "00");
    command("262");                              // DBGMAIN's block
    command("261", [] { note("current block after 26 \"2\": " + current_block_name()); });
    command("117", [] { note("current block after 26 \"1\": " + current_block_name()); });
    command("1207", [] { note(std::string("ERROR's AT flag after 11 \"7\": ") + (dbg_at_condition(7) ? "set" : "clear")); });
    command("16", [] { note(std::string("ERROR's AT flag after 12 \"07\": ") + (dbg_at_condition(7) ? "set" : "clear")); });
    command("17");
    // Animation: statements 8 and 9 are reported; the report of INNER's entry is answered 35.
    answer("07", "00");
    answer("07", "00");
    answer("07", "35");
    answer("05", "00");
    command("01");
    // Statement 12 has only the breakpoint DBGFIX, which is no match for dbgfix.pli; 13 stops.
    answer("07", "00");
    command("050000015dbgdeep.pli");
    command("01");
    // DEEP(40) at statement 15: LEVEL and the argument cell of the next call are watched.
    answer("07", "00");
    command("01", [] {
        watch("LEVEL", hooked_frame() - 4, 4);
        watch("N - 1", hooked_frame() - 8, 4);
        CLEAR_STMT_BRKPT(15, "dbgdeep.pli", 11);
    });
    // Both changed before DEEP(39)'s entry: the reports come before the location.
    answer("08", "00");
    answer("08", "00");
    answer("16", "00");
    answer("07", "00");
    command("02");
    steps.push_back({"15", "00", after_the_end});
}

}  // namespace

std::string front_end_answer(const std::string& message) {
    print_new();
    const std::string code = message.substr(0, 2);
    if (!steps.empty() && steps.front().code == code) {
        Step step = steps.front();
        steps.pop_front();
        if (step.act)
            step.act();
        return step.reply;
    }
    ++unexpected;
    front_end_note("# unexpected");
    return code == "01" ? "02" : "00";
}

namespace {
struct Setup {
    Setup() {
        script();
    }
} setup;
}  // namespace
