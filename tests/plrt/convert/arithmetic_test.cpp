// Arithmetic to arithmetic conversions: the edge cases and the stored values after SIZE of each
// entry in both families, the random pairs against arith_cases.py (Python int and fractions),
// SIZE raised under the caller's control word, bad operands behind a guard page, and every
// cell of both conversion tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "convert_support.h"
#include "plrtlib/services.h"
#include "rt/national_language.h"
#include "rt/x87.h"

using namespace convtest;

namespace {

using ArithEntry = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
using ToString = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
using FromString = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);
using ToText = void (*)(const void*, const void*, const StringDescriptor*, void*, const void*, const StringDescriptor*);

std::string hex(const void* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
        s += b;
    }
    return s;
}
std::vector<uint8_t> unhex(const std::string& h) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return v;
}

const uint32_t* table(bool host) { return host ? _KVAPHRUX : _KVAPCRUX; }
ArithEntry arith_cell(bool host, int s, int t) { return reinterpret_cast<ArithEntry>(table(host)[s * 16 + t]); }

int size_count() {
    int n = 0;
    for (const Raised& r : raised())
        n += r.code == plrt::kCondSize;
    return n;
}

// The thread's control word while the conversions run, as on a run-time thread.
struct ThreadControlWord {
    uint16_t saved = x87::control_word();
    ThreadControlWord() { x87::clear_and_set_control_word(x87::kThreadControlWord); }
    ~ThreadControlWord() { x87::clear_and_set_control_word(saved); }
};

constexpr uint8_t kLong = kArithLong, kDec = kArithDecimal, kUns = kArithUnsigned, kHost = kArithHost;
ArithDescriptor fb(int p, int q = 0, uint8_t flags = 0) {
    return {kTypeFixedBinary, uint8_t(flags | (p > 15 ? kLong : 0)), uint8_t(p), uint8_t(q + 128)};
}
// The address of a descriptor made for one call.
const ArithDescriptor* ptr(const ArithDescriptor& d) { return &d; }
ArithDescriptor fd(int p, int q = 0) { return {kTypeFixedDecimal, kDec, uint8_t(p), uint8_t(q + 128)}; }
const ArithDescriptor kShort{kTypeFloat, 0, 21, 128}, kDouble{kTypeFloat, kLong, 53, 128},
    kExt{kTypeFloat, kLong | kArithExtended, 64, 128}, kHexLong{kTypeFloat, kLong | kHost, 53, 128};

struct Outcome {
    std::string bytes;
    int sizes;
};
// One conversion through the cell of the family's table; the target starts as A5 bytes.
Outcome convert(bool host, const void* src, const ArithDescriptor& sd, const ArithDescriptor& td, size_t tbytes) {
    Recorder r;
    ThreadControlWord cw;
    uint8_t t[32];
    std::memset(t, 0xA5, sizeof t);
    arith_cell(host, sd.type, td.type)(src, &sd, t, &td);
    return {hex(t, tbytes), size_count()};
}

