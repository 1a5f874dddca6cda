// ZARGSI, ZARDOD and ZARTSTA asked by a kit-laid routine about its own arguments, which a
// kit-laid caller passed with descriptors and the descriptor marker (or without them).
#include <cstring>

#include "kit/kit.h"
#include "lang_support.h"

namespace {

using lang_test::name;

// The block that carries one question to the called routine and the answers back. The value of op
// picks the service: 0 answers in kind, current and maximum, 1 tests whether an argument was
// passed and answers in kind, 2 returns the descriptor's fields in bytes and word. Each of them
// reports its condition in fc.
struct Query {
    uint32_t op;
    uint16_t argument;
    uint16_t pad;
    int32_t kind;
    int32_t current;
    int32_t maximum;
    ConditionToken fc;
    uint32_t bytes[4];
    uint32_t word;
};
// Pins the layout across the extern "C" boundary: fc at 20 and bytes at 32 leave exactly 12 bytes
// for the token, and four 4-byte values put word at 48. Moving or widening a field stops the build
// here.
static_assert(offsetof(Query, fc) == 20 && offsetof(Query, bytes) == 32 && offsetof(Query, word) == 48);

extern "C" void lang_call_marked(void* a1, void* a2, void* a3, Query* q, const void* const* list);
extern "C" void lang_call_plain(void* a1, void* a2, void* a3, Query* q);

// Negative, so it cannot be mistaken for a kind or a length; a field that still holds it after the
// call was not written by the service.
constexpr int32_t kUnchanged = -77;

// Fills a fresh block for each call, so no answer carries over from the previous one. The argument
// number counts from 1. With marked false the list is not passed at all and its value is ignored.
Query ask(uint32_t op, int argument, void* a1, void* a2, void* a3, const void* const* list, bool marked = true) {
    Query q{};
    q.op = op;
    q.argument = static_cast<uint16_t>(argument);
    q.kind = q.current = q.maximum = kUnchanged;
    if (marked)
        lang_call_marked(a1, a2, a3, &q, list);
    else
        lang_call_plain(a1, a2, a3, &q);
    return q;
}

// One row of the kind table: data holds the raw storage, any length prefix included, and result is
// the expected condition, with 0 for success.
struct KindCase {
    const char* what;
    StringDescriptor descriptor;
    std::vector<uint8_t> data;
    int kind;
    int current;
    int maximum;
    int result;
};

std::vector<uint8_t> bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }
// The length is given explicitly because the data may go on after a NUL: "ABC\0XYZ" with 7 keeps
// the XYZ that the count of 3 must not reach.
std::vector<uint8_t> text(const char* t, size_t n) { return std::vector<uint8_t>(t, t + n); }

using kit::string_descriptor;

class ArgumentInfo : public lang_test::LangTest {};

