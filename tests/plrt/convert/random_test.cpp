// Random texts and doubles against the exact expectations of convert_cases.py (Python decimal
// and fractions): CHARACTER to FIXED DECIMAL with SIZE, CHARACTER to FLOAT long, FLOAT short
// and extended consistency, IEEE long to hexadecimal short and long and back, IEEE extended to
// hexadecimal short, long and extended and back.
// PLRT_CONVERT_CASES sets the number of cases of each kind (default 2000).
// And random differential cases of the one-pass paths against the entries and workers that they
// stand in for: CHARACTER to FLOAT against the scanner's own entry, FLOAT to digit text against
// the digit record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <unistd.h>

#include "convert_support.h"
#include "rt/x87.h"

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

std::vector<uint8_t> bytes(const std::string& image) {
    std::vector<uint8_t> b(image.size() / 2);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(std::stoi(image.substr(2 * i, 2), nullptr, 16));
    return b;
}

const ArithDescriptor kIeeeExtended{kTypeFloat, kArithLong | kArithExtended, 64, 128},
    kHexShort{kTypeFloat, kArithHost, 21, 128}, kHexLong{kTypeFloat, kArithHost | kArithLong, 53, 128},
    kHexExtended{kTypeFloat, kArithHost | kArithLong | kArithExtended, 64, 128};

std::vector<std::string> cases() {
    const char* n = std::getenv("PLRT_CONVERT_CASES");
    const std::string out = std::string(RT_BINARY_DIR) + "/convert_cases." + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/convert_cases.py --count " +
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
    int dec = 0, flt = 0, flt_exact = 0, hx = 0, hxq = 0, hxq_short = 0, hxq_long = 0;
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
            EXPECT_EQ(hex(&v, 8), hex(&want, 8)) << "the correctly rounded double: " << line;
            flt_exact += v == want;
            // The extended result is the nearer of the two extended neighbours of the double's
            // rounding boundary, so the double of it is the double or one of its neighbours.
            EXPECT_TRUE(v == double(x) || std::nextafter(v, 0.0) == double(x) || std::nextafter(v, v * 2) == double(x)) << line;
            if (std::fabs(want) < 3e38 && std::fabs(want) > 1.2e-38) {
                const ArithDescriptor ds{kTypeFloat, 0, 21, 128};
                _KVAPCCAA(text.data(), kCharType, &sd, &s, &ds);
                EXPECT_TRUE(s == float(want) || std::nextafter(s, 0.0f) == float(want) ||
                            std::nextafter(s, s * 2) == float(want)) << line;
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
        } else if (kind == "hxq") {
            // An IEEE extended source to each hexadecimal size, then each image back to IEEE
            // extended (exact); "-" marks a size the case leaves out.
            std::string src, image[3], back[3];
            in >> src >> image[0] >> image[1] >> image[2] >> back[0] >> back[1] >> back[2];
            const std::vector<uint8_t> x = bytes(src);
            ASSERT_EQ(x.size(), 10u) << line;
            const ArithDescriptor* target[3] = {&kHexShort, &kHexLong, &kHexExtended};
            const size_t size[3] = {4, 8, 16};
            for (int i = 0; i < 3; ++i) {
                if (image[i] == "-")
                    continue;
                uint8_t h[16], e[10];
                std::memset(h, 0xA5, sizeof h);
                std::memset(e, 0xA5, sizeof e);
                raised().clear();
                _KVAPCYFF(x.data(), &kIeeeExtended, h, target[i]);
                EXPECT_EQ(hex(h, size[i]), image[i]) << "to hexadecimal of " << size[i] << " bytes: " << line;
                for (size_t j = size[i]; j < 16; ++j)
                    EXPECT_EQ(h[j], 0xA5) << "written past the target at byte " << j << ": " << line;
                _KVAPCYFF(h, target[i], e, &kIeeeExtended);
                EXPECT_EQ(hex(e, 10), back[i]) << "back from hexadecimal of " << size[i] << " bytes: " << line;
                EXPECT_TRUE(raised().empty()) << line;
                hxq_short += i == 0;
                hxq_long += i == 1;
            }
            ++hxq;
        }
    }
    EXPECT_GT(dec, 0);
    EXPECT_GT(hx, 0);
    EXPECT_GT(hxq, 0);
    EXPECT_GT(hxq_short * 10, hxq) << "enough extended sources within IEEE short";
    EXPECT_GT(hxq_long * 2, hxq) << "most extended sources within IEEE long";
    EXPECT_EQ(flt_exact, flt) << "every text converts to the correctly rounded double";
}

