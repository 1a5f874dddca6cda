// The HEAP run-time option as the heaps read it: the one place where the heaps learn the
// option's values from the options block.
#include "internal.h"
#include "storage/storage.h"

Zar2HeapOption zar2_heap_option() {
    uint32_t initial = 0, increment = 0;
    zar2_option_heap(&initial, &increment);
    return {initial, increment};
}

uint32_t zar2_heap_option_initial_size() {
    uint32_t initial = zar2_heap_option().initial_size;
    return initial ? initial : kHeapDefaultInitialSize;
}

uint32_t zar2_heap_option_increment() { return zar2_heap_option().increment; }
