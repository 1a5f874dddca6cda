// Case tables of the string conversions: CHARACTER, BIT, GRAPHIC and character PICTURE targets
// of every string type (padding, prefixes, terminators, STRINGSIZE), the CONVERSION subcodes of
// bad text (15, 18, 67 and the GRAPHIC presets 52, 55, 58) with ONCHAR and ONGSOURCE, the
// mixed-text normaliser's cases, and the filled and empty cells of both conversion tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "convert_support.h"
#include "plrt/convert/mixed_text.h"

using namespace convtest;
using namespace plrt::convert;

namespace {

StringDescriptor str(uint8_t type, uint32_t n, uint8_t flags = 0) { return {kDescriptorString, type, 0, flags, n}; }
bool stringsize_raised() {
    for (const Raised& r : raised())
        if (r.code == plrt::kCondStringSize)
            return true;
    return false;
}
uint8_t last_subcode() { return raised().empty() ? 0 : raised().back().subcode; }
uint8_t last_code() { return raised().empty() ? 0 : raised().back().code; }

// GRAPHIC text of the full-width forms of ASCII text.
std::string graphic(const std::string& ascii) {
    std::string g;
    for (unsigned char c : ascii) {
        g += char(KVAXNLS[0].double_forms[2 * c]);
        g += char(KVAXNLS[0].double_forms[2 * c + 1]);
    }
    return g;
}

TEST(StringConversions, CharacterTargetsOfEveryType) {
    struct Case { const char* text; uint8_t type; uint32_t length; const char* out; bool stringsize; } cases[] = {
        {"ABC", kStrCharacter, 5, "ABC  ", false},   {"ABC", kStrCharVarying, 5, "\x03\x00" "ABC", false},
        {"ABC", kStrCharacter, 2, "AB", true},       {"ABC", kStrCharNul, 5, "ABC\0", false},
        {"ABCDEF", kStrCharNul, 3, "ABC\0", true},   {"", kStrCharacter, 2, "  ", false},
    };
    for (const Case& c : cases) {
        Recorder r;
        char out[16];
        std::memset(out, '#', sizeof out);
        const StringDescriptor sd = chars(uint32_t(std::strlen(c.text))), td = str(c.type, c.length);
        _KVAPCCCA(c.text, nullptr, &sd, out, nullptr, &td);
        const size_t n = c.type == kStrCharVarying ? 2 + (c.length < sd.length ? c.length : sd.length)
                         : c.type == kStrCharNul  ? 1 + (c.length < sd.length ? c.length : sd.length)
                                                  : c.length;
        EXPECT_EQ(std::string(out, n), std::string(c.out, n)) << c.text;
        EXPECT_EQ(out[n], '#') << "nothing written past the target: " << c.text;
        EXPECT_EQ(stringsize_raised(), c.stringsize) << c.text;
    }
    // A big-endian VARYING prefix, and the host blank.
    Recorder r;
    char out[8];
    const StringDescriptor sd = chars(2), big = str(kStrCharVarying, 6, kStrPrefixBigEndian), fixed = str(kStrCharacter, 4);
    _KVAPCCCA("AB", nullptr, &sd, out, nullptr, &big);
    EXPECT_EQ(std::string(out, 4), std::string("\x00\x02" "AB", 4));
    _KVAPHCCA("AB", nullptr, &sd, out, nullptr, &fixed);
    EXPECT_EQ(std::string(out, 4), "AB\x40\x40");
}

TEST(StringConversions, CharacterToBitAndBack) {
    struct Case { const char* text; uint32_t bits; const char* out; uint8_t subcode; bool stringsize; } cases[] = {
        {"1010", 4, "a0", 0, false},  {"101", 8, "a0", 0, false},   {"10x1", 4, "90", 15, false},
        {"11111111", 4, "f0", 0, true}, {"", 8, "00", 0, false},
    };
    for (const Case& c : cases) {
        Recorder r;
        uint8_t out[2] = {0x5A, 0x5A};
        const StringDescriptor sd = chars(uint32_t(std::strlen(c.text))), td = {kDescriptorString, kStrBit, 0, 0, c.bits};
        _KVAPCCBA(c.text, nullptr, &sd, out, nullptr, &td);
        const uint8_t kept = c.bits == 4 ? 0x0A : 0x00;
        EXPECT_EQ(out[0], uint8_t(std::stoi(c.out, nullptr, 16) | kept)) << c.text;
        EXPECT_EQ(out[1], 0x5A) << c.text;
        EXPECT_EQ(stringsize_raised(), c.stringsize) << c.text;
        if (c.subcode) {
            EXPECT_EQ(last_code(), plrt::kCondConversion) << c.text;
            EXPECT_EQ(last_subcode(), c.subcode) << c.text;
            PliConditionBlock* b = current_condition_block();
            EXPECT_EQ(*static_cast<const char*>(on_string(b, kOnChar).address), 'x');
        }
    }
    // BIT(12) at offset 3 to CHARACTER(12) and to a VARYING target; host digits.
    Recorder r;
    const uint8_t bits[2] = {0x15, 0x55};  // 000 1010 1010 101
    const StringDescriptor sd = {kDescriptorString, kStrBit, 3, 0, 12}, td = chars(14), vd = str(kStrCharVarying, 20);
    char out[24];
    _KVAPCBCA(bits, nullptr, &sd, out, nullptr, &td);
    EXPECT_EQ(std::string(out, 14), "101010101010  ");
    _KVAPCBCA(bits, nullptr, &sd, out, nullptr, &vd);
    EXPECT_EQ(std::string(out, 14), std::string("\x0c\x00", 2) + "101010101010");
    _KVAPHBCA(bits, nullptr, &sd, out, nullptr, &td);
    EXPECT_EQ(uint8_t(out[0]), 0xF1);
    EXPECT_EQ(uint8_t(out[13]), 0x40);
    // EBCDIC text to BIT.
    const char host_text[] = "\xF1\xF0\xF1";
    const StringDescriptor hd = chars(3), bd = {kDescriptorString, kStrBit, 0, 0, 3};
    uint8_t b1 = 0;
    _KVAPHCBA(host_text, nullptr, &hd, &b1, nullptr, &bd);
    EXPECT_EQ(b1, 0xA0);
}

TEST(StringConversions, CharacterPictureChecks) {
    // PIC 'AA99' as its descriptor: type 12, n, n, the codes A A 9 9.
    const uint8_t pic[10] = {12, 0, 4, 0, 4, 0, 0, 0, 4, 4};
    struct Case { const char* text; const char* out; uint8_t subcode; bool stringsize; } cases[] = {
        {"AB12", "AB12", 0, false}, {"ab12", "####", 18, false}, {"A 1 ", "A 1 ", 0, false},
        {"AB", "AB  ", 0, false},   {"AB123", "AB12", 0, true},  {"A#X1", "A###", 18, false},
    };
    for (const Case& c : cases) {
        Recorder r;
        char out[5];
        std::memset(out, '#', sizeof out);
        const StringDescriptor sd = chars(uint32_t(std::strlen(c.text))), td = chars(4);
        _KVAPCCQA(c.text, nullptr, &sd, out, pic, &td);
        EXPECT_EQ(std::string(out, 5), std::string(c.out) + "#") << c.text;
        EXPECT_EQ(stringsize_raised(), c.stringsize) << c.text;
        EXPECT_EQ(c.subcode ? last_subcode() : 0, c.subcode) << c.text;
    }
    // Host letters: the EBCDIC characters between the letter ranges fail an A position.
    const uint8_t pa[7] = {12, 0x20, 1, 0, 1, 0, 0};
    for (uint8_t c : {uint8_t(0xC1), uint8_t(0xCA), uint8_t(0xD0), uint8_t(0xD1), uint8_t(0xE1), uint8_t(0xE9), uint8_t(0x40)}) {
        Recorder r;
        char out = '#';
        const StringDescriptor sd = chars(1);
        _KVAPHCQA(&c, nullptr, &sd, &out, pa, &sd);
        const bool letter = (c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9) || c == 0x40;
        EXPECT_EQ(raised().empty(), letter) << int(c);
    }
    // A fixed BIT source is written into a character PICTURE without the check; BIT VARYING is checked.
    Recorder r;
    const uint8_t bits[3] = {0x00, 0x02, 0xA0};  // VARYING: length 2, bits 10
    const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, 4}, vd = {kDescriptorString, kStrBitVarying, 0, 0, 8};
    char out[4];
    const StringDescriptor td = chars(4);
    _KVAPCBCA(bits + 2, nullptr, &bd, out, pic, &td);
    EXPECT_EQ(std::string(out, 4), "1010");
    EXPECT_TRUE(raised().empty());
    const uint8_t vbits[3] = {0x02, 0x00, 0xA0};
    _KVAPCBQA(vbits, nullptr, &vd, out, pic, &td);
    EXPECT_EQ(last_subcode(), 18);
}

