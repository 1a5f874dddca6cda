// The bit-string built-ins compiled code calls on unaligned bit strings: BOOL, concatenation,
// comparison, COPY, INDEX, TALLY, REVERSE, VERIFY and SEARCH, and the test for any 1 bit. A bit
// operand is (byte address, length in bits, offset 0-7 of its first bit, 0 the most
// significant). They work on the bits in storage, never allocate, and never touch a bit of a
// target's bytes outside the target.
#include <cstring>

#include "builtins/strings.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

struct Bits {
    const uint8_t* p;
    int32_t n;
    int32_t offset;

    // The bits from position `from` (1-based) on.
    Bits at(int32_t from) const {
        int32_t b = offset + from - 1;
        return {p + b / 8, n - (from - 1), b % 8};
    }
    int bit(int32_t i) const {  // bit i from 0
        int32_t b = offset + i;
        return (p[b / 8] >> (7 - b % 8)) & 1;
    }
};

// A null address or a negative length is an empty string; offsets count modulo 8.
Bits operand(const void* address, int32_t bits, int32_t offset) {
    if (!address || bits <= 0)
        return {static_cast<const uint8_t*>(address), 0, 0};
    return {static_cast<const uint8_t*>(address), bits, offset & 7};
}

// The next 8 bits at the address and offset, the first most significant; only `remaining` bits
// count and are read, the bits past them are 0.
uint8_t next_bit8(const uint8_t* p, int32_t remaining, int32_t offset) {
    if (remaining <= 0)
        return 0;
    unsigned v = unsigned(p[0]) << offset;
    if (offset && remaining > 8 - offset)
        v |= p[1] >> (8 - offset);
    v &= 0xFF;
    if (remaining < 8)
        v &= 0xFFu << (8 - remaining);
    return uint8_t(v);
}

