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

struct Guard {
    uint32_t frame;          // the guard frame's EBP
    uint32_t landing;        // its landing label
    uint16_t control_word;   // the x87 control word of the guard's caller
    EvalOutcome outcome;
};

// Evaluations run on one thread at a time (the debugger's hooks are serialised).
Guard guards[kMaxGuards];
int guard_count = 0;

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

// Conditions of the PL/I library, and those of the common layer from severity 2 (errors) up.
bool taken(const ConditionToken& t) { return std::memcmp(t.facility, "KVA", 3) == 0 || t.severity() >= 2; }

// The condition's PL/I codes, ONCODE and the number it has among the debugger's condition names,
// as the condition built-ins give them inside an ON-unit for it.
void describe(ConditionInfoBlock* cib, int32_t* id, uint16_t* oncode) {
    PliConditionBlock condition{};
    std::memcpy(condition.eyecatcher, "OCA", 3);
    PliConditionBlock* current = _KVAPERNG();
    if (std::memcmp(cib->current_token.facility, "KVA", 3) == 0 && current) {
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
    guards[guard_count++] = Guard{frame, landing, x87::control_word(), kEvalCompleted};
}

__attribute__((visibility("hidden"))) void eval_guard_leave() { --guard_count; }

__attribute__((visibility("hidden"))) int32_t eval_guard_landed() {
    const Guard g = guards[--guard_count];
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
        *result = take ? kResultEnabled : kResultNotEnabled;
        return;
    }
    if (*cause != kCauseHandle || !take)
        return;
    int32_t id = 0;
    uint16_t oncode = 0;
    describe(cib, &id, &oncode);
    DBG_INS_CID(1, id);
    DBG_INS_NUM(2, oncode);
    KVAQDBGO(kDiagConditionRaised);
    leave_to(guard_of_frame(cib->walk_frame), kEvalCondition);
}

}  // extern "C"

EvalOutcome eval_run_guarded(void (*body)(void*), void* argument) {
    if (guard_count >= kMaxGuards)
        return kEvalEscaped;
    return EvalOutcome(eval_guard_frame(body, argument));
}

void eval_escape() {
    if (guard_count == 0) {
        std::fputs("debugger: an evaluation escaped outside its guard\n", stderr);
        std::abort();
    }
    leave_to(guard_count - 1, kEvalEscaped);
}
