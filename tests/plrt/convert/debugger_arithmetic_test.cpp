// The debugger's descriptor-driven arithmetic: the attribute rules on their edge cases, FIXED
// DECIMAL and FIXED BINARY operations on random operands against Python (decimal and int),
// ZERODIVIDE of both, the report mode, and compares at extreme scales.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "decimal_support.h"
#include "plrtlib/services.h"
#include "rt/x87.h"

namespace {

constexpr uint8_t kLimits[4] = {31, 31, 18, 64};

struct Limits {
    // Hands the limits to the runtime. The tests each create this object before their first
    // service call, so none depends on another having run; nothing is restored when it goes away.
    Limits() { _KVAPZDDI(kLimits); }
};

// The scale is stored with 128 added, so 2 becomes 130 and -2 becomes 126, and scales from -128 to
// 127 fit the byte. The long flag is not derived from the precision; callers pass it.
ArithDescriptor fb(int p, int q = 0, uint8_t flags = 0) { return {0, flags, uint8_t(p), uint8_t(q + 128)}; }
ArithDescriptor fd(int p, int q = 0, uint8_t flags = 0) {
    return {1, uint8_t(flags | kArithDecimal), uint8_t(p), uint8_t(q + 128)};
}
ArithDescriptor fl(int p, uint8_t flags) { return {2, flags, uint8_t(p), 128}; }

// Descriptors are compared through this string, which also makes a failure readable. A float's
// scale is printed as 0 whatever its byte holds, so it takes no part in the comparison.
std::string text(const ArithDescriptor& d) {
    char b[64];
    std::snprintf(b, sizeof b, "%d/%02X/%d/%d", d.type, d.flags, d.precision, d.type == 2 ? 0 : d.scale());
    return b;
}

// The signed integer of a packed value's digits.
std::string packed_integer(const uint8_t* p, int precision) {
    const int n = precision / 2 + 1;
    std::string digits;
    for (int i = 0; i < n; ++i) {
        digits += char('0' + (p[i] >> 4));
        if (i < n - 1)
            digits += char('0' + (p[i] & 15));
    }
    // Leading zeros go so that the result can be compared with the oracle's plain integer: 00 16
    // 2D gives -162. A zero loses its sign as well, so a negative zero compares equal to 0 and its
    // sign nibble goes unchecked.
    size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    const uint8_t s = p[n - 1] & 15;
    return (digits != "0" && (s == 0xB || s == 0xD)) ? "-" + digits : digits;
}

const dectest::Raised kZeroDivide{1, 2, 0x20};
const dectest::Raised kFixedOverflow{2, 3, 0x20};
// The two "As" values are one condition reported under the other's numbers: the first two fields
// are those of the reported condition, and the third is 0 instead of 0x20.
const dectest::Raised kSizeAsFixedOverflow{2, 3, 0};
const dectest::Raised kSize{3, 4, 0x20};
const dectest::Raised kFixedOverflowAsSize{3, 4, 0};

TEST(DebuggerAttributes, CommonAndResultAttributesFollowTheRules) {
    Limits limits;
    // This two-byte word is passed where a descriptor is expected, so no precision or scale bytes
    // exist behind the pointer.
    const uint8_t char_word[2] = {8, 0};
    struct Case {
        ArithDescriptor a, b;
        ArithDescriptor ea, eb;
    };
    // Scales decide between the FIXED classes. FIXED BINARY(15) with DECIMAL(5) meets in binary,
    // the decimal becoming BINARY(18); give the decimal scale 2 and the binary operand becomes
    // DECIMAL(5) instead. A scale on a binary operand has the same effect, as the third row shows.
    const Case common[] = {
        {fb(15), fd(5), fb(15), fb(18, 0, kArithLong)},
        {fb(15), fd(5, 2), fd(5), fd(5, 2)},
        {fb(31, 3), fb(15), fd(12, 3), fd(5)},
        {fd(5, 2), fb(15), fd(5, 2), fd(5)},               // the out descriptors follow their operands
        {fb(20, 0, kArithUnsigned | kArithHost), fb(7), fb(20, 0, kArithLong), fb(7)},
        {fd(16), fl(24, kArithLong), fl(53, kArithLong), fl(24, kArithLong)},
        {fl(16, kArithDecimal | kArithLong), fl(24, kArithLong), fl(53, kArithLong), fl(24, kArithLong)},
        {fl(17, kArithDecimal | kArithExtended), fl(24, kArithLong), fl(57, kArithExtended), fl(24, kArithLong)},
        {fb(31), fl(6, kArithDecimal), fl(31, kArithLong), fl(20, 0)},
        {fd(5), fl(6, kArithDecimal | kArithHost), fl(6, kArithDecimal), fl(6, kArithDecimal)},
        {fd(9), fl(6, kArithDecimal), fl(9, kArithDecimal | kArithLong), fl(6, kArithDecimal)},
    };
    for (const auto& c : common) {
        // The out descriptors start with values no row expects, so a type, flag or precision the
        // service fails to write shows up as a mismatch.
        ArithDescriptor o1{9, 9, 9, 128}, o2{9, 9, 9, 128};
        _KVAPZDDC(&o1, &o2, &c.a, &c.b);
        EXPECT_EQ(text(o1), text(c.ea)) << text(c.a) << " with " << text(c.b);
        EXPECT_EQ(text(o2), text(c.eb)) << text(c.a) << " with " << text(c.b);
    }
    // A CHARACTER operand stands for FIXED DECIMAL(31), which meets FLOAT DECIMAL(6) as FLOAT
    // DECIMAL(18) extended; the FLOAT operand is copied.
    ArithDescriptor o1{}, o2{};
    const ArithDescriptor f6 = fl(6, kArithDecimal);
    _KVAPZDDC(&o1, &o2, reinterpret_cast<const ArithDescriptor*>(char_word), &f6);
    EXPECT_EQ(text(o1), text(fl(18, kArithDecimal | kArithExtended)));
    EXPECT_EQ(text(o2), text(f6));
    // A pair with an undefined class leaves the out descriptors as they were.
    const ArithDescriptor odd{3, 0, 5, 128};
    // Both start from a known descriptor, so the check below can tell an untouched result from one
    // that was written.
    o1 = o2 = fb(1);
    const ArithDescriptor d7 = fd(7);
    _KVAPZDDC(&o1, &o2, &d7, &odd);
    EXPECT_EQ(text(o1), text(fb(1)));

    // The operation codes used throughout are 1 add, 2 subtract, 3 multiply, 4 divide and 5 power.
    struct ResultCase {
        ArithDescriptor a;
        int op;
        ArithDescriptor b, expected;
    };
    // Worked for DECIMAL(5,2) and (7,0): a sum needs 7 digits before the point, 2 after it and 1
    // for carry, so (10,2). A product has 5 + 7 + 1 = 13 digits. A quotient takes all 31 and
    // leaves 31 - 3 = 28 places after the point.
    const ResultCase results[] = {
        {fd(5, 2), 1, fd(7), fd(10, 2)},
        {fd(5, 2), 3, fd(7), fd(13, 2)},
        {fd(5, 2), 4, fd(7), fd(31, 28)},
        {fb(15), 4, fb(31), fb(15)},
        {fb(15), 1, fb(15), fb(16, 0, kArithLong)},
        {fb(7), 2, fb(3), fb(8)},
        {fd(20), 3, fd(20), fd(31)},
        {fd(3, 1, kArithComplex), 1, fd(3, 1), fd(4, 1, kArithComplex)},
        {fl(24, kArithLong), 3, fl(24, kArithLong | kArithHost), fl(24, kArithLong)},
        {fl(53, kArithLong), 1, fl(24, kArithLong | kArithComplex), fl(53, kArithLong | kArithComplex)},
    };
    for (const auto& c : results) {
        ArithDescriptor out{};
        _KVAPZDDR(&out, &c.a, c.op, &c.b);
        EXPECT_EQ(text(out), text(c.expected)) << text(c.a) << " op " << c.op << " " << text(c.b);
    }
    _KVAPZDDF(&o1, reinterpret_cast<const ArithDescriptor*>("\x09\x00"));
    EXPECT_EQ(text(o1), text(fl(31, kArithLong)));
    _KVAPZDDF(&o1, reinterpret_cast<const ArithDescriptor*>(char_word));
    EXPECT_EQ(text(o1), text(fl(18, kArithDecimal | kArithExtended)));
    // The float form keeps the precision of 5 and drops the scale.
    const ArithDescriptor d5 = fd(5, 2);
    _KVAPZDDF(&o1, &d5);
    EXPECT_EQ(text(o1), text(fl(5, kArithDecimal)));
}

// Random operands of random precisions and scales: the result attributes of _KVAPZDDR, the
// operation of the result's class, against the oracle.
TEST(DebuggerArithmetic, RandomOperationsMatchPython) {
    Limits limits;
    // The fixed seed makes the same operands on each run, so a reported failure can be reproduced.
    // Adding or reordering calls of rng changes the cases after that point.
    std::mt19937 rng(151);
    // Gives one to p digits, negative about a third of the time. Leading zeros and "-0" can occur
    // and are wanted, except where the value becomes a divisor.
    auto digits = [&](int p) {
        std::string v = rng() % 3 == 0 ? "-" : "";
        const int n = int(rng() % p) + 1;
        for (int k = 0; k < n; ++k)
            v += char('0' + rng() % 10);
        return v;
    };
    // Values stay as text, because 31 digits do not fit a 64-bit integer.
    struct DecCase {
        int op;
        ArithDescriptor x, y, r;
        std::string xv, yv;
    };
    struct BinCase {
        int op;
        ArithDescriptor x, y, r;
        int32_t xv, yv;
    };
    std::vector<DecCase> dec;
    std::vector<BinCase> bin;
    for (int i = 0; i < 3000; ++i) {
        const int op = int(rng() % 5) + 1;
        DecCase c;
        c.op = op;
        const int px = int(rng() % 31) + 1, py = op == 5 ? 3 : int(rng() % 31) + 1;
        // The remainder runs from 0 to px + 2, so scales run from -2 to px: from numbers with two
        // implied trailing zeros to pure fractions.
        c.x = fd(px, int(rng() % (px + 3)) - 2);
        c.y = fd(py, op == 5 ? 0 : int(rng() % (py + 3)) - 2);
        // Powers are kept small: at most 8 digits to the power 3, which is 24 digits. The exponent
        // is declared DECIMAL(9) because its 5 bytes have room for the 4-byte integer written over
        // them before the call.
        if (op == 5) {
            c.x = fd(px % 8 + 1, int(rng() % 3));
            c.y = fd(9);
        }
        c.xv = digits(c.x.precision);
        c.yv = op == 5 ? std::to_string(rng() % 4) : digits(py);
        // Divisors made only of zeros, with or without a sign, become 7. The decimal oracle
        // reports nothing but SIZE, and division by zero has its own test.
        if (op == 4 && c.yv.find_first_not_of("-0") == std::string::npos)
            c.yv = "7";
        // The result attributes come from the service itself and are also sent to the oracle. This
        // test therefore checks the arithmetic under those attributes, not the attribute rules.
        _KVAPZDDR(&c.r, &c.x, op, &c.y);
        dec.push_back(c);
    }
    for (int i = 0; i < 3000; ++i) {
        BinCase c;
        c.op = int(rng() % 4) + 1;
        const int px = int(rng() % 31) + 1, py = int(rng() % 31) + 1;
        c.x = fb(px, 0, px > 15 ? kArithLong : 0);
        c.y = fb(py, 0, py > 15 ? kArithLong : 0);
        auto value = [&](int p) {
            // The shift is done in 64 bits because p can be 31. Magnitudes stay below 2 ** p, so
            // the largest is 2147483647 and fits the cast.
            const int64_t range = int64_t(1) << p;
            return int32_t(int64_t(rng() % uint64_t(range)) * (rng() % 2 ? -1 : 1));
        };
        c.xv = value(px);
        c.yv = value(py);
        if (c.op == 4 && c.yv == 0)
            c.yv = 3;
        _KVAPZDDR(&c.r, &c.x, c.op, &c.y);
        bin.push_back(c);
    }
    // Overflow at the 32-bit edge, and a quotient that leaves 32 bits.
    bin.push_back({1, fb(31, 0, kArithLong), fb(31, 0, kArithLong), fb(31, 0, kArithLong), INT32_MAX, 1});
    // The quotient is +2147483648, one more than a signed 32-bit integer can hold.
    bin.push_back({4, fb(31, 0, kArithLong), fb(31, 0, kArithLong), fb(31, 0, kArithLong), INT32_MIN, -1});
    // 20 * 10 = 200 fits the 32-bit operation but not FIXED BINARY(7), whose largest value is 127.
    bin.push_back({3, fb(31, 0, kArithLong), fb(31, 0, kArithLong), fb(7), 20, 10});

    char folder[] = "/tmp/debugger_arith.XXXXXX";
    // mkdtemp writes the unique name into the array, so it must be writable and not a pointer to a
    // literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = std::string(folder) + "/cases.txt", output = std::string(folder) + "/expected.txt";
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The decimal cases are written first and the binary ones after them. The answers carry no
    // case number, so the reading loops must run in this same order.
    for (const auto& c : dec)
        std::fprintf(f, "D %d %d %d %s %d %d %s %d %d\n", c.op, c.x.precision, c.x.scale(), c.xv.c_str(),
                     c.y.precision, c.y.scale(), c.yv.c_str(), c.r.precision, c.r.scale());
    for (const auto& c : bin) {
        // The oracle is told how many bytes the result occupies: 1 up to precision 7, 2 up to 15,
        // otherwise 4. The same rule is applied when the result is read back below.
        const int bytes = c.r.precision <= 7 ? 1 : (c.r.precision <= 15 ? 2 : 4);
        std::fprintf(f, "B %d %d %d %d\n", c.op, c.xv, c.yv, bytes);
    }
    std::fclose(f);
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + DEBUGGER_ARITH_ORACLE + " " + input + " > " + output;
    // A nonzero status ends the test here, before a partial answer file can be read as results.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    f = std::fopen(output.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Counts both loops together. The messages stop after a few failures, but the count goes on
    // and is checked at the end.
    int failures = 0;
    for (const auto& c : dec) {
        char expected[80];
        int size = 0;
        ASSERT_EQ(std::fscanf(f, "%79s %d", expected, &size), 2);
        auto x = dectest::packed(c.xv, c.x.precision), y = dectest::packed(c.yv, c.y.precision);
        if (c.op == 5) {   // the exponent is the first 32 bits of the second operand
            const int32_t n = std::stoi(c.yv);
            std::memcpy(y.data(), &n, 4);
        }
        uint8_t result[32];
        // The filler marks storage the operation must not touch: the byte just after the packed
        // result is checked to be still 0xEE.
        std::memset(result, 0xEE, sizeof result);
        // A new recorder for each case, so a condition raised by one is not counted against the
        // next.
        dectest::RaiseRecorder rec;
        _KVAPZXDI(result, &c.r, x.data(), &c.x, c.op, y.data(), &c.y, 0);
        // The oracle's number says only whether SIZE is expected. In mode 0, the last argument of
        // the call, it arrives under the numbers of FIXEDOVERFLOW.
        const std::vector<dectest::Raised> conds = size ? std::vector{kSizeAsFixedOverflow} : std::vector<dectest::Raised>{};
        const std::string got = packed_integer(result, c.r.precision);
        if (got != expected || rec.raised() != conds || result[c.r.precision / 2 + 1] != 0xEE) {
            if (++failures <= 10)
                ADD_FAILURE() << c.xv << " (" << text(c.x) << ") op " << c.op << " " << c.yv << " (" << text(c.y)
                              << ") into " << text(c.r) << ": " << got << " against " << expected << " SIZE "
                              << size << " raised " << rec.raised().size();
        }
    }
    for (const auto& c : bin) {
        char expected[32], conds[8];
        ASSERT_EQ(std::fscanf(f, "%31s %7s", expected, conds), 2);
        std::vector<dectest::Raised> want;
        // One letter stands for one expected condition, in order: F is FIXEDOVERFLOW, S is SIZE,
        // another letter is ZERODIVIDE, and '-' means none.
        for (const char* k = conds; *k; ++k)
            if (*k != '-')
                want.push_back(*k == 'F' ? kFixedOverflow : (*k == 'S' ? kSizeAsFixedOverflow : kZeroDivide));
        uint8_t result[8] = {};
        dectest::RaiseRecorder rec;
        // The operands are passed as 32-bit integers even when their descriptor says one or two
        // bytes. That works because the low bytes come first: -5 is FB FF FF FF, and its first
        // byte alone is still -5.
        _KVAPZXBI(result, &c.r, &c.xv, &c.x, c.op, &c.yv, &c.y, 0);
        const int bytes = c.r.precision <= 7 ? 1 : (c.r.precision <= 15 ? 2 : 4);
        // The result is widened with its sign from the width it was stored in, so a byte of 200
        // reads as -56.
        const int32_t got = bytes == 1 ? int8_t(result[0]) : (bytes == 2 ? int16_t(result[0] | result[1] << 8) : [&] {
            int32_t w;
            std::memcpy(&w, result, 4);
            return w;
        }());
        if (std::to_string(got) != expected || rec.raised() != want) {
            if (++failures <= 20)
                ADD_FAILURE() << c.xv << " op " << c.op << " " << c.yv << " into " << text(c.r) << ": " << got
                              << " against " << expected << " (" << conds << ")";
        }
    }
    std::fclose(f);
    EXPECT_EQ(failures, 0);
    // The files go first, since rmdir removes only an empty folder.
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(folder);
}

TEST(DebuggerArithmetic, DivisionByZeroRaisesZeroDivideInBothFixedClasses) {
    Limits limits;
    dectest::RaiseRecorder rec;
    const ArithDescriptor b31 = fb(31, 0, kArithLong);
    // The result starts at 99, so the 0 expected after the condition must have been stored by the
    // call.
    int32_t x = 7, zero = 0, result = 99;
    _KVAPZXBI(&result, &b31, &x, &b31, 4, &zero, &b31, 0);
    EXPECT_EQ(rec.raised(), std::vector{kZeroDivide});
    EXPECT_EQ(result, 0);
    rec.clear();
    // The digits 100 with scale 2 are 1.00, divided by a packed zero into the attributes that
    // division of these operands gives.
    const ArithDescriptor d52 = fd(5, 2), d1 = fd(1), r = fd(31, 28);
    auto one = dectest::packed("100", 5), z = dectest::packed("0", 1);
    uint8_t q[16];
    _KVAPZXDI(q, &r, one.data(), &d52, 4, z.data(), &d1, 0);
    EXPECT_EQ(rec.raised(), std::vector{kZeroDivide});
    EXPECT_EQ(packed_integer(q, 31), "0");
}

TEST(DebuggerArithmetic, EdgeCasesOfTheFixedOperations) {
    Limits limits;
    dectest::RaiseRecorder rec;
    const ArithDescriptor b31 = fb(31, 0, kArithLong), b7 = fb(7);
    int32_t a = 7, b = -2, r = 0;
    // 7 / -2 is -3.5 and is truncated toward zero; rounding down would give -4.
    _KVAPZXBI(&r, &b31, &a, &b31, 4, &b, &b31, 0);
    EXPECT_EQ(r, -3);
    a = 3, b = 0;
    _KVAPZXBI(&r, &b31, &a, &b31, 5, &b, &b31, 0);
    EXPECT_EQ(r, 1);
    a = 3, b = 5;
    _KVAPZXBI(&r, &b31, &a, &b31, 5, &b, &b31, 0);
    EXPECT_EQ(r, 243);
    // A huge exponent of 1 answers at once; of 2 it overflows once.
    a = 1, b = INT32_MAX;
    _KVAPZXBI(&r, &b31, &a, &b31, 5, &b, &b31, 0);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(rec.raised().empty());
    a = 2;
    _KVAPZXBI(&r, &b31, &a, &b31, 5, &b, &b31, 0);
    EXPECT_EQ(rec.raised(), std::vector{kFixedOverflow});
    rec.clear();
    // 200 into FIXED BINARY(7): SIZE, reported as FIXEDOVERFLOW in mode 0 and as SIZE in another
    // mode; an overflow of the operation is reported as SIZE there.
    a = 100, b = 100;
    int8_t small = 0;
    _KVAPZXBI(&small, &b7, &a, &b31, 1, &b, &b31, 0);
    EXPECT_EQ(rec.raised(), std::vector{kSizeAsFixedOverflow});
    // The low byte is stored although SIZE was raised: 200 is C8, which the signed variable itself
    // would show as -56.
    EXPECT_EQ(uint8_t(small), 200);
    rec.clear();
    _KVAPZXBI(&small, &b7, &a, &b31, 1, &b, &b31, 1);
    EXPECT_EQ(rec.raised(), std::vector{kSize});
    rec.clear();
    a = INT32_MAX, b = 1;
    _KVAPZXBI(&r, &b31, &a, &b31, 1, &b, &b31, 1);
    EXPECT_EQ(rec.raised(), std::vector{kFixedOverflowAsSize});
    rec.clear();
    // Prefix minus: -(-128) leaves FIXED BINARY(7) (SIZE, reported as itself).
    int8_t m = -128, neg = 0;
    _KVAPZXBP(&neg, &b7, &m);
    EXPECT_EQ(rec.raised(), std::vector{kSize});
    rec.clear();
    // Complex (3 + 4i) against the real 3: unequal.
    const ArithDescriptor c15 = fb(15, 0, kArithComplex), b15 = fb(15);
    int16_t c[2] = {3, 4}, three = 3;
    EXPECT_EQ(_KVAPZXBC(c, &c15, &three, &b15), 1);
    // With the imaginary part 0 the complex value equals the real 3, whichever side it stands on:
    // a real operand is compared as if it had an imaginary part of 0.
    c[1] = 0;
    EXPECT_EQ(_KVAPZXBC(c, &c15, &three, &b15), 0);
    EXPECT_EQ(_KVAPZXBC(&three, &b15, c, &c15), 0);

    // 1.00 / 3 into FIXED DECIMAL(31,28): 28 threes after the point, truncated.
    const ArithDescriptor d52 = fd(5, 2), d1 = fd(1), r3128 = fd(31, 28);
    auto one = dectest::packed("100", 5), t = dectest::packed("3", 1);
    uint8_t q[16];
    _KVAPZXDI(q, &r3128, one.data(), &d52, 4, t.data(), &d1, 0);
    // The value is 0.333..., and its leading zeros are stripped, so only the 28 digits after the
    // point remain.
    EXPECT_EQ(packed_integer(q, 31), std::string(28, '3'));
    // Prefix minus of FIXED DECIMAL, complex too: 0 - x.
    const ArithDescriptor dc = fd(3, 1, kArithComplex);
    // Two bytes per part, the real part first: 01 5C is 1.5 and 02 5D is -2.5. Negation changes
    // only the sign nibbles, C to D and D to C.
    uint8_t cx[4] = {0x01, 0x5C, 0x02, 0x5D}, nx[4];
    _KVAPZXDP(nx, &dc, cx);
    EXPECT_EQ(dectest::hex(nx, 4), "015D025C");
    EXPECT_TRUE(rec.raised().empty());
    // A complex product: (1.5 - 2.5i)(1.5 - 2.5i) = -4.00 - 7.50i.
    const ArithDescriptor rc = fd(7, 2, kArithComplex);
    uint8_t pc[8];
    // The real part is 1.5 * 1.5 - 2.5 * 2.5 = 2.25 - 6.25 = -4.00 and the imaginary part 2 * 1.5
    // * -2.5 = -7.50. Each takes four bytes at scale 2.
    _KVAPZXDI(pc, &rc, cx, &dc, 3, cx, &dc, 0);
    EXPECT_EQ(dectest::hex(pc, 8), "0000400D0000750D");
}

// Complex products, quotients and powers of both FIXED classes go to the library's complex FIXED
// operations; a complex exponent is refused.
TEST(DebuggerArithmetic, ComplexFixedProductsQuotientsAndPowers) {
    Limits limits;
    dectest::RaiseRecorder rec;
    const ArithDescriptor c31 = fb(31, 0, kArithLong | kArithComplex), b31 = fb(31, 0, kArithLong);
    const int32_t a[2] = {3, 4}, b[2] = {1, 2}, five = 5, three = 3, one_one[2] = {1, 1};
    int32_t r[2] = {};
    // (3 + 4i)(1 + 2i) has the real part 3 - 8 = -5 and the imaginary part 6 + 4 = 10. Dividing by
    // the same factor next must give 3 + 4i back.
    _KVAPZXBI(r, &c31, a, &c31, 3, b, &c31, 0);
    EXPECT_EQ(r[0], -5);
    EXPECT_EQ(r[1], 10);
    _KVAPZXBI(r, &c31, r, &c31, 4, b, &c31, 0);   // the result as an operand too
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 4);
    // A real dividend with a complex divisor: 5(1 - 2i) / (1 + 4) = 1 - 2i.
    _KVAPZXBI(r, &c31, &five, &b31, 4, b, &c31, 0);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], -2);
    // (1 + i) squared is 2i, and 2i(1 + i) = -2 + 2i.
    _KVAPZXBI(r, &c31, one_one, &c31, 5, &three, &b31, 0);
    EXPECT_EQ(r[0], -2);
    EXPECT_EQ(r[1], 2);
    EXPECT_TRUE(rec.raised().empty());
    _KVAPZXBI(r, &c31, one_one, &c31, 5, b, &c31, 0);
    const dectest::Raised error{11, 235, 0x40};
    EXPECT_EQ(rec.raised(), std::vector{error});
    rec.clear();

    // (3 + 4i) / (1 + 2i) = 2.2 - 0.4i; (1 + 1i) ** 2 = 2i.
    const ArithDescriptor dc = fd(1, 0, kArithComplex), rc = fd(5, 1, kArithComplex), d9 = fd(9);
    const uint8_t x[2] = {0x3C, 0x4C}, y[2] = {0x1C, 0x2C}, z[2] = {0x1C, 0x1C};
    uint8_t q[6] = {};
    _KVAPZXDI(q, &rc, x, &dc, 4, y, &dc, 0);
    // 11 / 5 and -2 / 5 at scale 1 are the digits 22 and 4, three bytes each: 00022C and 00004D.
    EXPECT_EQ(dectest::hex(q, 6), "00022C00004D");
    const int32_t two = 2;
    // Five bytes, as DECIMAL(9) occupies, but the first four hold the exponent as a binary integer
    // and not as packed digits.
    uint8_t n[5] = {};
    std::memcpy(n, &two, 4);
    _KVAPZXDI(q, &rc, z, &dc, 5, n, &d9, 0);
    EXPECT_EQ(dectest::hex(q, 6), "00000C00020C");
    EXPECT_TRUE(rec.raised().empty());
}

