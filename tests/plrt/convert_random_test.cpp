// Random texts and doubles against the exact expectations of convert_cases.py (Python decimal
// and fractions): CHARACTER to FIXED DECIMAL with SIZE, CHARACTER to FLOAT long, FLOAT short
// and extended consistency, IEEE long to hexadecimal short and long and back, IEEE extended to
// hexadecimal short, long and extended and back.
// PLRT_CONVERT_CASES sets the number of cases of each kind (default 2000).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "convert_support.h"
#include "plrt/convert/x87.h"

using namespace convtest;

namespace {

// Feeds the conversion entries _KVAPCCAA and _KVAPCYFF with generated and fixed values and
// compares the stored bytes with expected images. cases() runs the Python script and returns its
// lines; the random test picks a branch by the first word of a line and reads the remaining fields
// in the order the script prints them. hex and bytes translate between storage order and the
// digits in those lines. Conditions gather in the shared raised() list, so a branch that checks it
// clears it before converting.
std::string hex(const void* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[static_cast<const uint8_t*>(p)[i] >> 4];
        s += d[static_cast<const uint8_t*>(p)[i] & 15];
    }
    return s;
}

// Two digits make one byte, so "41f0" gives 0x41, 0xF0; an odd last digit is dropped by the
// halving, and a pair that does not start with a hexadecimal digit makes stoi throw.
std::vector<uint8_t> bytes(const std::string& image) {
    std::vector<uint8_t> b(image.size() / 2);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(std::stoi(image.substr(2 * i, 2), nullptr, 16));
    return b;
}

// kArithHost marks the hexadecimal side. The long and extended flags choose the size: neither is 4
// bytes, long is 8, and both are 16 in hexadecimal or the 10 bytes used here for IEEE. The last
// field is the scale plus 128, so 128 means scale 0.
const ArithDescriptor kIeeeExtended{kTypeFloat, kArithLong | kArithExtended, 64, 128},
    kHexShort{kTypeFloat, kArithHost, 21, 128}, kHexLong{kTypeFloat, kArithHost | kArithLong, 53, 128},
    kHexExtended{kTypeFloat, kArithHost | kArithLong | kArithExtended, 64, 128};

std::vector<std::string> cases() {
    const char* n = std::getenv("PLRT_CONVERT_CASES");
    // The process id keeps test processes running at the same time from overwriting each other's
    // case file.
    const std::string out = std::string(RT_BINARY_DIR) + "/convert_cases." + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert_cases.py --count " +
                            (n && *n ? n : "2000") + " > " + out;
    // A fatal ASSERT cannot be used in a function that returns a value. If the script yields no
    // lines, the counts at the end of the random test fail as well.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    std::remove(out.c_str());
    return lines;
}

