// Driver of the fault demonstrations: real processor faults in the kit-laid procedures of
// fault_program.S reach the handler their trailers name (FTHND, which asks ft_handler here)
// through the condition manager's dispatch. Each case of the table runs one procedure and prints
// the handler calls (procedure:cause=answer(message number)), the member's notices (N4 start,
// N5 end), the termination exits that ran, and what the procedure answered (1: it went on with
// its registers, stack pointer and x87 stack as it expects).
//
//   fault_program            the table
//   fault_program divide     a divide by zero that nobody handles
//   fault_program x87        an x87 zero divide that nobody handles
//   fault_program overflow   a recursion that exhausts the stack
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/exceptions/exceptions.h"
#include "rt/condition.h"

#define MODULE_LOCAL extern "C" __attribute__((visibility("hidden")))
MODULE_LOCAL int FTDIV(), FTIDIVM(), FTINTO(), FTBOUND(), FTUD2(), FTPRIV(), FTNULL(), FTALIGN();
MODULE_LOCAL int FTX87ZD(), FTX87OV(), FTX87UN(), FTX87IN();
MODULE_LOCAL int FTPCALL(), FTNSCALL(), FTUCALL(), FTUFAULT(), FTNEST(), FTNESTB(), FTGTOP(), FTNOHND(), FTX87NOH(), FTRECURSE();
MODULE_LOCAL uint8_t FTINTO_after[], FTBOUND_after[], FTUD2_after[], FTPRIV_after[], FTNULL_after[],
    FTALIGN_resume[], FTX87ZD_after[], FTX87OV_after[], FTX87UN_after[], FTX87IN_after[], FTNEST_after[], FTNESTB_after[],
    FTUCALL_landing[];

namespace {

// What a handler does for one procedure and cause; without a rule it enables (cause 2) and
// percolates (cause 1).
enum class Act {
    kNotEnabled,   // 50
    kPercolate,    // 21
    kMoveEip,      // _ZAR2MOVEEIP, then 10
    kMoveLabel,    // ZARMRCE to the rule's address in the frame whose handler runs, then 10
    kMoveHere,     // ZARMRCR type 0, then 10
    kMoveCaller,   // ZARMRCR type 1, then 10
    kNest,         // a fault inside the handler, then ZARMRCE to the rule's address and 10
    kGoto,         // ZARGOTO to the label the goto fixture built
};
struct Rule {
    const char* proc;
    int cause;
    Act act;
    const void* address = nullptr;
    bool walk = false;     // first report where _ZAR2WALK goes from the handler
    bool used = false;
};
struct Case {
    const char* name;
    int (*run)();
    std::vector<Rule> rules;
};

std::string g_log;
int g_depth = 0;
std::vector<Rule> g_rules;
Label g_pending{};
Label* g_goto_label = nullptr;

void log(const std::string& s) {
    if (!g_log.empty())
        g_log += ' ';
    g_log += g_depth ? "[" + s + "]" : s;
}

// The first unused rule for the procedure and cause; it is used up.
const Rule* rule_for(const char* proc, int cause) {
    for (Rule& r : g_rules)
        if (!r.used && r.cause == cause && std::strcmp(r.proc, proc) == 0) {
            r.used = true;
            return &r;
        }
    return nullptr;
}

std::string refusal(const ConditionToken& fc) {
    if (fc.is_success())
        return "";
    char text[16];
    std::snprintf(text, sizeof text, "!%.3s%04d", fc.facility, fc.value2);
    return text;
}

std::string walk_name(uint32_t frame, uint32_t code) {
    uint32_t cf = 0, cc = 0;
    ProcedureTrailer* t = nullptr;
    _ZAR2WALK(&frame, &code, &cf, &cc, &t);
    return t && t->name ? t->name : "none";
}

Label label_at(uint32_t frame, const void* address) {
    Label l{};
    l.frame = frame;
    l.address = reinterpret_cast<uint32_t>(address);
    return l;
}

}  // namespace

