// The bit move, bit strings and arithmetic values against bits_cases.py (a bit-list model and
// Python int over random offsets, lengths and overlapping operands), and case tables of the
// string, GRAPHIC and mixed-text conversions: STRINGSIZE, VARYING and NUL-terminated targets
// and padding, the CHARACTER to BIT and character PICTURE checks with their CONVERSION
// subcodes, the normaliser's cases, the GRAPHIC protocol and its preset subcodes, and operands
// of exact size before a guard page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "convert_support.h"
#include "plrt/convert/mixed_text.h"
#include "plrt/convert/string_forms.h"
#include "rt/x87.h"

using namespace convtest;
using plrt::convert::PliConditionBlock;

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

std::vector<std::string> cases() {
    const char* n = std::getenv("PLRT_CONVERT_CASES");
    const std::string out = std::string(RT_BINARY_DIR) + "/bits_cases." + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/bits_cases.py --count " +
                            (n && *n ? n : "2000") + " > " + out;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    std::remove(out.c_str());
    return lines;
}

const std::vector<std::string>& all_cases() {
    static const std::vector<std::string> c = cases();
    return c;
}

StringDescriptor bits_of(uint8_t type, uint32_t offset, uint32_t n) { return {kDescriptorString, type, uint8_t(offset), 0, n}; }
bool stringsize_raised() {
    for (const Raised& r : raised())
        if (r.code == plrt::kCondStringSize)
            return true;
    return false;
}
// The 31 bits of a BIT(31) target (the 32nd bit, outside the target, must keep its 1).
std::string bits31(const uint8_t* out) {
    if (!(out[3] & 1))
        return "the bit after the target was written";
    uint8_t b[4] = {out[0], out[1], out[2], uint8_t(out[3] & 0xFE)};
    return hex(b, 4);
}
bool size_raised() { return !raised().empty() && raised()[0].code == plrt::kCondSize; }

TEST(BitMove, MatchesTheBitListModelOverOverlappingOperands) {
    Recorder r;
    int count = 0;
    for (const std::string& line : all_cases()) {
        std::istringstream in(line);
        std::string kind, buf, out;
        int a, sv, b, tv, o, s, n, t, ss;
        in >> kind;
        if (kind != "move")
            continue;
        in >> buf >> a >> sv >> b >> tv >> o >> s >> n >> t >> ss >> out;
        std::vector<uint8_t> m = bytes(buf);
        const StringDescriptor sd = bits_of(sv ? kStrBitVarying : kStrBit, s, sv ? 200 : n);
        const StringDescriptor td = bits_of(tv ? kStrBitVarying : kStrBit, o, t);
        raised().clear();
        _KVAPCBBA(m.data() + a, nullptr, &sd, m.data() + b, nullptr, &td);
        ASSERT_EQ(hex(m.data(), m.size()), out) << line;
        ASSERT_EQ(stringsize_raised(), ss != 0) << line;
        ++count;
    }
    EXPECT_GE(count, 100);
}

TEST(BitMove, EdgeCasesAndByteReversal) {
    Recorder r;
    // 5 bits from offset 6 to offset 1: only target bits 1-5 change.
    uint8_t src[2] = {0x03, 0xE0}, dst[1] = {0xFF};
    StringDescriptor sd = bits_of(kStrBit, 6, 5), td = bits_of(kStrBitVarying, 1, 5);
    uint8_t var[3] = {0xEE, 0xEE, 0x00};
    _KVAPCBBA(src, nullptr, &sd, var, nullptr, &td);
    EXPECT_EQ(hex(var, 3), "05007c");
    td = bits_of(kStrBit, 1, 5);
    dst[0] = 0x81;
    _KVAPCBBA(src, nullptr, &sd, dst, nullptr, &td);
    EXPECT_EQ(dst[0], 0xFD);
    // A big-endian prefix; an empty source gives an empty VARYING target and a zero BIT one.
    uint8_t aa[2] = {0xAA, 0xAA}, big[5] = {1, 1, 1, 1, 1};
    sd = bits_of(kStrBit, 0, 12);
    td = {kDescriptorString, kStrBitVarying, 0, kStrPrefixBigEndian, 20};
    _KVAPCBBA(aa, nullptr, &sd, big, nullptr, &td);
    EXPECT_EQ(hex(big, 5), "000caaa101");
    uint8_t fixed[2] = {0xFF, 0xFF};
    sd = bits_of(kStrBit, 0, 0);
    td = bits_of(kStrBit, 0, 16);
    _KVAPCBBA(aa, nullptr, &sd, fixed, nullptr, &td);
    EXPECT_EQ(hex(fixed, 2), "0000");
    EXPECT_EQ(_KVA2UREV(0x1234), 0x3412);
    EXPECT_EQ(_KVA4IREV(0x04030201), 0x01020304);
    EXPECT_EQ(_KVA4UREV(0x11223344u), 0x44332211u);
    EXPECT_EQ(_KVA2IREV(int16_t(0x80FF)), int16_t(0xFF80));
    // The host table's BIT to BIT cells hold the native routine.
    EXPECT_EQ(_KVAPHRUX[9 * 16 + 11], reinterpret_cast<uint32_t>(&_KVAPCBBA));
}

