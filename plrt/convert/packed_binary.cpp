// Packed and zoned digits to and from 16- and 32-bit binary integers: the decimal engine's
// binary operands and its subscripts.
#include <cstring>

#include "convert/packed_arithmetic.h"

namespace plrt::decimal {
namespace {

constexpr int kInvalid = 907;

// Stores the kept digits' value: 16-bit below 5 target digits (modulo 10,000), else 32-bit.
int store_binary(void* out, int b, uint32_t magnitude, bool negative) {
    if (b < 5) {
        int16_t v = int16_t(magnitude % 10000);
        v = negative ? int16_t(-v) : v;
        std::memcpy(out, &v, 2);
    } else {
        uint32_t v = negative ? 0u - magnitude : magnitude;
        std::memcpy(out, &v, 4);
    }
    return 0;
}

int invalid(void* out, int b) {
    store_binary(out, b, 0, false);
    return kInvalid;
}

// Accumulates the digits with index [max(c, 0), min(a, b + c)) counted from the units digit;
// digit(i) gives digit i (0 = units). c < 0 appends -c zero digits, keeping 9 low digits.
template <typename Digit>
uint32_t accumulate(int a, int b, int c, Digit digit) {
    int low = c > 0 ? c : 0;
    int high = b + c < a ? b + c : a;
    uint32_t v = 0;
    for (int i = high - 1; i >= low; --i)
        v = v * 10 + uint32_t(digit(i));
    if (c < 0) {
        for (int i = 0; i < -c; ++i)
            v = (v % 100000000u) * 10;
    }
    return v;
}

}  // namespace

int KVAPDD2B(const uint8_t* packed, void* out, int a, int b, int c) {
    // a digits in a / 2 + 1 bytes; digit i (from the units) sits at nibble i + 1 from the end.
    int bytes = a / 2 + 1;
    const uint8_t* last = packed + bytes - 1;
    uint8_t sign = *last & 0x0F;
    if (sign <= 9)
        return invalid(out, b);
    for (int i = 0; i < bytes - 1; ++i)
        if (kByteTables.check[packed[i]] & 0x80)
            return invalid(out, b);
    if ((*last >> 4) > 9)
        return invalid(out, b);
    if (c >= a)
        return store_binary(out, b, 0, false);
    auto digit = [last](int i) {
        int q = i + 1;
        uint8_t byte = last[-(q / 2)];
        return (q & 1) ? byte >> 4 : byte & 0x0F;
    };
    return store_binary(out, b, accumulate(a, b, c, digit), is_negative_sign(sign));
}

int KVAPDA2B(const uint8_t* zoned, void* out, int a, int b, int c) {
    if (a <= 0)
        return invalid(out, b);
    uint8_t zone = zoned[a - 1] >> 4;
    if (zone != 3 && zone != 5)
        return invalid(out, b);
    for (int i = 0; i < a; ++i)
        if ((zoned[i] & 0x0F) > 9)
            return invalid(out, b);
    if (c >= a)
        return store_binary(out, b, 0, false);
    auto digit = [zoned, a](int i) { return zoned[a - 1 - i] & 0x0F; };
    return store_binary(out, b, accumulate(a, b, c, digit), zone == 5);
}

void KVAPDB2D(const void* binary, uint8_t* out, int q, int t, int n) {
    int32_t value;
    if (q < 5) {
        int16_t v16;
        std::memcpy(&v16, binary, 2);
        value = v16;
    } else {
        std::memcpy(&value, binary, 4);
    }
    bool negative = value < 0;
    uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
    int bytes = t / 2 + 1;
    std::memset(out, 0, bytes);
    int zeros = 0;
    if (n > 0) {
        for (int i = 0; i < n && magnitude; ++i)
            magnitude /= 10;
    } else {
        zeros = -n;
    }
    // Digit k of the target (from the units) is nibble k + 1 from the end.
    bool any = false;
    for (int k = 0; k < t; ++k) {
        int d;
        if (k < zeros) {
            d = 0;
        } else {
            d = int(magnitude % 10);
            magnitude /= 10;
        }
        if (d) {
            any = true;
            int pos = k + 1;
            uint8_t& byte = out[bytes - 1 - pos / 2];
            byte = uint8_t((pos & 1) ? (byte | d << 4) : (byte | d));
        }
        if (k >= zeros && magnitude == 0)
            break;
    }
    out[bytes - 1] = uint8_t((out[bytes - 1] & 0xF0) | (negative && any ? 0x0D : 0x0C));
}

}  // namespace plrt::decimal