// The stated cases of each entry, with what is stored after SIZE: unchanged (a5), truncated,
// or 0.
TEST(ArithmeticToArithmetic, CasesAndStoredValuesAfterSize) {
    const int16_t m32768 = -32768, p13 = 13, m13 = -13;
    const int32_t b32768 = 32768, m5 = -5, big = 2147483647;
    const uint8_t u200 = 200;
    const int8_t b7 = 100;
    const float f2_75 = 2.75f, fm2_75 = -2.75f, f70000 = 70000.0f;
    const double d1e10 = 1e10, dmin = -2147483648.0, d3e9 = 3e9;
    const uint8_t dec12345[3] = {0x12, 0x34, 0x5C}, decm12345[3] = {0x12, 0x34, 0x5D}, dec4[3] = {0x01, 0x23, 0x4F};
    struct Case {
        const char* what;
        const void* src;
        ArithDescriptor sd, td;
        size_t bytes;
        const char* expect;
        int sizes;
    } cases[] = {
        {"FB(15) -32768 to FB(15): the most negative value", &m32768, fb(15), fb(15), 2, "0080", 0},
        {"FB(31) 32768 to FB(15): SIZE, unchanged", &b32768, fb(31), fb(15), 2, "a5a5", 1},
        {"FB(31) -5 to UNSIGNED FB(8): SIZE, unchanged", &m5, fb(31), fb(8, 0, kUns), 1, "a5", 1},
        {"FB(15,3) 13 to FB(15): 1", &p13, fb(15, 3), fb(15), 2, "0100", 0},
        {"FB(15,3) -13 to FB(15): -1", &m13, fb(15, 3), fb(15), 2, "ffff", 0},
        {"FB(7) to FB(15,-40): scale difference 40, 0", &b7, fb(7), fb(15, -40), 2, "0000", 0},
        {"FB(7) to FB(15,40): scale difference -40, SIZE", &b7, fb(7), fb(15, 40), 2, "a5a5", 1},
        {"UNSIGNED FB(8) 200 in 1 byte", &u200, fb(8, 0, kUns), fb(8, 0, kUns), 2, "c8a5", 0},
        {"signed FB(8) in 2 bytes", &u200, fb(8, 0, kUns), fb(8), 4, "c800a5a5", 0},
        {"UNSIGNED FB(16) in 2 bytes", &u200, fb(8, 0, kUns), fb(16, 0, kUns), 4, "c800a5a5", 0},
        {"big-endian FB(31) target", &big, fb(31), fb(31, 0, kHost), 4, "7fffffff", 0},
        {"FLOAT 2.75 to FB(15,1): 5", &f2_75, kShort, fb(15, 1), 2, "0500", 0},
        {"FLOAT -2.75 to FB(15,1): -5", &fm2_75, kShort, fb(15, 1), 2, "fbff", 0},
        {"FLOAT 1E10 to FB(31): SIZE, 0", &d1e10, kDouble, fb(31), 4, "00000000", 1},
        {"FLOAT -2147483648 to FB(31): accepted", &dmin, kDouble, fb(31), 4, "00000080", 0},
        {"FLOAT 70000 to FB(15): SIZE, the low 16 bits", &f70000, kShort, fb(15), 2, "7011", 1},
        {"FLOAT 3E9 to UNSIGNED FB(32)", &d3e9, kDouble, fb(32, 0, kUns), 4, "005ed0b2", 0},
        {"FLOAT -2.75 to UNSIGNED FB(8): SIZE, the truncated integer", &fm2_75, kShort, fb(8, 0, kUns), 1, "fe", 1},
        {"FD(5,2) 123.45 to FD(5,1): 123.4", dec12345, fd(5, 2), fd(5, 1), 3, "01234c", 0},
        {"FD(5,2) 123.45 to FD(3,1): SIZE, 23.4", dec12345, fd(5, 2), fd(3, 1), 2, "234c", 1},
        {"FD(5,2) -123.45 to FD(3,1): SIZE, -23.4", decm12345, fd(5, 2), fd(3, 1), 2, "234d", 1},
        {"FD(4) to FD(6,1): pad nibble 0, the source's sign nibble", dec4, fd(4), fd(6, 1), 4, "0012340f", 0},
        {"FD(5,2) 123.45 to FB(15): 123", dec12345, fd(5, 2), fb(15), 2, "7b00", 0},
        {"FD(5,2) 123.45 to FLOAT long", dec12345, fd(5, 2), kDouble, 8, "cdccccccccdc5e40", 0},
        {"FB(15,3) 13 to FD(5,3): 1.625", &p13, fb(15, 3), fd(5, 3), 3, "01625c", 0},
        {"FB(15,3) -13 to FLOAT long: -1.625", &m13, fb(15, 3), kDouble, 8, "000000000000faBf", 0},
    };
    for (const Case& c : cases)
        for (bool host : {false, true}) {
            const Outcome o = convert(host, c.src, c.sd, c.td, c.bytes);
            std::string want = c.expect;
            for (char& ch : want)
                ch = char(std::tolower(ch));
            EXPECT_EQ(o.bytes, want) << c.what << (host ? " (host)" : "");
            EXPECT_EQ(o.sizes, c.sizes) << c.what << (host ? " (host)" : "");
        }
}