TEST(GraphicConversions, CharacterAndGraphicBothWays) {
    Recorder r;
    const NlsEntry& t = KVAXNLS[0];
    // 'A' becomes its double-byte form; a lead byte and its trail byte are one character; the
    // fixed target is padded with the double-byte blank.
    const char mixed[] = "A\x88\x9F";
    const StringDescriptor sd = chars(3), gd = str(kStrGraphic, 3), gv = str(kStrGraphicVarying, 3);
    uint8_t g[8];
    _KVAPCCGA(mixed, nullptr, &sd, g, nullptr, &gd);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g), 6), graphic("A") + "\x88\x9F" + "\x81\x40");
    _KVAPCCGA(mixed, nullptr, &sd, g, nullptr, &gv);
    EXPECT_EQ(g[0], 2);
    // A lead byte that ends the text is taken alone: nothing past the text is read.
    const StringDescriptor one = chars(1);
    _KVAPCCGA("\x88", nullptr, &one, g, nullptr, &gd);
    EXPECT_EQ(g[0], t.double_forms[2 * 0x88]);
    // STRINGSIZE for more characters than the target holds; ERROR 1563 for 16,384 or more.
    raised().clear();
    const StringDescriptor two = str(kStrGraphic, 1);
    _KVAPCCGA("AB", nullptr, &sd, g, nullptr, &two);
    EXPECT_TRUE(stringsize_raised());
    raised().clear();
    std::vector<uint8_t> big(2 * 20000);
    const StringDescriptor huge = str(kStrGraphic, 20000);
    _KVAPCCGA("AB", nullptr, &sd, big.data(), nullptr, &huge);
    ASSERT_FALSE(raised().empty());
    EXPECT_EQ(raised()[0].code, plrt::kCondError);
    EXPECT_EQ(raised()[0].family, 247);
    EXPECT_EQ(raised()[0].subcode, 13);
    EXPECT_EQ(big[4], 0x81) << "the conversion goes on after the ERROR";

    // GRAPHIC to CHARACTER: reduced to single bytes; a character without one raises 67.
    raised().clear();
    const std::string hello = graphic("Ab 1");
    const StringDescriptor hd = str(kStrGraphic, 4), cd = chars(6);
    char c[8];
    _KVAPCGCA(hello.data(), nullptr, &hd, c, nullptr, &cd);
    EXPECT_EQ(std::string(c, 6), "Ab 1  ");
    EXPECT_TRUE(raised().empty());
    const std::string kanji = graphic("A") + "\x88\x9F";
    const StringDescriptor kd = str(kStrGraphic, 2);
    _KVAPCGCA(kanji.data(), nullptr, &kd, c, nullptr, &cd);
    ASSERT_FALSE(raised().empty());
    EXPECT_EQ(raised()[0].code, plrt::kCondConversion);
    EXPECT_EQ(raised()[0].subcode, 67);
    EXPECT_EQ(std::string(c, 4), "A\x88\x9F ");
    PliConditionBlock* b = current_condition_block();
    EXPECT_EQ(b->conversion_context & 0x10, 0) << "context bit 0x10 put back";
    EXPECT_EQ(b->pending_conversion, 0xFF);

    // GRAPHIC to GRAPHIC, and to mixed CHARACTER without cutting a double-byte character.
    raised().clear();
    const StringDescriptor g3 = str(kStrGraphic, 3), c3 = chars(3);
    _KVAPCGGA(hello.data(), nullptr, &kd, g, nullptr, &g3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g), 6), hello.substr(0, 4) + "\x81\x40");
    _KVAPCGCM(kanji.data(), nullptr, &kd, c, nullptr, &c3);
    EXPECT_EQ(std::string(c, 3), graphic("A").substr(0, 2) + " ");
    EXPECT_TRUE(stringsize_raised());
}

