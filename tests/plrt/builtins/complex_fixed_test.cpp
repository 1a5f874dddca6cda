// Complex FIXED BINARY and FIXED DECIMAL multiply, divide, real-by-complex divide, power and ABS:
// the cases of their definitions, and random operands of every precision against Python's exact
// integers and fractions (complex_oracle.py), conditions included. Operands and results lie at
// the end of guarded storage, so a read or write past them faults.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../convert/convert_support.h"
#include "../convert/decimal_support.h"
#include "plrtlib/complex_fixed.h"

using namespace convtest;

namespace {

std::string conditions() {
    std::string s;
    for (const Raised& r : raised()) {
        if (!s.empty())
            s += " ";
        if (r.code == 2 && r.family == 3 && r.subcode == 0x20)
            s += "FO";
        else if (r.code == 3 && r.family == 4 && r.subcode == 0x20)
            s += "SZ";
        else if (r.code == 1 && r.family == 2 && r.subcode == 0x20)
            s += "ZD";
        else if (r.code == 11 && r.family == 235 && r.subcode == 0x40)
            s += "ER";
        else
            s += std::to_string(r.code) + "/" + std::to_string(r.family) + "/" + std::to_string(r.subcode);
    }
    return s;
}

ArithDescriptor descriptor(const std::string& hex) {
    auto b = dectest::unhex(hex);
    return {b[0], b[1], b[2], b[3]};
}
ArithDescriptor bin(int p, int q, uint8_t flags = 0) { return {0, flags, uint8_t(p), uint8_t(q + 128)}; }
ArithDescriptor dec(int p, int q) { return {1, 0, uint8_t(p), uint8_t(q + 128)}; }

// An operand at the end of its own guarded page.
struct Operand {
    GuardedBytes g;
    uint8_t* p = nullptr;
    explicit Operand(const std::vector<uint8_t>& bytes) {
        p = g.last(bytes.size());
        std::memcpy(p, bytes.data(), bytes.size());
    }
};

using Binary = decltype(&_KVAPMVUA);
using Power = decltype(&_KVAPMVUD);

TEST(ComplexFixed, RandomOperandsOfEveryPrecisionAgainstExactArithmetic) {
    const std::string path = ::testing::TempDir() + "complex_cases_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + COMPLEX_ORACLE + " 134 400 > " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[4096];
    int count = 0, with_conditions = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string op, z1, d1, z2, d2, n, dr, expected, c;
        in >> op >> z1 >> d1 >> z2 >> d2 >> n >> dr >> expected;
        for (char& ch : expected)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        std::string want;
        while (in >> c)
            want += (want.empty() ? "" : " ") + c;
        const std::vector<uint8_t> bytes = dectest::unhex(expected);
        GuardedBytes target;
        uint8_t* result = target.last(bytes.size());
        std::memset(result, 0xEE, bytes.size());
        Recorder r;
        if (op == "AB") {
            int32_t re = 0, im = 0;
            std::sscanf(n.c_str(), "%d,%d", &re, &im);
            const int32_t k = _KVAPMRUA(re, im);
            std::memcpy(result, &k, 4);
        } else {
            Operand x(dectest::unhex(z1));
            const ArithDescriptor a1 = descriptor(d1), aR = descriptor(dr);
            if (op[0] == 'P' || op[0] == 'A') {
                if (op == "AD")
                    _KVAPMRVA(x.p, &a1, result, &aR);
                else
                    (op == "PB" ? _KVAPMVUD : _KVAPMVVD)(x.p, &a1, std::stoi(n), result, &aR);
            } else {
                Operand y(dectest::unhex(z2));
                const ArithDescriptor a2 = descriptor(d2);
                const bool binary = op[1] == 'B';
                Binary fn = op[0] == 'M' ? (binary ? _KVAPMVUA : _KVAPMVVA)
                            : op[0] == 'D' ? (binary ? _KVAPMVUB : _KVAPMVVB)
                                           : (binary ? _KVAPMVUC : _KVAPMVVC);
                fn(x.p, &a1, y.p, &a2, result, &aR);
            }
        }
        ASSERT_EQ(dectest::hex(result, bytes.size()), expected) << line;
        ASSERT_EQ(conditions(), want) << line;
        ++count;
        with_conditions += !want.empty();
    }
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(count, 4000);
    EXPECT_GT(with_conditions, 400);
    EXPECT_LT(with_conditions, 3000);
}