TEST(BitMove, ReadsAndWritesOnlyTheOperandsBeforeAGuardPage) {
    Recorder r;
    GuardedBytes s, t;
    for (uint32_t n = 0; n <= 40; ++n)
        for (uint32_t so = 0; so < 8; ++so)
            for (uint32_t to = 0; to < 8; ++to) {
                const size_t sb = (n + so + 7) / 8, tb = (n + to + 7) / 8;
                uint8_t* src = s.last(sb);
                uint8_t* dst = t.last(tb);
                std::memset(src, 0xA5, sb);
                std::memset(dst, 0x00, tb);
                const StringDescriptor sd = bits_of(kStrBit, so, n), td = bits_of(kStrBit, to, n);
                _KVAPCBBA(src, nullptr, &sd, dst, nullptr, &td);
                char text[48];
                const StringDescriptor cd = chars(n);
                _KVAPCBCA(dst, nullptr, &td, text, nullptr, &cd);
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(text[i], ((0xA5 >> (7 - (so + i) % 8)) & 1) ? '1' : '0') << n << " " << so << " " << to;
            }
    // A BIT VARYING source whose prefix claims more than its maximum moves only its maximum.
    uint8_t* v = s.last(4);
    v[0] = 0xFF;
    v[1] = 0x7F;
    v[2] = v[3] = 0xFF;
    const StringDescriptor vd = bits_of(kStrBitVarying, 0, 16), fd = bits_of(kStrBit, 0, 64);
    uint8_t out[8];
    raised().clear();
    _KVAPCBBA(v, nullptr, &vd, out, nullptr, &fd);
    EXPECT_EQ(hex(out, 8), "ffff000000000000");
    EXPECT_TRUE(raised().empty());
}

