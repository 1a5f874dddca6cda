// The callable storage services: get, free and resize elements, create and discard heaps.
// Each takes the global lock for its work (once threads exist), releases it, and then applies
// the feedback rule to its result.
#include <cstring>

#include "storage/storage.h"
#include "velmar/velmar.h"

namespace {

constexpr int kFirstCreatedHeap = 1;
constexpr int kLastCreatedHeap = 63;

int get_storage(int32_t heap_id, int32_t size, void** address) {
    Heap heap;
    if (!zar2_heap_find(heap_id, &heap))
        return ctv::ZAR0803;
    // Size before heap: a negative size is ZAR0808 whatever the heap.
    if (size < 0)
        return ctv::ZAR0808;
    int result = zar2_element_get(heap, size, address);
    if (result == ctv::kSuccess)
        ++zar2_storage_area().gets;
    return result;
}

void finish(StorageLock& lock, ConditionToken* feedback, int result) {
    lock.release();
    zar2_result_store(feedback, result);
}

}  // namespace

extern "C" {

void _ZAR2GTST(int32_t heap_id, int32_t size, void** address, uint32_t, ConditionToken* feedback) {
    StorageLock lock;
    int result = ctv::ZAR0810;   // no place for the address
    if (address) {
        *address = nullptr;
        result = get_storage(heap_id, size, address);
    }
    finish(lock, feedback, result);
}

void ZARGTST(int32_t* heap_id, int32_t* size, void** address, ConditionToken* feedback) {
    StorageLock lock;
    int result;
    if (!heap_id || *heap_id < kHeapUser || *heap_id > kHeapLastId)
        result = ctv::ZAR0803;
    else if (!size)
        result = ctv::ZAR0808;
    else if (!address)
        result = ctv::ZAR0810;
    else {
        *address = nullptr;
        result = get_storage(*heap_id, *size, address);
    }
    finish(lock, feedback, result);
}

void ZARFRST(void** address, ConditionToken* feedback) {
    StorageLock lock;
    int result = ctv::ZAR0810;
    LiveElement e;
    if (address && *address && (result = zar2_element_locate(*address, &e)) == ctv::kSuccess &&
        (result = zar2_element_free(e)) == ctv::kSuccess) {
        *address = e.address;   // the address rounded down to a multiple of 8
        ++zar2_storage_area().frees;
    }
    finish(lock, feedback, result);
}

void ZARCZST(void** address, int32_t* new_size, ConditionToken* feedback) {
    StorageLock lock;
    int result;
    LiveElement e;
    if (!address || !*address)
        result = ctv::ZAR0810;
    else if (!new_size || *new_size < 1)
        result = ctv::ZAR0808;
    else if ((result = zar2_element_locate(*address, &e)) != ctv::kSuccess) {
        // A freed, foreign or other thread's block is refused and nothing changes.
    } else {
        const uint32_t n = static_cast<uint32_t>(*new_size);
        const int k = zar2_size_class(n);
        const int old = e.header->size_class;
        if (k > kHeapClasses - 1) {
            result = ctv::ZAR0813;
        } else if (k > old) {
            void* moved = nullptr;
            result = zar2_element_get(e.heap, *new_size, &moved);
            if (result == ctv::kSuccess) {
                std::memcpy(moved, e.address, e.header->requested_size);
                // The get may have added segments: find the old element afresh.
                LiveElement again;
                if (zar2_element_locate(e.address, &again) == ctv::kSuccess)
                    zar2_element_free(again);
                ++zar2_storage_area().gets;
                ++zar2_storage_area().frees;
                *address = moved;
            }
        } else {
            // An element that owns its segment is never split: a later free returns the whole
            // segment, which would take split-off free pieces with it. Only its size changes.
            if (k < old && !e.own_segment)
                zar2_element_split(e.heap, e.header, old, k);
            e.header->requested_size = n;
            *address = e.address;
        }
    }
    finish(lock, feedback, result);
}

void ZARCRHP(int32_t* heap_id, int32_t* initial_size, int32_t* increment, int32_t* options,
             ConditionToken* feedback) {
    StorageLock lock;
    int result = ctv::kSuccess;
    ConditionToken token = zar2_ctval(ctv::kSuccess);
    int slot = 0;
    if (!heap_id)
        result = ctv::ZAR0803;   // no place for the new heap's id
    else if (initial_size && *initial_size < 1)
        result = ctv::ZAR0804;
    else if (increment && *increment < 0)
        result = ctv::ZAR0805;
    else if (options && *options != 0)
        result = ctv::ZAR0814;
    else {
        Heap heap{};
        for (slot = kFirstCreatedHeap; slot <= kLastCreatedHeap; ++slot) {
            zar2_heap_find(slot, &heap);
            if (!zar2_heap_in_use(heap))
                break;
        }
        if (slot > kLastCreatedHeap) {
            result = ctv::ZAR0809;
        } else {
            uint32_t first = initial_size ? static_cast<uint32_t>(*initial_size)
                                          : zar2_heap_option_initial_size();
            uint32_t grow = increment ? static_cast<uint32_t>(*increment) : zar2_heap_option_increment();
            uint32_t rc = zar2_heap_create(heap, zar2_heap_round(first), zar2_heap_round(grow));
            if (rc == velmar::kNoError) {
                *heap_id = slot;
                ++zar2_storage_area().heaps_created;
            } else {
                token = zar2_storage_token(rc);
            }
        }
    }
    lock.release();
    if (result != ctv::kSuccess)
        token = zar2_ctval(result);
    zar2_result_store(feedback, token);
}

void ZARDSHP(int32_t* heap_id, ConditionToken* feedback) {
    StorageLock lock;
    int result = ctv::kSuccess;
    Heap heap;
    if (!heap_id)
        result = ctv::ZAR0803;
    else if (*heap_id == kHeapUser)
        result = ctv::ZAR0812;
    else if ((*heap_id != kHeapLibrary && (*heap_id < 1 || *heap_id > kHeapLastId)) ||
             !zar2_heap_find(*heap_id, &heap) || !zar2_heap_in_use(heap))
        result = ctv::ZAR0803;
    else {
        if (zar2_heap_release(heap) != velmar::kNoError)
            result = ctv::ZAR3806;
        else
            ++zar2_storage_area().heaps_discarded;
    }
    finish(lock, feedback, result);
}

}  // extern "C"
