// Case tables of the conversion package: text to FIXED DECIMAL, FIXED BINARY and FLOAT (with
// complex texts, binary constants, SIZE, OVERFLOW and CONVERSION), the CONVERSION retry, list
// form, F and E format text, hexadecimal floating point byte images, and host = cp037(native).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

#include "convert_support.h"
#include "rt/x87.h"

using namespace convtest;
using plrt::convert::PliConditionBlock;

// Takes the arguments of _KVAPCCAA in the same order. The restart test expects 1 back, meaning
// that EBX, ESI and EDI kept their values across a conversion that was restarted midway.
extern "C" int convert_retry_caller(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);
namespace plrt::convert {
// Declared here by hand, so a change to its parameter types must be repeated on this line or the
// test no longer links.
void list_item_text(const void* source, const void* type, char* target, uint32_t width, bool host);
}

namespace {

// Bytes are printed in memory order, two uppercase digits each. A little-endian number therefore
// reads backwards: the double 0x7FEFFFFFFFFFFFFF appears as FFFFFFFFFFFFEF7F.
std::string hex(const void* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", static_cast<const uint8_t*>(p)[i]);
        s += b;
    }
    return s;
}

// Converts the text to FIXED DECIMAL(p,q) and returns the packed bytes in hexadecimal. The
// conditions are copied out while the local Recorder is still alive.
std::string to_decimal(const std::string& text, int p, int q, std::vector<Raised>* conds = nullptr) {
    Recorder r;
    uint8_t target[20] = {};
    // The descriptor holds the scale factor plus 128, so q = 2 is stored as 130 and q = -2 as 126.
    const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)};
    const StringDescriptor sd = chars(uint32_t(text.size()));
    _KVAPCCAA(text.data(), kCharType, &sd, target, &d);
    if (conds)
        *conds = raised();
    // Packed decimal needs p digits and a sign nibble, which is p/2+1 bytes. An even p leaves a
    // leading zero nibble: 1234 with p = 4 prints as 01234C.
    return hex(target, p / 2 + 1);
}

TEST(ConvertText, CharacterToFixedDecimal) {
    // Excess fraction digits are cut, not rounded: 999.999 gives 99999C, and -0.004 becomes a zero
    // with a plus sign. Lost high-order digits raise SIZE: 1234.5 at scale 2 is 123450, which
    // keeps only 23450. A sign after the number works as an exponent without its E, so 1.5+3 is
    // 1500.
    struct Case { const char* text; int p, q; const char* packed; bool size; } cases[] = {
        {"  12.5  ", 5, 2, "01250C", false}, {"1234.5", 5, 2, "23450C", true}, {"-0.004", 5, 2, "00000C", false},
        {"999.999", 5, 2, "99999C", false}, {"12345E-1", 4, 0, "01234C", false}, {"5E4", 4, 0, "00000C", true},
        {"-12.5", 5, 2, "01250D", false}, {"", 3, 0, "000C", false}, {"1.5+3", 5, 0, "01500C", false},
        {"-.5", 3, 1, "005D", false}, {"0.0012", 7, 6, "0001200C", false},
    };
    for (const Case& c : cases) {
        std::vector<Raised> conds;
        EXPECT_EQ(to_decimal(c.text, c.p, c.q, &conds), c.packed) << c.text;
        // Only the first recorded condition is looked at, and the index is guarded because most
        // cases record none.
        EXPECT_EQ(!conds.empty() && conds[0].code == plrt::kCondSize, c.size) << c.text;
    }
}

TEST(ConvertText, ScannerFailuresPointAtTheCharacter) {
    // The offset counts from zero. A text that ends too early reports its last character, as 1E+
    // does with 2, while a fifth exponent digit is itself the offender: in 1E12345 that is the 5
    // at offset 6.
    struct Case { const char* text; int at; } cases[] = {
        {"1E", 1}, {"1E+", 2}, {"1E12345", 6}, {"E5", 0}, {"+", 0}, {"-", 0}, {".", 0}, {"1 2", 1}, {"12X4", 2},
    };
    for (const Case& c : cases) {
        Recorder r;
        // The check below compares addresses, so the buffer handed to the conversion must be the
        // very one the expected pointer is computed from.
        std::string text = c.text;
        uint8_t target[4];
        const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 5, 128};
        const StringDescriptor sd = chars(uint32_t(text.size()));
        _KVAPCCAA(text.data(), kCharType, &sd, target, &d);
        // A fatal assertion, because the lines after it index the first recorded condition.
        ASSERT_FALSE(raised().empty()) << c.text;
        EXPECT_EQ(raised()[0].code, plrt::kCondConversion);
        EXPECT_EQ(raised()[0].subcode, 12);
        PliConditionBlock* b = plrt::convert::current_condition_block();
        // ONCHAR must point into the caller's source text itself, not into a copy; the repair test
        // further down depends on this.
        EXPECT_EQ(static_cast<const char*>(plrt::convert::on_string(b, plrt::convert::kOnChar).address), text.data() + c.at) << c.text;
        EXPECT_EQ(b->conversion_context & 0x80, 0) << "the entry's end clears its hold";
    }
}