// FIXED DECIMAL to FIXED BINARY through the 32-bit integer, and its two packed workers.
TEST(ArithmeticToArithmetic, DecimalToBinary) {
    struct Case {
        std::vector<uint8_t> packed;
        int p, q;
        ArithDescriptor td;
        int64_t value;
        int sizes;
    } cases[] = {
        {{0x12, 0x34, 0x5D}, 5, 0, fb(31), -12345, 0},
        {{0, 0, 0x02, 0x14, 0x74, 0x83, 0x64, 0x7C}, 15, 0, fb(31), 2147483647, 0},
        {{0, 0, 0x02, 0x14, 0x74, 0x83, 0x64, 0x8C}, 15, 0, fb(31), -2147483648LL, 1},
        {{0, 0, 0x02, 0x14, 0x74, 0x83, 0x64, 0x8D}, 15, 0, fb(31), -2147483648LL, 0},
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C}, 31, 0, fb(31), 1, 1},
        {{0x99, 0x9C}, 3, -2, fb(31), 99900, 0},
        {{0x00, 0x5C}, 3, -10, fb(31), 5, 1},
        {{0x12, 0x34, 0x5F}, 5, 0, fb(31), 12345, 0},
        {{0x00, 0x12, 0x5C}, 5, 2, fb(15, 2), 5, 0},  // 1.25 through FLOAT: 1.25 x 4
        {{0x12, 0x34, 0x5C}, 5, 2, fb(15), 123, 0},
        {{0x21, 0x47, 0x48, 0x36, 0x5C}, 9, -1, fb(31), int32_t(2147483650u), 1},  // wraps after SIZE
        {{0x99, 0x99, 0x9C}, 5, 0, fb(15), int16_t(0xA5A5), 1},  // SIZE in the binary move: unchanged
    };
    for (const Case& c : cases)
        for (bool host : {false, true}) {
            const ArithDescriptor sd = fd(c.p, c.q);
            const Outcome o = convert(host, c.packed.data(), sd, c.td, 4);
            int64_t got = 0;
            const int n = plrt::convert::fixed_binary_size(&c.td);
            std::memcpy(&got, unhex(o.bytes).data(), n);
            if (n == 2)
                got = int16_t(got);
            else if (n == 4)
                got = int32_t(got);
            EXPECT_EQ(got, c.value) << hex(c.packed.data(), c.packed.size()) << " q " << c.q;
            EXPECT_EQ(o.sizes, c.sizes) << hex(c.packed.data(), c.packed.size()) << " q " << c.q;
        }
    Recorder r;
    const uint8_t small[5] = {0x12, 0x34, 0x56, 0x78, 0x9D};
    EXPECT_EQ(_KVAPCDN4(small, 9), -123456789);
    EXPECT_EQ(_KVAPHDN4(small, 9), -123456789);
    const uint8_t eleven[6] = {0x09, 0x99, 0x99, 0x99, 0x99, 0x9C};
    EXPECT_EQ(_KVAPCDNQ(eleven, 11), int32_t(9999999999LL & 0xFFFFFFFF));
    EXPECT_EQ(size_count(), 1);
    EXPECT_EQ(_KVAPHDNQ(eleven, 11), int32_t(9999999999LL & 0xFFFFFFFF));
    EXPECT_EQ(size_count(), 2);
}

// The packed fields read a word at a time: for every precision up to 17, every digit nibble of
// every value 0-15 in turn, the rest random digits. A digit of 10-15 anywhere (the pad nibble
// of an even precision included) raises ERROR once; a valid field converts exactly, both
// signs: to FIXED BINARY(31) up to 9 digits, to FLOAT long (the integer rounded once) up to 17.
TEST(ArithmeticToArithmetic, DecimalFieldsCheckEveryNibble) {
    Recorder r;
    ThreadControlWord cw;
    uint32_t seed = 12345;
    for (int p = 1; p <= 17; ++p) {
        const int nibbles = p | 1;  // digit positions, the pad nibble first for an even precision
        for (int nibble = 0; nibble < nibbles; ++nibble)
            for (int v = 0; v < 16; ++v) {
                uint8_t digits[17];
                for (int i = 0; i < nibbles; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    digits[i] = uint8_t((seed >> 16) % 10);
                }
                if (!(p & 1))
                    digits[0] = 0;
                digits[nibble] = uint8_t(v);
                const bool negative = seed & 0x100;
                uint8_t field[9];
                const int bytes = p / 2 + 1;
                for (int i = 0; i + 1 < bytes; ++i)
                    field[i] = uint8_t(digits[2 * i] << 4 | digits[2 * i + 1]);
                field[bytes - 1] = uint8_t(digits[nibbles - 1] << 4 | (negative ? 0xD : 0xC));
                int64_t expected = 0;
                for (int i = 0; i < nibbles; ++i)
                    expected = expected * 10 + digits[i];
                if (negative)
                    expected = -expected;
                const ArithDescriptor sd = fd(p);
                const std::string what = std::to_string(p) + " " + hex(field, size_t(bytes));
                raised().clear();
                double got = 0.25;
                _KVAPCEDF(field, &sd, &got, &kDouble);
                if (v > 9) {
                    ASSERT_EQ(raised().size(), 1u) << what;
                    EXPECT_EQ(raised()[0].code, plrt::kCondError) << what;
                } else {
                    EXPECT_TRUE(raised().empty()) << what;
                    EXPECT_EQ(got, double(expected)) << what;
                }
                if (p > 9)
                    continue;
                raised().clear();
                int32_t binary = 0x5A5A5A5A;
                _KVAPCDN(field, &sd, &binary, ptr(fb(31)));
                if (v > 9) {
                    ASSERT_EQ(raised().size(), 1u) << what;
                    EXPECT_EQ(raised()[0].code, plrt::kCondError) << what;
                } else {
                    EXPECT_TRUE(raised().empty()) << what;
                    EXPECT_EQ(binary, expected) << what;
                }
            }
    }
}

