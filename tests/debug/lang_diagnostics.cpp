// The diagnostics module: insert slots, the insert count, the condition-name table and the sink.
#include "lang_support.h"

using namespace langtest;

namespace {

class Diagnostics : public LangTest {};

TEST_F(Diagnostics, InsertsReachTheSinkAndTheCountReturnsToZero) {
    DBG_INS_STR(1, "SUBSTR", 6);
    DBG_INS_NUM(3, -2147483648);
    // The count is the highest slot filled, not the number of calls: two inserts in slots 1 and 3
    // give 3. The sink then receives three inserts, with the unfilled slot 2 among them.
    EXPECT_EQ(dbg_insert_count(), 3);
    KVAQDBGO(kDiagArgNNotComputational);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].code, 1091);
    ASSERT_EQ(sent()[0].inserts.size(), 3u);
    EXPECT_EQ(sent()[0].inserts[0], "SUBSTR");
    EXPECT_EQ(sent()[0].inserts[2], "-2147483648");
    EXPECT_EQ(dbg_insert_count(), 0);

    // Inserts keep their text; only the count is reset.
    KVAQDBGO(kDiagDumpCountNegative);
    EXPECT_EQ(sent()[1].code, 1085);
    EXPECT_EQ(dbg_message_number(sent()[1].code), 86);
    EXPECT_TRUE(sent()[1].inserts.empty());
    EXPECT_STREQ(dbg_insert_text(1), "SUBSTR");
}

TEST_F(Diagnostics, InsertsAreCutTo256AndNumbersHaveNoBlanks) {
    std::string long_text(300, 'x');
    // The marker is the last character that fits, at index 255, so a cut one character too early
    // loses it.
    long_text[255] = 'y';
    DBG_INS_STR(2, long_text.data(), uint32_t(long_text.size()));
    EXPECT_EQ(std::string(dbg_insert_text(2)), long_text.substr(0, 256));

    // The lowest value is written as a subtraction because 2147483648 does not fit in 32 signed
    // bits.
    const struct { int32_t value; const char* text; } numbers[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (auto& n : numbers) {
        DBG_INS_NUM(1, n.value);
        EXPECT_STREQ(dbg_insert_text(1), n.text);
    }

    char vstr[2 + 300];
    uint16_t len = 300;
    std::memcpy(vstr, &len, 2);
    std::memset(vstr + 2, 'v', 300);
    DBG_INS_VSTR(9, vstr);
    EXPECT_EQ(std::strlen(dbg_insert_text(9)), 256u);
    // Slots 2, 1 and 9 were filled in that order, and the highest of them sets the count.
    EXPECT_EQ(dbg_insert_count(), 9);

    // Slots outside 1-9 are ignored and do not move the count.
    DBG_INS_STR(0, "a", 1);
    DBG_INS_STR(10, "a", 1);
    EXPECT_EQ(dbg_insert_count(), 9);
}

TEST_F(Diagnostics, ConditionNames) {
    const char* expected[] = {"AREA", "ATTENTION", "CONDITION", "CONVERSION", "ENDFILE", "ENDPAGE",
                              "ERROR", "FINISH", "FIXEDOVERFLOW", "INVALIDOP", "KEY", "NAME",
                              "OVERFLOW", "RECORD", "SIZE", "STORAGE", "STRINGRANGE", "STRINGSIZE",
                              "SUBSCRIPTRANGE", "TRANSMIT", "UNDEFINEDFILE", "UNDERFLOW", "ZERODIVIDE"};
    for (int n = 1; n <= 23; ++n) {
        // Condition numbers start at 1, so number n is compared with expected[n - 1]; 0 and 24 lie
        // just outside the table.
        const ConditionName* entry = COND_NAME(n);
        ASSERT_NE(entry, nullptr);
        // The string is built from the entry's own length, so the check does not rely on a
        // terminator after the text.
        EXPECT_EQ(std::string(entry->text, entry->length), expected[n - 1]) << n;
        DBG_INS_CID(4, n);
        EXPECT_STREQ(dbg_insert_text(4), expected[n - 1]);
    }
    EXPECT_EQ(COND_NAME(0), nullptr);
    EXPECT_EQ(COND_NAME(24), nullptr);
    // A condition without a table entry gives an empty insert, never a read outside the table.
    DBG_INS_CID(4, 0);
    EXPECT_STREQ(dbg_insert_text(4), "");
}

TEST_F(Diagnostics, ListingLines) {
    std::string line(600, 'L');
    KVAQDBGL(line.data(), uint32_t(line.size()));
    REFLECT_IN_LOG("LIST X", 6);
    ASSERT_EQ(listed().size(), 2u);
    // Listing lines are cut to 502 characters, here from 600.
    EXPECT_EQ(listed()[0].size(), 502u);
    EXPECT_EQ(listed()[1], "/* LIST X */");
    REFLECT_IN_LOG(line.data(), uint32_t(line.size()));
    EXPECT_EQ(listed()[2].size(), 502u);
    // The limit of 502 includes the comment marks. The text is cut to make room for the closing
    // mark, which takes positions 499 to 501, so a long line still ends its comment.
    EXPECT_EQ(listed()[2].substr(499), " */");
}

}  // namespace
