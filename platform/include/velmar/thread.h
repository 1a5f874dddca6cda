// Thread services: threads with small ordered ids, created with a stack size and flags,
// suspended, resumed, killed and waited for.
//
// Ids are the run time's own: the process's main thread is 1, every other thread gets the next
// number when it is created here (or, for a thread started outside the platform, when it first
// asks for its id). A created thread starts in the platform's thread wrapper, which calls the
// routine and ends the thread by returning; a kill sends the thread back to its kill landing
// (see set_kill_landing), so that it too ends by returning through its wrappers.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {


using ThreadRoutine = void (*)(void* argument);

// Creation flags.
enum : uint32_t {
    kCreateSuspended = 0x1,      // the thread waits for resume_thread before it runs
    kStackCommitted = 0x2,       // accepted; stacks are always committed on demand
};

// Starts routine(argument) on a new thread with a stack of stack_size bytes, rounded up to whole
// pages and raised to the smallest the system allows, above a guard page whose touch is a stack
// overflow (0: the system's default stack). The new id goes to *thread_id when that is given.
ApiRet create_thread(uint32_t* thread_id, ThreadRoutine routine, void* argument, uint32_t flags,
                     uint32_t stack_size);

// The calling thread's id.
uint32_t current_thread_id();

// Stops a thread until resume_thread; returns once the thread has stopped. Suspending a
// suspended thread does nothing.
ApiRet suspend_thread(uint32_t thread_id);
ApiRet resume_thread(uint32_t thread_id);

// Ends a thread that create_thread started: it continues at its kill landing. Returns once the
// thread has taken the kill or, while it defers kills, noted it. Threads the platform did not
// start (the main thread among them) cannot be killed.
ApiRet kill_thread(uint32_t thread_id);

// Ends a thread that create_thread started, as kill_thread does, but only at a safe point: in
// compiled code or in one of the platform's blocking waits, not in the C library or the run
// time's libraries, and not holding a platform mutex (the thread is signalled again 2 ms later
// until it is at one). A thread parked by suspend_thread away from a safe point runs on to one.
// Returns once the thread has taken the stop or ended.
ApiRet stop_thread(uint32_t thread_id);

// Waits for the end of a created thread; *thread_id 0 waits for any and receives the id of
// the thread that ended. Each ended thread is reported once. Without wait, a thread that is
// still running answers kErrorThreadNotTerminated.
ApiRet wait_thread(uint32_t* thread_id, bool wait);

// The calling thread's stack: lowest address and the address just above the highest.
ApiRet thread_stack_bounds(void** low, void** high);

// The calling thread's kill landing: a kill (or end_current_thread) continues there with
// siglongjmp(*landing, 1). NULL defers kills: a kill that comes meanwhile is noted and taken
// as soon as a landing is set again. Returns the previous landing. The platform's wrapper
// sets its own landing before it calls the routine, so a kill always ends a created thread
// through its wrapper; code with bookkeeping of its own sets a landing inside it.
sigjmp_buf* set_kill_landing(sigjmp_buf* landing);

// Continues the calling thread at its kill landing. Returns false, doing nothing, when the
// thread has none (a thread not started here, or one that defers kills).
bool end_current_thread();

// Process termination. When the process ends, every thread the run time knows handles the
// termination on its own stack: raise_termination delivers it to one thread (created or not,
// the main thread included), whose handler, set once for the process, then runs there. The
// handler does not return when it ends the thread (end_current_thread) or the process. Like a
// kill, it waits while the thread is inside the platform's own locked regions and, on a created
// thread, while the thread has no kill landing (set_kill_landing(NULL)); it then runs as soon
// as the region ends or a landing is set.
using TerminationHandler = void (*)();
void set_termination_handler(TerminationHandler handler);
ApiRet raise_termination(uint32_t thread_id);

// Waits for the given number of milliseconds.
void sleep_milliseconds(uint32_t milliseconds);

}  // namespace velmar
