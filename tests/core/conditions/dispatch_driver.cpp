// Driver of the dispatch tests: a table of scripted handler answers over the kit-laid frames of
// dispatch_program.S. Each case raises one token from CDC (through CDA or CDU) and prints the
// order of the handler calls, the notices, the feedback code and how ZARSGL came back; the
// process test compares the output. With the argument "end2" or "end4" the program raises a
// condition that ends the thread instead, so that its return code is the message number.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/conditions/dispatch.h"
#include "rbcore/services.h"
#include "rt/condition.h"

// C linkage gives these names the plain form that assembler code uses, and hidden visibility binds
// them within the module. The byte arrays serve only as code and data addresses; their contents
// are not read here.
#define MODULE_LOCAL extern "C" __attribute__((visibility("hidden")))
MODULE_LOCAL int CDA(void* request);
MODULE_LOCAL int CDU(void* request);
MODULE_LOCAL int CDREG(ConditionToken* results);
MODULE_LOCAL uint8_t CDLINE[], CDOUT[], CDNEST[], CDA_trailer[], cdline_11[], cdline_14[];

namespace {

// CDA and CDU receive this through a void pointer, so the order of the fields is part of their
// interface. A null feedback means that the case raises without a feedback code.
struct Request {
    ConditionToken token;
    ConditionToken* feedback;
};

// Builds a token of facility TST with the severity in bits 3 and up of the flags: severity 2 gives
// 0x40 | 0x10 = 0x50. The rest stays zero, so the token has no instance record.
ConditionToken test_token(int severity, int number) {
    ConditionToken t{};
    t.value1 = static_cast<int16_t>(severity);
    t.value2 = static_cast<int16_t>(number);
    t.flags = static_cast<uint8_t>(0x40 | (severity << 3));
    std::memcpy(t.facility, "TST", 3);
    return t;
}

// The facility is three characters without a terminator, hence the precision in the format. Number
// 42 prints as TST0042.
std::string id(const ConditionToken& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3s%04d", t.facility, t.value2);
    return t.is_success() ? std::string("success") : std::string(text);
}

// One scripted answer: for the handler of procedure `proc` (or "member" for the final pass,
// "user" for a user handler) with the cause: the result, a promotion token and a nested raise.
struct Answer {
    const char* proc;
    int cause;
    int result;
    int promote_to = 0;   // message number of a TST severity-1 token, or 0
    int nest = 0;         // message number of a nested TST severity-1 token to raise, or 0
    // Each answer is given once, so two entries with the same procedure and cause serve two
    // successive calls in script order.
    bool used = false;
};

std::vector<Answer> g_script;
std::string g_log;
// Lives outside answer because its address is returned and must still be valid when the nested
// condition is raised.
ConditionToken g_nested;
// Nesting level of raised conditions: cond_script raises it, cond_nested_done lowers it, and log
// entries made in between stand in brackets.
int g_depth = 0;

void log(const std::string& s) {
    if (!g_log.empty())
        g_log += ' ';
    g_log += s;
}

Answer* find(const char* proc, int cause) {
    for (Answer& a : g_script)
        if (!a.used && a.cause == cause && std::strcmp(a.proc, proc) == 0) {
            a.used = true;
            return &a;
        }
    return nullptr;
}

// Plays one handler call: applies the scripted answer, logs it and returns the nested token to
// raise, or null. A call without a scripted answer leaves *result as the caller set it, and the
// log shows that value.
void* answer(const char* proc, int cause, int32_t* result, ConditionToken* new_token, const ConditionToken& now) {
    Answer* a = find(proc, cause);
    if (a) {
        *result = a->result;
        if (a->promote_to)
            *new_token = test_token(1, a->promote_to);
    }
    // An entry reads like CDC:1=31(TST0042): procedure, cause, result and the token before any
    // promotion.
    std::string entry = std::string(g_depth ? "[" : "") + proc + ":" + std::to_string(cause) + "=" +
                        std::to_string(*result) + "(" + id(now) + ")" + (g_depth ? "]" : "");
    log(entry);
    if (a && a->nest) {
        g_nested = test_token(1, a->nest);
        return &g_nested;
    }
    return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("hidden"))) void* cond_script(int32_t* cause, ConditionInfoBlock* copy, int32_t* result,
                                                        ConditionToken* new_token) {
    // Causes from 4 up are notices: they are logged as N4 and so on and take no answer from the
    // script.
    if (*cause >= 4) {
        log("N" + std::to_string(*cause));
        return nullptr;
    }
    const char* proc = *cause == 3 ? "member"
                     : copy->walk_trailer && copy->walk_trailer->name ? copy->walk_trailer->name : "?";
    void* nested = answer(proc, *cause, result, new_token, copy->current_token);
    // Raised only after the entry is logged, so the handler call that starts the nesting is not
    // itself in brackets.
    if (nested)
        ++g_depth;
    return nested;
}