TEST(BitsArithmetic, MatchPythonInt) {
    Recorder r;
    int count = 0;
    for (const std::string& line : all_cases()) {
        std::istringstream in(line);
        std::string kind, family;
        in >> kind;
        if (kind == "move")
            continue;
        raised().clear();
        ++count;
        if (kind == "rxb") {
            long long v;
            int p, q, size, n;
            std::string expected;
            in >> v >> p >> q >> size >> n >> expected;
            const ArithDescriptor ad{kTypeFixedBinary, uint8_t(p > 15 ? kArithLong : 0), uint8_t(p), uint8_t(q + 128)};
            uint8_t src[4];
            plrt::convert::write_fixed_binary(src, &ad, v);
            uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            const StringDescriptor td = bits_of(kStrBit, 0, 31);
            _KVAPCRXB(src, &ad, out, nullptr, &td);
            ASSERT_EQ(bits31(out), expected) << line;
            ASSERT_EQ(size_raised(), size != 0) << line;
            uint8_t host[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            _KVAPHRXB(src, &ad, host, nullptr, &td);
            ASSERT_EQ(hex(host, 4), hex(out, 4)) << line;
            continue;
        }
        if (kind == "edb") {
            int p, q, size, n;
            std::string packed, expected;
            in >> p >> q >> packed >> size >> n >> expected;
            const ArithDescriptor ad{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)};
            const std::vector<uint8_t> src = bytes(packed);
            for (auto edb : {&_KVAPCEDB, &_KVAPHEDB}) {
                raised().clear();
                uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                const StringDescriptor td = bits_of(kStrBit, 0, 31);
                edb(src.data(), &ad, out, nullptr, &td);
                ASSERT_EQ(bits31(out), expected) << line << (edb == &_KVAPHEDB ? " host" : " native");
                ASSERT_EQ(size_raised(), size != 0) << line;
                // A VARYING target shows the length of the converted string.
                uint8_t var[6] = {0xEE, 0xEE, 0, 0, 0, 0};
                const StringDescriptor vd = bits_of(kStrBitVarying, 0, 32);
                edb(src.data(), &ad, var, nullptr, &vd);
                ASSERT_EQ(var[0] | var[1] << 8, n) << line;
            }
            continue;
        }
        in >> family;
        const bool host = family == "host";
        if (kind == "rfb") {
            std::string d, expected;
            int p, decimal, size;
            in >> d >> p >> decimal >> size >> expected;
            std::vector<uint8_t> be = bytes(d);
            double x;
            uint8_t le[8];
            for (int i = 0; i < 8; ++i)
                le[i] = be[7 - i];
            std::memcpy(&x, le, 8);
            const ArithDescriptor ad{kTypeFloat, uint8_t(kArithLong | (decimal ? kArithDecimal : 0)), uint8_t(p), 128};
            uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            const StringDescriptor td = bits_of(kStrBit, 0, 31);
            (host ? _KVAPHRFB : _KVAPCRFB)(&x, &ad, out, nullptr, &td);
            ASSERT_EQ(bits31(out), expected) << line;
            ASSERT_EQ(size_raised(), size != 0) << line;
            continue;
        }
        std::string bits;
        int off, length;
        in >> bits >> off >> length;
        std::vector<uint8_t> data = bytes(bits);
        const StringDescriptor sd = bits_of(kStrBit, off, length);
        if (kind == "pbx") {
            int p, q, size;
            std::string value;
            in >> p >> q >> size >> value;
            const ArithDescriptor td{kTypeFixedBinary, uint8_t(p > 15 ? kArithLong : 0), uint8_t(p), uint8_t(q + 128)};
            uint8_t out[8];
            std::memset(out, 0x5A, 8);
            (host ? _KVAPHPBX : _KVAPCPBX)(data.data(), nullptr, &sd, out, &td);
            ASSERT_EQ(size_raised(), size != 0) << line;
            if (value == "-") {
                ASSERT_EQ(hex(out, 8), "5a5a5a5a5a5a5a5a") << line;
            } else if (p > 32) {
                int64_t got;
                std::memcpy(&got, out, 8);
                ASSERT_EQ(std::to_string(got), value) << line;
            } else {
                ASSERT_EQ(std::to_string(plrt::convert::read_fixed_binary(out, &td)), value) << line;
                ASSERT_EQ(hex(out + 4, 4), "5a5a5a5a") << "a FIXED BINARY(" << p << ") target is 4 bytes at most";
            }
        } else if (kind == "pbd") {
            int p, q, size;
            std::string expected;
            in >> p >> q >> size >> expected;
            const ArithDescriptor td{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)};
            uint8_t out[17];
            std::memset(out, 0x5A, sizeof out);
            (host ? _KVAPHPBD : _KVAPCPBD)(data.data(), nullptr, &sd, out, &td);
            ASSERT_EQ(size_raised(), size != 0) << line;
            const size_t n = size_t(p / 2 + 1);
            std::string want;
            for (size_t i = 0; i < n; ++i)
                want += "5a";
            if (expected != "-")
                for (char c : (want = "", expected))
                    want += char(std::tolower(c));
            ASSERT_EQ(hex(out, n), want) << line;
            ASSERT_EQ(out[n], 0x5A) << line;
        } else if (kind == "pbf") {
            int size;
            std::string expected;
            in >> size >> expected;
            const ArithDescriptor td{kTypeFloat, kArithLong, 53, 128};
            uint8_t out[8];
            std::memset(out, 0x5A, 8);
            (host ? _KVAPHPBF : _KVAPCPBF)(data.data(), nullptr, &sd, out, &td);
            ASSERT_EQ(size_raised(), size != 0) << line;
            uint8_t be[8];
            for (int i = 0; i < 8; ++i)
                be[i] = out[7 - i];
            ASSERT_EQ(hex(be, 8), expected == "-" ? "5a5a5a5a5a5a5a5a" : expected) << line;
        }
    }
    EXPECT_GE(count, 1000);
}

}  // namespace

