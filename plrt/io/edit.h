// What EDIT-directed GET and PUT share: the format item records that compiled code lays in its
// format lists (and that the conversion entries read in place of a type record), the stepping
// of format lists, the two item drivers and the item routines of every data format item.
#pragma once

#include "io/io.h"

namespace plrt::io::edit {

// Item codes (byte 0 of a format item).
enum : uint8_t {
    kItemFE = 0x50, kItemPicture = 0x54, kItemString = 0x58, kItemComplex = 0x5C, kItemX = 0x60,
    kItemColumn = 0x64, kItemSkip = 0x68, kItemLine = 0x6C, kItemPage = 0x70, kItemRestOfLine = 0x74,
};
// Item flags (byte 1). 0x01: no width was given (the output driver computes one); on the part
// items of a C item it marks them as parts. 0x08 on an F/E item: E. Sub-kind of a 0x58 item.
enum : uint8_t {
    kItemNoWidth = 0x01, kItemPart = 0x01, kItemIsE = 0x08,
    kKindMask = 0xC0, kKindA = 0x00, kKindB = 0x40, kKindCharPicture = 0x80, kKindG = 0xC0,
};

inline int16_t width_of(const void* item) {
    int16_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(item) + 2, 2);
    return w;
}
inline void set_width(void* item, int32_t w) {
    const int16_t v = int16_t(w);
    std::memcpy(static_cast<uint8_t*>(item) + 2, &v, 2);
}

// Bytes of a format item: F/E 6, numeric P 12 + items, A/B/G 4, character picture 6 + w,
// C 4 + two part items (the second at an even offset), X and control items 4, line item 2.
uint32_t item_length(const uint8_t* item);
// Bytes of one part item of a C item (its first part starts at +4).
inline uint32_t part_length(const uint8_t* part) { return part[0] == kItemPicture ? 12u + part[8] : 6u; }
inline uint32_t second_part_offset(const uint8_t* part) { return 4 + ((part_length(part) + 1) & ~1u); }

// The largest format item that stepping resolves into its scratch area (a computed numeric
// picture item, a C item expanded with two of them); longer items are used in place.
inline constexpr uint32_t kResolvedItemSize = 4 + 2 * (12 + 256) + 8;

// Steps the statement's format list to its next data format item, performing the control
// items met on the way; the item becomes the statement's current format item. `scratch`
// (kResolvedItemSize bytes, the caller's) receives a computed or expanded item. False (after
// the ERROR) when the list yields no data format item: the data item is not transmitted.
bool step_format(void* request, StreamStatementBlock* s, uint8_t* scratch);
// Releases the format frames pushed for groups and remote formats down to the base frame.
void release_frames(StreamStatementBlock* s);

// The field width of an item without one (output), by the source's type: a string's current
// length; for B from a number the bits of its integer part (at most 31); for other items a
// picture's image length or the digits, sign, point and exponent of the value's list form.
int32_t default_width(const uint8_t* item, const void* source, const void* type, const StringDescriptor* sd);

// The stream character set of a statement: host (EBCDIC) or native.
inline bool stream_host(const StreamStatementBlock* s) {
    if (s->statement_flags & kStmtString)
        return s->string_descriptor && (s->string_descriptor->flags & kStrHost);
    return is_host(*s->fcb);
}

// The current length and data of a string value.
const uint8_t* string_value(const void* data, const StringDescriptor* d, uint32_t* n);

}  // namespace plrt::io::edit

extern "C" {
// The item drivers, called by the dispatchers once per data item (assembly shells that own
// the item's CONVERSION retry point, plrt/io/edit_entry.S).
void KVABSEDA(void* request);
void KVABSEDB(void* request);

// The item routines; each takes the statement block with the field and data triples set.
void KVABSFIA(StreamStatementBlock* s);  // F, E input
void KVABSFOA(StreamStatementBlock* s);  // F, E output
void KVABSPIA(StreamStatementBlock* s);  // numeric picture input
void KVABSPOA(StreamStatementBlock* s);  // numeric picture output
void KVABSCIA(StreamStatementBlock* s);  // complex input
void KVABSCOA(StreamStatementBlock* s);  // complex output
void KVABSAIA(StreamStatementBlock* s);  // A, B, G, character picture input
void KVABSAOA(StreamStatementBlock* s);  // A, G output
void KVABSBOA(StreamStatementBlock* s);  // B, character picture output
void KVABSRIA(StreamStatementBlock* s);  // line item input
void KVABSROA(StreamStatementBlock* s);  // line item output
}
