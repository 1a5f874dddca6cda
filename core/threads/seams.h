// The points where thread start and end hand over to services that are built elsewhere in the
// core: exception handling, termination and the exit list, the debugger, run-time options and
// the storage statistics. Each is a plain routine in seams.cpp that does nothing yet (or gives
// a default); the services fill them in as they arrive.
#pragma once

#include <cstdint>

#include "rt/thread.h"

// Registers the thread's exception handler; tcb->registration_record is its record.
void zar2_thread_register_handler(ThreadControlBlock* tcb);
// Called under the global lock: registers the exit list when no thread has yet, counts the
// thread for it and marks the thread (flags 2).
void zar2_thread_register_exit_list(ThreadControlBlock* tcb);
// Tells an attached debugger that a thread starts with this routine.
void zar2_thread_tell_debugger(void* routine);
// The member and frame-exit part of a thread's end (_ZAREXTD), before its block leaves the list.
void zar2_thread_end_steps(ThreadControlBlock* tcb);
// The THREADSTACK run-time option in bytes.
uint32_t zar2_thread_stack_option();
// Adds a created thread's stack size to the storage statistics.
void zar2_count_thread_stack(uint32_t bytes);

// Ends the calling thread; does not return. A thread started by _ZAR2CRTH continues in its
// wrapper, which ends it. Any other thread (the main thread) ends the process for now, with
// the enclave return code of the block at the head of the thread list.
[[noreturn]] void zar2_end_current_thread();