TEST(GraphicConversions, PresetSubcodesAndTargets) {
    struct Case { std::string text; int target; uint8_t subcode; } cases[] = {
        {graphic("12"), 0, 0}, {graphic("1X"), 0, 52}, {graphic("1010"), 1, 0}, {graphic("10X0"), 1, 55},
        {graphic("AB12"), 2, 0}, {graphic("1B12"), 2, 58}, {"\x88\x9F", 0, 67},
    };
    const uint8_t pic[10] = {12, 0, 4, 0, 4, 0, 0, 0, 4, 4};
    for (const Case& c : cases) {
        Recorder r;
        const StringDescriptor gd = str(kStrGraphic, uint32_t(c.text.size() / 2));
        uint8_t out[8] = {};
        if (c.target == 0) {
            const ArithDescriptor d{kTypeFixedBinary, 0, 15, 128};
            _KVAPCGAA(c.text.data(), nullptr, &gd, out, &d);
            if (!c.subcode) {
                EXPECT_EQ(out[0], 12);
            }
        } else if (c.target == 1) {
            const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, 4};
            _KVAPCGBA(c.text.data(), nullptr, &gd, out, nullptr, &bd);
            if (!c.subcode) {
                EXPECT_EQ(out[0], 0xA0);
            }
        } else {
            const StringDescriptor td = chars(4);
            _KVAPCGQA(c.text.data(), nullptr, &gd, out, pic, &td);
            if (!c.subcode) {
                EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "AB12");
            }
        }
        EXPECT_EQ(c.subcode ? raised().at(0).subcode : uint8_t(0), c.subcode) << c.target;
        PliConditionBlock* b = current_condition_block();
        EXPECT_EQ(b->pending_conversion, 0xFF);
        EXPECT_EQ(b->conversion_context, 0);
    }
    // Arithmetic to GRAPHIC: the double-byte form of the list text.
    Recorder r;
    const int16_t v = -5;
    const ArithDescriptor d{kTypeFixedBinary, 0, 15, 128};
    uint8_t out[40];
    const StringDescriptor gv = str(kStrGraphicVarying, 16);
    _KVAPCAGA(&v, &d, out, nullptr, &gv);
    char text[16];
    const StringDescriptor cv = str(kStrCharVarying, 14);
    _KVAPCACA(&v, &d, text, nullptr, &cv);
    ASSERT_EQ(out[0], uint8_t(text[0]));
    const StringDescriptor back = str(kStrGraphic, out[0]);
    char again[16];
    const StringDescriptor ad = chars(out[0]);
    _KVAPCGCA(out + 2, nullptr, &back, again, nullptr, &ad);
    EXPECT_EQ(std::string(again, out[0]), std::string(text + 2, out[0]));
}