// FIXED BINARY to FIXED DECIMAL of scale 0 into every target precision: values at each power of
// ten and beside it, the ends of the signed and unsigned ranges. The target holds the low-order
// digits and the sign (SIZE when digits are lost) and not a byte before or after it changes.
TEST(ArithmeticToArithmetic, BinaryToEveryDecimalPrecision) {
    Recorder r;
    std::vector<int64_t> values = {0, 1, -1, 2147483647, -2147483647 - 1LL, 4294967295LL};
    for (int64_t k = 1; k <= 1000000000; k *= 10)
        for (int64_t d : {-1, 0, 1})
            values.insert(values.end(), {k + d, -(k + d)});
    for (int64_t value : values)
        for (bool u : {false, true}) {
            if (u ? value < 0 : value > 2147483647 || value < -2147483648LL)
                continue;
            const ArithDescriptor sd = fb(u ? 32 : 31, 0, u ? kUns : 0);
            const uint32_t word = uint32_t(value);
            for (int p = 1; p <= 31; ++p) {
                const int bytes = p / 2 + 1;
                uint8_t want[20];
                std::memset(want, 0xA5, sizeof want);
                uint64_t m = uint64_t(value < 0 ? -value : value);
                std::memset(want + 2, 0, size_t(bytes));
                want[2 + bytes - 1] = value < 0 ? 0x0D : 0x0C;
                for (int nibble = 1; nibble < (p | 1) + 1 && m; ++nibble, m /= 10) {
                    uint8_t& b = want[2 + bytes - 1 - nibble / 2];
                    b = uint8_t(b | (nibble & 1 ? (m % 10) << 4 : m % 10));
                }
                if (!(p & 1))
                    want[2] &= 0x0F;
                uint8_t got[20];
                std::memset(got, 0xA5, sizeof got);
                raised().clear();
                const ArithDescriptor td = fd(p);
                _KVAPCND(&word, &sd, got + 2, &td);
                const bool lost = uint64_t(value < 0 ? -value : value) >= (p < 19 ? uint64_t(std::pow(10.0, p)) : ~0ull);
                EXPECT_EQ(hex(got, sizeof got), hex(want, sizeof want)) << value << " into " << p;
                EXPECT_EQ(size_count(), lost ? 1 : 0) << value << " into " << p;
            }
        }
}

// The stated cases and the random pairs of arith_cases.py: every stored byte and the number of
// SIZE raises, through the cells of both tables.
TEST(ArithmeticToArithmetic, AgainstPythonIntAndFractions) {
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/arith_cases.py --count 20000";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    int count = 0, failures = 0;
    std::map<std::pair<int, int>, int> pairs;
    while (std::fgets(line, sizeof line, p)) {
        char sd[16], sb[64], td[16], want[64];
        int sizes;
        if (std::sscanf(line, "%15s %63s %15s %63s %d", sd, sb, td, want, &sizes) != 5)
            continue;
        ArithDescriptor s, t;
        std::memcpy(&s, unhex(sd).data(), 4);
        std::memcpy(&t, unhex(td).data(), 4);
        const std::vector<uint8_t> src = unhex(sb);
        ++pairs[{s.type, t.type}];
        for (bool host : {false, true}) {
            const Outcome o = convert(host, src.data(), s, t, std::strlen(want) / 2);
            if ((o.bytes != want || o.sizes != sizes) && ++failures <= 20)
                ADD_FAILURE() << (host ? "host " : "native ") << line << "  got " << o.bytes << " " << o.sizes;
        }
        ++count;
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(count, 20004) << "the stated cases and the random ones";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pairs.size(), 9u) << "every pair of the three kinds";
}

// The caller's control word is back before SIZE is raised: a raise sees the thread's word, not
// the truncation the FLOAT to FIXED BINARY store uses; and after the entry the word is the
// caller's, whatever it was.
std::vector<uint16_t> g_words;
void record_word(uint8_t c, uint8_t f, uint8_t s) {
    record(c, f, s);
    g_words.push_back(x87::control_word());
}
TEST(ArithmeticToArithmetic, SizeRaisedUnderTheCallersControlWord) {
    for (uint16_t word : {x87::kThreadControlWord, uint16_t(x87::kThreadControlWord | 0x0400), uint16_t(0x037F)}) {
        Recorder r(record_word);
        g_words.clear();
        const uint16_t saved = x87::control_word();
        x87::clear_and_set_control_word(word);
        const double values[] = {70000.0, 1e10, -3.5, 1e300};
        for (double v : values) {
            uint8_t t[4];
            _KVAPCEFX(&v, &kDouble, t, ptr(fb(15, 0, v < 0 ? kUns : 0)));
            _KVAPHEFX(&v, &kDouble, t, ptr(fb(15, 0, v < 0 ? kUns : 0)));
            EXPECT_EQ(x87::control_word(), word);
        }
        const char* text = "70000";
        const StringDescriptor sd = chars(5);
        uint8_t t[2];
        const ArithDescriptor d = fb(15);
        _KVAPCCAA(text, kCharType, &sd, t, &d);
        EXPECT_EQ(x87::control_word(), word);
        x87::clear_and_set_control_word(saved);
        ASSERT_EQ(g_words.size(), 9u);
        for (uint16_t w : g_words)
            EXPECT_EQ(w, word);
    }
}

