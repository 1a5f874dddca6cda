// Thread start and end: the hand-over points to services built elsewhere (see seams.h).
#include "threads/seams.h"

#include "internal.h"

void zar2_thread_register_handler(ThreadControlBlock* tcb) {
    if (!zar2_exception_register_thread(tcb, false)) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3395));
        zar2_end_current_thread();
    }
}


void zar2_thread_tell_debugger(void* routine) {
    extern void zar2_debugger_thread_start(void* routine);
    zar2_debugger_thread_start(routine);
}


uint32_t zar2_thread_stack_option() { return 1048576; }

void zar2_count_thread_stack(uint32_t) {}
