// FLOAT to text and CHARACTER to FLOAT for short, long and extended values over their whole
// range against float_exact_cases.py, which computes every expected text and image exactly in
// Python integers: no digit and no bit may differ. 10^5 values of each form by default (each
// written by an E item or the list form, a quarter also by an F item, and a text read back), 10^7
// of each with RT_LONG_TESTS=1. Under the test's control word (nearest, underflow and overflow
// masked), so that subnormal and infinite results are stored. PLRT_FLOAT_EXACT_CASES sets the
// number of values of each form and PLRT_FLOAT_EXACT_SEED the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "convert_support.h"
#include "rt/x87.h"

using namespace convtest;
using plrt::convert::kFormatE;
using plrt::convert::kFormatNumeric;

namespace {

bool long_run() {
    const char* v = std::getenv("RT_LONG_TESTS");
    return v && std::strcmp(v, "1") == 0;
}

struct Form {
    const char* name;
    ArithDescriptor d;
    size_t size;
};
const Form kForms[] = {
    {"short", {kTypeFloat, 0, 21, 128}, 4},
    {"long", {kTypeFloat, kArithLong, 53, 128}, 8},
    {"extended", {kTypeFloat, kArithLong | kArithExtended, 64, 128}, 10},
};
const Form* form_named(const std::string& n) {
    for (const Form& f : kForms)
        if (n == f.name)
            return &f;
    return nullptr;
}

std::string hex(const void* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[static_cast<const uint8_t*>(p)[i] >> 4];
        s += d[static_cast<const uint8_t*>(p)[i] & 15];
    }
    return s;
}

void from_hex(const std::string& h, uint8_t* out) {
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out[i / 2] = uint8_t(std::stoi(h.substr(i, 2), nullptr, 16));
}

// The largest finite value of a form, with a sign.
std::string largest(const Form& f, bool negative) {
    uint8_t b[10] = {};
    if (f.size == 10) {
        std::memset(b, 0xFF, 8);
        b[8] = 0xFE;
        b[9] = negative ? 0xFF : 0x7F;
    } else if (f.size == 8) {
        const uint64_t v = 0x7FEFFFFFFFFFFFFFULL | (negative ? 1ULL << 63 : 0);
        std::memcpy(b, &v, 8);
    } else {
        const uint32_t v = 0x7F7FFFFFu | (negative ? 1u << 31 : 0);
        std::memcpy(b, &v, 4);
    }
    return hex(b, f.size);
}

struct Counts {
    long out = 0, fix = 0, in = 0, ties = 0, subnormal_in = 0, failures = 0;
};

void check_line(const std::string& line, Counts& n) {
    std::istringstream in(line);
    std::string kind, form_name;
    in >> kind >> form_name;
    const Form* f = form_named(form_name);
    ASSERT_NE(f, nullptr) << line;
    if (kind == "out" || kind == "fix") {
        std::string image, want;
        int s;
        in >> image >> s >> want;
        for (char& c : want)
            if (c == '_')
                c = ' ';
        uint8_t v[10];
        from_hex(image, v);
        char got[64];
        std::memset(got, '#', sizeof got);
        raised().clear();
        if (kind == "fix") {
            const FormatItem item{kFormatNumeric, 0, 40, uint8_t(s), 128};
            const StringDescriptor sd = chars(40);
            _KVAPCFC(v, &f->d, got, &item, &sd);
            ++n.fix;
        } else if (s == 0) {
            const StringDescriptor sd = chars(uint32_t(want.size()));
            _KVAPCFC(v, &f->d, got, kCharType, &sd);
        } else {
            const FormatItem item{kFormatNumeric, kFormatE, int16_t(s + 8), uint8_t(s - 1), uint8_t(s)};
            const StringDescriptor sd = chars(uint32_t(s + 8));
            _KVAPCFC(v, &f->d, got, &item, &sd);
        }
        n.out += kind == "out";
        const std::string text(got, want.size());
        if (text != want || !raised().empty()) {
            ++n.failures;
            ADD_FAILURE() << line << "\n  got '" << text << "' with " << raised().size() << " conditions";
        }
        return;
    }
    std::string text, want;
    in >> text >> want;
    const StringDescriptor sd = chars(uint32_t(text.size()));
    const bool overflow = want == "overflow";
    if (overflow)
        want = largest(*f, text[0] == '-');
    for (int entry = 0; entry < 2; ++entry) {
        uint8_t got[16];
        std::memset(got, 0xA5, sizeof got);
        raised().clear();
        if (entry == 0)
            _KVAPCCAA(text.data(), kCharType, &sd, got, &f->d);
        else
            _KVAPCTHF(text.data(), kCharType, &sd, got, &f->d);
        const bool conditions_right =
            overflow ? raised().size() == 1 && raised()[0].code == 5 : raised().empty();
        if (hex(got, f->size) != want || !conditions_right || got[f->size] != 0xA5) {
            ++n.failures;
            ADD_FAILURE() << line << "\n  " << (entry ? "_KVAPCTHF" : "_KVAPCCAA") << " gave " << hex(got, f->size)
                          << " with " << raised().size() << " conditions";
        }
    }
    ++n.in;
}