// The fixed images of IEEE extended sources: 1 to each size, the zeros of each size (an
// extended zero carries 0x32 in byte 8), and a magnitude below 2^-264 as positive zero.
TEST(ConvertRandom, ExtendedSourceHexadecimalImages) {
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

// Loads a control word with the exception flags cleared, so that none raised under the one
// before traps under it.
void load_control_word(uint16_t w) {
    __asm__ volatile("fnclex");
    x87::set_control_word(w);
}

// Runs a case under each control word and restores the one before.
template <class F>
void under_control_words(std::initializer_list<uint16_t> words, F run) {
    const uint16_t saved = x87::control_word();
    for (uint16_t w : words) {
        load_control_word(w);
        run(w);
    }
    load_control_word(saved);
}

// A text of the decimal FLOAT forms, often with something the scanner rejects: blanks, a sign,
// leading zeros, up to 40 digits each side of a point, an exponent after a letter, a sign or
// both, of up to 5 digits (near the ends of the extended range too), or a character out of
// place.
std::string random_float_text(std::mt19937& g) {
    auto pick = [&](size_t n) { return size_t(g() % n); };
    auto digits = [&](size_t n) {
        std::string s;
        while (n--)
            s += char('0' + pick(10));
        return s;
    };
    static const int kExponents[] = {0, 1, 9, 17, 18, 19, 22, 23, 292, 308, 309, 323, 324,
                                     4913, 4914, 4915, 4916, 4931, 4932, 4933, 4950, 9999};
    std::string t(pick(4) == 0 ? 1 + pick(2) : 0, ' ');
    if (pick(2))
        t += "+-"[pick(2)];
    t += std::string(pick(3) == 0 ? pick(4) : 0, '0');
    t += digits(pick(3) ? pick(12) : pick(41));
    if (pick(3)) {
        t += '.';
        t += std::string(pick(3) == 0 ? pick(6) : 0, '0');
        t += digits(pick(3) ? pick(12) : pick(41));
    }
    if (pick(3)) {
        const bool letter = pick(4) != 0;
        if (letter)
            t += "EeFfSsDdQq"[pick(10)];
        if (!letter || pick(2))
            t += "+-"[pick(2)];
        std::string e = std::to_string(pick(2) ? kExponents[pick(std::size(kExponents))] : int(pick(400)));
        if (pick(8) == 0)
            e = std::string(1 + pick(2), '0') + e;
        if (pick(30) != 0)
            t += e;
    }
    if (pick(8) == 0)
        t.insert(pick(t.size() + 1), 1, " X.+-E0"[pick(7)]);
    t += std::string(pick(4) == 0 ? 1 + pick(2) : 0, ' ');
    return t;
}

bool same_conditions(const std::vector<Raised>& a, const std::vector<Raised>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].family != b[i].family || a[i].subcode != b[i].subcode)
            return false;
    return true;
}

// Every FLOAT form of _KVAPCCAA's text is the one of the scanner's entry _KVAPCTHF, to the
// byte and condition, whatever the control word rounds to.
TEST(ConvertRandom, CharacterToFloatAsTheScannerHasIt) {
    Recorder r;
    const ArithDescriptor targets[] = {{kTypeFloat, kArithLong, 53, 128}, {kTypeFloat, 0, 21, 128},
        {kTypeFloat, kArithLong | kArithExtended, 64, 128}, {kTypeFloat, kArithHost | kArithLong, 53, 128}};
    // The ends of the digit record's range (its check flushes 1 and 2 x 10^-4932 to zero), of
    // the 18 digits and of the exponent's 4, and the signs; then random texts.
    static const char* const kEdges[] = {"1E-4932", "2e-4932", "3E-4932", "30E-4933", "1E-4931", "1E4914",
        "118973149535723176E4915", "1.18973149535723177E4932", "1E4915", "-0", "-0.000E5", "+.5E1", "5.",
        "1.5+3", "1.5-3", "1E+-3", "1E-", "123456789012345678901234567890", "0.000000000001234567890123456789012",
        "999999999999999999.5", "1E1234", "1E12345", "-.0", "- 1", "1e0005"};
    std::mt19937 g(7);
    int texts = 0, clean = 0;
    under_control_words({0x037F, 0x0F7F, 0x027F}, [&](uint16_t w) {
        for (int i = 0; i < 6000 + int(std::size(kEdges)); ++i) {
            const std::string text = i < int(std::size(kEdges)) ? kEdges[i] : random_float_text(g);
            if (text.find_first_not_of(' ') == std::string::npos)
                continue;
            const StringDescriptor sd = chars(uint32_t(text.size()));
            for (const ArithDescriptor& d : targets) {
                uint8_t one[16], scanned[16];
                std::memset(one, 0xA5, sizeof one);
                std::memset(scanned, 0xA5, sizeof scanned);
                raised().clear();
                _KVAPCCAA(text.data(), kCharType, &sd, one, &d);
                const std::vector<Raised> conditions = raised();
                raised().clear();
                _KVAPCTHF(text.data(), kCharType, &sd, scanned, &d);
                EXPECT_EQ(hex(one, 16), hex(scanned, 16)) << "'" << text << "' flags " << int(d.flags) << " word " << w;
                EXPECT_TRUE(same_conditions(conditions, raised())) << "'" << text << "' flags " << int(d.flags);
                clean += conditions.empty();
            }
            ++texts;
        }
    });
    EXPECT_GT(clean, texts * int(std::size(targets)) / 2) << "most texts convert without a condition";
}

