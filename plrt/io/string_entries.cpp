// The string-to-string conversion entries that stream output uses, native and host twins:
// _KVAPCCCA / _KVAPHCCA (CHARACTER to CHARACTER: a move with blank padding or truncation) and
// _KVAPCBCA / _KVAPHBCA (BIT to CHARACTER: one digit '0' or '1' per bit from the left). The host
// twins write EBCDIC digits and blanks. STRINGSIZE (7, 8, 32) when the source does not fit; the
// part that fits is kept.
#include "io/io.h"

using namespace plrt;
using namespace plrt::io;

namespace {

uint32_t prefix_of(const uint8_t* p, const StringDescriptor* d) {
    return (d->flags & kStrPrefixBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
}

void store_prefix(uint8_t* p, const StringDescriptor* d, uint32_t n) {
    if (d->flags & kStrPrefixBigEndian) {
        p[0] = uint8_t(n >> 8);
        p[1] = uint8_t(n);
    } else {
        p[0] = uint8_t(n);
        p[1] = uint8_t(n >> 8);
    }
}

// The characters of a CHARACTER source and their number.
const uint8_t* character_source(const void* source, const StringDescriptor* d, uint32_t* n) {
    const auto* p = static_cast<const uint8_t*>(source);
    switch (d->type) {
    case kStrCharVarying: *n = prefix_of(p, d); return p + 2;
    case kStrCharNul: *n = uint32_t(strnlen(reinterpret_cast<const char*>(p), d->length)); return p;
    default: *n = d->length; return p;
    }
}

// Where a CHARACTER target's characters go, after writing its prefix or terminator for n.
uint8_t* character_target(void* target, const StringDescriptor* d, uint32_t n) {
    auto* p = static_cast<uint8_t*>(target);
    if (d->type == kStrCharVarying) {
        store_prefix(p, d, n);
        return p + 2;
    }
    if (d->type == kStrCharNul)
        p[n] = 0;
    return p;
}

void character_to_character(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td,
                            uint8_t blank) {
    uint32_t n;
    const uint8_t* from = character_source(source, sd, &n);
    const uint32_t limit = td->length;
    if (n > limit) {
        plrt::io::raise(kCondStringSize, 8, 32);
        n = limit;
    }
    uint8_t* to = character_target(target, td, n);
    std::memmove(to, from, n);
    if (td->type == kStrCharacter && n < limit)
        std::memset(to + n, blank, limit - n);
}

void bit_to_character(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td,
                      uint8_t zero, uint8_t blank) {
    const auto* p = static_cast<const uint8_t*>(source);
    uint32_t n = sd->length;
    if (sd->type == kStrBitVarying) {
        n = prefix_of(p, sd);
        p += 2;
    }
    const uint32_t offset = sd->bit_offset & 7;
    const uint32_t limit = td->length;
    if (n > limit) {
        plrt::io::raise(kCondStringSize, 8, 32);
        n = limit;
    }
    uint8_t* to = character_target(target, td, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bit = offset + i;
        to[i] = uint8_t(zero + ((p[bit >> 3] >> (7 - (bit & 7))) & 1));
    }
    if (td->type == kStrCharacter && n < limit)
        std::memset(to + n, blank, limit - n);
}

}  // namespace

extern "C" {

void _KVAPCCCA(const void* source, const void*, const StringDescriptor* sd, void* target, const void*,
               const StringDescriptor* td) {
    character_to_character(source, sd, target, td, convert::NativeChars::blank);
}

void _KVAPHCCA(const void* source, const void*, const StringDescriptor* sd, void* target, const void*,
               const StringDescriptor* td) {
    character_to_character(source, sd, target, td, convert::HostChars::blank);
}

void _KVAPCBCA(const void* source, const void*, const StringDescriptor* sd, void* target, const void*,
               const StringDescriptor* td) {
    bit_to_character(source, sd, target, td, '0', 0x20);
}

void _KVAPHBCA(const void* source, const void*, const StringDescriptor* sd, void* target, const void*,
               const StringDescriptor* td) {
    bit_to_character(source, sd, target, td, 0xF0, 0x40);
}

}  // extern "C"