TEST(ConvertText, AllBlankAndFieldsRaiseTheirSubcodes) {
    Recorder r;
    uint8_t target[4];
    const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 5, 128};
    const StringDescriptor sd = chars(3);
    // Three blanks are an error here, whereas a text of length zero converts quietly to zero, as
    // the binary constants test shows.
    _KVAPCCAA("   ", kCharType, &sd, target, &d);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].subcode, 12);  // ONCODE 612
    // An all-blank E field: 6; an all-blank F field is zero.
    const uint8_t e_item[6] = {0x50, 0x08, 4, 0, 2, 3}, f_item[6] = {0x50, 0x00, 4, 0, 2, 128};
    uint8_t out[40];
    int32_t len, exp;
    // Conditions pile up under one Recorder, so the list is emptied before each conversion that is
    // judged by its count.
    raised().clear();
    KVAPCCV(reinterpret_cast<const uint8_t*>("    "), e_item, &sd, out, &len, &exp, 31);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].subcode, 6);
    raised().clear();
    KVAPCCV(reinterpret_cast<const uint8_t*>("    "), f_item, &sd, out, &len, &exp, 31);
    EXPECT_TRUE(raised().empty());
    // The digits are taken by the returned length, since nothing here relies on a terminating
    // null.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "0");
    // F(5,2) '12345' gives exponent -2, with scale factor 3 +1; E(6,2) '123.45E1' exponent 1.
    const uint8_t f52[6] = {0x50, 0, 5, 0, 2, 128}, f52s3[6] = {0x50, 0, 5, 0, 2, 131}, e62[6] = {0x50, 8, 8, 0, 2, 3};
    KVAPCCV(reinterpret_cast<const uint8_t*>("12345"), f52, &sd, out, &len, &exp, 31);
    EXPECT_EQ(exp, -2);
    KVAPCCV(reinterpret_cast<const uint8_t*>("12345"), f52s3, &sd, out, &len, &exp, 31);
    EXPECT_EQ(exp, 1);
    // A point written in the field overrides the two implied decimals: the text keeps 123.45 and
    // the exponent is just the 1 after the E.
    KVAPCCV(reinterpret_cast<const uint8_t*>("123.45E1"), e62, &sd, out, &len, &exp, 31);
    EXPECT_EQ(exp, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "123.45");
}

TEST(ConvertText, ComplexTextsAndBinaryConstants) {
    Recorder r;
    auto run = [](const char* text, void* target, const ArithDescriptor& d) {
        const StringDescriptor sd = chars(uint32_t(std::strlen(text)));
        _KVAPCCAA(text, kCharType, &sd, target, &d);
    };
    uint8_t dec[4];
    // A complex target is two consecutive parts of the same precision. With three digits each part
    // takes two bytes, the real one first.
    const ArithDescriptor cdec{kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 128};
    run("1+2I", dec, cdec);
    EXPECT_EQ(hex(dec, 4), "001C002C");
    // The first plus belongs to the exponent and only the second starts the imaginary part, so the
    // result is 100 and 3.
    run("1E+2+3I", dec, cdec);
    EXPECT_EQ(hex(dec, 4), "100C003C");
    run("5", dec, cdec);
    EXPECT_EQ(hex(dec, 4), "005C000C");
    // The targets are preset to values no case expects, so that a part which must become zero is
    // seen to be written.
    double z[2] = {7, 7};
    const ArithDescriptor clong{kTypeFloat, kArithLong | kArithComplex, 53, 128};
    run("-3.5I", z, clong);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(z[1], -3.5);
    int16_t bin[2] = {9, 9};
    const ArithDescriptor fb15{kTypeFixedBinary, 0, 15, 128}, cfb15{kTypeFixedBinary, kArithComplex, 15, 128};
    // A purely imaginary text has a real part of zero, and that is all a real target receives.
    run("2I", bin, fb15);
    EXPECT_EQ(bin[0], 0);
    run("101B", bin, fb15);
    EXPECT_EQ(bin[0], 5);
    // Each part carries its own B: 101B is 5 and 11BI is 3 in the imaginary part.
    run("101B+11BI", bin, cfb15);
    EXPECT_EQ(bin[0], 5);
    EXPECT_EQ(bin[1], 3);
    bin[0] = 9;
    run("", bin, fb15);
    EXPECT_EQ(bin[0], 0);
    const ArithDescriptor dlong{kTypeFloat, kArithLong, 53, 128};
    // Binary digits after the point count as halves, quarters and so on, so 1.1B is 1 + 1/2.
    run("1.1B", z, dlong);
    EXPECT_EQ(z[0], 1.5);
    EXPECT_TRUE(raised().empty());
}

