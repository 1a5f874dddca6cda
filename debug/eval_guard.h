// The guard a command's back end runs an evaluation under. It catches the escape (an error
// diagnostic was sent and the evaluation is abandoned) and every condition raised while the
// evaluation runs, in the debugger or in the libraries it calls (ZERODIVIDE, SIZE, CONVERSION,
// ERROR, ...): such a condition is taken by the guard's frame before any frame of the program can
// see it, so the program's ON-units never run for it; the guard sends diagnostic 1040 (inserts:
// the condition's name and its ONCODE) and leaves through the condition manager's goto, which
// ends the condition and leaves every frame in between. After either, the x87 register stack is
// empty, its exception flags clear and its control word that of the guard's caller.
//
// The evaluation must not keep objects with destructors in the frames it may be abandoned from.
#pragma once

#include <cstdint>

enum EvalOutcome : int32_t {
    kEvalCompleted = 0,   // the body returned
    kEvalEscaped = 1,     // an error diagnostic was sent
    kEvalCondition = 2,   // a condition was caught and diagnostic 1040 sent
};

// Runs body(argument) under a guard. Guards nest (at most 8).
EvalOutcome eval_run_guarded(void (*body)(void*), void* argument);

// The same for a step whose conditions its caller handles: a condition is caught without a
// diagnostic, and its number among the debugger's condition names and its ONCODE are stored.
EvalOutcome eval_run_quietly(void (*body)(void*), void* argument, int32_t* condition, uint16_t* oncode);

// Leaves the evaluation of the innermost guard at once (after its diagnostic was sent).
[[noreturn]] void eval_escape();
