// The compiled caller of a picture conversion, built as library code is (-O2 -fPIC): it analyses
// the picture at run time, keeps values in its callee-saved registers across the call of
// _KVAPCMPD (numeric PICTURE to FIXED DECIMAL), which a CONVERSION retry restarts inside, and
// checks them after the call.
#include <cstdint>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

extern "C" {
__attribute__((visibility("hidden"))) uint8_t picture_target[4];
__attribute__((visibility("hidden"))) volatile uint32_t picture_salt = 0x9E3779B9u;
}

namespace {
uint32_t mix(uint32_t s, uint32_t k) { return (s ^ k) * (s | 1u) + (s >> 7); }
}  // namespace

// 1 when the four values held across the conversion came back intact.
extern "C" int checked_picture_conversion(const char* image) {
    static const char kPicture[] = "$$$,$$9V.99CR";
    uint8_t picture[64];
    _KVAPBPIC(kPicture, sizeof kPicture - 1, picture, 31);
    const ArithDescriptor target{kTypeFixedDecimal, kArithDecimal, 7, 130};
    const uint32_t s = picture_salt;
    uint32_t a = mix(s, 0x1111u), b = mix(s, 0x2222u), c = mix(s, 0x3333u), d = mix(s, 0x4444u);
    __asm__ volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    _KVAPCMPD(image, reinterpret_cast<const ArithDescriptor*>(picture), picture_target, &target);
    __asm__ volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    const uint32_t t = picture_salt;
    return a == mix(t, 0x1111u) && b == mix(t, 0x2222u) && c == mix(t, 0x3333u) && d == mix(t, 0x4444u);
}
