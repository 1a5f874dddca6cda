// Heaps and their segments: the heap table, finding a heap by id, adding and returning segments,
// heap set-up at process and thread start, and the release of a thread's heap at its end.
#include <cstring>

#include "storage/storage.h"
#include "velmar/memory.h"
#include "velmar/process.h"

namespace {

// Heap table: the first segment records of heaps 0..64.
SegmentRecord g_heap_table[kHeapTableSlots];
// Free lists of the process-wide heaps: those of the library heap (row 0) and the user heap
// (row 1), which every run uses, apart from those of heaps 1..64 (row = id - 1), which few runs
// create, so that a start writes the first ones beside its other small variables.
void* g_process_free_lists[2][kHeapClasses];
void* g_free_lists[kHeapTableSlots - 1][kHeapClasses];

constexpr uint32_t kSegmentFlags = velmar::kMemRead | velmar::kMemWrite | velmar::kMemCommit;

// The 24-byte record of a segment is a heap element of n = 24 bytes: class 2 (64 bytes).
constexpr int kRecordClass = 2;
constexpr uint32_t kRecordBytes = sizeof(SegmentRecord);

// The first segments of the heaps that the process set-up creates (the user heap's, the library
// heap's and the main thread's heap's), mapped together by one platform request and each taken
// by the heap created with its size; under the storage lock.
struct PreparedSegment {
    void* memory;
    uint32_t size;
};
PreparedSegment g_prepared[3];

// A prepared segment of exactly size bytes, taken out of the prepared ones; null when none is.
void* take_prepared(uint32_t size) {
    for (PreparedSegment& p : g_prepared)
        if (p.memory && p.size == size) {
            void* memory = p.memory;
            p = PreparedSegment{};
            return memory;
        }
    return nullptr;
}

// In addresses: a segment may reach 2 GiB, more than a pointer difference holds.
uint32_t remaining(const SegmentRecord* s) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->end) - reinterpret_cast<uintptr_t>(s->next_free));
}

void fill_record(SegmentRecord* r, void* memory, uint32_t size, uint32_t increment) {
    r->base = static_cast<uint8_t*>(memory);
    r->next_free = r->base;
    r->end = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) + size);   // up to 2 GiB past base
    r->size = size;
    r->increment = increment;
    r->next = nullptr;
}

void fill_header(ElementHeader* h, uint32_t n, int k, int heap_id) {
    h->requested_size = n;
    h->size_class = static_cast<uint8_t>(k);
    h->marker = kElementMarker;
    h->heap_id = static_cast<int8_t>(heap_id);
    h->reserved = 0;
}

// A class-2 element for a segment record, found without adding a segment: free list 2, a
// split 8192-byte element, or a page of the last segment.
ElementHeader* take_record_element(const Heap& heap) {
    if (ElementHeader* e = zar2_free_pop(heap, kRecordClass))
        return e;
    if (ElementHeader* e = zar2_free_pop(heap, 9)) {
        zar2_element_split(heap, e, 9, kRecordClass);
        return e;
    }
    SegmentRecord* last = zar2_heap_last_segment(heap);
    if (remaining(last) >= kHeapPage) {
        zar2_cut_page(heap, last, kRecordClass);
        return zar2_free_pop(heap, kRecordClass);
    }
    return nullptr;
}

// A segment of the heap's increment whose first page is cut into class-2 elements, the first
// of which holds the segment's own record.
uint32_t add_self_hosted_segment(const Heap& heap) {
    SegmentRecord* last = zar2_heap_last_segment(heap);
    uint32_t size = last->increment;
    void* memory;
    if (uint32_t rc = velmar::allocate_memory(&memory, size, kSegmentFlags))
        return rc;
    uint8_t* base = static_cast<uint8_t*>(memory);
    const uint32_t element = zar2_class_bytes(kRecordClass);
    for (uint32_t off = kHeapPage - element; off > 0; off -= element)
        zar2_free_push(heap, base + off, kRecordClass);
    auto* header = reinterpret_cast<ElementHeader*>(base);
    fill_header(header, kRecordBytes, kRecordClass, heap.id);
    auto* record = reinterpret_cast<SegmentRecord*>(header + 1);
    fill_record(record, memory, size, last->increment);
    record->next_free = base + kHeapPage;
    last->next = record;
    zar2_segment_bytes_add(size);
    return velmar::kNoError;
}

