// The character-string built-ins and operations compiled code calls: comparison with blank
// padding (native and host character sets), assignment with padding or truncation under a
// justification, COPY, INDEX, TALLY, REVERSE, TRANSLATE with its table, VERIFY and SEARCH with
// their tables, and TRIM. They work on the operands in place and never allocate.
#include <cstring>

#include "builtins/strings.h"
#include "builtins/vector_scans.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

// The native (ASCII) and host (EBCDIC) comparisons differ only in their blank.
template <uint8_t Blank>
int32_t compare_padded(Text x, Text y) {
    int32_t common = x.n < y.n ? x.n : y.n;
    if (common) {
        int c = std::memcmp(x.p, y.p, size_t(common));
        if (c)
            return c > 0 ? 1 : -1;
    }
    if (x.n == y.n)
        return 0;
    // The rest of the longer operand against blanks: its first non-blank decides.
    const Text& longer = x.n > y.n ? x : y;
    int32_t sign = x.n > y.n ? 1 : -1;
    for (int32_t i = common; i < longer.n; ++i)
        if (longer.p[i] != Blank)
            return longer.p[i] > Blank ? sign : -sign;
    return 0;
}

// The first position at or after start (1-based) where y occurs in x, or 0. The caller has
// checked the start.
int32_t find(Text x, Text y, int32_t start) {
    if (y.n == 0 || x.n - (start - 1) < y.n)
        return 0;
    const int32_t at = find_substring(x.p + start - 1, x.n - (start - 1), y.p, y.n);
    return at < 0 ? 0 : start + at;
}

void hex_bytes(const uint8_t* s, int32_t n, char* t, const char* pairs) {
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(t, pairs + 2 * s[i], 2);
        t += 2;
    }
}

// The writer of HEX of data: parts written most significant digit first, a separator (when
// given) between successive groups of 4 bytes of a part and between parts.
struct HexWriter {
    char* t;
    const char* pairs;
    const char* separator;
    bool any = false;

    void part(const uint8_t* bytes, int32_t n, bool reversed) {
        if (separator && any && n > 0)
            *t++ = *separator;
        for (int32_t i = 0; i < n; ++i) {
            if (separator && i > 0 && i % 4 == 0)
                *t++ = *separator;
            uint8_t b = reversed ? bytes[n - 1 - i] : bytes[i];
            std::memcpy(t, pairs + 2 * b, 2);
            t += 2;
        }
        any = any || n > 0;
    }
    // A 10-byte extended value as a zeroed 16-byte item: six zero bytes, then its bytes reversed.
    void extended(const uint8_t* bytes) {
        uint8_t item[16] = {};
        for (int i = 0; i < 10; ++i)
            item[6 + i] = bytes[9 - i];
        part(item, 16, false);
    }
};

// Descriptor classes of HEX of data, and its flags.
enum : uint8_t {
    kClassBinary = 0,
    kClassFloat = 2,
    kClassCharVarying = 10,
    kClassBitVarying = 11,
    kClassGraphicVarying = 15,
    kClassOffset = 36,
    kClassPointer = 37,
    kClassBinaryUnsigned = 40,
    kClassHandle = 41,
    kClassTwoWord = 53,
};
enum : uint8_t {
    kHexComplex = 0x01,
    kHexLong = 0x02,
    kHexPrefixAsIs = 0x04,
    kHexExtendedOrUnsigned = 0x10,
    kHexHost = 0x20,
};

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

int32_t _KVAPBCCA(const void* x, int32_t xl, const void* y, int32_t yl) {
    return compare_padded<0x20>(operand(x, xl, 0), operand(y, yl, 0));
}

int32_t _KVAPBCCE(const void* x, int32_t xl, const void* y, int32_t yl) {
    return compare_padded<0x40>(operand(x, xl, 0), operand(y, yl, 0));
}

int32_t _KVAPBCCM(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv) {
    return compare_padded<0x20>(operand(x, xl, xv), operand(y, yl, yv));
}

