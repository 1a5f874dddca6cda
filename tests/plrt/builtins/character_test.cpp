// The character-string built-ins: their case tables (comparison with padding in both character
// sets, assignment under each justification, COPY, HEX of character and other data, TRIM,
// VARYING operands and targets, STRINGRANGE and the bad operands), and a random differential
// against Python's string operations (character_oracle.py) over INDEX, TALLY, VERIFY, SEARCH,
// TRANSLATE, HEX, REVERSE, comparison and assignment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../convert/convert_support.h"
#include "plrtlib/services.h"

using namespace convtest;

namespace {

int32_t len(const std::string& s) { return int32_t(s.size()); }

// The characters are read as unsigned so that bytes from 0x80 up do not give a negative index. In
// the oracle's input the digits also keep tabs and newlines in random strings from splitting a
// record.
std::string hex(const std::string& s) {
    static const char d[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

// Builds the table the HEX entries take: the two digits of byte i stand at 2 * i, so those of 0xAB
// are at 342 and 343. It is static, so the pointer outlives the call, and it has no terminating
// null.
const char* pairs() {
    static char table[512];
    static const char d[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
        table[2 * i] = d[i >> 4];
        table[2 * i + 1] = d[i & 15];
    }
    return table;
}

// A VARYING string: its native 16-bit prefix, then the text, then room.
std::string varying(const std::string& text, size_t room = 0) {
    std::string v(2, '\0');
    // The prefix counts the text alone; the '#' room after it lets a test see which bytes a call
    // left untouched.
    uint16_t n = uint16_t(text.size());
    std::memcpy(v.data(), &n, 2);
    return v + text + std::string(room, '#');
}

bool stringrange() { return raised().size() == 1 && raised()[0].code == 8 && raised()[0].family == 9 && raised()[0].subcode == 32; }

TEST(CharacterBuiltins, ComparisonPadsWithTheBlankOfItsCharacterSet) {
    // The native form pads with 0x20 and the host form with 0x40, which is '@' here. So "ABC"
    // equals "ABC  " natively, but in the host form its padding 0x40 is above 0x20 and gives 1;
    // "ABC@@" against "ABC" goes the other way. The 0x80 and 0xff rows need bytes compared as
    // unsigned.
    struct Case { std::string x, y; int native, host; } cases[] = {
        {"ABC", "ABC  ", 0, 1},     {"ABC", "ABC\t", 1, 1},    {"ABC\t", "ABC", -1, -1},
        {"ABC", "ABD", -1, -1},     {"", "", 0, 0},            {"", "   ", 0, 1},
        {"AB", "AB\x80", -1, -1},   {"ABC@@", "ABC", 1, 0},    {"\xff", "\x01", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_KVAPBCCA(c.x.data(), len(c.x), c.y.data(), len(c.y)), c.native) << hex(c.x) << " " << hex(c.y);
        EXPECT_EQ(_KVAPBCCE(c.x.data(), len(c.x), c.y.data(), len(c.y)), c.host) << hex(c.x) << " " << hex(c.y);
    }
    // VARYING operands take their lengths from their prefixes, whatever the length arguments say.
    std::string a = varying("ABC"), b = varying("ABC  ");
    // The argument after each length marks a VARYING operand; with 0, as for "ABD" below, the
    // length argument counts.
    EXPECT_EQ(_KVAPBCCM(a.data(), 999, 1, b.data(), 0, 1), 0);
    EXPECT_EQ(_KVAPBCCM(a.data(), 999, 1, "ABD", 3, 0), -1);
}

TEST(CharacterBuiltins, AssignmentPadsAndTruncatesUnderEachJustification) {
    // Kind 254 keeps the text at the left and 2 at the right, while 1 and 3 centre it and differ
    // when the surplus is odd. Kind 1 puts the odd one on the left: "AB" in 5 becomes "**AB*", and
    // "ABCDE" cut to 2 loses two characters on the left and one on the right, leaving "CD". Kind 3
    // puts it on the right, giving "*AB**" and "BC".
    struct Case { std::string source; int32_t target; int32_t kind; std::string out; } cases[] = {
        {"ABCDE", 2, 2, "DE"},    {"ABCDE", 2, 254, "AB"},  {"ABCDE", 2, 1, "CD"},    {"ABCDE", 2, 3, "BC"},
        {"AB", 5, 1, "**AB*"},    {"AB", 5, 3, "*AB**"},    {"AB", 5, 254, "AB***"},  {"AB", 5, 2, "***AB"},
        {"", 3, 254, "***"},      {"", 3, 2, "***"},        {"ABC", 3, 1, "ABC"},     {"ABCD", 1, 1, "C"},
    };
    for (const Case& c : cases) {
        // One extra byte after the target shows a write past its end.
        std::string t(size_t(c.target) + 1, '#');
        _KVAPBCCR(c.source.data(), len(c.source), 0, t.data(), c.target, 0, "*", c.kind);
        EXPECT_EQ(t, c.out + "#") << c.source << " kind " << c.kind;
    }
    // A VARYING target takes its current prefix as its length and keeps it.
    std::string v = varying("XXXX", 2);
    // The prefix says 4, so "AB" is padded to four characters and the room after them stays as it
    // was.
    _KVAPBCCR("AB", 2, 0, v.data(), 0, 1, "-", 254);
    EXPECT_EQ(v, varying("AB--", 2));
}

TEST(CharacterBuiltins, CopyReverseAndTranslateIntoFixedAndVaryingTargets) {
    std::string t(8, '#');
    // Six characters are written and the last two bytes stay, so neither padding nor a terminator
    // follows the copies.
    _KVAPBCCY("AB", 2, 0, 3, t.data(), 0, 0);
    EXPECT_EQ(t, "ABABAB##");
    std::string v = varying("", 8);
    _KVAPBCCY("AB", 2, 0, 3, v.data(), 0, 1);
    // Here the call sets the prefix, from 0 to 6, unlike the assignment above, which keeps it.
    EXPECT_EQ(v, varying("ABABAB") + "##");
    std::string z = varying("", 2);
    _KVAPBCCY("AB", 2, 0, -4, z.data(), 0, 1);  // a negative count copies nothing
    EXPECT_EQ(z, varying("", 2));

    // REVERSE into a shorter VARYING target: its maximum of the characters from the last.
    std::string r = varying("", 4);
    // The maximum is 3, so only "FED" is stored, the prefix becomes 3 and the fourth byte of room
    // is kept.
    _KVAPBCRV("ABCDEF", 6, 0, r.data(), 3, 1);
    EXPECT_EQ(r, varying("FED") + "#");

    // Of repeated characters in from the first wins; a short to gives blanks.
    uint8_t table[256];
    // Both A's in from pair with X and Y, and the first pairing holds. B is third, where to has no
    // character, so it becomes a blank; C is not in from and maps to itself.
    _KVAPBCTB("XY", 2, 0, "AAB", 3, 0, table);
    EXPECT_EQ(table['A'], 'X');
    EXPECT_EQ(table['B'], ' ');
    EXPECT_EQ(table['C'], 'C');
    std::string tr = varying("", 5);
    std::string src = varying("CABAC");
    _KVAPBCTR(src.data(), 0, 1, tr.data(), 0, 1, table);
    // CABAC maps character by character to C, X, blank, X, C, and the target's prefix is set to 5.
    EXPECT_EQ(tr, varying("CX XC"));
}

TEST(CharacterBuiltins, HexOfCharacterAndOfOtherData) {
    char out[80];
    std::memset(out, '#', sizeof out);
    _KVAPBCHX("\x01\xab", 2, out, pairs());
    EXPECT_EQ(std::string(out, 5), "01AB#");
    std::memset(out, '#', sizeof out);
    // The separator follows each group of four bytes but not the last one: nine bytes give 8 + 1 +
    // 8 + 1 + 2 = 20 characters, and the three marks after them must survive.
    _KVAPBCHZ("ABCDEFGHI", 9, out, pairs(), "_");
    EXPECT_EQ(std::string(out, 23), "41424344_45464748_49###");

    // Class, flags and precision decide how the bytes are ordered before they are written as
    // digits. Native binary 258 is stored as 02 01 and shown as 0102, while host data keeps its
    // order. Complex parts are turned separately, with the separator between them. The ten-byte
    // float is filled in front with six zero bytes to make 32 digits.
    struct Case { std::vector<uint8_t> data; uint8_t cls, flags, precision; const char* sep; std::string out; } cases[] = {
        {{1, 0, 0, 0}, 0, 0, 31, nullptr, "00000001"},                 // FIXED BINARY(31) 1
        {{2, 1}, 0, 0, 15, nullptr, "0102"},                           // FIXED BINARY(15) 258
        {{0x7f}, 0, 0, 7, nullptr, "7F"},                              // FIXED BINARY(7)
        {{0x81}, 40, 0x10, 8, nullptr, "81"},                          // UNSIGNED(8): as it stands
        {{1, 0}, 40, 0x10, 9, nullptr, "0001"},                        // UNSIGNED(9)
        {{1, 0, 2, 0}, 0, 0x01, 15, "_", "0001_0002"},                 // complex BINARY(15)
        {{0, 0, 0, 1}, 0, 0x20, 31, nullptr, "00000001"},              // host binary as it stands
        {{0, 0, 0x80, 0x3f}, 2, 0, 21, nullptr, "3F800000"},           // FLOAT 1.0
        {{0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, 2, 0x02, 53, "_", "3FF00000_00000000"},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}, 2, 0x10, 64, nullptr, "0000000000003FFF8000000000000000"},
        {{3, 0, 'A', 'B', 'C'}, 10, 0, 0, nullptr, "0003414243"},      // CHARACTER VARYING
        {{3, 0, 'A', 'B', 'C'}, 10, 0x04, 0, nullptr, "0300414243"},
        {{0x78, 0x56, 0x34, 0x12}, 37, 0, 0, nullptr, "12345678"},     // POINTER
        {{0x34, 0x12, 0x78, 0x56}, 36, 0x01, 0, nullptr, "12345678"},  // two halves
        {{1, 2, 3, 4, 5}, 99, 0, 0, "-", "01020304-05"},
    };
    for (const Case& c : cases) {
        std::memset(out, '#', sizeof out);
        // Only the first three bytes of the descriptor vary; the other five are zero.
        uint8_t d[8] = {c.cls, c.flags, c.precision};
        _KVAPBCHY(c.data.data(), int32_t(c.data.size()), out, pairs(), d, c.sep);
        // One character more than the expected text is compared, so an extra digit or separator
        // would show.
        EXPECT_EQ(std::string(out, c.out.size() + 1), c.out + "#") << int(c.cls) << "/" << int(c.flags);
    }
}

TEST(CharacterBuiltins, SearchesRaiseStringRangeForStartsOutsideTheString) {
    // A start of 4 is one past "ABC" and just finds nothing; 5, 0 and negative starts raise the
    // condition as well as giving 0.
    struct Case { int32_t start; int32_t index; bool range; } index_cases[] = {
        {1, 3, false}, {3, 3, false}, {4, 0, false}, {5, 0, true}, {0, 0, true}, {-7, 0, true},
    };
    for (const Case& c : index_cases) {
        // Each case needs its own recorder, because stringrange() wants exactly one condition.
        Recorder r;
        EXPECT_EQ(_KVAPBCIX("ABC", 3, 0, "C", 1, 0, c.start), c.index) << c.start;
        EXPECT_EQ(stringrange(), c.range) << c.start;
    }
    {
        Recorder r;
        EXPECT_EQ(_KVAPBCTY("ABAB", 4, 0, "AB", 2, 0), 2);
        // Overlapping matches count, so "AA" is in "AAA" twice, while an empty pattern is found
        // nowhere.
        EXPECT_EQ(_KVAPBCTY("AAA", 3, 0, "AA", 2, 0), 2);
        EXPECT_EQ(_KVAPBCTY("AAA", 3, 0, "", 0, 0), 0);
        EXPECT_EQ(_KVAPBCIX("", 0, 0, "A", 1, 0, 1), 0);
        EXPECT_TRUE(raised().empty());
    }
    uint8_t verify[256], search[256];
    // The kind decides which characters stop a scan: 1 gives a table that stops at characters
    // outside the set, 2 one that stops at those in it.
    _KVAPBCVB(" ", 1, 0, 1, verify);
    _KVAPBCVB("C", 1, 0, 2, search);
    // For five characters a rightward start may be 1 to 6 and a leftward one 0 to 5. The end
    // values 6 and 0 give 0 quietly, and one step further raises. The same table serves both
    // directions.
    struct Scan { const uint8_t* table; int32_t start, direction, result; bool range; } scans[] = {
        {verify, 1, 1, 3, false},  {verify, 6, 1, 0, false},  {verify, 7, 1, 0, true},  {verify, 0, 1, 0, true},
        {verify, 5, -1, 3, false}, {verify, 0, -1, 0, false}, {verify, 6, -1, 0, true}, {verify, -1, -1, 0, true},
        {search, 1, 1, 3, false},  {search, 4, 1, 0, false},  {search, 5, -1, 3, false}, {search, 2, -1, 0, false},
    };
    for (const Scan& s : scans) {
        Recorder r;
        EXPECT_EQ(_KVAPBCVR("  C  ", 5, 0, s.table, s.start, s.direction), s.result) << s.start << " " << s.direction;
        EXPECT_EQ(stringrange(), s.range) << s.start << " " << s.direction;
    }
}

TEST(CharacterBuiltins, TrimAndBadOperandsStayInsideTheirStrings) {
    uint8_t blank[256];
    _KVAPBCVB(" ", 1, 0, 1, blank);
    // Starts at -1 so that a length the call failed to store cannot pass for a result.
    int32_t n = -1;
    const void* at = nullptr;
    const char* s = "  AB C  ";
    _KVAPBCTM(s, 8, 0, blank, blank, &n, &at);
    EXPECT_EQ(n, 4);
    // The result is an address inside the source, not a copy; the blank between "AB" and "C"
    // stays, which makes the length 4.
    EXPECT_EQ(at, s + 2);
    _KVAPBCTM("    ", 4, 0, blank, blank, &n, &at);
    EXPECT_EQ(n, 0);
    _KVAPBCTM("", 0, 0, blank, blank, &n, &at);
    EXPECT_EQ(n, 0);

    // A null address or a negative length is an empty string: nothing is read or written.
    Recorder r;
    // The length 5 is ignored along with the null address, and an empty string padded with blanks
    // equals three blanks.
    EXPECT_EQ(_KVAPBCCA(nullptr, 5, "   ", 3), 0);
    EXPECT_EQ(_KVAPBCIX(nullptr, 9, 0, "A", 1, 0, 1), 0);
    EXPECT_EQ(_KVAPBCIX("ABC", -3, 0, "A", 1, 0, 1), 0);
    EXPECT_EQ(_KVAPBCTY(nullptr, 4, 0, nullptr, 4, 0), 0);
    std::string t(3, '#');
    // An empty source still fills the target, here with three pad characters.
    _KVAPBCCR(nullptr, 4, 0, t.data(), 3, 0, "*", 254);
    EXPECT_EQ(t, "***");
    EXPECT_TRUE(raised().empty());

    // The longest strings (32767 characters, a VARYING prefix's range) compare, search and copy.
    std::string big(32767, 'A');
    // The only B is the last character, so "AB" first occurs at 32766 and the search has to run to
    // the very end. Comparing with all but that B sets it against a blank, giving 1.
    big.back() = 'B';
    EXPECT_EQ(_KVAPBCIX(big.data(), 32767, 0, "AB", 2, 0, 1), 32766);
    EXPECT_EQ(_KVAPBCCA(big.data(), 32767, big.data(), 32766), 1);
    std::string v = varying("", 32767);
    _KVAPBCTR(big.data(), 32767, 0, v.data(), 0, 1, blank);
    EXPECT_EQ(v.size(), 32769u);
    // The bytes are taken as unsigned, low one first, since 32767 is stored as FF 7F and a signed
    // FF would spoil the sum.
    EXPECT_EQ(uint16_t(uint8_t(v[0]) | uint8_t(v[1]) << 8), 32767);
}

// Random strings over a small alphabet (so that searches hit) and over all bytes, each answer
// held against Python's.
TEST(CharacterBuiltins, RandomStringsAgreeWithPython) {
    std::mt19937 rng(33152);
    auto text = [&](int maxlen) {
        std::string s(rng() % (maxlen + 1), ' ');
        // Three strings in four draw on four characters, the blank among them, so that matches,
        // trailing blanks and equal comparisons turn up often.
        bool small = rng() % 4 != 0;
        for (char& c : s)
            c = small ? "AB C"[rng() % 4] : char(rng() % 256);
        return s;
    };
    // The two lists run in step: entry i of ours answers entry i of ops, so every push to one
    // needs its push to the other before the next case.
    std::vector<std::string> ops, ours;
    const char* pt = pairs();
    for (int i = 0; i < 3000; ++i) {
        // Every fifth y may be as long as x; the rest have at most 4 characters, or few would ever
        // be found.
        std::string x = text(40), y = text(i % 5 == 0 ? 40 : 4);
        int32_t n = len(x);
        // The starts stay in the range that raises nothing, 1 to n + 1 rightward and 0 to n
        // leftward further down.
        int32_t start = 1 + int32_t(rng() % (n + 1));
        ops.push_back("index\t" + hex(x) + "\t" + hex(y) + "\t" + std::to_string(start));
        ours.push_back(std::to_string(_KVAPBCIX(x.data(), n, 0, y.data(), len(y), 0, start)));
        ops.push_back("tally\t" + hex(x) + "\t" + hex(y));
        ours.push_back(std::to_string(_KVAPBCTY(x.data(), n, 0, y.data(), len(y), 0)));
        for (int kind : {1, 2}) {
            for (int direction : {1, -1}) {
                int32_t s = direction > 0 ? start : int32_t(rng() % (n + 1));
                uint8_t table[256];
                // For a leftward scan the table is built with the kind negated, though the
                // direction is also passed to the scan itself.
                _KVAPBCVB(y.data(), len(y), 0, direction > 0 ? kind : -kind, table);
                ops.push_back(std::string(kind == 1 ? "verify" : "search") + "\t" + hex(x) + "\t" + hex(y) + "\t" +
                              std::to_string(s) + "\t" + std::to_string(direction));
                ours.push_back(std::to_string(_KVAPBCVR(x.data(), n, 0, table, s, direction)));
            }
        }
        // The two lengths are drawn independently, so to is often shorter than from, which
        // exercises the blank fill.
        std::string to = text(6), from = text(8);
        uint8_t table[256];
        _KVAPBCTB(to.data(), len(to), 0, from.data(), len(from), 0, table);
        std::string tr(x.size(), '\0');
        _KVAPBCTR(x.data(), n, 0, tr.data(), 0, 0, table);
        ops.push_back("translate\t" + hex(x) + "\t" + hex(to) + "\t" + hex(from));
        ours.push_back(hex(tr));
        std::string h(2 * x.size(), '\0');
        _KVAPBCHX(x.data(), n, h.data(), pt);
        ops.push_back("hex\t" + hex(x));
        // The output is already hexadecimal digits, so it goes in without a second conversion.
        ours.push_back(h);
        std::string rv(x.size(), '\0');
        _KVAPBCRV(x.data(), n, 0, rv.data(), n, 0);
        ops.push_back("reverse\t" + hex(x));
        ours.push_back(hex(rv));
        // The last field is the code of the pad character in decimal: 32 for the native comparison
        // and 64 for the host one. In the assign records 42 is the '*' passed above.
        ops.push_back("compare\t" + hex(x) + "\t" + hex(y) + "\t32");
        ours.push_back(std::to_string(_KVAPBCCA(x.data(), n, y.data(), len(y))));
        ops.push_back("compare\t" + hex(x) + "\t" + hex(y) + "\t64");
        ours.push_back(std::to_string(_KVAPBCCE(x.data(), n, y.data(), len(y))));
        // Targets are 0 to 29 characters long and sources up to 40, so padding, cutting and empty
        // targets all occur.
        int32_t tl = int32_t(rng() % 30), kind = std::vector<int32_t>{1, 2, 3, 254}[rng() % 4];
        std::string t(size_t(tl), '\0');
        _KVAPBCCR(x.data(), n, 0, t.data(), tl, 0, "*", kind);
        ops.push_back("assign\t" + hex(x) + "\t" + std::to_string(tl) + "\t42\t" + std::to_string(kind));
        ours.push_back(hex(t));
    }
    const std::string in = ::testing::TempDir() + "character_cases.txt", out = ::testing::TempDir() + "character_answers.txt";
    {
        // The inner block closes the file, and so flushes it, before the script is started to read
        // it.
        std::ofstream f(in);
        for (const std::string& o : ops)
            f << o << "\n";
    }
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + CHARACTER_ORACLE + " " + in + " " + out;
    // An assertion rather than an expectation, because without a successful run there are no
    // answers to compare.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    std::string line;
    size_t i = 0, wrong = 0;
    // Answers are matched to cases by line number. Only the first ten differences are printed, but
    // all are counted.
    for (; std::getline(f, line) && i < ops.size(); ++i)
        if (line != ours[i] && ++wrong <= 10)
            ADD_FAILURE() << ops[i] << "\n  python: " << line << "\n  ours:   " << ours[i];
    // Catches a script that stopped early: missing lines leave i short of the 36000 cases, twelve
    // for each of the 3000 rounds.
    EXPECT_EQ(i, ops.size());
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