struct Normalised {
    std::string text;
    NormaliserRequest r;
};
Normalised normalise(const std::string& in, uint8_t mode, uint8_t source_flags = 0, uint8_t saved = 0, uint8_t content = 0,
                     uint32_t copy = 0) {
    Normalised n{};
    static uint8_t out[64];
    n.r.table = &KVAXNLS[0];
    n.r.reduction = &KVAXNLX;
    n.r.source = reinterpret_cast<const uint8_t*>(in.data());
    n.r.source_length = int32_t(in.size());
    n.r.target = out;
    n.r.mode = mode;
    n.r.source_flags = source_flags;
    n.r.saved_state = saved;
    n.r.content = content;
    n.r.copy_length = copy;
    KVAPNRM(&n.r);
    n.text.assign(reinterpret_cast<char*>(out), size_t(n.r.result_length));
    return n;
}

TEST(MixedText, NormaliserCases) {
    struct Case { std::string in; uint8_t mode, source_flags, content; uint32_t copy; std::string out; uint8_t saved, stop; } cases[] = {
        {"ab'cd'ef", 0x80, 0, 0, 0, "AB'cd'EF", 0, 0},
        {"x'it''s", 0x00, 0, 0, 0, "X'it''s", 7, 0},
        {"it''s", 0x00, 0x80, 0, 0, "IT'S", 0, 0},
        {graphic("ab"), 0x80, 0x80, 0, 0, "ab", 0, 0},
        {"ab\x88", 0x80, 0, 0, 0, "AB", 0, 0xA0},
        {"A ", 0x80, 0, 0, 0, "A", 0, 0},
        {"A ", 0xA0, 0, 0, 0, "A ", 0, 0},
        {"abcdefg", 0x00, 0, 0x10, 5, "abcde", 0, 0},
        {"ab\x88\x9F" "c", 0x80, 0, 0, 0, "AB\x88\x9F" "C", 0, 0},
    };
    for (const Case& c : cases) {
        const Normalised n = normalise(c.in, c.mode, c.source_flags, 0, c.content, c.copy);
        EXPECT_EQ(n.text, c.out) << c.in;
        EXPECT_EQ(n.r.saved_state, c.saved) << c.in;
        EXPECT_EQ(n.r.stop, c.stop) << c.in;
    }
    // The content flags of string contents: letters clear 0x20 and keep 0x40; bits keep both.
    EXPECT_EQ(normalise("it''s", 0, 0x80).r.content & 0x60, 0x40);
    EXPECT_EQ(normalise("0110", 0, 0x80).r.content & 0xE0, 0x60);
    EXPECT_EQ(normalise(graphic("AB"), 0x80, 0x80).r.content & 0xE0, 0x80);
    // A piece that ends inside a quoted string carries it to the next: its quote closes it.
    const Normalised next = normalise("'z", 0, 0, 7);
    EXPECT_EQ(next.text, "'Z");
    EXPECT_EQ(next.r.saved_state, 0);
    // The source flag of double-byte mode.
    EXPECT_EQ(normalise("a", 0x80).r.source_flags & 0x10, 0x10);
    EXPECT_EQ(normalise("a", 0x00, 0x10).r.source_flags & 0x10, 0);
    // The tables: the reduction inverts the double-byte forms of every printable character.
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        const uint8_t* d = KVAXNLS[0].double_forms + 2 * ch;
        ASSERT_EQ(KVAXNLS[0].lead_bytes[d[0]], 1) << ch;
        ASSERT_EQ(KVAXNLX.single[(d[0] - 0x80) * 256 + d[1]], ch) << ch;
    }
    EXPECT_EQ(KVAXNLS[1].quote, 0x7D);
    EXPECT_EQ(KVAXNLS[1].mapping[0x81], 0xC1) << "the EBCDIC entries upper-case code page 037";
    EXPECT_EQ(KVAXNLS[1].mapping[0x6B], 0x6B) << "and leave its punctuation alone";
    EXPECT_EQ(KVAXNLS[1].lead_bytes[0x81], 0);
}