TEST(ConvertText, SizeAndOverflow) {
    Recorder r;
    int32_t b31;
    const ArithDescriptor fb31{kTypeFixedBinary, kArithLong, 31, 128};
    const StringDescriptor sd22 = chars(22);
    // Twenty-two digits are far above 2147483647, the largest 31-bit value. Only the condition is
    // checked, not what is left in the target.
    _KVAPCCAA("1234567890123456789012", kCharType, &sd22, &b31, &fb31);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondSize);
    // Overflow stores the largest finite double with the sign of the text and raises OVERFLOW. A
    // number too small for the format becomes plain zero without that condition.
    struct Case { const char* text; const char* image; bool overflow; } cases[] = {
        {"1E5000", "FFFFFFFFFFFFEF7F", true}, {"-1E5000", "FFFFFFFFFFFFEFFF", true}, {"1E-5000", "0000000000000000", false},
    };
    const ArithDescriptor dlong{kTypeFloat, kArithLong, 53, 128};
    for (const Case& c : cases) {
        raised().clear();
        double v;
        const StringDescriptor sd = chars(uint32_t(std::strlen(c.text)));
        _KVAPCCAA(c.text, kCharType, &sd, &v, &dlong);
        EXPECT_EQ(hex(&v, 8), c.image) << c.text;
        EXPECT_EQ(!raised().empty() && raised()[0].code == plrt::kCondOverflow, c.overflow) << c.text;
    }
}

// The CONVERSION ON-unit stand-in: checks the ON strings, repairs ONCHAR and restarts.
int g_restarts = 0;
// Runs as the Recorder's handler. It records first, so that the test can still inspect the
// condition afterwards, and leaves everything except CONVERSION alone.
void repair_onchar(uint8_t code, uint8_t family, uint8_t subcode) {
    record(code, family, subcode);
    PliConditionBlock* b = plrt::convert::current_condition_block();
    if (code != plrt::kCondConversion)
        return;
    const auto& src = plrt::convert::on_string(b, plrt::convert::kOnSource);
    const auto& ch = plrt::convert::on_string(b, plrt::convert::kOnChar);
    // ONSOURCE covers the whole text while ONCHAR is the single character in error.
    EXPECT_EQ(std::string(static_cast<const char*>(src.address), src.descriptor.length), "12X4");
    EXPECT_EQ(ch.descriptor.length, 1u);
    EXPECT_EQ(*static_cast<const char*>(ch.address), 'X');
    EXPECT_EQ(b->valid_strings & 0x60, 0x60);
    *const_cast<char*>(static_cast<const char*>(ch.address)) = '3';
    // The character was changed through a pointer, so the flag that an assignment to ONCHAR would
    // leave must be set by hand. Without it conversion_retry_requested answers false.
    b->assigned |= plrt::convert::kAssignedOnChar;
    // Counted before the restart is requested. A final count of 1 shows that the repaired text
    // went through without raising again.
    ++g_restarts;
    ASSERT_TRUE(plrt::convert::conversion_retry_requested(b));
    plrt::convert::restart_conversion(b);
}

