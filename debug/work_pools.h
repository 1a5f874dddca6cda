// The debugger's two private storage pools: pool 0 (general: breakpoints, watches, names, the
// block list, interned strings, evaluator work areas) and pool 1 (parse: the text nodes of one
// command, emptied as a whole). Segments come from the memory-object source below, never from
// the core's heaps; blocks carry no header, so a block is freed with the length it was obtained
// with.
#pragma once

#include <cstdint>

#include "rt/abi.h"

struct PoolFreeBlock {
    PoolFreeBlock* next;       // next free block of the segment, in address order
    uint32_t size;
};
RT_LAYOUT_SIZE(PoolFreeBlock, 8);

struct PoolSegment {
    PoolSegment* next;         // toward the older segments; null at the end
    PoolSegment* previous;     // null for the front segment
    uint8_t* last_byte;        // segment + size - 1
    uint32_t size;             // header included
    PoolFreeBlock anchor;      // anchor.next is the first free block; anchor.size stays 0
};
RT_LAYOUT_SIZE(PoolSegment, 24);
RT_LAYOUT_AT(PoolSegment, last_byte, 8);
RT_LAYOUT_AT(PoolSegment, size, 12);
RT_LAYOUT_AT(PoolSegment, anchor, 16);

inline constexpr uint32_t kPoolGeneralFirst = 0x28000;   // 163,840 bytes
inline constexpr uint32_t kPoolParseFirst = 0xF000;      // 61,440 bytes
inline constexpr uint32_t kPoolSegmentMin = 61440;
// Largest length the pools accept; a larger request is treated as a refused segment (the
// rounding arithmetic would wrap far above it).
inline constexpr uint32_t kPoolLengthMax = 0x10000000;

// Memory objects for the segments (debug/pool_memory.cpp): committed, readable and writable.
// Obtain returns null when the system refuses.
void* dbg_pool_obtain(uint32_t size);
void dbg_pool_release(void* object, uint32_t size);

// The first segment of pool 0 or 1 (the newest), or null when the pools do not exist.
PoolSegment* dbg_pool_anchor(int pool);
// Called when the pools are released, for the owners of lists kept in pool 0 (the intern list,
// the block list, the breakpoints and watches).
void dbg_intern_reset();
void dbg_block_list_reset();
void dbg_breakpoints_reset();

extern "C" {
void KVAQSTOI();
void KVAQSTOT();
void* KVAQSTOG(uint32_t length);
void* KVAQSTOA(uint32_t length);
void KVAQSTOF(void* block, uint32_t length);
void KVAQSTOB();
}
