// The national-language character tables of the PL/I library, exported data: KVAXNLS, the
// tables of four text conventions, and KVAXNLX, the reduction of double-byte characters to
// their single-byte equivalents. The PL/I process block points to both (+0xA0, +0xA4).
#pragma once

#include <cstdint>

#include "rt/abi.h"

#pragma pack(push, 1)
// One entry of KVAXNLS: the tables of one text convention and its characters. The four entries
// are: blank 0x20 with quote 0x27, blank 0x40 with quote 0x7D, blank 0x20 with quote 0x22,
// blank 0x40 with quote 0x7F (the second and fourth in code page 037).
struct NlsEntry {
    const uint8_t* mapping;      // single-byte mapping (upper-casing) table, 256 bytes
    const uint8_t* lead_bytes;   // 256 bytes, 1 marks the first byte of a double-byte character
    const uint8_t* classes;      // 256 character classes
    const uint8_t* double_forms; // the double-byte equivalent of each single byte, 2 bytes each
    uint8_t blank;
    uint8_t double_blank[2];
    uint8_t quote;
    uint8_t double_quotes[4];    // opening, closing
    uint8_t doubled_quote[2];
    uint8_t doubled_double_quotes[8];
    uint8_t comment_delimiters[18];
};
#pragma pack(pop)
RT_LAYOUT_SIZE(NlsEntry, 52);

// For each double-byte character whose first byte is 0x80 or above, at (first byte - 0x80) x
// 256 + second byte: its single-byte equivalent, or 0 when it has none.
struct NlsReduction {
    uint8_t single[128 * 256];
};
RT_LAYOUT_SIZE(NlsReduction, 32768);

extern "C" {
extern const NlsEntry KVAXNLS[4];
extern const NlsReduction KVAXNLX;
}
