// The bit-string built-ins: their case table, and each entry against a model on strings of '0'
// and '1' for every bit offset 0-7 and every length 0-40, with the operands laid among random
// neighbour bits and the target's neighbour bits checked untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../convert/convert_support.h"
#include "plrtlib/services.h"

using namespace convtest;

namespace {

// A bit string laid at an offset in a buffer of random bytes, with two guard bytes after it.
struct Laid {
    std::vector<uint8_t> bytes;
    int32_t offset, length;

    // The buffer holds the bits rounded up to whole bytes plus the two guards: offset 5 with 10
    // bits gives 22 / 8 + 2 = 4 bytes. Even an empty string has two bytes, so its address is never
    // null.
    Laid(const std::string& bits, int32_t off, std::mt19937& rng) : offset(off), length(int32_t(bits.size())) {
        bytes.resize(size_t(off + length + 7) / 8 + 2);
        // The random fill has to come before the bits are set, or it would overwrite the string.
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        for (int32_t i = 0; i < length; ++i)
            set(i, bits[size_t(i)] == '1');
    }
    // The index counts from the start of the string, while get() and bits() count from the start
    // of the buffer.
    void set(int32_t i, bool v) {
        int32_t b = offset + i;
        // Bit 0 is the most significant bit of the first byte: position 10 is byte 1, mask 0x80 >>
        // 2 = 0x20.
        uint8_t m = uint8_t(0x80 >> (b % 8));
        bytes[size_t(b / 8)] = uint8_t(v ? bytes[size_t(b / 8)] | m : bytes[size_t(b / 8)] & ~m);
    }
    int get(int32_t b) const { return (bytes[size_t(b / 8)] >> (7 - b % 8)) & 1; }
    std::string bits(int32_t from, int32_t n) const {
        std::string s;
        for (int32_t i = 0; i < n; ++i)
            s += char('0' + get(from + i));
        return s;
    }
    std::string value() const { return bits(offset, length); }
    // Every bit of the buffer outside the string.
    std::string outside() const { return bits(0, offset) + bits(offset + length, int32_t(bytes.size()) * 8 - offset - length); }
};

// The model.
int model_compare(std::string x, std::string y) {
    // The shorter string is extended with '0' bits, so "1" equals "10". The parameters are taken
    // by value because both are resized here.
    size_t n = std::max(x.size(), y.size());
    x.resize(n, '0');
    y.resize(n, '0');
    return x < y ? -1 : x > y ? 1 : 0;
}
int32_t model_index(const std::string& x, const std::string& y, int32_t start) {
    // find() would report an empty y at the start position itself; the built-in is expected to
    // give 0.
    if (y.empty())
        return 0;
    // Positions count from 1 and 0 means not found: "1" in "0110" from 1 is found at index 1 and
    // returned as 2. The start must be at least 1, since start - 1 becomes unsigned.
    size_t p = x.find(y, size_t(start - 1));
    return p == std::string::npos ? 0 : int32_t(p) + 1;
}
// Returns the first position, going right or left from start, whose bit is in the set (search) or
// not in it (verify), else 0. Verifying "0001" against "0" from 1 passes three zeros and returns
// 4. A forward start must be at least 1 and a backward one at most the length, or the first access
// falls outside x.
int32_t model_scan(const std::string& x, const std::string& set, int32_t start, bool forward, bool search) {
    for (int32_t p = start; forward ? p <= int32_t(x.size()) : p >= 1; p += forward ? 1 : -1) {
        bool in = set.find(x[size_t(p - 1)]) != std::string::npos;
        if (in == search)
            return p;
    }
    return 0;
}

std::string random_bits(std::mt19937& rng, int32_t n) {
    std::string s(size_t(n), '0');
    for (char& c : s)
        c = char('0' + rng() % 2);
    return s;
}

// Exactly one condition must have been raised, so a second one fails the check as surely as none
// does.
bool stringrange() { return raised().size() == 1 && raised()[0].code == 8 && raised()[0].family == 9 && raised()[0].subcode == 32; }

TEST(BitBuiltins, CaseTable) {
    std::mt19937 rng(1);
    auto L = [&](const char* s, int32_t off = 0) { return Laid(s, off, rng); };
    // The last operand of BOOL is a truth table, its bits giving the result for the pairs 00, 01,
    // 10 and 11 of x and y. With 1100 and 1010, table 0110 gives 0110 (XOR) and 0001 gives 1000
    // (AND).
    Laid x = L("1100", 3), y = L("1010", 6), xor_ = L("0110", 1), and_ = L("0001", 5);
    for (Laid* z : {&xor_, &and_}) {
        // The upper four bits are the target and the lower four, all ones, are neighbours, hence
        // 0x6F and 0x8F below.
        uint8_t t[2] = {0x0F, 0xAA};
        _KVAPBBBO(x.bytes.data(), 4, 3, y.bytes.data(), 4, 6, t, 4, 0, z->bytes.data(), 4, z->offset);
        EXPECT_EQ(t[0], z == &xor_ ? 0x6F : 0x8F) << "the bits past the target are kept";
        EXPECT_EQ(t[1], 0xAA);
    }
    // At offset 7 the two bits of one0 lie in different bytes, so the comparison has to cross a
    // byte boundary.
    Laid one = L("1"), one0 = L("10", 7), zero1 = L("01", 2);
    EXPECT_EQ(_KVAPBBCM(one.bytes.data(), 1, 0, one0.bytes.data(), 2, 7), 0);
    EXPECT_EQ(_KVAPBBCM(zero1.bytes.data(), 2, 2, one.bytes.data(), 1, 0), -1);
    Laid s = L("0110", 5);
    {
        Recorder r;
        // Start 5 is one past the four bits: still allowed, with the answer 0. Start 6 is the
        // first that raises, and the shared recorder shows that only one of the two calls did.
        EXPECT_EQ(_KVAPBBIX(s.bytes.data(), 4, 5, one.bytes.data(), 1, 0, 5), 0);
        EXPECT_TRUE(raised().empty());
        EXPECT_EQ(_KVAPBBIX(s.bytes.data(), 4, 5, one.bytes.data(), 1, 0, 6), 0);
        EXPECT_TRUE(stringrange());
    }
    Laid ones = L("1111", 4), two = L("11");
    // Matches may overlap: "11" is found in "1111" at 1, 2 and 3.
    EXPECT_EQ(_KVAPBBTY(ones.bytes.data(), 4, 4, two.bytes.data(), 2, 0), 3);
    Laid v = L("0001"), zero = L("0");
    // The last two arguments are the start and the kind: 1 verifies (first bit not in the set) and
    // 2 searches (first bit in it).
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, zero.bytes.data(), 1, 0, 1, 1), 4);
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, one.bytes.data(), 1, 0, 1, 2), 4);
    // An empty set holds no bit and a mixed one every bit, as in the character forms.
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, nullptr, 0, 0, 3, 1), 3);
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, nullptr, 0, 0, 3, 2), 0);
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, zero1.bytes.data(), 2, 2, 3, 1), 0);
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, zero1.bytes.data(), 2, 2, 3, 2), 3);
    EXPECT_EQ(_KVAPBBVR(v.bytes.data(), 4, 0, zero1.bytes.data(), 2, 2, 5, 2), 0);
    // An operand at offset 5 across three bytes is reversed.
    Laid w = L("1011001110", 5);
    // The second byte starts with its top two bits clear and the rest set, so writing 01 there
    // gives 0x7F; the third byte must not be touched.
    uint8_t t[3] = {0, 0x3F, 0x77};
    _KVAPBBRV(w.bytes.data(), 10, 5, t);
    EXPECT_EQ(t[0], 0x73);  // 01110011
    EXPECT_EQ(t[1], 0x7F);  // 01, the rest kept
    EXPECT_EQ(t[2], 0x77);
}

