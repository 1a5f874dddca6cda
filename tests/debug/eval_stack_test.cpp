// The evaluation stack's pushes that need no escape: where string values are kept, their data
// lengths, the inline descriptors, and the data mode of a block with and without a CUI record.
// The full stack and the errors are the evaluator's process test (eval/).
#include <gtest/gtest.h>

#include <cstring>

#include "debug/eval_stack.h"
#include "debug/work_pools.h"

namespace {

class EvalStack : public ::testing::Test {
protected:
    void SetUp() override {
        KVAQSTOI();
        eval_reset();
    }
    void TearDown() override {
        eval_reset();
        KVAQSTOT();
    }
};

TEST_F(EvalStack, StringValuesAreKeptInlineUpTo32BytesAndStoredBeyond) {
    const std::string forty(40, 'q'), thirty_two(32, 'w');
    EvalEntry* a = EXP_PUSH_STR(kTypeCharacter, forty.data(), 40);
    EvalEntry* b = EXP_PUSH_STR(kTypeCharacter, thirty_two.data(), 32);
    EXPECT_NE(a->data, a->inline_data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->data), 40), forty);
    EXPECT_EQ(b->data, b->inline_data);
    EXPECT_EQ(a->string_descriptor, &a->inline_string);
    EXPECT_EQ(a->inline_string.type, kStrCharacter);
    EXPECT_EQ(a->inline_string.length, 40u);
    // The same long value pushed again is the same stored copy.
    EvalEntry* c = EXP_PUSH_STR(kTypeCharacter, forty.data(), 40);
    EXPECT_EQ(c->data, a->data);
    // Longer than an interned string can be: a block of the general pool.
    static char big[40000];
    std::memset(big, 'z', sizeof big);
    EvalEntry* d = EXP_PUSH_STR(kTypeCharacter, big, sizeof big);
    EXPECT_EQ(std::memcmp(d->data, big, sizeof big), 0);
    EXPECT_EQ(eval_depth(), 4);
    EXP_POP(2);
    EXPECT_EQ(eval_depth(), 2);
    EXPECT_EQ(EXP_OBTAIN(0), b);
    EXPECT_EQ(EXP_OBTAIN(-1), a);
    EXPECT_EQ(EXP_OBTAIN(-2), nullptr);
    EXP_POP(5);
    EXPECT_EQ(eval_depth(), 0);
}

TEST_F(EvalStack, DataLengthsFollowTheStringClass) {
    struct Case {
        uint8_t type;
        uint32_t length, bytes;
        uint8_t string_type;
    } cases[] = {
        {kTypeBit, 9, 2, kStrBit}, {kTypeBit, 8, 1, kStrBit}, {kTypeGraphic, 3, 6, kStrGraphic},
        {kTypeCharacter, 5, 5, kStrCharacter}, {kTypeBit, 0, 0, kStrBit},
    };
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : cases) {
        EXPECT_EQ(eval_string_bytes(c.type, c.length), c.bytes);
        EvalEntry* e = EXP_PUSH_STR(c.type, data, c.length);
        EXPECT_EQ(e->type[0], c.type);
        EXPECT_EQ(e->inline_string.type, c.string_type);
        EXPECT_EQ(std::memcmp(e->inline_data, data, c.bytes), 0);
        EXPECT_EQ(e->kind, kEvalValue);
    }
}

TEST_F(EvalStack, NumbersAndProgramControlValuesCarryTheirDescriptorInline) {
    const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 5, 130};
    const uint8_t v[3] = {0x01, 0x23, 0x4C};
    EvalEntry* e = EXP_PUSH_NUM(d, v, 3);
    EXPECT_EQ(e->type, e->inline_type);
    EXPECT_EQ(std::memcmp(e->type, &d, 4), 0);
    EXPECT_EQ(std::memcmp(e->data, v, 3), 0);
    const uint32_t p = 0x1234;
    EvalEntry* q = EXP_PUSH_CTL(kTypePointer, &p, 4);
    EXPECT_EQ(q->type[0], kTypePointer);
    EXPECT_EQ(std::memcmp(q->data, &p, 4), 0);
}

TEST_F(EvalStack, TheDataModeComesFromTheCuiFlags) {
    eval_set_data_mode(nullptr);
    EXPECT_FALSE(eval_data_mode().ebcdic);
    EXPECT_TRUE(eval_data_mode().binary_as_bit);
    const uint8_t ebcdic = kCuiHostData, bits = kCuiBinaryAsBit, none = 0;
    eval_set_data_mode(&ebcdic);
    EXPECT_TRUE(eval_data_mode().ebcdic);
    EXPECT_FALSE(eval_data_mode().binary_as_bit);
    eval_set_data_mode(&bits);
    EXPECT_FALSE(eval_data_mode().ebcdic);
    EXPECT_TRUE(eval_data_mode().binary_as_bit);
    eval_set_data_mode(&none);
    EXPECT_FALSE(eval_data_mode().binary_as_bit);
    eval_set_data_mode(nullptr);
}

}  // namespace