TEST(ConvertText, ConversionRepairedThroughOncharRestarts) {
    Recorder r(repair_onchar);
    g_restarts = 0;
    // A writable array is required, because the handler stores the corrected character in this
    // text: 12X4 becomes 1234.
    char text[] = "12X4";
    int32_t value = 0;
    const ArithDescriptor fb31{kTypeFixedBinary, kArithLong, 31, 128};
    const StringDescriptor sd = chars(4);
    EXPECT_EQ(convert_retry_caller(text, kCharType, &sd, &value, &fb31), 1) << "EBX, ESI, EDI intact";
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(g_restarts, 1);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].family, 5);
    EXPECT_EQ(raised()[0].subcode, 12);
    PliConditionBlock* b = plrt::convert::current_condition_block();
    // Once the conversion has succeeded, the ON strings of the finished condition must no longer
    // be marked valid.
    EXPECT_EQ(b->valid_strings & 0x64, 0);
    EXPECT_EQ(b->pending_conversion, 0xFF);
}

// The buffer starts as question marks, so any position the list form fails to fill shows up in the
// comparison.
std::string list_text(const void* value, const ArithDescriptor& d, uint32_t width, bool host = false) {
    std::string out(width, '?');
    plrt::convert::list_item_text(value, &d, out.data(), width, host);
    return out;
}

// The list form of FIXED BINARY integers, which LIST output lays without the general conversion,
// is the text of the general conversion entry into the same width: every precision, signed and
// unsigned, either byte order, the ends of each range and random values between.
TEST(ConvertOutput, IntegerListFormIsTheGeneralConversionsText) {
    Recorder r;
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 rng(31);
    struct Form {
        uint8_t flags;
        // Short storage holds up to 15 bits signed or 16 unsigned; higher precisions need
        // kArithLong. Each row spans the precisions that belong to its flags.
        int first_precision, last_precision;
    } forms[] = {{0, 1, 15}, {kArithLong, 16, 31}, {kArithUnsigned, 1, 16}, {kArithUnsigned | kArithLong, 17, 32},
                 {kArithHost, 1, 15}, {kArithHost | kArithLong, 16, 31}};
    for (const Form& form : forms) {
        for (int p = form.first_precision; p <= form.last_precision; ++p) {
            const ArithDescriptor d{kTypeFixedBinary, form.flags, uint8_t(p), 128};
            const bool u = form.flags & kArithUnsigned;
            // For p = 15 the range is -32768 to 32767, and unsigned forms start at 0. The shift is
            // done in 64 bits because p reaches 32.
            const int64_t high = (int64_t(1) << p) - 1, low = u ? 0 : -high - 1;
            std::vector<int64_t> values = {0, 1, -1, high, low, high - 1, low + 1, 9, 10, 99, 100, -10, -100};
            for (int i = 0; i < 200; ++i)
                values.push_back(low + int64_t(rng() % uint64_t(high - low + 1)));
            const uint32_t width = uint32_t(plrt::convert::decimal_digits_of_binary(p) + 4);
            const StringDescriptor sd = chars(width);
            for (int64_t v : values) {
                // The fixed values do not suit every form: with p = 1 the signed range is -2 to 1,
                // so 9 and 100 are skipped.
                if (v < low || v > high)
                    continue;
                uint8_t storage[4] = {};
                // The library lays out the value by the descriptor, so the test needs no knowledge
                // of storage size or byte order.
                plrt::convert::write_fixed_binary(storage, &d, v);
                std::string general(width, '?');
                _KVAPCNC(storage, &d, general.data(), kCharType, &sd);
                EXPECT_EQ(list_text(storage, d, width), general) << "precision " << p << " flags " << int(form.flags)
                                                                 << " value " << v;
            }
        }
    }
    EXPECT_TRUE(raised().empty());
}

