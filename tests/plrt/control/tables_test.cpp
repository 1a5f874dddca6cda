// The condition tables of the PL/I member: ONCODE and message of (code, family, subcode), the
// prefix bits and families of the 26 conditions.
#include <gtest/gtest.h>

#include "plrt/control/conditions.h"

namespace plrt::control {
namespace {

struct Case {
    uint8_t code, family, subcode;
    uint16_t oncode, message;
    uint8_t severity;
};

TEST(ControlTables, OncodeAndMessageOfTheRaises) {
    const Case cases[] = {
        {9, 10, 0x20, 520, 421, 3},        // _KVAPERSU
        {2, 3, 0x20, 310, 482, 3},         // _KVAPERFO
        {4, 5, 0, 600, 20, 2},             // SIGNAL CONVERSION
        {11, 199, 3, 9999, 0, 0},          // foreign condition, base 1100 ignored
        {10, 11, 1, 361, 381, 2},          // AREA subcode 1
        {10, 11, 2, 360, 382, 2},          // AREA subcode 2
        {10, 11, 0, 362, 380, 2},
        {22, 23, 0x21, 451, 451, 3},       // STORAGE
        {11, 249, 9, 3809, 855, 3},        // KVAPADFO
        {11, 253, 0x83, 9003, 751, 3},     // _KVAPERNL
        {11, 235, 0x40, 3, 0, 0},          // _KVAPERNO
        {11, 12, 0, 9, 280, 2},            // SIGNAL ERROR
        {12, 13, 0x80, 4, 366, 0},         // STOP
        {12, 13, 0xA0, 4, 367, 0},         // EXIT
        {12, 13, 0xC0, 4, 369, 0},
        {12, 13, 0x60, 4, 368, 0},
        {11, 245, 31, 3799, 650, 3},       // CONVERSION without a retry
        {4, 5, 69, 669, 62, 0},
        {18, 19, 64, 70, 182, 3},
        {11, 211, 8, 9208, 888, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << "/" << int(c.family) << "/" << int(c.subcode));
        EXPECT_EQ(compute_oncode(c.code, c.family, c.subcode), c.oncode);
        MessageRef m = condition_message(c.family, c.subcode);
        EXPECT_EQ(m.number, c.message);
        EXPECT_EQ(m.severity, c.severity);
    }
}

// The math message table: the established rows of the logarithms (codes 0-2) and the integer
// power (code 4), the square roots of every type, the fixed conditions of any function.
TEST(ControlTables, MathMessagesBecomePliConditions) {
    struct MathCase {
        uint32_t function;
        int message;
        uint8_t code, family, subcode;
        uint16_t oncode;
    };
    const MathCase cases[] = {
        {0, 2010, 11, 241, 5, 1505},  {1, 2022, 11, 239, 28, 1578}, {2, 2069, 11, 193, 30, 1630},
        {0, 2095, 11, 165, 12, 2462}, {4, 2004, 11, 239, 1, 1551},  {4, 2043, 11, 191, 26, 1676},
        {4, 2070, 11, 191, 29, 1679}, {4, 2095, 11, 165, 27, 2477}, {4, 2023, 5, 6, 0x20, 300},
        {4, 2041, 6, 7, 0x20, 330},   {46, 2067, 1, 2, 0x20, 320},
        {18, 2010, 11, 241, 6, 1506}, {82, 2010, 11, 241, 6, 1506}, {141, 2010, 11, 241, 6, 1506},
        {18, 2069, 11, 193, 6, 1606}, {141, 2095, 11, 165, 6, 2456}, {161, 2075, 11, 193, 6, 1606},
        {48, 2030, 11, 239, 6, 1556}, {82, 2040, 11, 241, 6, 1506},
        {79, 2010, 11, 241, 5, 1505},  // single LOG keeps the logarithms' row
        {10, 2058, 6, 7, 0x20, 330},  {150, 2061, 6, 7, 0x20, 330}, {33, 2023, 5, 6, 0x20, 300},
        {12, 2067, 11, 241, 10, 1510},  // the unmappable quotient only for the complex division
        {94, 2010, 11, 199, 4, 1104}, {191, 2010, 11, 199, 4, 1104},  // no such function
    };
    for (const MathCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << "/" << c.message);
        MathCondition m = math_condition(c.function, c.message);
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.family, c.family);
        EXPECT_EQ(m.subcode, c.subcode);
        EXPECT_EQ(compute_oncode(m.code, m.family, m.subcode), c.oncode);
    }
    // Every function and every math message lands in a condition with a message of its own.
    for (uint32_t f = 0; f <= 190; ++f) {
        if (f == 94 || f == 95)
            continue;
        for (int msg = 2001; msg <= 2097; ++msg) {
            MathCondition m = math_condition(f, msg);
            ASSERT_NE(m.family, 199) << f << "/" << msg;
            ASSERT_NE(condition_message(m.family, m.subcode).number, 0) << f << "/" << msg;
        }
    }
}

TEST(ControlTables, PairsOutsideTheTableGiveMessageZero) {
    for (auto [family, subcode] : {std::pair{28, 0}, {100, 5}, {2, 200}, {5, 1}, {5, 73}, {255, 255}})
        EXPECT_EQ(condition_message(uint8_t(family), uint8_t(subcode)).number, 0);
}

TEST(ControlTables, PrefixBitsAndFamilies) {
    for (int code = 1; code <= 26; ++code) {
        ASSERT_NE(condition_info(uint8_t(code)), nullptr);
        EXPECT_EQ(prefix_bit(uint8_t(code)), 0x80000000u >> code);
        // The family is the code + 1: its ONCODE base is the condition's own (AREA adds 2 for
        // subcode 0).
        EXPECT_EQ(compute_oncode(uint8_t(code), uint8_t(code + 1), 0),
                  condition_info(uint8_t(code))->oncode_base + (code == 10 ? 2 : 0));
    }
    EXPECT_EQ(condition_info(0), nullptr);
    EXPECT_EQ(condition_info(27), nullptr);
    EXPECT_EQ(condition_info(1)->oncondid, 23);
}

}  // namespace
}  // namespace plrt::control
