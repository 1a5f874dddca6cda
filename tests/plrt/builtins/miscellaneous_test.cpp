// SUBSTR with its STRINGRANGE cases and the substring's address and descriptor for every string
// type, ALLOCATION over a chain of generations, the binary search of an integer table and the
// data size of a descriptor. (PLIRETC and PLIRETV are shown by the kit-laid program.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../convert/convert_support.h"
#include "plrtlib/services.h"

using namespace convtest;

namespace {

// Each test builds its operands in memory, calls the built-in directly and compares the answer
// with a literal table. For SUBSTR, a descriptor made here goes through substr, which runs the
// call under its own Recorder and hands back address, descriptor and condition together. The
// parameters put length before offset and flags, unlike the structure's own field order.
StringDescriptor desc(uint8_t type, uint32_t length, uint8_t offset = 0, uint8_t flags = 0) {
    return {kDescriptorString, type, offset, flags, length};
}

struct Sub {
    const void* address = nullptr;
    StringDescriptor d{};
    bool range = false;
};

// A j of -99 stands for an omitted length and selects the two-argument entry, so that value can't
// be tested as a real length.
Sub substr(const void* x, const StringDescriptor* d, int32_t i, int32_t j = -99) {
    Recorder r;
    Sub s;
    if (j == -99)
        _KVAPBSUI(x, d, i, &s.address, &s.d);
    else
        _KVAPBSUJ(x, d, i, j, &s.address, &s.d);
    // True only for exactly one raised condition with these codes; a different or additional one
    // reads as false.
    s.range = raised().size() == 1 && raised()[0].code == 8 && raised()[0].family == 9 && raised()[0].subcode == 32;
    return s;
}

TEST(MiscellaneousBuiltins, SubstrRangesAndWhatTheyYieldAfterStringRange) {
    const char* abc = "ABCDE";
    const StringDescriptor d = desc(kStrCharacter, 5);
    // The result is the part of positions i to i+j-1 lying inside the string: (0, 3) asks for 0 to
    // 2 and keeps 1 to 2, length 2. Start 6, one past the end, is valid and empty, while 7 raises.
    // In the last row i+j exceeds 32 bits, yet the length must still clip to 4.
    struct Case { int32_t i, j; bool range; int32_t at, length; } cases[] = {
        {1, -99, false, 0, 5}, {6, -99, false, 5, 0}, {7, -99, true, 0, 0},  {0, -99, true, 0, 5},
        {-5, -99, true, 0, 5}, {2, 3, false, 1, 3},   {0, 3, true, 0, 2},    {2, 9, true, 1, 4},
        {6, 0, false, 5, 0},   {7, 1, true, 0, 0},    {-3, 5, true, 0, 1},   {3, -1, true, 2, 0},
        {-2147483647 - 1, 2147483647, true, 0, 0},   {2, 2147483647, true, 1, 4},
    };
    for (const Case& c : cases) {
        Sub s = substr(abc, &d, c.i, c.j);
        EXPECT_EQ(s.range, c.range) << c.i << "," << c.j;
        EXPECT_EQ(static_cast<const char*>(s.address) - abc, c.at) << c.i << "," << c.j;
        EXPECT_EQ(int32_t(s.d.length), c.length) << c.i << "," << c.j;
        EXPECT_EQ(s.d.type, kStrCharacter);
    }
    // A missing string or descriptor is the empty string.
    Sub none = substr(nullptr, nullptr, 2, 1);
    EXPECT_TRUE(none.range);
    EXPECT_EQ(none.d.length, 0u);
    // Start 1 is one past the end of an empty string, hence in range.
    EXPECT_FALSE(substr(abc, nullptr, 1).range);
}

TEST(MiscellaneousBuiltins, SubstrBuildsTheAddressAndDescriptorOfEachStringType) {
    uint8_t s[64];
    std::memset(s, 'x', sizeof s);
    s[0] = 10;  // VARYING prefixes of 10
    s[1] = 0;
    uint8_t be[4] = {0, 10, 'A', 'B'};  // a byte-reversed prefix of 10
    // Bit positions add the descriptor's offset: 3 + 5 = 8 gives byte 1, bit 0. The varying bit
    // row ignores its offset 3: 9 bits past the two-byte prefix is byte 3, bit 1. Results take the
    // non-varying type and lose the prefix flag but keep kStrHost.
    struct Case { const void* x; StringDescriptor d; int32_t i, j; int32_t at; uint8_t type, offset, flags; } cases[] = {
        {s, desc(kStrCharacter, 9, 0, kStrHost), 3, 4, 2, kStrCharacter, 0, kStrHost},
        {s, desc(kStrCharVarying, 40, 0, kStrHost | kStrPrefixBigEndian), 1, 0, 2, kStrCharacter, 0, kStrHost},
        {s, desc(kStrCharVarying, 40), 3, 4, 4, kStrCharacter, 0, 0},
        {s, desc(kStrBit, 10, 3), 6, 4, 1, kStrBit, 0, 0},
        {s, desc(kStrBit, 20, 5), 2, 4, 0, kStrBit, 6, 0},
        {s, desc(kStrBitVarying, 80, 3), 10, 1, 3, kStrBit, 1, 0},
        {s, desc(kStrGraphic, 8), 3, 2, 4, kStrGraphic, 0, 0},
        {s, desc(kStrGraphicVarying, 20), 3, 2, 6, kStrGraphic, 0, 0},
    };
    for (const Case& c : cases) {
        Sub r = substr(c.x, &c.d, c.i, c.j);
        EXPECT_FALSE(r.range) << int(c.d.type);
        EXPECT_EQ(static_cast<const uint8_t*>(r.address) - static_cast<const uint8_t*>(c.x), c.at) << int(c.d.type);
        EXPECT_EQ(r.d.kind, kDescriptorString);
        EXPECT_EQ(r.d.type, c.type) << int(c.d.type);
        EXPECT_EQ(r.d.bit_offset, c.offset) << int(c.d.type);
        EXPECT_EQ(r.d.flags, c.flags) << int(c.d.type);
        EXPECT_EQ(int32_t(r.d.length), c.j) << int(c.d.type);
    }
    // LENGTH by the type: a byte-reversed prefix, a NUL-ended string (never past its descriptor's
    // length) and a zero-ended GRAPHIC one.
    StringDescriptor rev = desc(kStrCharVarying, 40, 0, kStrPrefixBigEndian);
    EXPECT_EQ(substr(be, &rev, 1).d.length, 10u);
    StringDescriptor nul = desc(kStrCharNul, 8);
    EXPECT_EQ(substr("AB\0CD", &nul, 1).d.length, 2u);
    EXPECT_EQ(substr("ABCDEFGHIJ", &nul, 1).d.length, 8u);
    StringDescriptor gnul = desc(kStrGraphicNul, 4);
    const uint8_t g[] = {0x82, 0xC1, 0x00, 0x41, 0, 0, 0x82, 0xC2};
    // The unit 00 41 has one zero byte and doesn't end the string.
    EXPECT_EQ(substr(g, &gnul, 1).d.length, 2u);
    EXPECT_TRUE(substr(g, &gnul, 4).range);
}

TEST(MiscellaneousBuiltins, AllocationCountsTheChainOfGenerations) {
    // Three generations, each a 16-byte header (the previous generation's data at 8) and data.
    alignas(4) uint8_t storage[3][32] = {};
    const uint8_t* previous = nullptr;
    for (auto& generation : storage) {
        // The link is a 32-bit address, so this layout presumes 32-bit pointers.
        uint32_t word = uint32_t(uintptr_t(previous));
        std::memcpy(generation + 8, &word, 4);
        previous = generation + 16;
    }
    EXPECT_EQ(_KVAPBALC(nullptr), 0);
    EXPECT_EQ(_KVAPBALC(storage[0] + 16), 1);
    EXPECT_EQ(_KVAPBALC(previous), 3);
}

TEST(MiscellaneousBuiltins, BinarySearchAndDescriptorSize) {
    const int32_t t[] = {1, 3, 5, 9};
    // The answer is the zero-based index of the first element not below the value, held to the
    // last index: 7 gives 3, and so does 10.
    struct Case { int32_t value; int32_t want; } cases[] = {{7, 3}, {5, 2}, {1, 0}, {9, 3}, {0, 0}, {10, 3}, {4, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(_KVAPBOIX(c.value, t, 4), c.want) << c.value;
    EXPECT_EQ(_KVAPBOIX(5, t, 0), 0);
    // In the first area, FE FF at byte 2 reads as a signed little-endian halfword, -2.
    const uint8_t area[8] = {12, 0, 0xFE, 0xFF, 0, 0, 0, 0}, other[8] = {2, 6, 0, 0, 0, 200, 0, 0};
    EXPECT_EQ(_KVAPBPSZ(area), -2);
    EXPECT_EQ(_KVAPBPSZ(other), 200);
}

}  // namespace
