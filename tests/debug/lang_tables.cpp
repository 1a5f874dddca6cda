// The generated tables against their transcriptions and the rules the automata keep: the base
// character classes as debug/data/character_classes.txt lists them, the letter classes that every
// lexer state treats alike, the missing lexer states, and the parser's fixed states.
#include "lang_support.h"

using namespace langtest;

namespace {

TEST(CommandTables, BaseClassesAsTranscribed) {
    std::ifstream in(source_path("debug/data/character_classes.txt"));
    ASSERT_TRUE(in.good());
    uint8_t expected[256] = {};
    std::string line;
    const std::map<std::string, int> named = {{"blank", 0x20}, {"apostrophe", 0x27}, {"quote", 0x22},
                                              {"sub", 0x1A}, {"semi", 0x3B}};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int cls;
        words >> cls;
        for (std::string w; words >> w;) {
            if (named.count(w)) {
                expected[named.at(w)] = uint8_t(cls);
            } else if (std::isalpha(static_cast<unsigned char>(w[0]))) {
                expected[std::toupper(w[0])] = expected[std::tolower(w[0])] = uint8_t(cls);
            } else {
                expected[uint8_t(w[0])] = uint8_t(cls);
            }
        }
    }
    for (int c = 0; c < 256; ++c) EXPECT_EQ(CHT_TBL[c], expected[c]) << c;
    // Spot checks of the table as the lexer documents it.
    EXPECT_EQ(CHT_TBL['4'], 24);
    EXPECT_EQ(CHT_TBL['5'], 23);
    EXPECT_EQ(CHT_TBL['b'], 10);
    EXPECT_EQ(CHT_TBL[0x1A], 38);
    EXPECT_EQ(CHT_TBL['|'], 0);     // OR, NOT, national letters and lead bytes come from a unit
}

TEST(CommandTables, LexerRowsTreatLetterGroupsAlike) {
    for (int state = 1; state < kLexStates; ++state) {
        SCOPED_TRACE(state);
        const LexCell* row = kLexTable[state];
        if (state == 8 || state == 30) {
            for (int c = 0; c < kLexClasses; ++c) EXPECT_EQ(row[c].action, 0);
            continue;
        }
        for (int c = 0; c < kLexClasses; ++c) EXPECT_NE(row[c].action, 0) << c;
        for (int c : {15, 20, 22}) {
            EXPECT_EQ(row[c].action, row[9].action);
            EXPECT_EQ(row[c].arg, row[9].arg);
        }
        for (int c : {12, 18}) {
            EXPECT_EQ(row[c].action, row[11].action);
            EXPECT_EQ(row[c].arg, row[11].arg);
        }
    }
}

TEST(CommandTables, ParserRows) {
    for (int state : {0, 6, 9, 12, 26, 41}) {
        for (int k = 1; k < 37; ++k) EXPECT_EQ(kParseActions[state][k], kParseActions[state][0]) << state;
    }
    EXPECT_EQ(kParseActions[0][0], 59);
    EXPECT_EQ(kParseActions[6][0], 61);
    EXPECT_EQ(kParseActions[9][0], 62);
    for (int state : {12, 26, 41}) EXPECT_EQ(kParseActions[state][0], 65);
    // The states inside parentheses and argument lists are those of the top level, moved up.
    for (int s = 11; s <= 22; ++s) {
        for (int k = 0; k < 37; ++k) {
            int a = kParseActions[s][k];
            int moved = a >= 11 && a <= 22 ? a + 14 : a;
            EXPECT_EQ(kParseActions[s + 14][k], moved) << s << " " << k;
            moved = a >= 11 && a <= 22 ? a + 29 : a;
            EXPECT_EQ(kParseActions[s + 29][k], moved) << s << " " << k;
        }
    }
    const uint8_t returns[58] = {0, 10, 55, 52, 0, 0, 0, 9, 0, 0, 10, 12, 0, 14, 14, 16, 16, 18, 18, 20,
                                 20, 22, 22, 24, 24, 26, 0, 28, 28, 30, 30, 32, 32, 34, 34, 36, 36, 39,
                                 0, 39, 41, 0, 43, 43, 45, 45, 47, 47, 49, 49, 51, 51, 52, 53, 0, 53, 57, 57};
    for (int s = 0; s < 58; ++s) EXPECT_EQ(kParseReturn[s], returns[s]) << s;
    // Rows are padded to 40 bytes.
    for (int s = 0; s < 58; ++s)
        for (int k = 37; k < 40; ++k) EXPECT_EQ(kParseActions[s][k], 0);
}

}  // namespace