TEST(ConvertOutput, ListForms) {
    Recorder r;
    const uint8_t dec5[3] = {0x12, 0x34, 0x5C};
    EXPECT_EQ(list_text(dec5, {kTypeFixedDecimal, kArithDecimal, 5, 128}, 8), "   12345");
    // These bytes are -150, which scale factor 2 turns into -1.50.
    const uint8_t m150[3] = {0x00, 0x15, 0x0D};
    EXPECT_EQ(list_text(m150, {kTypeFixedDecimal, kArithDecimal, 5, 130}, 8), "   -1.50");
    // The number is right-aligned in the eight positions its precision calls for, and extra width
    // is filled with blanks on the right.
    EXPECT_EQ(list_text(m150, {kTypeFixedDecimal, kArithDecimal, 5, 130}, 10), "   -1.50  ");
    const int32_t m7 = -7;
    EXPECT_EQ(list_text(&m7, {kTypeFixedBinary, kArithLong, 31, 128}, 14), "            -7");
    const float f15 = 1.5f;
    EXPECT_EQ(list_text(&f15, {kTypeFloat, kArithDecimal, 6, 128}, 14), " 1.50000E+0000");
    const uint8_t z[4] = {0x01, 0x5C, 0x02, 0x5C};  // FIXED DEC(3,1) 1.5+2.5I
    EXPECT_EQ(list_text(z, {kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 129}, 13), "   1.5+2.5I  ");
    // A packed zero keeps its minus sign in the list form, while the floating-point negative zero
    // below prints without one.
    const uint8_t neg_zero[3] = {0x00, 0x00, 0x0D};
    EXPECT_EQ(list_text(neg_zero, {kTypeFixedDecimal, kArithDecimal, 5, 130}, 8), "   -0.00");
    const float fz = -0.0f;
    EXPECT_EQ(list_text(&fz, {kTypeFloat, kArithDecimal, 6, 128}, 14), " 0.00000E+0000");
    EXPECT_TRUE(raised().empty());
    const StringDescriptor c4 = chars(4);
    char small[4];
    const ArithDescriptor d150{kTypeFixedDecimal, kArithDecimal, 5, 130};
    // The full text needs eight characters. A target of four keeps the leftmost ones, here three
    // blanks and the sign, and raises STRINGSIZE.
    _KVAPCACA(m150, &d150, small, kCharType, &c4);
    EXPECT_EQ(std::string(small, 4), "   -");
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondStringSize);
    // The scale-factor forms.
    const uint8_t d123[2] = {0x12, 0x3C};
    // The stored 126 means scale factor -2, that is 123 times 100, and is written as F+2.
    EXPECT_EQ(list_text(d123, {kTypeFixedDecimal, kArithDecimal, 3, 126}, 7), " 123F+2");
}

std::string format_text(const void* value, const ArithDescriptor& d, FormatItem item, std::vector<Raised>* conds = nullptr) {
    Recorder r;
    // The cases expect number signs for a value that does not fit its field. At least one
    // character is kept so that a width of zero still gives a usable buffer.
    std::string out(item.width > 0 ? item.width : 1, '#');
    const StringDescriptor sd = chars(uint32_t(out.size()));
    _KVAPCACA(value, &d, out.data(), &item, &sd);
    if (conds)
        *conds = raised();
    return out;
}

