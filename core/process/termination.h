// The end of a run: the return code, the termination sequence on every thread, the exit list.
#pragma once

#include "conditions/dispatch.h"
#include "internal.h"
#include "process/members.h"

// modifier x 1,000,000 + return code, or -1 when that sum is 0 while the modifier is not.
int32_t zar2_final_return_code(int32_t modifier, int32_t return_code);
// The process-wide return-code modifier.
int32_t zar2_return_code_modifier();
// The enclave return code (kept in the block at the head of the thread list).
int32_t zar2_enclave_return_code();

// Ends the process with its final return code, through the termination sequence of every
// thread and the exit list. Does not return.
[[noreturn]] void zar2_end_process(int32_t final_code);

// Called under the global lock: registers the exit list when no thread has yet, counts the
// thread for it and marks the thread (flags 2).
void zar2_thread_register_exit_list(ThreadControlBlock* tcb);
// The member and frame-exit part of a thread's end (_ZAREXTD), before its block leaves the list.
void zar2_thread_end_steps(ThreadControlBlock* tcb);

// The register block of ZARTREN's or _ZAREXTD's caller, as the debugger's notices receive it.
Zar2RegisterBlock zar2_register_block(const MachineState& caller);
// Tells an attached debugger that the enclave ends, with the caller's register block.
void zar2_debugger_enclave_end(const MachineState& caller);

// Signals a token with a feedback code of the caller's (the condition manager answers there).
void zar2_signal_with_feedback(const ConditionToken& token, ConditionToken* feedback);