TEST_F(ArgumentInfo, EveryStringKindFromItsDescriptor) {
    // The prefix is read low byte first unless rev is set: {9, 0} gives 9, while {1, 2} with rev
    // gives 1 * 256 + 2 = 258. That row expects 258 against a maximum of 32, so the stored length
    // is reported as it stands, not cut to the maximum. GRAPHIC counts in two-byte units: four
    // bytes before the double zero are a length of 2.
    const uint8_t host = kStrHost, rev = kStrPrefixBigEndian;
    const KindCase cases[] = {
        {"CHARACTER(10)", string_descriptor(kStrCharacter, 10), text("ABCDEFGHIJ", 10), 2, 10, 10, 0},
        {"NUL-terminated, maximum 10", string_descriptor(kStrCharNul, 10), text("ABC\0XYZ", 7), 3, 3, 10, 0},
        {"NUL-terminated, maximum 0", string_descriptor(kStrCharNul, 0), text("HELLO\0", 6), 3, 5, 5, 0},
        {"NUL-terminated, no NUL within 4", string_descriptor(kStrCharNul, 4), text("ABCDEF\0", 7), 3, 4, 4,
         ctv::ZAR0505},
        {"VARYING(10) holding 3", string_descriptor(kStrCharVarying, 10), bytes({3, 0, 'a', 'b', 'c'}), 4, 3, 10, 0},
        {"VARYING, reversed prefix", string_descriptor(kStrCharVarying, 10, 0, rev), bytes({0, 3, 'a', 'b', 'c'}), 53,
         3, 10, 0},
        {"4-byte prefix CHARACTER", string_descriptor(StringType(5), 20), bytes({7, 0, 0, 0}), 5, 7, 20, 0},
        {"BIT(16)", string_descriptor(kStrBit, 16), bytes({0xFF, 0xFF}), 6, 16, 16, 0},
        {"BIT VARYING", string_descriptor(kStrBitVarying, 32), bytes({9, 0, 0xFF, 0xFF}), 7, 9, 32, 0},
        {"BIT VARYING, reversed prefix", string_descriptor(kStrBitVarying, 32, 0, rev), bytes({1, 2, 0, 0}), 55, 258,
         32, 0},
        {"4-byte prefix BIT", string_descriptor(StringType(8), 64), bytes({0, 1, 0, 0}), 8, 256, 64, 0},
        {"GRAPHIC(4)", string_descriptor(kStrGraphic, 4), bytes({1, 2, 3, 4, 5, 6, 7, 8}), 9, 4, 4, 0},
        {"NUL-terminated GRAPHIC, length 0", string_descriptor(kStrGraphicNul, 0), bytes({0x41, 0x42, 0x43, 0x44, 0, 0}),
         10, 2, 2, 0},
        {"NUL-terminated GRAPHIC, length 6", string_descriptor(kStrGraphicNul, 6), bytes({0x41, 0x42, 0, 0}), 10, 1, 6,
         0},
        {"GRAPHIC VARYING", string_descriptor(kStrGraphicVarying, 8), bytes({2, 0, 1, 2, 3, 4}), 11, 2, 8, 0},
        {"GRAPHIC VARYING, reversed prefix", string_descriptor(kStrGraphicVarying, 8, 0, rev), bytes({0, 2, 1, 2}), 56,
         2, 8, 0},
        {"4-byte prefix GRAPHIC", string_descriptor(StringType(12), 8), bytes({3, 0, 0, 0}), 12, 3, 8, 0},
        {"host CHARACTER", string_descriptor(kStrCharacter, 5, 0, host), bytes({0xC1, 0xC2, 0xC3, 0xC4, 0xC5}), 50, 5,
         5, 0},
        {"host NUL-terminated", string_descriptor(kStrCharNul, 8, 0, host), bytes({0xC1, 0xC2, 0}), 51, 2, 8, 0},
        {"host VARYING, reversed prefix", string_descriptor(kStrCharVarying, 9, 0, host | rev), bytes({0, 4}), 52, 4, 9,
         0},
        {"host VARYING", string_descriptor(kStrCharVarying, 9, 0, host), bytes({4, 0}), 54, 4, 9, 0},
        {"unknown string type", string_descriptor(StringType(13), 9), bytes({4, 0}), 1, kUnchanged, kUnchanged,
         ctv::ZAR0501},
    };
    for (const KindCase& c : cases) {
        std::vector<uint8_t> data = c.data;
        // The filler is not zero, so a scan that runs past the value finds no NUL there and shows
        // up as a wrong length.
        data.resize(data.size() + 16, 0xEE);   // beyond the value: never read as part of it
        const void* list[3] = {nullptr, &c.descriptor, nullptr};
        // Argument 2 of three: the descriptor list and the argument slot of that number are read.
        Query q = ask(0, 2, nullptr, data.data(), nullptr, list);
        EXPECT_EQ(q.kind, c.kind) << c.what;
        EXPECT_EQ(q.current, c.current) << c.what;
        EXPECT_EQ(q.maximum, c.maximum) << c.what;
        EXPECT_EQ(name(q.fc), name(c.result)) << c.what;
    }
}

