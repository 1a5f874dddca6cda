// Heap formats: segment records and element headers of the core's heaps.
#pragma once

#include "rt/abi.h"

inline constexpr int kHeapClasses = 28;       // class k holds elements of 2^(k+4) bytes
inline constexpr int kHeapThread = -2;
inline constexpr int kHeapLibrary = -1;
inline constexpr int kHeapUser = 0;
inline constexpr int kHeapLastId = 64;        // accepted by get and free, never created

struct SegmentRecord {
    uint8_t* base;
    uint8_t* next_free;
    uint8_t* end;                  // base + size
    uint32_t size;
    uint32_t increment;            // size of the next segment
    SegmentRecord* next;           // 0 at the last segment
};
RT_LAYOUT_SIZE(SegmentRecord, 24);
RT_LAYOUT_AT(SegmentRecord, increment, 16);
RT_LAYOUT_AT(SegmentRecord, next, 20);

inline constexpr uint8_t kElementMarker = 0xA5;

// The 8 bytes before every address a heap hands out. On a free list the first word links
// to the next free element and marker and heap id are 0.
struct ElementHeader {
    uint32_t requested_size;
    uint8_t size_class;
    uint8_t marker;
    int8_t heap_id;
    uint8_t reserved;
};
RT_LAYOUT_SIZE(ElementHeader, 8);
