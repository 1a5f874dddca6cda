// Thread start and end: the hand-over points to services built elsewhere (see seams.h).
#include "core/threads/seams.h"

void zar2_thread_register_handler(ThreadControlBlock*) {}


void zar2_thread_tell_debugger(void* routine) {
    extern void zar2_debugger_thread_start(void* routine);
    zar2_debugger_thread_start(routine);
}


uint32_t zar2_thread_stack_option() { return 1048576; }

void zar2_count_thread_stack(uint32_t) {}
