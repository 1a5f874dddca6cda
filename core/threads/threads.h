// The thread services' own routines that other parts of the core call: registering a thread's
// exception handler and ending the calling thread.
#pragma once

#include "rt/thread.h"

// Registers the thread's exception handler, whose record is tcb->registration_record; when the
// platform refuses, ZAR3395 is written and the thread ends.
void zar2_thread_register_handler(ThreadControlBlock* tcb);

// Ends the calling thread; does not return. A thread started by _ZAR2CRTH continues in its
// wrapper, which ends it. Any other thread (the main thread) ends the process, with the
// enclave return code of the block at the head of the thread list.
[[noreturn]] void zar2_end_current_thread();