// KVABCFK's digit text and exponent are what KVABCZFZ and KVABCZZI give, native and host:
// both ends of every binary exponent of the long form and of most of the extended form,
// values at and next to each power of ten, and random ones, under the thread's control word,
// the library's and control words that round otherwise.
TEST(ConvertRandom, FloatDigitTextAsTheDigitRecordHasIt) {
    static const ArithDescriptor kShort{kTypeFloat, 0, 21, 128}, kLong{kTypeFloat, kArithLong, 53, 128};
    struct Value {
        uint8_t image[10];
        const ArithDescriptor* d;
    };
    std::vector<Value> values;
    auto add = [&](const void* image, const ArithDescriptor& d) {
        Value v{{}, &d};
        std::memcpy(v.image, image, plrt::convert::float_size(&d));
        values.push_back(v);
    };
    auto add_long = [&](double v) { add(&v, kLong); };
    auto add_extended = [&](long double v) { add(&v, kIeeeExtended); };
    // The values are made under the library's control word, which masks what they raise.
    const uint16_t saved = x87::control_word();
    load_control_word(0x037F);
    for (int e = -1074; e <= 1023; ++e) {
        add_long(std::ldexp(1.0, e));
        add_long(-std::ldexp(2.0 - 0x1p-52, e));
    }
    for (int e = -16000; e <= 16000; ++e) {
        add_extended(x87::make_extended(1, e, false));
        add_extended(x87::make_extended(~0ULL, e - 63, true));
    }
    for (int k = -323; k <= 308; ++k) {
        double v = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        for (int i = 0; i < 2; ++i)
            v = std::nextafter(v, 0.0);
        for (int i = 0; i < 5; ++i, v = std::nextafter(v, 1e308))
            add_long(v);
    }
    for (int k = -4900; k <= 4900; ++k) {
        const long double p = KVABCZ10(k);
        const uint64_t m = x87::significand(p);
        for (int i = -2; i <= 2; ++i)
            add_extended(x87::make_extended(m + i, int(x87::exponent_field(p)) - 16383 - 63, false));
    }
    std::mt19937_64 g(11);
    for (int i = 0; i < 20000; ++i) {
        double d;
        float f;
        do {
            const uint64_t bits = g();
            std::memcpy(&d, &bits, 8);
            std::memcpy(&f, &bits, 4);
        } while (!std::isfinite(d) || !std::isfinite(f));
        add_long(d);
        add(&f, kShort);
    }
    add_long(0.0);
    add_long(-0.0);
    load_control_word(saved);
    under_control_words({0x0362, 0x037F, 0x0B7F, 0x027F}, [&](uint16_t w) {
        for (const Value& v : values) {
            uint8_t ext[10];
            x87::store_extended(ext, v.d == &kLong    ? x87::load_double(v.image)
                                     : v.d == &kShort ? x87::load_float(v.image)
                                                      : x87::load_extended(v.image));
            for (bool host : {false, true}) {
                uint8_t text[32], want[32];
                int32_t e = 0;
                PackedDigits record;
                (host ? KVAPHFK : KVABCFK)(v.image, v.d, text, &e);
                (host ? KVAPHZFZ : KVABCZFZ)(ext, &record);
                const int32_t want_e = record.exponent - 13;
                (host ? KVAPHZZI : KVABCZZI)(&record, want);
                ASSERT_EQ(hex(text, 32), hex(want, 32)) << hex(ext, 10) << " word " << w;
                ASSERT_EQ(e, want_e) << hex(ext, 10) << " word " << w;
            }
        }
    });
}

}  // namespace