// Called by CDHND after a nested condition came back.
__attribute__((visibility("hidden"))) void cond_nested_done() {
    --g_depth;
}

__attribute__((visibility("hidden"))) void cond_user(ConditionToken* token, uint32_t* word, int32_t* result,
                                                     ConditionToken* new_token) {
    // The registration word becomes part of the name, so word 77 is looked up as "user77". The
    // returned token is dropped, so a nest value has no effect for user handlers.
    answer(("user" + std::to_string(*word)).c_str(), 1, result, new_token, *token);
}

}  // extern "C"

namespace {

struct Case {
    const char* name;
    int severity;
    bool feedback;
    bool through_user;
    std::vector<Answer> script;
};

// An answer's fields are procedure, cause, result, promotion and nested number: {"CDC", 1, 21, 0,
// 900} answers 21 without a promotion and raises TST0900 inside the handler. The script does not
// enforce an order between different calls; the logged output shows it.
const std::vector<Case> kCases = {
    {"unhandled severity 1", 1, false, false, {}},
    {"unhandled severity 2 with feedback", 2, true, false, {}},
    {"enabled by the member frame, resumed", 2, true, false,
     {{"CDB", 2, 41}, {"CDC", 1, 21}, {"CDB", 1, 10}}},
    {"resume answer in the enablement", 3, true, false, {{"CDC", 2, 40}}},
    {"fix-up answer stores the new token", 3, true, false, {{"CDC", 2, 60, 4711}}},
    {"not enabled, promoted, then enabled", 2, true, false,
     {{"CDC", 2, 51, 100}, {"CDB", 2, 41}, {"CDA", 1, 10}}},
    {"promotion in the handling, next frame", 2, true, false,
     {{"CDC", 2, 41}, {"CDC", 1, 31, 200}, {"CDA", 1, 10}}},
    {"unknown answer becomes ZAR0265", 2, true, false,
     {{"CDC", 2, 41}, {"CDC", 1, 99}, {"CDA", 1, 10}}},
    {"invalid answer in the enablement", 2, true, false, {{"CDC", 2, 10}, {"CDA", 2, 41}, {"CDA", 1, 10}}},
    {"enabled, percolated, member final pass resumes", 2, true, false,
     {{"CDC", 2, 41}, {"member", 3, 10}}},
    {"restart asks only the final-pass member's frames", 2, true, false,
     {{"CDC", 2, 41}, {"CDC", 1, 33, 300}, {"CDA", 1, 10}}},
    {"nested condition inside a handler", 2, true, false,
     {{"CDC", 2, 41}, {"CDC", 1, 21, 0, 900}, {"CDC", 2, 41}, {"CDC", 1, 10}, {"CDB", 1, 10}}},
    {"user handler resumes", 2, true, true, {{"CDC", 2, 41}, {"user77", 1, 10}}},
    {"user handler percolates, the member's final pass resumes", 2, true, true,
     {{"CDC", 2, 41}, {"user77", 1, 21}, {"member", 3, 10}}},
};

// Resets the script, log and depth, so that no case sees what the one before it left.
void run_case(const Case& c) {
    g_script = c.script;
    g_log.clear();
    g_depth = 0;
    ConditionToken fc{};
    // The fill differs from a zeroed token, so a feedback code that was never stored does not look
    // like one that was.
    std::memset(&fc, 0xEE, sizeof fc);
    Request r{test_token(c.severity, 42), c.feedback ? &fc : nullptr};
    int back = c.through_user ? CDU(&r) : CDA(&r);
    std::printf("%s: %s; back %d; feedback %s\n", c.name, g_log.c_str(), back,
                c.feedback ? id(fc).c_str() : "none");
    // An answer left over means that an expected handler call did not happen; an extra call shows
    // up in the log instead.
    for (const Answer& a : g_script)
        if (!a.used)
            std::printf("  unused answer %s:%d=%d\n", a.proc, a.cause, a.result);
}

void registrations() {
    ConditionToken results[4];
    std::memset(results, 0, sizeof results);
    // CDREG fills the four results and returns nonzero if the return address was restored.
    int restored = CDREG(results);
    std::printf("ZARHDLR twice, ZARHDLU twice: %s %s %s %s; return address %s\n", id(results[0]).c_str(),
                id(results[1]).c_str(), id(results[2]).c_str(), id(results[3]).c_str(),
                restored ? "restored" : "not restored");
}

}  // namespace

