// Random texts and doubles against the exact expectations of convert_cases.py (Python decimal
// and fractions): CHARACTER to FIXED DECIMAL with SIZE, CHARACTER to FLOAT long, FLOAT short
// and extended consistency, IEEE long to hexadecimal short and long and back.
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

std::string hex(const void* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[static_cast<const uint8_t*>(p)[i] >> 4];
        s += d[static_cast<const uint8_t*>(p)[i] & 15];
    }
    return s;
}

std::vector<std::string> cases() {
    const char* n = std::getenv("PLRT_CONVERT_CASES");
    const std::string out = std::string(RT_BINARY_DIR) + "/convert_cases." + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert_cases.py --count " +
                            (n && *n ? n : "2000") + " > " + out;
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
    int dec = 0, flt = 0, flt_exact = 0, hx = 0;
    for (const std::string& line : cases()) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "dec") {
            int p, q, size;
            std::string text, packed;
            in >> p >> q >> text >> packed >> size;
            uint8_t target[17];
            const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)};
            const StringDescriptor sd = chars(uint32_t(text.size()));
            raised().clear();
            _KVAPCCAA(text.data(), kCharType, &sd, target, &d);
            std::string got = hex(target, p / 2 + 1);
            for (char& c : got)
                c = char(std::toupper(c));
            EXPECT_EQ(got, packed) << line;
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
            EXPECT_TRUE(v == want || v == std::nextafter(want, 0.0) || v == std::nextafter(want, want * 2)) << line;
            flt_exact += v == want;
            EXPECT_EQ(v, double(x)) << "the long result is the extended one rounded: " << line;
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
            _KVAPCYFF(l8, &hl, back, &dl);
            EXPECT_EQ(hex(back, 8), src) << "hexadecimal long holds a double exactly: " << line;
            _KVAPCYFF(q16, &hq, back, &dl);
            EXPECT_EQ(hex(back, 8), src) << "and so does hexadecimal extended: " << line;
            ++hx;
        }
    }
    EXPECT_GT(dec, 0);
    EXPECT_GT(hx, 0);
    EXPECT_GT(flt_exact * 100, flt * 95) << "most texts convert to the correctly rounded double";
}

}  // namespace
