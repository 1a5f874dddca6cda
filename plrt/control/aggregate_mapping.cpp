// Aggregate mapping for compiled code whose array bounds or member lengths are known only at run
// time: the padding, multipliers and virtual origin of an array descriptor, the offsets and
// lengths of the members of an aligned structure (byte offsets) and of an unaligned one (bit
// offsets), with their dimensioned members and minor structures, overlays, and lengths taken
// from the members' descriptors, the re-basing of member offsets (and of bit offsets), and the
// helper that cuts a VARYING string after its first slash.
//
// A structure is mapped from its mapping description (4-byte items in declaration order) and its
// structure descriptor, walked in parallel: for each item after the major structure a 32-bit
// offset word, then the array descriptor of a dimensioned item, then the 8-byte part of a
// structure or of a member whose length comes from its descriptor. Every product and sum is
// checked: one that leaves the signed 32-bit range raises ERROR (ONCODE 3809) and the mapping
// stops there.
//
// An unaligned structure is mapped in bits. Its alignment masks count bits: 0 for a member that
// may start at any bit (a BIT string), 7 for one that starts at a byte. A fixed length is in
// bytes and counts 8 bits to the byte; a length from a BIT descriptor of a member with mask 0 is
// its number of bits, and any other length from a descriptor counts 8 bits to the byte. Once the
// major structure is mapped every offset word receives the member's offset in bytes, and the
// remaining bits (0-7) go into byte 2 of the member's array descriptor and of its string
// descriptor; the element length, padding, multipliers and virtual origin of a dimensioned item
// with a mask other than 0 are turned into bytes, those of an array of bit-aligned elements stay
// in bits. The lengths written into the structures' 8-byte parts, the start offset and the mask
// that the mapping answers are in bits.
#include <cstring>
#include <vector>

#include "control/conditions.h"
#include "control/raise.h"
#include "plrtlib/services.h"

