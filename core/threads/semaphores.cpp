// Run-time semaphores: the four mutexes of the core behind semaphore types, and the locking
// switch. Every subsystem serialises through ZAR2GETSEMA and ZAR2RELSEMA; while locking is off
// (before the program is registered, until a second thread exists) both do nothing.
#include "internal.h"
#include "rbcore/services.h"
#include "velmar/sync.h"

void* zar2_semaphore_mutex(int type) {
    switch (type) {
    case 1: return VOKDATA.module_list_mutex;
    case 2: return VOKDATA.thread_list_mutex;
    case 6: return VOKDATA.message_mutex;
    default: return VOKDATA.global_mutex;
    }
}

extern "C" {

// The release routine argument names how a caller would release the lock; it is not used here.
void ZAR2GETSEMA(int type, void*) {
    if (!zar2_process.locking)
        return;
    if (void* mutex = zar2_semaphore_mutex(type))
        velmar::request_mutex(mutex, velmar::kIndefiniteWait);
}

void ZAR2RELSEMA(int type, void*) {
    if (!zar2_process.locking)
        return;
    if (void* mutex = zar2_semaphore_mutex(type))
        velmar::release_mutex(mutex);
}

// Releases the global mutex whatever the switch says; a thread that does not hold it changes
// nothing.
void ZAR2RELGLOBSEM() {
    if (VOKDATA.global_mutex)
        velmar::release_mutex(VOKDATA.global_mutex);
}

}  // extern "C"