namespace {

// A binary constant text (its B removed) to FLOAT extended through the native and the host
// parser; the text lies in a buffer with its B after it.
struct BinaryResult {
    long double value;
    std::vector<Raised> raised;
    int onchar;  // offset of ONCHAR in the text, or -1
};
BinaryResult binary_constant(const std::string& text, bool host) {
    Recorder r;
    std::string buffer = (host ? to_cp037(text) : text) + (host ? "\xC2" : "B");
    for (char& c : buffer)
        if (host && c == '?')
            c = char(0xE7);  // an X, which to_cp037 does not know
    const StringDescriptor sd = chars(uint32_t(text.size()));
    const ArithDescriptor ext{kTypeFloat, kArithLong | kArithExtended, 64, 128};
    long double v = -7.0L;
    (host ? KVAPHUIF : KVAPCUIF)(reinterpret_cast<const uint8_t*>(buffer.data()), kCharType, &sd, &v, &ext);
    int at = -1;
    if (!raised().empty() && raised()[0].code == plrt::kCondConversion)
        at = int(static_cast<const char*>(plrt::convert::on_string(plrt::convert::current_condition_block(), plrt::convert::kOnChar).address) - buffer.data());
    return {v, raised(), at};
}

TEST(BinaryConstants, ValuesConditionsAndTheFailingCharacter) {
    struct Case { std::string text; long double value; uint8_t code; int onchar; } cases[] = {
        {"101", 5.0L, 0, -1}, {"-101.1", -5.5L, 0, -1}, {"0.001", 0.125L, 0, -1}, {".1", 0.5L, 0, -1},
        {"1E3", 8.0L, 0, -1}, {"1.1E-1", 0.75L, 0, -1}, {std::string(64, '1'), 18446744073709551615.0L, 0, -1},
        {"0." + std::string(70, '1'), 1.0L - 1.0L / 9223372036854775808.0L, 0, -1},
        {std::string(65, '1'), -7.0L, plrt::kCondSize, -1}, {"1E-16383", 0.0L, 0, -1},
        {"", -7.0L, plrt::kCondConversion, 0}, {"+", -7.0L, plrt::kCondConversion, 1}, {"2", -7.0L, plrt::kCondConversion, 0},
        {"1.2", -7.0L, plrt::kCondConversion, 2}, {"1E", -7.0L, plrt::kCondConversion, 1}, {"1E+", -7.0L, plrt::kCondConversion, 2},
        {"1E1234567", -7.0L, plrt::kCondConversion, 8}, {"1X", -7.0L, plrt::kCondConversion, 1},
    };
    for (const Case& c : cases)
        for (bool host : {false, true}) {
            const BinaryResult r = binary_constant(c.text, host);
            EXPECT_EQ(r.value, c.value) << c.text << " host " << host;
            EXPECT_EQ(r.raised.empty() ? 0 : r.raised[0].code, c.code) << c.text << " host " << host;
            if (c.code == plrt::kCondConversion) {
                EXPECT_EQ(r.raised[0].subcode, 12) << c.text;
                EXPECT_EQ(r.onchar, c.onchar) << c.text << " host " << host;
            }
        }
    // Beyond the extended range: OVERFLOW and the largest value of the target's form.
    Recorder r;
    const char text[] = "1E16384B";
    const StringDescriptor sd = chars(7);
    const ArithDescriptor lng{kTypeFloat, kArithLong, 53, 128};
    uint64_t d = 0;
    KVAPCUIF(reinterpret_cast<const uint8_t*>(text), kCharType, &sd, &d, &lng);
    ASSERT_FALSE(raised().empty());
    EXPECT_EQ(raised()[0].code, plrt::kCondOverflow);
    EXPECT_EQ(d, 0x7FEFFFFFFFFFFFFFull);
    // To FIXED BINARY and FIXED DECIMAL through the extended intermediate.
    raised().clear();
    int16_t b = 0;
    const ArithDescriptor fb{kTypeFixedBinary, 0, 15, 128}, fd{kTypeFixedDecimal, kArithDecimal, 5, 129};
    const StringDescriptor s3 = chars(3), s5 = chars(5);
    KVAPCUIX(reinterpret_cast<const uint8_t*>("101B"), kCharType, &s3, &b, &fb);
    EXPECT_EQ(b, 5);
    uint8_t p[3] = {};
    KVAPCUID(reinterpret_cast<const uint8_t*>("101.1B"), kCharType, &s5, p, &fd);
    EXPECT_EQ(hex(p, 3), "00055c");
    EXPECT_TRUE(raised().empty());
}

}  // namespace

