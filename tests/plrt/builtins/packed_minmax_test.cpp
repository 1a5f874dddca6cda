// Packed-decimal MIN, MAX and SIGN: the case table (negative zero, two negatives, different
// signs, equal operands), every sign nibble, bad digits and precisions, and a random
// differential against Python's decimal module (packed_oracle.py) over every precision and a
// range of scales, with the positive sign nibbles A, C, E and F and the negative ones B and D.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../convert/decimal_support.h"
#include "plrtlib/services.h"

using dectest::hex;
using dectest::packed;
using dectest::unhex;

namespace {

// MIN or MAX into a target with a guard byte on each side, which must stay as laid.
std::string pick(bool min, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int p) {
    std::vector<uint8_t> t(a.size() + 2, 0x5A);
    dectest::RaiseRecorder rec;
    (min ? _KVAPMPMN : _KVAPMPMX)(a.data(), b.data(), t.data() + 1, int16_t(p));
    EXPECT_TRUE(rec.raised().empty());
    EXPECT_EQ(t.front(), 0x5A);
    EXPECT_EQ(t.back(), 0x5A);
    return hex(t.data() + 1, a.size());
}

// The signed digits of a packed value (a zero unsigned): B and D are the negative signs.
std::string value_of(const std::string& h) {
    std::string d;
    for (size_t i = 0; i + 1 < h.size(); ++i)
        d += h[i];
    const size_t nz = d.find_first_not_of('0');
    if (nz == std::string::npos)
        return "0";
    const char sign = h.back();
    return (sign == 'B' || sign == 'D' ? "-" : "") + d.substr(nz);
}

TEST(PackedMinMax, CaseTable) {
    struct Case {
        const char *a, *b;
        int p;
        const char *min, *max;
    } cases[] = {
        {"0C", "0D", 0, "0D", "0C"},            // +0 and -0: the negative zero is the smaller
        {"0D", "0C", 0, "0D", "0C"},
        {"012D", "003D", 3, "012D", "003D"},    // MIN(-12, -3) = -12
        {"003D", "012D", 3, "012D", "003D"},
        {"5C", "5D", 1, "5D", "5C"},            // 5 and -5 in either order
        {"5D", "5C", 1, "5D", "5C"},
        {"012C", "003C", 3, "003C", "012C"},
        {"003C", "012C", 3, "003C", "012C"},
        {"00000F", "00001D", 4, "00001D", "00000F"},
        {"01234F", "01234C", 4, "01234C", "01234F"},  // equal values: either bytes are the value
        {"123F", "100C", 3, "100C", "123F"},    // F is positive, not negative
        {"100C", "123F", 3, "100C", "123F"},
        {"123B", "100D", 3, "123B", "100D"},    // B is negative
        {"100E", "099A", 3, "099A", "100E"},
        {"9999999999999999999999999999999D", "9999999999999999999999999999999C", 31,
         "9999999999999999999999999999999D", "9999999999999999999999999999999C"},
        {"0000000000000000000000000000001C", "0000000000000000000000000000000D", 31,
         "0000000000000000000000000000000D", "0000000000000000000000000000001C"},
    };
    for (const auto& c : cases) {
        const auto a = unhex(c.a), b = unhex(c.b);
        EXPECT_EQ(pick(true, a, b, c.p), c.min) << c.a << " " << c.b;
        EXPECT_EQ(pick(false, a, b, c.p), c.max) << c.a << " " << c.b;
    }
}

TEST(PackedSign, EverySignNibbleAndZeros) {
    struct Case {
        const char* x;
        int p;
        int32_t sign;
    } cases[] = {
        {"000D", 3, 0},  {"000C", 3, 0},  {"001D", 3, -1}, {"001C", 3, 1},  {"001F", 3, 1},
        {"001A", 3, 1},  {"001E", 3, 1},  {"001B", 3, -1}, {"100D", 3, -1}, {"010F", 3, 1},
        {"0F", 0, 0},    {"0D", 0, 0},    {"9C", 1, 1},    {"9D", 1, -1},   {"0000000000000000000000000000000D", 31, 0},
        {"1000000000000000000000000000000D", 31, -1},      {"0000000000000000000000000000010C", 31, 1},
    };
    for (const auto& c : cases) {
        dectest::RaiseRecorder rec;
        EXPECT_EQ(_KVAPMPSI(unhex(c.x).data(), int16_t(c.p)), c.sign) << c.x;
        EXPECT_TRUE(rec.raised().empty());
    }
}

// Bad packed data raises nothing: digit nibbles above 9 order after 9, a digit sign nibble is
// not negative, and MIN and MAX still copy one operand's bytes unchanged.
TEST(PackedMinMax, BadDataIsCopiedAsItIs) {
    EXPECT_EQ(pick(true, unhex("0F9C"), unhex("099C"), 3), "099C");
    EXPECT_EQ(pick(false, unhex("0F9C"), unhex("099C"), 3), "0F9C");
    EXPECT_EQ(pick(true, unhex("0F9D"), unhex("099D"), 3), "0F9D");
    EXPECT_EQ(pick(true, unhex("0015"), unhex("001D"), 3), "001D");  // sign nibble 5
    EXPECT_EQ(pick(false, unhex("0015"), unhex("001D"), 3), "0015");
    EXPECT_EQ(_KVAPMPSI(unhex("00A0").data(), 3), 1);
    EXPECT_EQ(_KVAPMPSI(unhex("0A0D").data(), 3), -1);
    EXPECT_EQ(_KVAPMPSI(unhex("0015").data(), 3), 1);
    EXPECT_EQ(_KVAPMPSI(unhex("0003").data(), 3), 0);
}

// A negative precision names no bytes: nothing is read or written, SIGN answers 0.
TEST(PackedMinMax, NegativePrecisionTouchesNothing) {
    const uint8_t a[] = {0x1D}, b[] = {0x2C};
    uint8_t t[] = {0x77};
    for (int16_t p : {int16_t(-1), int16_t(-2), int16_t(-32768)}) {
        _KVAPMPMN(a, b, t, p);
        _KVAPMPMX(a, b, t, p);
        EXPECT_EQ(t[0], 0x77);
        EXPECT_EQ(_KVAPMPSI(nullptr, p), 0);
    }
}

TEST(PackedMinMax, RandomOperandsAgreeWithDecimal) {
    struct Case {
        int p, scale;
        std::vector<uint8_t> a, b;
        std::string ta, tb;
    };
    std::mt19937 rng(132);
    auto pick_int = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_digits = [&](int p) {
        const int n = pick_int(0, p);
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + pick_int(0, 9));
        return s.empty() ? std::string("0") : s;
    };
    auto lay = [&](const std::string& digits, bool negative, int p) {
        static const int positive[] = {0xA, 0xC, 0xE, 0xF}, negatives[] = {0xB, 0xD};
        const int sign = negative ? negatives[pick_int(0, 1)] : positive[pick_int(0, 3)];
        return packed(digits, p, sign);
    };
    std::vector<Case> cases;
    for (int p = 1; p <= 31; ++p)
        for (int k = 0; k < 60; ++k) {
            Case c;
            c.p = p;
            c.scale = pick_int(-3, p + 3);
            const std::string da = random_digits(p);
            const std::string db = pick_int(0, 5) == 0 ? da : random_digits(p);
            const bool na = pick_int(0, 1), nb = pick_int(0, 1);
            c.a = lay(da, na, p);
            c.b = lay(db, nb, p);
            c.ta = (na ? "-" : "") + da;
            c.tb = (nb ? "-" : "") + db;
            cases.push_back(c);
        }
    char folder[] = "/tmp/packed_minmax_test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = std::string(folder) + "/cases.txt", output = std::string(folder) + "/expected.txt";
    {
        FILE* f = std::fopen(input.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const auto& c : cases)
            std::fprintf(f, "%d %d %s %s\n", c.p, c.scale, c.ta.c_str(), c.tb.c_str());
        std::fclose(f);
    }
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + PACKED_ORACLE + " " + input + " > " + output;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(output.c_str(), "r");
    ASSERT_NE(f, nullptr);
    for (const auto& c : cases) {
        char mn[64], mx[64];
        int sign = 0;
        ASSERT_EQ(std::fscanf(f, "%63s %63s %d", mn, mx, &sign), 3);
        const std::string ha = hex(c.a), hb = hex(c.b);
        const std::string what = std::to_string(c.p) + " " + ha + " " + hb;
        const std::string lo = pick(true, c.a, c.b, c.p), hi = pick(false, c.a, c.b, c.p);
        ASSERT_TRUE(lo == ha || lo == hb) << what;
        ASSERT_TRUE(hi == ha || hi == hb) << what;
        ASSERT_EQ(value_of(lo), mn) << what;
        ASSERT_EQ(value_of(hi), mx) << what;
        ASSERT_EQ(_KVAPMPSI(c.a.data(), int16_t(c.p)), sign) << what;
    }
    std::fclose(f);
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(folder);
}

}  // namespace
