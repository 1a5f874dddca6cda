// The bit-string move _KVAPCBBA (exported in the host family as _KVAPHBBA: it has no character
// constants, so both tables reach the one routine), the library's general bit mover, and the
// byte reversals of compiled code.
#include <cstring>

#include "control/condition_block.h"
#include "convert/operands.h"
#include "convert/string_forms.h"

namespace plrt::convert {

// Brings either kind of bit string to one form: address, first bit within that byte (0 to 7) and
// bit count. A varying string's bits start after its two-byte length prefix, and a prefix above
// the declared maximum counts as that maximum.
Bits bit_source(const void* source, const StringDescriptor* sd) {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    if (sd->type == kStrBitVarying) {
        uint32_t n = read_prefix(p, sd);
        return {p + 2, uint32_t(sd->bit_offset & 7), n < sd->length ? n : sd->length};
    }
    return {p, uint32_t(sd->bit_offset & 7), sd->length};
}

namespace {

// The source bits that fall into target byte j (from 0) when the target's bit positions are the
// source's shifted by d = o - s (-7 to 7); source bytes beyond its `count` bytes read as 0.
inline uint8_t aligned_byte(const uint8_t* from, uint32_t count, uint32_t j, int d) {
    const int64_t a = int64_t(j) * 8 - d;  // source bit position of the byte's first bit
    // Only byte 0 with d > 0 comes here: with o = 5 and s = 2, a is -3 and the source byte moves
    // right by 3.
    if (a < 0)
        return uint8_t(from[0] >> -a);
    const uint32_t k = uint32_t(a >> 3), r = uint32_t(a & 7);
    uint32_t v = uint32_t(from[k]) << r;
    // The bound keeps the read inside the source when its last bits end in byte k.
    if (r && k + 1 < count)
        v |= from[k + 1] >> (8 - r);
    return uint8_t(v);
}

inline void merge(uint8_t* at, uint8_t value, uint8_t mask) { *at = uint8_t((*at & ~mask) | (value & mask)); }

}  // namespace

// Both offsets must be 0 to 7, and the areas may overlap. Target bits outside the n moved keep
// their values: o = 5, n = 6 touches m = 2 bytes, under masks 0x07 and 0xE0.
void move_bits(uint8_t* to, uint32_t o, const uint8_t* from, uint32_t s, uint32_t n) {
    if (n == 0)
        return;
    const uint32_t m = uint32_t((uint64_t(n) + o + 7) / 8);
    const uint32_t count = uint32_t((uint64_t(n) + s + 7) / 8);
    const int d = int(o) - int(s);
    const uint8_t first_mask = uint8_t(0xFF >> o);
    const uint32_t tail = uint32_t((uint64_t(n) + o) % 8);
    const uint8_t last_mask = tail ? uint8_t(0xFF << (8 - tail)) : 0xFF;
    // One byte holds both ends, so both masks apply at once.
    if (m == 1) {
        merge(to, aligned_byte(from, count, 0, d), uint8_t(first_mask & last_mask));
        return;
    }
    auto put = [&](uint32_t j) {
        const uint8_t v = aligned_byte(from, count, j, d);
        if (j == 0)
            merge(to, v, first_mask);
        else if (j == m - 1)
            merge(to + j, v, last_mask);
        else
            to[j] = v;
    };
    // The order ensures that no source byte is overwritten before its last read. At equal
    // addresses with o > s, byte j still needs source byte j - 1, so the bytes go from last to
    // first.
    if (to < from || (to == from && o <= s)) {
        for (uint32_t j = 0; j < m; ++j)
            put(j);
    } else {
        for (uint32_t j = m; j-- > 0;)
            put(j);
    }
}

void clear_bits(uint8_t* to, uint32_t o, uint32_t n) {
    // Nothing to clear may mean that `to` is already one past the target, so it must not be
    // touched.
    if (n == 0)
        return;
    const uint32_t m = uint32_t((uint64_t(n) + o + 7) / 8);
    const uint32_t tail = uint32_t((uint64_t(n) + o) % 8);
    const uint8_t first_mask = uint8_t(0xFF >> o);
    const uint8_t last_mask = tail ? uint8_t(0xFF << (8 - tail)) : 0xFF;
    if (m == 1) {
        to[0] &= uint8_t(~(first_mask & last_mask));
        return;
    }
    to[0] &= uint8_t(~first_mask);
    if (m > 2)
        std::memset(to + 1, 0, m - 2);
    to[m - 1] &= uint8_t(~last_mask);
}

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {

void _KVAPCBBA(const void* source, const void*, const StringDescriptor* sd, void* target, const void*,
               const StringDescriptor* td) {
    if (!usable(source, sd, kBitStrings) || !usable(target, td, kBitStrings))
        return;
    const Bits from = bit_source(source, sd);
    uint8_t* t = static_cast<uint8_t*>(target);
    const bool varying = td->type == kStrBitVarying;
    uint8_t* data = varying ? t + 2 : t;
    const uint32_t o = td->bit_offset & 7;
    uint32_t n = from.length;
    // Excess bits are dropped from the right, after the condition is raised.
    if (n > td->length) {
        raise_stringsize();
        n = td->length;
    }
    // The same test as in move_bits. When the bits move up, the target's prefix may lie over
    // source bits, so it is written only after the move.
    const bool forward = data < from.data || (data == from.data && o <= from.offset);
    if (varying && forward)
        write_prefix(t, td, n);
    move_bits(data, o, from.data, from.offset, n);
    if (varying && !forward)
        write_prefix(t, td, n);
    // A fixed target is padded with zero bits, after the move because they may overlap the source.
    // With o = 3, n = 7 and length 12, clearing starts at byte 1, bit 2, for 5 bits.
    if (!varying)
        clear_bits(data + (o + n) / 8, (o + n) % 8, td->length - n);
}

void _KVAPHBBA(const void* source, const void* st, const StringDescriptor* sd, void* target, const void* tt,
               const StringDescriptor* td) __attribute__((alias("_KVAPCBBA")));

uint16_t _KVA2UREV(uint16_t v) { return __builtin_bswap16(v); }
int16_t _KVA2IREV(int16_t v) { return int16_t(__builtin_bswap16(uint16_t(v))); }
uint32_t _KVA4UREV(uint32_t v) { return __builtin_bswap32(v); }
int32_t _KVA4IREV(int32_t v) { return int32_t(__builtin_bswap32(uint32_t(v))); }

}  // extern "C"