TEST(FloatExact, AgainstExactArithmetic) {
    Recorder r;
    const uint16_t saved = x87::control_word();
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    const char* given = std::getenv("PLRT_FLOAT_EXACT_CASES");
    const char* seed = std::getenv("PLRT_FLOAT_EXACT_SEED");
    const long count = given && *given ? std::atol(given) : long_run() ? 10000000 : 100000;
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/float_exact_cases.py --count " +
                            std::to_string(count) + (seed && *seed ? std::string(" --seed ") + seed : "");
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    Counts n;
    std::string line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        line += buf;
        if (line.empty() || line.back() != '\n')
            continue;
        line.pop_back();
        check_line(line, n);
        line.clear();
        if (n.failures > 50)
            break;
    }
    const int status = pclose(p);
    __asm__ volatile("fnclex");  // the flags of masked exceptions must not trap under the word before
    x87::set_control_word(saved);
    if (n.failures <= 50) {
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(n.failures, 0);
    EXPECT_GE(n.out, 3 * count);
    EXPECT_GT(n.fix, count / 2);
    EXPECT_GT(n.in, 3 * count - count / 10);
}

// Ties and the cases the run time used to get wrong, native and host: a FLOAT value on an exact
// tie rounds half up on the magnitude, as a FIXED DECIMAL one does; a value just beside a tie
// rounds to its nearest digit.
TEST(FloatExact, TiesAndKnownCases) {
    Recorder r;
    struct Case {
        long double v;
        const Form* form;
        int w, d, s;  // E(w,d,s); s = 0: the list form
        const char* want;
    } cases[] = {
        {0.125L, &kForms[1], 10, 1, 2, " 1.3E-0001"},
        {0.375L, &kForms[1], 10, 1, 2, " 3.8E-0001"},
        {-2.5L, &kForms[0], 8, 0, 1, "-3E+0000"},
        {3.5L, &kForms[0], 8, 0, 1, " 4E+0000"},
        {12345665.0L, &kForms[0], 0, 0, 0, " 1.234567E+0007"},
        {12345675.0L, &kForms[0], 0, 0, 0, " 1.234568E+0007"},
        {9.5L, &kForms[2], 7, 0, 1, "1E+0001"},
        {-1751.9299996792944967L, &kForms[2], 0, 0, 0, "-1.7519299996792944967E+0003"},
    };
    for (const Case& c : cases) {
        uint8_t v[10];
        if (c.form->size == 4) {
            const float f = float(c.v);
            std::memcpy(v, &f, 4);
        } else if (c.form->size == 8) {
            const double f = double(c.v);
            std::memcpy(v, &f, 8);
        } else {
            std::memcpy(v, &c.v, 10);
        }
        const std::string want = c.want;
        for (int host = 0; host < 2; ++host) {
            char got[40];
            std::memset(got, '#', sizeof got);
            const FormatItem item{kFormatNumeric, kFormatE, int16_t(c.w), uint8_t(c.d), uint8_t(c.s)};
            const StringDescriptor sd = chars(uint32_t(want.size()));
            const void* type = c.s ? static_cast<const void*>(&item) : kCharType;
            (host ? _KVAPHFC : _KVAPCFC)(v, &c.form->d, got, type, &sd);
            EXPECT_EQ(std::string(got, want.size()), host ? to_cp037(want) : want) << double(c.v) << " host " << host;
        }
    }
    // FIXED DECIMAL keeps half up: 2.5 and 0.125 to one and two digits.
    const ArithDescriptor dec{kTypeFixedDecimal, kArithDecimal, 3, 129};
    const uint8_t two_and_a_half[2] = {0x02, 0x5C};
    const FormatItem e1{kFormatNumeric, kFormatE, 8, 0, 1};
    char got[8];
    const StringDescriptor sd8 = chars(8);
    _KVAPCDC(two_and_a_half, &dec, got, &e1, &sd8);
    EXPECT_EQ(std::string(got, 8), " 3E+0000");
    EXPECT_TRUE(raised().empty());
}

