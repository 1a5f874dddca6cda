// ALL and ANY over arrays of bit strings: a BOOL reduction that folds every element into the
// target with the 4-bit table compiled code passes (AND for ALL, OR for ANY). Elements are
// fixed-length or BIT VARYING strings on byte boundaries, at a shared bit offset, or unaligned
// fixed-length strings whose multipliers are bit distances. Each fold is one call of the BOOL
// built-in with the element, the target and the table.
//
// The target is written at its own bit offset, and only its bits are: the bits around it in its
// first and last bytes keep their values. A bit offset beyond 7 in an element or target
// descriptor raises ERROR, as a bad array does, and nothing is read or written.
#include <cstring>

#include "builtins/arrays/walk.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

namespace plrt::arrays {
namespace {

// A bit string in storage: the byte of its first bit, that bit's offset from the top, its length.
struct Bits {
    const uint8_t* byte;
    int offset;
    uint32_t length;
};

uint16_t read_prefix(const uint8_t* p, uint8_t flags) {
    return (flags & kStrPrefixBigEndian) ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}
void write_prefix(uint8_t* p, uint8_t flags, uint16_t v) {
    if (flags & kStrPrefixBigEndian) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

class Target {
public:
    Target(uint8_t* address, const StringDescriptor* d, int offset) : d_(d), offset_(offset) {
        varying_ = d->type == kStrBitVarying;
        bits_ = varying_ ? address + 2 : address;
        prefix_ = varying_ ? address : nullptr;
        length_ = varying_ ? read_prefix(address, d->flags) : d->length;
        if (length_ > d->length)
            length_ = d->length;
    }
    // A VARYING target grows to the element's length, at most to its maximum.
    void meet(uint32_t element_length) {
        if (!varying_)
            return;
        uint32_t n = element_length > length_ ? element_length : length_;
        if (n > d_->length)
            n = d_->length;
        length_ = n;
        write_prefix(prefix_, d_->flags, uint16_t(n));
    }
    // target := BOOL(x, y, z) over the target's length, x and y padded with zero bits: one call
    // of the BOOL built-in, which writes the target at its own offset.
    void fold(const Bits& x, const Bits& y, const uint8_t* z) {
        _KVAPBBBO(x.byte, int32_t(x.length), x.offset, y.byte, int32_t(y.length), y.offset, bits_, int32_t(length_),
                  offset_, z, 4, 0);
    }
    Bits bits() const { return {bits_, offset_, length_}; }

private:
    const StringDescriptor* d_;
    int offset_;
    bool varying_;
    uint8_t* bits_;
    uint8_t* prefix_;
    uint32_t length_;
};

void all_any(const void* array, const ArrayDescriptor* ad, const uint8_t* z, bool unaligned, bool keep_offsets,
             void* target, StringDescriptor* td, const uint8_t* not_connected) {
    if (!valid_array(array, ad) || !z || !target || !td)
        return;
    const auto* ed = static_cast<const StringDescriptor*>(ad->element_descriptor());
    if (ed->bit_offset > 7 || td->bit_offset > 7) {
        raise_bad_array();
        return;
    }
    if (ed->length == 0) {
        td->length = 0;
        return;
    }
    const bool varying = ed->type == kStrBitVarying && !unaligned;
    const int element_offset = keep_offsets ? ed->bit_offset : 0;
    Target t(static_cast<uint8_t*>(target), td, keep_offsets ? td->bit_offset : 0);
    auto element = [&](const uint8_t* p, int offset) -> Bits {
        if (varying) {
            uint32_t n = read_prefix(p, ed->flags);
            if (n > ed->length)
                n = ed->length;
            return {p + 2, offset, n};
        }
        return {p, offset, ed->length};
    };
    const auto* first = static_cast<const uint8_t*>(array);
    const Bits e0 = element(first, element_offset);
    t.meet(e0.length);
    t.fold(e0, e0, z);
    const bool nc = not_connected && *not_connected;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    if (unaligned) {
        walk_bits(first, element_offset, ad, nc, [&](const uint8_t* p, int offset, int32_t count) {
            for (int32_t k = 0; k < count; ++k) {
                const Bits e = element(p, offset);
                t.fold(e, t.bits(), z);
                const int32_t position = offset + stride;
                p += position >> 3;
                offset = position & 7;
            }
        });
        return;
    }
    walk(first, ad, nc, [&](const uint8_t* p, int32_t count) {
        for (int32_t k = 0; k < count; ++k, p += stride) {
            const Bits e = element(p, element_offset);
            t.meet(e.length);
            t.fold(e, t.bits(), z);
        }
        return false;
    });
}

}  // namespace
}  // namespace plrt::arrays

extern "C" {

void _KVAPAAHA(const void* array, const ArrayDescriptor* ad, const uint8_t* z, void* target, StringDescriptor* td,
               const uint8_t* not_connected) {
    plrt::arrays::all_any(array, ad, z, false, false, target, td, not_connected);
}

void _KVAPAAHB(const void* array, const ArrayDescriptor* ad, const uint8_t* z, const uint8_t* unaligned, void* target,
               StringDescriptor* td, const uint8_t* not_connected) {
    plrt::arrays::all_any(array, ad, z, unaligned && *unaligned == 1, true, target, td, not_connected);
}

}  // extern "C"
