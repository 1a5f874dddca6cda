// Ending threads: _ZAR2TRTH for another thread or the caller, and the end of the calling thread.
#include "internal.h"
#include "rbcore/services.h"
#include "threads/threads.h"
#include "velmar/process.h"
#include "velmar/thread.h"

void zar2_end_current_thread() {
    velmar::end_current_thread();
    // Not a thread of _ZAR2CRTH: the main thread (or a thread the run time did not start),
    // whose end is the end of the run.
    _ZAREXTD();
    velmar::exit_process(VOKDATA.thread_list ? VOKDATA.thread_list->enclave_return_code : 0);
}

extern "C" void _ZAR2TRTH(uint32_t thread_id, ConditionToken* feedback) {
    if (thread_id == velmar::current_thread_id())
        zar2_end_current_thread();

    int result = ctv::kSuccess;
    ZAR2GETSEMA(2, nullptr);
    ThreadControlBlock* found = nullptr;
    for (ThreadControlBlock* t = VOKDATA.thread_list; t && t->thread_id <= thread_id; t = t->next) {
        if (t->thread_id == thread_id) {
            found = t;
            break;
        }
    }
    if (!found) {
        result = ctv::ZAR1006;
    } else if (found->flags & kThreadMain) {
        result = ctv::ZAR3940;
    } else {
        // A suspended thread is resumed so that it runs into its end.
        velmar::kill_thread(thread_id);
        velmar::resume_thread(thread_id);
    }
    ZAR2RELSEMA(2, nullptr);
    zar2_result_store(feedback, result);
}
