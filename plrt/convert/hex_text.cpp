// KVAPCIHA and KVAPHIHA: hexadecimal digit text to bytes, for the hexadecimal bit-string
// constants ('...'X) of list-directed input. The digits are taken in pairs, the first the high
// half of a byte; an odd last digit gives a byte whose low half is 0. A character that is not
// a hexadecimal digit raises CONVERSION (subcode 33, ONCHAR that character); when the raise
// returns it counts as the digit F.
#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/stream_conversion.h"

namespace plrt::convert {
namespace {

inline constexpr uint8_t kSubcodeHexDigit = 33;
inline constexpr uint8_t kNotHex = 0xFF;

template <class C>
constexpr uint8_t hex_value(uint8_t c) {
    if (is_digit<C>(c))
        return uint8_t(digit_value<C>(c));
    if constexpr (C::kHost) {
        if (c >= 0xC1 && c <= 0xC6)
            return uint8_t(c - 0xC1 + 10);
        if (c >= 0x81 && c <= 0x86)
            return uint8_t(c - 0x81 + 10);
    } else {
        if (c >= 'A' && c <= 'F')
            return uint8_t(c - 'A' + 10);
        if (c >= 'a' && c <= 'f')
            return uint8_t(c - 'a' + 10);
    }
    return kNotHex;
}

template <class C>
void hex_to_bytes(const uint32_t* args, const RetryPoint* retry) {
    const Text t = locate_text(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[2]));
    auto* out = reinterpret_cast<uint8_t*>(args[3]);
    PliConditionBlock* b = current_condition_block();
    conversion_setup(b, t.start, t.length, retry);
    for (uint32_t i = 0; i < t.length; i += 2) {
        uint8_t high = hex_value<C>(t.start[i]);
        if (high == kNotHex)
            conversion_raise(b, t.start + i, kSubcodeHexDigit);
        uint8_t byte;
        if (i + 1 == t.length) {
            byte = uint8_t((high & 0x0F) << 4);
        } else {
            const uint8_t low = hex_value<C>(t.start[i + 1]);
            if (low == kNotHex)
                conversion_raise(b, t.start + i + 1, kSubcodeHexDigit);
            byte = low == kNotHex ? 0xFF : uint8_t((high & 0x0F) << 4 | low);
        }
        *out++ = byte;
    }
    conversion_end(b);
}

}  // namespace
}  // namespace plrt::convert

extern "C" {
__attribute__((visibility("hidden"))) void convert_iha_native_body(const uint32_t* a, const plrt::convert::RetryPoint* r, int) {
    plrt::convert::hex_to_bytes<plrt::convert::NativeChars>(a, r);
}
__attribute__((visibility("hidden"))) void convert_iha_host_body(const uint32_t* a, const plrt::convert::RetryPoint* r, int) {
    plrt::convert::hex_to_bytes<plrt::convert::HostChars>(a, r);
}
}
