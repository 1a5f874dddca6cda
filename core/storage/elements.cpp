// Size classes and elements: the class of a request through the 256-entry table of bit
// lengths, the free lists, splitting, getting an element (checks, class, free list or segment,
// split of a larger element when memory runs out, header), and finding and returning a live
// element.
#include <array>

#include "storage/storage.h"
#include "velmar/memory.h"

namespace {

// Bit length of every byte value: 0 for 0, 1 for 1, 2 for 2-3, ... 8 for 128-255.
constexpr std::array<uint8_t, 256> kBitLength = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 1; v < 256; ++v)
        t[v] = static_cast<uint8_t>(t[v / 2] + 1);
    return t;
}();

constexpr int kLastClass = kHeapClasses - 1;   // 27
constexpr int kSplitSourceClass = 9;            // 8192-byte elements feed small requests

// In addresses: a segment may reach 2 GiB, more than a pointer difference holds.
uint32_t remaining(const SegmentRecord* s) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->end) - reinterpret_cast<uintptr_t>(s->next_free));
}

ElementHeader* header_at(void* p) { return static_cast<ElementHeader*>(p); }

// Cuts the rest of segment s into free elements, largest power of two first.
void cut_remainder(const Heap& heap, SegmentRecord* s) {
    for (uint32_t r = remaining(s); r >= kHeapPage; r = remaining(s)) {
        int k = 0;
        while (k < kLastClass && zar2_class_bytes(k + 1) <= r)
            ++k;
        zar2_free_push(heap, s->next_free, k);
        s->next_free += zar2_class_bytes(k);
    }
}

// An element of class k from the heap's free list, by splitting a page-sized element or cutting
// a page (small requests), or from the last segment, adding segments as needed. Returns the memory service's code when a segment could not be added.
uint32_t take_element(const Heap& heap, int k, bool small, ElementHeader** out) {
    const uint32_t s = zar2_class_bytes(k);
    for (;;) {
        if ((*out = zar2_free_pop(heap, k)))
            return velmar::kNoError;
        SegmentRecord* last = zar2_heap_last_segment(heap);
        uint32_t grow;
        if (small) {
            if (ElementHeader* e = zar2_free_pop(heap, kSplitSourceClass)) {
                zar2_element_split(heap, e, kSplitSourceClass, k);
                *out = e;
                return velmar::kNoError;
            }
            if (remaining(last) >= kHeapPage) {
                zar2_cut_page(heap, last, k);
                continue;
            }
            grow = last->increment;
        } else {
            if (remaining(last) >= s) {
                *out = header_at(last->next_free);
                last->next_free += s;
                return velmar::kNoError;
            }
            cut_remainder(heap, last);
            grow = s > last->increment ? s : last->increment;
        }
        if (uint32_t rc = zar2_segment_add(heap, grow))
            return rc;
    }
}

bool is_valid_heap_id(int id) { return id >= kHeapThread && id <= kHeapLastId; }

}  // namespace

int zar2_size_class(uint32_t n) {
    uint32_t gross = (n & ~uint32_t{7}) + 16;
    uint32_t v = gross - 1;   // ceil(log2 gross) is the bit length of gross - 1
    int bits;
    if (v >> 24)
        bits = 24 + kBitLength[v >> 24];
    else if (v >> 16)
        bits = 16 + kBitLength[v >> 16];
    else if (v >> 8)
        bits = 8 + kBitLength[v >> 8];
    else
        bits = kBitLength[v];
    return bits - 4;
}

ElementHeader* zar2_free_pop(const Heap& heap, int k) {
    auto* e = static_cast<ElementHeader*>(heap.free_lists[k]);
    if (e)
        heap.free_lists[k] = reinterpret_cast<void*>(static_cast<uintptr_t>(e->requested_size));
    return e;
}

void zar2_free_push(const Heap& heap, void* element, int k) {
    ElementHeader* e = header_at(element);
    e->requested_size = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap.free_lists[k]));
    e->size_class = static_cast<uint8_t>(k);
    e->marker = 0;
    e->heap_id = 0;
    e->reserved = 0;
    heap.free_lists[k] = e;
}

void zar2_cut_page(const Heap& heap, SegmentRecord* s, int k) {
    const uint32_t size = zar2_class_bytes(k);
    for (uint32_t off = kHeapPage; off >= size; off -= size)
        zar2_free_push(heap, s->next_free + off - size, k);
    s->next_free += kHeapPage;
}