// Bad operands: a bad digit or sign nibble raises ERROR and converts the data as found; a
// precision of 0 or above 31 digits and a null descriptor or address are refused with ERROR
// and nothing written; operands of exact size at the end of a page (nothing readable or
// writable behind them) are all an entry touches.
TEST(ArithmeticToArithmetic, BadOperands) {
    Recorder r;
    ThreadControlWord cw;
    const uint8_t bad_digit[3] = {0x1A, 0x34, 0x5C}, bad_sign[3] = {0x12, 0x34, 0x56};
    uint8_t t[4];
    const ArithDescriptor d5 = fd(5), d7 = fd(7);
    _KVAPCKDD(bad_digit, &d5, t, &d7);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondError);
    EXPECT_EQ(raised()[0].family, 255);
    EXPECT_EQ(raised()[0].subcode, 7);
    raised().clear();
    _KVAPHKDD(bad_sign, &d5, t, &d7);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].subcode, 7);
    EXPECT_EQ(t[3] & 15, 0xC) << "the target holds a sign nibble";
    const ArithDescriptor refused[] = {fd(0), fd(32), {kTypeFixedDecimal, kDec, 255, 128}};
    for (const ArithDescriptor& d : refused) {
        raised().clear();
        std::memset(t, 0xA5, 4);
        const int32_t one = 1;
        _KVAPCND(&one, ptr(fb(31)), t, &d);
        _KVAPCKDD(bad_digit, &d, t, &d5);
        ASSERT_EQ(raised().size(), 2u);
        EXPECT_EQ(raised()[0].code, plrt::kCondError);
        EXPECT_EQ(hex(t, 4), "a5a5a5a5");
    }
    raised().clear();
    const int32_t one = 1;
    _KVAPCYXX(&one, nullptr, t, ptr(fb(15)));
    _KVAPCYXX(&one, ptr(fb(31)), nullptr, ptr(fb(15)));
    _KVAPHEFX(&one, &kShort, t, nullptr);
    EXPECT_EQ(_KVAPCDNQ(nullptr, 9), 0);
    EXPECT_EQ(_KVAPHDN4(nullptr, 5), 0);
    EXPECT_EQ(_KVAPCDNQ(bad_digit, 0), 0);
    EXPECT_EQ(_KVAPHDNQ(bad_digit, 32), 0);
    ASSERT_EQ(raised().size(), 7u);
    for (const Raised& x : raised())
        EXPECT_EQ(x.code, plrt::kCondError);

    const long page = sysconf(_SC_PAGESIZE);
    void* area = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    uint8_t* pages = static_cast<uint8_t*>(area);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pages + 3 * page, page, PROT_NONE), 0);
    uint8_t* end_a = pages + page;      // source operands end here
    uint8_t* end_b = pages + 3 * page;  // targets end here
    for (int p1 = 1; p1 <= 31; ++p1)
        for (int p2 = 1; p2 <= 31; p2 += 3) {
            const int n1 = p1 / 2 + 1, n2 = p2 / 2 + 1;
            uint8_t* s = end_a - n1;
            std::memset(s, 0x99, n1);
            s[n1 - 1] = 0x9D;
            if (!(p1 & 1))
                s[0] = 0x09;
            raised().clear();
            const ArithDescriptor sd = fd(p1, p1 / 3), td = fd(p2, p2 / 2);
            _KVAPCKDD(s, &sd, end_b - n2, &td);
            _KVAPHEDF(s, &sd, end_b - 8, &kDouble);
            std::memcpy(pages + 2 * page, end_b - 8, 8);
            _KVAPCDN(s, &sd, end_b - 4, ptr(fb(31)));
            _KVAPHDN(s, &sd, end_b - 2, ptr(fb(15, 3)));
            _KVAPCHFD(pages + 2 * page, &kDouble, end_b - n2, &td);
            for (const Raised& x : raised())
                EXPECT_NE(x.code, plrt::kCondError) << p1 << " " << p2;
        }
    // A FIXED BINARY(8) UNSIGNED and a FLOAT short target of exact size.
    const double v = 200.0;
    _KVAPCEFX(&v, &kDouble, end_b - 1, ptr(fb(8, 0, kUns)));
    EXPECT_EQ(end_b[-1], 200);
    _KVAPCNF(end_b - 1, ptr(fb(8, 0, kUns)), end_b - 4, &kShort);
    float f;
    std::memcpy(&f, end_b - 4, 4);
    EXPECT_EQ(f, 200.0f);
    munmap(area, 4 * page);
}

// ---- The conversion tables ----