namespace {

TEST(BitsArithmetic, EdgeCasesOfBothFamilies) {
    Recorder r;
    // BIT(40) with only its first bit set: the native entry raises SIZE and leaves the target;
    // the host entry stores 2^39 into FIXED BINARY(63).
    const uint8_t first[5] = {0x80, 0, 0, 0, 0};
    const StringDescriptor b40 = {kDescriptorString, kStrBit, 0, 0, 40};
    const ArithDescriptor fb31{kTypeFixedBinary, kArithLong, 31, 128}, fb63{kTypeFixedBinary, kArithLong, 63, 128};
    int32_t n31 = 77;
    _KVAPCPBX(first, nullptr, &b40, &n31, &fb31);
    EXPECT_TRUE(size_raised());
    EXPECT_EQ(n31, 77);
    raised().clear();
    int64_t h63 = 0;
    _KVAPHPBX(first, nullptr, &b40, &h63, &fb63);
    EXPECT_EQ(h63, int64_t(1) << 39);
    EXPECT_TRUE(raised().empty());
    // The host store of an UNSIGNED FIXED BINARY(32) is 4 bytes, not 8.
    const uint8_t ones[13] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const StringDescriptor b32 = {kDescriptorString, kStrBit, 0, 0, 32};
    const ArithDescriptor u32{kTypeFixedBinary, kArithLong | kArithUnsigned, 32, 128};
    uint8_t u[8] = {0, 0, 0, 0, 0x5A, 0x5A, 0x5A, 0x5A};
    _KVAPHPBX(ones, nullptr, &b32, u, &u32);
    EXPECT_EQ(hex(u, 8), "ffffffff5a5a5a5a");
    // 60 significant bits that begin at bit offset 5.
    uint8_t sixty[9] = {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0};
    const StringDescriptor b60 = {kDescriptorString, kStrBit, 0, 0, 67};
    _KVAPHPBX(sixty, nullptr, &b60, &h63, &fb63);
    EXPECT_EQ(h63, (int64_t(1) << 62) - 1);
    // BIT(63) all ones to FIXED DECIMAL(31) in both families; BIT(102) all ones through the
    // host entry; 103 significant bits raise SIZE.
    const ArithDescriptor fd31{kTypeFixedDecimal, kArithDecimal, 31, 128};
    uint8_t d[16];
    const StringDescriptor b63 = {kDescriptorString, kStrBit, 0, 0, 63}, b102 = {kDescriptorString, kStrBit, 0, 0, 102},
                           b103 = {kDescriptorString, kStrBit, 0, 0, 103};
    _KVAPCPBD(ones, nullptr, &b63, d, &fd31);
    EXPECT_EQ(hex(d, 16), "0000000000009223372036854775807c");
    _KVAPHPBD(ones, nullptr, &b63, d, &fd31);
    EXPECT_EQ(hex(d, 16), "0000000000009223372036854775807c");
    _KVAPHPBD(ones, nullptr, &b102, d, &fd31);
    EXPECT_EQ(hex(d, 16), "5070602400912917605986812821503c");
    EXPECT_TRUE(raised().empty());
    _KVAPHPBD(ones, nullptr, &b103, d, &fd31);
    EXPECT_TRUE(size_raised());
    EXPECT_EQ(hex(d, 16), "5070602400912917605986812821503c");
    // FLOAT DECIMAL(6) 2000000 to BIT(20); FLOAT BINARY(10) 5000 to BIT(10); 2147483648.
    struct Float { float v; ArithDescriptor ad; uint32_t n; const char* native; bool host_size; } floats[] = {
        {2000000.0f, {kTypeFloat, kArithDecimal, 6, 128}, 20, "", true},
        {5000.0f, {kTypeFloat, 0, 10, 128}, 10, "1110001000", true},
        {1000.0f, {kTypeFloat, 0, 10, 128}, 10, "1111101000", false},
    };
    for (const Float& f : floats) {
        char native[24], host[24];
        uint8_t bits[4] = {};
        const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, f.n}, cd = chars(f.n);
        raised().clear();
        _KVAPCRFB(&f.v, &f.ad, bits, nullptr, &bd);
        EXPECT_TRUE(raised().empty()) << f.v;
        _KVAPCBCA(bits, nullptr, &bd, native, nullptr, &cd);
        const uint32_t word = uint32_t(bits[0]) << 24 | bits[1] << 16 | bits[2] << 8 | bits[3];
        if (f.n == 20) {
            EXPECT_EQ(word >> 12, 2000000u & 0xFFFFF);
        } else {
            EXPECT_EQ(std::string(native, f.n), f.native);
        }
        _KVAPHRFB(&f.v, &f.ad, bits, nullptr, &bd);
        EXPECT_EQ(size_raised(), f.host_size) << f.v;
        _KVAPCBCA(bits, nullptr, &bd, host, nullptr, &cd);
        if (f.host_size) {
            EXPECT_EQ(std::string(host, f.n), std::string(f.n, '0'));
        }
    }
    for (auto rfb : {&_KVAPCRFB, &_KVAPHRFB}) {
        raised().clear();
        const double big = 2147483648.0;
        const ArithDescriptor lng{kTypeFloat, kArithLong, 53, 128};
        uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, 31};
        rfb(&big, &lng, bits, nullptr, &bd);
        EXPECT_TRUE(size_raised());
        EXPECT_EQ(hex(bits, 4), "00000001");
    }
    // A NaN or an infinity under the thread's control word (invalid operation unmasked): SIZE
    // and zero bits, no trap.
    for (auto rfb : {&_KVAPCRFB, &_KVAPHRFB})
        for (double x : {__builtin_nan(""), __builtin_inf(), -__builtin_inf()}) {
            raised().clear();
            const ArithDescriptor lng{kTypeFloat, kArithLong, 53, 128};
            uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, 31};
            const uint16_t saved = x87::control_word();
            x87::set_control_word(x87::kThreadControlWord);
            rfb(&x, &lng, bits, nullptr, &bd);
            x87::set_control_word(saved);
            EXPECT_TRUE(size_raised());
            EXPECT_EQ(hex(bits, 4), "00000001");
        }
    // BIT to a hexadecimal FLOAT target: the IEEE value made hexadecimal.
    const uint8_t five = 0xA0;
    const StringDescriptor b3 = {kDescriptorString, kStrBit, 0, 0, 3};
    const ArithDescriptor hexshort{kTypeFloat, kArithHost, 21, 128};
    uint8_t hx[4];
    _KVAPCPBF(&five, nullptr, &b3, hx, &hexshort);
    EXPECT_EQ(hex(hx, 4), "41500000");
    _KVAPHPBF(&five, nullptr, &b3, hx, &hexshort);
    EXPECT_EQ(hex(hx, 4), "41500000");
    // The bit helpers and the integer text of dumps.
    const uint8_t w[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(_KVAPCPBX4(w, 32, 4), 0x23456789u);
    EXPECT_EQ(_KVAPCPBX4(w, 0, 0), 0u);
    EXPECT_EQ(_KVAPCPBFQ(ones, 63, 0), 9223372036854775807.0L);
    struct Text { int32_t v; const char* text; } texts[] = {{0, "0"}, {-5, "-5"}, {100, "100"}, {-2147483647 - 1, "-2147483648"}};
    for (const Text& t : texts) {
        char buffer[15];
        buffer[14] = '#';
        char* p = _KVAPCI2C(t.v, buffer);
        EXPECT_EQ(std::string(p, buffer + 14), t.text);
        EXPECT_EQ(std::string(buffer, p), std::string(size_t(p - buffer), ' '));
        EXPECT_EQ(buffer[14], '#');
        char hb[14];
        char* q = _KVAPHI2C(t.v, hb);
        EXPECT_EQ(std::string(q, hb + 14), to_cp037(t.text));
        EXPECT_EQ(uint8_t(hb[0]), 0x40);
    }
}

}  // namespace