void zar2_element_split(const Heap& heap, ElementHeader* element, int j, int k) {
    uint8_t* base = reinterpret_cast<uint8_t*>(element);
    for (int m = k; m < j; ++m)
        zar2_free_push(heap, base + zar2_class_bytes(m), m);
    element->size_class = static_cast<uint8_t>(k);
}

int zar2_element_get(const Heap& heap, int32_t n, void** address) {
    if (n < 0)
        return ctv::ZAR0808;
    if (!zar2_heap_in_use(heap))
        return ctv::ZAR0803;
    int k = zar2_size_class(static_cast<uint32_t>(n));
    if (k > kLastClass)
        return ctv::ZAR0813;
    bool small = (static_cast<uint32_t>(n) & ~uint32_t{7}) + 16 < kHeapPage;
    ElementHeader* e = nullptr;
    uint32_t rc = take_element(heap, k, small, &e);
    if (rc == velmar::kErrorNotEnoughMemory) {
        // Memory exhausted: split the first free element of a larger class.
        for (int j = k + 1; j <= kLastClass && !e; ++j) {
            if ((e = zar2_free_pop(heap, j)))
                zar2_element_split(heap, e, j, k);
        }
        if (!e)
            return ctv::ZAR0813;
    } else if (rc != velmar::kNoError) {
        return ctv::ZAR3101;
    }
    e->requested_size = static_cast<uint32_t>(n);
    e->size_class = static_cast<uint8_t>(k);
    e->marker = kElementMarker;
    e->heap_id = static_cast<int8_t>(heap.id);
    e->reserved = 0;
    *address = e + 1;
    return ctv::kSuccess;
}

int zar2_element_locate(void* address, LiveElement* out) {
    uintptr_t p = reinterpret_cast<uintptr_t>(address) & ~uintptr_t{7};
    if (p < sizeof(ElementHeader))
        return ctv::ZAR0810;
    auto* h = reinterpret_cast<ElementHeader*>(p - sizeof(ElementHeader));
    // Read nothing that the memory service did not hand out: a foreign address stops here.
    if (velmar::query_memory(h, nullptr, nullptr) != velmar::kNoError)
        return ctv::ZAR0810;
    if (h->marker != kElementMarker || !is_valid_heap_id(h->heap_id) || h->size_class > kLastClass)
        return ctv::ZAR0810;
    Heap heap;
    if (!zar2_heap_find(h->heap_id, &heap) || !zar2_heap_in_use(heap))
        return ctv::ZAR0810;
    const uint32_t s = zar2_class_bytes(h->size_class);
    if (h->requested_size > s - 9)
        return ctv::ZAR0810;
    // Elements lie at multiples of their size from a segment's page-aligned base (pages and
    // larger elements at multiples of 4096).
    const uintptr_t hp = reinterpret_cast<uintptr_t>(h);
    if (hp % (s < kHeapPage ? s : kHeapPage))
        return ctv::ZAR0810;
    // The element lies whole inside a segment of its heap (for -2: of the caller's own heap,
    // so another thread's element is refused).
    SegmentRecord* previous = nullptr;
    SegmentRecord* seg = heap.anchor;
    for (; seg; previous = seg, seg = seg->next) {
        uintptr_t base = reinterpret_cast<uintptr_t>(seg->base);
        uintptr_t used_end = reinterpret_cast<uintptr_t>(seg->next_free);
        if (hp >= base && hp < used_end && s <= used_end - hp)
            break;
    }
    if (!seg)
        return ctv::ZAR0810;
    bool own = uint64_t{s} > uint64_t{8} * heap.anchor->increment && seg != heap.anchor;
    if (own && seg->base != reinterpret_cast<uint8_t*>(h))
        return ctv::ZAR0810;
    *out = {h, reinterpret_cast<uint8_t*>(p), heap, seg, previous, own};
    return ctv::kSuccess;
}

int zar2_element_free(const LiveElement& e) {
    if (!e.own_segment) {
        zar2_free_push(e.heap, e.header, e.header->size_class);
        return ctv::kSuccess;
    }
    // The element has its segment to itself: the segment goes back to the system and its
    // record back to its free list.
    uint32_t size = e.segment->size;
    if (velmar::release_memory(e.segment->base) != velmar::kNoError)
        return ctv::ZAR0810;
    e.previous->next = e.segment->next;
    zar2_segment_bytes_sub(size);
    ElementHeader* record = reinterpret_cast<ElementHeader*>(e.segment) - 1;
    zar2_free_push(e.heap, record, record->size_class);
    return ctv::kSuccess;
}