TEST(BitBuiltins, EveryOffsetAndLengthAgreesWithTheModel) {
    std::mt19937 rng(33151);
    for (int32_t xo = 0; xo < 8; ++xo) {
        for (int32_t n = 0; n <= 40; ++n) {
            for (int round = 0; round < 4; ++round) {
                const std::string xs = random_bits(rng, n);
                // The first round takes y of up to 40 bits, so it can be longer than x; the others
                // keep it to at most 4 so that matches are likely.
                const int32_t yo = int32_t(rng() % 8), yn = round == 0 ? int32_t(rng() % 41) : int32_t(rng() % 5);
                // y is often a piece of x, so that searches hit.
                std::string ys = random_bits(rng, yn);
                // The test on n avoids a remainder by zero; the piece cut out has at least one
                // bit.
                if (round % 2 && n) {
                    int32_t from = int32_t(rng() % n);
                    ys = xs.substr(size_t(from), size_t(std::min<int32_t>(yn + 1, n - from)));
                }
                Laid x(xs, xo, rng), y(ys, yo, rng);
                // The length is taken from ys, because the piece of x may differ in length from
                // yn.
                const int32_t ylen = int32_t(ys.size());
                const std::string ctx = "x=" + xs + "@" + std::to_string(xo) + " y=" + ys + "@" + std::to_string(yo);

                EXPECT_EQ(_KVAPBBCM(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo), model_compare(xs, ys)) << ctx;
                EXPECT_EQ(_KVAPBBSO(x.bytes.data(), n, xo), int32_t(xs.find('1') != std::string::npos)) << ctx;
                EXPECT_EQ(x.value(), xs) << "the operand is only read: " << ctx;

                Recorder r;
                // The start runs from 1 to n + 1, the whole range that raises nothing, which the
                // check for no conditions below relies on.
                const int32_t start = 1 + int32_t(rng() % (n + 1));
                EXPECT_EQ(_KVAPBBIX(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo, start), model_index(xs, ys, start)) << ctx;
                int32_t tally = 0;
                // Each search resumes one position after the last hit, so overlapping matches
                // count. An empty y gives 0 at once and ends the loop.
                for (int32_t p = model_index(xs, ys, 1); p; p = model_index(xs, ys, p + 1))
                    ++tally;
                EXPECT_EQ(_KVAPBBTY(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo), tally) << ctx;
                // The sign of the kind is the direction and its size the operation. Leftward
                // starts run from 0 to n, and 0 finds nothing without a condition.
                for (int32_t kind : {1, 2, -1, -2}) {
                    const bool forward = kind > 0;
                    const int32_t s = forward ? start : int32_t(rng() % (n + 1));
                    // The model's set is the bit values y holds.
                    int32_t want = (forward ? s > n : s == 0) ? 0 : model_scan(xs, ys, s, forward, kind == 2 || kind == -2);
                    EXPECT_EQ(_KVAPBBVR(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo, s, kind), want) << ctx << " kind " << kind << " start " << s;
                }
                EXPECT_TRUE(raised().empty()) << ctx;

                // Targets among random neighbours: BOOL (XOR) at any offset, also into its own y
                // operand, REVERSE byte-aligned, COPY and concatenation at any offset.
                const int32_t to = int32_t(rng() % 8);
                std::string want_xor, want_or;
                // A y shorter than x counts as extended with zeros, and the bits of a longer y
                // beyond n are ignored.
                for (int32_t i = 0; i < n; ++i)
                    want_xor += char('0' + ((xs[size_t(i)] - '0') ^ (i < ylen ? ys[size_t(i)] - '0' : 0)));
                for (int32_t i = 0; i < n; ++i)
                    want_or += char('0' + ((xs[size_t(i)] - '0') | (want_xor[size_t(i)] - '0')));
                Laid t(std::string(size_t(n), '0'), to, rng), z("0110", int32_t(rng() % 8), rng);
                // The surroundings are recorded before the call, since they are random and differ
                // for each target.
                const std::string around = t.outside();
                _KVAPBBBO(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo, t.bytes.data(), n, to, z.bytes.data(), 4, z.offset);
                EXPECT_EQ(t.value(), want_xor) << ctx;
                EXPECT_EQ(t.outside(), around) << ctx;
                Laid any("0111", 0, rng);
                // The target is also the y operand and already holds the XOR; table 0111 is OR, so
                // each bit must be read before it is replaced.
                _KVAPBBBO(x.bytes.data(), n, xo, t.bytes.data(), n, to, t.bytes.data(), n, to, any.bytes.data(), 4, 0);
                EXPECT_EQ(t.value(), want_or) << ctx;
                EXPECT_EQ(t.outside(), around) << ctx;
                Laid rv(std::string(size_t(n), '0'), 0, rng);
                const std::string r_around = rv.outside();
                _KVAPBBRV(x.bytes.data(), n, xo, rv.bytes.data());
                EXPECT_EQ(rv.value(), std::string(xs.rbegin(), xs.rend())) << ctx;
                EXPECT_EQ(rv.outside(), r_around) << ctx;

                const int32_t copies = int32_t(rng() % 3), extra = int32_t(rng() % 5);
                std::string want_copy;
                for (int32_t i = 0; i < copies; ++i)
                    want_copy += xs;
                // The target starts as all ones, so the zeros expected after the copies must have
                // been written by the call.
                Laid c(std::string(want_copy.size() + size_t(extra), '1'), to, rng);
                const std::string c_around = c.outside();
                _KVAPBBCY(x.bytes.data(), n, xo, copies, c.bytes.data(), c.length, to);
                // With nothing to copy, only the bits around the target are checked.
                if (n && copies) {
                    EXPECT_EQ(c.value(), want_copy + std::string(size_t(extra), '0')) << ctx;
                }
                EXPECT_EQ(c.outside(), c_around) << ctx;

                Laid cc(std::string(xs.size() + ys.size() + size_t(extra), '1'), to, rng);
                const std::string cc_around = cc.outside();
                _KVAPBBCC(x.bytes.data(), n, xo, y.bytes.data(), ylen, yo, cc.bytes.data(), cc.length, to);
                EXPECT_EQ(cc.value(), xs + ys + std::string(size_t(extra), '0')) << ctx;
                EXPECT_EQ(cc.outside(), cc_around) << ctx;
                // The recorder made before the searches is still in force, so this covers the
                // calls that write targets too.
                EXPECT_TRUE(raised().empty()) << ctx;
            }
        }
    }
}

