// The compiled caller of a conversion entry, built as library code is (-O2 -fPIC): it keeps
// values in its callee-saved registers (EBX as its GOT pointer) across the call of the entry
// (_KVAPCCAA; _KVAPCCBA into BIT(4) or _KVAPCGAA of a GRAPHIC text, as convert_kind says), which
// a CONVERSION retry restarts, and checks them after the call.
#include <cstdint>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

extern "C" {
__attribute__((visibility("hidden"))) uint8_t convert_target[8];
__attribute__((visibility("hidden"))) volatile uint32_t convert_salt = 0x9E3779B9u;
__attribute__((visibility("hidden"))) int convert_kind = 0;  // 0 text, 1 text to BIT(4), 2 GRAPHIC text
}

namespace {
const uint8_t kCharacterType[2] = {kTypeCharacter, 0};

uint32_t mix(uint32_t s, uint32_t k) { return (s ^ k) * (s | 1u) + (s >> 7); }
}  // namespace

// 1 when the four values held across the conversion came back intact.
extern "C" int checked_conversion(char* text, const ArithDescriptor* target) {
    uint32_t length = 0;
    while (text[length])
        ++length;
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, length};
    const uint32_t s = convert_salt;
    uint32_t a = mix(s, 0x1111u), b = mix(s, 0x2222u), c = mix(s, 0x3333u), d = mix(s, 0x4444u);
    // Opaque: the values must be held across the call, not computed again after it.
    __asm__ volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    if (convert_kind == 1) {
        const StringDescriptor bits{kDescriptorString, kStrBit, 0, 0, 4};
        _KVAPCCBA(text, kCharacterType, &sd, convert_target, nullptr, &bits);
    } else if (convert_kind == 2) {
        const StringDescriptor graphic{kDescriptorString, kStrGraphic, 0, 0, length / 2};
        _KVAPCGAA(text, nullptr, &graphic, convert_target, target);
    } else {
        _KVAPCCAA(text, kCharacterType, &sd, convert_target, target);
    }
    __asm__ volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    const uint32_t t = convert_salt;
    return a == mix(t, 0x1111u) && b == mix(t, 0x2222u) && c == mix(t, 0x3333u) && d == mix(t, 0x4444u);
}
