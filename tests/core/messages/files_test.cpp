// The core's message files: every predefined token has its text, in English and in the
// Japanese file, and the date services' locale entries are there.
#include "messages_fixture.h"

namespace {

using namespace msgtest;
using MessageFiles = MessageTest;

// Each _ZARCTVAL entry's message has a text that starts with its own identifier and the
// token's severity letter, in each language's file alone (no fallback to another file).
TEST_F(MessageFiles, EveryPredefinedTokenHasItsText) {
    for (const char* natlang : {"ENU", "JPN"}) {
        std::string file = std::string("ZARRT") + natlang + ".MSG";
        zar2_msg_set_file_folder(folder_with({file.c_str()}).c_str());
        zar2_msg_set_options(natlang, nullptr);
        for (int index = 1; index < ctv::kCount; ++index) {
            ConditionToken token = zar2_ctval(index);
            char id[9];
            zar2_msg_id(token, id);
            std::string text = text_of(token);
            EXPECT_EQ(text.substr(0, 8), id) << natlang << " entry " << index;
            EXPECT_GT(text.size(), 12u) << natlang << " entry " << index;
        }
    }
}

// The locale entries that the date and time services read: the default pictures (16), twelve
// month names (17-28), seven day names (29-35) and the two era tables (36 and 41).
TEST_F(MessageFiles, DateLocaleEntries) {
    auto entry = [](int number) {
        ConditionToken t{1, int16_t(number), 0x49, {'Z', 'A', 'R'}, 0};
        std::string text = text_of(t);
        return text.substr(0, text.find("\r\n"));
    };
    zar2_msg_set_options("ENU", nullptr);
    EXPECT_LE(entry(16).size(), 20u);
    EXPECT_NE(entry(16).find('*'), std::string::npos);
    EXPECT_EQ(entry(17), "JANUARY JAN January Jan");
    EXPECT_EQ(entry(35), "SATURDAY SAT Saturday Sat");
    EXPECT_EQ(entry(36), "0");
    EXPECT_EQ(entry(41), "0");
    zar2_msg_set_options("JPN", nullptr);
    EXPECT_LE(entry(16).size(), 20u);
    EXPECT_EQ(entry(17), "1月");
    EXPECT_EQ(entry(28), "12月");
    EXPECT_EQ(entry(29), "日曜日");
    EXPECT_EQ(entry(36).substr(0, 10), "5 {Meiji} ");
    EXPECT_EQ(entry(41).substr(0, 6), "5 {M} ");
}

}  // namespace
