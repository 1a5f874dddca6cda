// Mutex and event semaphores. Each semaphore keeps its state under a short internal lock;
// waiting happens on a futex word outside that lock and outside any deferral region, so a
// thread that is killed while it waits leaves nothing locked behind.
#include "velmar/sync.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "velmar/deferral.h"
#include "velmar/futex.h"
#include "velmar/thread.h"

namespace velmar {
namespace {

constexpr uint32_t kMutexMagic = 0x4D555458;   // "MUTX"
constexpr uint32_t kEventMagic = 0x45564E54;   // "EVNT"

struct Mutex {
    uint32_t magic = kMutexMagic;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    uint32_t owner = 0;
    uint32_t count = 0;
    uint32_t waiters = 0;
    std::atomic<uint32_t> seq{0};      // bumped whenever the mutex becomes free
    Mutex* held_next = nullptr;        // the owner's held list
    Mutex* held_prev = nullptr;
};

struct Event {
    uint32_t magic = kEventMagic;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    bool posted = false;
    uint32_t posts = 0;
    std::atomic<uint32_t> seq{0};      // bumped at each post that wakes waiters
};

// The mutexes the calling thread owns, newest first.
thread_local Mutex* t_held __attribute__((tls_model("initial-exec"))) = nullptr;
// The mutex the calling thread is waiting for. A kill can take the thread out of the wait;
// the count of waiters it left behind is put right at its next request or at its end.
thread_local Mutex* t_waiting = nullptr;

void forget_abandoned_wait() {
    if (Mutex* m = t_waiting) {
        t_waiting = nullptr;
        pthread_mutex_lock(&m->lock);
        --m->waiters;
        pthread_mutex_unlock(&m->lock);
    }
}

Mutex* as_mutex(MutexHandle h) {
    auto* m = static_cast<Mutex*>(h);
    return m && m->magic == kMutexMagic ? m : nullptr;
}

Event* as_event(EventHandle h) {
    auto* e = static_cast<Event*>(h);
    return e && e->magic == kEventMagic ? e : nullptr;
}

void hold(Mutex* m) {
    m->held_prev = nullptr;
    m->held_next = t_held;
    if (t_held)
        t_held->held_prev = m;
    t_held = m;
}

void unhold(Mutex* m) {
    if (m->held_prev)
        m->held_prev->held_next = m->held_next;
    else
        t_held = m->held_next;
    if (m->held_next)
        m->held_next->held_prev = m->held_prev;
    m->held_next = m->held_prev = nullptr;
}

// Under the mutex's lock: makes it free and wakes one waiter.
void free_locked(Mutex* m) {
    m->owner = 0;
    m->count = 0;
    unhold(m);
    m->seq.fetch_add(1);
    if (m->waiters)
        detail::futex_wake(&m->seq, 1);
}

}  // namespace

ApiRet create_mutex(MutexHandle* handle, bool owned) {
    if (!handle)
        return kErrorInvalidParameter;
    auto* m = new (std::nothrow) Mutex;
    if (!m)
        return kErrorNotEnoughMemory;
    if (owned) {
        m->owner = current_thread_id();
        m->count = 1;
        hold(m);
    }
    *handle = m;
    return kNoError;
}

ApiRet request_mutex(MutexHandle handle, uint32_t limit_ms) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    uint32_t me = current_thread_id();
    detail::Deadline deadline(limit_ms);
    detail::defer_enter();
    forget_abandoned_wait();
    pthread_mutex_lock(&m->lock);
    for (;;) {
        if (m->owner == 0) {
            m->owner = me;
            m->count = 1;
            hold(m);
            break;
        }
        if (m->owner == me) {
            ++m->count;
            break;
        }
        uint32_t seq = m->seq.load();
        ++m->waiters;
        t_waiting = m;
        pthread_mutex_unlock(&m->lock);
        detail::defer_leave();
        bool waited = detail::futex_wait(&m->seq, seq, deadline);
        detail::defer_enter();
        t_waiting = nullptr;
        pthread_mutex_lock(&m->lock);
        --m->waiters;
        if (!waited && m->owner != 0) {
            pthread_mutex_unlock(&m->lock);
            detail::defer_leave();
            return kErrorTimeout;
        }
    }
    pthread_mutex_unlock(&m->lock);
    detail::defer_leave();
    return kNoError;
}