// CHARACTER to FLOAT under each rounding control and precision control of the control word:
// texts of no exact binary value rounded down, up, toward zero and to nearest, and the
// extended result under 53-bit precision control; native and host texts alike.
TEST(FloatExact, RoundingControlOfTheControlWord) {
    Recorder r;
    struct Case {
        const char* text;
        uint16_t word;
        const Form* form;
        const char* want;  // image, little-endian hex
    } cases[] = {
        {"0.1", 0x037F, &kForms[1], "9a9999999999b93f"},
        {"0.1", 0x0F7F, &kForms[1], "999999999999b93f"},
        {"0.1", 0x077F, &kForms[1], "999999999999b93f"},
        {"0.1", 0x0B7F, &kForms[1], "9a9999999999b93f"},
        {"-0.1", 0x077F, &kForms[1], "9a9999999999b9bf"},
        {"-0.1", 0x0B7F, &kForms[1], "999999999999b9bf"},
        {"1.10178e+141", 0x037F, &kForms[1], nullptr},  // strtod's
        {"0.1", 0x037F, &kForms[2], "cdcccccccccccccc fb3f"},
        {"0.1", 0x027F, &kForms[2], "00d0cccccccccccc fb3f"},
        {"0.1", 0x037F, &kForms[0], "cdcccc3d"},
        {"0.1", 0x0F7F, &kForms[0], "cccccc3d"},
        {"16777217", 0x037F, &kForms[0], "0000804b"},  // a tie: to even, down
        {"16777219", 0x037F, &kForms[0], "0200804b"},  // a tie: to even, up
        {"1.4E-45", 0x037F, &kForms[0], "01000000"},   // the least subnormal
        {"3.4028236E38", 0x037F, &kForms[0], "0000807f"},  // above the largest: infinity
    };
    const uint16_t saved = x87::control_word();
    for (const Case& c : cases) {
        std::string want = c.want ? c.want : "";
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        if (!c.want) {  // glibc under its own control word
            __asm__ volatile("fnclex");
            x87::set_control_word(0x037F);
            const double d = std::strtod(c.text, nullptr);
            __asm__ volatile("fnclex");
            x87::set_control_word(saved);
            want = hex(&d, 8);
        }
        for (int host = 0; host < 2; ++host) {
            const std::string text = host ? to_cp037(c.text) : std::string(c.text);
            const StringDescriptor sd = chars(uint32_t(text.size()));
            uint8_t got[10];
            __asm__ volatile("fnclex");
            x87::set_control_word(c.word);
            (host ? _KVAPHCAA : _KVAPCCAA)(text.data(), kCharType, &sd, got, &c.form->d);
            __asm__ volatile("fnclex");
            x87::set_control_word(saved);
            EXPECT_EQ(hex(got, c.form->size), want) << c.text << " word " << std::hex << c.word << " host " << host;
        }
    }
}

// The power table of the exact conversions is the one its generator computes.
TEST(FloatExact, PowerTableAsGenerated) {
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/float_power_table.py --check " +
                            RT_SOURCE_DIR + "/plrt/convert/power128.inc > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