TEST(DebuggerArithmetic, DecimalComparesAlignScalesEvenAtTheExtremes) {
    Limits limits;
    struct Case {
        const char* x;
        int px, qx;
        const char* y;
        int py, qy;
        int sign_x, sign_y;
        int expected;
    };
    // At the extreme scales the operands lie 255 powers of ten apart, far more than 31 digits can
    // align, so the order has to come out right without shifting one value to the other's scale.
    // The explicit 0xD and 0xC set the sign of a zero, which its digits cannot show.
    const Case cases[] = {
        {"150", 3, 2, "15", 2, 1, -1, -1, 0},
        {"0", 1, 0, "0", 1, 0, 0xD, 0xC, 0},          // -0 and +0
        {"0", 1, 0, "5", 1, 0, 0xD, 0xD, 1},          // -0 above -5
        {"1", 5, 127, "1", 5, -128, -1, -1, -1},      // 10^-127 below 10^128
        {"1", 5, -128, "1", 5, 127, -1, -1, 1},
        {"-1", 5, -128, "1", 5, 127, -1, -1, -1},
        {"-99999", 5, -128, "-99999", 5, 127, -1, -1, -1},
        {"1234567890123456789012345678901", 31, -100, "1234567890123456789012345678901", 31, 127, -1, -1, 1},
        {"10", 2, 0, "100", 3, 1, -1, -1, 0},
        {"-10", 2, 0, "-101", 3, 1, -1, -1, 1},
    };
    for (const auto& c : cases) {
        auto x = dectest::packed(c.x, c.px, c.sign_x), y = dectest::packed(c.y, c.py, c.sign_y);
        const ArithDescriptor xd = fd(c.px, c.qx), yd = fd(c.py, c.qy);
        EXPECT_EQ(_KVAPZXDC(x.data(), &xd, y.data(), &yd), c.expected) << c.x << " against " << c.y;
        // Swapping the operands must reverse the answer, so each row tests both directions; equal
        // values give 0 either way.
        EXPECT_EQ(_KVAPZXDC(y.data(), &yd, x.data(), &xd), -c.expected) << c.y << " against " << c.x;
    }
    // (1 + 2i) against (1 + 3i): the imaginary parts decide.
    const ArithDescriptor dc = fd(1, 0, kArithComplex);
    const uint8_t a[2] = {0x1C, 0x2C}, b[2] = {0x1C, 0x3C};
    EXPECT_EQ(_KVAPZXDC(a, &dc, b, &dc), -1);
    const ArithDescriptor d1 = fd(1);
    // The real parts are equal, and the real operand counts as having imaginary part 0, so 2
    // against 0 decides.
    EXPECT_EQ(_KVAPZXDC(a, &dc, a, &d1), 1);
}