ApiRet release_mutex(MutexHandle handle) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    uint32_t me = current_thread_id();
    ApiRet rc = kNoError;
    detail::DeferRegion region;
    pthread_mutex_lock(&m->lock);
    if (m->owner != me)
        rc = kErrorNotOwner;
    else if (--m->count == 0)
        free_locked(m);
    pthread_mutex_unlock(&m->lock);
    return rc;
}

ApiRet close_mutex(MutexHandle handle) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    uint32_t me = current_thread_id();
    {
        detail::DeferRegion region;
        pthread_mutex_lock(&m->lock);
        bool busy = (m->owner != 0 && m->owner != me) || m->waiters != 0;
        if (!busy && m->owner == me)
            unhold(m);
        pthread_mutex_unlock(&m->lock);
        if (busy)
            return kErrorSemBusy;
    }
    m->magic = 0;
    pthread_mutex_destroy(&m->lock);
    delete m;
    return kNoError;
}

ApiRet query_mutex(MutexHandle handle, MutexState* state) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    if (!state)
        return kErrorInvalidParameter;
    detail::DeferRegion region;
    pthread_mutex_lock(&m->lock);
    *state = {m->owner, m->count, m->waiters};
    pthread_mutex_unlock(&m->lock);
    return kNoError;
}

namespace detail {
bool holds_mutexes() { return t_held != nullptr; }
}  // namespace detail

uint32_t release_held_mutexes() {
    uint32_t releases = 0;
    detail::DeferRegion region;
    forget_abandoned_wait();
    while (Mutex* m = t_held) {
        pthread_mutex_lock(&m->lock);
        releases += m->count;
        free_locked(m);
        pthread_mutex_unlock(&m->lock);
    }
    return releases;
}

ApiRet create_event(EventHandle* handle, bool posted) {
    if (!handle)
        return kErrorInvalidParameter;
    auto* e = new (std::nothrow) Event;
    if (!e)
        return kErrorNotEnoughMemory;
    e->posted = posted;
    *handle = e;
    return kNoError;
}

ApiRet post_event(EventHandle handle) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    ApiRet rc = kNoError;
    detail::DeferRegion region;
    pthread_mutex_lock(&e->lock);
    ++e->posts;
    if (e->posted) {
        rc = kErrorAlreadyPosted;
    } else {
        e->posted = true;
        e->seq.fetch_add(1);
        detail::futex_wake(&e->seq, INT32_MAX);
    }
    pthread_mutex_unlock(&e->lock);
    return rc;
}

ApiRet reset_event(EventHandle handle, uint32_t* post_count) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    ApiRet rc = kNoError;
    detail::DeferRegion region;
    pthread_mutex_lock(&e->lock);
    if (post_count)
        *post_count = e->posts;
    if (!e->posted)
        rc = kErrorAlreadyReset;
    e->posted = false;
    e->posts = 0;
    pthread_mutex_unlock(&e->lock);
    return rc;
}

ApiRet wait_event(EventHandle handle, uint32_t limit_ms) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    detail::Deadline deadline(limit_ms);
    for (;;) {
        uint32_t seq;
        {
            detail::DeferRegion region;
            pthread_mutex_lock(&e->lock);
            bool posted = e->posted;
            seq = e->seq.load();
            pthread_mutex_unlock(&e->lock);
            if (posted)
                return kNoError;
        }
        if (!detail::futex_wait(&e->seq, seq, deadline)) {
            detail::DeferRegion region;
            pthread_mutex_lock(&e->lock);
            bool posted = e->posted;
            pthread_mutex_unlock(&e->lock);
            return posted ? kNoError : kErrorTimeout;
        }
    }
}

ApiRet close_event(EventHandle handle) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    e->magic = 0;
    pthread_mutex_destroy(&e->lock);
    delete e;
    return kNoError;
}

}  // namespace velmar