// The entry of each cell: rows and columns by conversion type code groups.
struct Group {
    std::vector<int> codes;
};
const char* kRowNames[8][8] = {
    {"YXX", "ND", "NF", "HXP", "ACA", "RXB", "ACA", "AGA"},   // 0
    {"DN", "KDD", "EDF", "ODP", "ACA", "EDB", "ACA", "AGA"},  // 1
    {"EFX", "HFD", "YFF", "HFP", "ACA", "RFB", "ACA", "AGA"}, // 2
    {"MPX", "MPD", "MPF", "MPP", "ACA", "MPB", "ACA", "AGA"}, // 5, 7
    {"CAA", "CAA", "CAA", "CAA", "CCA", "CBA", "CQA", "CGA"}, // 8, 10, 12
    {"PBX", "PBD", "PBF", "PBP", "BCA", "BBA", "BCA", "BGA"}, // 9
    {"PBX", "PBD", "PBF", "PBP", "BCA", "BBA", "BQA", "BGA"}, // 11
    {"GAA", "GAA", "GAA", "GAA", "GCA", "GBA", "GQA", "GGA"}, // 13, 15
};
int row_group(int s) {
    switch (s) {
    case 0: case 1: case 2: return s;
    case 5: case 7: return 3;
    case 8: case 10: case 12: return 4;
    case 9: return 5;
    case 11: return 6;
    case 13: case 15: return 7;
    default: return -1;
    }
}
int column_group(int t) {
    switch (t) {
    case 0: case 1: case 2: return t;
    case 5: case 7: return 3;
    case 8: case 10: return 4;
    case 9: case 11: return 5;
    case 12: return 6;
    case 13: case 15: return 7;
    default: return -1;
    }
}
// The name the cell must hold, or "" for an empty cell.
std::string cell_name(bool host, int s, int t) {
    const int r = row_group(s), c = column_group(t);
    if (r < 0 || c < 0)
        return "";
    if (host && (s == 9 || s == 11) && (t == 9 || t == 11))
        return "_KVAPCBBA";  // the bit move is one routine for both families
    return std::string(host ? "_KVAPH" : "_KVAPC") + kRowNames[r][c];
}

// The entries built so far, by name.
const std::map<std::string, uint32_t>& built_entries() {
    static const std::map<std::string, uint32_t> m = [] {
        std::map<std::string, uint32_t> e;
#define BOTH(x) e["_KVAPC" #x] = reinterpret_cast<uint32_t>(&_KVAPC##x); e["_KVAPH" #x] = reinterpret_cast<uint32_t>(&_KVAPH##x);
        BOTH(YXX) BOTH(ND) BOTH(NF) BOTH(DN) BOTH(KDD) BOTH(EDF) BOTH(EFX) BOTH(HFD) BOTH(YFF)
        BOTH(ACA) BOTH(CAA) BOTH(AGA) BOTH(RXB) BOTH(EDB) BOTH(RFB) BOTH(CCA) BOTH(CBA) BOTH(CQA) BOTH(CGA)
        BOTH(PBX) BOTH(PBD) BOTH(PBF) BOTH(BCA) BOTH(BQA) BOTH(BBA) BOTH(BGA) BOTH(GAA) BOTH(GCA)
        BOTH(GBA) BOTH(GQA) BOTH(GGA) BOTH(HXP) BOTH(ODP) BOTH(HFP) BOTH(MPX) BOTH(MPD) BOTH(MPF)
        BOTH(MPP) BOTH(MPB) BOTH(PBP)
#undef BOTH
        return e;
    }();
    return m;
}

// Cells whose routine is not in the tables yet, by entry name (both families): none.
const std::set<std::string> kNotYetFilled = {};
// The numeric pictures of the representative operands: PIC '99V9' (fixed) and PIC '99V9E9'
// (float), as the analyser lays them; 12.5 edits as '125' and '125E0'.
std::vector<uint8_t> picture_of(int code) {
    const char* text = code == 5 ? "99V9" : "99V9E9";
    uint8_t d[64];
    _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
    return std::vector<uint8_t>(d, d + 8 + d[4]);
}
std::string image_of(int code, double value) {
    const char* digits = value == 12.0 ? "120" : "125";
    return code == 5 ? std::string(digits) : std::string(digits) + "E0";
}