TEST(DebuggerArithmetic, FloatOperationsWorkInEachForm) {
    Limits limits;
    const ArithDescriptor s = fl(21, 0), l = fl(53, kArithLong), e = fl(64, kArithExtended);
    const float x = 1.5f, y = 2.25f;
    float fr = 0;
    _KVAPZFPI(&fr, &s, &x, &s, 1, &y, &s);
    // The operands and results here are exact in binary, so equality is tested without a
    // tolerance.
    EXPECT_EQ(fr, 3.75f);
    const double dx = 10.0, dy = 4.0;
    double dr = 0;
    _KVAPZFPI(&dr, &l, &dx, &l, 4, &dy, &l);
    EXPECT_EQ(dr, 2.5);
    // A short and a long operand into a long result.
    _KVAPZFPI(&dr, &l, &x, &s, 3, &dy, &l);
    EXPECT_EQ(dr, 6.0);
    uint8_t ex[16] = {}, ey[16] = {}, er[16] = {};
    x87::store_extended(ex, 3.0L);
    x87::store_extended(ey, 0.5L);
    _KVAPZFPI(er, &e, ex, &e, 2, ey, &e);
    EXPECT_EQ(x87::load_extended(er), 2.5L);
    // The operand and the result are the same storage, so the value must be read before it is
    // overwritten.
    _KVAPZFPP(er, &e, er);
    EXPECT_EQ(x87::load_extended(er), -2.5L);
    EXPECT_EQ(_KVAPZFPC(&dx, &l, &dy, &l), 1);
    EXPECT_EQ(_KVAPZFPC(&dy, &l, &dx, &l), -1);
    // A NaN is unordered, so no ordinary comparison gives an answer; the service is expected to
    // return -1 when it is the first operand.
    const double nan = __builtin_nan("");
    EXPECT_EQ(_KVAPZFPC(&nan, &l, &dx, &l), -1);
    const ArithDescriptor lc = fl(53, kArithLong | kArithComplex);
    const double c[2] = {4.0, 0.0}, c2[2] = {1.0, 2.0};
    EXPECT_EQ(_KVAPZFPC(c, &lc, &dy, &l), 0);
    EXPECT_EQ(_KVAPZFPC(c, &lc, c2, &lc), 1);
    double cr[2] = {};
    _KVAPZFPI(cr, &lc, c, &lc, 2, c2, &lc);
    EXPECT_EQ(cr[0], 3.0);
    EXPECT_EQ(cr[1], -2.0);
}