void clear_free_lists(const Heap& heap) { std::memset(heap.free_lists, 0, kHeapClasses * sizeof(void*)); }

}  // namespace

StorageArea& zar2_storage_area() { return *reinterpret_cast<StorageArea*>(VOKDATA.heap_area); }

void zar2_segment_bytes_add(uint32_t bytes) {
    StorageArea& a = zar2_storage_area();
    a.segment_bytes += bytes;
    if (a.segment_bytes > VOKDATA.heap_peak)
        VOKDATA.heap_peak = a.segment_bytes;
}

void zar2_segment_bytes_sub(uint32_t bytes) { zar2_storage_area().segment_bytes -= bytes; }

Heap zar2_thread_heap(ThreadControlBlock* tcb) {
    return {kHeapThread, &tcb->heap_first_segment, tcb->heap_free};
}

bool zar2_heap_find(int id, Heap* heap) {
    if (id == kHeapThread) {
        ThreadControlBlock* tcb = zar2_current_tcb();
        if (!tcb)
            return false;
        *heap = zar2_thread_heap(tcb);
        return true;
    }
    if (id < kHeapLibrary || id > kHeapLastId)
        return false;
    SegmentRecord* anchor = id == kHeapLibrary ? &zar2_storage_area().library_heap : &g_heap_table[id];
    *heap = {id, anchor, id <= kHeapUser ? g_process_free_lists[id + 1] : g_free_lists[id - 1]};
    return true;
}

SegmentRecord* zar2_heap_last_segment(const Heap& heap) {
    SegmentRecord* s = heap.anchor;
    while (s->next)
        s = s->next;
    return s;
}

uint32_t zar2_heap_round(uint32_t bytes) {
    constexpr uint32_t kLimit = 0x80000000u;
    if (bytes >= kLimit - kHeapPage)
        return kLimit;
    return bytes - bytes % kHeapPage + kHeapPage;
}

uint32_t zar2_heap_create(const Heap& heap, uint32_t initial_size, uint32_t increment) {
    void* memory = take_prepared(initial_size);
    if (!memory)
        if (uint32_t rc = velmar::allocate_memory(&memory, initial_size, kSegmentFlags))
            return rc;
    fill_record(heap.anchor, memory, initial_size, increment);
    clear_free_lists(heap);
    zar2_segment_bytes_add(initial_size);
    return velmar::kNoError;
}

uint32_t zar2_segment_add(const Heap& heap, uint32_t size) {
    ElementHeader* header = take_record_element(heap);
    if (!header)
        return add_self_hosted_segment(heap);
    void* memory;
    if (uint32_t rc = velmar::allocate_memory(&memory, size, kSegmentFlags)) {
        zar2_free_push(heap, header, kRecordClass);   // the heap stays as it was
        return rc;
    }
    SegmentRecord* last = zar2_heap_last_segment(heap);
    fill_header(header, kRecordBytes, kRecordClass, heap.id);
    auto* record = reinterpret_cast<SegmentRecord*>(header + 1);
    fill_record(record, memory, size, last->increment);
    last->next = record;
    zar2_segment_bytes_add(size);
    return velmar::kNoError;
}

