// Thread services over pthreads. Every thread the platform knows has a record; a created
// thread runs in platform_start, which sets the thread's kill landing, calls the routine,
// releases what mutexes the thread still holds and marks the record ended before it returns.
//
// Suspend and kill are two real-time signals. The suspend handler parks the thread on its
// resume semaphore; the kill handler jumps to the thread's kill landing. Both acknowledge to
// the requester, so suspend_thread returns once the thread has stopped and kill_thread once
// the kill has been taken or noted. Inside the layer's own locked regions both are deferred,
// and so is the process termination, whose handler may end the thread as well.
// A kill can still stop a thread inside the C library (in malloc, say); like the system call
// it stands in for, it is a blunt tool. A stop (stop_thread) is the kill that the run time
// uses to end one thread while the others go on: it is taken only at a safe point, as the end
// of the run is, so that the thread leaves no lock of the C library or the run time held.
//
// A thread created with a stack size runs on a stack of the layer's own, of exactly that size
// (in whole pages) above one guard page: the C library's stacks come from a cache that hands a
// thread any cached stack up to four times the size it asked for. Such a stack outlives its
// thread's last instruction, so the ended thread leaves it on a list, and the next creation or
// wait joins the thread and returns the stack to the system.
#include "velmar/thread.h"

#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "velmar/deferral.h"
#include "velmar/futex.h"
#include "velmar/ids.h"
#include "velmar/sync.h"