namespace {

// Every string and bit entry refuses a null address, a null descriptor and a descriptor of a
// type its cell does not take with ERROR (255, 6) and leaves its target as it was; the same
// call with sound operands converts without a condition.
using StrStr = void (*)(const void*, const void*, const StringDescriptor*, void*, const void*, const StringDescriptor*);
using StrArith = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);
using ArithStr = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
enum OperandKind { kChars, kBits, kGraphics, kFixedBin, kFixedDec, kFloat };
struct NullCase {
    const char* name;
    StrStr ss;
    StrArith sa;
    ArithStr as;
    OperandKind source, target;
};
bool is_string(OperandKind k) { return k == kChars || k == kBits || k == kGraphics; }

struct OperandBytes {
    alignas(8) uint8_t data[40];
    StringDescriptor sd{};
    ArithDescriptor ad{};
};
// The source (the value 1 in each kind, characters of the family) or an empty target of the kind.
OperandBytes operand(OperandKind k, bool source, bool host) {
    OperandBytes o;
    std::memset(o.data, 0x5A, sizeof o.data);
    if (!source) {
        o.sd = {kDescriptorString, uint8_t(k == kChars ? kStrCharacter : k == kBits ? kStrBit : kStrGraphic), 0, 0, k == kBits ? 32u : 8u};
        o.ad = k == kFixedBin ? ArithDescriptor{kTypeFixedBinary, 0, 15, 128}
             : k == kFixedDec ? ArithDescriptor{kTypeFixedDecimal, kArithDecimal, 1, 128}
                              : ArithDescriptor{kTypeFloat, kArithLong, 53, 128};
        return o;
    }
    switch (k) {
    case kChars: o.data[0] = host ? 0xF1 : '1'; o.sd = chars(1); break;
    case kBits: o.data[0] = 0x80; o.sd = bits_of(kStrBit, 0, 1); break;
    case kGraphics:
        o.data[0] = KVAXNLS[0].double_forms[2 * '1'];
        o.data[1] = KVAXNLS[0].double_forms[2 * '1' + 1];
        o.sd = {kDescriptorString, kStrGraphic, 0, 0, 1};
        break;
    case kFixedBin: o.data[0] = 1; o.data[1] = 0; o.ad = {kTypeFixedBinary, 0, 15, 128}; break;
    case kFixedDec: o.data[0] = 0x1C; o.ad = {kTypeFixedDecimal, kArithDecimal, 1, 128}; break;
    case kFloat: {
        const double one = 1.0;
        std::memcpy(o.data, &one, 8);
        o.ad = {kTypeFloat, kArithLong, 53, 128};
        break;
    }
    }
    return o;
}

// A character PICTURE of 8 positions that take any character.
const uint8_t kPicture8[14] = {12, 0, 8, 0, 8, 0, 1, 1, 1, 1, 1, 1, 1, 1};

void call(const NullCase& c, const void* s, const StringDescriptor* ssd, const ArithDescriptor* sad, void* t,
          const StringDescriptor* tsd, const ArithDescriptor* tad) {
    if (c.ss)
        c.ss(s, kCharType, ssd, t, kPicture8, tsd);
    else if (c.sa)
        c.sa(s, kCharType, ssd, t, tad);
    else
        c.as(s, sad, t, kCharType, tsd);
}