TEST(BitBuiltins, StartsOutsideTheStringRaiseStringRange) {
    std::mt19937 rng(2);
    Laid x("0101", 3, rng);
    // For four bits, forward starts may be 1 to 5 and backward ones 0 to 4; the cases lie just
    // outside these ranges.
    struct Case { int32_t start, kind; } cases[] = {{0, 1}, {6, 1}, {-1, -1}, {5, -2}, {0, 2}, {6, 2}};
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_EQ(_KVAPBBVR(x.bytes.data(), 4, 3, x.bytes.data(), 1, 3, c.start, c.kind), 0);
        EXPECT_TRUE(stringrange()) << c.start << " " << c.kind;
    }
    Recorder r;
    EXPECT_EQ(_KVAPBBIX(nullptr, 0, 0, x.bytes.data(), 1, 3, 1), 0);  // an empty x from 1: no condition
    // A negative length counts as an empty string, for which start 1 is one past the end and
    // allowed.
    EXPECT_EQ(_KVAPBBIX(x.bytes.data(), -5, 0, x.bytes.data(), 1, 3, 1), 0);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(_KVAPBBIX(x.bytes.data(), 4, 3, x.bytes.data(), 1, 3, -3), 0);
    EXPECT_TRUE(stringrange());
}

}  // namespace