namespace velmar {
namespace {

struct ThreadRecord {
    uint32_t id = 0;
    pthread_t handle{};
    bool created = false;          // started by create_thread: killable and waitable
    bool ended = false;
    bool reaped = false;           // reported by wait_thread; freed when no longer pinned
    int pins = 0;                  // requesters still waiting on the record's semaphores
    ThreadRoutine routine = nullptr;
    void* argument = nullptr;
    uint8_t* own_stack = nullptr;  // the mapping, guard page first, when the layer made the stack
    size_t own_stack_bytes = 0;
    bool start_suspended = false;
    std::atomic<bool> suspended{false};
    std::atomic<int> acks_wanted{0};
    std::atomic<bool> stop_requested{false};   // the kill signal is a stop, taken at safe points
    sem_t resume;                  // posted once per resume
    sem_t ack;                     // posted once per acknowledged request
    ThreadRecord* next = nullptr;
};

pthread_mutex_t g_registry = PTHREAD_MUTEX_INITIALIZER;

// A stack of the layer's own whose thread has ended or is about to: joined, then unmapped.
struct LeftStack {
    pthread_t handle;
    uint8_t* mapping;
    size_t bytes;
    LeftStack* next;
};
LeftStack* g_left_stacks = nullptr;   // under g_registry
ThreadRecord* g_records = nullptr;
std::atomic<uint32_t> g_next_id{2};
std::atomic<uint32_t> g_ended_seq{0};   // bumped at every thread end; wait_thread sleeps on it
detail::Once g_once;
pthread_key_t g_adopted_key;

#define VELMAR_TLS __attribute__((tls_model("initial-exec")))
thread_local ThreadRecord* t_record VELMAR_TLS = nullptr;
thread_local volatile sig_atomic_t t_defer VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_kill_pending VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_suspend_pending VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_termination_pending VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_safe_wait VELMAR_TLS = 0;
thread_local int t_retry_timer VELMAR_TLS = -1;   // the kernel's timer id, -1 before the first
thread_local int t_retries_holding VELMAR_TLS = 0;
thread_local int t_retries_in_system_call VELMAR_TLS = 0;
thread_local int t_stop_timer VELMAR_TLS = -1;   // brings a deferred stop back
thread_local int t_stop_retries_holding VELMAR_TLS = 0;
thread_local int t_stop_retries_in_system_call VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_parked_unsafe VELMAR_TLS = 0;
thread_local volatile sig_atomic_t t_termination_taken VELMAR_TLS = 0;
thread_local sigjmp_buf* volatile t_landing VELMAR_TLS = nullptr;

int kill_signal() { return SIGRTMIN + 4; }
int suspend_signal() { return SIGRTMIN + 5; }
int termination_signal() { return SIGRTMIN + 6; }

std::atomic<TerminationHandler> g_termination_handler{nullptr};

ThreadRecord* new_record() {
    auto* r = new (std::nothrow) ThreadRecord;
    if (!r)
        return nullptr;
    sem_init(&r->resume, 0, 0);
    sem_init(&r->ack, 0, 0);
    return r;
}

void delete_record(ThreadRecord* r) {
    sem_destroy(&r->resume);
    sem_destroy(&r->ack);
    delete r;
}

// Posts one acknowledgement for every request that waits for one. Async-signal-safe.
void acknowledge(ThreadRecord* r) {
    for (int n = r->acks_wanted.exchange(0); n > 0; --n)
        sem_post(&r->ack);
}

// Parks the thread until it is resumed. unsafe: the thread was stopped away from a safe point
// (in the C library, say), so a stop that comes meanwhile lets it go on to one first.
void park(ThreadRecord* r, bool unsafe) {
    acknowledge(r);
    t_parked_unsafe = unsafe;
    {
        detail::SafeWait waiting;
        while (sem_wait(&r->resume) != 0 && errno == EINTR) {
        }
    }
    t_parked_unsafe = 0;
}

enum class Interrupted { kElsewhere, kInSystemCode, kInSystemCall };
Interrupted where_interrupted(const void* context);
bool reached_safe_point(const void* context, int* retries_holding, int* retries_in_system_call);
void arm_retry(int* timer, int signo);

void on_kill(int, siginfo_t*, void* context) {
    int saved = errno;
    ThreadRecord* r = t_record;
    if (!r)
        return;
    sigjmp_buf* landing = t_landing;
    if (r->stop_requested.load()) {
        // A stop waits for a safe point: the signal comes back 2 ms later, and the requester
        // is acknowledged only when the stop is taken (or the thread ends). A thread parked
        // where it was unsafe is let go on, to be taken at its next safe point.
        bool take = t_defer == 0 && landing;
        if (take && t_parked_unsafe) {
            take = false;
            if (r->suspended.exchange(false))
                sem_post(&r->resume);
        }
        take = take && reached_safe_point(context, &t_stop_retries_holding, &t_stop_retries_in_system_call);
        if (!take) {
            arm_retry(&t_stop_timer, kill_signal());
            errno = saved;
            return;
        }
        acknowledge(r);
        errno = saved;
        siglongjmp(*landing, 1);
    }
    bool take = t_defer == 0 && landing;
    if (!take)
        t_kill_pending = 1;
    acknowledge(r);
    errno = saved;
    if (take)
        siglongjmp(*landing, 1);
}

void on_suspend(int, siginfo_t*, void* context) {
    int saved = errno;
    ThreadRecord* r = t_record;
    if (r) {
        if (t_defer)
            t_suspend_pending = 1;
        else
            park(r, !t_safe_wait && (where_interrupted(context) != Interrupted::kElsewhere || detail::holds_mutexes()));
    }
    errno = saved;
}

void drop_retry_timer();
void drop_timer(int* timer);

// Runs the termination handler once on a thread: a retry still on its way, or a second request,
// finds it taken (it mostly never returns; the end it began goes on where it is).
void run_termination_handler() {
    TerminationHandler handler = g_termination_handler.load();
    if (!handler || t_termination_taken)
        return;
    t_termination_taken = 1;
    drop_retry_timer();
    sig_atomic_t waiting = t_safe_wait;
    t_safe_wait = 0;
    handler();
    t_safe_wait = waiting;
}

// The code in which the process termination is not taken, noted once when the control signals
// are installed: the C library and its companions (the C++ library, the unwinder, the loader,
// the sanitizers' run times, the kernel's system-call page), where an interrupted thread may
// hold one of their locks (malloc's arena, stdio's file lock, the loader's lock), and the run
// time's own libraries, where it may be half way through an operation (a PUT whose line is half
// built) that the end would then finish on inconsistent state. The termination handler, which
// allocates, prints, closes files and unwinds, waits until the thread is back in compiled code
// or in one of the layer's waits.
struct CodeRange {
    uintptr_t low, high;
};
constexpr int kMaxSystemRanges = 64;
CodeRange g_system_code[kMaxSystemRanges];
int g_system_code_count = 0;
CodeRange g_system_call_page{0, 0};

bool system_library(const char* name) {
    static const char* const kNames[] = {"libc.so",    "libstdc++", "libgcc_s",   "libm.so",     "ld-linux",
                                         "libpthread", "libdl.so",  "librt.so",   "libasan",     "libubsan",
                                         "linux-gate", "linux-vdso", "libRBCORE", "libPLRTLIB", "libRBMATH",
                                         "libPLDEBUG"};
    if (!name || !*name)
        return false;
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    for (const char* n : kNames)
        if (std::strncmp(base, n, std::strlen(n)) == 0)
            return true;
    return false;
}

int note_system_code(dl_phdr_info* info, size_t, void*) {
    // The system-call page may have no file name; it is the object loaded where the
    // auxiliary vector's AT_SYSINFO_EHDR says.
    uintptr_t page = static_cast<uintptr_t>(getauxval(AT_SYSINFO_EHDR));
    bool vdso = page && info->dlpi_addr == page;
    if (!vdso && !system_library(info->dlpi_name))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && g_system_code_count < kMaxSystemRanges; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X))
            continue;
        uintptr_t low = info->dlpi_addr + ph.p_vaddr;
        g_system_code[g_system_code_count++] = CodeRange{low, low + ph.p_memsz};
        if (vdso)
            g_system_call_page = g_system_code[g_system_code_count - 1];
    }
    return 0;
}

