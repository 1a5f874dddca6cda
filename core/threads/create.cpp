// Thread creation (_ZAR2CRTH) and the thread wrapper in which every created thread runs: the
// thread's control block lives in the wrapper's frame, the routine runs inside it, and the
// thread ends by returning from it, whether the routine returned, the thread ended itself or
// another thread killed it.
#include <csetjmp>
#include <cstring>

#include "internal.h"
#include "process/termination.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "storage/storage.h"
#include "threads/threads.h"
#include "velmar/thread.h"

namespace {

// The thread start block, from the library heap; the wrapper frees it after the routine.
struct ThreadStartBlock {
    void* (*routine)(void*);
    void* argument;
};
RT_LAYOUT_SIZE(ThreadStartBlock, 8);

void free_block(void* block) {
    ConditionToken fc;
    ZARFRST(&block, &fc);
}

// Runs a step that may end the thread early: a kill or an end of the thread on its own comes
// back here, and the wrapper goes on with the thread's end.
__attribute__((noinline)) void run_to_end(void (*step)(void*), void* argument) {
    sigjmp_buf landing;
    if (sigsetjmp(landing, 1) == 0) {
        velmar::set_kill_landing(&landing);
        step(argument);
    }
    velmar::set_kill_landing(nullptr);
}

void call_routine(void* p) {
    auto* start = static_cast<ThreadStartBlock*>(p);
    start->routine(start->argument);
}

void end_steps(void* tcb) { zar2_thread_end_steps(static_cast<ThreadControlBlock*>(tcb)); }

void thread_wrapper(void* argument) {
    // Kills wait while the run time does its own bookkeeping; run_to_end takes them.
    sigjmp_buf* const outer = velmar::set_kill_landing(nullptr);
    _zar2387();
    auto* start = static_cast<ThreadStartBlock*>(argument);

    ThreadControlBlock tcb;
    std::memset(&tcb, 0, sizeof tcb);
    uint32_t registration[2] = {0, 0};
    void* work_area = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapLibrary, kThreadWorkAreaBytes, &work_area, 0, &fc);
    if (!fc.is_success() || !work_area) {
        // Without its work area the thread cannot run under the run time.
        zar2_write_token_message(fc.is_success() ? zar2_ctval(ctv::ZAR3101) : fc);
        free_block(start);
        velmar::set_kill_landing(outer);
        return;
    }
    tcb.work_area = static_cast<uint8_t*>(work_area);
    tcb.thread_id = velmar::current_thread_id();
    tcb.registration_record = registration;
    zar2_thread_list_insert(&tcb);
    zar2_bind_current_tcb(&tcb);
    zar2_heap_setup(&tcb, 1);
    zar2_thread_register_handler(&tcb);
    ZAR2GETSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    zar2_thread_register_exit_list(&tcb);
    ZAR2RELSEMA(8, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    zar2_debugger_thread_start(reinterpret_cast<void*>(start->routine));

    run_to_end(call_routine, start);

    free_block(start);
    run_to_end(end_steps, &tcb);
    zar2_thread_list_remove(&tcb);
    free_block(tcb.work_area);
    tcb.work_area = nullptr;
    ZAR2GETSEMA(3, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    zar2_thread_heap_release(&tcb);   // ends by releasing the global lock
    zar2_bind_current_tcb(nullptr);
    // A kill that came during the end is taken now, in the platform's wrapper.
    velmar::set_kill_landing(outer);
}

void count_thread_stack(uint32_t bytes, bool add) {
    ZAR2GETSEMA(3, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
    uint32_t& total = zar2_storage_area().thread_stack_bytes;
    total = add ? total + bytes : total - bytes;
    ZAR2RELSEMA(3, reinterpret_cast<void*>(ZAR2RELGLOBSEM));
}

}  // namespace

void zar2_thread_register_handler(ThreadControlBlock* tcb) {
    if (!zar2_exception_register_thread(tcb, false)) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3395));
        zar2_end_current_thread();
    }
}

extern "C" void _ZAR2CRTH(void* (*routine)(void*), uint32_t* thread_id, uint32_t* stack_size,
                          void* argument, uint32_t creation_flags, ConditionToken* feedback) {
    if (VOKDATA.termination_flags & 0x01) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3952));
        if (feedback)
            *feedback = zar2_ctval(ctv::ZAR3952);
        return;
    }
    if (!routine) {
        zar2_result_store(feedback, ctv::ZAR3101);
        return;
    }

    void* block = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapLibrary, sizeof(ThreadStartBlock), &block, 0, &fc);
    if (!fc.is_success() || !block) {
        zar2_result_store(feedback, fc.is_success() ? zar2_ctval(ctv::ZAR3101) : fc);
        return;
    }
    auto* start = static_cast<ThreadStartBlock*>(block);
    start->routine = routine;
    start->argument = argument;

    // A size of 0 asks for the default as much as an absent one does.
    uint32_t size = stack_size && *stack_size ? *stack_size : _ZAROPTCB.threadstack;

    // From here on two threads may run the run time's code: the storage services lock once
    // threads exist, and the run-time semaphores become effective, whatever the registration
    // has reached. Both are set before the thread can start.
    VOKDATA.threads_created = 1;
    zar2_process.locking = true;

    // The stack counts toward the storage statistics before the thread exists (the new thread
    // may take the global lock at once); a thread that is not made takes its count back.
    count_thread_stack(size, true);
    uint32_t id = 0;
    if (velmar::create_thread(&id, thread_wrapper, start, creation_flags, size) != velmar::kNoError) {
        count_thread_stack(size, false);
        free_block(start);
        zar2_result_store(feedback, ctv::ZAR3101);
        return;
    }
    if (thread_id)
        *thread_id = id;
    zar2_result_store(feedback, ctv::kSuccess);
}
