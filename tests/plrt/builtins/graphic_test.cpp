// The GRAPHIC-string built-ins over their case tables: comparison padded with the graphic blank,
// concatenation, COPY and REVERSE into fixed and VARYING targets, the length of a zero-ended
// string, INDEX, TALLY, VERIFY and SEARCH with their start positions and STRINGRANGE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../convert/convert_support.h"
#include "plrtlib/services.h"

using namespace convtest;

namespace {

// Letters as double-byte characters 0x82 0xC1.. , the blank as 0x81 0x40, '.' as 0x81 0x3F (a
// character below the blank), '0' as 0x00 0x30 (a unit with a zero first byte).
std::string g(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ')
            out += "\x81\x40";
        else if (c == '.')
            out += "\x81\x3f";
        else if (c == '0')
            out += std::string("\x00\x30", 2);
        else
            out += std::string{'\x82', char(0xC1 + (c - 'A'))};
    }
    return out;
}
int32_t n(const std::string& ascii) { return int32_t(ascii.size()); }

std::string varying(const std::string& gtext, uint16_t chars, size_t room) {
    std::string v(2, '\0');
    std::memcpy(v.data(), &chars, 2);
    return v + gtext + std::string(room, '#');
}

bool stringrange() { return raised().size() == 1 && raised()[0].code == 8 && raised()[0].family == 9 && raised()[0].subcode == 32; }

TEST(GraphicBuiltins, ComparisonPadsWithTheGraphicBlank) {
    struct Case { std::string x, y; int want; } cases[] = {
        {"AB", "AB  ", 0}, {"AB  ", "AB", 0}, {"AB", "AC", -1}, {"B", "AZ", 1},
        {"AB", "AB.", 1},  {"AB", "AB0", 1}, {"", "", 0},      {"", " ", 0},
    };
    for (const Case& c : cases) {
        std::string x = g(c.x), y = g(c.y);
        EXPECT_EQ(_KVAPBGCM(x.data(), n(c.x), 0, y.data(), n(c.y), 0), c.want) << c.x << " | " << c.y;
    }
    std::string v = varying(g("AB"), 2, 0), w = g("AB ");
    EXPECT_EQ(_KVAPBGCM(v.data(), 99, 1, w.data(), 3, 0), 0);
}

TEST(GraphicBuiltins, TargetsTakeWhatFitsAndTheirPrefixesCountCharacters) {
    std::string x = g("ABC"), y = g("DE");
    std::string v = varying("", 0, 10);
    _KVAPBGCC(x.data(), 3, 0, y.data(), 2, 0, v.data(), 4, 1);
    EXPECT_EQ(v, varying(g("ABCD"), 4, 0) + "##");
    std::string f(12, '#');
    _KVAPBGCC(x.data(), 3, 0, y.data(), 2, 0, f.data(), 5, 0);
    EXPECT_EQ(f, g("ABCDE") + "##");

    std::string r = varying("", 0, 8);
    std::string s = g("ABCDEF");
    _KVAPBGRV(s.data(), 6, 0, r.data(), 3, 1);
    EXPECT_EQ(r, varying(g("FED"), 3, 0) + "##");

    std::string c = varying("", 0, 14);
    _KVAPBGCY(y.data(), 2, 0, 3, c.data(), 0, 1);
    EXPECT_EQ(c, varying(g("DEDEDE"), 6, 0) + "##");
    std::string z = varying("", 0, 2);
    _KVAPBGCY(y.data(), 2, 0, -1, z.data(), 0, 1);
    EXPECT_EQ(z, varying("", 0, 2));

    // Zero-ended: only a unit of two zero bytes ends the string.
    std::string zt = g("AB0C") + std::string(2, '\0') + g("D");
    EXPECT_EQ(_KVAPBGCL(zt.data()), 4);
    EXPECT_EQ(_KVAPBGCL(std::string(2, '\0').data()), 0);
    EXPECT_EQ(_KVAPBGCL(nullptr), 0);
}

TEST(GraphicBuiltins, SearchesAndTheirStartPositions) {
    std::string x = g("ABAB"), y = g("AB"), a = g("A");
    struct Index { int32_t start, want; bool range; } index[] = {
        {1, 1, false}, {2, 3, false}, {4, 0, false}, {5, 0, false}, {6, 0, true}, {0, 0, true},
    };
    for (const Index& c : index) {
        Recorder r;
        EXPECT_EQ(_KVAPBGIX(x.data(), 4, 0, y.data(), 2, 0, c.start), c.want) << c.start;
        EXPECT_EQ(stringrange(), c.range) << c.start;
    }
    {
        // An empty string, searched from 1, holds nothing and raises nothing, as the character
        // and bit forms do.
        Recorder r;
        EXPECT_EQ(_KVAPBGIX("", 0, 0, a.data(), 1, 0, 1), 0);
        EXPECT_EQ(_KVAPBGTY(x.data(), 4, 0, y.data(), 2, 0), 2);
        std::string aaa = g("AAA"), aa = g("AA");
        EXPECT_EQ(_KVAPBGTY(aaa.data(), 3, 0, aa.data(), 2, 0), 2);
        EXPECT_EQ(_KVAPBGTY(aaa.data(), 3, 0, "", 0, 0), 0);
        EXPECT_TRUE(raised().empty());
    }
    std::string s = g("  C. "), set = g(" ");
    struct Scan { int32_t start, kind, want; bool range; } scans[] = {
        {1, 1, 3, false},  {4, 1, 4, false},  {6, 1, 0, false},  {7, 1, 0, true},  {0, 2, 0, true},
        {1, 2, 1, false},  {3, 2, 5, false},  {5, -1, 4, false}, {2, -1, 0, false}, {0, -1, 0, false},
        {6, -1, 0, true},  {5, -2, 5, false}, {4, -2, 2, false}, {-1, -2, 0, true},
    };
    for (const Scan& c : scans) {
        Recorder r;
        EXPECT_EQ(_KVAPBGVR(s.data(), 5, 0, set.data(), 1, 0, c.start, c.kind), c.want) << c.start << " " << c.kind;
        EXPECT_EQ(stringrange(), c.range) << c.start << " " << c.kind;
    }
}

}  // namespace