TEST(ConversionTables, CellsOfTheseEntries) {
    struct Cell { int s, t; const void* native; const void* host; } cells[] = {
        {0, 9, reinterpret_cast<const void*>(&_KVAPCRXB), reinterpret_cast<const void*>(&_KVAPHRXB)},
        {2, 11, reinterpret_cast<const void*>(&_KVAPCRFB), reinterpret_cast<const void*>(&_KVAPHRFB)},
        {1, 13, reinterpret_cast<const void*>(&_KVAPCAGA), reinterpret_cast<const void*>(&_KVAPHAGA)},
        {10, 11, reinterpret_cast<const void*>(&_KVAPCCBA), reinterpret_cast<const void*>(&_KVAPHCBA)},
        {12, 12, reinterpret_cast<const void*>(&_KVAPCCQA), reinterpret_cast<const void*>(&_KVAPHCQA)},
        {9, 12, reinterpret_cast<const void*>(&_KVAPCBCA), reinterpret_cast<const void*>(&_KVAPHBCA)},
        {11, 12, reinterpret_cast<const void*>(&_KVAPCBQA), reinterpret_cast<const void*>(&_KVAPHBQA)},
        {11, 9, reinterpret_cast<const void*>(&_KVAPCBBA), reinterpret_cast<const void*>(&_KVAPCBBA)},
        {9, 1, reinterpret_cast<const void*>(&_KVAPCPBD), reinterpret_cast<const void*>(&_KVAPHPBD)},
        {15, 7, reinterpret_cast<const void*>(&_KVAPCGAA), reinterpret_cast<const void*>(&_KVAPHGAA)},
        {13, 10, reinterpret_cast<const void*>(&_KVAPCGCA), reinterpret_cast<const void*>(&_KVAPHGCA)},
        {15, 15, reinterpret_cast<const void*>(&_KVAPCGGA), reinterpret_cast<const void*>(&_KVAPHGGA)},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(_KVAPCRUX[c.s * 16 + c.t], reinterpret_cast<uint32_t>(c.native)) << c.s << " " << c.t;
        EXPECT_EQ(_KVAPHRUX[c.s * 16 + c.t], reinterpret_cast<uint32_t>(c.host)) << c.s << " " << c.t;
    }
    for (int u : {3, 4, 6, 14})
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(_KVAPCRUX[u * 16 + i] | _KVAPCRUX[i * 16 + u], 0u);
            EXPECT_EQ(_KVAPHRUX[u * 16 + i] | _KVAPHRUX[i * 16 + u], 0u);
        }
}

}  // namespace

