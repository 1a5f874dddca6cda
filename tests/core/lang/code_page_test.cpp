// The built-in ASCII/EBCDIC converters: code page 037 where the table takes it from ISO 8859-1
// (Python's cp037 codec is the oracle), the seven places where it differs, and the permutation
// and inverse properties over all 256 byte values.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/lang/lang.h"
#include "lang_support.h"

namespace {

// cp037 of the ISO 8859-1 characters 0x00-0x7F, as Python's codecs give them.
std::vector<int> python_cp037_low_half() {
    const char* command =
        "python3 -c \"import sys; sys.stdout.write(' '.join('%d' % bytes([i]).decode('latin-1')"
        ".encode('cp037')[0] for i in range(128)))\"";
    FILE* p = popen(command, "r");
    std::vector<int> out;
    if (!p)
        return out;
    int v;
    while (std::fscanf(p, "%d", &v) == 1)
        out.push_back(v);
    pclose(p);
    return out;
}

class CodePage : public lang_test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        zar2_set_converters(nullptr, nullptr);
    }
};

uint8_t a2e(uint8_t c) {
    uint8_t out;
    _ZAR2CA2E(&out, &c, 1);
    return out;
}
uint8_t e2a(uint8_t c) {
    uint8_t out;
    _ZAR2CE2A(&out, &c, 1);
    return out;
}

TEST_F(CodePage, LowHalfIsCodePage037ExceptAtSevenPlaces) {
    std::vector<int> oracle = python_cp037_low_half();
    ASSERT_EQ(oracle.size(), 128u) << "python3 with the cp037 codec is needed";
    const std::map<int, int> exceptions = {{0x0F, 0x9F}, {0x14, 0xB6}, {0x15, 0xB5}, {0x5B, 0xAD},
                                           {0x5D, 0xBD}, {0x5E, 0x5F}, {0x7C, 0x6A}};
    int agreeing = 0;
    for (int i = 0; i < 128; ++i) {
        auto e = exceptions.find(i);
        int expected = e != exceptions.end() ? e->second : oracle[i];
        EXPECT_EQ(a2e(static_cast<uint8_t>(i)), expected) << "ASCII " << i;
        agreeing += e == exceptions.end();
    }
    EXPECT_EQ(agreeing, 121);
    // Spot values of the high half.
    EXPECT_EQ(a2e(0x80), 0x68);
    EXPECT_EQ(a2e(0xA9), 0x0F);
    EXPECT_EQ(a2e(0xFF), 0xFF);
}

TEST_F(CodePage, PermutationWithExactInverse) {
    std::set<int> images;
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        images.insert(a2e(c));
        EXPECT_EQ(e2a(a2e(c)), c) << i;
        EXPECT_EQ(a2e(e2a(c)), c) << i;
    }
    EXPECT_EQ(images.size(), 256u);
}

TEST_F(CodePage, ConvertsInPlaceAndThroughTheInstalledPair) {
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    _ZAR2CA2E(all, all, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(all[i], a2e(static_cast<uint8_t>(i)));
    _ZAR2CE2A(all, all, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(all[i], i);

    static int calls = 0;
    zar2_set_converters([](void* t, const void*, uint32_t n) { ++calls; std::memset(t, 'E', n); }, nullptr);
    uint8_t out[3];
    _ZAR2CA2E(out, "abc", 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out[2], 'E');
    EXPECT_EQ(e2a(0xC1), 'A');   // the other direction stays built in
    zar2_set_converters(nullptr, nullptr);
}

}  // namespace