Interrupted where_interrupted(const void* context) {
    if (!context)
        return Interrupted::kElsewhere;
    const auto* uc = static_cast<const ucontext_t*>(context);
    uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    if (pc >= g_system_call_page.low && pc < g_system_call_page.high)
        return Interrupted::kInSystemCall;
    for (int i = 0; i < g_system_code_count; ++i)
        if (pc >= g_system_code[i].low && pc < g_system_code[i].high)
            return Interrupted::kInSystemCode;
    return Interrupted::kElsewhere;
}

// Kernel timer calls made directly: they are safe in a signal handler, and the 32-bit
// structures are spelled out so that the layout does not follow the C library's time_t.
struct KernelTimespec32 {
    long tv_sec, tv_nsec;
};
struct KernelItimerspec32 {
    KernelTimespec32 interval, value;
};
constexpr long kTerminationRetryNs = 2000000L;
// A thread that keeps one of the layer's mutexes this many retries (two seconds) is taken out
// of it all the same: its mutexes are released as the end's first step.
constexpr int kMaxRetriesHolding = 1000;
// A thread found in a system call at this many retries in a row (half a second) is blocked in
// the system (pause, a read that waits for input) rather than in a short step of the C library,
// and is taken there, as a thread in one of the layer's own waits is.
constexpr int kMaxRetriesInSystemCall = 250;

// Brings signo back to this thread shortly, through the thread's *timer (made on first use):
// a termination or stop that came while the thread ran in the C library is taken once it has
// left it.
void arm_retry(int* timer, int signo) {
    if (*timer < 0) {
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = signo;
        ev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
        int id = -1;
        if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &ev, &id) != 0)
            return;
        *timer = id;
    }
    KernelItimerspec32 when{{0, 0}, {0, kTerminationRetryNs}};
    syscall(SYS_timer_settime, *timer, 0, &when, nullptr);
}

void drop_timer(int* timer) {
    if (*timer >= 0)
        syscall(SYS_timer_delete, *timer);
    *timer = -1;
}