namespace {

// Every string entry with its source and its target of exact size at the end of a page: no
// byte past either is touched, for lengths 0 to 20, and VARYING current lengths above their
// maximum are taken as the maximum.
TEST(StringConversions, OperandsOfExactSizeBeforeAGuardPage) {
    Recorder r;
    GuardedBytes src, dst;
    const uint8_t pic[6 + 20] = {12, 0, 20, 0, 20, 0};
    for (uint32_t n = 0; n <= 20; ++n) {
        for (uint32_t l = 0; l <= 20; ++l) {
            // CHARACTER sources: fixed, VARYING, NUL-terminated without a zero.
            uint8_t* text = src.last(n);
            std::memset(text, '1', n);
            const StringDescriptor cs = chars(n);
            _KVAPCCCA(text, nullptr, &cs, dst.last(l), nullptr, &(const StringDescriptor&)chars(l));
            const StringDescriptor cv = str(kStrCharVarying, l), cn = str(kStrCharNul, l);
            _KVAPCCCA(text, nullptr, &cs, dst.last(l + 2), nullptr, &cv);
            _KVAPCCCA(text, nullptr, &cs, dst.last(l + 1), nullptr, &cn);
            const StringDescriptor nul_source = str(kStrCharNul, n);
            _KVAPCCCA(text, nullptr, &nul_source, dst.last(l), nullptr, &(const StringDescriptor&)chars(l));
            const StringDescriptor bits = {kDescriptorString, kStrBit, 5, 0, l};
            _KVAPCCBA(text, nullptr, &cs, dst.last((l + 5 + 7) / 8), nullptr, &bits);
            const StringDescriptor g = str(kStrGraphic, l), gn = str(kStrGraphicNul, l);
            // A text of lead bytes: its last byte is a lead byte cut off from its trail byte.
            std::memset(text, 0x88, n);
            _KVAPCCGA(text, nullptr, &cs, dst.last(2 * l), nullptr, &g);
            _KVAPCCGA(text, nullptr, &cs, dst.last(2 * l + 2), nullptr, &gn);
            _KVAPCCQA(text, nullptr, &cs, dst.last(l), pic, &(const StringDescriptor&)chars(l));
            // GRAPHIC sources of n characters.
            uint8_t* gtext = src.last(2 * n);
            for (uint32_t i = 0; i < n; ++i)
                gtext[2 * i] = 0x82, gtext[2 * i + 1] = 0x50;
            const StringDescriptor gs = str(kStrGraphic, n);
            _KVAPCGGA(gtext, nullptr, &gs, dst.last(2 * l), nullptr, &g);
            _KVAPCGCA(gtext, nullptr, &gs, dst.last(l), nullptr, &(const StringDescriptor&)chars(l));
            _KVAPCGCM(gtext, nullptr, &gs, dst.last(l), nullptr, &(const StringDescriptor&)chars(l));
            const StringDescriptor gns = str(kStrGraphicNul, n);
            _KVAPCGGA(gtext, nullptr, &gns, dst.last(2 * l), nullptr, &g);
            // BIT sources of n bits at offset 3.
            const StringDescriptor bs = {kDescriptorString, kStrBit, 3, 0, n};
            uint8_t* btext = src.last((n + 3 + 7) / 8);
            _KVAPCBCA(btext, nullptr, &bs, dst.last(l), nullptr, &(const StringDescriptor&)chars(l));
            _KVAPCBGA(btext, nullptr, &bs, dst.last(2 * l), nullptr, &g);
        }
        // VARYING sources whose prefix claims 0x7FFF: only n characters are read.
        uint8_t* v = src.last(2 + 2 * n);
        v[0] = 0xFF;
        v[1] = 0x7F;
        const StringDescriptor cv = str(kStrCharVarying, n), gv = str(kStrGraphicVarying, n / 2);
        char out[48];
        const StringDescriptor wide = chars(40), gwide = str(kStrGraphic, 20);
        _KVAPCCCA(v, nullptr, &cv, out, nullptr, &wide);
        _KVAPCGGA(v, nullptr, &gv, out, nullptr, &gwide);
    }
    SUCCEED();
}

}  // namespace