// A VARYING target takes its current prefix as its length, and the prefix stays.
void _KVAPBCCR(const void* source, int32_t sl, int8_t sv, void* target, int32_t tl, int8_t tv, const char* fill,
               int32_t kind) {
    Text s = operand(source, sl, sv);
    Text t = operand(target, tl, tv);
    uint8_t* out = const_cast<uint8_t*>(t.p);
    uint8_t pad = fill ? uint8_t(*fill) : uint8_t(' ');
    if (!out || t.n == 0)
        return;
    if (s.n >= t.n) {
        int32_t e = s.n - t.n;
        int32_t drop = kind == 2 ? e : kind == 254 ? 0 : kind == 1 ? (e + 1) / 2 : e / 2;
        std::memmove(out, s.p + drop, size_t(t.n));
        return;
    }
    int32_t p = t.n - s.n;
    int32_t left = s.n == 0 ? t.n : kind == 254 ? 0 : kind == 2 ? p : kind == 1 ? (p + 1) / 2 : p / 2;
    if (s.n)
        std::memmove(out + left, s.p, size_t(s.n));
    std::memset(out, pad, size_t(left));
    std::memset(out + left + s.n, pad, size_t(t.n - left - s.n));
}

void _KVAPBCCY(const void* x, int32_t xl, int8_t xv, int32_t n, void* target, int32_t, int8_t tv) {
    Text s = operand(x, xl, xv);
    if (n < 0)
        n = 0;
    uint8_t* out = target_text(target, tv);
    for (int32_t i = 0; i < n && s.n; ++i)
        std::memcpy(out + size_t(i) * size_t(s.n), s.p, size_t(s.n));
    set_prefix(target, tv, n * s.n);
}

void _KVAPBCHX(const void* source, int32_t count, void* target, const char* pairs) {
    hex_bytes(static_cast<const uint8_t*>(source), count > 0 ? count : 0, static_cast<char*>(target), pairs);
}

void _KVAPBCHZ(const void* source, int32_t count, void* target, const char* pairs, const char* separator) {
    HexWriter w{static_cast<char*>(target), pairs, separator};
    w.part(static_cast<const uint8_t*>(source), count > 0 ? count : 0, false);
}

void _KVAPBCHY(const void* data, int32_t length, void* target, const char* pairs, const void* descriptor,
               const char* separator) {
    auto* d = static_cast<const uint8_t*>(descriptor);
    auto* b = static_cast<const uint8_t*>(data);
    int32_t n = length > 0 ? length : 0;
    uint8_t cls = d[0], flags = d[1], precision = d[2];
    bool complex = flags & kHexComplex;
    bool host = flags & kHexHost;
    HexWriter w{static_cast<char*>(target), pairs, separator};
    int32_t parts = complex ? 2 : 1;
    switch (cls) {
    case kClassBinary:
    case kClassBinaryUnsigned: {
        bool unsigned_binary = flags & kHexExtendedOrUnsigned;
        int32_t size = host                                          ? n / parts
                       : precision >= (unsigned_binary ? 17 : 16)    ? 4
                       : precision >= (unsigned_binary ? 9 : 8)      ? 2
                                                                     : n / parts;
        bool reversed = !host && size > 1;
        for (int32_t i = 0; i < parts && (i + 1) * size <= n; ++i)
            w.part(b + i * size, size, reversed);
        break;
    }
    case kClassFloat: {
        if (host) {
            w.part(b, n, false);
            break;
        }
        int32_t stride = n / parts;
        for (int32_t i = 0; i < parts; ++i) {
            if (flags & kHexExtendedOrUnsigned) {
                if (stride >= 10)
                    w.extended(b + i * stride);
            } else {
                int32_t size = (flags & kHexLong) ? 8 : 4;
                if (stride >= size)
                    w.part(b + i * stride, size, true);
            }
        }
        break;
    }
    case kClassCharVarying:
    case kClassBitVarying:
    case kClassGraphicVarying: {
        char* start = w.t;
        w.part(b, n, false);
        // The length prefix shows as a number, most significant digit first.
        if (n >= 2 && !(flags & (kHexPrefixAsIs | kHexHost))) {
            std::memcpy(start, pairs + 2 * b[1], 2);
            std::memcpy(start + 2, pairs + 2 * b[0], 2);
        }
        break;
    }
    case kClassOffset:
    case kClassPointer:
    case kClassHandle:
    case kClassTwoWord:
        if (complex) {
            if (n >= 4) {
                w.part(b, 2, true);
                w.part(b + 2, 2, true);
            }
        } else if (n >= 4) {
            w.part(b, 4, true);
        }
        break;
    default:
        w.part(b, n, false);
        break;
    }
}

