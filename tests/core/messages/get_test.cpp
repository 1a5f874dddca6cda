// ZARMGET and _ZAR2MGET: a message text into the caller's storage, in pieces with an index and
// ZAR0455 while more follows, stored by the area's string kind.
#include <cstring>

#include "core/messages/message_area.h"
#include "messages_fixture.h"
#include "rt/descriptors.h"

extern "C" {
void msg_get_marked(const ConditionToken* token, void* area, int32_t* index, ConditionToken* feedback,
                    const void* const* descriptors);
}

namespace {

using namespace msgtest;
using MessageGet = MessageTest;

// Pieces of a message into a 10-character area: each call delivers the next 10 characters,
// the index grows by 10 with ZAR0455 until the last piece sets it to 0.
TEST_F(MessageGet, PiecesWithTheirIndexAndMoreTextFollows) {
    ConditionToken token = zar2_ctval(ctv::ZAR0803);
    const std::string text = text_of(token);
    ASSERT_GT(text.size(), 20u);
    uint8_t area[10];
    int32_t index = 0;
    std::string joined;
    std::vector<int32_t> indexes;
    for (int call = 0; call < 20; ++call) {
        std::memset(area, '#', sizeof area);
        uint32_t code = zar2_msg_get_piece(token, MessageArea{kAreaChar, area, 10}, &index);
        size_t expected = std::min<size_t>(10, text.size() - joined.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(area) + expected, 10 - expected),
                  std::string(10 - expected, ' '));   // the rest of a fixed area is blank
        joined.append(reinterpret_cast<char*>(area), expected);
        indexes.push_back(index);
        EXPECT_EQ(code, index ? kMsgTruncated : kMsgOk);
        if (!index)
            break;
    }
    EXPECT_EQ(joined, text);
    ASSERT_EQ(indexes.size(), (text.size() + 9) / 10);
    for (size_t i = 0; i + 1 < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], int32_t(10 * (i + 1)));
    EXPECT_EQ(zar2_msg_code_token(kMsgTruncated).value2, 455);
}

// ZARMGET without a descriptor: an 80-character area; the feedback is _ZARCTVAL entry 46 while
// more text follows.
TEST_F(MessageGet, ZarmgetWithoutDescriptorTakesEightyCharacters) {
    ConditionToken token = zar2_ctval(ctv::ZAR3458), fc;
    const std::string text = text_of(token);
    ASSERT_GT(text.size(), 80u);
    char area[81] = {};
    int32_t index = 0;
    ZARMGET(&token, area, &index, &fc);
    EXPECT_EQ(std::string(area, 80), text.substr(0, 80));
    EXPECT_EQ(index, 80);
    EXPECT_EQ(hex(fc), hex(zar2_ctval(46)));
    ZARMGET(&token, area, &index, &fc);
    EXPECT_EQ(std::string(area, 80), text.substr(80) + std::string(80 - (text.size() - 80), ' '));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(fc.is_success());

    // An index outside the text ends with an empty piece.
    for (int32_t outside : {-5, 5000}) {
        index = outside;
        ZARMGET(&token, area, &index, &fc);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(std::string(area, 80), std::string(80, ' '));
        EXPECT_TRUE(fc.is_success());
    }
    ConditionToken bad = token;
    bad.value1 = 7;
    ZARMGET(&bad, area, &index, &fc);
    EXPECT_EQ(hex(fc), hex(zar2_ctval(ctv::ZAR0102)));
}

TEST_F(MessageGet, AreasAreStoredByTheirKind) {
    struct Case {
        int kind;
        uint32_t maximum;
        const char* text;
        size_t bytes;          // area bytes compared
        const char* expected;
    } cases[] = {
        {kAreaChar, 6, "abc", 6, "abc   "},
        {kAreaChar, 2, "abc", 2, "ab"},
        {kAreaCharNul, 4, "abcdef", 4, "abc\0"},
        {kAreaCharVar, 5, "abc", 5, "\x03\x00" "abc"},
        {kAreaCharVarRev, 5, "abc", 5, "\x00\x03" "abc"},
        {kAreaCharVar4, 8, "abc", 7, "\x03\x00\x00\x00" "abc"},
        {kAreaGraphic, 3, "ab", 6, "ab    "},
        {kAreaGraphicVar, 3, "abcd", 6, "\x02\x00" "abcd"},
    };
    for (const Case& c : cases) {
        uint8_t area[16];
        std::memset(area, '#', sizeof area);
        EXPECT_EQ(zar2_area_store(MessageArea{c.kind, area, c.maximum}, c.text, uint32_t(std::strlen(c.text))),
                  kMsgOk)
            << c.kind;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(area), c.bytes), std::string(c.expected, c.bytes)) << c.kind;
        EXPECT_EQ(area[c.bytes], '#') << "beyond the area, kind " << c.kind;
    }
    uint8_t area[8];
    EXPECT_EQ(zar2_area_store(MessageArea{50, area, 8}, "a", 1), kMsgUnusableKind);
}

TEST_F(MessageGet, Zar2mgetReportsATextTooLongForTheBuffer) {
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    const std::string text = text_of(token);
    char buffer[12];
    int32_t count = 0, capacity = sizeof buffer, length = -1;
    _ZAR2MGET(&token, &count, nullptr, buffer, &capacity, &length, &fc);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(std::string(buffer, 12), text.substr(0, 12));
    EXPECT_EQ(hex(fc), hex(zar2_ctval(ctv::ZAR0455)));
}

// ZARMGET called by compiled code: the area is read by the kind and length of its descriptor
// and never written past them.
TEST_F(MessageGet, ZarmgetStoresByTheAreasDescriptor) {
    ConditionToken token = zar2_ctval(ctv::ZAR0803);
    const std::string text = text_of(token);
    ASSERT_GT(text.size(), 20u);
    struct Case { const char* what; uint8_t type; uint8_t flags; uint32_t length; uint32_t bytes;
                  std::string expected; int result; } cases[] = {
        {"CHARACTER(12)", kStrCharacter, 0, 12, 12, text.substr(0, 12), ctv::ZAR0455},
        {"CHARACTER(12) VARYING", kStrCharVarying, 0, 12, 14, std::string("\x0C\x00", 2) + text.substr(0, 12), ctv::ZAR0455},
        {"CHARACTER(12) NUL-terminated", kStrCharNul, 0, 12, 12, text.substr(0, 11) + std::string(1, '\0'), ctv::ZAR0455},
        {"BIT(12)", kStrBit, 0, 12, 0, "", ctv::ZAR0101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StringDescriptor d{kDescriptorString, c.type, 0, c.flags, c.length};
        const void* list[4] = {nullptr, &d, nullptr, nullptr};
        uint8_t area[100];
        std::memset(area, '#', sizeof area);
        int32_t index = 0;
        ConditionToken fc;
        msg_get_marked(&token, area, &index, &fc, list);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(area), c.bytes), c.expected);
        EXPECT_EQ(area[c.bytes], '#') << "written past the area";
        EXPECT_EQ(hex(fc), hex(zar2_ctval(c.result)));
    }
}

}  // namespace
