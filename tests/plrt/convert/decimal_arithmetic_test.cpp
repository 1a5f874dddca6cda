// The packed-decimal primitives on the edge cases that decide their sign and truncation rules.
// Random operands are the differential test's (decimal_differential_test.cpp).
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "plrt/convert/packed_arithmetic.h"

using namespace plrt::decimal;
using dectest::hex;

namespace {

// A work value of the decimal integer text, in its own buffer.
struct Value {
    // The digit count is rounded up to an odd number, because an odd count and the sign nibble
    // together fill whole bytes: "1000" is laid as five digits in three bytes, 01 00 0C. A sign
    // nibble passed in is used as it is; the default leaves the sign to the text.
    explicit Value(const std::string& text, int sign = -1) {
        int digits = int(text.size()) - (text[0] == '-' ? 1 : 0);
        auto bytes = dectest::packed(text, digits | 1, sign);
        std::memcpy(buf + 4, bytes.data(), bytes.size());
        w = strip(Work{buf + 4, int(bytes.size())});
    }
    uint8_t buf[kWorkBytes] = {};
    // Points into buf of the same object, so a copied Value would still refer to the buffer of its
    // source.
    Work w;
};

std::string str(Work w) { return hex(w.p, w.len); }

// The results are the hex of whole bytes with the sign nibble last, so an even digit count shows a
// leading zero: 58 is 058C.
struct DivisionCase {
    const char* x;
    const char* y;
    const char* quotient;
    const char* remainder;
};

// Dividend = divisor * quotient + remainder must hold: -7 / 2 gives -3 and -1, and 2 * -3 - 1 =
// -7. A zero quotient is +0 even when the signs differ, as in -1 / 5.
TEST(PackedArithmetic, DivisionTruncatesWithTheRemainderSignOfTheDividend) {
    const DivisionCase cases[] = {
        {"-7", "2", "3D", "1D"},      {"7", "-2", "3D", "1C"},     {"-1", "5", "0C", "1D"},
        {"6", "-6", "1D", "0C"},      {"0", "5", "0C", "0C"},      {"999", "3", "333C", "0C"},
        {"1000", "7", "142C", "6C"},  {"1000", "17", "058C", "014C"},
        {"-123456789012345678901234567890", "987654321987", "0124999998748520313D", "0645722545959D"},
    };
    for (const auto& c : cases) {
        Value x(c.x), y(c.y);
        uint8_t out[kWorkBytes], rem[kWorkBytes], div[kWorkBytes];
        DivisionRecord record{};
        record.rem_buf = rem;
        record.divisor_buf = div;
        Work q = PACKED_DIV(x.w, y.w, out, record);
        // Has to follow PACKED_DIV, which is handed the record with both buffers already set; the
        // remainder is read only after this call.
        COMPUTE_REMAINDER(record);
        EXPECT_EQ(str(q), c.quotient) << c.x << " / " << c.y;
        EXPECT_EQ(str(strip(record.remainder)), c.remainder) << c.x << " / " << c.y;
        EXPECT_EQ(str(record.divisor), str(y.w)) << "divisor copy";
    }
}

// The sign nibbles stand apart from the digits so that the codes A, B, E and F are tested as well
// as C and D.
struct BinaryCase {
    char op;
    const char* x;
    int x_sign;
    const char* y;
    int y_sign;
    const char* result;
};

TEST(PackedArithmetic, SumsDifferencesAndProductsFollowTheSignRules) {
    const BinaryCase cases[] = {
        {'+', "5", 0xD, "5", 0xC, "0C"},    // opposite signs, equal magnitudes: +0
        {'-', "5", 0xD, "5", 0xB, "0C"},    // -5 - -5
        {'+', "0", 0xD, "0", 0xB, "0D"},    // -0 + -0 keeps its sign
        {'+', "0", 0xC, "0", 0xD, "0C"},
        {'+', "3", 0xF, "4", 0xA, "7C"},    // every sign nibble above 9 but B and D is +
        {'-', "3", 0xE, "4", 0xC, "1D"},
        {'+', "9999", 0xC, "1", 0xC, "10000C"},
        {'*', "99", 0xC, "99", 0xC, "09801C"},
        {'*', "0", 0xC, "5", 0xD, "0C"},    // a zero operand gives +0 whatever the signs
        {'*', "5", 0xD, "0", 0xD, "0C"},
        {'*', "3", 0xD, "4", 0xB, "012C"},
        {'*', "3", 0xD, "4", 0xA, "012D"},
    };
    for (const auto& c : cases) {
        Value x(c.x, c.x_sign), y(c.y, c.y_sign);
        uint8_t out[kWorkBytes];
        Work r = c.op == '+' ? PACKED_ADD(x.w, y.w, out)
               : c.op == '-' ? PACKED_SUB(x.w, y.w, out) : PACKED_MUL(x.w, y.w, out);
        EXPECT_EQ(str(r), c.result) << c.x << c.op << c.y;
    }
}

// A positive n appends zeros, a negative one drops digits without rounding. Dropping all stored
// digits gives +0, as for -125 by -3. But -35 is stored as 03 5D, so a shift by -2 still leaves
// its leading zero, and the minus sign stays with it.
TEST(PackedArithmetic, DecimalShiftScalesAndTruncates) {
    struct Case { const char* v; int n; const char* result; } cases[] = {
        {"-125", -2, "1D"}, {"-125", -3, "0C"}, {"7", 3, "07000C"}, {"-35", -1, "3D"},
        {"-35", -2, "0D"},  {"12", 1, "120C"},  {"12", 0, "012C"},  {"-12", 4, "0120000D"},
    };
    for (const auto& c : cases) {
        Value v(c.v);
        EXPECT_EQ(str(strip(DECIMAL_SHIFT(v.w, c.n, true))), c.result) << c.v << " by " << c.n;
    }
}

// The sign test gives 0 for a negative zero. The compare looks at magnitudes only, so -45 and 45
// are equal.
TEST(PackedArithmetic, SignTestAndMagnitudeCompare) {
    EXPECT_EQ(KVAPDST(Value("0", 0xD).w), 0);
    EXPECT_EQ(KVAPDST(Value("3", 0xB).w), -1);
    EXPECT_EQ(KVAPDST(Value("3", 0xF).w), 1);
    EXPECT_EQ(KVAPDDC(Value("100").w, Value("-99").w), 1);
    EXPECT_EQ(KVAPDDC(Value("-45").w, Value("45").w), 0);
    EXPECT_EQ(KVAPDDC(Value("44").w, Value("45").w), -1);
}

TEST(PackedArithmetic, DigitsToAndFromBinary) {
    auto p12345 = dectest::packed("12345", 5);
    int16_t h = 0;
    // Only the low four digits are kept, so 12345 arrives as 2345. In the calls below, a shift of
    // 2 drops two digits and -2 appends two zeros.
    EXPECT_EQ(KVAPDD2B(p12345.data(), &h, 5, 4, 0), 0);
    EXPECT_EQ(h, 2345);
    int32_t w = 0;
    EXPECT_EQ(KVAPDD2B(p12345.data(), &w, 5, 9, 2), 0);
    EXPECT_EQ(w, 123);
    EXPECT_EQ(KVAPDD2B(p12345.data(), &w, 5, 9, -2), 0);
    EXPECT_EQ(w, 1234500);
    auto negative = dectest::packed("-42", 3);
    EXPECT_EQ(KVAPDD2B(negative.data(), &w, 3, 9, 0), 0);
    EXPECT_EQ(w, -42);
    auto bad_sign = dectest::packed("12345", 5, 0x5);
    // A nonzero start value shows that the failing call stores 0 as well as returning 907.
    w = 99;
    EXPECT_EQ(KVAPDD2B(bad_sign.data(), &w, 5, 9, 0), 907);
    EXPECT_EQ(w, 0);

    // The zone of the last byte carries the sign: 5 marks a negative number, so 0x53 is a final 3
    // with a minus. Zone 4 is refused with 907.
    const uint8_t zoned[] = {0x31, 0x32, 0x53};
    EXPECT_EQ(KVAPDA2B(zoned, &w, 3, 9, 0), 0);
    EXPECT_EQ(w, -123);
    const uint8_t bad_zone[] = {0x31, 0x32, 0x43};
    EXPECT_EQ(KVAPDA2B(bad_zone, &w, 3, 9, 0), 907);

    struct Case { int32_t value; int q, t, n; const char* packed; } cases[] = {
        {-1234, 9, 5, 0, "01234D"}, {1234, 9, 6, 1, "0000123C"}, {-7, 9, 3, -2, "700D"},
        {-5, 9, 3, 1, "000C"},      {32767, 4, 4, 0, "02767C"},   {-2147483647 - 1, 9, 10, 0, "02147483648D"},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        // Sources of fewer than five digits are passed as a halfword, the others as a fullword. An
        // even t still fills whole bytes: 32767 cut to four digits is stored as 02767C.
        int16_t v16 = int16_t(c.value);
        KVAPDB2D(c.q < 5 ? static_cast<const void*>(&v16) : &c.value, out, c.q, c.t, c.n);
        EXPECT_EQ(hex(out, c.t / 2 + 1), c.packed) << c.value;
    }
}

}  // namespace