namespace {

// Arithmetic values to a character PICTURE target: the text is checked in place against the
// picture; a numeric PICTURE source's image is checked as it stands.
TEST(StringConversions, ArithmeticToCharacterPicture) {
    const uint8_t digits[12] = {12, 0, 6, 0, 6, 0, 4, 4, 4, 4, 4, 4}, letters[12] = {12, 0, 6, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t d123[2] = {0x12, 0x3C};
    const ArithDescriptor fd3{kTypeFixedDecimal, kArithDecimal, 3, 128};
    const StringDescriptor td = chars(6);
    {
        Recorder r;
        char out[6];
        _KVAPCACA(d123, &fd3, out, digits, &td);
        EXPECT_EQ(std::string(out, 6), "   123");
        EXPECT_TRUE(raised().empty());
        _KVAPCACA(d123, &fd3, out, letters, &td);
        ASSERT_FALSE(raised().empty());
        EXPECT_EQ(raised()[0].subcode, 18);
    }
    {
        Recorder r;
        // A numeric PICTURE '999' source with the image "123" (descriptor byte 5: its length).
        const uint8_t pic[8] = {kTypeFixedPicture, kArithDecimal, 3, 128, 1, 3, 0, 0};
        const uint8_t p_a99[9] = {12, 0, 3, 0, 3, 0, 0, 4, 4};
        char out[3] = {'#', '#', '#'};
        const StringDescriptor t3 = chars(3);
        _KVAPCACA("123", reinterpret_cast<const ArithDescriptor*>(pic), out, p_a99, &t3);
        ASSERT_FALSE(raised().empty());
        EXPECT_EQ(raised()[0].subcode, 18);
        EXPECT_EQ(std::string(out, 3), "###");
        raised().clear();
        const uint8_t p_999[9] = {12, 0, 3, 0, 3, 0, 4, 4, 4};
        _KVAPCACA("123", reinterpret_cast<const ArithDescriptor*>(pic), out, p_999, &t3);
        EXPECT_EQ(std::string(out, 3), "123");
        EXPECT_TRUE(raised().empty());
    }
}

}  // namespace

namespace {

// Code page 037 for blank, digits, letters and # @ $.
uint8_t cp037(uint8_t c) {
    if (c == ' ') return 0x40;
    if (c >= '0' && c <= '9') return uint8_t(0xF0 + c - '0');
    if (c >= 'A' && c <= 'I') return uint8_t(0xC1 + c - 'A');
    if (c >= 'J' && c <= 'R') return uint8_t(0xD1 + c - 'J');
    if (c >= 'S' && c <= 'Z') return uint8_t(0xE2 + c - 'S');
    if (c >= 'a' && c <= 'i') return uint8_t(0x81 + c - 'a');
    if (c >= 'j' && c <= 'r') return uint8_t(0x91 + c - 'j');
    if (c >= 's' && c <= 'z') return uint8_t(0xA2 + c - 's');
    return c == '#' ? 0x7B : c == '@' ? 0x7C : 0x5B;
}
std::string cp037(const std::string& s) {
    std::string o;
    for (unsigned char c : s)
        o += char(cp037(c));
    return o;
}

// The host entries write what the native ones write, in code page 037, and raise the same.
TEST(StringConversions, HostTwinsWriteTheNativeTextInCodePage037) {
    std::mt19937 rng(20261227);
    const char alphabet[] = " 0101ABZaz9#@$";
    auto run = [](auto entry, const std::string& text, const void* type, const StringDescriptor& td, std::vector<Raised>* r) {
        Recorder rec;
        std::string out(td.length + 4, '\x07');
        const StringDescriptor sd = chars(uint32_t(text.size()));
        entry(text.data(), nullptr, &sd, out.data(), type, &td);
        *r = raised();
        return out;
    };
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int n = int(rng() % 12); n > 0; --n)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        const uint32_t l = uint32_t(rng() % 12);
        uint8_t pic[6 + 12] = {12, 0, uint8_t(l), 0, uint8_t(l), 0};
        for (uint32_t k = 0; k < l; ++k)
            pic[6 + k] = uint8_t((rng() % 3) * 4);
        const StringDescriptor fixed = chars(l), varying = str(kStrCharVarying, l), bits = {kDescriptorString, kStrBit, 0, 0, l};
        std::vector<Raised> rn, rh;
        struct Entry { void (*native)(const void*, const void*, const StringDescriptor*, void*, const void*, const StringDescriptor*);
                       void (*host)(const void*, const void*, const StringDescriptor*, void*, const void*, const StringDescriptor*);
                       const StringDescriptor* td; bool text_out; } entries[] = {
            {_KVAPCCCA, _KVAPHCCA, &fixed, true}, {_KVAPCCCA, _KVAPHCCA, &varying, true},
            {_KVAPCCQA, _KVAPHCQA, &fixed, true}, {_KVAPCCBA, _KVAPHCBA, &bits, false},
        };
        for (const Entry& e : entries) {
            const std::string n = run(e.native, text, pic, *e.td, &rn);
            const std::string h = run(e.host, cp037(text), pic, *e.td, &rh);
            if (e.text_out) {
                std::string expected = n;
                const size_t skip = e.td->type == kStrCharVarying ? 2 : 0;
                for (size_t k = skip; k < skip + l && k < n.size(); ++k)
                    expected[k] = n[k] == '\x07' ? n[k] : char(cp037(uint8_t(n[k])));
                ASSERT_EQ(h, expected) << text;
            } else {
                ASSERT_EQ(h, n) << text;
            }
            ASSERT_EQ(rn.size(), rh.size()) << text;
            for (size_t k = 0; k < rn.size(); ++k)
                ASSERT_EQ(rn[k].subcode, rh[k].subcode) << text;
        }
    }
}

}  // namespace