TEST(ConversionEntries, RefuseNullAndMistypedOperands) {
#define SS(x) {#x, &x, nullptr, nullptr
#define SA(x) {#x, nullptr, &x, nullptr
#define AS(x) {#x, nullptr, nullptr, &x
    const NullCase cases[] = {
        SS(_KVAPCBBA), kBits, kBits}, SS(_KVAPCCCA), kChars, kChars}, SS(_KVAPHCCA), kChars, kChars},
        SS(_KVAPCBCA), kBits, kChars}, SS(_KVAPHBCA), kBits, kChars}, SS(_KVAPCCBA), kChars, kBits},
        SS(_KVAPHCBA), kChars, kBits}, SS(_KVAPCCQA), kChars, kChars}, SS(_KVAPHCQA), kChars, kChars},
        SS(_KVAPCBQA), kBits, kChars}, SS(_KVAPHBQA), kBits, kChars}, SS(_KVAPCCGA), kChars, kGraphics},
        SS(_KVAPHCGA), kChars, kGraphics}, SS(_KVAPCBGA), kBits, kGraphics}, SS(_KVAPHBGA), kBits, kGraphics},
        SS(_KVAPCGGA), kGraphics, kGraphics}, SS(_KVAPHGGA), kGraphics, kGraphics},
        SS(_KVAPCGCM), kGraphics, kChars}, SS(_KVAPHGCM), kGraphics, kChars},
        SS(_KVAPCGCA), kGraphics, kChars}, SS(_KVAPHGCA), kGraphics, kChars},
        SS(_KVAPCGBA), kGraphics, kBits}, SS(_KVAPHGBA), kGraphics, kBits},
        SS(_KVAPCGQA), kGraphics, kChars}, SS(_KVAPHGQA), kGraphics, kChars},
        SA(_KVAPCGAA), kGraphics, kFixedBin}, SA(_KVAPHGAA), kGraphics, kFloat},
        SA(_KVAPCPBX), kBits, kFixedBin}, SA(_KVAPHPBX), kBits, kFixedBin},
        SA(_KVAPCPBD), kBits, kFixedDec}, SA(_KVAPHPBD), kBits, kFixedDec},
        SA(_KVAPCPBF), kBits, kFloat}, SA(_KVAPHPBF), kBits, kFloat},
        AS(_KVAPCRXB), kFixedBin, kBits}, AS(_KVAPHRXB), kFixedBin, kBits},
        AS(_KVAPCEDB), kFixedDec, kBits}, AS(_KVAPHEDB), kFixedDec, kBits},
        AS(_KVAPCRFB), kFloat, kBits}, AS(_KVAPHRFB), kFloat, kBits},
        AS(_KVAPCAGA), kFixedDec, kGraphics}, AS(_KVAPHAGA), kFixedDec, kGraphics},
    };
#undef SS
#undef SA
#undef AS
    Recorder r;
    // Which operand is spoilt: 0 sound, then a null source, source descriptor, target and
    // target descriptor, a source and a target of the wrong type.
    for (const NullCase& c : cases)
        for (int spoil = 0; spoil <= 6; ++spoil) {
            const bool host = c.name[5] == 'H';
            OperandBytes s = operand(c.source, true, host), t = operand(c.target, false, host);
            if (spoil == 5) {
                s.sd.type = 0;
                s.ad.type = kTypeCharacter;
            }
            if (spoil == 6) {
                t.sd.type = kStrBit + 2 * (c.target == kBits);  // a BIT type, or a CHARACTER one for bits
                t.ad.type = kTypeBit;
            }
            const bool ss = is_string(c.source), ts = is_string(c.target);
            raised().clear();
            call(c, spoil == 1 ? nullptr : s.data, spoil == 2 && ss ? nullptr : &s.sd, spoil == 2 && !ss ? nullptr : &s.ad,
                 spoil == 3 ? nullptr : t.data, spoil == 4 && ts ? nullptr : &t.sd, spoil == 4 && !ts ? nullptr : &t.ad);
            const std::string where = std::string(c.name) + " spoilt " + std::to_string(spoil);
            uint8_t untouched[sizeof t.data];
            std::memset(untouched, 0x5A, sizeof untouched);
            if (spoil == 0) {
                EXPECT_TRUE(raised().empty()) << where;
                EXPECT_NE(hex(t.data, sizeof t.data), hex(untouched, sizeof untouched)) << where << " wrote nothing";
                continue;
            }
            ASSERT_EQ(raised().size(), 1u) << where;
            EXPECT_EQ(raised()[0].code, plrt::kCondError) << where;
            EXPECT_EQ(raised()[0].family, 255) << where;
            EXPECT_EQ(raised()[0].subcode, 6) << where;
            EXPECT_EQ(hex(t.data, sizeof t.data), hex(untouched, sizeof untouched)) << where;
        }
    // The bit helpers, the integer text and the normaliser refuse null addresses the same way.
    raised().clear();
    EXPECT_EQ(_KVAPCPBX4(nullptr, 8, 0), 0u);
    EXPECT_EQ(_KVAPCPBFQ(nullptr, 8, 0), 0.0L);
    EXPECT_EQ(_KVAPCI2C(5, nullptr), nullptr);
    EXPECT_EQ(_KVAPHI2C(5, nullptr), nullptr);
    KVAPNRM(nullptr);
    plrt::convert::NormaliserRequest n{};
    n.source_length = 4;
    n.table = &KVAXNLS[0];
    KVAPNRM(&n);
    EXPECT_EQ(n.result_length, 0);
    EXPECT_EQ(raised().size(), 6u);
    for (const Raised& x : raised())
        EXPECT_EQ(x.family * 256 + x.subcode, 255 * 256 + 6);
    // No bits to read need no address.
    raised().clear();
    EXPECT_EQ(_KVAPCPBX4(nullptr, 0, 0), 0u);
    EXPECT_TRUE(raised().empty());
}

}  // namespace