int32_t _KVAPBCIX(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start) {
    Text s = operand(x, xl, xv);
    if (start < 1 || start > s.n + 1)
        return string_range();
    return find(s, operand(y, yl, yv), start);
}

int32_t _KVAPBCTY(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv) {
    Text s = operand(x, xl, xv), t = operand(y, yl, yv);
    int32_t count = 0;
    for (int32_t p = find(s, t, 1); p; p = p < s.n ? find(s, t, p + 1) : 0)
        ++count;
    return count;
}

void _KVAPBCRV(const void* x, int32_t xl, int8_t xv, void* target, int32_t tmax, int8_t tv) {
    Text s = operand(x, xl, xv);
    int32_t n = s.n < tmax ? s.n : (tmax > 0 ? tmax : 0);
    uint8_t* out = target_text(target, tv);
    for (int32_t i = 0; i < n; ++i)
        out[i] = s.p[s.n - 1 - i];
    set_prefix(target, tv, n);
}

// Of repeated characters in from the first occurrence wins, so the table is laid from the last.
void _KVAPBCTB(const void* to, int32_t tl, int8_t tv, const void* from, int32_t fl, int8_t fv, uint8_t* table) {
    Text t = operand(to, tl, tv), f = operand(from, fl, fv);
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
    for (int32_t i = f.n - 1; i >= 0; --i)
        table[f.p[i]] = i < t.n ? t.p[i] : uint8_t(' ');
}

void _KVAPBCTR(const void* source, int32_t sl, int8_t sv, void* target, int32_t, int8_t tv, const uint8_t* table) {
    Text s = operand(source, sl, sv);
    uint8_t* out = target_text(target, tv);
    int32_t i = 0;
    // Four characters a step, each group read whole before it is stored, so that a target that is
    // the source itself is translated in place.
    for (; i + 4 <= s.n; i += 4) {
        uint32_t w = uint32_t(table[s.p[i]]) | uint32_t(table[s.p[i + 1]]) << 8 | uint32_t(table[s.p[i + 2]]) << 16 |
                     uint32_t(table[s.p[i + 3]]) << 24;
        std::memcpy(out + i, &w, 4);
    }
    for (; i < s.n; ++i)
        out[i] = table[s.p[i]];
    set_prefix(target, tv, s.n);
}

// Kind 1 or -1 (VERIFY): every character stops the scan but those of the set; any other kind
// (SEARCH): only those of the set do.
void _KVAPBCVB(const void* set, int32_t sl, int8_t sv, int32_t kind, uint8_t* table) {
    Text s = operand(set, sl, sv);
    build_table(table, s.p, s.n, !(kind == 1 || kind == -1));
}

int32_t _KVAPBCVR(const void* x, int32_t xl, int8_t xv, const uint8_t* table, int32_t start, int32_t direction) {
    Text s = operand(x, xl, xv);
    if (direction > 0) {
        if (start < 1 || start > s.n + 1)
            return string_range();
        return start > s.n ? 0 : scan_table(s.p, s.n, table, start, true);
    }
    if (start < 0 || start > s.n)
        return string_range();
    return start == 0 ? 0 : scan_table(s.p, s.n, table, start, false);
}

void _KVAPBCTM(const void* x, int32_t xl, int8_t xv, const uint8_t* leading, const uint8_t* trailing,
               int32_t* length_out, const void** address_out) {
    Text s = operand(x, xl, xv);
    int32_t c = s.n ? scan_table(s.p, s.n, leading, 1, true) : 0;
    int32_t d = s.n ? scan_table(s.p, s.n, trailing, s.n, false) : 0;
    if (c == 0 || d < c) {
        *length_out = 0;
        *address_out = s.p;
        return;
    }
    *length_out = d - c + 1;
    *address_out = s.p + c - 1;
}

}  // extern "C"