// Powers and complex products and quotients go to the math library's services.
TEST(DebuggerArithmetic, FloatPowersAndComplexProductsUseTheMathServices) {
    Limits limits;
    dectest::RaiseRecorder rec;
    const ArithDescriptor s = fl(21, 0), l = fl(53, kArithLong), e = fl(64, kArithExtended), b31 = fb(31, 0, kArithLong);
    const double two = 2.0, four = 4.0, half = 0.5;
    const int32_t ten = 10;
    double dr = 0;
    // Two kinds of exponent are covered: a FIXED BINARY integer here and a float one next, 4 **
    // 0.5 = 2.
    _KVAPZFPI(&dr, &l, &two, &l, 5, &ten, &b31);
    EXPECT_EQ(dr, 1024.0);
    _KVAPZFPI(&dr, &l, &four, &l, 5, &half, &l);
    EXPECT_EQ(dr, 2.0);
    const float three = 3.0f;
    const int32_t n3 = 3;
    float fr = 0;
    _KVAPZFPI(&fr, &s, &three, &s, 5, &n3, &b31);
    EXPECT_EQ(fr, 27.0f);
    uint8_t ex[16] = {}, er[16] = {};
    x87::store_extended(ex, 3.0L);
    _KVAPZFPI(er, &e, ex, &e, 5, &n3, &b31);
    EXPECT_EQ(x87::load_extended(er), 27.0L);
    const ArithDescriptor lc = fl(53, kArithLong | kArithComplex), sc = fl(21, kArithComplex);
    const double a[2] = {1, 2}, b[2] = {3, 4};
    double p[2] = {}, q[2] = {};
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i. The division that follows uses this
    // product and must return the first factor.
    _KVAPZFPI(p, &lc, a, &lc, 3, b, &lc);
    EXPECT_EQ(p[0], -5.0);
    EXPECT_EQ(p[1], 10.0);
    _KVAPZFPI(q, &lc, p, &lc, 4, b, &lc);
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[1], 2.0);
    // A complex short by a real short operand: the real one takes part with imaginary part 0.
    const float fa[2] = {1, 2}, f2 = 2;
    float fp[2] = {};
    _KVAPZFPI(fp, &sc, fa, &sc, 3, &f2, &s);
    EXPECT_EQ(fp[0], 2.0f);
    EXPECT_EQ(fp[1], 4.0f);
    // Complex extended: the parts 16 bytes apart, (1 + 2^-32, 1)(1 - 2^-32, 1) = (-2^-64, 2) (the
    // real part only exact products find), then back by the quotient.
    const ArithDescriptor ec = fl(64, kArithLong | kArithExtended | kArithComplex);
    uint8_t xa[32] = {}, xb[32] = {}, xp[32] = {}, xq[32] = {};
    x87::store_extended(xa, 1 + 0x1p-32L);
    x87::store_extended(xa + 16, 1.0L);
    x87::store_extended(xb, 1 - 0x1p-32L);
    x87::store_extended(xb + 16, 1.0L);
    // With e = 2^-32 the real part is (1 + e)(1 - e) - 1 = -e * e = -2^-64, and the imaginary part
    // is (1 + e) + (1 - e) = 2.
    _KVAPZFPI(xp, &ec, xa, &ec, 3, xb, &ec);
    EXPECT_EQ(x87::load_extended(xp), -0x1p-64L);
    EXPECT_EQ(x87::load_extended(xp + 16), 2.0L);
    x87::store_extended(xp, 2.0L);
    x87::store_extended(xp + 16, 4.0L);
    x87::store_extended(xb, 1.0L);
    x87::store_extended(xb + 16, 1.0L);
    // (2 + 4i) / (1 + i) = (2 + 4i)(1 - i) / 2 = (6 + 2i) / 2 = 3 + i.
    _KVAPZFPI(xq, &ec, xp, &ec, 4, xb, &ec);
    EXPECT_EQ(x87::load_extended(xq), 3.0L);
    EXPECT_EQ(x87::load_extended(xq + 16), 1.0L);
    EXPECT_TRUE(rec.raised().empty());
}

