// Run-time semaphores. Placeholder until the thread services land: locking is off.
#include "core/services.h"

extern "C" {
void ZAR2GETSEMA(int, void*) {}
void ZAR2RELSEMA(int, void*) {}
void ZAR2RELGLOBSEM() {}
}
