// Finding the calling thread's control block. The thread list is the record of every thread
// the run time knows; each thread also keeps its own block at hand, so that members asking for
// their per-thread data on every entry do not walk the list.
#include "internal.h"
#include "rbcore/services.h"

constinit thread_local ThreadControlBlock* zar2_current_thread_block __attribute__((tls_model("initial-exec"))) = nullptr;

void zar2_bind_current_tcb(ThreadControlBlock* tcb) { zar2_current_thread_block = tcb; }

ThreadControlBlock* zar2_main_tcb() {
    ZAR2GETSEMA(2, nullptr);
    ThreadControlBlock* found = nullptr;
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next) {
        if (t->flags & kThreadMain) {
            found = t;
            break;
        }
    }
    ZAR2RELSEMA(2, nullptr);
    return found;
}