void retry_termination_soon() { arm_retry(&t_retry_timer, termination_signal()); }
void drop_retry_timer() { drop_timer(&t_retry_timer); }

// True when the thread, interrupted at context, may be ended there: in compiled code or in one
// of the layer's waits, and not holding one of the layer's mutexes. Counts the retries that
// found it in a system call or holding a mutex, so that a thread blocked in the system, or one
// that keeps a mutex, is taken all the same after a while.
bool reached_safe_point(const void* context, int* retries_holding, int* retries_in_system_call) {
    Interrupted where = t_safe_wait ? Interrupted::kElsewhere : where_interrupted(context);
    if (where == Interrupted::kInSystemCall)
        where = ++*retries_in_system_call < kMaxRetriesInSystemCall ? Interrupted::kInSystemCode : Interrupted::kElsewhere;
    else
        *retries_in_system_call = 0;
    return where != Interrupted::kInSystemCode &&
           !(!t_safe_wait && detail::holds_mutexes() && ++*retries_holding < kMaxRetriesHolding);
}

// The termination handler usually ends the thread (it leaves for the kill landing), so like a
// kill it waits while the thread holds one of the layer's locks, and on a created thread while
// it has no landing (its wrappers' own bookkeeping); it runs as soon as both allow.
bool termination_must_wait() {
    ThreadRecord* r = t_record;
    return t_defer || (r && r->created && !t_landing);
}

void on_termination(int, siginfo_t*, void* context) {
    int saved = errno;
    if (termination_must_wait()) {
        t_termination_pending = 1;
        errno = saved;
        return;
    }
    // Outside a wait of the layer, a thread in the C library or in the middle of work under
    // one of the layer's mutexes (a PUT half done, say) is left to go on a little.
    if (!reached_safe_point(context, &t_retries_holding, &t_retries_in_system_call)) {
        t_termination_pending = 1;
        retry_termination_soon();
        errno = saved;
        return;
    }
    t_termination_pending = 0;
    run_termination_handler();
    errno = saved;
}

void take_pending_termination() {
    if (t_termination_pending && !termination_must_wait()) {
        t_termination_pending = 0;
        run_termination_handler();
    }
}

void reap_locked(ThreadRecord* r);

void adopted_thread_ends(void* p) {
    auto* r = static_cast<ThreadRecord*>(p);
    drop_retry_timer();
    drop_timer(&t_stop_timer);
    pthread_mutex_lock(&g_registry);
    r->ended = true;
    acknowledge(r);
    reap_locked(r);
    pthread_mutex_unlock(&g_registry);
}

void install() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sa.sa_sigaction = on_kill;
    sigaction(kill_signal(), &sa, nullptr);
    // A kill must reach a parked thread, so only the suspend signal is held while parked.
    sa.sa_sigaction = on_suspend;
    sigaction(suspend_signal(), &sa, nullptr);
    sa.sa_sigaction = on_termination;
    sigaction(termination_signal(), &sa, nullptr);
    dl_iterate_phdr(note_system_code, nullptr);
    pthread_key_create(&g_adopted_key, adopted_thread_ends);
}

// The control signals serve other threads only (a thread is signalled by another thread), so
// they are installed when a second thread is made or adopted, or a signal is first sent.
void ensure_installed() { g_once.run(install); }

