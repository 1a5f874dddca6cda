// The terminal window of a Glasswork terminal file: a standard frame whose client paints the
// last lines written to the file, kept in the file's line ring. Created, fed and closed on the
// director thread only (requests 0x1003, 0x1005 and 0x1000).
#pragma once

#include <cstdint>

#include "rt/abi.h"

struct TerminalRequest;

// One slot of the ring: width characters follow; a slot takes width + 12 bytes rounded up to
// a multiple of 4.
struct LineSlot {
    LineSlot* next;              // the last slot points back to the first
    int32_t pels;                // text width in pels
    int32_t length;
    char text[1];
};

// Line ring flags.
enum : uint8_t { kRingLineAdded = 0x80, kRingVerticalActive = 0x40, kRingHorizontalActive = 0x20 };

// The line ring: this 136-byte header, then the slots.
struct LineRing {
    uint32_t size;               // bytes of the whole ring
    int32_t capacity;            // line slots
    int32_t width;               // characters per slot
    int32_t in_use;
    int32_t oldest_index;        // 0-based slot number of the oldest line once wrapped
    uint8_t flags;
    uint8_t reserved21[3];
    int32_t longest;             // widest line seen, in pels
    int32_t client_width, client_height;
    int32_t visible_rows, visible_columns;
    int32_t cell_width, cell_height, descender;
    uint32_t presentation_space;
    int32_t font_selected;
    int32_t font_match;
    int32_t background;
    char face_name[8];
    uint32_t vertical_bar;
    int32_t vertical_position, vertical_maximum;
    uint32_t horizontal_bar;
    int32_t horizontal_position, horizontal_maximum;
    LineSlot* oldest;
    LineSlot* newest;
    uint8_t reserved112[24];
};
RT_LAYOUT_SIZE(LineRing, 136);
RT_LAYOUT_AT(LineRing, flags, 20);
RT_LAYOUT_AT(LineRing, presentation_space, 56);
RT_LAYOUT_AT(LineRing, face_name, 72);
RT_LAYOUT_AT(LineRing, oldest, 104);

inline constexpr uint32_t line_slot_bytes(int32_t width) { return (uint32_t(width) + 12 + 3) & ~3u; }
inline constexpr uint32_t line_ring_bytes(int32_t capacity, int32_t width) {
    return sizeof(LineRing) + uint32_t(capacity) * line_slot_bytes(width);
}
// Slot number (1-based, in their order in the block).
LineSlot* line_ring_slot(LineRing* ring, int32_t number);
// Lays out a zeroed block of line_ring_bytes(capacity, width): sizes and the slots' chain.
void line_ring_init(LineRing* ring, int32_t capacity, int32_t width);

// Window class of the client.
inline constexpr const char* kTerminalClass = "_PLI_GWT";
// Message of a line (p1 text address, p2 length in the low 15 bits).
inline constexpr uint32_t kTerminalAddLine = 0x1005;
inline constexpr uint32_t kTerminalClose = 0x1000;

extern "C" {
void KVABWOTO(TerminalRequest* request);
uint32_t GWTWINPROC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2);
}