extern "C" {

// The answer of FTHND: 0 done, 1 raise the nested fault, else the label to go to.
__attribute__((visibility("hidden"))) void* ft_handler(int32_t* cause, ConditionInfoBlock* copy, int32_t* result,
                                                       ConditionToken*) {
    const char* proc = copy->walk_trailer && copy->walk_trailer->name ? copy->walk_trailer->name : "?";
    const Rule* r = rule_for(proc, *cause);
    std::string what;
    void* back = nullptr;
    ConditionToken fc{};
    if (*cause == kCauseEnablement) {
        *result = r && r->act == Act::kNotEnabled ? kResultNotEnabled : kResultEnabled;
    } else if (*cause == kCauseHandle && r) {
        if (r->walk) {
            // From the condition (frame 0), and from the handler routine's own frame: both reach
            // the procedure of the fault, past the core's frames of the dispatch.
            auto* handler_frame = *static_cast<uint32_t**>(__builtin_frame_address(0));
            const uint32_t return_into_handler = static_cast<uint32_t*>(__builtin_frame_address(0))[1];
            log("walk " + walk_name(0, 0) + " " +
                walk_name(reinterpret_cast<uint32_t>(handler_frame), return_into_handler));
        }
        switch (r->act) {
        case Act::kNotEnabled:
        case Act::kPercolate:
            *result = kResultNextFrame;
            break;
        case Act::kMoveEip:
            _ZAR2MOVEEIP(&fc);
            *result = kResultResume;
            break;
        case Act::kMoveLabel: {
            Label l = label_at(copy->walk_frame, r->address);
            ZARMRCE(&l, &fc);
            *result = kResultResume;
            break;
        }
        case Act::kMoveHere: {
            uint32_t type = 0;
            ZARMRCR(&type, &fc);
            *result = kResultResume;
            break;
        }
        case Act::kMoveCaller: {
            uint32_t type = 1;
            ZARMRCR(&type, &fc);
            *result = kResultResume;
            break;
        }
        case Act::kNest:
            g_pending = label_at(copy->walk_frame, r->address);
            *result = kResultResume;
            back = reinterpret_cast<void*>(1);
            what = "nest";
            break;
        case Act::kGoto:
            back = g_goto_label;
            what = "goto";
            break;
        }
    }
    log(std::string(proc) + ":" + std::to_string(*cause) + "=" + (what.empty() ? std::to_string(*result) : what) +
        "(" + std::to_string(copy->current_token.value2) + ")" + refusal(fc));
    if (back == reinterpret_cast<void*>(1))
        ++g_depth;
    return back;
}

// After the nested fault came back: the first condition goes on, and its handler answers it.
__attribute__((visibility("hidden"))) void ft_nested_done() {
    --g_depth;
    ConditionToken fc{};
    ZARMRCE(&g_pending, &fc);
    log("nested done" + refusal(fc));
}

// The member's condition handler: notices and the final pass.
__attribute__((visibility("hidden"))) void ft_member(int32_t* cause, ConditionInfoBlock*, int32_t*,
                                                     ConditionToken*) {
    log((*cause == kCauseFinalPass ? std::string("member:3") : "N" + std::to_string(*cause)));
}

__attribute__((visibility("hidden"))) void ft_exit_log(int n) { log("exit " + std::to_string(n)); }

__attribute__((visibility("hidden"))) void ft_set_label(Label* label) { g_goto_label = label; }

// Code in no procedure between FTUCALL and FTUFAULT.
__attribute__((visibility("hidden"), noinline)) int ft_unregistered() { return FTUFAULT() + 1; }

}  // extern "C"