// One call of a two-operand routine: the result bytes and the conditions raised.
void run(Binary fn, std::vector<uint8_t> z1, ArithDescriptor d1, std::vector<uint8_t> z2, ArithDescriptor d2,
         ArithDescriptor dR, const std::vector<uint8_t>& want, const char* conds) {
    Recorder r;
    std::vector<uint8_t> out(want.size(), 0xEE);
    fn(z1.data(), &d1, z2.data(), &d2, out.data(), &dR);
    EXPECT_EQ(dectest::hex(out), dectest::hex(want));
    EXPECT_EQ(conditions(), conds);
}

// A binary result of two parts of size n.
std::vector<uint8_t> parts(int32_t re, int32_t im, int n = 4) {
    std::vector<uint8_t> v(size_t(2 * n));
    std::memcpy(v.data(), &re, size_t(n));
    std::memcpy(v.data() + n, &im, size_t(n));
    return v;
}

TEST(ComplexFixed, BinaryCases) {
    const ArithDescriptor w = bin(31, 0);
    // (3 + 4i)(1 + 2i) = -5 + 10i.
    run(_KVAPMVUA, parts(3, 4), w, parts(1, 2), w, w, parts(-5, 10), "");
    // A host-format two-byte part 01 00 is 256; a one-byte host part is its byte:
    // (256 + 2i)(3 + i) = 766 + 262i.
    run(_KVAPMVUA, {0x01, 0x00, 0x00, 0x02}, bin(15, 0, kArithHost), {0x03, 0x01}, bin(7, 0, kArithHost), w,
        parts(766, 262), "");
    // (1 + 1i) / (0 + 0i): ZERODIVIDE before any store; then both parts 0.
    run(_KVAPMVUB, parts(1, 1), w, parts(0, 0), w, w, parts(0, 0), "ZD");
    // (1 + 1i) / (1 - 1i) = i; 7 / (1 + 2i) = 1.4 - 2.8i, at scale 4: 22, -44 (truncated).
    run(_KVAPMVUB, parts(1, 1), w, parts(1, -1), w, w, parts(0, 1), "");
    run(_KVAPMVUC, parts(7, 999), w, parts(1, 2), w, bin(31, 4), parts(22, -44), "");
    // Parts that fit 32 bits but not the result's size keep their low-order bytes; a part
    // beyond 32 bits raises FIXEDOVERFLOW, real part first, and gets -2^31.
    run(_KVAPMVUA, parts(70000, 0), w, parts(1, 0), w, bin(15, 0), {0x70, 0x11, 0x00, 0x00}, "");
    run(_KVAPMVUA, parts(65536, 65536), w, parts(65536, 1), w, w, parts(int32_t(0x80000000), int32_t(0x80000000)),
        "FO FO");
    run(_KVAPMVUA, parts(65536, 1), w, parts(32768, 0), w, w, parts(int32_t(0x80000000), 32768), "FO");
    // Unsigned 32-bit parts: (2^32 - 1)^2 - 0 needs 64 bits, scaled down by 2^-33 it fits.
    run(_KVAPMVUA, parts(-1, 0), bin(32, 0, kArithUnsigned), parts(-1, 0), bin(32, 0, kArithUnsigned), bin(31, -33),
        parts(2147483647, 0), "");
    // A host-format result gets its bytes reversed.
    run(_KVAPMVUA, parts(1, 0), w, parts(0x01020304, 0x0A0B), w, bin(31, 0, kArithHost),
        {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x0A, 0x0B}, "");

    auto power = [&](std::vector<uint8_t> z, ArithDescriptor d, int32_t n, ArithDescriptor dR,
                     std::vector<uint8_t> want, const char* conds) {
        Recorder r;
        std::vector<uint8_t> out(want.size(), 0xEE);
        _KVAPMVUD(z.data(), &d, n, out.data(), &dR);
        EXPECT_EQ(dectest::hex(out), dectest::hex(want)) << n;
        EXPECT_EQ(conditions(), conds) << n;
    };
    // (2 + 0i) ** 31: the real part 2^31 does not fit; the imaginary part 0 is stored normally.
    power(parts(2, 0), w, 31, w, parts(int32_t(0x80000000), 0), "FO");
    // z ** 0 and z ** -3 are 1 at the result's scale.
    power(parts(5, 7), bin(31, 3), 0, bin(31, 2), parts(4, 0), "");
    power(parts(5, 7), bin(31, 3), -3, bin(31, 2), parts(4, 0), "");
    // Powers far beyond the 80-bit range whose value is small: (2 at scale 1) ** 20000 = 1,
    // i ** 1000001 = i, (1 + i at scale 1) ** 4000 = 2^-2000 truncated to 0.
    const ArithDescriptor one = bin(31, 1);
    power(parts(2, 0), one, 20000, w, parts(1, 0), "");
    power(parts(0, 1), w, 1000001, w, parts(0, 1), "");
    // The largest exponents take no longer than small ones: i ** (2^31 - 1) = -i.
    power(parts(0, 1), w, 2147483647, w, parts(0, -1), "");
    power(parts(1, 0), w, 2147483647, w, parts(1, 0), "");
    // 1.5 ** 40 = 11057332.3 from the exact 3^40, above 2^63; 1.5 ** 80 at scale -20, from 3^80.
    power(parts(3, 0), one, 40, w, parts(11057332, 0), "");
    power(parts(3, 0), one, 80, bin(31, -20), parts(116600606, 0), "");
    power(parts(1, 1), one, 4000, w, parts(0, 0), "");
}