namespace {

// The native BIT to FIXED BINARY entry assigns its value as FIXED BINARY(31) through the FIXED
// BINARY entry: the target's scale and byte order apply, and a value the target cannot hold
// raises SIZE and leaves it unchanged.
TEST(BitsArithmetic, NativeBitsToFixedBinaryFollowTheFixedBinaryRule) {
    Recorder r;
    struct Case { uint32_t value, n; ArithDescriptor td; bool size; const char* bytes; } cases[] = {
        {100000, 17, {kTypeFixedBinary, 0, 15, 128}, true, "5a5a5a5a"},
        {32767, 15, {kTypeFixedBinary, 0, 15, 128}, false, "ff7f5a5a"},
        {5, 3, {kTypeFixedBinary, 0, 15, 131}, false, "28005a5a"},
        {5, 3, {kTypeFixedBinary, 0, 15, 126}, false, "01005a5a"},
        {0x123456, 24, {kTypeFixedBinary, kArithLong | kArithHost, 31, 128}, false, "00123456"},
        {300, 9, {kTypeFixedBinary, kArithUnsigned, 8, 128}, true, "5a5a5a5a"},
        {200, 8, {kTypeFixedBinary, kArithUnsigned, 8, 128}, false, "c85a5a5a"},
    };
    for (const Case& c : cases) {
        const uint8_t bits[4] = {uint8_t(c.value << (32 - c.n) >> 24), uint8_t(c.value << (32 - c.n) >> 16),
                                 uint8_t(c.value << (32 - c.n) >> 8), uint8_t(c.value << (32 - c.n))};
        const StringDescriptor sd = bits_of(kStrBit, 0, c.n);
        uint8_t out[4];
        std::memset(out, 0x5A, 4);
        raised().clear();
        _KVAPCPBX(bits, nullptr, &sd, out, &c.td);
        EXPECT_EQ(size_raised(), c.size) << c.value;
        EXPECT_EQ(hex(out, 4), c.bytes) << c.value;
    }
    // Precisions outside what the storage rules cover are refused as other operands are: a
    // FIXED DECIMAL target of 32 digits as bad packed data, a FIXED BINARY source of 40 bits.
    const uint8_t one = 0x80;
    const StringDescriptor b1 = bits_of(kStrBit, 0, 1), b32 = bits_of(kStrBit, 0, 32);
    const ArithDescriptor fd32{kTypeFixedDecimal, kArithDecimal, 32, 128}, fb40{kTypeFixedBinary, kArithLong, 40, 128};
    uint8_t out[20];
    std::memset(out, 0x5A, sizeof out);
    raised().clear();
    _KVAPCPBD(&one, nullptr, &b1, out, &fd32);
    _KVAPHPBD(&one, nullptr, &b1, out, &fd32);
    _KVAPCRXB(out, &fb40, out + 8, nullptr, &b32);
    _KVAPHPBX(&one, nullptr, &b1, out, &fb40);  // the host entry takes FIXED BINARY(63) temporaries
    ASSERT_EQ(raised().size(), 3u);
    EXPECT_EQ(raised()[0].subcode, 7);
    EXPECT_EQ(raised()[1].subcode, 7);
    EXPECT_EQ(raised()[2].subcode, 6);
    EXPECT_EQ(hex(out, 8), "0100000000000000");
    EXPECT_EQ(hex(out + 8, 12), "5a5a5a5a5a5a5a5a5a5a5a5a");
}

}  // namespace