TEST(ConvertRandom, TextsAndFloatsAgainstPython) {
    Recorder r;
    int dec = 0, flt = 0, flt_exact = 0, hx = 0, hxq = 0, hxq_short = 0, hxq_long = 0;
    for (const std::string& line : cases()) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "dec") {
            int p, q, size;
            std::string text, packed;
            in >> p >> q >> text >> packed >> size;
            // p digits and a sign take p / 2 + 1 bytes: 7 digits need 4, and these 17 bytes hold
            // at most 33 digits.
            uint8_t target[17];
            // The bias lets a negative scale fit the unsigned byte: q = 2 is stored as 130, q = -3
            // as 125.
            const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)};
            const StringDescriptor sd = chars(uint32_t(text.size()));
            raised().clear();
            _KVAPCCAA(text.data(), kCharType, &sd, target, &d);
            std::string got = hex(target, p / 2 + 1);
            // The packed images of this kind are in upper case, while hex writes lower case.
            for (char& c : got)
                c = char(std::toupper(c));
            EXPECT_EQ(got, packed) << line;
            // The size field is the number of conditions the conversion must raise.
            EXPECT_EQ(raised().size(), size_t(size)) << line;
            ++dec;
        } else if (kind == "flt") {
            std::string text, image;
            in >> text >> image;
            double v;
            long double x;
            float s;
            const ArithDescriptor dl{kTypeFloat, kArithLong, 53, 128}, dx{kTypeFloat, kArithLong | kArithExtended, 64, 128};
            const StringDescriptor sd = chars(uint32_t(text.size()));
            raised().clear();
            _KVAPCCAA(text.data(), kCharType, &sd, &v, &dl);
            _KVAPCCAA(text.data(), kCharType, &sd, &x, &dx);
            double want;
            uint8_t b[8];
            for (int i = 0; i < 8; ++i)
                b[i] = uint8_t(std::stoi(image.substr(2 * i, 2), nullptr, 16));
            std::memcpy(&want, b, 8);
            // One step to either side of the exact result is accepted. Doubling want gives a
            // direction away from zero for both signs; for zero both neighbours are zero itself.
            EXPECT_TRUE(v == want || v == std::nextafter(want, 0.0) || v == std::nextafter(want, want * 2)) << line;
            flt_exact += v == want;
            EXPECT_EQ(v, double(x)) << "the long result is the extended one rounded: " << line;
            // These bounds keep the value inside the normal range of a float, so that overflow and
            // denormals stay out of the short comparison.
            if (std::fabs(want) < 3e38 && std::fabs(want) > 1.2e-38) {
                const ArithDescriptor ds{kTypeFloat, 0, 21, 128};
                _KVAPCCAA(text.data(), kCharType, &sd, &s, &ds);
                EXPECT_EQ(s, float(x)) << line;
            }
            EXPECT_TRUE(raised().empty()) << line;
            ++flt;
        } else if (kind == "hex") {
            std::string src, hshort, hlong;
            in >> src >> hshort >> hlong;
            uint8_t b[8];
            for (int i = 0; i < 8; ++i)
                b[i] = uint8_t(std::stoi(src.substr(2 * i, 2), nullptr, 16));
            const ArithDescriptor dl{kTypeFloat, kArithLong, 53, 128}, hs{kTypeFloat, kArithHost, 21, 128},
                hl{kTypeFloat, kArithHost | kArithLong, 53, 128}, hq{kTypeFloat, kArithHost | kArithLong | kArithExtended, 64, 128};
            uint8_t s4[4], l8[8], q16[16];
            _KVAPCYFF(b, &dl, s4, &hs);
            _KVAPCYFF(b, &dl, l8, &hl);
            _KVAPCYFF(b, &dl, q16, &hq);
            EXPECT_EQ(hex(s4, 4), hshort) << line;
            EXPECT_EQ(hex(l8, 8), hlong) << line;
            uint8_t back[8];
            // 14 hexadecimal digits are 56 bits, of which at most three lead as zeros, leaving the
            // 53 bits a double needs.
            _KVAPCYFF(l8, &hl, back, &dl);
            EXPECT_EQ(hex(back, 8), src) << "hexadecimal long holds a double exactly: " << line;
            _KVAPCYFF(q16, &hq, back, &dl);
            EXPECT_EQ(hex(back, 8), src) << "and so does hexadecimal extended: " << line;
            ++hx;
        } else if (kind == "hxq") {
            // An IEEE extended source to each hexadecimal size, then each image back to IEEE
            // extended (exact); "-" marks a size the case leaves out.
            std::string src, image[3], back[3];
            in >> src >> image[0] >> image[1] >> image[2] >> back[0] >> back[1] >> back[2];
            const std::vector<uint8_t> x = bytes(src);
            // Stops the whole test, since the conversion would otherwise read an extended source
            // of the wrong length.
            ASSERT_EQ(x.size(), 10u) << line;
            const ArithDescriptor* target[3] = {&kHexShort, &kHexLong, &kHexExtended};
            const size_t size[3] = {4, 8, 16};
            for (int i = 0; i < 3; ++i) {
                if (image[i] == "-")
                    continue;
                uint8_t h[16], e[10];
                // The filler makes a write beyond a 4 or 8 byte target visible in the loop below.
                std::memset(h, 0xA5, sizeof h);
                std::memset(e, 0xA5, sizeof e);
                raised().clear();
                _KVAPCYFF(x.data(), &kIeeeExtended, h, target[i]);
                EXPECT_EQ(hex(h, size[i]), image[i]) << "to hexadecimal of " << size[i] << " bytes: " << line;
                for (size_t j = size[i]; j < 16; ++j)
                    EXPECT_EQ(h[j], 0xA5) << "written past the target at byte " << j << ": " << line;
                _KVAPCYFF(h, target[i], e, &kIeeeExtended);
                // Compared with its own expectation and not with src, because the shorter sizes
                // cannot hold all 64 bits of the source.
                EXPECT_EQ(hex(e, 10), back[i]) << "back from hexadecimal of " << size[i] << " bytes: " << line;
                EXPECT_TRUE(raised().empty()) << line;
                hxq_short += i == 0;
                hxq_long += i == 1;
            }
            ++hxq;
        }
    }
    // The counts keep the test from passing on an empty or one-sided set of cases.
    EXPECT_GT(dec, 0);
    EXPECT_GT(hx, 0);
    EXPECT_GT(hxq, 0);
    EXPECT_GT(hxq_short * 10, hxq) << "enough extended sources within IEEE short";
    EXPECT_GT(hxq_long * 2, hxq) << "most extended sources within IEEE long";
    // Strictly more than 95 percent: of 2000 texts 1901 must match exactly. With no texts at all,
    // 0 > 0 fails too.
    EXPECT_GT(flt_exact * 100, flt * 95) << "most texts convert to the correctly rounded double";
}

