// MIN, MAX and SIGN of real FIXED DECIMAL values, read straight from their packed bytes: MIN and
// MAX copy one operand unchanged into the target, SIGN looks at the digits and the sign nibble.
// A value of precision p takes (p + 2) / 2 bytes, the sign in the low nibble of the last one.
#include <cstring>

#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

// The bytes of a packed value of precision p; none for a precision below 0, so that a bad
// precision never reads before the operand or copies a negative length.
int packed_bytes(int16_t p) { return p < 0 ? 0 : (p + 2) / 2; }

// The sign nibbles B and D are negative; A, C, E and F (and any other nibble) are not. The low
// bit alone would also take F, the positive sign the conversions write, for a negative one.
bool negative(const uint8_t* x, int n) {
    const int sign = x[n - 1] & 0x0F;
    return sign == 0x0B || sign == 0x0D;
}

// The smaller (want_min) or the larger value of a and b. Of two values of one sign the byte
// strings order the magnitudes (digits first, the sign nibble last): a greater string is a
// larger non-negative value and a more negative one. Of two values of different signs the
// negative one is the smaller, a negative zero included.
void pick(const uint8_t* a, const uint8_t* b, uint8_t* target, int16_t p, bool want_min) {
    const int n = packed_bytes(p);
    if (n == 0)
        return;
    const bool na = negative(a, n), nb = negative(b, n);
    const uint8_t* smaller;
    if (na != nb) {
        smaller = na ? a : b;
    } else {
        const bool a_greater = std::memcmp(a, b, size_t(n)) > 0;
        smaller = (a_greater != na) ? b : a;
    }
    const uint8_t* chosen = want_min ? smaller : (smaller == a ? b : a);
    std::memmove(target, chosen, size_t(n));
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

void _KVAPMPMN(const void* a, const void* b, void* target, int16_t p) {
    pick(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), static_cast<uint8_t*>(target), p, true);
}

void _KVAPMPMX(const void* a, const void* b, void* target, int16_t p) {
    pick(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), static_cast<uint8_t*>(target), p, false);
}

int32_t _KVAPMPSI(const void* x, int16_t p) {
    auto* v = static_cast<const uint8_t*>(x);
    const int n = packed_bytes(p);
    if (n == 0)
        return 0;
    // Zero when every digit nibble is 0, whatever the sign nibble.
    bool zero = (v[n - 1] & 0xF0) == 0;
    for (int i = 0; zero && i < n - 1; ++i)
        zero = v[i] == 0;
    if (zero)
        return 0;
    return negative(v, n) ? -1 : 1;
}

}  // extern "C"
