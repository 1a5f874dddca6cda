// The thread list: every thread control block of the process, in ascending thread id.
#include "internal.h"
#include "rbcore/services.h"

void zar2_thread_list_insert(ThreadControlBlock* tcb) {
    ZAR2GETSEMA(2, nullptr);
    ThreadControlBlock** link = &VOKDATA.thread_list;
    while (*link && (*link)->thread_id < tcb->thread_id)
        link = &(*link)->next;
    tcb->next = *link;
    *link = tcb;
    ZAR2RELSEMA(2, nullptr);
}

void zar2_thread_list_remove(ThreadControlBlock* tcb) {
    ZAR2GETSEMA(2, nullptr);
    for (ThreadControlBlock** link = &VOKDATA.thread_list; *link; link = &(*link)->next) {
        if (*link == tcb) {
            *link = tcb->next;
            break;
        }
    }
    tcb->next = nullptr;
    ZAR2RELSEMA(2, nullptr);
}
