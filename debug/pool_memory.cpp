// The segments of the debugger's work pools: memory objects of the platform's own, committed,
// readable and writable, never storage of the core's heaps. One of the library's service
// objects, so that a unit test may link a counting source in its place.
#include "velmar/memory.h"
#include "work_pools.h"

void* dbg_pool_obtain(uint32_t size) {
    void* object = nullptr;
    if (velmar::allocate_memory(&object, size, velmar::kMemCommit | velmar::kMemRead | velmar::kMemWrite) !=
        velmar::kNoError)
        return nullptr;
    return object;
}

void dbg_pool_release(void* object, uint32_t) { velmar::release_memory(object); }