TEST(ConvertOutput, FFormat) {
    // F output rounds half up on the magnitude: 2.675 gives 2.68 and -0.7 gives -1. A negative
    // value rounded to zero keeps its sign. The item's scale factor multiplies first, so 1.5 with
    // 130 prints 150.00. 999.996 rounds to 1000.00, seven characters for a field of six.
    struct Case { const char* packed; int p, q; FormatItem item; const char* text; } cases[] = {
        {"0314159C", 7, 5, {0x50, 0, 6, 2, 128}, "  3.14"}, {"02675C", 4, 3, {0x50, 0, 6, 2, 128}, "  2.68"},
        {"004D", 3, 3, {0x50, 0, 6, 2, 128}, " -0.00"}, {"3D", 1, 1, {0x50, 0, 3, 0, 128}, " -0"},
        {"7D", 1, 1, {0x50, 0, 3, 0, 128}, " -1"}, {"015C", 3, 1, {0x50, 0, 8, 2, 130}, "  150.00"},
        {"0999996C", 7, 3, {0x50, 0, 6, 2, 128}, "######"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v;
        // Each pair of hexadecimal digits becomes one packed byte.
        for (size_t i = 0; i < std::strlen(c.packed); i += 2)
            v.push_back(uint8_t(std::stoi(std::string(c.packed + i, 2), nullptr, 16)));
        std::vector<Raised> conds;
        EXPECT_EQ(format_text(v.data(), {kTypeFixedDecimal, kArithDecimal, uint8_t(c.p), uint8_t(c.q + 128)}, c.item, &conds), c.text) << c.packed;
        EXPECT_EQ(conds.size(), std::string(c.text) == "######" ? 1u : 0u) << c.packed;
    }
}

TEST(ConvertOutput, EFormatRoundsHalfUpOnTheMagnitude) {
    const ArithDescriptor dlong{kTypeFloat, kArithLong, 53, 128};
    // The last three numbers of an item are width, decimals and significant digits. 12345 fills
    // ten positions exactly, so -12345 no longer fits. With as many decimals as digits, 5 prints
    // as 0.500E+0001. Rounding may carry into the exponent: 9.6 to one digit is 1E+0001.
    struct Case { double v; FormatItem item; const char* text; } cases[] = {
        {12345, {0x50, 8, 10, 2, 3}, "1.23E+0004"}, {-0.012345, {0x50, 8, 11, 2, 3}, "-1.23E-0002"},
        {-12345, {0x50, 8, 10, 2, 3}, "##########"}, {5, {0x50, 8, 11, 3, 3}, "0.500E+0001"},
        {9.6, {0x50, 8, 7, 0, 1}, "1E+0001"}, {0, {0x50, 8, 11, 2, 2}, " 0.00E+0000"},
        {0, {0x50, 8, 8, 0, 1}, " 0E+0000"},
        {1e-25, {0x50, 8, 10, 2, 3}, "1.00E-0025"},     // scale 55: no forced round-up
        {1.234e-25, {0x50, 8, 10, 2, 3}, "1.23E-0025"},
        {9.996e51, {0x50, 8, 10, 2, 3}, "1.00E+0052"},  // scale -21: rounded like any other
        {1.2345e51, {0x50, 8, 10, 2, 3}, "1.23E+0051"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_text(&c.v, dlong, c.item), c.text) << c.v;
    std::vector<Raised> conds;
    const double one = 1;
    // Two decimals with only one significant digit is an impossible item, which raises ERROR
    // instead of producing text.
    format_text(&one, dlong, {0x50, 8, 10, 2, 1}, &conds);
    ASSERT_FALSE(conds.empty());
    EXPECT_EQ(conds[0].code, plrt::kCondError);
    EXPECT_EQ(conds[0].family, 247);
}

TEST(ConvertFloat, HexadecimalByteImages) {
    const ArithDescriptor dlong{kTypeFloat, kArithLong, 53, 128}, hshort{kTypeFloat, kArithHost, 21, 128},
        hlong{kTypeFloat, kArithHost | kArithLong, 53, 128}, hext{kTypeFloat, kArithHost | kArithLong | kArithExtended, 64, 128};
    // The first byte is the sign bit and a power of 16 plus 64: 100 is hexadecimal 64, hence
    // 42640000. The short images match rounding to 24 bits first and then cutting to six
    // hexadecimal digits: 0.1 becomes 0.199999A and keeps 199999. Zero of either sign, and 1e-80,
    // which is below the range, give 40 followed by zeros.
    struct Case { double v; const ArithDescriptor* d; int n; const char* image; } cases[] = {
        {1.0, &hshort, 4, "41100000"}, {-1.0, &hshort, 4, "C1100000"}, {100.0, &hshort, 4, "42640000"},
        {0.1, &hshort, 4, "40199999"}, {0.05, &hshort, 4, "3FCCCCCD"}, {0.001, &hshort, 4, "3E418937"},
        {15.999999999, &hshort, 4, "42100000"}, {0.0, &hshort, 4, "40000000"}, {-0.0, &hshort, 4, "40000000"},
        {0.1, &hlong, 8, "401999999999999A"}, {1.0, &hext, 16, "41100000000000003300000000000000"},
        {1e-80, &hlong, 8, "4000000000000000"},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        _KVAPCYFF(&c.v, &dlong, out, c.d);
        EXPECT_EQ(hex(out, c.n), c.image) << c.v;
    }
    const uint8_t neg_long[8] = {0xC1, 0x10, 0, 0, 0, 0, 0, 0}, pos_low[8] = {0x05, 0x10, 0, 0, 0, 0, 0, 0};
    uint8_t ext[16];
    _KVAPCYFF(neg_long, &hlong, ext, &hext);
    // The low half of an extended number repeats the sign and has an exponent byte 14 lower: C1
    // becomes B3.
    EXPECT_EQ(ext[8], 0xB3);
    _KVAPCYFF(pos_low, &hlong, ext, &hext);
    // The subtraction wraps within seven bits: 5 - 14 is -9, which is 119 or hexadecimal 77, and
    // the sign bit stays clear.
    EXPECT_EQ(ext[8], 0x77);
    const uint8_t big[4] = {0x7F, 0xFF, 0xFF, 0xFF};
    double v;
    _KVAPCYFF(big, &hshort, &v, &dlong);
    // The largest short value is just under 16 to the power 63, well within the range of a double.
    EXPECT_NEAR(v, 7.237e75, 1e72);
    const uint8_t neg_zero[4] = {0x80, 0, 0, 0};
    _KVAPCYFF(neg_zero, &hshort, &v, &dlong);
    EXPECT_TRUE(std::signbit(v) && v == 0);
}

// Every host entry's output is Python's cp037 encoding of its native twin's output.
TEST(ConvertFamilies, HostOutputIsCp037OfNative) {
    Recorder r;
    // The process id keeps test processes running at the same time from sharing one file.
    const std::string path = std::string(RT_BINARY_DIR) + "/convert_cp037." + std::to_string(getpid()) + ".txt";
    std::ofstream f(path);
    // Runs one value through the native and the host entry with the same type and width, and
    // writes both results as one line of two hexadecimal words for the script to compare.
    auto both = [&](const void* v, ArithDescriptor d, uint32_t width, const void* type) {
        std::string n(width, '\0'), h(width, '\0');
        const StringDescriptor sd = chars(width);
        _KVAPCACA(v, &d, n.data(), type, &sd);
        _KVAPHACA(v, &d, h.data(), type, &sd);
        if (d.flags & kArithComplex) {  // the host text has no trailing blanks
            // Both sides are trimmed so that they compare at equal length; 0x40 is the blank in
            // cp037.
            while (!n.empty() && n.back() == ' ')
                n.pop_back();
            while (!h.empty() && uint8_t(h.back()) == 0x40)
                h.pop_back();
        }
        f << hex(n.data(), n.size()) << ' ' << hex(h.data(), h.size()) << '\n';
    };
    const double doubles[] = {1.5, -2.25e-7, 6.02214076e23, -0.0, 123456789.125};
    for (double v : doubles) {
        both(&v, {kTypeFloat, kArithLong, 53, 128}, 26, kCharType);
        const FormatItem e{0x50, 8, 14, 4, 6}, fi{0x50, 0, 32, 3, 128};
        both(&v, {kTypeFloat, kArithLong, 53, 128}, 14, &e);
        both(&v, {kTypeFloat, kArithLong, 53, 128}, 32, &fi);
    }
    const uint8_t dec[3] = {0x12, 0x34, 0x5D};
    both(dec, {kTypeFixedDecimal, kArithDecimal, 5, 130}, 10, kCharType);
    both(dec, {kTypeFixedDecimal, kArithDecimal, 5, 126}, 10, kCharType);
    const int32_t b = -123456;
    both(&b, {kTypeFixedBinary, kArithLong, 31, 128}, 16, kCharType);
    const double cz[2] = {1.5, -2.5};
    both(cz, {kTypeFloat, kArithLong | kArithComplex, 53, 128}, 60, kCharType);
    // Closing flushes the lines to disk before the other process opens the file.
    f.close();
    // The script's exit status is the number of lines that differ, so 0 means that every pair
    // agrees.
    const std::string cmd = "python3 -c \"import sys\nbad=0\nfor l in open(sys.argv[1]):\n n,h=l.split()\n"
                            " t=bytes.fromhex(n).decode('ascii').encode('cp037').hex().upper()\n"
                            " bad+= t!=h\nsys.exit(bad)\" " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::remove(path.c_str());
    // And text input: the host scanner reads the cp037 text of a native one.
    const char* texts[] = {"  -12.5E+2 ", "1.1B", "3-4I", "0.0012"};
    for (const char* t : texts) {
        const std::string h = to_cp037(t);
        // The two results start out different, so a conversion that stored nothing could not pass
        // as a match.
        double a[2] = {1, 1}, c[2] = {2, 2};
        const ArithDescriptor d{kTypeFloat, kArithLong | kArithComplex, 53, 128};
        // One descriptor serves both texts, since cp037 uses one byte per character and the
        // lengths are equal.
        const StringDescriptor sd = chars(uint32_t(h.size()));
        _KVAPCCAA(t, kCharType, &sd, a, &d);
        _KVAPHCAA(h.data(), kCharType, &sd, c, &d);
        EXPECT_EQ(a[0], c[0]) << t;
        EXPECT_EQ(a[1], c[1]) << t;
    }
    EXPECT_TRUE(raised().empty());
}

TEST(ConvertTables, CellsAndAdjacency) {
    // Each table has 16 by 16 cells of four bytes, 1024 in all, and the host table must follow the
    // native one directly.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(_KVAPHRUX) - reinterpret_cast<const uint8_t*>(_KVAPCRUX), 1024);
    // A cell is found by source code times 16 plus target code: row 8 is character input, row 1
    // arithmetic. Storing an entry's address in 32 bits requires a 32-bit build.
    EXPECT_EQ(_KVAPCRUX[8 * 16 + 1], reinterpret_cast<uint32_t>(&_KVAPCCAA));
    EXPECT_EQ(_KVAPHRUX[10 * 16 + 2], reinterpret_cast<uint32_t>(&_KVAPHCAA));
    EXPECT_EQ(_KVAPCRUX[1 * 16 + 8], reinterpret_cast<uint32_t>(&_KVAPCACA));
    EXPECT_EQ(_KVAPHRUX[2 * 16 + 2], reinterpret_cast<uint32_t>(&_KVAPHYFF));
    // Codes 3, 4, 6 and 14 have no conversions. The native table is checked along their rows as
    // sources and the host table down their columns as targets.
    for (int code : {3, 4, 6, 14})
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(_KVAPCRUX[code * 16 + i], 0u);
            EXPECT_EQ(_KVAPHRUX[i * 16 + code], 0u);
        }
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR + "/tests/plrt/convert/convert_tables.py --check " +
                            RT_SOURCE_DIR + "/plrt/convert/power_tables.inc > /dev/null";
    // Only the exit status matters; whatever the script prints is discarded.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

// The block after a repaired CONVERSION, as the condition handler leaves it for the restart:
// the condition is over and the context cleared, so that the restarted entry arms ONSOURCE and
// its retry point again; stream input keeps the assigned flags (and the handling state) for its
// item reader.
TEST(ConvertRetry, BlockPreparedForTheRestart) {
    // Context bit 0x40 alone decides whether the assigned flags and the state survive, even when
    // 0x80 is set beside it. The other contexts clear both.
    struct Case { uint8_t context, assigned_after, state_after; } cases[] = {
        {0x80, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x10, 0x00, 0x00}, {0x40, 0x40, 0x42}, {0xC0, 0x40, 0x42},
    };
    for (const Case& c : cases) {
        Recorder r;
        PliConditionBlock* b = plrt::convert::current_condition_block();
        // Every field is given a nonzero value first, so that the zeros expected later can only
        // come from the preparation.
        b->conversion_context = c.context;
        b->assigned = 0x40;
        b->state = 0x42;
        b->valid_strings = 0x64;
        b->valid_values = 0xB0;
        b->oncode = 612;
        b->oncount = 3;
        b->qualifier = b;
        b->retry = {1, 2, 3};
        // The saved retry point is returned by value, in the order frame, address, stack.
        const PliRetryPoint p = plrt::convert::prepare_conversion_retry(b);
        EXPECT_EQ(p.frame, 1u);
        EXPECT_EQ(p.address, 2u);
        EXPECT_EQ(p.stack, 3u);
        EXPECT_EQ(b->conversion_context, 0) << int(c.context);
        EXPECT_EQ(b->assigned, c.assigned_after) << int(c.context);
        EXPECT_EQ(b->state, c.state_after) << int(c.context);
        EXPECT_EQ(b->valid_strings | b->valid_values | b->oncode | b->oncount, 0u);
        EXPECT_EQ(b->qualifier, nullptr);
    }
}

TEST(ConvertRetry, WhatAssignedRestarts) {
    // Ordinarily either 0x80 or 0x40 in the assigned flags asks for a retry. Under context 0x10
    // only 0x20 does, and the other two are ignored.
    struct Case { uint8_t context, assigned; bool retry; } cases[] = {
        {0x00, 0x80, true}, {0x00, 0x40, true}, {0x00, 0x20, false}, {0x00, 0x00, false},
        {0x10, 0x20, true}, {0x10, 0x80, false}, {0x10, 0x40, false}, {0x80, 0x40, true},
    };
    for (const Case& c : cases) {
        // The block is local and zeroed, so the answer depends on just the two fields set here.
        PliConditionBlock b{};
        b.conversion_context = c.context;
        b.assigned = c.assigned;
        EXPECT_EQ(plrt::convert::conversion_retry_requested(&b), c.retry) << int(c.context) << " " << int(c.assigned);
    }
}
