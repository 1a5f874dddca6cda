// The HEAP run-time option as the heaps read it. This file is the only place where the heaps
// learn the option's values: until the run-time options exist it gives the option's
// defaults of _ZAROPTCB (initial size at offset 24, increment at offset 20); the options work
// replaces the body of zar2_heap_option with a read of those two fields.
#include "core/storage/storage.h"

namespace {
constexpr uint32_t kHeapOptionDefaultInitialSize = 2097152;  // _ZAROPTCB+24 default
constexpr uint32_t kHeapOptionDefaultIncrement = 524288;     // _ZAROPTCB+20 default
}  // namespace

Zar2HeapOption zar2_heap_option() {
    return {kHeapOptionDefaultInitialSize, kHeapOptionDefaultIncrement};
}

uint32_t zar2_heap_option_initial_size() {
    uint32_t initial = zar2_heap_option().initial_size;
    return initial ? initial : kHeapDefaultInitialSize;
}

uint32_t zar2_heap_option_increment() { return zar2_heap_option().increment; }