// The representative operands: the value 12.5 in every arithmetic kind (a numeric picture image
// '125' with one digit after its point), the text '12.5' in CHARACTER and GRAPHIC, or '1100'
// where the target is a bit string, and the bit string '1100'B.
std::string family_text(const std::string& s, bool host) { return host ? to_cp037(s) : s; }
std::string graphic_of(const std::string& ascii) {
    std::string g;
    for (unsigned char c : ascii) {
        g += char(KVAXNLS[0].double_forms[2 * c]);
        g += char(KVAXNLS[0].double_forms[2 * c + 1]);
    }
    return g;
}
bool arithmetic(int code) { return code <= 2 || code == 5 || code == 7; }
bool bits(int code) { return code == 9 || code == 11; }
bool varying(int code) { return code == 10 || code == 11 || code == 15; }
// A character PICTURE of 30 positions that take any character.
const uint8_t kAnyPicture[36] = {12, 0, 30, 0, 30, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

struct Operand {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> record;  // arithmetic descriptor, picture descriptor or type record
    StringDescriptor sd{};
};
Operand with_prefix(const std::string& data, uint32_t units, uint8_t type, uint8_t string_type, uint32_t length) {
    Operand o;
    if (varying(type)) {
        o.bytes = {uint8_t(units), uint8_t(units >> 8)};
    }
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
    o.sd = {kDescriptorString, string_type, 0, 0, length};
    o.record = {type, 0};
    return o;
}
Operand source_of(int code, int target, bool host) {
    const std::string text = bits(target) ? "1100" : "12.5";
    switch (code) {
    case 0: return {{25, 0}, {0, 0, 15, 129}, {}};
    case 1: return {{0x00, 0x12, 0x5C}, {1, kDec, 5, 129}, {}};
    case 2: {
        Operand o{std::vector<uint8_t>(8), {2, kLong, 53, 128}, {}};
        const double v = 12.5;
        std::memcpy(o.bytes.data(), &v, 8);
        return o;
    }
    case 5: case 7: {
        const std::string image = family_text(image_of(code, 12.5), host);
        return {std::vector<uint8_t>(image.begin(), image.end()), picture_of(code), {}};
    }
    case 8: return with_prefix(family_text(text, host), 4, 8, kStrCharacter, 4);
    case 10: return with_prefix(family_text(text, host), 4, 10, kStrCharVarying, 10);
    case 12: {
        Operand o = with_prefix(family_text(text, host), 4, 12, kStrCharacter, 4);
        o.record.assign(kAnyPicture, kAnyPicture + sizeof kAnyPicture);
        return o;
    }
    case 9: return with_prefix("\xC0", 4, 9, kStrBit, 4);
    case 11: return with_prefix("\xC0", 4, 11, kStrBitVarying, 16);
    case 13: return with_prefix(graphic_of(text), 4, 13, kStrGraphic, 4);
    default: return with_prefix(graphic_of(text), 4, 15, kStrGraphicVarying, 10);
    }
}
Operand target_of(int code) {
    switch (code) {
    case 0: return {{}, {0, 0, 15, 129}, {}};
    case 1: return {{}, {1, kDec, 5, 129}, {}};
    case 2: return {{}, {2, kLong, 53, 128}, {}};
    case 5: case 7: return {{}, picture_of(code), {}};
    case 8: return with_prefix("", 0, 8, kStrCharacter, 30);
    case 10: return with_prefix("", 0, 10, kStrCharVarying, 30);
    case 12: {
        Operand o = with_prefix("", 0, 12, kStrCharacter, 30);
        o.record.assign(kAnyPicture, kAnyPicture + sizeof kAnyPicture);
        return o;
    }
    case 9: return with_prefix("", 0, 9, kStrBit, 32);
    case 11: return with_prefix("", 0, 11, kStrBitVarying, 32);
    case 13: return with_prefix("", 0, 13, kStrGraphic, 30);
    default: return with_prefix("", 0, 15, kStrGraphicVarying, 30);  // 15
    }
}

// A string target as text of the family's single-byte characters (GRAPHIC through the
// family's GRAPHIC to CHARACTER entry, BIT as its digits), blanks and a VARYING prefix removed.
std::string target_text(int code, const uint8_t* t, bool host) {
    const uint32_t n = varying(code) ? uint32_t(t[0] | t[1] << 8) : 0;
    const uint8_t* data = varying(code) ? t + 2 : t;
    std::string out;
    if (bits(code)) {
        const uint32_t count = varying(code) ? n : 32;
        for (uint32_t i = 0; i < count; ++i)
            out += (data[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
        return out;
    }
    if (code == 13 || code == 15) {
        char text[64];
        const StringDescriptor gd{kDescriptorString, kStrGraphic, 0, 0, varying(code) ? n : 30};
        const StringDescriptor cd = chars(60);
        const uint8_t character[2] = {kTypeCharacter, 0};
        std::memset(text, 0, sizeof text);
        (host ? _KVAPHGCA : _KVAPCGCA)(data, character, &gd, text, character, &cd);
        out.assign(text, 60);
    } else {
        out.assign(reinterpret_cast<const char*>(data), varying(code) ? n : 30);
    }
    const char blank = char(host ? 0x40 : 0x20);
    while (!out.empty() && out.back() == blank)
        out.pop_back();
    size_t first = 0;
    while (first < out.size() && out[first] == blank)
        ++first;
    return out.substr(first);
}

// Calls a filled cell with the representative operands and checks its target against what the
// source holds; false when the cell's kind has no row yet.
bool call_cell(bool host, int s, int t, uint32_t entry, const std::string& where) {
    Recorder r;
    ThreadControlWord cw;
    const Operand src = source_of(s, t, host), tgt = target_of(t);
    alignas(8) uint8_t target[72];
    std::memset(target, 0, sizeof target);
    const auto* sad = reinterpret_cast<const ArithDescriptor*>(src.record.data());
    const auto* tad = reinterpret_cast<const ArithDescriptor*>(tgt.record.data());
    if (arithmetic(s) && arithmetic(t))
        reinterpret_cast<ArithEntry>(entry)(src.bytes.data(), sad, target, tad);
    else if (arithmetic(s))
        reinterpret_cast<ToString>(entry)(src.bytes.data(), sad, target, tgt.record.data(), &tgt.sd);
    else if (arithmetic(t))
        reinterpret_cast<FromString>(entry)(src.bytes.data(), src.record.data(), &src.sd, target, tad);
    else
        reinterpret_cast<ToText>(entry)(src.bytes.data(), src.record.data(), &src.sd, target, tgt.record.data(), &tgt.sd);
    EXPECT_TRUE(raised().empty()) << where;
    // The value the source holds: 12.5, or 12 from the bits; a picture image is copied as text.
    const double value = bits(s) ? 12.0 : 12.5;
    switch (t) {
    case 0: EXPECT_EQ(int16_t(target[0] | target[1] << 8), int16_t(2 * value)) << where; return true;
    case 1: {
        const uint8_t want[3] = {0x00, 0x12, uint8_t(bits(s) ? 0x0C : 0x5C)};  // 12.0 or 12.5
        EXPECT_EQ(hex(target, 3), hex(want, 3)) << where;
        return true;
    }
    case 2: {
        double v;
        std::memcpy(&v, target, 8);
        EXPECT_EQ(v, value) << where;
        return true;
    }
    case 5: case 7: {
        const std::string want = family_text(image_of(t, value), host);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(target), want.size()), want) << where;
        return true;
    }
    default: break;
    }
    const std::string text = target_text(t, target, host);
    if (bits(t)) {
        // The integer 12 as a bit string, right-aligned in the converted length, then padding.
        const size_t one = text.find('1');
        EXPECT_NE(one, std::string::npos) << where;
        if (one != std::string::npos) {
            EXPECT_EQ(text.substr(one, 4), "1100") << where << ": " << text;
            EXPECT_EQ(text.find('1', one + 4), std::string::npos) << where << ": " << text;
        }
        return true;
    }
    if (s == 5 || s == 7) {
        EXPECT_EQ(text, family_text(image_of(s, 12.5), host)) << where;
    } else if (bits(s)) {
        EXPECT_EQ(text, family_text("1100", host)) << where;
    } else if (!arithmetic(s)) {
        EXPECT_EQ(text, family_text("12.5", host)) << where;
    } else {
        // A number's text reads back as 12.5 through the family's CHARACTER entry.
        double v = 0;
        const StringDescriptor sd = chars(uint32_t(text.size()));
        const ArithDescriptor d{kTypeFloat, kLong, 53, 128};
        (host ? _KVAPHCAA : _KVAPCCAA)(text.data(), kCharType, &sd, &v, &d);
        EXPECT_EQ(v, 12.5) << where << ": '" << text << "'";
    }
    return true;
}

TEST(ConversionTables, EveryCellAnswersAsTheTableSays) {
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(_KVAPHRUX) - reinterpret_cast<const uint8_t*>(_KVAPCRUX), 1024);
    std::set<std::string> unbuilt;
    int called = 0;
    for (bool host : {false, true})
        for (int s = 0; s < 16; ++s)
            for (int t = 0; t < 16; ++t) {
                const uint32_t cell = table(host)[s * 16 + t];
                const std::string name = cell_name(host, s, t);
                const std::string where = std::string(host ? "host" : "native") + " cell " + std::to_string(s) + " x " +
                                          std::to_string(t) + " " + name;
                if (name.empty()) {
                    EXPECT_EQ(cell, 0u) << where << " must stay empty";
                    continue;
                }
                const std::string kind = name.substr(6);
                if (cell == 0) {
                    EXPECT_TRUE(kNotYetFilled.count(kind)) << where << " is empty";
                    unbuilt.insert(kind);
                    continue;
                }
                EXPECT_FALSE(kNotYetFilled.count(kind) && !built_entries().count(name))
                    << where << " is filled: name its entry in built_entries()";
                auto e = built_entries().find(name);
                ASSERT_NE(e, built_entries().end()) << where << ": add the entry to built_entries()";
                EXPECT_EQ(cell, e->second) << where;
                EXPECT_TRUE(call_cell(host, s, t, cell, where)) << where << ": add a representative row";
                ++called;
            }
    // Each name on the list is a cell still empty: a name filled since must leave the list.
    for (const std::string& k : kNotYetFilled)
        EXPECT_TRUE(unbuilt.count(k)) << k << " is filled in every cell: take it off kNotYetFilled";
    EXPECT_GT(called, 0);
}

}  // namespace
