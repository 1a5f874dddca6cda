// The complex PRODs of the array built-ins: FIXED BINARY and FIXED DECIMAL arrays against
// Python's exact arithmetic over random cross-sections, their early stop and host twins, and
// the complex products of numeric pictures, of fixed elements into a float result and of
// hexadecimal float arrays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "builtins/array_support.h"
#include "convert/decimal_support.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

using arraytest::Descriptor;
using arraytest::Dim;
using arraytest::GuardedPage;
using dectest::hex;
using dectest::packed;
using dectest::Raised;
using dectest::RaiseRecorder;

namespace {

constexpr Raised kBadArray{11, 12, 0};

std::string conditions(const std::vector<Raised>& raised) {
    std::string s;
    for (const Raised& r : raised) {
        if (!s.empty())
            s += " ";
        if (r.code == 2 && r.family == 3 && r.subcode == 0x20)
            s += "FO";
        else if (r.code == 3 && r.family == 4 && r.subcode == 0x20)
            s += "SZ";
        else
            s += std::to_string(r.code) + "/" + std::to_string(r.family) + "/" + std::to_string(r.subcode);
    }
    return s;
}

ArithDescriptor descriptor(const std::string& text) {
    const auto b = dectest::unhex(text);
    return {b[0], b[1], b[2], b[3]};
}

std::vector<Dim> dimensions(const std::string& text) {
    std::vector<Dim> dims;
    std::istringstream in(text);
    std::string one;
    while (std::getline(in, one, ',')) {
        Dim d{};
        std::sscanf(one.c_str(), "%d:%d:%d", &d.lower, &d.extent, &d.multiplier);
        dims.push_back(d);
    }
    return dims;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Random arrays and cross-sections of every binary part kind (1, 2 and 4 bytes, signed and
// unsigned, native and host order) and of decimal precisions 1 to 31, through both twins.
TEST(ComplexFixedArrays, RandomProductsAgainstPython) {
    const std::string path = ::testing::TempDir() + "complex_prod_cases_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + COMPLEX_PROD_ORACLE + " 7104 600 > " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    static char line[1 << 16];
    int count = 0, overflowed = 0, sections = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string kind, ed_text, td_text, dims_text, data_text, expected, c, want;
        int nc = 0;
        size_t first = 0;
        in >> kind >> ed_text >> td_text >> nc >> dims_text >> first >> data_text >> expected;
        while (in >> c)
            want += (want.empty() ? "" : " ") + c;
        const ArithDescriptor ed = descriptor(ed_text), td = descriptor(td_text);
        const std::vector<uint8_t> data = dectest::unhex(data_text);
        const int part = kind == "B" ? 4 : td.precision / 2 + 1;
        Descriptor d(uint32_t(ed.precision), dimensions(dims_text));
        const uint8_t flag = uint8_t(nc);
        for (auto entry : {_KVAPAPCA, _KVAPAPCB}) {
            std::vector<uint8_t> target(size_t(2 * part), 0xEE);
            RaiseRecorder rec;
            entry(data.data() + first, d.get(), &ed, target.data(), &td, &flag);
            ASSERT_EQ(conditions(rec.raised()), want) << line;
            if (expected != "-") {
                ASSERT_EQ(hex(target), upper(expected)) << line;
            }
        }
        ++count;
        overflowed += want.find("FO") != std::string::npos;
        sections += nc;
    }
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(count, 600);
    EXPECT_GT(overflowed, 20);
    EXPECT_GT(sections, 300);
}

TEST(ComplexFixedArrays, PartCasesAndTheEarlyStop) {
    const uint8_t nc = 0;
    // COMPLEX FIXED DECIMAL(5): (1+2i)(3+4i) = -5+10i.
    auto z = packed("1", 5);
    for (const char* v : {"2", "3", "4"}) {
        const auto b = packed(v, 5);
        z.insert(z.end(), b.begin(), b.end());
    }
    const ArithDescriptor d5{1, kArithComplex, 5, 128};
    Descriptor dd(5, {{1, 2, 6}});
    std::vector<uint8_t> t(6);
    RaiseRecorder rec;
    _KVAPAPCA(z.data(), dd.get(), &d5, t.data(), &d5, &nc);
    EXPECT_EQ(hex(t), hex(packed("-5", 5)) + hex(packed("10", 5)));
    // COMPLEX FIXED BINARY(15), host order: (0x0102 + 1i)(2 + 0i) = 516 + 2i.
    const uint8_t host[] = {0x01, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00};
    const ArithDescriptor b15h{0, kArithComplex | kArithHost, 15, 128}, b31{0, kArithComplex | kArithLong, 31, 128};
    Descriptor bd(15, {{1, 2, 4}});
    int32_t r[2] = {};
    _KVAPAPCB(host, bd.get(), &b15h, r, &b31, &nc);
    EXPECT_EQ(r[0], 516);
    EXPECT_EQ(r[1], 2);
    EXPECT_TRUE(rec.raised().empty());
    // (2+0i)^31 overflows the real part once; the ON-unit's return leaves -2^31 and the walk
    // goes on: times (1+0i) keeps it.
    std::vector<int8_t> twos;
    for (int i = 0; i < 31; ++i)
        twos.insert(twos.end(), {2, 0});
    twos.insert(twos.end(), {1, 0});
    const ArithDescriptor b7{0, kArithComplex, 7, 128};
    Descriptor td(7, {{1, 32, 2}});
    _KVAPAPCA(twos.data(), td.get(), &b7, r, &b31, &nc);
    EXPECT_EQ(conditions(rec.raised()), "FO");
    EXPECT_EQ(r[0], INT32_MIN);
    EXPECT_EQ(r[1], 0);
    // A zero product ends the walk: the elements after (0+0i) lie on an unreadable page.
    GuardedPage page;
    uint8_t* p = page.before_guard(8);
    const int16_t e[] = {3, 1, 0, 0};
    std::memcpy(p, e, sizeof e);
    const ArithDescriptor b15{0, kArithComplex, 15, 128};
    Descriptor gd(15, {{1, 9, 4}});
    _KVAPAPCA(p, gd.get(), &b15, r, &b31, &nc);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    uint8_t* q = page.before_guard(12);
    const auto zero = packed("0", 5), three = packed("3", 5);
    std::memcpy(q, three.data(), 3);
    std::memcpy(q + 3, three.data(), 3);
    std::memcpy(q + 6, zero.data(), 3);
    std::memcpy(q + 9, zero.data(), 3);
    Descriptor gdd(5, {{1, 5, 6}});
    _KVAPAPCA(q, gdd.get(), &d5, t.data(), &d5, &nc);
    EXPECT_EQ(hex(t), hex(packed("0", 5)) + hex(packed("0", 5)));
    // A not-connected array whose first row's product is zero: the second row is never read.
    uint8_t* s = page.before_guard(16);
    const int16_t rows[] = {5, 5, 0, 0, 7, 7, 0, 0};
    std::memcpy(s, rows, sizeof rows);
    Descriptor nd(15, {{1, 2, 4096}, {1, 2, 4}});
    const uint8_t not_connected = 1;
    r[0] = r[1] = 9;
    _KVAPAPCA(s, nd.get(), &b15, r, &b31, &not_connected);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(conditions(rec.raised()), "FO");
}

std::vector<uint8_t> picture(const char* text) {
    uint8_t d[64] = {};
    _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
    return std::vector<uint8_t>(d, d + 8 + d[4]);
}

std::string cp037(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '+' ? char(0x4E) : c == '-' ? char(0x60) : char(0xF0 + (c - '0'));
    return out;
}

// Complex fixed pictures multiply into a complex FIXED DECIMAL target; float pictures and fixed
// elements into a complex float result through the complex multiply, in both character sets.
TEST(ComplexConvertedArrays, PicturesAndFloatResults) {
    const uint8_t nc = 0;
    const auto s99 = picture("S99");
    // (+01 +02i)(+03 -04i)(+00 +00i)(garbage): 11 + 2i, then zero, and the fourth never read.
    for (bool host : {false, true}) {
        GuardedPage page;
        std::string images = std::string("+01") + "+02" + "+03" + "-04";
        if (host)
            images = cp037(images);
        uint8_t* p = page.before_guard(18);
        std::memcpy(p, images.data(), 12);
        std::memcpy(p + 12, host ? cp037("+00+00").data() : "+00+00", 6);
        const ArithDescriptor c7{1, kArithComplex, 7, 128};
        Descriptor d(2, {{1, 2, 6}}), fd(5, {{1, 2, 10}});
        std::vector<uint8_t> t(8);
        RaiseRecorder rec;
        (host ? _KVAPAPPY : _KVAPAPPX)(p, d.get(), s99.data(), t.data(), &c7, &nc);
        EXPECT_TRUE(rec.raised().empty());
        EXPECT_EQ(hex(t), hex(packed("11", 7)) + hex(packed("2", 7))) << host;
        Descriptor d4(2, {{1, 4, 6}});
        (host ? _KVAPAPPY : _KVAPAPPX)(p, d4.get(), s99.data(), t.data(), &c7, &nc);
        EXPECT_EQ(hex(t), hex(packed("0", 7)) + hex(packed("0", 7))) << host;
        // Float pictures into a complex long result: (1.5 + 2i)(2 + 1i) = 1 + 5.5i.
        const auto pf = picture("99V9E9");
        std::string f = std::string("015E0") + "020E0" + "020E0" + "010E0";
        if (host) {
            std::string h;
            for (char ch : f)
                h += ch == 'E' ? char(0xC5) : cp037(std::string(1, ch))[0];
            f = h;
        }
        const ArithDescriptor cl{2, kArithComplex | kArithLong, 53, 128};
        double r[2] = {};
        (host ? _KVAPAPPG : _KVAPAPPF)(f.data(), fd.get(), pf.data(), r, &cl, &nc);
        EXPECT_TRUE(rec.raised().empty());
        EXPECT_EQ(r[0], 1.0) << host;
        EXPECT_EQ(r[1], 5.5) << host;
    }
    // COMPLEX FIXED BINARY(15) into a complex short result: the imaginary parts 2 bytes on.
    const int16_t bin[] = {3, 4, 1, 2};
    const ArithDescriptor b15{0, kArithComplex, 15, 128}, cs{2, kArithComplex, 21, 128};
    Descriptor bd(4, {{1, 2, 4}});
    float s[2] = {};
    _KVAPAPQA(bin, bd.get(), &b15, s, &cs, &nc);
    EXPECT_EQ(s[0], -5.0f);
    EXPECT_EQ(s[1], 10.0f);
    // COMPLEX FIXED DECIMAL(3,1) (1.5 + 0.5i)(1.5 - 0.5i) = 2.5 into complex long, host twin too.
    auto z = packed("15", 3);
    for (const char* v : {"5", "15", "-5"}) {
        const auto b = packed(v, 3);
        z.insert(z.end(), b.begin(), b.end());
    }
    const ArithDescriptor d31{1, kArithComplex, 3, 129}, cl{2, kArithComplex | kArithLong, 53, 128};
    Descriptor dd(3, {{1, 2, 4}});
    for (auto entry : {_KVAPAPQA, _KVAPAPQB}) {
        double r[2] = {-1, -1};
        entry(z.data(), dd.get(), &d31, r, &cl, &nc);
        EXPECT_EQ(r[0], 2.5);
        EXPECT_EQ(r[1], 0.0);
    }
    // A complex extended result: the extended multiply, the imaginary part 16 bytes on.
    RaiseRecorder rec;
    const ArithDescriptor cx{2, kArithComplex | kArithLong | kArithExtended, 64, 128};
    uint8_t x[32] = {};
    _KVAPAPQA(bin, bd.get(), &b15, x, &cx, &nc);
    EXPECT_TRUE(rec.raised().empty());
    long double xr = 0, xi = 0;
    std::memcpy(&xr, x, 10);
    std::memcpy(&xi, x + 16, 10);
    EXPECT_EQ(xr, -5.0L);
    EXPECT_EQ(xi, 10.0L);
}

// Hexadecimal float parts (base 16, excess 64, big-endian) of a short value v = f x 16^e.
uint32_t hex_short(double v) {
    if (v == 0)
        return 0;
    uint32_t sign = v < 0 ? 0x80000000u : 0;
    v = v < 0 ? -v : v;
    int e = 0;
    while (v >= 1) {
        v /= 16;
        ++e;
    }
    while (v < 1.0 / 16) {
        v *= 16;
        --e;
    }
    return sign | uint32_t(e + 64) << 24 | uint32_t(v * 16777216.0);
}

void put_be(uint8_t* p, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

TEST(ComplexConvertedArrays, HexadecimalProductsConvertEachPart) {
    const uint8_t nc = 0;
    // Short: (1 + 2i)(3 - 1i) = 5 + 5i, then (0 + 0i) ends the walk before the unreadable page.
    GuardedPage page;
    uint8_t* p = page.before_guard(24);
    const double parts[] = {1, 2, 3, -1, 0, 0};
    for (int i = 0; i < 6; ++i)
        put_be(p + 4 * i, hex_short(parts[i]), 4);
    Descriptor d2(8, {{1, 2, 8}}), d9(8, {{1, 9, 8}});
    float s[2] = {};
    RaiseRecorder rec;
    _KVAPAPHB(p, d2.get(), s, &nc);
    EXPECT_EQ(s[0], 5.0f);
    EXPECT_EQ(s[1], 5.0f);
    _KVAPAPHB(p, d9.get(), s, &nc);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 0.0f);
    // Long: the short pattern widened with zero fraction bytes, (0.5 + 0.5i)^2 = 0 + 0.5i.
    uint8_t l[32] = {};
    for (int i = 0; i < 4; ++i)
        put_be(l + 8 * i, uint64_t(hex_short(0.5)) << 32, 8);
    Descriptor dl(16, {{1, 2, 16}});
    double r[2] = {-1, -1};
    _KVAPAPHD(l, dl.get(), r, &nc);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.5);
    // Extended: the long pattern in the high half of each 16-byte part, into an extended result.
    uint8_t x[64] = {};
    for (int i = 0; i < 4; ++i)
        put_be(x + 16 * i, uint64_t(hex_short(0.5)) << 32, 8);
    Descriptor dx(32, {{1, 2, 32}});
    uint8_t xr[32] = {};
    _KVAPAPHF(x, dx.get(), xr, &nc);
    long double re = -1, im = -1;
    std::memcpy(&re, xr, 10);
    std::memcpy(&im, xr + 16, 10);
    EXPECT_EQ(re, 0.0L);
    EXPECT_EQ(im, 0.5L);
    EXPECT_TRUE(rec.raised().empty());
}

}  // namespace
