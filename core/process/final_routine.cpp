// The core's own final routine, which its start-up routine calls when the core is unloaded
// (flag 1): the members' termination routines for the exit list once more, the message output
// closed, the four run-time mutexes closed. At load (flag 0) it only answers 1. ZAR2DIUX is the
// default final routine that the core offers other modules: it does nothing and answers 1.
#include "process/members.h"
#include "velmar/sync.h"

namespace {

void close_mutex(void** slot) {
    if (*slot) {
        velmar::close_mutex(*slot);
        *slot = nullptr;
    }
}

int module_final(void*, int flag) {
    if (flag != 1)
        return 1;
    zar2_call_member_terminations(1);
    zar2_msgfile_close();
    // No run-time semaphore may be taken once the mutexes are gone.
    zar2_process.locking = false;
    close_mutex(&VOKDATA.thread_list_mutex);
    close_mutex(&VOKDATA.module_list_mutex);
    close_mutex(&VOKDATA.message_mutex);
    close_mutex(&VOKDATA.global_mutex);
    return 1;
}

}  // namespace

RT_MODULE_FINAL_ROUTINE(module_final);

extern "C" int ZAR2DIUX(void*, int) { return 1; }
