// The array reductions that convert their elements first: numeric pictures, PROD of fixed
// elements into a float result, and bit and character strings, in both character sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtins/array_support.h"
#include "convert/decimal_support.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

using arraytest::Descriptor;
using dectest::hex;
using dectest::packed;
using dectest::Raised;
using dectest::RaiseRecorder;

namespace {

std::vector<uint8_t> picture(const char* text) {
    uint8_t d[64] = {};
    _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
    return std::vector<uint8_t>(d, d + 8 + d[4]);
}

std::string cp037_digits(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == ' ' ? char(0x40) : c == '-' ? char(0x60) : char(0xF0 + (c - '0'));
    return out;
}

TEST(StringArrays, CharacterAndBitElements) {
    const uint8_t nc = 0;
    const ArithDescriptor d5{1, 0, 5, 128};
    for (bool host : {false, true}) {
        std::string text = std::string(" 12") + "-3 " + "4  ";
        if (host)
            text = cp037_digits(text);
        const StringDescriptor ed{2, kStrCharacter, 0, uint8_t(host ? kStrHost : 0), 3};
        Descriptor d(3, {{1, 3, 3}}, &ed, sizeof ed);
        std::vector<uint8_t> t(3);
        RaiseRecorder rec;
        (host ? _KVAPASSB : _KVAPASSA)(text.data(), d.get(), nullptr, t.data(), &d5, &nc);
        EXPECT_EQ(hex(t), hex(packed("13", 5))) << host;
        (host ? _KVAPAPSB : _KVAPAPSA)(text.data(), d.get(), nullptr, t.data(), &d5, &nc);
        EXPECT_EQ(hex(t), hex(packed("-144", 5))) << host;
        EXPECT_TRUE(rec.raised().empty());
    }
    // EBCDIC 123 and 007 through the host twin: 130.
    const char ebcdic[] = "\xF1\xF2\xF3\xF0\xF0\xF7";
    const StringDescriptor ed3{2, kStrCharacter, 0, kStrHost, 3};
    Descriptor d2(3, {{1, 2, 3}}, &ed3, sizeof ed3);
    std::vector<uint8_t> t(3);
    _KVAPASSB(ebcdic, d2.get(), nullptr, t.data(), &d5, &nc);
    EXPECT_EQ(hex(t), hex(packed("130", 5)));
    // '101'B + '11'B as BIT VARYING(3) elements into FIXED BINARY(31): 8.
    const uint8_t bits[] = {3, 0, 0xA0, 2, 0, 0xC0};
    const StringDescriptor bed{2, kStrBitVarying, 0, 0, 3};
    Descriptor bd(3, {{1, 2, 3}}, &bed, sizeof bed);
    const ArithDescriptor b31{0, kArithLong, 31, 128};
    int32_t r = 0;
    _KVAPASSA(bits, bd.get(), nullptr, &r, &b31, &nc);
    EXPECT_EQ(r, 8);
    _KVAPAPSA(bits, bd.get(), nullptr, &r, &b31, &nc);
    EXPECT_EQ(r, 15);
}

TEST(StringArrays, ProdEndsAtAZeroInTheFirstRow) {
    // A 2 x 2 section: row 1 holds '0', row 2 a text that is no number and is never converted.
    const std::string text = std::string("2") + "0" + "A" + "B";
    const StringDescriptor ed{2, kStrCharacter, 0, 0, 1};
    Descriptor d(1, {{1, 2, 2}, {1, 2, 1}}, &ed, sizeof ed);
    const ArithDescriptor d5{1, 0, 5, 128};
    const uint8_t nc = 1;
    std::vector<uint8_t> t(3, 0xFF);
    RaiseRecorder rec;
    _KVAPAPSA(text.data(), d.get(), nullptr, t.data(), &d5, &nc);
    EXPECT_TRUE(rec.raised().empty());
    EXPECT_EQ(hex(t), hex(packed("0", 5)));
}

TEST(PictureArrays, FixedAndFloatPictures) {
    const uint8_t nc = 0;
    // PROD of PIC'99' '02', '00', 'AB': 0, and 'AB' is never converted.
    const auto p99 = picture("99");
    const char images[] = "0200AB";
    Descriptor d(2, {{1, 3, 2}});
    const ArithDescriptor d5{1, 0, 5, 128};
    std::vector<uint8_t> t(3, 0xFF);
    RaiseRecorder rec;
    _KVAPAPPX(images, d.get(), p99.data(), t.data(), &d5, &nc);
    EXPECT_TRUE(rec.raised().empty());
    EXPECT_EQ(hex(t), hex(packed("0", 5)));
    // SUM of PIC'999V99' into FIXED DECIMAL(7,2): the scale kept.
    const auto p5 = picture("999V99");
    for (bool host : {false, true}) {
        std::string v = std::string("12345") + "00150" + "99999";
        if (host)
            v = cp037_digits(v);
        Descriptor d3(5, {{1, 3, 5}});
        const ArithDescriptor d72{1, 0, 7, 130};
        std::vector<uint8_t> s(4);
        (host ? _KVAPASPY : _KVAPASPX)(v.data(), d3.get(), p5.data(), s.data(), &d72, &nc);
        EXPECT_EQ(hex(s), hex(packed("112494", 7))) << host;
    }
    // Float pictures: SUM and PROD into a long result; the PROD stops at the zero.
    const auto pf = picture("99V9E9");
    const char fimages[] = "125E0" "000E0" "AAAAA";
    Descriptor fd(5, {{1, 3, 5}});
    const ArithDescriptor dl{2, kArithLong, 53, 128};
    double r = -1;
    _KVAPAPPF(fimages, fd.get(), pf.data(), &r, &dl, &nc);
    EXPECT_EQ(r, 0.0);
    EXPECT_TRUE(rec.raised().empty());
    Descriptor fd2(5, {{1, 2, 5}});
    _KVAPASPF(fimages, fd2.get(), pf.data(), &r, &dl, &nc);
    EXPECT_EQ(r, 12.5);
}

TEST(ProdToFloat, FixedElementsMultiplyInTheResultsFormat) {
    const uint8_t nc = 0;
    // FIXED DECIMAL(5,2) 1.50 x 2.00 into FLOAT long: 3.0.
    auto data = packed("150", 5);
    auto two = packed("200", 5);
    data.insert(data.end(), two.begin(), two.end());
    Descriptor d(3, {{1, 2, 3}});
    const ArithDescriptor ed{1, 0, 5, 130}, dl{2, kArithLong, 53, 128}, ds{2, 0, 21, 128};
    double r = 0;
    _KVAPAPQA(data.data(), d.get(), &ed, &r, &dl, &nc);
    EXPECT_EQ(r, 3.0);
    _KVAPAPQB(data.data(), d.get(), &ed, &r, &dl, &nc);
    EXPECT_EQ(r, 3.0);
    // FIXED BINARY(15,1) elements 3 (1.5) and 5 (2.5) into FLOAT short: 3.75.
    const int16_t bin[] = {3, 5};
    const ArithDescriptor b15{0, 0, 15, 129};
    Descriptor bd(2, {{1, 2, 2}});
    float f = 0;
    _KVAPAPQA(bin, bd.get(), &b15, &f, &ds, &nc);
    EXPECT_EQ(f, 3.75f);
}

}  // namespace