// Complex powers: a FIXED BINARY exponent takes the complex integer power of the base's form, any
// other exponent the complex power of the result's form, with a real operand's imaginary part 0.
TEST(DebuggerArithmetic, ComplexPowersUseTheComplexPowerServices) {
    Limits limits;
    dectest::RaiseRecorder rec;
    const ArithDescriptor s = fl(21, 0), l = fl(53, kArithLong), b31 = fb(31, 0, kArithLong);
    const ArithDescriptor lc = fl(53, kArithLong | kArithComplex), sc = fl(21, kArithComplex);
    const int32_t two = 2, eight = 8;
    // (1 + 2i) ** 2 = -3 + 4i, long; (1 + i) ** 8 = 16, short.
    const double a[2] = {1, 2};
    double p[2] = {};
    _KVAPZFPI(p, &lc, a, &lc, 5, &two, &b31);
    // The tolerance allows for rounding in the power service: near 3 and 4 neighbouring doubles
    // are about 4e-16 and 9e-16 apart, so only the last bit or two may differ.
    EXPECT_NEAR(p[0], -3.0, 1e-15);
    EXPECT_NEAR(p[1], 4.0, 1e-15);
    const float f[2] = {1, 1};
    float fp[2] = {};
    _KVAPZFPI(fp, &sc, f, &sc, 5, &eight, &b31);
    // Repeated squaring gives 2i, then -4, then 16.
    EXPECT_NEAR(fp[0], 16.0f, 1e-5f);
    EXPECT_NEAR(fp[1], 0.0f, 1e-5f);
    // i ** i = e^(-pi/2), a real value.
    const double i[2] = {0, 1};
    _KVAPZFPI(p, &lc, i, &lc, 5, i, &lc);
    EXPECT_NEAR(p[0], 0.20787957635076193, 1e-16);
    EXPECT_NEAR(p[1], 0.0, 1e-16);
    // 2 ** i with a real long base: cos(ln 2) + i sin(ln 2).
    const double base = 2.0;
    _KVAPZFPI(p, &lc, &base, &l, 5, i, &lc);
    EXPECT_NEAR(p[0], 0.76923890136397213, 1e-15);
    EXPECT_NEAR(p[1], 0.63896127631363480, 1e-15);
    // A short complex result from a real short base and exponent: 4 ** 0.5 = (2, 0).
    const float four = 4, half = 0.5f;
    // The imaginary part starts at 7, so the 0 checked below must have been written; a service
    // that stored only the real part would leave the 7.
    fp[1] = 7;
    _KVAPZFPI(fp, &sc, &four, &s, 5, &half, &s);
    EXPECT_NEAR(fp[0], 2.0f, 1e-6f);
    EXPECT_EQ(fp[1], 0.0f);
    // Complex extended, the parts 16 bytes apart: (1 + i) ** 8 = (16, 0).
    const ArithDescriptor ec = fl(64, kArithLong | kArithExtended | kArithComplex);
    uint8_t xa[32] = {}, xp[32] = {};
    x87::store_extended(xa, 1.0L);
    x87::store_extended(xa + 16, 1.0L);
    _KVAPZFPI(xp, &ec, xa, &ec, 5, &eight, &b31);
    EXPECT_EQ(x87::load_extended(xp), 16.0L);
    EXPECT_EQ(x87::load_extended(xp + 16), 0.0L);
    // (-1) ** 0.5 = i, complex extended, with v = pi/2 formed exactly.
    uint8_t xb[32] = {}, xe[32] = {};
    x87::store_extended(xb, -1.0L);
    x87::store_extended(xe, 0.5L);
    _KVAPZFPI(xp, &ec, xb, &ec, 5, xe, &ec);
    EXPECT_EQ(x87::load_extended(xp), 0.0L);
    EXPECT_EQ(x87::load_extended(xp + 16), 1.0L);
    // A real x ** n into a complex result: the imaginary part is zero.
    p[1] = 7;
    _KVAPZFPI(p, &lc, &base, &l, 5, &eight, &b31);
    EXPECT_EQ(p[0], 256.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_TRUE(rec.raised().empty());
    // A real result asked of a complex operand: ERROR.
    double dr = 0;
    // The operand is complex but the result descriptor is real, so there is no place for an
    // imaginary part; the request is refused with the same ERROR as a complex exponent in FIXED
    // arithmetic.
    _KVAPZFPI(&dr, &l, a, &lc, 5, &base, &l);
    const dectest::Raised error{11, 235, 0x40};
    EXPECT_EQ(rec.raised(), std::vector{error});
}

}  // namespace