// The fixed images of IEEE extended sources: 1 to each size, the zeros of each size (an
// extended zero carries 0x32 in byte 8), and a magnitude below 2^-264 as positive zero.
TEST(ConvertRandom, ExtendedSourceHexadecimalImages) {
    // A null image skips that size. For 100, hexadecimal 64, the value is 0.64 times 16 squared,
    // so the first byte is 0x40 + 2 = 0x42. The low half of an extended image has an exponent 14
    // smaller, 0x34, which wraps modulo 128: 0 becomes 0x72 for 2^-260.
    struct Case { long double v; const char* s; const char* l; const char* q; } cases[] = {
        {1.0L, "41100000", "4110000000000000", "41100000000000003300000000000000"},
        {-1.0L, "c1100000", "c110000000000000", "c1100000000000003300000000000000"},
        {100.0L, "42640000", "4264000000000000", "42640000000000003400000000000000"},
        {0.0L, "40000000", "4000000000000000", "40000000000000003200000000000000"},
        {-0.0L, "40000000", "4000000000000000", "40000000000000003200000000000000"},
        {-0x1p-265L, "40000000", "4000000000000000", "40000000000000003200000000000000"},
        {0x1p-260L, nullptr, "0010000000000000", "00100000000000007200000000000000"},
        {-0x1.fffffffffffffffep251L, nullptr, nullptr, "ffffffffffffffff71ff000000000000"},
    };
    for (const Case& c : cases) {
        uint8_t x[10], h[16];
        // Only the 10 bytes that carry the value are copied; the rest of a long double is padding.
        std::memcpy(x, &c.v, 10);
        const char* want[3] = {c.s, c.l, c.q};
        const ArithDescriptor* target[3] = {&kHexShort, &kHexLong, &kHexExtended};
        for (int i = 0; i < 3; ++i) {
            if (!want[i])
                continue;
            _KVAPCYFF(x, &kIeeeExtended, h, target[i]);
            EXPECT_EQ(hex(h, size_t(4) << i), want[i]) << double(c.v);
        }
    }
}

}  // namespace