void unblock_control_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kill_signal());
    sigaddset(&set, suspend_signal());
    sigaddset(&set, termination_signal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Gives a thread that the platform did not start its record and id.
ThreadRecord* adopt() {
    const bool main_thread = detail::on_main_thread();
    if (!main_thread)
        ensure_installed();
    ThreadRecord* r = new_record();
    if (!r)
        return nullptr;
    r->id = main_thread ? 1 : g_next_id.fetch_add(1);
    r->handle = pthread_self();
    pthread_mutex_lock(&g_registry);
    r->next = g_records;
    g_records = r;
    pthread_mutex_unlock(&g_registry);
    t_record = r;
    if (r->id != 1)
        pthread_setspecific(g_adopted_key, r);
    return r;
}

// Under the registry lock: the live record of an id, or NULL.
ThreadRecord* find_locked(uint32_t id) {
    for (ThreadRecord* r = g_records; r; r = r->next)
        if (r->id == id && !r->reaped)
            return r;
    return nullptr;
}

void unlink_locked(ThreadRecord* r) {
    for (ThreadRecord** link = &g_records; *link; link = &(*link)->next) {
        if (*link == r) {
            *link = r->next;
            return;
        }
    }
}

// Under the registry lock: reports an ended record once and frees it when nobody pins it.
void reap_locked(ThreadRecord* r) {
    r->reaped = true;
    if (r->pins == 0) {
        unlink_locked(r);
        delete_record(r);
    }
}

void unpin(ThreadRecord* r) {
    detail::DeferRegion region;
    pthread_mutex_lock(&g_registry);
    if (--r->pins == 0 && r->reaped) {
        unlink_locked(r);
        delete_record(r);
    }
    pthread_mutex_unlock(&g_registry);
}

void* platform_start(void* p) {
    auto* r = static_cast<ThreadRecord*>(p);
    t_record = r;
    unblock_control_signals();
    sigjmp_buf landing;
    if (sigsetjmp(landing, 1) == 0) {
        set_kill_landing(&landing);
        if (r->start_suspended)
            while (sem_wait(&r->resume) != 0 && errno == EINTR) {
            }
        r->routine(r->argument);
    }
    t_landing = nullptr;
    t_safe_wait = 0;
    t_termination_taken = 0;
    drop_retry_timer();
    drop_timer(&t_stop_timer);
    // A mutex whose owner has ended would block every other thread for good.
    release_held_mutexes();
    detail::defer_enter();
    pthread_mutex_lock(&g_registry);
    if (r->own_stack) {
        // Made before the record goes: the node lives in the heap, not on the stack it names.
        if (auto* left = new (std::nothrow) LeftStack{r->handle, r->own_stack, r->own_stack_bytes, g_left_stacks})
            g_left_stacks = left;
    }
    r->ended = true;
    acknowledge(r);
    g_ended_seq.fetch_add(1);
    detail::futex_wake(&g_ended_seq, INT32_MAX);
    pthread_mutex_unlock(&g_registry);
    t_record = nullptr;
    return nullptr;
}

enum class Request { kSuspend, kKill, kStop };

// Sends a control signal to a thread and waits for its acknowledgement.
ApiRet signal_and_wait(uint32_t id, Request request) {
    const bool suspend = request == Request::kSuspend;
    const bool created_only = !suspend;
    const int signo = suspend ? suspend_signal() : kill_signal();
    ensure_installed();
    ThreadRecord* r;
    {
        detail::DeferRegion region;
        pthread_mutex_lock(&g_registry);
        r = find_locked(id);
        if (!r || r->ended || (created_only && !r->created)) {
            pthread_mutex_unlock(&g_registry);
            return kErrorInvalidThreadId;
        }
        if (suspend && r->suspended.exchange(true)) {
            pthread_mutex_unlock(&g_registry);
            return kNoError;
        }
        ++r->pins;
        if (request == Request::kStop)
            r->stop_requested.store(true);
        r->acks_wanted.fetch_add(1);
        // Sent under the lock: the thread cannot pass its end while the signal is on its way.
        pthread_kill(r->handle, signo);
        pthread_mutex_unlock(&g_registry);
    }
    {
        detail::SafeWait waiting;
        while (sem_wait(&r->ack) != 0 && errno == EINTR) {
        }
    }
    unpin(r);
    return kNoError;
}

// Joins the ended threads that ran on stacks of the layer's own and unmaps those stacks. Kills
// wait meanwhile, so that no stack taken off the list is lost; the joins are short, since each
// thread is past its last step.
void return_left_stacks() {
    detail::DeferRegion region;
    pthread_mutex_lock(&g_registry);
    LeftStack* list = g_left_stacks;
    g_left_stacks = nullptr;
    pthread_mutex_unlock(&g_registry);
    while (list) {
        LeftStack* next = list->next;
        pthread_join(list->handle, nullptr);
        munmap(list->mapping, list->bytes);
        delete list;
        list = next;
    }
}

// A stack of size bytes (whole pages, at least the system's smallest) above a guard page.
uint8_t* map_stack(uint64_t size, size_t* mapping_bytes) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t bytes = size + page;
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* mapping = static_cast<uint8_t*>(p);
    if (mprotect(mapping, static_cast<size_t>(page), PROT_NONE) != 0) {
        munmap(mapping, static_cast<size_t>(bytes));
        return nullptr;
    }
    *mapping_bytes = static_cast<size_t>(bytes);
    return mapping;
}

}  // namespace