namespace {

// A text fed to the normaliser in two pieces, the saved state carried from the first to the
// second, is written as the whole text is: outside quotes mapped, inside copied, at every split.
TEST(MixedText, PiecesCarryTheQuotedStringAcrossCalls) {
    std::mt19937 rng(7);
    const char alphabet[] = "ab'c'x y";
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int n = 1 + int(rng() % 14); n > 0; --n)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        for (uint8_t mode : {uint8_t(0x00), uint8_t(0xA0)}) {
            const Normalised whole = normalise(text, mode);
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                const Normalised first = normalise(text.substr(0, cut), mode);
                const Normalised second = normalise(text.substr(cut), mode, 0, first.r.saved_state);
                ASSERT_EQ(first.text + second.text, whole.text) << text << " cut at " << cut << " mode " << int(mode);
                ASSERT_EQ(second.r.saved_state, whole.r.saved_state) << text << " cut at " << cut;
            }
        }
    }
}

}  // namespace

namespace {

// The host GRAPHIC entries meet the ASCII tables through code page 037: the same GRAPHIC text
// as the native entries, and host text where they give native text.
TEST(GraphicConversions, HostTwinsSpeakCodePage037) {
    Recorder r;
    const std::string g = graphic("Ab 1");
    const std::string host_text = cp037("Ab 1");
    uint8_t out[16];
    const StringDescriptor sd = chars(4), gd = str(kStrGraphic, 4);
    _KVAPHCGA(host_text.data(), nullptr, &sd, out, nullptr, &gd);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), g);
    char c[4];
    _KVAPHGCA(g.data(), nullptr, &gd, c, nullptr, &sd);
    EXPECT_EQ(std::string(c, 4), host_text);
    const std::string twelve = graphic("12");
    const StringDescriptor g2 = str(kStrGraphic, 2);
    int16_t v = 0;
    const ArithDescriptor fb{kTypeFixedBinary, 0, 15, 128};
    _KVAPHGAA(twelve.data(), nullptr, &g2, &v, &fb);
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(raised().empty());
    // Arithmetic and BIT to GRAPHIC give the same GRAPHIC text in both families.
    const int16_t five = -5;
    uint8_t gn[40], gh[40];
    const StringDescriptor gv = str(kStrGraphicVarying, 16);
    _KVAPCAGA(&five, &fb, gn, nullptr, &gv);
    _KVAPHAGA(&five, &fb, gh, nullptr, &gv);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gn), 2 + 2 * gn[0]), std::string(reinterpret_cast<char*>(gh), 2 + 2 * gh[0]));
    const uint8_t bits = 0xA0;
    const StringDescriptor bd = {kDescriptorString, kStrBit, 0, 0, 3};
    _KVAPCBGA(&bits, nullptr, &bd, gn, nullptr, &gv);
    _KVAPHBGA(&bits, nullptr, &bd, gh, nullptr, &gv);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gh), 8), std::string("\x03\x00", 2) + graphic("101"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gn), 8), std::string(reinterpret_cast<char*>(gh), 8));
}

}  // namespace

namespace {

// GRAPHIC data whose first byte is no lead byte are single bytes to the normaliser: mapped (upper
// case) and counted one each, so the count differs and CONVERSION 67 follows; what was produced
// is assigned.
TEST(GraphicConversions, BytesThatAreNoDoubleByteCharacter) {
    Recorder r;
    const char data[2] = {'a', 'b'};
    const StringDescriptor gd = str(kStrGraphic, 1), cd = chars(3);
    char c[3];
    _KVAPCGCA(data, nullptr, &gd, c, nullptr, &cd);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].subcode, 67);
    EXPECT_EQ(std::string(c, 3), "AB ");
}

}  // namespace