namespace {

const std::vector<Case> kCases = {
    {"integer divide by zero (div ecx)", FTDIV, {{"FTDIV", 1, Act::kMoveEip}}},
    {"integer divide by zero (idiv through SIB, disp32)", FTIDIVM, {{"FTIDIVM", 1, Act::kMoveEip}}},
    {"INTO after an overflow", FTINTO, {{"FTINTO", 1, Act::kMoveLabel, FTINTO_after}}},
    {"BOUND out of range", FTBOUND, {{"FTBOUND", 1, Act::kMoveLabel, FTBOUND_after}}},
    {"undefined instruction", FTUD2, {{"FTUD2", 1, Act::kMoveLabel, FTUD2_after}}},
    {"privileged instruction", FTPRIV, {{"FTPRIV", 1, Act::kMoveLabel, FTPRIV_after}}},
    {"null load", FTNULL, {{"FTNULL", 1, Act::kMoveLabel, FTNULL_after, true}}},
    {"misaligned load with alignment checking", FTALIGN, {{"FTALIGN", 1, Act::kMoveLabel, FTALIGN_resume}}},
    {"x87 zero divide", FTX87ZD, {{"FTX87ZD", 1, Act::kMoveLabel, FTX87ZD_after}}},
    {"x87 overflow", FTX87OV, {{"FTX87OV", 1, Act::kMoveLabel, FTX87OV_after}}},
    {"x87 underflow", FTX87UN, {{"FTX87UN", 1, Act::kMoveLabel, FTX87UN_after}}},
    {"x87 invalid operation", FTX87IN, {{"FTX87IN", 1, Act::kMoveLabel, FTX87IN_after}}},
    {"percolated to the caller's frame", FTPCALL, {{"FTPFAULT", 1, Act::kPercolate}, {"FTPCALL", 1, Act::kMoveHere}}},
    {"resumed in the caller by the fault's handler", FTPCALL, {{"FTPFAULT", 1, Act::kMoveCaller}}},
    {"caller of a procedure without a standard frame", FTNSCALL,
     {{"FTNSF", 2, Act::kNotEnabled}, {"FTNSF", 1, Act::kPercolate}, {"FTNSCALL", 1, Act::kMoveHere}}},
    {"caller past code in no procedure", FTUCALL,
     {{"FTUFAULT", 2, Act::kNotEnabled}, {"FTUCALL", 1, Act::kMoveLabel, FTUCALL_landing}}},
    {"fault inside a handler", FTNEST, {{"FTNEST", 1, Act::kNest, FTNEST_after}, {"FTHDIV", 1, Act::kMoveEip}}},
    {"fault inside a handler answered past that handler", FTNESTB,
     {{"FTNESTB", 1, Act::kNest}, {"FTHDIV", 2, Act::kNotEnabled}, {"FTNESTB", 1, Act::kMoveLabel, FTNESTB_after}}},
    {"goto from a handler across a C++ frame", FTGTOP, {{"FTGINNER", 1, Act::kGoto}}},
    {"goto from the handler of a fault inside a handler", FTGTOP,
     {{"FTGINNER", 1, Act::kNest}, {"FTHDIV", 1, Act::kGoto}}},
};

uint16_t control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) int ft_driver(const uint8_t* argument) {
    uint16_t length = 0;
    std::memcpy(&length, argument, 2);
    std::string arg(reinterpret_cast<const char*>(argument + 2), length);
    if (arg == "divide" || arg == "x87" || arg == "overflow") {
        std::printf("%s\n", arg.c_str());
        std::fflush(stdout);
        int back = arg == "divide" ? FTNOHND() : arg == "x87" ? FTX87NOH() : FTRECURSE();
        std::printf("not ended (%d)\n", back);
        return 0;
    }
    std::printf("control word %04X\n", control_word());
    for (const Case& c : kCases) {
        g_log.clear();
        g_depth = 0;
        g_rules = c.rules;
        int back = c.run();
        std::printf("%s: %s; back %d\n", c.name, g_log.c_str(), back);
        std::fflush(stdout);
    }
    std::printf("control word %04X\n", control_word());
    std::fflush(stdout);
    return 0;
}