namespace detail {

void safe_wait_enter() { t_safe_wait = t_safe_wait + 1; }
void safe_wait_leave() { t_safe_wait = t_safe_wait - 1; }

void defer_enter() { t_defer = t_defer + 1; }

void defer_leave() {
    t_defer = t_defer - 1;
    if (t_defer)
        return;
    if (t_suspend_pending && t_record) {
        t_suspend_pending = 0;
        // Where the region was entered from is not known here.
        park(t_record, true);
    }
    take_pending_termination();
    sigjmp_buf* landing = t_landing;
    if (t_kill_pending && landing) {
        t_kill_pending = 0;
        siglongjmp(*landing, 1);
    }
}

}  // namespace detail

ApiRet create_thread(uint32_t* thread_id, ThreadRoutine routine, void* argument, uint32_t flags,
                     uint32_t stack_size) {
    if (!routine)
        return kErrorInvalidParameter;
    ensure_installed();
    current_thread_id();   // the creator has its number before the new thread takes the next
    return_left_stacks();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    uint8_t* stack = nullptr;
    size_t stack_mapping = 0;
    if (stack_size) {
        uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        uint64_t size = (static_cast<uint64_t>(stack_size) + page - 1) / page * page;
        if (size < static_cast<uint64_t>(PTHREAD_STACK_MIN))
            size = PTHREAD_STACK_MIN;
        stack = map_stack(size, &stack_mapping);
        if (!stack || pthread_attr_setstack(&attr, stack + page, static_cast<size_t>(size)) != 0) {
            if (stack)
                munmap(stack, stack_mapping);
            pthread_attr_destroy(&attr);
            return kErrorMaxThreadsReached;
        }
    } else {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    ThreadRecord* r = new_record();
    if (!r) {
        if (stack)
            munmap(stack, stack_mapping);
        pthread_attr_destroy(&attr);
        return kErrorNotEnoughMemory;
    }
    r->created = true;
    r->routine = routine;
    r->argument = argument;
    r->own_stack = stack;
    r->own_stack_bytes = stack_mapping;
    r->start_suspended = (flags & kCreateSuspended) != 0;
    r->suspended = r->start_suspended;

    ApiRet rc = kNoError;
    {
        detail::DeferRegion region;
        pthread_mutex_lock(&g_registry);
        r->id = g_next_id.fetch_add(1);
        r->next = g_records;
        g_records = r;
        if (pthread_create(&r->handle, &attr, platform_start, r) != 0) {
            unlink_locked(r);
            delete_record(r);
            r = nullptr;
            rc = kErrorMaxThreadsReached;
        }
        if (r && thread_id)
            *thread_id = r->id;
        pthread_mutex_unlock(&g_registry);
    }
    if (!r && stack)
        munmap(stack, stack_mapping);
    pthread_attr_destroy(&attr);
    return rc;
}

uint32_t current_thread_id() {
    if (ThreadRecord* r = t_record)
        return r->id;
    ThreadRecord* r = adopt();
    return r ? r->id : 0;
}

ApiRet suspend_thread(uint32_t thread_id) {
    current_thread_id();
    return signal_and_wait(thread_id, Request::kSuspend);
}

ApiRet resume_thread(uint32_t thread_id) {
    detail::DeferRegion region;
    pthread_mutex_lock(&g_registry);
    ThreadRecord* r = find_locked(thread_id);
    ApiRet rc = kNoError;
    if (!r || r->ended)
        rc = kErrorInvalidThreadId;
    else if (!r->suspended.exchange(false))
        rc = kErrorNotFrozen;
    else
        sem_post(&r->resume);
    pthread_mutex_unlock(&g_registry);
    return rc;
}

ApiRet kill_thread(uint32_t thread_id) {
    current_thread_id();
    return signal_and_wait(thread_id, Request::kKill);
}

ApiRet stop_thread(uint32_t thread_id) {
    current_thread_id();
    return signal_and_wait(thread_id, Request::kStop);
}

ApiRet wait_thread(uint32_t* thread_id, bool wait) {
    if (!thread_id)
        return kErrorInvalidParameter;
    uint32_t me = current_thread_id();
    for (;;) {
        uint32_t seq;
        bool reported = false;
        {
            detail::DeferRegion region;
            pthread_mutex_lock(&g_registry);
            seq = g_ended_seq.load();
            bool any_left = false;
            ThreadRecord* done = nullptr;
            for (ThreadRecord* r = g_records; r; r = r->next) {
                if (!r->created || r->reaped || r->id == me)
                    continue;
                if (*thread_id != 0 && r->id != *thread_id)
                    continue;
                any_left = true;
                if (r->ended) {
                    done = r;
                    break;
                }
            }
            ApiRet rc = kNoError;
            bool finished = true;
            if (done) {
                *thread_id = done->id;
                reap_locked(done);
                reported = true;
            } else if (!any_left) {
                rc = kErrorInvalidThreadId;
            } else if (!wait) {
                rc = kErrorThreadNotTerminated;
            } else {
                finished = false;
            }
            pthread_mutex_unlock(&g_registry);
            if (finished) {
                if (reported)
                    return_left_stacks();
                return rc;
            }
        }
        detail::futex_wait(&g_ended_seq, seq, detail::Deadline(detail::kWaitForever));
    }
}

ApiRet thread_stack_bounds(void** low, void** high) {
    if (!low || !high)
        return kErrorInvalidParameter;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return kErrorInvalidParameter;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    *low = base;
    *high = static_cast<uint8_t*>(base) + size;
    return kNoError;
}

sigjmp_buf* set_kill_landing(sigjmp_buf* landing) {
    sigjmp_buf* previous = t_landing;
    t_landing = landing;
    if (landing)
        take_pending_termination();
    if (landing && t_kill_pending && t_defer == 0) {
        t_kill_pending = 0;
        siglongjmp(*landing, 1);
    }
    return previous;
}

bool end_current_thread() {
    sigjmp_buf* landing = t_landing;
    if (!landing)
        return false;
    siglongjmp(*landing, 1);
}

void set_termination_handler(TerminationHandler handler) {
    // Only a sent termination signal runs the handler, and raise_termination installs it.
    g_termination_handler.store(handler);
}

ApiRet raise_termination(uint32_t thread_id) {
    ensure_installed();
    detail::DeferRegion region;
    pthread_mutex_lock(&g_registry);
    ThreadRecord* r = find_locked(thread_id);
    int rc = r && !r->ended ? pthread_kill(r->handle, termination_signal()) : ESRCH;
    pthread_mutex_unlock(&g_registry);
    return rc == 0 ? kNoError : kErrorInvalidThreadId;
}

void sleep_milliseconds(uint32_t milliseconds) {
    struct timespec t;
    t.tv_sec = milliseconds / 1000;
    t.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    detail::SafeWait waiting;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace velmar
