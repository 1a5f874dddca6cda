// What the string built-ins share: an operand read from its (address, length, VARYING flag)
// triple, the placing of a result in a fixed or VARYING target, and STRINGRANGE as they raise it.
#pragma once

#include <cstdint>
#include <cstring>

#include "control/raise.h"
#include "rt/descriptors.h"

namespace plrt::builtins {

// A string operand's text. A flag above 0 means the address points at a 16-bit length prefix
// followed by the text; otherwise the length argument counts. A null address or a negative
// length is an empty string, so that no routine reads outside its operands.
struct Text {
    const uint8_t* p;
    int32_t n;
};

inline Text operand(const void* address, int32_t length, int8_t varying) {
    if (!address)
        return {nullptr, 0};
    auto* a = static_cast<const uint8_t*>(address);
    if (varying > 0) {
        uint16_t prefix;
        std::memcpy(&prefix, a, 2);
        return {a + 2, prefix};
    }
    return {a, length > 0 ? length : 0};
}

// The text area of a target: after the prefix when VARYING, whose prefix gets the length
// (in the unit of the string: bytes for characters, characters for GRAPHIC).
inline uint8_t* target_text(void* address, int8_t varying) {
    return static_cast<uint8_t*>(address) + (varying > 0 ? 2 : 0);
}
inline void set_prefix(void* address, int8_t varying, int32_t length) {
    if (varying > 0) {
        uint16_t prefix = static_cast<uint16_t>(length);
        std::memcpy(address, &prefix, 2);
    }
}

// LENGTH of a string by its descriptor's type: NUL-ended types up to their terminator (never
// past the descriptor's length), VARYING types by their prefix (byte-reversed under flag 0x80),
// the others by the descriptor's length. A missing string or descriptor has length 0.
inline int64_t string_length(const void* x, const StringDescriptor* d) {
    if (!x || !d)
        return 0;
    auto* p = static_cast<const uint8_t*>(x);
    switch (d->type) {
    case kStrCharNul: {
        const void* nul = std::memchr(p, 0, d->length);
        return nul ? static_cast<const uint8_t*>(nul) - p : d->length;
    }
    case kStrGraphicNul: {
        uint32_t n = 0;
        while (n < d->length && (p[2 * n] | p[2 * n + 1]))
            ++n;
        return n;
    }
    case kStrCharVarying:
    case kStrBitVarying:
    case kStrGraphicVarying: {
        uint16_t prefix;
        std::memcpy(&prefix, p, 2);
        if (d->flags & kStrPrefixBigEndian)
            prefix = uint16_t(prefix >> 8 | prefix << 8);
        return prefix;
    }
    default:
        return d->length;
    }
}

// STRINGRANGE of a start position out of range; the routine then answers 0.
inline int32_t string_range() {
    raise_condition(kCondStringRange, kFamilyStringRange, kSubcodeLibrary);
    return 0;
}

}  // namespace plrt::builtins
