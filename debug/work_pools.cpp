// The debugger's work pools: first-fit allocation over chains of segments, with address-ordered,
// merged free lists per segment. Pool 0 frees block by block; pool 1 is only ever emptied whole.
// A refused segment releases both pools and reports message code 1003.
#include "work_pools.h"

#include <cstring>

#include "diagnostics.h"

namespace {

// Front, newest segment of each pool's chain. Null means the pool does not exist, and requests
// then return null until KVAQSTOI runs again.
PoolSegment* anchors[2] = {nullptr, nullptr};

// Rounds up to a multiple of 8, at least 8, so any block can hold a PoolFreeBlock once freed: 0
// gives 8, 13 gives 16. OBTAIN_IT and FREE_IT must round alike, since blocks record no length.
uint32_t granule(uint32_t length) {
    return length < 8 ? 8 : (length + 7) & ~7u;
}

// Makes everything after the 24-byte header one free block, so 61,440 bytes give 61,416. It also
// clears both links, so chaining must come afterwards.
void INIT_IT(PoolSegment* segment, uint32_t size) {
    segment->next = nullptr;
    segment->previous = nullptr;
    segment->last_byte = reinterpret_cast<uint8_t*>(segment) + size - 1;
    segment->size = size;
    auto* block = reinterpret_cast<PoolFreeBlock*>(segment + 1);
    block->next = nullptr;
    block->size = size - sizeof(PoolSegment);
    segment->anchor.next = block;
    segment->anchor.size = 0;
}

PoolSegment* new_segment(uint32_t size) {
    auto* segment = static_cast<PoolSegment*>(dbg_pool_obtain(size));
    if (segment) INIT_IT(segment, size);
    return segment;
}

void release_chain(int pool) {
    PoolSegment* segment = anchors[pool];
    anchors[pool] = nullptr;
    while (segment) {
        PoolSegment* next = segment->next;
        dbg_pool_release(segment, segment->size);
        segment = next;
    }
}

// Both pools are gone before the message is sent, so every block obtained earlier is invalid once
// a request fails this way.
void REPORT_STORAGE_SHORTAGE() {
    KVAQSTOT();
    KVAQDBGO(kDiagStorageShortage);
}

// Takes n bytes from the front of the free block that follows `before` in its segment.
void* take(PoolFreeBlock* before, uint32_t n) {
    PoolFreeBlock* block = before->next;
    if (block->size == n) {
        before->next = block->next;
    } else {
        // Block sizes and n are multiples of 8, so a remainder has at least the 8 bytes its header
        // needs.
        auto* rest = reinterpret_cast<PoolFreeBlock*>(reinterpret_cast<uint8_t*>(block) + n);
        rest->next = block->next;
        rest->size = block->size - n;
        before->next = rest;
    }
    return block;
}

void* OBTAIN_IT(uint32_t length, int pool) {
    if (!anchors[pool]) return nullptr;          // pools not created, or released after a shortage
    if (length > kPoolLengthMax) {
        REPORT_STORAGE_SHORTAGE();
        return nullptr;
    }
    uint32_t n = granule(length);
    for (PoolSegment* segment = anchors[pool]; segment; segment = segment->next) {
        for (PoolFreeBlock* before = &segment->anchor; before->next; before = before->next) {
            if (before->next->size >= n) return take(before, n);
        }
    }
    // Adds the header and rounds up to 4,096: n = 61,440 gives 65,536, while n = 100 gives 4,096,
    // raised to the minimum below.
    uint32_t size = (n + sizeof(PoolSegment) + 4095) & ~4095u;
    if (size < kPoolSegmentMin) size = kPoolSegmentMin;
    PoolSegment* segment = new_segment(size);
    if (!segment) {
        REPORT_STORAGE_SHORTAGE();
        return nullptr;
    }
    // New segments go in front, which leaves the pool's first segment last in the chain; KVAQSTOB
    // relies on that.
    segment->next = anchors[pool];
    anchors[pool]->previous = segment;
    anchors[pool] = segment;
    return take(&segment->anchor, n);
}

void* obtain_cleared(uint32_t length, int pool) {
    void* block = OBTAIN_IT(length, pool);
    if (block) std::memset(block, 0, length);
    return block;
}

void FREE_IT(void* address, uint32_t length) {
    auto* block = static_cast<uint8_t*>(address);
    PoolSegment* segment = anchors[0];
    while (segment && !(reinterpret_cast<uint8_t*>(segment) <= block && segment->last_byte >= block))
        segment = segment->next;
    if (!segment) return;                        // not a block of pool 0: left alone
    uint32_t n = granule(length);

    PoolFreeBlock* before = &segment->anchor;
    while (before->next && reinterpret_cast<uint8_t*>(before->next) < block) before = before->next;
    auto* freed = reinterpret_cast<PoolFreeBlock*>(block);
    freed->next = before->next;
    freed->size = n;
    before->next = freed;
    // Joining the following block first lets the next step hand the combined size to the preceding
    // one, so three adjacent blocks become one.
    if (freed->next && block + n == reinterpret_cast<uint8_t*>(freed->next)) {
        freed->size += freed->next->size;
        freed->next = freed->next->next;
    }
    if (before != &segment->anchor && reinterpret_cast<uint8_t*>(before) + before->size == block) {
        before->size += freed->size;
        before->next = freed->next;
    }

    PoolFreeBlock* first = segment->anchor.next;
    // A wholly free segment goes back unless it is the front one, which keeps the pool in
    // existence; any other segment has a non-null previous.
    if (first->size == segment->size - sizeof(PoolSegment) && segment != anchors[0]) {
        segment->previous->next = segment->next;
        if (segment->next) segment->next->previous = segment->previous;
        dbg_pool_release(segment, segment->size);
    }
}

}  // namespace

PoolSegment* dbg_pool_anchor(int pool) { return pool == 0 || pool == 1 ? anchors[pool] : nullptr; }

void KVAQSTOI() {
    if (anchors[0] || anchors[1]) KVAQSTOT();
    anchors[0] = new_segment(kPoolGeneralFirst);
    anchors[1] = anchors[0] ? new_segment(kPoolParseFirst) : nullptr;
    if (!anchors[0] || !anchors[1]) REPORT_STORAGE_SHORTAGE();
}

void KVAQSTOT() {
    release_chain(0);
    release_chain(1);
    // The pool storage is already released here, so these resets must not follow pointers into it.
    dbg_intern_reset();
    dbg_block_list_reset();
    dbg_breakpoints_reset();
}

void* KVAQSTOG(uint32_t length) { return obtain_cleared(length, 0); }
void* KVAQSTOA(uint32_t length) { return obtain_cleared(length, 1); }
void KVAQSTOF(void* block, uint32_t length) {
    if (block) FREE_IT(block, length);
}

void KVAQSTOB() {
    PoolSegment* segment = anchors[1];
    if (!segment) return;
    while (segment->next) {
        PoolSegment* older = segment->next;
        dbg_pool_release(segment, segment->size);
        segment = older;
    }
    // The survivor is the segment KVAQSTOI created, so kPoolParseFirst is its true size; INIT_IT
    // also clears its link to a released neighbour.
    anchors[1] = segment;
    INIT_IT(segment, kPoolParseFirst);
}