TEST_F(ArgumentInfo, ArraysOfCharactersTakeTheirExtentAsMaximum) {
    // One dimension, lower bound 0, extent 8: the maximum is the 8 elements the array has.
    kit::ArrayDescriptorImage chars(1, {{0, 8, 1}}, string_descriptor(kStrCharacter, 1));
    kit::ArrayDescriptorImage graphics(1, {{1, 6, 1}}, string_descriptor(kStrGraphic, 1));
    // Two by four also makes 8 elements, but only one-dimensional arrays count as strings: this
    // one gets kind 1 and ZAR0501, and both lengths stay untouched.
    kit::ArrayDescriptorImage two_dims(1, {{0, 2, 4}, {0, 4, 1}}, string_descriptor(kStrCharacter, 1));
    for (const kit::ArrayDescriptorImage* image : {&chars, &graphics, &two_dims})
        const_cast<ArrayDescriptor*>(image->get())->compiler[0] = kDescriptorArray;   // as compiled code lays it
    // The rest of the array is zero, which ends the count at 3. The GRAPHIC row expects 3 as well,
    // the number of bytes before the first zero byte; counting two-byte units would give 2.
    char data[16] = "ABC";
    struct {
        const void* descriptor;
        int kind, current, maximum, result;
    } cases[] = {
        {chars.get(), 40, 3, 8, 0},
        {graphics.get(), 41, 3, 6, 0},
        {two_dims.get(), 1, kUnchanged, kUnchanged, ctv::ZAR0501},
    };
    for (auto& c : cases) {
        const void* list[1] = {c.descriptor};
        Query q = ask(0, 1, data, nullptr, nullptr, list);
        EXPECT_EQ(q.kind, c.kind);
        EXPECT_EQ(q.current, c.current);
        EXPECT_EQ(q.maximum, c.maximum);
        EXPECT_EQ(name(q.fc), name(c.result));
    }
    // Eight characters and no NUL: the count stops at the array's end.
    char full[9] = "ABCDEFGH";
    const void* list[1] = {chars.get()};
    Query q = ask(0, 1, full, nullptr, nullptr, list);
    EXPECT_EQ(q.current, 8);
}

TEST_F(ArgumentInfo, NoDescriptorAnswers) {
    char data[4] = "AB";
    // The caller passed no descriptors: kind 2, maximum 80, current length untouched.
    Query q = ask(0, 1, data, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(q.kind, 2);
    EXPECT_EQ(q.maximum, 80);
    EXPECT_EQ(q.current, kUnchanged);
    EXPECT_EQ(name(q.fc), name(ctv::ZAR0502));
    // Descriptors, but none for this argument: kind 0.
    const void* list[3] = {nullptr, nullptr, nullptr};
    q = ask(0, 1, data, nullptr, nullptr, list);
    // The condition is ZAR0502 here and in the call without descriptors, so only the kind tells
    // the two apart: 0 for an empty entry in the list, 2 for no list.
    EXPECT_EQ(q.kind, 0);
    EXPECT_EQ(name(q.fc), name(ctv::ZAR0502));
    // Argument number 0.
    StringDescriptor d = string_descriptor(kStrCharacter, 2);
    // The descriptor itself is valid, which leaves the argument number as the only ground for
    // ZAR0503.
    const void* list1[1] = {&d};
    q = ask(0, 0, data, nullptr, nullptr, list1);
    EXPECT_EQ(name(q.fc), name(ctv::ZAR0503));
}

TEST_F(ArgumentInfo, DescriptorFieldsAndArgumentPresence) {
    // The values differ from each other so that swapped fields would show. The length 300 is too
    // large for one byte and comes back in word; 5 and the host flag come back as the third and
    // fourth of bytes.
    StringDescriptor d = string_descriptor(kStrCharVarying, 300, 5, kStrHost);
    const void* list[3] = {nullptr, nullptr, &d};
    char data[4] = "X";
    Query q = ask(2, 3, nullptr, nullptr, data, list);
    EXPECT_EQ(name(q.fc), "OK");
    EXPECT_EQ(q.bytes[0], 2u);
    EXPECT_EQ(q.bytes[1], uint32_t{kStrCharVarying});
    EXPECT_EQ(q.bytes[2], 5u);
    EXPECT_EQ(q.bytes[3], uint32_t{kStrHost});
    EXPECT_EQ(q.word, 300u);
    // Argument 1 has an empty entry in the list, and the next call passes no list: for this
    // service both end in ZAR0502.
    EXPECT_EQ(name(ask(2, 1, nullptr, nullptr, data, list).fc), name(ctv::ZAR0502));
    EXPECT_EQ(name(ask(2, 3, nullptr, nullptr, data, nullptr, false).fc), name(ctv::ZAR0502));

    // ZARTSTA: passed and omitted arguments, and argument number 0.
    EXPECT_EQ(ask(1, 3, nullptr, nullptr, data, nullptr, false).kind, 1);
    // A null argument pointer is what counts as omitted. The test needs no descriptors, as these
    // calls pass none.
    EXPECT_EQ(ask(1, 1, nullptr, nullptr, data, nullptr, false).kind, 0);
    EXPECT_EQ(name(ask(1, 0, nullptr, nullptr, data, nullptr, false).fc), name(ctv::ZAR0503));
}

}  // namespace