namespace {

void stack_services() {
    // The outputs start at 1, and so does the trailer pointer, so the printed values show whether
    // the walk overwrote them.
    uint32_t f = 0, c = 0, cf = 1, cc = 1;
    ProcedureTrailer* t = reinterpret_cast<ProcedureTrailer*>(1);
    _ZAR2WALK(&f, &c, &cf, &cc, &t);
    std::printf("walk from frame 0 without a condition: %u %u %s\n", cf, cc, t ? "trailer" : "none");

    // An address inside CDNEST rather than its start, so the lookup has to find the enclosing
    // procedure. The outermost one is expected to start at CDOUT.
    void* code = CDNEST + 1;
    void* start = nullptr;
    ProcedureTrailer* outer = nullptr;
    _ZAR2CUPIT(&code, &start, &outer);
    std::printf("outermost procedure of CDNEST: %s, start %s\n", outer && outer->name ? outer->name : "none",
                start == CDOUT ? "CDOUT" : "other");

    void* pair[2];
    // This address lies in the library's own code instead of the test program's.
    code = reinterpret_cast<void*>(&ZARSERC);
    _ZAR2PITPROC(&code, pair);
    auto* core = static_cast<ProcedureTrailer*>(pair[1]);
    std::printf("core address: trailer %s, flags 0x%X, %.3s\n", core && core->name ? core->name : "none",
                core ? core->flags : 0, core ? core->eyecatcher : "");
    // A trailer is data that describes a procedure, so its address tests the lookup with something
    // that is not code.
    code = CDA_trailer;
    _ZAR2PITPROC(&code, pair);
    std::printf("a trailer's own address: %s\n", pair[0] ? "in a procedure" : "in none");

    uint32_t level = 0, platform = 0;
    ConditionToken fc;
    ZARGPID(&level, &platform, &fc);
    std::printf("ZARGPID: %u %u %s\n", level, platform, id(fc).c_str());

    // The offsets place the addresses inside the lines rather than at their starts, and CDOUT
    // covers a procedure without line numbers.
    struct { const char* what; void* address; } lines[] = {
        {"first line", CDLINE + 3}, {"inside line 11", cdline_11 + 1}, {"line 14", cdline_14 + 2},
        {"no line numbers", CDOUT}};
    for (auto& l : lines) {
        uint32_t line = 0, w1 = 0, w2 = 0;
        void* a = l.address;
        _ZAR2GLN(&a, &line, &w1, &w2, &fc);
        std::printf("line of %s: %u %s\n", l.what, line, id(fc).c_str());
    }
    // The reverse of the lookups above: from a line number back to the address where that line
    // starts.
    uint32_t at = _ZAR2GEIP(14, CDLINE, &fc);
    std::printf("address of line 14: %s %s\n", at == reinterpret_cast<uint32_t>(cdline_14) ? "cdline_14" : "other",
                id(fc).c_str());
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) int cond_driver(const uint8_t* argument) {
    // The argument is a 2-byte length followed by its characters without a terminator, so the
    // string is built from the length.
    uint16_t length = 0;
    std::memcpy(&length, argument, 2);
    std::string arg(reinterpret_cast<const char*>(argument + 2), length);
    if (arg == "end2" || arg == "end4") {
        // "end2" raises severity 2, number 3210, without feedback; "end4" raises severity 4,
        // number 3211, and passes a feedback code as well.
        Request r{test_token(arg == "end2" ? 2 : 4, arg == "end2" ? 3210 : 3211), nullptr};
        ConditionToken fc{};
        if (arg == "end4")
            r.feedback = &fc;
        std::printf("raising %s\n", id(r.token).c_str());
        // The thread is expected to end inside CDA, so buffered output has to be written first.
        // "not ended" appears only if CDA comes back.
        std::fflush(stdout);
        CDA(&r);
        std::printf("not ended\n");
        return 0;
    }
    if (arg == "stack") {
        stack_services();
        std::fflush(stdout);
        return 0;
    }
    for (const Case& c : kCases)
        run_case(c);
    registrations();
    std::fflush(stdout);
    return 0;
}
