// The complex PRODs of the array built-ins: FIXED BINARY and FIXED DECIMAL arrays against
// Python's exact arithmetic over random cross-sections, their early stop and host twins.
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

}  // namespace
