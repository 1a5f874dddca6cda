// Mutex and event semaphores. Each semaphore keeps its state under a short internal lock;
// waiting happens on a futex word outside that lock and outside any deferral region, so a
// thread that is killed while it waits leaves nothing locked behind.
#include "velmar/sync.h"

#include <atomic>
#include <new>

#include "velmar/deferral.h"
#include "velmar/futex.h"
#include "velmar/thread.h"

namespace velmar {
namespace {

constexpr uint32_t kMutexMagic = 0x4D555458;   // "MUTX"
constexpr uint32_t kEventMagic = 0x45564E54;   // "EVNT"

// The short lock over a semaphore's state: 0 free, 1 held, 2 held with a sleeper. Taking and
// giving it back when nobody else wants it is one atomic instruction each, no system call.
// It is only ever held inside a deferral region, so a kill never leaves it held.
class StateLock {
public:
    void lock() {
        uint32_t seen = 0;
        if (word_.compare_exchange_strong(seen, 1, std::memory_order_acquire))
            return;
        if (seen != 2)
            seen = word_.exchange(2, std::memory_order_acquire);
        while (seen != 0) {
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
            seen = word_.exchange(2, std::memory_order_acquire);
        }
    }
    void unlock() {
        if (word_.exchange(0, std::memory_order_release) == 2)
            detail::futex_wake(&word_, 1);
    }

private:
    std::atomic<uint32_t> word_{0};
};

struct Locked {
    explicit Locked(StateLock& l) : lock(l) { lock.lock(); }
    ~Locked() { lock.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    StateLock& lock;
};

struct Mutex {
    uint32_t magic = kMutexMagic;
    StateLock lock;
    // Written under the lock when the mutex changes hands; its owner also reads it without the
    // lock to take the mutex again or to give back one of several requests.
    std::atomic<uint32_t> owner{0};
    std::atomic<uint32_t> count{0};
    uint32_t waiters = 0;
    std::atomic<uint32_t> seq{0};      // bumped whenever the mutex becomes free
    Mutex* held_next = nullptr;        // the owner's held list
    Mutex* held_prev = nullptr;
};

struct Event {
    uint32_t magic = kEventMagic;
    StateLock lock;
    bool posted = false;
    uint32_t posts = 0;
    std::atomic<uint32_t> seq{0};      // bumped at each post that wakes waiters
};

// The mutexes the calling thread owns, newest first.
thread_local Mutex* t_held __attribute__((tls_model("initial-exec"))) = nullptr;
// The mutex the calling thread is waiting for. A kill can take the thread out of the wait;
// the count of waiters it left behind is put right at its next request or at its end.
thread_local Mutex* t_waiting __attribute__((tls_model("initial-exec"))) = nullptr;

void forget_abandoned_wait() {
    if (Mutex* m = t_waiting) {
        t_waiting = nullptr;
        m->lock.lock();
        --m->waiters;
        m->lock.unlock();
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
    m->owner.store(0, std::memory_order_relaxed);
    m->count.store(0, std::memory_order_relaxed);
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
        m->owner.store(current_thread_id(), std::memory_order_relaxed);
        m->count.store(1, std::memory_order_relaxed);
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
    // Taken again by its owner: only the owner changes the count while it holds the mutex, and a
    // kill of the owner gives the mutex back whatever the count.
    if (m->owner.load(std::memory_order_relaxed) == me && !t_waiting) {
        m->count.store(m->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return kNoError;
    }
    detail::Deadline deadline(limit_ms);
    detail::defer_enter();
    forget_abandoned_wait();
    m->lock.lock();
    for (;;) {
        if (m->owner == 0) {
            m->owner.store(me, std::memory_order_relaxed);
            m->count.store(1, std::memory_order_relaxed);
            hold(m);
            break;
        }
        if (m->owner == me) {
            m->count.store(m->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            break;
        }
        uint32_t seq = m->seq.load();
        ++m->waiters;
        t_waiting = m;
        m->lock.unlock();
        detail::defer_leave();
        bool waited = detail::futex_wait(&m->seq, seq, deadline);
        detail::defer_enter();
        t_waiting = nullptr;
        m->lock.lock();
        --m->waiters;
        if (!waited && m->owner != 0) {
            m->lock.unlock();
            detail::defer_leave();
            return kErrorTimeout;
        }
    }
    m->lock.unlock();
    detail::defer_leave();
    return kNoError;
}

ApiRet release_mutex(MutexHandle handle) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    uint32_t me = current_thread_id();
    if (m->owner.load(std::memory_order_relaxed) != me)
        return kErrorNotOwner;
    uint32_t count = m->count.load(std::memory_order_relaxed);
    if (count > 1) {
        m->count.store(count - 1, std::memory_order_relaxed);
        return kNoError;
    }
    detail::DeferRegion region;
    m->lock.lock();
    free_locked(m);
    m->lock.unlock();
    return kNoError;
}

ApiRet close_mutex(MutexHandle handle) {
    Mutex* m = as_mutex(handle);
    if (!m)
        return kErrorInvalidHandle;
    uint32_t me = current_thread_id();
    {
        detail::DeferRegion region;
        m->lock.lock();
        bool busy = (m->owner != 0 && m->owner != me) || m->waiters != 0;
        if (!busy && m->owner == me)
            unhold(m);
        m->lock.unlock();
        if (busy)
            return kErrorSemBusy;
    }
    m->magic = 0;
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
    m->lock.lock();
    *state = {m->owner, m->count, m->waiters};
    m->lock.unlock();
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
        m->lock.lock();
        releases += m->count;
        free_locked(m);
        m->lock.unlock();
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
    e->lock.lock();
    ++e->posts;
    if (e->posted) {
        rc = kErrorAlreadyPosted;
    } else {
        e->posted = true;
        e->seq.fetch_add(1);
        detail::futex_wake(&e->seq, INT32_MAX);
    }
    e->lock.unlock();
    return rc;
}

ApiRet reset_event(EventHandle handle, uint32_t* post_count) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    ApiRet rc = kNoError;
    detail::DeferRegion region;
    e->lock.lock();
    if (post_count)
        *post_count = e->posts;
    if (!e->posted)
        rc = kErrorAlreadyReset;
    e->posted = false;
    e->posts = 0;
    e->lock.unlock();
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
            e->lock.lock();
            bool posted = e->posted;
            seq = e->seq.load();
            e->lock.unlock();
            if (posted)
                return kNoError;
        }
        if (!detail::futex_wait(&e->seq, seq, deadline)) {
            detail::DeferRegion region;
            e->lock.lock();
            bool posted = e->posted;
            e->lock.unlock();
            return posted ? kNoError : kErrorTimeout;
        }
    }
}

ApiRet close_event(EventHandle handle) {
    Event* e = as_event(handle);
    if (!e)
        return kErrorInvalidHandle;
    e->magic = 0;
    delete e;
    return kNoError;
}

}  // namespace velmar
