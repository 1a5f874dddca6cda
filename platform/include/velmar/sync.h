// Semaphore services: unnamed recursive mutex semaphores and event semaphores.
//
// A mutex has an owner (thread id), a request count and a place in its owner's list of held
// mutexes; its owner may request it again, and each request needs its own release. The held
// list lets a thread that is ending give up everything it holds at once. An event semaphore
// is posted or reset; waiting on a posted one returns at once.
#pragma once

#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

inline constexpr uint32_t kIndefiniteWait = 0xFFFFFFFF;
inline constexpr uint32_t kImmediateReturn = 0;


using MutexHandle = void*;
using EventHandle = void*;

// Mutex semaphores. Waits take a limit in milliseconds (kIndefiniteWait: no limit).
ApiRet create_mutex(MutexHandle* handle, bool owned);
ApiRet request_mutex(MutexHandle handle, uint32_t limit_ms);
// Releases one request; a thread that does not own the mutex gets kErrorNotOwner and changes
// nothing.
ApiRet release_mutex(MutexHandle handle);
// Closes a mutex that no other thread owns (kErrorSemBusy otherwise).
ApiRet close_mutex(MutexHandle handle);

struct MutexState {
    uint32_t owner;        // thread id, 0 when free
    uint32_t count;        // requests not yet released
    uint32_t waiters;      // threads waiting in request_mutex
};
ApiRet query_mutex(MutexHandle handle, MutexState* state);

// Releases every mutex the calling thread holds, each as many times as it holds it; returns
// the number of releases made. Threads ending through the platform's wrapper do this last.
// A wait for a mutex that a kill broke off is forgotten here too.
uint32_t release_held_mutexes();

// Event semaphores.
ApiRet create_event(EventHandle* handle, bool posted);
// Posts; a posted semaphore answers kErrorAlreadyPosted (the post still counts).
ApiRet post_event(EventHandle handle);
// Resets and gives the number of posts since the last reset; kErrorAlreadyReset when reset.
ApiRet reset_event(EventHandle handle, uint32_t* post_count);
// Waits until the semaphore is posted; kErrorTimeout when the limit passes first.
ApiRet wait_event(EventHandle handle, uint32_t limit_ms);
ApiRet close_event(EventHandle handle);

}  // namespace velmar
