// The GRAPHIC-string built-ins: concatenation, comparison padded with the graphic blank, COPY,
// the length of a zero-ended graphic string, INDEX, TALLY, REVERSE, VERIFY and SEARCH. Lengths
// count characters of two bytes each; a character compares as its two unsigned bytes, first byte
// first. The start positions follow the character forms: a start just past the end finds
// nothing, and raises no condition.
#include <cstring>

#include "builtins/strings.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

const uint8_t kGraphicBlank[2] = {0x81, 0x40};

// The longest string a 16-bit prefix can count, and so the furthest a zero-ended string is read.
constexpr int32_t kMaxGraphic = 32767;

const uint8_t* ch(Text x, int32_t i) { return x.p + 2 * i; }

bool equal_at(Text x, int32_t i, Text y) { return std::memcmp(ch(x, i), y.p, size_t(2 * y.n)) == 0; }

int32_t find(Text x, Text y, int32_t start) {
    if (y.n == 0)
        return 0;
    for (int32_t i = start - 1; x.n - i >= y.n; ++i)
        if (equal_at(x, i, y))
            return i + 1;
    return 0;
}

bool in_set(const uint8_t* c, Text set) {
    for (int32_t k = 0; k < set.n; ++k)
        if (std::memcmp(c, ch(set, k), 2) == 0)
            return true;
    return false;
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

void _KVAPBGCC(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, void* target,
               int32_t tmax, int8_t tv) {
    Text a = operand(x, xl, xv), b = operand(y, yl, yv);
    int32_t max = tmax > 0 ? tmax : 0;
    int32_t na = a.n < max ? a.n : max;
    int32_t nb = b.n < max - na ? b.n : max - na;
    uint8_t* out = target_text(target, tv);
    std::memmove(out, a.p, size_t(2 * na));
    std::memmove(out + 2 * na, b.p, size_t(2 * nb));
    set_prefix(target, tv, na + nb);
}

int32_t _KVAPBGCM(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv) {
    Text a = operand(x, xl, xv), b = operand(y, yl, yv);
    int32_t n = a.n > b.n ? a.n : b.n;
    for (int32_t i = 0; i < n; ++i) {
        int c = std::memcmp(i < a.n ? ch(a, i) : kGraphicBlank, i < b.n ? ch(b, i) : kGraphicBlank, 2);
        if (c)
            return c > 0 ? 1 : -1;
    }
    return 0;
}

void _KVAPBGCY(const void* x, int32_t xl, int8_t xv, int32_t n, void* target, int32_t, int8_t tv) {
    Text a = operand(x, xl, xv);
    if (n < 0)
        n = 0;
    uint8_t* out = target_text(target, tv);
    for (int32_t i = 0; i < n && a.n; ++i)
        std::memcpy(out + 2 * size_t(i) * size_t(a.n), a.p, size_t(2 * a.n));
    set_prefix(target, tv, n * a.n);
}

int32_t _KVAPBGCL(const void* address) {
    if (!address)
        return 0;
    auto* p = static_cast<const uint8_t*>(address);
    int32_t n = 0;
    while (n < kMaxGraphic && (p[2 * n] | p[2 * n + 1]))
        ++n;
    return n;
}

int32_t _KVAPBGIX(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start) {
    Text a = operand(x, xl, xv);
    if (start < 1 || start > a.n + 1)
        return string_range();
    return find(a, operand(y, yl, yv), start);
}

int32_t _KVAPBGTY(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv) {
    Text a = operand(x, xl, xv), b = operand(y, yl, yv);
    int32_t count = 0;
    for (int32_t p = find(a, b, 1); p; p = find(a, b, p + 1))
        ++count;
    return count;
}

void _KVAPBGRV(const void* x, int32_t xl, int8_t xv, void* target, int32_t tmax, int8_t tv) {
    Text a = operand(x, xl, xv);
    int32_t n = a.n < tmax ? a.n : (tmax > 0 ? tmax : 0);
    uint8_t* out = target_text(target, tv);
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(out + 2 * i, ch(a, a.n - 1 - i), 2);
    set_prefix(target, tv, n);
}

// Kind 1 VERIFY and 2 SEARCH forwards, -1 VERIFY and any other kind SEARCH backwards.
int32_t _KVAPBGVR(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start,
                  int32_t kind) {
    Text a = operand(x, xl, xv), set = operand(y, yl, yv);
    bool forward = kind == 1 || kind == 2;
    bool verify = kind == 1 || kind == -1;
    if (forward ? start < 1 || start > a.n + 1 : start < 0 || start > a.n)
        return string_range();
    if (forward) {
        for (int32_t i = start - 1; i < a.n; ++i)
            if (in_set(ch(a, i), set) != verify)
                return i + 1;
    } else {
        for (int32_t i = start - 1; i >= 0; --i)
            if (in_set(ch(a, i), set) != verify)
                return i + 1;
    }
    return 0;
}

}  // extern "C"