uint32_t zar2_heap_release(const Heap& heap) {
    // The records of later segments lie in earlier segments (or, for a self-hosted segment, in
    // itself), so returning the segments last first never reads a returned record.
    SegmentRecord* reversed = nullptr;
    for (SegmentRecord* r = heap.anchor->next; r;) {
        SegmentRecord* next = r->next;
        r->next = reversed;
        reversed = r;
        r = next;
    }
    heap.anchor->next = nullptr;
    uint32_t result = velmar::kNoError;
    while (reversed) {
        SegmentRecord* next = reversed->next;
        uint32_t size = reversed->size;
        if (uint32_t rc = velmar::release_memory(reversed->base)) {
            // Stop: relink what is left in its order; the free lists are cleared below.
            SegmentRecord* forward = nullptr;
            for (SegmentRecord* r = reversed; r;) {
                SegmentRecord* n = r->next;
                r->next = forward;
                forward = r;
                r = n;
            }
            heap.anchor->next = forward;
            result = rc;
            break;
        }
        zar2_segment_bytes_sub(size);
        reversed = next;
    }
    if (result == velmar::kNoError) {
        uint32_t size = heap.anchor->size;
        result = velmar::release_memory(heap.anchor->base);
        if (result == velmar::kNoError) {
            zar2_segment_bytes_sub(size);
            std::memset(heap.anchor, 0, sizeof *heap.anchor);
        }
    }
    clear_free_lists(heap);
    return result;
}

void zar2_heap_setup(ThreadControlBlock* tcb, int kind) {
    StorageLock lock;
    bool ok = true;
    Heap heap;
    if (kind == 0) {
        zar2_heap_find(kHeapUser, &heap);
        if (!zar2_heap_in_use(heap))
            ok = zar2_heap_create(heap, zar2_heap_round(zar2_heap_option_initial_size()),
                                  zar2_heap_round(zar2_heap_option_increment())) == velmar::kNoError;
    } else {
        if (kind == kHeapLibrary) {
            zar2_heap_find(kHeapLibrary, &heap);
            if (!zar2_heap_in_use(heap))
                ok = zar2_heap_create(heap, zar2_heap_round(zar2_heap_option_initial_size()),
                                      zar2_heap_round(zar2_heap_option_increment())) == velmar::kNoError;
        }
        if (ok && !tcb)
            ok = false;
        if (ok && !tcb->heap_first_segment.base)
            ok = zar2_heap_create(zar2_thread_heap(tcb), kThreadHeapBytes, kThreadHeapBytes) ==
                 velmar::kNoError;
    }
    lock.release();
    if (!ok) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3561));
        velmar::exit_process(98);
    }
}

void zar2_heap_prepare_process_segments() {
    StorageLock lock;
    Heap user, library;
    zar2_heap_find(kHeapUser, &user);
    zar2_heap_find(kHeapLibrary, &library);
    if (zar2_heap_in_use(user) || zar2_heap_in_use(library))
        return;
    // The main thread's heap first, then the user heap's: a start cuts the first pages of
    // both, which then lie side by side, under one page table of the process, instead of at
    // the two ends of the mapping.
    uint32_t sizes[3] = {kThreadHeapBytes, zar2_heap_round(zar2_heap_option_initial_size()),
                         zar2_heap_round(zar2_heap_option_initial_size())};
    void* memory[3];
    // When the one request fails, each heap asks for its own segment as it is created.
    if (velmar::allocate_memory_objects(memory, sizes, 3, kSegmentFlags) != velmar::kNoError)
        return;
    for (int i = 0; i < 3; ++i)
        g_prepared[i] = {memory[i], sizes[i]};
}

void zar2_heap_drop_prepared_segments() {
    StorageLock lock;
    for (PreparedSegment& p : g_prepared)
        if (p.memory) {
            velmar::release_memory(p.memory);
            p = PreparedSegment{};
        }
}

void zar2_thread_heap_release(ThreadControlBlock* tcb) {
    {
        StorageLock lock;
        if (tcb && tcb->heap_first_segment.base)
            zar2_heap_release(zar2_thread_heap(tcb));
    }
    // The thread may end holding the global lock; a release by a thread that does not hold it
    // has no effect.
    ZAR2RELSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
}
