// Internal workers of the string conversions (not exported): the length prefix of VARYING
// strings, the extent of a string operand in its own unit, the bit mover, and the writing of a
// CHARACTER or GRAPHIC target by its string type.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

namespace plrt::convert {

inline uint32_t read_prefix(const void* at, const StringDescriptor* d) {
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return (d->flags & kStrPrefixBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
}
inline void write_prefix(void* at, const StringDescriptor* d, uint32_t n) {
    uint8_t* p = static_cast<uint8_t*>(at);
    p[(d->flags & kStrPrefixBigEndian) ? 0 : 1] = uint8_t(n >> 8);
    p[(d->flags & kStrPrefixBigEndian) ? 1 : 0] = uint8_t(n);
}

// A bit string operand: its first data byte, the bit offset of its first bit, and its length in
// bits. A BIT VARYING source's current length is its prefix, taken at most as its maximum (the
// descriptor's length), so that a damaged prefix never makes a read beyond the string.
struct Bits {
    const uint8_t* data;
    uint32_t offset;
    uint32_t length;
};
Bits bit_source(const void* source, const StringDescriptor* sd);

// Copies n bits from bit s of `from` to bit o of `to`, overlap-safe: from the first byte on when
// the target does not begin after the source, else from the last byte back. Bits of the target
// bytes outside the n bits keep their values; no byte beyond either string is read or written.
void move_bits(uint8_t* to, uint32_t o, const uint8_t* from, uint32_t s, uint32_t n);
// Clears n bits from bit o of `to`.
void clear_bits(uint8_t* to, uint32_t o, uint32_t n);

// A GRAPHIC operand's double-byte characters: type 11 its prefix (at most its maximum), type 10
// up to its first two-byte zero within its length, else its length.
struct Graphic {
    const uint8_t* data;
    uint32_t length;  // characters
};
Graphic graphic_source(const void* source, const StringDescriptor* sd);

// Where n units (bytes, or double-byte characters when unit is 2) go in a CHARACTER or GRAPHIC
// target, after its prefix or terminator for n has been written; a fixed target is padded by
// the caller.
uint8_t* string_target(void* target, const StringDescriptor* td, uint32_t n, int unit);

}  // namespace plrt::convert

extern "C" {
// The character PICTURE check of a text assigned to a character PICTURE target (retry shell
// around its body): text, its descriptor, target, picture descriptor, target descriptor, and an
// argument that is not read.
void KVAPCZCQ(const void* text, const StringDescriptor* sd, void* target, const void* picture,
              const StringDescriptor* td, const void* unused);
void KVAPHZCQ(const void* text, const StringDescriptor* sd, void* target, const void* picture,
              const StringDescriptor* td, const void* unused);
}
