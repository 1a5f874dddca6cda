// Finding the calling thread's control block. The thread list is the record of every thread
// the run time knows; each thread also keeps its own block at hand, so that members asking for
// their per-thread data on every entry do not walk the list.
#include "internal.h"
#include "rbcore/services.h"

namespace {
thread_local ThreadControlBlock* t_current __attribute__((tls_model("initial-exec"))) = nullptr;
}

void zar2_bind_current_tcb(ThreadControlBlock* tcb) { t_current = tcb; }

ThreadControlBlock* zar2_current_tcb() { return t_current; }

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