namespace plrt::control {
namespace {

// Item flags. A structure item has 0x20; 0x10 beside it makes the structure an overlay (0x30),
// whose members all start at its beginning.
enum : uint8_t {
    kItemStructure = 0x20, kItemOverlay = 0x10, kItemDimensioned = 0x40, kItemLengthFromDescriptor = 0x08,
    kItemEnd = 0x80,
};

struct Item {
    uint8_t level, mask, length, flags;
    bool structure() const { return flags & kItemStructure; }
    bool overlay() const { return structure() && (flags & kItemOverlay); }
};

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

bool overflow() {
    raise_condition(kCondError, 249, 9);
    return false;
}

// Padding, multipliers and virtual origin of an array of elements of length L and mask m; the
// array's total length without the last element's padding goes to *total.
bool factor(ArrayDescriptor* a, int64_t length, uint32_t mask, int64_t* total) {
    int64_t p = ((int64_t(mask) + 1) - length) & mask;
    int64_t stride = length + p;
    int64_t sum = 0;
    if (!fits(stride))
        return overflow();
    a->padding = uint8_t(p);
    a->element_length = uint32_t(length);
    for (uint32_t i = a->dimensions; i-- > 0;) {
        ArrayDimension& d = a->dim[i];
        d.multiplier = int32_t(stride);
        sum += int64_t(d.lower) * stride;
        stride *= d.extent;
        if (!fits(sum) || !fits(stride))
            return overflow();
    }
    a->virtual_origin = int32_t(sum);
    *total = stride - p;
    return true;
}

// The length of a member from its string or AREA descriptor (in bits, for a BIT member of an
// unaligned structure that may start at any bit).
int64_t descriptor_length(const uint8_t* part, bool bit_aligned = false) {
    uint32_t l;
    std::memcpy(&l, part + 4, 4);
    int64_t n = l;
    switch (part[1]) {
    case kStrBit: return bit_aligned ? n : (n + 7) / 8;
    case kStrCharacter: return n;
    case kStrCharNul: return n + 1;
    case kStrCharVarying: return n + 2;
    case kStrBitVarying: return (n + 7) / 8 + 2;
    case kStrGraphic: return 2 * n;
    case kStrGraphicVarying: case kStrGraphicNul: return 2 * n + 2;
    default: return n + 16;   // AREA
    }
}

// An open structure or member being mapped.
struct Work {
    const Item* item;
    int32_t* offset_word;       // none for the major structure
    ArrayDescriptor* array;
    uint8_t* part;
    int64_t length = 0;
    int64_t start = 0;
    uint32_t mask = 0;
};

bool merge(Work& m, Work& s) {
    if (s.item->overlay()) {
        *m.offset_word = int32_t(m.start);
        if (m.start + m.length > s.length)
            s.length = m.start + m.length;
        if (!fits(s.length))
            return overflow();
    } else {
        int64_t pad = (m.start - s.start - s.length) & m.mask;
        s.start += pad - (pad & s.mask);
        int64_t r = pad & s.mask;
        int64_t at = s.length + r;
        if (!fits(at) || !fits(at + m.length))
            return overflow();
        *m.offset_word = int32_t(at);
        s.length = at + m.length;
    }
    s.mask |= m.mask;
    return true;
}

// A member or a closed structure: factored when dimensioned, then merged into its parent.
bool finish(Work& w, Work* parent) {
    if (w.array && !factor(w.array, w.length, w.mask, &w.length))
        return false;
    return parent ? merge(w, *parent) : true;
}

bool close_structure(Work& s, Work* parent) {
    uint32_t length = uint32_t(s.length);
    std::memcpy(s.part + 4, &length, 4);
    return finish(s, parent);
}

uint8_t* skip_array(uint8_t* p, Work& w) {
    w.array = reinterpret_cast<ArrayDescriptor*>(p);
    return p + 16 + 12 * w.array->dimensions;
}

// Where an item's offset word, array descriptor and 8-byte part lie in the structure
// descriptor; `next` is where the next item's begin.
struct Places {
    uint8_t* offset_word = nullptr;
    ArrayDescriptor* array = nullptr;
    uint8_t* part = nullptr;
    uint8_t* next = nullptr;
};
Places places_of(const Item* it, bool first, uint8_t* p) {
    Places w;
    if (!first) {
        w.offset_word = p;
        p += 4;
    }
    if (it->flags & kItemDimensioned) {
        w.array = reinterpret_cast<ArrayDescriptor*>(p);
        p += 16 + 12 * w.array->dimensions;
    }
    if (it->structure() || (it->flags & kItemLengthFromDescriptor)) {
        w.part = p;
        p += 8;
    }
    w.next = p;
    return w;
}

// The bit offset of a member in byte 2 of its array descriptor and of its string descriptor.
void set_bit_offset(const Item* it, const Places& w, uint8_t bits) {
    if (w.array)
        w.array->compiler[2] = bits;
    if (w.part && !it->structure())
        w.part[2] = bits;
}

// An unaligned dimensioned item of a mask other than 0: its array in bytes.
void array_to_bytes(ArrayDescriptor* a) {
    a->element_length /= 8;
    a->padding = uint8_t(a->padding / 8);
    a->virtual_origin /= 8;
    for (uint32_t i = 0; i < a->dimensions; ++i)
        a->dim[i].multiplier /= 8;
}

// Adds to each member's offset the offsets of the structures that contain it; in an unaligned
// structure (bits) the offsets are then stored in bytes with their remaining bits.
void propagate(uint8_t* descriptor, const Item* items, bool bits) {
    struct Level {
        uint8_t level;
        int64_t base;
    };
    std::vector<Level> bases;
    uint8_t* p = descriptor;
    for (const Item* it = items; !(it->flags & kItemEnd); ++it) {
        while (!bases.empty() && bases.back().level >= it->level)
            bases.pop_back();
        const Places w = places_of(it, it == items, p);
        p = w.next;
        int64_t at = 0;
        if (w.offset_word) {
            int32_t v;
            std::memcpy(&v, w.offset_word, 4);
            at = v + (bases.empty() ? 0 : bases.back().base);
            v = int32_t(bits ? at / 8 : at);
            std::memcpy(w.offset_word, &v, 4);
            if (bits)
                set_bit_offset(it, w, uint8_t(at % 8));
        }
        if (bits && w.array && it->mask != 0)
            array_to_bytes(w.array);
        if (it->structure())
            bases.push_back({it->level, it == items ? 0 : at});
    }
}

bool map_structure(int32_t* start, int32_t* mask, uint8_t* descriptor, const Item* items, bool bits) {
    std::vector<Work> open;
    uint8_t* p = descriptor;
    for (const Item* it = items; !(it->flags & kItemEnd); ++it) {
        while (!open.empty() && open.back().item->level >= it->level) {
            Work s = open.back();
            open.pop_back();
            if (!close_structure(s, open.empty() ? nullptr : &open.back()))
                return false;
            if (open.empty())
                break;
        }
        Work w{it, nullptr, nullptr, nullptr};
        if (it != items) {
            w.offset_word = reinterpret_cast<int32_t*>(p);
            p += 4;
        }
        if (it->flags & kItemDimensioned)
            p = skip_array(p, w);
        if (it->structure() || (it->flags & kItemLengthFromDescriptor)) {
            w.part = p;
            p += 8;
        }
        if (it->structure()) {
            w.mask = it->mask;
            open.push_back(w);
            continue;
        }
        w.mask = it->mask;
        if (!bits)
            w.length = (it->flags & kItemLengthFromDescriptor) ? descriptor_length(w.part) : it->length;
        else if ((it->flags & kItemLengthFromDescriptor) && it->mask == 0 && w.part[1] == kStrBit)
            w.length = descriptor_length(w.part, true);
        else
            w.length = 8 * ((it->flags & kItemLengthFromDescriptor) ? descriptor_length(w.part) : it->length);
        if (!fits(w.length))
            return overflow();
        if (open.empty())
            return true;   // a lone member is no structure
        if (!finish(w, &open.back()))
            return false;
    }
    Work major{};
    while (!open.empty()) {
        major = open.back();
        open.pop_back();
        if (!close_structure(major, open.empty() ? nullptr : &open.back()))
            return false;
    }
    if (!major.item)
        return true;
    propagate(descriptor, items, bits);
    *start = int32_t(major.start & major.mask);
    *mask = int32_t(major.mask);
    return true;
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

void _KVAPADSA(ArrayDescriptor* array, int32_t mask) {
    int64_t total;
    factor(array, array->element_length, uint32_t(mask), &total);
}

void _KVAPADMA(int32_t* start, int32_t* mask, void* descriptor, const void* mapping) {
    map_structure(start, mask, static_cast<uint8_t*>(descriptor), static_cast<const Item*>(mapping), false);
}

void _KVAPADMU(int32_t* start, int32_t* mask, void* descriptor, const void* mapping) {
    map_structure(start, mask, static_cast<uint8_t*>(descriptor), static_cast<const Item*>(mapping), true);
}

void _KVAPADRA(int32_t delta, void* descriptor, const void* mapping) {
    const auto* items = static_cast<const Item*>(mapping);
    auto* p = static_cast<uint8_t*>(descriptor);
    for (const Item* it = items; !(it->flags & kItemEnd); ++it) {
        const Places w = places_of(it, it == items, p);
        p = w.next;
        if (w.offset_word && it->level > items->level) {
            int32_t v;
            std::memcpy(&v, w.offset_word, 4);
            v -= delta;
            std::memcpy(w.offset_word, &v, 4);
        }
    }
}

void _KVAPADRU(int32_t delta, void* descriptor, const void* mapping, int32_t bit_offset) {
    _KVAPADRA(delta, descriptor, mapping);
    // Every bit offset moves with the first member's: that one becomes bit_offset.
    const auto* items = static_cast<const Item*>(mapping);
    auto* p = static_cast<uint8_t*>(descriptor);
    int32_t first = -1;
    for (const Item* it = items; !(it->flags & kItemEnd); ++it) {
        const Places w = places_of(it, it == items, p);
        p = w.next;
        if (it == items)
            continue;
        const uint8_t* own = w.array ? &w.array->compiler[2] : (w.part && !it->structure()) ? &w.part[2] : nullptr;
        if (first < 0)
            first = own ? *own : 0;
        if (own)
            set_bit_offset(it, w, uint8_t(((bit_offset + *own - first) % 8 + 8) % 8));
    }
}

void _KVAPADRX(void* value, int32_t native_order, int32_t ascii) {
    auto* v = static_cast<uint8_t*>(value);
    uint16_t stored;
    std::memcpy(&stored, v, 2);
    bool native = native_order != 0;
    uint16_t n = native ? stored : uint16_t((stored >> 8) | (stored << 8));
    uint16_t top = n & 0x8000;
    n &= 0x7FFF;
    const uint8_t slash = ascii ? 0x2F : 0x61;
    uint8_t* text = v + 2;
    uint16_t k = 0;
    while (k < n && text[k] != slash)
        ++k;
    uint16_t rest = k < n ? uint16_t(n - k - 1) : 0;
    if (rest)
        std::memmove(text, text + k + 1, rest);
    uint16_t out = uint16_t(rest | top);
    if (!native)
        out = uint16_t((out >> 8) | (out << 8));
    std::memcpy(v, &out, 2);
}

}  // extern "C"