TEST(ComplexFixed, BinaryAbsRoundsTheModulusExactly) {
    struct Case { int32_t re, im, abs; const char* conds; } cases[] = {
        {3, 4, 5, ""}, {1, 1, 1, ""}, {1, 2, 2, ""}, {0, 0, 0, ""}, {-5, 12, 13, ""},
        {-2147483647 - 1, 0, 0, "FO"}, {2147483647, 0, 2147483647, ""}, {-2147483647, 0, 2147483647, ""},
        // The largest moduli that fit, and the first that does not.
        {1518500249, 1518500249, 2147483647, ""}, {1518500250, 1518500250, 0, "FO"},
        // The sum of the squares rounded to a double would make this modulus, 1947371714.4999...,
        // round up.
        {1943447502, 123565373, 1947371714, ""}, {2000000000, 781249999, 2147172923, ""},
    };
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_EQ(_KVAPMRUA(c.re, c.im), c.abs) << c.re << "," << c.im;
        EXPECT_EQ(conditions(), c.conds) << c.re << "," << c.im;
    }
}

TEST(ComplexFixed, DecimalCases) {
    auto packed = [](std::initializer_list<const char*> values, int p) {
        std::vector<uint8_t> v;
        for (const char* s : values) {
            auto b = dectest::packed(s, p);
            v.insert(v.end(), b.begin(), b.end());
        }
        return v;
    };
    // (1.5 + 2.0I)(2 + 1I) = 1.0 + 5.5I.
    run(_KVAPMVVA, packed({"15", "20"}, 2), dec(2, 1), packed({"2", "1"}, 1), dec(1, 0), dec(5, 1),
        packed({"10", "55"}, 5), "");
    // (1 + 1I) / (1 - 1I) = 0 + 1I.
    run(_KVAPMVVB, packed({"1", "1"}, 1), dec(1, 0), packed({"1", "-1"}, 1), dec(1, 0), dec(1, 0),
        packed({"0", "1"}, 1), "");
    // A zero divisor: ZERODIVIDE for each quotient, both 0.
    run(_KVAPMVVB, packed({"1", "1"}, 1), dec(1, 0), packed({"0", "0"}, 1), dec(1, 0), dec(3, 0),
        packed({"0", "0"}, 3), "ZD ZD");
    // 7 / (1 + 2I) = 1.4 - 2.8I.
    run(_KVAPMVVC, packed({"7"}, 1), dec(1, 0), packed({"1", "2"}, 1), dec(1, 0), dec(3, 1), packed({"14", "-28"}, 3), "");
    // Products of 20-digit factors keep all their digits; one that does not fit its result is SIZE.
    run(_KVAPMVVA, packed({"99999999999999999999", "0"}, 20), dec(20, 0), packed({"99999999999", "0"}, 11), dec(11, 0),
        dec(31, 0), packed({"9999999999899999999900000000001", "0"}, 31), "");
    run(_KVAPMVVA, packed({"99999999999999999999", "0"}, 20), dec(20, 0), packed({"999999999999", "0"}, 12), dec(12, 0),
        dec(31, 0), packed({"9999999999899999999000000000001", "0"}, 31), "SZ");
    // An operand precision above 31: ERROR, nothing stored.
    run(_KVAPMVVA, std::vector<uint8_t>(34, 0x0C), dec(32, 0), packed({"1", "1"}, 1), dec(1, 0), dec(1, 0),
        {0xEE, 0xEE}, "ER");

    auto power = [&](std::vector<uint8_t> z, ArithDescriptor d, int32_t n, ArithDescriptor dR, std::vector<uint8_t> want) {
        Recorder r;
        std::vector<uint8_t> out(want.size(), 0xEE);
        _KVAPMVVD(z.data(), &d, n, out.data(), &dR);
        EXPECT_EQ(dectest::hex(out), dectest::hex(want)) << n;
        EXPECT_EQ(conditions(), "");
    };
    // Bad packed digits in an operand: the conversion's ERROR, the part taken as it repairs it
    // (the bad digits as 0).
    {
        Recorder r;
        std::vector<uint8_t> z1 = {0xAB, 0x1C, 0x00, 0x1C}, z2 = packed({"1", "0"}, 1), out(4, 0xEE);
        const ArithDescriptor d3 = dec(2, 0), d1 = dec(1, 0), dR = dec(3, 0);
        _KVAPMVVA(z1.data(), &d3, z2.data(), &d1, out.data(), &dR);
        EXPECT_EQ(conditions(), "11/255/7");
        EXPECT_EQ(dectest::hex(out), "001C001C");
    }
    // A power whose parts pass 200 digits: FIXEDOVERFLOW, then the low-order digits go on.
    {
        Recorder r;
        std::vector<uint8_t> z = packed({"9999999999999999999999999999999", "1"}, 31), out(32, 0xEE);
        const ArithDescriptor d31 = dec(31, 0);
        _KVAPMVVD(z.data(), &d31, 10, out.data(), &d31);
        ASSERT_FALSE(raised().empty());
        EXPECT_EQ(conditions().substr(0, 2), "FO");
    }
    // The largest exponent takes no longer than a small one: I ** (2^31 - 1) = -I.
    power(packed({"0", "1"}, 1), dec(1, 0), 2147483647, dec(1, 0), packed({"0", "-1"}, 1));
    // z ** 0 and z ** -2 are 1; (1 + 1I) ** 8 = 16.
    power(packed({"12", "34"}, 2), dec(2, 1), 0, dec(3, 2), packed({"100", "0"}, 3));
    power(packed({"12", "34"}, 2), dec(2, 1), -2, dec(3, 0), packed({"1", "0"}, 3));
    power(packed({"1", "1"}, 1), dec(1, 0), 8, dec(3, 0), packed({"16", "0"}, 3));

    auto abs = [&](std::vector<uint8_t> z, ArithDescriptor d, ArithDescriptor dT, const char* want) {
        Recorder r;
        std::vector<uint8_t> out(size_t(dT.precision / 2 + 1), 0xEE);
        _KVAPMRVA(z.data(), &d, out.data(), &dT);
        EXPECT_EQ(dectest::hex(out), dectest::hex(dectest::packed(want, dT.precision))) << want;
        EXPECT_EQ(conditions(), "");
    };
    abs(packed({"3", "4"}, 1), dec(1, 0), dec(5, 0), "5");
    abs(packed({"0", "7"}, 1), dec(1, 0), dec(5, 0), "7");
    abs(packed({"1", "1"}, 1), dec(1, 0), dec(5, 0), "1");
    abs(packed({"-1000000000000000", "1000000000000000"}, 16), dec(16, 0), dec(31, 0), "1414213562373095");
    // The exact moduli 13 and 29.
    abs(packed({"5", "-12"}, 2), dec(2, 0), dec(5, 0), "13");
    abs(packed({"20", "21"}, 2), dec(2, 0), dec(5, 0), "29");
    abs(packed({"0", "0"}, 1), dec(1, 0), dec(5, 0), "0");
    // At a target scale of 3: 1.414.
    abs(packed({"1", "1"}, 1), dec(1, 0), dec(5, 3), "1414");
}

}  // namespace
