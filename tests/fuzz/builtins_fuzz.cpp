// Fuzz driver of the string built-ins over outside data: character INDEX, TALLY, VERIFY, SEARCH
// and assignment, bit INDEX, TALLY, VERIFY, comparison, BOOL, REVERSE and concatenation at any
// offset, GRAPHIC searches over strings of odd byte length, and SUBSTR of every string type with
// any start and length. Byte 0 chooses the routine, bytes 1-4 its numbers (split point, starts,
// offsets, kinds); the rest is the data, copied into storage of exactly its size, and every
// target is exactly its size, so that a read or a write past either is caught. A substring must
// lie inside its string. Raised conditions are counted and the entries go on, as after a normal
// return of an ON-unit.
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrtlib/services.h"
#include "raise_counter.h"
#include "service_recorders.h"

extern "C" const char* const fuzz_dictionary[] = {"\x81\x40", " ", "AB", "\x00\x00", "\xff\xff", "\x01", nullptr};

namespace {

uint8_t* copy(const uint8_t* p, size_t n) {
    uint8_t* c = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    std::memcpy(c, p, n);
    return c;
}

int16_t number(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

extern "C" void fuzz_setup() { redirect_raises(fuzz::count_raise); }

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t routine = data[0] % 6, split_at = data[1];
    const int32_t start = number(data + 2), kind = int8_t(data[4]);
    const uint8_t* rest = data + 5;
    const int32_t n = int32_t(size - 5);
    const int32_t split = n ? split_at % (n + 1) : 0;
    uint8_t* x = copy(rest, size_t(split));
    uint8_t* y = copy(rest + split, size_t(n - split));
    const int32_t xn = split, yn = n - split;
    switch (routine) {
    case 0: {  // character searches
        _KVAPBCIX(x, xn, 0, y, yn, 0, start);
        _KVAPBCTY(x, xn, 0, y, yn, 0);
        uint8_t table[256];
        _KVAPBCVB(y, yn, 0, kind, table);
        _KVAPBCVR(x, xn, 0, table, start, kind);
        int32_t tl;
        const void* ta;
        _KVAPBCTM(x, xn, 0, table, table, &tl, &ta);
        if (tl < 0 || tl > xn || (tl && (static_cast<const uint8_t*>(ta) < x || static_cast<const uint8_t*>(ta) + tl > x + xn)))
            std::abort();
        _KVAPBCCA(x, xn, y, yn);
        _KVAPBCCE(x, xn, y, yn);
        break;
    }
    case 1: {  // assignment into a target of exactly its length
        const int32_t tl = uint8_t(start);
        uint8_t* t = static_cast<uint8_t*>(std::malloc(size_t(tl ? tl : 1)));
        _KVAPBCCR(x, xn, 0, t, tl, 0, " ", kind);
        _KVAPBCRV(x, xn, 0, t, tl, 0);
        std::free(t);
        break;
    }
    case 2: {  // bit searches and comparison at any offsets
        const int32_t xo = data[4] & 7, yo = (data[4] >> 3) & 7;
        const int32_t xb = xn ? int32_t(uint16_t(start)) % (8 * xn - xo + 1) : 0;
        const int32_t yb = yn ? (8 * yn - yo) : 0;
        const int32_t from = int8_t(data[1]);
        _KVAPBBIX(x, xb, xo, y, yb, yo, from);
        _KVAPBBTY(x, xb, xo, y, yb, yo);
        _KVAPBBCM(x, xb, xo, y, yb, yo);
        _KVAPBBSO(x, xb, xo);
        _KVAPBBVR(x, xb, xo, y, yb % 3, yo, from, (data[4] >> 6) - 2);
        break;
    }
    case 3: {  // bit targets: BOOL and REVERSE byte-aligned, concatenation at an offset
        const int32_t xo = data[4] & 7, yo = (data[4] >> 3) & 7, to = data[2] & 7;
        const int32_t xb = xn ? 8 * xn - xo : 0, yb = yn ? 8 * yn - yo : 0;
        const int32_t tb = (xb > yb ? xb : yb);
        uint8_t* t = static_cast<uint8_t*>(std::malloc(size_t((tb + 7) / 8 + 1)));
        _KVAPBBBO(x, xb, xo, y, yb, yo, t, tb, 0, y, yb, yo);
        _KVAPBBRV(x, xb, xo, t);
        std::free(t);
        const int32_t cb = xb + yb;
        uint8_t* c = static_cast<uint8_t*>(std::malloc(size_t((to + cb + 7) / 8 + 1)));
        _KVAPBBCC(x, xb, xo, y, yb, yo, c, cb, to);
        std::free(c);
        break;
    }
    case 4: {  // GRAPHIC strings of odd byte length: only whole characters count
        _KVAPBGIX(x, xn / 2, 0, y, yn / 2, 0, start);
        _KVAPBGTY(x, xn / 2, 0, y, yn / 2, 0);
        _KVAPBGVR(x, xn / 2, 0, y, yn / 2, 0, start, kind);
        _KVAPBGCM(x, xn / 2, 0, y, yn / 2, 0);
        break;
    }
    default: {  // SUBSTR of every string type: the substring lies inside the string
        static const uint8_t kTypes[] = {kStrCharacter, kStrCharNul, kStrCharVarying, kStrBit, kStrBitVarying,
                                         kStrGraphic, kStrGraphicNul, kStrGraphicVarying};
        const uint8_t type = kTypes[data[1] % 8];
        const bool varying = type == kStrCharVarying || type == kStrBitVarying || type == kStrGraphicVarying;
        const bool bits = type == kStrBit || type == kStrBitVarying;
        const bool graphic = type == kStrGraphic || type == kStrGraphicNul || type == kStrGraphicVarying;
        const int32_t unit_bytes = graphic ? 2 : 1;
        // The descriptor's length is what the storage holds; a VARYING prefix is set to fit.
        int32_t room = varying ? xn - 2 : xn;
        if (room < 0)
            break;
        const int32_t max = bits ? 8 * room - (type == kStrBit ? (data[1] >> 3 & 7) : 0) : room / unit_bytes;
        if (max < 0)
            break;
        if (varying) {
            uint16_t prefix = uint16_t(uint16_t(number(data + 2)) % (max + 1));
            std::memcpy(x, &prefix, 2);
        }
        const StringDescriptor d{kDescriptorString, type, uint8_t(type == kStrBit ? (data[1] >> 3 & 7) : 0), 0,
                                 uint32_t(max)};
        const void* at = nullptr;
        StringDescriptor r{};
        _KVAPBSUJ(x, &d, start, int8_t(data[4]), &at, &r);
        const uint8_t* base = x + (varying ? 2 : 0);
        const int64_t end_bits = int64_t(static_cast<const uint8_t*>(at) - base) * 8 + r.bit_offset +
                                 int64_t(r.length) * (bits ? 1 : 8 * unit_bytes);
        if (static_cast<const uint8_t*>(at) < base || end_bits > int64_t(room) * 8)
            std::abort();
        _KVAPBSUI(x, &d, start, &at, &r);
        break;
    }
    }
    std::free(x);
    std::free(y);
    return 0;
}
