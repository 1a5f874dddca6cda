// The evaluation guard: the condition handler of the guard's frame (eval_guard.S), the record of
// each running guard, and the escape.
#include "eval_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rt/condition.h"
#include "rt/x87.h"

namespace {

constexpr int kMaxGuards = 8;
// The PL/I condition codes of STRINGSIZE and STRINGRANGE.
constexpr uint8_t kPliStringSize = 7, kPliStringRange = 8;

struct Guard {
    uint32_t frame;          // the guard frame's EBP
    uint32_t landing;        // its landing label
    uint16_t control_word;   // the x87 control word of the guard's caller
    EvalOutcome outcome;
    PliConditionBlock* block;  // the thread's current PL/I condition block at the guard's start
    PliConditionBlock saved;   // and its contents then
    bool quiet;              // conditions caught without a diagnostic
    int32_t condition;       // the caught condition's number among the condition names
    uint16_t oncode;         // and its ONCODE
};

// Evaluations run on one thread at a time (the debugger's hooks are serialised).
Guard guards[kMaxGuards];
int guard_count = 0;
bool next_quiet = false;
int32_t last_condition = 0;
uint16_t last_oncode = 0;

[[noreturn]] void leave_to(int index, EvalOutcome outcome) {
    guard_count = index + 1;
    Guard& g = guards[index];
    g.outcome = outcome;
    Label label{};
    label.frame = g.frame;
    label.address = g.landing;
    ConditionToken feedback{};
    ZARGOTO(&label, &feedback);
    // The goto is refused only when the guard's frame is not on this thread's stack.
    std::fputs("debugger: the evaluation cannot be abandoned\n", stderr);
    std::abort();
}

int guard_of_frame(uint32_t frame) {
    for (int i = guard_count - 1; i >= 0; --i)
        if (guards[i].frame == frame)
            return i;
    return guard_count - 1;
}

bool is_pli(const ConditionToken& t) { return std::memcmp(t.facility, "KVA", 3) == 0; }

// Conditions of the PL/I library, and those of the common layer from severity 2 (errors) up,
// except STRINGSIZE and STRINGRANGE: an evaluation runs as PL/I code does without a prefix for
// them, so that an assignment that cuts a string goes on as the program's own would.
bool taken(const ConditionToken& t) {
    if (!is_pli(t))
        return t.severity() >= 2;
    const PliConditionBlock* b = _KVAPERNG();
    return !b || (b->code != kPliStringSize && b->code != kPliStringRange);
}

// The condition's PL/I codes, ONCODE and the number it has among the debugger's condition names,
// as the condition built-ins give them inside an ON-unit for it.
void describe(ConditionInfoBlock* cib, int32_t* id, uint16_t* oncode) {
    PliConditionBlock condition{};
    std::memcpy(condition.eyecatcher, "OCA", 3);
    PliConditionBlock* current = _KVAPERNG();
    if (is_pli(cib->current_token) && current) {
        condition.code = current->code;
        condition.family = current->family;
        condition.subcode = current->subcode;
    } else {
        const int32_t cause = kCauseHandle;
        KVABECVT(cib, &condition, &cause);
    }
    KVABEOCA(&condition);
    condition.valid_values |= kValidOnCode;
    PliConditionBlock unit{};
    std::memcpy(unit.eyecatcher, "OCA", 3);
    unit.older = &condition;
    _KVAPERNS(&unit);
    *id = int32_t(_KVAPERNI());
    *oncode = _KVAPEOCD();
    _KVAPERNS(current);
}

// Empties the x87 register stack and clears its exception flags, then loads the control word.
void reset_x87(uint16_t control_word) {
    X87SaveArea state;
    x87::save_state(&state);   // FNSAVE leaves the unit initialised: empty, flags clear
    x87::clear_and_set_control_word(control_word);
}

}  // namespace

extern "C" {

int32_t eval_guard_frame(void (*body)(void*), void* argument) __attribute__((visibility("hidden")));

__attribute__((visibility("hidden"))) void eval_guard_enter(uint32_t frame, uint32_t landing) {
    Guard& g = guards[guard_count++];
    g.frame = frame;
    g.landing = landing;
    g.control_word = x87::control_word();
    g.outcome = kEvalCompleted;
    g.block = _KVAPERNG();
    if (g.block)
        g.saved = *g.block;
    g.quiet = next_quiet;
    g.condition = 0;
    g.oncode = 0;
    next_quiet = false;
}

__attribute__((visibility("hidden"))) void eval_guard_leave() { --guard_count; }

// An abandoned evaluation leaves the PL/I condition block as it found it: a conversion or raise
// left half-way (a held CONVERSION, its source and retry point, valid ON values) would otherwise
// be taken by the program's next conversion as its own.
__attribute__((visibility("hidden"))) int32_t eval_guard_landed() {
    const Guard& g = guards[--guard_count];
    if (g.block) {
        *g.block = g.saved;
        _KVAPERNS(g.block);
    }
    last_condition = g.condition;
    last_oncode = g.oncode;
    reset_x87(g.control_word);
    return g.outcome;
}

// The handler of the guard's frame: it enables every condition it takes (so that the frames of
// the program never decide) and takes it in the handling walk.
__attribute__((visibility("hidden"))) void eval_guard_handler(int32_t* cause, ConditionInfoBlock* cib,
                                                              int32_t* result, ConditionToken*) {
    if (guard_count == 0)
        return;
    const bool take = taken(cib->current_token);
    if (*cause == kCauseEnablement) {
        // A condition the guard does not take is resumed as a disabled one is: no frame of the
        // program is asked about it.
        *result = take ? kResultEnabled : kResultEnableResume;
        return;
    }
    if (*cause != kCauseHandle || !take)
        return;
    int32_t id = 0;
    uint16_t oncode = 0;
    describe(cib, &id, &oncode);
    const int index = guard_of_frame(cib->walk_frame);
    guards[index].condition = id;
    guards[index].oncode = oncode;
    if (!guards[index].quiet) {
        DBG_INS_CID(1, id);
        DBG_INS_NUM(2, oncode);
        KVAQDBGO(kDiagConditionRaised);
    }
    leave_to(index, kEvalCondition);
}

}  // extern "C"

EvalOutcome eval_run_guarded(void (*body)(void*), void* argument) {
    if (guard_count >= kMaxGuards)
        return kEvalEscaped;
    return EvalOutcome(eval_guard_frame(body, argument));
}

EvalOutcome eval_run_quietly(void (*body)(void*), void* argument, int32_t* condition, uint16_t* oncode) {
    *condition = 0;
    *oncode = 0;
    if (guard_count >= kMaxGuards)
        return kEvalEscaped;
    last_condition = 0;
    last_oncode = 0;
    next_quiet = true;
    const EvalOutcome o = EvalOutcome(eval_guard_frame(body, argument));
    *condition = last_condition;
    *oncode = last_oncode;
    return o;
}

void eval_escape() {
    if (guard_count == 0) {
        std::fputs("debugger: an evaluation escaped outside its guard\n", stderr);
        std::abort();
    }
    leave_to(guard_count - 1, kEvalEscaped);
}