// x against y over max(length) bits, the shorter padded with 0 bits: -1, 0, 1.
int32_t compare(Bits x, Bits y) {
    int32_t n = x.n > y.n ? x.n : y.n;
    for (int32_t done = 0; done < n; done += 8) {
        uint8_t a = next_bit8(x.p + done / 8, x.n - done, x.offset);
        uint8_t b = next_bit8(y.p + done / 8, y.n - done, y.offset);
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

// The first n bits of x and y are equal.
bool equal_prefix(Bits x, Bits y, int32_t n) {
    return compare({x.p, n, x.offset}, {y.p, n, y.offset}) == 0;
}

// The first position at or after start where y occurs in x, or 0; the caller checked start.
int32_t find(Bits x, Bits y, int32_t start) {
    if (y.n == 0)
        return 0;
    for (int32_t p = start; x.n - (p - 1) >= y.n; ++p)
        if (equal_prefix(x.at(p), y, y.n))
            return p;
    return 0;
}

// The bits of a byte-aligned target: whole bytes stored, the last one only in its first `bits`
// bits.
void store_byte(uint8_t* t, int32_t bits, uint8_t value) {
    if (bits >= 8) {
        *t = value;
        return;
    }
    uint8_t mask = uint8_t(0xFF << (8 - bits));
    *t = uint8_t((*t & ~mask) | (value & mask));
}

// The first min(bits, 8) bits of value into the target at the offset (0-7) of its first byte;
// the bits around them keep their values.
void store_bits(uint8_t* t, int32_t offset, int32_t bits, uint8_t value) {
    if (offset == 0) {
        store_byte(t, bits, value);
        return;
    }
    const int32_t n = bits < 8 ? bits : 8;
    const unsigned mask = (0xFF00u >> n) & 0xFFu;  // the first n bits of a byte
    const unsigned wide_mask = mask << (8 - offset), wide_value = unsigned(value & mask) << (8 - offset);
    t[0] = uint8_t((t[0] & ~(wide_mask >> 8)) | (wide_value >> 8));
    if (offset + n > 8)
        t[1] = uint8_t((t[1] & ~wide_mask) | (wide_value & 0xFFu));
}

StringDescriptor bit_descriptor(int32_t length, int32_t offset) {
    return {kDescriptorString, kStrBit, uint8_t(offset), 0, uint32_t(length)};
}

// COPY(x, n) into the target at (address, bits, offset): each copy is the bit assignment of x to
// the rest of the target, which fills what follows it with 0 bits.
void copy_into(Bits x, int32_t n, uint8_t* t, int32_t tb, int32_t to) {
    for (int32_t i = 0; i < n && tb > 0; ++i) {
        const StringDescriptor sd = bit_descriptor(x.n, x.offset), td = bit_descriptor(tb, to);
        _KVAPCBBA(x.p, nullptr, &sd, t, nullptr, &td);
        int32_t b = to + x.n;
        t += b / 8;
        to = b % 8;
        tb -= x.n;
    }
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

// The selector z1 z2 z3 z4 (the first 4 bits of z) gives the result bit for the bit pairs
// (0,0), (0,1), (1,0) and (1,1) of x and y, all 8 pairs of a byte at once.
// The target may be y itself at y's offset: each 8 result bits are stored after the 8 bits of y
// at the same places were read, and the next 8 of y lie beyond the stored ones.
void _KVAPBBBO(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, void* target,
               int32_t tb, int32_t to, const void* z, int32_t zb, int32_t zo) {
    Bits a = operand(x, xb, xo), b = operand(y, yb, yo), s = operand(z, zb, zo);
    unsigned sel = next_bit8(s.p, s.n, s.offset) >> 4;
    uint8_t z1 = (sel & 8) ? 0xFF : 0, z2 = (sel & 4) ? 0xFF : 0, z3 = (sel & 2) ? 0xFF : 0, z4 = (sel & 1) ? 0xFF : 0;
    auto* t = static_cast<uint8_t*>(target);
    to &= 7;
    for (int32_t done = 0; done < tb; done += 8) {
        uint8_t u = next_bit8(a.p + done / 8, a.n - done, a.offset);
        uint8_t v = next_bit8(b.p + done / 8, b.n - done, b.offset);
        uint8_t r = uint8_t((z1 & ~u & ~v) | (z2 & ~u & v) | (z3 & u & ~v) | (z4 & u & v));
        store_bits(t + done / 8, to, tb - done, r);
    }
}

void _KVAPBBCC(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, void* target,
               int32_t tb, int32_t to) {
    Bits a = operand(x, xb, xo), b = operand(y, yb, yo);
    auto* t = static_cast<uint8_t*>(target);
    to &= 7;
    copy_into(a, 1, t, tb, to);
    if (tb - a.n > 0) {
        int32_t p = to + a.n;
        copy_into(b, 1, t + p / 8, tb - a.n, p % 8);
    }
}

int32_t _KVAPBBCM(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo) {
    return compare(operand(x, xb, xo), operand(y, yb, yo));
}

void _KVAPBBCY(const void* x, int32_t xb, int32_t xo, int32_t n, void* target, int32_t tb, int32_t to) {
    Bits a = operand(x, xb, xo);
    if (a.n == 0 || n <= 0)
        return;
    copy_into(a, n, static_cast<uint8_t*>(target), tb, to & 7);
}

int32_t _KVAPBBIX(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, int32_t start) {
    Bits a = operand(x, xb, xo);
    if (start < 1 || start > a.n + 1)
        return string_range();
    return find(a, operand(y, yb, yo), start);
}

int32_t _KVAPBBTY(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo) {
    Bits a = operand(x, xb, xo), b = operand(y, yb, yo);
    int32_t count = 0;
    for (int32_t p = find(a, b, 1); p; p = find(a, b, p + 1))
        ++count;
    return count;
}

// The bits of x from its last backwards into the byte-aligned target.
void _KVAPBBRV(const void* x, int32_t xb, int32_t xo, void* target) {
    Bits a = operand(x, xb, xo);
    auto* t = static_cast<uint8_t*>(target);
    for (int32_t done = 0; done < a.n; done += 8) {
        uint8_t v = 0;
        int32_t m = a.n - done < 8 ? a.n - done : 8;
        for (int32_t k = 0; k < m; ++k)
            v = uint8_t(v | a.bit(a.n - 1 - done - k) << (7 - k));
        store_byte(t + done / 8, m, v);
    }
}

int32_t _KVAPBBSO(const void* x, int32_t xb, int32_t xo) {
    Bits a = operand(x, xb, xo);
    for (int32_t done = 0; done < a.n; done += 8)
        if (next_bit8(a.p + done / 8, a.n - done, a.offset))
            return 1;
    return 0;
}

// Kind 1 VERIFY and 2 SEARCH forwards; a kind of 0 or below scans backwards (-2 SEARCH). A set
// y of one bit value v is scanned for the first bit that is not v (VERIFY) or is v (SEARCH). An
// empty set holds no bit, and a set of both values holds every bit, so that the answers are
// those of the character forms: VERIFY against an empty set and SEARCH for a mixed set give the
// start itself when it lies in the string, else 0.
int32_t _KVAPBBVR(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, int32_t start,
                  int32_t kind) {
    Bits a = operand(x, xb, xo), set = operand(y, yb, yo);
    bool forward = kind > 0;
    bool search = kind == 2 || kind == -2;
    if (forward ? start < 1 || start > a.n + 1 : start < 0 || start > a.n)
        return string_range();
    if (forward ? start > a.n : start == 0)
        return 0;
    bool has0 = false, has1 = false;
    for (int32_t i = 0; i < set.n && !(has0 && has1); ++i)
        (set.bit(i) ? has1 : has0) = true;
    if (has0 == has1)  // empty or mixed: every bit stops the scan, or none does
        return (search == has1) ? start : 0;
    // The verify value: the bit the scan passes over.
    int pass = search ? !has1 : has1;
    if (forward) {
        for (int32_t p = start; p <= a.n; ++p)
            if (a.bit(p - 1) != pass)
                return p;
    } else {
        for (int32_t p = start; p >= 1; --p)
            if (a.bit(p - 1) != pass)
                return p;
    }
    return 0;
}

}  // extern "C"
