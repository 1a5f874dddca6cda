// The storage layouts that compiled code shares with the PL/I library: the header in front of
// each generation of a controlled variable, and the AREA with its free chain. Every offset is
// asserted.
#pragma once

#include "rt/abi.h"

// The 16 bytes right before the data of each generation of a controlled variable. The
// variable's anchor holds the data address of its newest generation (0 when it has none).
struct PliGenerationHeader {
    uint32_t zero0;
    uint32_t total;             // data + 16
    void* previous;             // data address of the previous generation, 0 for the first
    uint32_t zero3;
};
RT_LAYOUT_SIZE(PliGenerationHeader, 16);
RT_LAYOUT_AT(PliGenerationHeader, previous, 8);

// The header at the start of an AREA; offsets in the area count from the area's first byte, the
// header included.
struct PliAreaHeader {
    uint8_t flags;              // kAreaChained: the free chain is not empty
    uint8_t reserved[3];
    uint32_t extent;            // the first byte never allocated (16 in an empty area)
    uint32_t first;             // first (largest) element of the free chain
    uint32_t last;              // last (smallest) element of the free chain
};
RT_LAYOUT_SIZE(PliAreaHeader, 16);
RT_LAYOUT_AT(PliAreaHeader, extent, 4);
RT_LAYOUT_AT(PliAreaHeader, first, 8);
RT_LAYOUT_AT(PliAreaHeader, last, 12);

inline constexpr uint8_t kAreaChained = 0x80;
inline constexpr uint32_t kAreaHeaderBytes = 16;
inline constexpr uint32_t kAreaGranule = 8;

// A free element of an AREA, at its offset. Its size is a multiple of 8.
struct PliAreaFreeElement {
    uint32_t size;
    uint32_t next;              // offset of the next (not larger) free element, 0 at the end
};
RT_LAYOUT_SIZE(PliAreaFreeElement, 8);

// The AREA descriptor: its second word is the area's size without the header.
struct PliAreaDescriptor {
    uint32_t compiler;          // not read by the library
    uint32_t size;
};
RT_LAYOUT_SIZE(PliAreaDescriptor, 8);
