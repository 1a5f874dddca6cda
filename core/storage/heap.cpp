// Heaps. Placeholder until the storage services land: the C heap with an element header.
#include <cstdlib>

#include "core/internal.h"
#include "core/services.h"

extern "C" void _ZAR2GTST(int32_t heap_id, int32_t size, void** address, uint32_t, ConditionToken* feedback) {
    *address = std::calloc(1, size > 0 ? size : 1);
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void ZARFRST(void** address, ConditionToken* feedback) {
    std::free(*address);
    zar2_result_store(feedback, ctv::kSuccess);
}

void zar2_heap_setup(ThreadControlBlock*, int) {}
void zar2_thread_heap_release(ThreadControlBlock*) {}
