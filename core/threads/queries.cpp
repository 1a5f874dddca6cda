// Questions about the calling thread and the process: is this the first thread of the list,
// and was the run time started by a program.
#include "internal.h"
#include "rbcore/services.h"

extern "C" {

void _ZAR2MTHR(uint32_t* result) {
    if (!result)
        return;
    ThreadControlBlock* tcb = zar2_current_tcb();
    ZAR2GETSEMA(2, nullptr);
    *result = tcb && VOKDATA.thread_list == tcb ? 1 : 0;
    ZAR2RELSEMA(2, nullptr);
}

void _ZAR2CHKMAIN(uint32_t* result) {
    if (result)
        *result = zar2_process.dll_mode ? 0 : 1;
}

}  // extern "C"
