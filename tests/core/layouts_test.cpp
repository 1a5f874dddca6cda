// The fixed layouts against independent byte images, and the token table against its source list.
#include <gtest/gtest.h>

#include <cstring>

#include "core/internal.h"
#include "rt/descriptors.h"

namespace {

// Pins the binary form of the condition tokens and the shared control blocks. This helper writes
// memory as hex in address order, so multi-byte numbers appear low byte first and whole 12-byte
// tokens can be compared with literals. The other tests check index names, fields common to the
// table's entries, and block sizes; a changed field type, order or packing has to be matched here.
std::string bytes(const void* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<const uint8_t*>(p)[i]);
        s += buf;
    }
    return s;
}

TEST(ConditionTokenTable, EntriesAreByteExact) {
    // Images computed independently: struct.pack('<hhB3sI', severity, number, flags, b'ZAR', 0).
    struct Case { int index; const char* image; } cases[] = {
        {0, "000000000000000000000000"},
        {7, "03006600595A415200000000"},    // ZAR0102S
        {48, "0300CC01595A415200000000"},   // ZAR0460S
        {102, "0400ED0D615A415200000000"},  // ZAR3565C
        {116, "0400E30C615A415200000000"},  // ZAR3299C
        {182, "01002A02495A415200000000"},  // ZAR0554W
        {311, "00000100415A415200000000"},  // ZAR0001I
        {339, "0300E609595A415200000000"},  // ZAR2534S
    };
    // Entry 48 reads as severity 3, then CC01 for 0x01CC = 460, flags 59, the letters ZAR and four
    // zero bytes.
    for (const Case& c : cases)
        EXPECT_EQ(bytes(&_ZARCTVAL[c.index], 12), c.image) << "entry " << c.index;
}

TEST(ConditionTokenTable, IndexNamesMatchTheirMessages) {
    EXPECT_EQ(_ZARCTVAL[ctv::ZAR3565].value2, 3565);
    EXPECT_EQ(_ZARCTVAL[ctv::ZAR0803].value2, 803);
    EXPECT_EQ(ctv::ZAR0803, 54);
    EXPECT_EQ(ctv::ZAR3952, 113);
    EXPECT_EQ(ctv::kCount, 340);
    // Starts at 1 because entry 0 is all zeros and has no facility.
    for (int i = 1; i < ctv::kCount; ++i) {
        const ConditionToken& t = _ZARCTVAL[i];
        // The severity is held twice and must agree: flags 0x59 are 01 011 001 in binary, that is
        // case 1, severity 3, control 1.
        EXPECT_EQ(t.value1, t.severity()) << i;
        EXPECT_EQ(t.token_case(), 1) << i;
        EXPECT_EQ(t.control(), 1) << i;
        EXPECT_EQ(std::memcmp(t.facility, "ZAR", 3), 0) << i;
    }
}

TEST(Layouts, SizesOfTheSharedBlocks) {
    EXPECT_EQ(sizeof(ThreadControlBlock), 728u);
    EXPECT_EQ(sizeof(MemberBlock), 48u);
    EXPECT_EQ(sizeof(Vokdata), 3076u);
    EXPECT_EQ(sizeof(ZarCxit), 36u);
    EXPECT_EQ(sizeof(StringDescriptor), 8u);
    EXPECT_EQ(sizeof(ArithDescriptor), 4u);
    // Four bytes are compared, so the terminating NUL counts too.
    EXPECT_EQ(std::memcmp(VOKDATA.core_member_id, "ZAR", 4), 0);
}

}  // namespace
