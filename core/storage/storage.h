// The storage services' own declarations, shared by the files of core/storage (and read by
// the unit tests). Nothing here is exported.
#pragma once

#include "internal.h"
#include "rbcore/services.h"
#include "rt/heap.h"

// ---- The HEAP run-time option (heap_option.cpp) ------------------------------------------

// HEAP as the heaps read it: initial size and increment in bytes, before rounding.
struct Zar2HeapOption {
    uint32_t initial_size;   // 0 means 2 MB (kHeapDefaultInitialSize)
    uint32_t increment;
};
inline constexpr uint32_t kHeapDefaultInitialSize = 2097152;
// The values the option gives now (heap_option.cpp is the one place that reads the option).
Zar2HeapOption zar2_heap_option();
// The initial size and increment that set-up and ZARCRHP use when their sizes are omitted:
// the option's values, with an initial size of 0 taken as 2 MB. Not yet rounded.
uint32_t zar2_heap_option_initial_size();
uint32_t zar2_heap_option_increment();

// ---- Process-wide storage state in VOKDATA (0x174-0x1AF, peak at 0x1CC) --------------------

struct StorageArea {
    SegmentRecord library_heap;    // 0x174 first segment record of the library heap (-1)
    uint32_t segment_bytes;        // 0x18C bytes in heap segments now (peak: VOKDATA.heap_peak)
    uint32_t heaps_created;        // 0x190 by ZARCRHP
    uint32_t heaps_discarded;      // 0x194 by ZARDSHP
    uint32_t gets;                 // 0x198 successful heap gets
    uint32_t frees;                // 0x19C successful heap frees
    uint32_t pool_bytes;           // 0x1A0 bytes obtained for the pool (pool and own objects)
    uint32_t pool_gets;            // 0x1A4 pool get requests
    uint32_t pool_frees;           // 0x1A8 pool free requests
    uint32_t thread_stack_bytes;   // 0x1AC total of thread stack sizes (added by _ZAR2CRTH)
};
RT_LAYOUT_SIZE(StorageArea, 60);
static_assert(sizeof(StorageArea) == sizeof(Vokdata::heap_area));

StorageArea& zar2_storage_area();
void zar2_segment_bytes_add(uint32_t bytes);   // and the peak follows
void zar2_segment_bytes_sub(uint32_t bytes);

// ---- Heaps (segments.cpp) -------------------------------------------------------------------

inline constexpr int kHeapTableSlots = kHeapLastId + 1;   // ids 0..64
inline constexpr uint32_t kHeapPage = 4096;
inline constexpr uint32_t kThreadHeapBytes = 8192;        // initial size and increment

// One heap as the algorithms see it: its id, its first segment record (the anchor; the heap is
// in use while its base is non-zero) and its 28 free-list heads.
struct Heap {
    int id;
    SegmentRecord* anchor;
    void** free_lists;
};

// The heap of an id: -2 the calling thread's heap (false when the thread is unknown to the run
// time), -1 the library heap, 0..64 the heap table. False for any other id.
bool zar2_heap_find(int id, Heap* heap);
Heap zar2_thread_heap(ThreadControlBlock* tcb);
inline bool zar2_heap_in_use(const Heap& heap) { return heap.anchor->base != nullptr; }
SegmentRecord* zar2_heap_last_segment(const Heap& heap);

// ZARCRHP's rounding: x - (x mod 4096) + 4096, at most 2 GiB.
uint32_t zar2_heap_round(uint32_t bytes);

// Makes the first segment of a heap (the anchor record) and clears its free lists.
// Returns the memory service's code.
uint32_t zar2_heap_create(const Heap& heap, uint32_t initial_size, uint32_t increment);
// Returns every segment of a heap to the system, last first, the first segment last, then
// clears the anchor and the free lists. Returns the first refusal's code (the walk stops there;
// the free lists are cleared all the same, since they may point into returned segments).
uint32_t zar2_heap_release(const Heap& heap);

// Adds a segment of size bytes at the end of a heap. Its record is a class-2 element of the
// heap; when none can be had without growing, a segment of the heap's increment is added
// instead whose first page is cut into class-2 elements, one of them its own record (the
// caller then looks again). Returns the memory service's code.
uint32_t zar2_segment_add(const Heap& heap, uint32_t size);

// ---- Size classes and elements (elements.cpp) -------------------------------------------

// The size class of a request of n bytes (0 <= n < 2^31): the gross size (n rounded down to
// a multiple of 8, plus 16) rounded up to a power of two, 2^(k+4). Can exceed 27.
int zar2_size_class(uint32_t n);
inline uint32_t zar2_class_bytes(int k) { return uint32_t{1} << (k + 4); }

ElementHeader* zar2_free_pop(const Heap& heap, int k);
void zar2_free_push(const Heap& heap, void* element, int k);
// Cuts kHeapPage bytes at the next free address of segment s into class-k elements (address
// order on free list k).
void zar2_cut_page(const Heap& heap, SegmentRecord* s, int k);
// Splits an element of class j down to class k (j > k): the bytes behind it become free
// elements of classes k .. j-1.
void zar2_element_split(const Heap& heap, ElementHeader* element, int j, int k);

// Gets an element of n bytes from a heap: a negative size is ZAR0808, a heap not in use ZAR0803,
// a size beyond the largest class or memory exhausted with nothing to split ZAR0813, another
// failure of the memory service ZAR3101 (the get is not counted).
// Returns the _ZARCTVAL index of the result.
int zar2_element_get(const Heap& heap, int32_t n, void** address);

// A live element found from the address handed out, with the segment that holds it.
struct LiveElement {
    ElementHeader* header;
    uint8_t* address;         // the handed-out address (rounded down to a multiple of 8)
    Heap heap;
    SegmentRecord* segment;
    SegmentRecord* previous;  // the record before segment, null for the anchor
    bool own_segment;         // larger than 8 x increment and outside the first segment
};
// Validates an address as ZARFRST does: the header is in memory of a heap segment of the
// element's heap (for -2 the calling thread's heap), its marker is 0xA5, heap id and class are
// valid, the element is placed as the heaps place elements and lies whole inside one segment.
// Anything else (freed, foreign, another thread's element) is ZAR0810.
int zar2_element_locate(void* address, LiveElement* element);
// Returns a located element to its heap (not counted). Returns the _ZARCTVAL index.
int zar2_element_free(const LiveElement& element);

// ---- Return codes (common.cpp) ------------------------------------------------------

// The token of a return code of the memory or sub-allocation service, or of the pool's own
// codes 3, 4 and 9.
ConditionToken zar2_storage_token(uint32_t code);

// ---- The global lock (common.cpp) ------------------------------------------------------------------------

// Semaphore type 3 for the duration of a storage service, taken only once threads have been
// created through _ZAR2CRTH (VOKDATA.threads_created). Release it before the result is stored,
// since storing may signal.
class StorageLock {
public:
    StorageLock();
    ~StorageLock() { release(); }
    void release();
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;

private:
    bool held_;
};
