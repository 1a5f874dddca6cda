// Pictures: the analyser's byte images and its grammar (accepted and rejected pictures with
// their details), editing of fixed values (a table written by hand from the editing rules;
// FLOAT values rounded to 18 digits as Python's decimal quantize with ROUND_HALF_UP gives
// them), de-editing, the validity check, an edit/de-edit round trip over random values, the
// host family as cp037 of the native one, the conversion entries with picture sources and
// targets, and the character-picture services.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>
#include <vector>

#include "convert_support.h"
#include "plrt/convert/picture.h"
#include "rt/file.h"

using namespace convtest;
using plrt::convert::EditRecord;

namespace {

// The family of the ERROR conditions the picture analyser raises. The entries that refuse bad
// operands use family 255 and a CONVERSION from de-editing uses family 5, so the family tells
// which layer complained.
constexpr uint8_t kFamilyPicture = 197;

// The result of one analysis. The subcodes stay in the order they were raised, because a picture
// can be corrected once and then rejected: (256)9 gives 15 for the cut and then 8 for too many
// digits.
struct Analysed {
    std::vector<uint8_t> d;
    std::vector<int> details;  // ERROR subcodes raised
};

// Cuts the descriptor out of the larger buffer by the length it states itself. A character picture
// has a 6-byte header and a two-byte item count, low byte first, at offset 2; a numeric picture
// has an 8-byte header and a one-byte item count at offset 4. For 9999999 that is 8 + 7 = 15
// bytes.
std::vector<uint8_t> descriptor_bytes(const uint8_t* d) {
    if (d[0] == kTypeCharPicture)
        return std::vector<uint8_t>(d, d + 6 + (d[2] | d[3] << 8));
    return std::vector<uint8_t>(d, d + 8 + d[4]);
}

// Runs the native or the host analyser and returns the descriptor with the subcodes raised on the
// way. The buffer is filled with 0xEE first, so that the byte after the descriptor shows whether
// the analyser wrote too far. The parameter max is the largest number of digits the caller allows.
Analysed analyse(const std::string& text, int max = 31, bool host = false) {
    Recorder r;
    uint8_t d[1024];
    std::memset(d, 0xEE, sizeof d);
    if (host)
        _KVAPBPHC(text.data(), int32_t(text.size()), d, max);
    else
        _KVAPBPIC(text.data(), int32_t(text.size()), d, max);
    Analysed a;
    a.d = descriptor_bytes(d);
    // Nothing is written past the descriptor.
    EXPECT_EQ(d[a.d.size()], 0xEE) << text;
    // An accepted picture may raise too, where the analyser corrects the text and goes on, so the
    // conditions are only collected here and the tests judge them.
    for (const Raised& x : raised()) {
        EXPECT_EQ(x.code, plrt::kCondError) << text;
        EXPECT_EQ(x.family, kFamilyPicture) << text;
        a.details.push_back(x.subcode);
    }
    return a;
}

// Two upper-case hex digits for each byte with single blanks between them, the same form as the
// expected strings, so that a mismatch prints both sides readably.
std::string hex(const std::vector<uint8_t>& v) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", v[i]);
        s += b;
    }
    return s;
}

// ASCII 0x20-0x7E in code page 037 (Python: bytes(range(32, 127)).decode('latin1').encode('cp037')).
std::string cp037(const std::string& s) {
    // Indexed by the character code minus 0x20, so 'A' (0x41) is entry 33, 0xC1. The order of the
    // entries is the order of the ASCII codes and must stay so. Characters outside the range pass
    // through unchanged, which the 0x01 in the character-picture test relies on.
    static const uint8_t table[95] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, 0xF0, 0xF1, 0xF2,
        0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
        0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
        0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92,
        0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1};
    std::string out;
    for (unsigned char c : s)
        out += char(c >= 0x20 && c < 0x7F ? table[c - 0x20] : c);
    return out;
}

// The descriptor of PIC 'X', which the analyser leaves behind for a text it rejects: character
// picture, length 1, one X item (08).
const std::vector<uint8_t> kPicX = {0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x08};

// A numeric image reads: type (05 fixed, 07 float), flags, digit count, scale plus 128, number of
// item bytes, image length, two more header bytes, then the items. In (3)9V(2)9 the digit count is
// 5, the scale byte 82 stands for 2, and there are 6 items but 5 image characters, because V takes
// no room in the image. In <DM>99 the text takes items 94, the count 02 and its two letters, so 7
// items describe 4 characters.
TEST(PictureAnalysis, ByteImages) {
    struct Case { const char* pic; const char* bytes; } cases[] = {
        {"9999999", "05 04 07 80 07 07 00 00 00 00 00 00 00 00 00"},
        {"XXX", "0C 00 03 00 03 00 08 08 08"},
        {"A9X", "0C 00 03 00 03 00 00 04 08"},
        {"X", "0C 00 01 00 01 00 08"},
        {"(3)9V(2)9", "05 04 05 82 06 05 00 00 00 00 00 84 00 00"},
        {"ZZZ,ZZ9.99", "05 04 08 80 0A 0A 00 00 08 08 08 7C 08 08 00 74 00 00"},
        {"ZZZ,ZZ9V.99", "05 04 08 82 0B 0A 00 00 08 08 08 7C 08 08 00 84 74 00 00"},
        {"ZZZZ", "05 04 04 80 04 04 04 00 08 08 08 08"},
        {"**9.99", "05 04 05 80 06 06 02 00 0C 0C 00 74 00 00"},
        {"$$$9", "05 04 03 80 04 04 08 00 58 58 54 00"},
        {"$$$,$$9V.99", "05 04 07 82 0B 0A 08 00 58 58 58 7C 58 54 00 84 74 00 00"},
        {"<DM>99", "05 04 02 80 07 04 00 00 94 02 44 4D 90 00 00"},
        {"<<<X>999", "05 04 03 80 08 05 00 00 94 02 3C 58 90 00 00 00"},
        {"999F(2)", "05 04 03 7E 03 03 00 00 00 00 00"},
        {"99F(-3)", "05 04 02 83 02 02 00 00 00 00"},
        {"99CR", "05 04 02 80 03 04 00 00 00 00 24"},
        {"S99", "05 04 02 80 03 03 00 00 38 00 00"},
        {"99V99E+99", "07 04 04 82 0A 08 00 00 00 00 84 00 00 10 02 44 00 00"},
        {"---9", "05 04 03 80 04 04 10 00 4C 4C 48 00"},
        {"++V++", "05 04 03 82 05 04 24 00 40 3C 84 00 00"},
        {"V$$", "05 04 02 82 03 02 0C 00 84 00 00"},
        {"$V$$", "05 04 02 82 04 03 0C 00 54 84 00 00"},
        {"YZ9", "05 04 03 80 03 03 00 00 04 00 00"},
        {"<DM>>>9", "05 04 03 80 08 05 08 00 94 02 44 4D 8C 8C 88 00"},
        {"9(7)9E99", "07 06 08 80 0C 0B 00 00 00 00 00 00 00 00 00 00 10 02 00 00"},
        {"99/99B99", "05 04 06 80 08 08 00 00 00 00 68 00 00 2C 00 00"},
        {"S$$9", "05 04 02 80 04 04 08 00 38 58 54 00"},
        // Insertion characters after the last token are items too; a trailing B is a B.
        {"99.", "05 04 02 80 03 03 00 00 00 00 74"}, {"ZZB", "05 04 02 80 03 03 00 00 08 08 2C"},
        // A currency text shown in the mantissa and in the exponent widens the image twice.
        {"<DM>>9E>9", "07 04 02 80 0B 08 08 00 94 02 44 4D 8C 88 00 10 01 90 00"},
    };
    for (const Case& c : cases) {
        const Analysed a = analyse(c.pic);
        EXPECT_EQ(hex(a.d), c.bytes) << c.pic;
        EXPECT_TRUE(a.details.empty()) << c.pic << " detail " << (a.details.empty() ? 0 : a.details[0]);
    }
    // The host analyser: flag 0x20 and the currency text in EBCDIC (D = C4, M = D4).
    EXPECT_EQ(hex(analyse("<DM>99", 31, true).d), "05 24 02 80 07 04 00 00 94 02 C4 D4 90 00 00");
    // The host flag is set in a character picture as well, but the item bytes are the same as in
    // the native one; 08 is an X in both.
    EXPECT_EQ(hex(analyse("XX", 31, true).d), "0C 20 02 00 02 00 08 08");
}

TEST(PictureAnalysis, GrammarAndDetails) {
    // detail 0: accepted (with the details raised on the way, where the analyser corrects the
    // text); X: rejected, the descriptor is PIC 'X'.
    struct Case { std::string pic; std::vector<int> details; bool x; } cases[] = {
        {"9", {}, false}, {"Z9", {}, false}, {"*(3)9", {}, false}, {"S99V99", {}, false},
        {"ZZZ9.99CR", {}, false}, {"--9", {}, false}, {"$99-", {}, false}, {"-$99", {}, false},
        {"$-99", {}, false}, {"99$-", {}, false}, {"99DB", {}, false}, {"B99", {}, false},
        {"9V9E-9", {}, false}, {"9KS99", {}, false}, {"(0)Z9", {}, false}, {"( 3 )9", {}, false},
        {"", {10}, true}, {"    ", {10}, true}, {"999 ", {2}, true}, {"XX ", {4}, true},
        {"99T9", {2}, true}, {"9T9T", {6}, true}, {"T99", {2}, true}, {"9(", {2}, true},
        {"9(99999)", {2}, true}, {"(99999)9", {15}, true}, {"(600)9", {15}, true}, {"9(2", {2}, true}, {"9()9", {2}, true},
        {"9(A)9", {2}, true}, {"=99", {2}, true}, {"X<A>", {2}, true}, {">9", {16}, true},
        {"<AB><>9", {16}, true}, {"<" + std::string(31, 'A') + ">9", {16}, true}, {"<<A>9", {16}, true},
        {"<ABC", {10}, true}, {"Z9Z", {2}, true}, {"Z*9", {2}, true}, {"9V9V9", {2}, true},
        {"9Q", {2}, true}, {"E99", {7}, true}, {"$", {7}, true}, {"9S9", {2}, true}, {"99-S", {2}, true},
        {"99F(2", {3}, true}, {"99F2", {3}, true}, {"F(2)", {2}, true}, {"99F(2)9", {2}, true},
        {"99CRE99", {14}, true}, {"99EV9", {13}, true}, {"9(19)9E99", {9}, true},
        {"(32)9", {8}, true}, {"(512)A", {15}, true}, {"(256)9", {15, 8}, true},
        {"99F(200)", {1}, false}, {"99F(-999)", {1}, false}, {"99E", {12}, false}, {"9E99999", {11}, false},
        {std::string(511, 'X'), {}, false}, {std::string(513, 'X'), {15, 15}, true},
    };
    // Both the exact list of subcodes and the outcome are checked. The comparison with PIC 'X'
    // works in both directions, so a plain X cannot be a row of the table: its proper descriptor
    // is the one that marks a rejection.
    for (const Case& c : cases) {
        const Analysed a = analyse(c.pic, 31);
        EXPECT_EQ(a.details, c.details) << "'" << c.pic << "'";
        EXPECT_EQ(a.d == kPicX, c.x) << "'" << c.pic << "': " << hex(a.d);
    }
    // F(200) would move the scale to -200, which the scale byte cannot hold; it stops at -127 and
    // is stored as 128 - 127 = 1.
    EXPECT_EQ(analyse("99F(200)").d[3], 1);      // scale 0 - 127
    EXPECT_EQ(analyse("99F(-999)").d[3], 0);  // scale 0 + 128, modulo 256
    // An E without an exponent raises detail 12 but is accepted. The items are two digits, the E
    // and an exponent count of 1, while the image is 3 characters long: two digits and the letter.
    const Analysed e = analyse("99E");
    EXPECT_EQ(hex(e.d), "07 04 02 80 04 03 00 00 00 00 10 01");
    // The items begin at offset 8: the 9 is item 0, the E item 1, and the byte after the E is the
    // count of exponent digits.
    EXPECT_EQ(analyse("9E99999").d[8 + 2], 4);  // the exponent count taken as 4
    // The length of a character picture takes two bytes, so 511 items fit where a numeric picture
    // has to stay within one byte.
    EXPECT_EQ(analyse(std::string(511, 'X')).d[2] | analyse(std::string(511, 'X')).d[3] << 8, 511);
}

// The limits of a descriptor: a picture whose item list or image would pass 255 bytes, and a
// caller's maximum above the 31 digits the editor holds, are rejected with a detail.
TEST(PictureAnalysis, LimitsAreErrorsNotWrappedBytes) {
    // A long currency text makes the item list and the image grow much faster than the number of
    // digits does, so the byte limits can be reached with a single 9 in the picture.
    const std::string currency(30, 'C');
    const Analysed big = analyse("<" + currency + ">" + std::string(250, '9'), 31);
    EXPECT_EQ(big.details, std::vector<int>({8}));  // 250 digits > 31
    // The list would need 2 bytes for the text's introducer and count, 30 for the text, 1 for the
    // item that places it, 230 for the B's and 1 for the 9, together 264. The image would be 30 +
    // 230 + 1 = 261 characters. Both are above 255.
    const Analysed items = analyse("<" + currency + ">" + std::string(230, 'B') + "9");
    EXPECT_EQ(items.details, std::vector<int>({15}));
    EXPECT_EQ(items.d, kPicX);
    // With 200 B's the list takes 234 bytes and the image 30 + 200 + 1 = 231 characters, so both
    // still fit into their byte.
    const Analysed fits = analyse("<" + currency + ">" + std::string(200, 'B') + "9");
    EXPECT_TRUE(fits.details.empty());
    EXPECT_EQ(fits.d[5], 202 + 29);
    // A maximum of 99 is held down to 31: 32 digits are refused and 31 accepted. A maximum below
    // 31 is taken as given, so 10 digits fail against 9.
    EXPECT_EQ(analyse(std::string(32, '9'), 99).details, std::vector<int>({8}));
    EXPECT_TRUE(analyse(std::string(31, '9'), 99).details.empty());
    EXPECT_EQ(analyse(std::string(10, '9'), 9).details, std::vector<int>({8}));
    // A numeric picture over 255 characters is cut to 255 (detail 15), then read on.
    const Analysed cut = analyse(std::string(256, 'B') + "9");
    EXPECT_EQ(cut.details, std::vector<int>({15, 2}));  // no token left
}

// ---- Editing ----

struct Picture {
    // The analysed descriptor of one picture, kept in the object so that tests can pass pointers
    // to it; the Picture must therefore outlive each call that uses them. The constructor expects
    // the text to be analysed without any condition, so pictures that the analyser corrects or
    // rejects do not belong here.
    uint8_t d[600];
    explicit Picture(const std::string& text, bool host = false) {
        Recorder r;
        if (host)
            _KVAPBPHC(text.data(), int32_t(text.size()), d, 31);
        else
            _KVAPBPIC(text.data(), int32_t(text.size()), d, 31);
        EXPECT_TRUE(raised().empty()) << text;
    }
    // The image length of a numeric picture. In a character picture offset 5 is the high byte of a
    // length, so this method does not suit one.
    int length() const { return d[5]; }
};

// The edit record of a decimal string such as "-1234.5".
EditRecord record(const std::string& v, bool host = false) {
    // The digits are right-aligned in 31 positions behind leading zeros, and the scale counts the
    // digits after the point: -1234.5 gives 12345 with scale 1 and sign '-'. The text may hold a
    // sign, digits and a point. More than 31 digits must not be given, since the copy starts at 31
    // minus their number.
    EditRecord r;
    r.digit_count = 31;
    r.sign = v[0] == '-' ? '-' : '+';
    std::string digits;
    int scale = 0;
    bool point = false;
    for (char c : v) {
        if (c == '.')
            point = true;
        else if (c >= '0' && c <= '9') {
            digits += c;
            // The flag counts as 0 before the point and as 1 after it, so the scale grows with
            // each fraction digit, trailing zeros included.
            scale += point;
        }
    }
    std::memset(r.digits, '0', 31);
    std::memcpy(r.digits + 31 - digits.size(), digits.data(), digits.size());
    r.scale = scale;
    // The host editor works on records in EBCDIC: the minus sign is 0x60, the plus sign 0x4E and
    // the digits are 0xF0 to 0xF9. The number of digits and the scale are plain integers and stay
    // as they are.
    if (host) {
        r.sign = r.sign == '-' ? 0x60 : 0x4E;
        for (uint8_t& c : r.digits)
            c = uint8_t(c - '0' + 0xF0);
    }
    return r;
}

// Edits one record and returns as many characters as the descriptor states. Picture and record
// must belong to the family chosen by host, since the editor is picked by that flag alone. The
// conditions are copied out while the local Recorder still exists.
std::string edit(const Picture& p, const EditRecord& r, std::vector<Raised>* conds = nullptr, bool host = false) {
    Recorder rec;
    uint8_t image[300];
    std::memset(image, 0xEE, sizeof image);
    if (host)
        KVAPHZIQ(&r, image, p.d);
    else
        KVABCZIQ(&r, image, p.d);
    // The byte after the image must still hold the fill, so an editor that runs past the stated
    // length is noticed even when the image itself is right.
    EXPECT_EQ(image[p.length()], 0xEE);
    if (conds)
        *conds = raised();
    return std::string(reinterpret_cast<char*>(image), p.length());
}

TEST(PictureEditing, FixedValues) {
    // The rules behind the rows: high-order digits that do not fit raise SIZE and the low-order
    // ones are edited, so 100000 in five integer positions shows $0.00. Surplus fraction digits
    // are dropped without rounding or condition: 1.239 gives 01.23. A value cut to zero is shown
    // as positive, so -0.4 under S999 gives +000. A plus sign that drifts shows a blank for a
    // negative value, and a picture without a sign position loses the sign silently.
    struct Case { const char* pic; const char* value; const char* image; bool size; } cases[] = {
        {"9999999", "42", "0000042", false}, {"9999999", "12345678", "2345678", true},
        {"ZZZ9", "0", "   0", false}, {"ZZZZ", "0", "    ", false}, {"****", "0", "****", false},
        {"**9", "5", "**5", false}, {"S999", "-7", "-007", false}, {"S999", "-0.4", "+000", false},
        {"999CR", "-12", "012CR", false}, {"999CR", "12", "012  ", false}, {"99DB", "-5", "05DB", false},
        {"---9", "-12", " -12", false}, {"---9", "12", "  12", false}, {"+++9", "12", " +12", false},
        {"+++9", "-12", "  12", false}, {"Y9Y", "0", " 0 ", false}, {"Y9Y", "100", "10 ", false},
        {"99V.99", "1.239", "01.23", false}, {"<DM>999", "5", "DM005", false}, {"<DM>>>9", "5", "  DM5", false},
        {"<DM>>>9", "15", " DM15", false}, {"<DM>>>9", "215", "DM215", false},
        {"$$$,$$9V.99", "1234.5", " $1,234.50", false}, {"$$$,$$9V.99", "5", "     $5.00", false},
        {"$$$,$$9V.99", "0", "     $0.00", false}, {"$$$,$$9V.99", "-5", "     $5.00", false},
        {"$$$,$$9V.99CR", "-1234.56", " $1,234.56CR", false}, {"$$$,$$9V.99CR", "0.5", "     $0.50  ", false},
        {"$$$,$$9V.99CR", "99999.999", "$99,999.99  ", false}, {"$$$,$$9V.99CR", "100000", "     $0.00  ", true}, {"$$$,$$9V.99CR", "-123456.7", "$23,456.70CR", true},
        {"-----9V.99", "-1234.56", " -1234.56", false}, {"-----9V.99", "0.07", "     0.07", false},
        {"ZZ,ZZ9", "1234", " 1,234", false}, {"ZZ,ZZ9", "12", "    12", false}, {"ZZZ9V.99", "-5.678", "   5.67", false},
        {"99/99/99", "123456", "12/34/56", false}, {"9B9B9", "123", "1 2 3", false}, {"SS9", "-5", " -5", false},
        {"SS9", "15", "+15", false}, {"$ZZ9", "5", "$  5", false}, {"99V99", "1.005", "0100", false},
        {"999F(2)", "12345", "123", false}, {"99F(-2)", "0.12", "12", false}, {"**,**9V.99", "12.3", "****12.30", false},
        {"ZZV.ZZ", "0", "     ", false}, {"ZZV.ZZ", "0.05", "  .05", false}, {"S$$9", "-5", "- $5", false},
        {"++,++9", "5", "    +5", false}, {"++,++9", "-5", "     5", false}, {"++,++9", "1234", "+1,234", false},
        {"9V99E+99", "1234.5", "123E+03", false}, {"99V99E+99", "1234.5", "1234E+02", false},
        {"9.99E99", "1234.5", "1.23E01", false}, {"99V99E+99", "0", "0000E+00", false},
        {"9V9ES9", "0.00012", "12E-4", false}, {"9V9ES9", "1.2E20", "", true},
    };
    // In the float rows the value is first shifted so that the mantissa positions are filled from
    // the left: 1234.5 under 99V99E+99 becomes 12.34 times 10 to the 2, shown as 1234E+02 with the
    // last digit dropped. Zero keeps the exponent 0.
    for (const Case& c : cases) {
        if (!*c.image)
            continue;
        const Picture p(c.pic);
        std::vector<Raised> conds;
        EXPECT_EQ(edit(p, record(c.value), &conds), c.image) << c.pic << " " << c.value;
        EXPECT_EQ(!conds.empty() && conds[0].code == plrt::kCondSize, c.size) << c.pic << " " << c.value;
    }
    // An exponent of 123 in two exponent positions: SIZE and the low-order digits.
    EditRecord r = record("1");
    // A negative scale multiplies: the digit 1 with scale -123 is 1 times 10 to the 123. The
    // exponent loses its leading digit and 23 is shown.
    r.scale = -123;
    std::vector<Raised> conds;
    EXPECT_EQ(edit(Picture("9E99"), r, &conds), "1E23");
    ASSERT_EQ(conds.size(), 1u);
    EXPECT_EQ(conds[0].code, plrt::kCondSize);
    EXPECT_EQ(conds[0].subcode, 32);
    // Overpunch items of compiled descriptors: T with -5 gives N, I with -5 gives 5, R with +5.
    const uint8_t t[] = {5, 4, 1, 128, 1, 1, 0, 0, plrt::convert::kItemT};
    // These descriptors are built by hand: one digit, scale 0, one item and an image of one
    // character, so the single output byte shows what the item alone does.
    const uint8_t i[] = {5, 4, 1, 128, 1, 1, 0, 0, plrt::convert::kItemI};
    const uint8_t rr[] = {5, 4, 1, 128, 1, 1, 0, 0, plrt::convert::kItemR};
    uint8_t image[1];
    EditRecord m5 = record("-5"), p5 = record("5"), p0 = record("0");
    struct { const uint8_t* d; EditRecord* v; char out; } over[] = {
        {t, &m5, 'N'}, {t, &p5, 'E'}, {t, &p0, '{'}, {i, &m5, '5'}, {i, &p5, 'E'}, {rr, &p5, '5'}, {rr, &m5, 'N'},
    };
    for (auto& o : over) {
        KVABCZIQ(o.v, image, o.d);
        EXPECT_EQ(char(image[0]), o.out);
    }
}

// FLOAT values reach the editor as their 18 significant digits, rounded half up (Python:
// Decimal(x).quantize(Decimal('1e-18'), ROUND_HALF_UP) for a value below 1), then truncated to
// the picture.
TEST(PictureEditing, FloatSourcesThroughTheirEighteenDigits) {
    // The double 0.1 is slightly more than a tenth, 0.10000000000000000555, and its eighteenth
    // digit is rounded up from 5 to 6. The double 2.675 is slightly less, 2.67499999999999982, so
    // the cut to two places gives 2.67; rounding to the picture instead of truncating would not
    // show this.
    struct Case { double v; const char* pic; const char* image; } cases[] = {
        {0.1, "V(18)9", "100000000000000006"}, {1.0 / 3, "V(18)9", "333333333333333315"},
        {2.675, "9V(17)9", "267499999999999982"}, {123456.789, "(6)9V(12)9", "123456789000000004"},
        {2.675, "9V.99", "2.67"}, {-0.5, "-9V.9", "-0.5"}, {1e10, "9V9E99", "10E10"},
    };
    for (const Case& c : cases) {
        Recorder r;
        const Picture p(c.pic);
        // A long FLOAT with 53 binary digits; the scale byte 128 stands for a scale of 0.
        const ArithDescriptor ld{kTypeFloat, kArithLong, 53, 128};
        uint8_t image[64] = {};
        _KVAPCHFP(&c.v, &ld, image, reinterpret_cast<const ArithDescriptor*>(p.d));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image), p.length()), c.image) << c.v << " " << c.pic;
    }
}

// ---- De-editing and validity ----

struct Deedited {
    std::string value;  // canonical: sign, digits without leading zeros, 'E' and exponent
    std::vector<Raised> conds;
    // Index in the image of the character ONCHAR pointed to at the first condition, or -1 when
    // de-editing raised nothing.
    int onchar_position;
};

// Brings a record to a form in which equal values give equal strings, wherever their digits stand.
// Trailing zeros are moved into the exponent and leading zeros dropped: the digits 123450 with
// scale 2 become 12345E-1. Zero is returned without sign or exponent, so a negative zero compares
// equal to a positive one. All 31 positions are read, whatever digit_count says.
std::string canonical(const EditRecord& r, bool host = false) {
    const uint8_t zero = host ? 0xF0 : '0';
    std::string d;
    for (int i = 0; i < 31; ++i)
        d += char('0' + (r.digits[i] - zero));
    int e = -r.scale;
    // Each zero taken from the right multiplies the remaining number's unit by ten, so the
    // exponent has to go up with it or the value would change.
    while (!d.empty() && d.back() == '0') {
        d.pop_back();
        ++e;
    }
    size_t f = d.find_first_not_of('0');
    if (f == std::string::npos)
        return "0";
    d = d.substr(f);
    const bool neg = r.sign == (host ? 0x60 : '-');
    return (neg ? "-" : "") + d + "E" + std::to_string(e);
}

// The canonical form of a decimal string.
std::string canonical(const std::string& v) { return canonical(record(v)); }

// The ONCHAR of the first CONVERSION raised.
const void* g_first_onchar;
// Called for each condition in place of the usual recorder function. It must look at the list
// before it passes the condition on, because an empty list is how it knows the first one; later
// conditions may set ONCHAR anew. If the first condition is not a CONVERSION, the saved address is
// not touched.
void record_onchar(uint8_t c, uint8_t f, uint8_t s) {
    if (raised().empty() && c == plrt::kCondConversion)
        g_first_onchar = test_block()->strings[1].address;
    convtest::record(c, f, s);
}

// De-edits an image and keeps what happened. The image is copied and brought to the picture's
// length with blanks, so a test may leave off trailing blanks and the de-editor can read the full
// length.
Deedited deedit(const Picture& p, const std::string& image, bool host = false) {
    Recorder rec(record_onchar);
    EditRecord r;
    std::string img = image;
    img.resize(p.length(), ' ');
    if (host)
        KVAPHZQI(reinterpret_cast<const uint8_t*>(img.data()), p.d, &r);
    else
        KVABCZQI(reinterpret_cast<const uint8_t*>(img.data()), p.d, &r);
    Deedited out{canonical(r, host), raised(), -1};
    // The address saved by the handler points into the local copy, so the index has to be worked
    // out here, before the copy is gone, and against the copy rather than the caller's string.
    if (!out.conds.empty())
        out.onchar_position = int(static_cast<const char*>(g_first_onchar) - img.data());
    return out;
}

// Returns 0 for an image that is valid for the picture and 1 for one that is not. The start value
// 7 is neither, so an entry that leaves the result alone fails the test. The image is passed as it
// is, without padding, and must have the picture's full length.
int valid(const Picture& p, const std::string& image) {
    int32_t result = 7;
    _KVAPCCQ(reinterpret_cast<const uint8_t*>(image.data()), p.d, &result);
    return result;
}

TEST(PictureDeediting, Cases) {
    // A blank in a 9 position is read as 0, so 00 0042 is 42. Under a drifting plus sign a missing
    // sign means negative: "  12" is -12 and a '-' is an error at its own place. The same holds in
    // an exponent with '+': 1234q 02 is 12.34 times 10 to the -2, or 0.1234, and E-02 fails at
    // position 5. The exponent letter may be another one than E, in lower case too, but not X.
    struct Case { const char* pic; std::string image; const char* value; int bad_position; } cases[] = {
        {"9999999", "0000042", "42", -1}, {"9999999", "00 0042", "42", -1}, {"9999999", "00A0042", "", 2},
        {"ZZZZ", "    ", "0", -1}, {"ZZZ9", "   0", "0", -1}, {"S999", "-007", "-7", -1}, {"S999", "*007", "", 0},
        {"+++9", " +12", "12", -1}, {"+++9", "  12", "-12", -1}, {"+++9", " -12", "", 1}, {"---9", "  12", "12", -1},
        {"---9", " -12", "-12", -1}, {"999CR", "012CR", "-12", -1}, {"999CR", "012C ", "", 4},
        {"$$$,$$9V.99", " $1,234.50", "1234.5", -1}, {"$$$,$$9V.99", "1,234.50  ", "", 0},
        {"99V99E+99", "1234E+02", "1234", -1}, {"99V99E+99", "1234d+02", "1234", -1},
        {"99V99E+99", "1234q 02", "0.1234", -1}, {"99V99E+99", "1234E-02", "", 5}, {"99V99E+99", "1234X+02", "", 4},
        {"<DM>>>9", "  DM5", "5", -1}, {"<DM>>>9", "DM215", "215", -1}, {"<DM>999", "DM005", "5", -1},
        {"<DM>999", "DX005", "", 1}, {"ZZZ", std::string("\0 \0", 3), "", 0},
    };
    for (const Case& c : cases) {
        const Picture p(c.pic);
        const Deedited d = deedit(p, c.image);
        // A position of -1 marks a row that must pass without any condition. For the others the
        // value is not compared, only the first condition and the place it points to.
        if (c.bad_position < 0) {
            EXPECT_TRUE(d.conds.empty()) << c.pic << " '" << c.image << "'";
            EXPECT_EQ(d.value, canonical(std::string(c.value))) << c.pic << " '" << c.image << "'";
        } else {
            ASSERT_FALSE(d.conds.empty()) << c.pic << " '" << c.image << "'";
            EXPECT_EQ(d.conds[0].code, plrt::kCondConversion);
            EXPECT_EQ(d.conds[0].family, 5);
            EXPECT_EQ(d.conds[0].subcode, 40);
            EXPECT_EQ(d.onchar_position, c.bad_position) << c.pic << " '" << c.image << "'";
        }
    }
}

// ONCHAR points at the offending character of the image, and a CONVERSION that returns (here,
// the recorder) leaves the other digits in their places.
TEST(PictureDeediting, OnCharAndDisabledConversion) {
    const Picture p("9999999");
    // This test reads the condition block itself, so it calls the de-editor directly: deedit works
    // on a copy of the image, and the addresses could not be compared with the caller's text.
    Recorder rec;
    const char* image = "00A0042";
    EditRecord r;
    KVABCZQI(reinterpret_cast<const uint8_t*>(image), p.d, &r);
    ASSERT_EQ(raised().size(), 1u);
    PliConditionBlock* b = test_block();
    EXPECT_EQ(b->strings[1].address, image + 2);                 // ONCHAR
    EXPECT_EQ(b->strings[2].address, image);                     // ONSOURCE
    EXPECT_EQ(b->strings[2].descriptor.length, 7u);
    // The position of the A counts as 0, and the 4 and the 2 are still the tens and the units; a
    // de-editor that stopped or closed the gap would give another value.
    EXPECT_EQ(canonical(r), canonical(std::string("42")));
}

TEST(PictureValidity, Cases) {
    // The check is stricter than de-editing: 12 4 is invalid for 9999, although the de-editor
    // takes a blank in a 9 position as zero. A drifting character has to be present, so 125
    // without the currency sign fails under $$$9. Under a drifting minus sign its absence is
    // valid, because that is how a positive value looks.
    struct Case { const char* pic; std::string image; int result; } cases[] = {
        {"ZZ9", "  5", 0}, {"ZZ9", " 5 ", 1}, {"ZZZ", "   ", 0}, {"***", "***", 0}, {"S99", "+12", 0},
        {"S99", "-12", 0}, {"S99", " 12", 1}, {"---9", "  -5", 0}, {"---9", "  25", 0}, {"---9", " -5 ", 1},
        {"---9", " 5-5", 1}, {"$$$9", " 125", 1}, {"$$$9", "$125", 0}, {"$$$9", "  $5", 0}, {"99CR", "12CR", 0},
        {"99CR", "12  ", 0}, {"99CR", "12DB", 1}, {"9V99", "123", 0}, {"9.9E99", "1.2E05", 0},
        {"9.9E99", "1.2e05", 0}, {"9.9E99", "1.2X05", 1}, {"9999", "12 4", 1},
        // Images whose bytes OR to the fill but that hold other characters are invalid.
        {"ZZZ", std::string("\0 \0", 3), 1}, {"***", std::string("(\x02*", 3), 1}, {"ZZZ", std::string("  \0", 3), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valid(Picture(c.pic), c.image), c.result) << c.pic << " '" << c.image << "'";
    // Overpunch items of compiled descriptors: T takes only the overpunched characters.
    const uint8_t t99[] = {5, 4, 3, 128, 3, 3, 0, 0, 0, 0, plrt::convert::kItemT};
    // The start value is again one the check cannot return. An overpunched last character carries
    // digit and sign together, which is why the plain 3 is refused.
    for (auto [img, want] : {std::pair{"12A", 0}, {"12}", 0}, {"123", 1}}) {
        int32_t result = 7;
        _KVAPCCQ(reinterpret_cast<const uint8_t*>(img), t99, &result);
        EXPECT_EQ(result, want) << img;
    }
}

// ---- The round trip ----

struct RoundPicture { const char* pic; bool signed_; };
// The flag says whether the image can show a negative value. Only such pictures are given negative
// values, since another picture would drop the sign and the value read back would differ.
const RoundPicture kRoundPictures[] = {
    {"9999999", false}, {"ZZZ9", false}, {"ZZZZ", false}, {"****", false}, {"**9", false}, {"S999", true},
    {"999CR", true}, {"999DB", true}, {"---9", true}, {"+++9", true}, {"SSS9", true}, {"Y9Y", false},
    {"99V.99", false}, {"<DM>999", false}, {"<DM>>>9", false}, {"<EUR>>>>,>>9V.99", false},
    {"$$$,$$9V.99", false}, {"$$$,$$9V.99CR", true}, {"-----9V.99", true}, {"ZZ,ZZ9", false},
    {"ZZZ9V.99", false}, {"99/99/99", false}, {"9B9B9", false}, {"$ZZ9", false}, {"S$$9", true},
    {"++,++9", true}, {"999F(2)", false}, {"99F(-2)", false}, {"**,**9V.99", false}, {"ZZV.ZZ", false},
    {"-ZZ9V.99", true}, {"$$,$$$V.99-", true}, {"V999", false}, {"99V99E+99", false}, {"9.99E99", false},
    {"S9V99ES99", true}, {"ZZ9V.9ESZ9", false}, {"$V$$", false}, {"++V++", true}, {"-----9V.", true},
    {"<DM>>>9V.9E>>9", false}, {"ZZ9BB", false},
};

// Each value is chosen so that the picture holds it exactly; then editing, the validity check and
// de-editing must all agree without a condition. The fixed seed repeats the same values on each
// run, and because one generator serves all the pictures, a change to the list changes the values
// of the pictures that follow.
TEST(PictureRoundTrip, EditThenDeeditGivesTheValue) {
    std::mt19937 rng(22);
    for (const RoundPicture& rp : kRoundPictures) {
        const Picture p(rp.pic);
        const int precision = p.d[2], scale = int(p.d[3]) - 128;
        const bool is_float = p.d[0] == kTypeFloatPicture;
        int exponent_digits = 0;
        // Finds the exponent item of a float picture; the byte behind it is the number of exponent
        // digits. The loop ends one item early so that this byte is still inside the list.
        for (int i = 0; i + 1 < p.d[4]; ++i)
            if (p.d[8 + i] == plrt::convert::kItemE || p.d[8 + i] == plrt::convert::kItemK)
                exponent_digits = p.d[8 + i + 1];
        for (int round = 0; round < 300; ++round) {
            // p random digits (fewer, now and then, and zero) and a scale that the picture holds.
            std::string digits;
            // Normally all digit positions are used; each seventh round takes a random number from
            // none to all, to reach suppressed leading zeros. Each thirteenth round makes them all
            // zero.
            const int n = round % 7 == 0 ? int(rng() % (precision + 1)) : precision;
            for (int i = 0; i < n; ++i)
                digits += char('0' + rng() % 10);
            if (round % 13 == 0)
                digits = std::string(n, '0');
            if (digits.empty())
                digits = "0";
            const bool negative = rp.signed_ && rng() % 2;
            EditRecord r = record((negative ? "-" : "") + digits);
            // With the picture's own scale the last digit falls on the last digit position, so
            // nothing is cut on either side and SIZE cannot arise from a fixed picture.
            r.scale = scale;
            if (is_float) {
                // An exponent e = nsig - s - p + q that the exponent field holds.
                const int limit = exponent_digits >= 2 ? 99 : 9;
                // The limit is the largest exponent that the field can show: 99 with two digits, 9
                // with one. A negative exponent is drawn only if a sign stands after the E or K,
                // as it would otherwise be lost in the image.
                const std::string text = rp.pic;
                const bool exponent_sign = text.find_first_of("S+-", text.find_first_of("EK")) != std::string::npos;
                const int e = exponent_sign ? int(rng() % (2 * limit + 1)) - limit : int(rng() % (limit + 1));
                const size_t first = digits.find_first_not_of('0');
                const int nsig = first == std::string::npos ? 0 : int(digits.size() - first);
                // Solves for the scale that leads to the drawn exponent. For 99V99E+99 the
                // precision is 4 and the scale 2; the digits 1234 with e = 2 need the scale 4 - 4
                // + 2 - 2 = 0, and 1234 is indeed edited as 1234E+02.
                r.scale = nsig - precision + scale - e;
            }
            std::vector<Raised> conds;
            const std::string image = edit(p, r, &conds);
            // Stops the whole test at the first condition, since an image made after a SIZE no
            // longer holds the value.
            ASSERT_TRUE(conds.empty()) << rp.pic << " " << digits << " scale " << r.scale;
            EXPECT_EQ(valid(p, image), 0) << rp.pic << " '" << image << "'";
            const Deedited d = deedit(p, image);
            EXPECT_TRUE(d.conds.empty()) << rp.pic << " '" << image << "'";
            std::string want = canonical(r);
            if (want != "0" && !rp.signed_ && want[0] == '-')
                want = want.substr(1);
            EXPECT_EQ(d.value, want) << rp.pic << " '" << image << "' from " << digits << " scale " << r.scale;
            // The host family writes the cp037 image of the native one and reads it back.
            const Picture hp(rp.pic, true);
            // The same value as a host record: only the sign and the digits change their code, so
            // both editors start from the same number and scale.
            EditRecord hr = r;
            hr.sign = r.sign == '-' ? 0x60 : 0x4E;
            for (uint8_t& c : hr.digits)
                c = uint8_t(c - '0' + 0xF0);
            const std::string himage = edit(hp, hr, nullptr, true);
            EXPECT_EQ(himage, cp037(image)) << rp.pic;
            EXPECT_EQ(deedit(hp, himage, true).value, d.value) << rp.pic;
        }
    }
}


// ---- The conversion entries of numeric pictures, through the conversion tables ----

namespace entries {

using Entry = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
// Picks a conversion entry from the native or host table: 16 cells for each source type, the
// target type selecting the cell in the row. The sources and targets used here are 0 FIXED BINARY,
// 1 FIXED DECIMAL, 2 FLOAT, 5 fixed picture and 7 float picture. The signature holds for
// arithmetic and numeric-picture operands; a string operand takes one more argument and needs
// another cast.
Entry cell(int s, int t, bool host = false) {
    return reinterpret_cast<Entry>((host ? _KVAPHRUX : _KVAPCRUX)[s * 16 + t]);
}
// A numeric picture descriptor begins with the same type, flags, precision and scale bytes as an
// arithmetic one, so its address can be passed where the entries expect the latter. The pointer
// leads into the Picture and lives only as long as that object.
const ArithDescriptor* as_arith(const Picture& p) { return reinterpret_cast<const ArithDescriptor*>(p.d); }

// Converts one value to a numeric picture through the table and returns the image. The target type
// is read from the analysed descriptor, so the same call reaches the fixed and the float picture
// cells. The buffer limits the image to 63 characters and the byte checked behind it.
std::string to_picture(int type, const void* source, const ArithDescriptor& sd, const char* pic,
                       std::vector<Raised>* conds = nullptr, bool host = false) {
    Recorder r;
    const Picture p(pic, host);
    uint8_t image[64];
    std::memset(image, 0xEE, sizeof image);
    Entry e = cell(type, p.d[0], host);
    EXPECT_NE(e, nullptr);
    e(source, &sd, image, as_arith(p));
    EXPECT_EQ(image[p.length()], 0xEE);
    if (conds)
        *conds = raised();
    return std::string(reinterpret_cast<char*>(image), p.length());
}

TEST(PictureEntries, ArithmeticToPicture) {
    const uint8_t dec[] = {0x01, 0x23, 0x45, 0x6C};  // FIXED DECIMAL(7,2) 1234.56
    // The scale byte is 128 plus the scale, so 130 means two decimal places. In the packed numbers
    // the last half-byte is the sign, C for plus and D for minus.
    const ArithDescriptor d72{kTypeFixedDecimal, kArithDecimal, 7, 130};
    EXPECT_EQ(to_picture(1, dec, d72, "$$$,$$9V.99CR"), " $1,234.56  ");
    const uint8_t neg[] = {0x01, 0x23, 0x45, 0x6D};
    EXPECT_EQ(to_picture(1, neg, d72, "$$$,$$9V.99CR"), " $1,234.56CR");
    EXPECT_EQ(to_picture(1, neg, d72, "-----9V.99"), " -1234.56");
    // One decimal place is left, so 1234.56 is cut to 1234.5, not rounded, and no condition is
    // checked for here; losing integer digits, as in the next conversion, is what raises SIZE.
    EXPECT_EQ(to_picture(1, neg, d72, "S(6)9V.9"), "-001234.5");
    std::vector<Raised> conds;
    EXPECT_EQ(to_picture(1, dec, d72, "99V.99", &conds), "34.56");
    ASSERT_EQ(conds.size(), 1u);
    EXPECT_EQ(conds[0].code, plrt::kCondSize);
    EXPECT_EQ(conds[0].subcode, 32);

    const int32_t b31 = -42;
    const ArithDescriptor fb31{kTypeFixedBinary, 0, 31, 128};
    EXPECT_EQ(to_picture(0, &b31, fb31, "S9999"), "-0042");
    const int16_t b15 = 13;  // FIXED BINARY(15,3): 1.625
    // The scale of a binary number counts binary places: 13 with scale 3 is 13 / 8 = 1.625.
    const ArithDescriptor fb153{kTypeFixedBinary, 0, 15, 131};
    EXPECT_EQ(to_picture(0, &b15, fb153, "9V.999"), "1.625");
    // The value -42 is shown as 4.2 times 10 to the 1. The mantissa has no sign position, so the
    // minus is lost, and the '-' of the exponent shows a blank because the exponent is positive.
    EXPECT_EQ(to_picture(0, &b31, fb31, "9V9E-99"), "42E 01");

    const double f = 2.5;
    const ArithDescriptor fl{kTypeFloat, kArithLong, 53, 128};
    EXPECT_EQ(to_picture(2, &f, fl, "ZZ9V.9"), "  2.5");
    const float fs = -0.125f;
    const ArithDescriptor fls{kTypeFloat, 0, 21, 128};
    EXPECT_EQ(to_picture(2, &fs, fls, "-9V.999"), "-0.125");

    // The host entries write the cp037 image of the native one.
    EXPECT_EQ(to_picture(1, neg, d72, "$$$,$$9V.99CR", nullptr, true), cp037(" $1,234.56CR"));
    EXPECT_EQ(to_picture(0, &b31, fb31, "S9999", nullptr, true), cp037("-0042"));
    EXPECT_EQ(to_picture(2, &f, fl, "ZZ9V.9", nullptr, true), cp037("  2.5"));
}

TEST(PictureEntries, PictureToArithmetic) {
    const Picture p("$$$,$$9V.99CR");
    const char* image = " $1,234.56CR";
    const ArithDescriptor* pd = as_arith(p);
    {
        // One image goes to four kinds of target under the same Recorder, which must still be
        // empty at the end: dropping the fraction for FIXED BINARY is no error.
        Recorder r;
        uint8_t dec[4] = {};
        const ArithDescriptor d72{kTypeFixedDecimal, kArithDecimal, 7, 130};
        cell(5, 1)(image, pd, dec, &d72);
        EXPECT_EQ(dec[0], 0x01);
        EXPECT_EQ(dec[1], 0x23);
        EXPECT_EQ(dec[2], 0x45);
        EXPECT_EQ(dec[3], 0x6D);
        int32_t b = 0;
        const ArithDescriptor fb31{kTypeFixedBinary, 0, 31, 128};
        cell(5, 0)(image, pd, &b, &fb31);
        // The fraction .56 is cut off toward zero, so the result is -1234 and not -1235.
        EXPECT_EQ(b, -1234);
        double f = 0;
        const ArithDescriptor fl{kTypeFloat, kArithLong, 53, 128};
        cell(5, 2)(image, pd, &f, &fl);
        // An exact comparison on purpose: the decimal digits have to become the same double as the
        // compiler's constant.
        EXPECT_EQ(f, -1234.56);
        const Picture q("S(6)9V.99");
        uint8_t out[16] = {};
        cell(5, 5)(image, pd, out, as_arith(q));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), q.length()), "-001234.56");
        EXPECT_TRUE(raised().empty());
    }
    {
        // A float picture source.
        Recorder r;
        const Picture fp("S9V.99ES99");
        double f = 0;
        const ArithDescriptor fl{kTypeFloat, kArithLong, 53, 128};
        cell(7, 2)("+1.25E-03", as_arith(fp), &f, &fl);
        EXPECT_EQ(f, 0.00125);
        EXPECT_TRUE(raised().empty());
    }
    {
        // An image not valid for its picture: CONVERSION 40; here the raise returns.
        Recorder r;
        int32_t b = 0;
        const ArithDescriptor fb31{kTypeFixedBinary, 0, 31, 128};
        cell(5, 0)(" $1,2X4.56CR", pd, &b, &fb31);
        ASSERT_FALSE(raised().empty());
        EXPECT_EQ(raised()[0].code, plrt::kCondConversion);
        EXPECT_EQ(raised()[0].subcode, 40);
    }
    {
        // Too large for FIXED BINARY(31): SIZE and the result 0.
        Recorder r;
        const Picture big("(10)9");
        int32_t b = 7;
        const ArithDescriptor fb31{kTypeFixedBinary, 0, 31, 128};
        cell(5, 0)("9999999999", as_arith(big), &b, &fb31);
        ASSERT_EQ(raised().size(), 1u);
        EXPECT_EQ(raised()[0].code, plrt::kCondSize);
    }
}

TEST(PictureEntries, TextToPicture) {
    // The text is first read as a constant, and its form gives the type: 101B is binary and equals
    // 5, 1.1B is 1.5, and 1.5E2 is a float. Blanks around the number are ignored and an empty text
    // counts as zero. What does not fit behind the point is cut as in editing, so -1234.567 shows
    // .56.
    struct Case { const char* text; const char* pic; const char* image; } cases[] = {
        {"12.5", "999V.99", "012.50"}, {"  -3  ", "S99", "-03"}, {"101B", "999", "005"}, {"1.5E2", "9V9E99", "15E02"},
        {"-1234.567", "$$$,$$9V.99CR", " $1,234.56CR"}, {"", "ZZ9", "  0"}, {"1.1B", "9V.9", "1.5"},
        // A complex text to a real picture: the real part; a lone imaginary part gives zero.
        {"12+3I", "S99", "+12"}, {"3I", "$$9V.9", " $0.0"}, {"3I", "ZZZ", "   "},
    };
    for (const Case& c : cases) {
        Recorder r;
        const Picture p(c.pic);
        uint8_t image[64];
        std::memset(image, 0xEE, sizeof image);
        const StringDescriptor sd = chars(uint32_t(std::strlen(c.text)));
        _KVAPCCAA(c.text, kCharType, &sd, image, as_arith(p));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image), p.length()), c.image) << c.text << " " << c.pic;
        EXPECT_EQ(image[p.length()], 0xEE);
        EXPECT_TRUE(raised().empty()) << c.text;
        const Picture hp(c.pic, true);
        // The translation replaces each character by one byte, so the length in the descriptor is
        // right for the host text too.
        const std::string host_text = cp037(c.text);
        _KVAPHCAA(host_text.data(), kCharType, &sd, image, as_arith(hp));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image), hp.length()), cp037(c.image)) << c.text;
    }
}

}  // namespace entries

// ---- Character pictures, FILE comparison, string move ----

TEST(CharacterPicture, Check) {
    const Analysed a = analyse("A9X");
    // A table with one byte for each character code, in which 0 admits the character to an A
    // position and 1 does not. Only '#' is admitted, so #7% is valid with the table and invalid
    // without it.
    uint8_t extra[256];
    std::memset(extra, 1, sizeof extra);
    extra[uint8_t('#')] = 0;
    // A accepts letters of both cases, 9 also accepts a blank, and X takes any of the values
    // tried, even the control character 0x01.
    struct Case { const char* value; const uint8_t* extra; int result; } cases[] = {
        {"B7%", nullptr, 0}, {"b7%", nullptr, 0}, {"#7%", nullptr, 1}, {"#7%", extra, 0},
        {"B %", nullptr, 0}, {"BB%", nullptr, 1}, {" 9\x01", nullptr, 0},
    };
    for (const Case& c : cases) {
        int32_t result = 7;
        _KVAPCCP(reinterpret_cast<const uint8_t*>(c.value), a.d.data(), &result, c.extra);
        EXPECT_EQ(result, c.result) << c.value;
        const std::string host = cp037(c.value);
        result = 7;
        _KVAPHCP(reinterpret_cast<const uint8_t*>(host.data()), analyse("A9X", 31, true).d.data(), &result,
                 c.extra ? nullptr : nullptr);
        // The host check runs without a table, so a row that depends on one has no host result to
        // compare with.
        if (!c.extra) {
            EXPECT_EQ(result, c.result) << "host " << c.value;
        }
    }
}

TEST(CharacterPicture, FileComparison) {
    struct Named { int16_t length; char text[8]; };
    // The first two names are equal in text but are separate objects, so the comparison of the
    // files a and b can only succeed if the names are compared by content.
    static Named sysin{5, "SYSIN"}, sysin2{5, "SYSIN"}, other{5, "OTHER"};
    FileConstant a{}, b{}, c{}, d{};
    a.name = reinterpret_cast<const FileName*>(&sysin);
    b.name = reinterpret_cast<const FileName*>(&sysin2);
    c.name = reinterpret_cast<const FileName*>(&other);
    d.name = reinterpret_cast<const FileName*>(&sysin2);
    for (FileConstant* f : {&a, &b, &c})
        f->declared.set(2, 0x04);
    EXPECT_EQ(_KVAPBFCM(&a, &b), 0);
    EXPECT_EQ(_KVAPBFCM(&a, &c), 1);
    EXPECT_EQ(_KVAPBFCM(&a, &d), 1);  // d lacks the attribute bit
    // The same file is equal to itself even without the attribute bit, so d fails against a only
    // because the two differ.
    EXPECT_EQ(_KVAPBFCM(&d, &d), 0);
    EXPECT_EQ(_KVAPBFCM(nullptr, nullptr), 0);
    // Two null files are equal, and a null file differs from a real one; neither call may read
    // through the null pointer.
    EXPECT_EQ(_KVAPBFCM(&a, nullptr), 1);
}

TEST(CharacterPicture, StringMove) {
    Recorder r;
    const StringDescriptor fixed5{kDescriptorString, kStrCharacter, 0, 0, 5};
    // A varying string keeps its current length in two bytes, low byte first, before the text, and
    // the 3 is its largest length. The text therefore begins at t + 2, and t[5] is the first byte
    // outside the string.
    const StringDescriptor var3{kDescriptorString, kStrCharVarying, 0, 0, 3};
    const StringDescriptor fixed8{kDescriptorString, kStrCharacter, 0, 0, 8};
    const StringDescriptor nul8{kDescriptorString, kStrCharNul, 0, 0, 8};
    uint8_t t[16];
    std::memset(t, 0xEE, sizeof t);
    _KVAPBMPS("ABCDE", &fixed5, nullptr, nullptr, t, &var3);
    EXPECT_EQ(t[0] | t[1] << 8, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t + 2), 3), "ABC");
    EXPECT_EQ(t[5], 0xEE);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondStringSize);
    EXPECT_EQ(raised()[0].subcode, 33);
    std::memset(t, 0xEE, sizeof t);
    // A shorter source is filled up with blanks to the length of a fixed target, and nothing is
    // written behind it.
    _KVAPBMPS("ABCDE", &fixed5, nullptr, nullptr, t, &fixed8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t), 8), "ABCDE   ");
    EXPECT_EQ(t[8], 0xEE);
    const StringDescriptor nul_source{kDescriptorString, kStrCharNul, 0, 0, 8};
    std::memset(t, 0xEE, sizeof t);
    _KVAPBMPS("AB\0CDEFG", &nul_source, nullptr, nullptr, t, &nul8);
    // For strings ended by a NUL, the source ends at its first NUL although its descriptor allows
    // 8 characters. The target gets the two letters and the NUL, and the rest of it is not filled,
    // as the 0xEE at t[3] shows.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t), 3), std::string("AB\0", 3));
    EXPECT_EQ(t[3], 0xEE);
    const StringDescriptor host8{kDescriptorString, kStrCharacter, 0, kStrHost, 8};
    _KVAPBMPS("ABCDE", &fixed5, nullptr, nullptr, t, &host8);
    // The padding follows the target's code: a host string is filled with the EBCDIC blank 0x40,
    // not 0x20.
    EXPECT_EQ(t[5], 0x40);
    EXPECT_EQ(t[7], 0x40);
    // A double-byte character (lead byte 0x81) is never split at the cut: "AB" and the pair
    // 0x81 0x40 into 3 characters keeps "AB".
    raised().clear();
    // Despite its name this describes a fixed string of 4 characters; the varying target is again
    // var3.
    const StringDescriptor var4{kDescriptorString, kStrCharacter, 0, 0, 4};
    std::memset(t, 0xEE, sizeof t);
    _KVAPBMPS("AB\x81\x40", &var4, nullptr, nullptr, t, &var3);
    EXPECT_EQ(t[0] | t[1] << 8, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t + 2), 2), "AB");
    // The cut would fall between 0x81 and 0x40, so the length becomes 2 instead of 3. Characters
    // are lost all the same, and STRINGSIZE is raised once.
    EXPECT_EQ(raised().size(), 1u);

}

}  // namespace

// The plans of fixed pictures against the editor item by item: random FIXED DECIMAL values
// through the FIXED DECIMAL to picture entry (which edits from a plan where the picture has one)
// and through the edit record (item by item) give the same image, also from several threads at
// once.
TEST(PictureEditing, PlansAgreeWithTheItemByItemEditor) {
    const char* pictures[] = {"$$$,$$9V.99CR", "-----9V.99", "ZZZ,ZZ9.99", "**,**9V.99", "S999V.99", "999CR",
                              "++,++9", "SS9V.9", "$ZZ9DB", "9B9/9", "ZZZZ", "99V99-", "ZZ9V.99F(-1)", "-$$9"};
    // The threads take values that every picture holds: no SIZE (the recorder is one thread's).
    auto run = [&](unsigned seed, int* failures, bool small) {
        // Each run has its own generator and its own counter, so the threads share only the
        // constant list of pictures and whatever the library keeps itself.
        std::mt19937 rng(seed);
        for (const char* text : pictures) {
            uint8_t d[64];
            _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
            const ArithDescriptor src{kTypeFixedDecimal, kArithDecimal, 7, 130};
            for (int round = 0; round < 400; ++round) {
                uint8_t packed[4];
                uint32_t v = rng() % 10000000u;
                // Seven random digits are more than many of the pictures hold, which tests the
                // SIZE path. Small values stay below 1000, that is 9.99 at scale 2.
                if (round % 9 == 0 || small)
                    v %= 1000;
                if (round % 17 == 0)
                    v = 0;
                const bool negative = rng() % 2;
                uint8_t nib[8];
                // Splits the number into seven digits from the right and uses v up. The eighth
                // half-byte is the sign, so the seven digits of FIXED DECIMAL(7,2) fill exactly
                // four bytes.
                for (int k = 6; k >= 0; --k, v /= 10)
                    nib[k] = uint8_t(v % 10);
                nib[7] = negative ? 0xD : 0xC;
                for (int b = 0; b < 4; ++b)
                    packed[b] = uint8_t(nib[2 * b] << 4 | nib[2 * b + 1]);
                uint8_t a[40], b[40];
                _KVAPCODP(packed, &src, a, reinterpret_cast<const ArithDescriptor*>(d));
                EditRecord r;
                int32_t pair[2];
                // Unpacks the number into the record by hand: the sign and the digits behind it
                // are written through the address of sign, and the pair receives the number of
                // digits and the scale. Both must be copied into the record before the editor
                // reads it.
                KVABCDK(packed, &src, &r.sign, pair);
                r.digit_count = pair[0];
                r.scale = pair[1];
                KVABCZIQ(&r, b, d);
                // Each difference is counted, but only the first four of a run are printed, so
                // that a general fault does not flood the output.
                if (std::memcmp(a, b, d[5]) != 0 && ++*failures < 5)
                    ADD_FAILURE() << text << ": '" << std::string(reinterpret_cast<char*>(a), d[5]) << "' item by item '"
                                  << std::string(reinterpret_cast<char*>(b), d[5]) << "'";
            }
        }
    };
    Recorder rec;  // SIZE for the values a picture cannot hold
    int failures = 0;
    run(1, &failures, false);
    // The threads start only after the run above has finished. Each gets another seed and an array
    // element of its own, so no lock is needed; the counters are read after all threads have been
    // joined.
    std::vector<std::thread> threads;
    int thread_failures[4] = {};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(run, 100 + t, &thread_failures[t], true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (int f : thread_failures)
        EXPECT_EQ(f, 0);
}

// The plans against the editor item by item for every shape of source: FIXED DECIMAL
// precisions and scales whose digits overlap the picture's on either side, or not at all, and
// pictures of up to 24 digit positions, with values of every count of leading zeros (the first
// significant digit is searched four digits at a time) and values the picture cannot hold
// (SIZE, then the same image and the same conditions from both).
TEST(PictureEditing, PlansAgreeForEverySourceShape) {
    const char* pictures[] = {"9", "Z9", "ZZZ9", "ZZZZ9", "-ZZZZZZ9", "$$$,$$$,$$9V.99CR", "ZZZ,ZZZ,ZZZ,ZZ9V.99DB",
                              "(12)9V(12)9", "(23)Z9", "---,---,---,---,--9", "**,***,**9V.99", "(10)+9V99"};
    // Pairs of precision and scale. The last two put the point outside the digits: with (4,-3) the
    // last digit stands for thousands, and with (6,9) three zeros follow the point before the
    // first digit.
    const int shapes[][2] = {{1, 0}, {3, 0}, {5, 2}, {9, 2}, {9, 8}, {11, 0}, {15, 5}, {15, 15}, {17, 4},
                             {24, 6}, {31, 0}, {31, 12}, {31, 31}, {4, -3}, {6, 9}};
    std::mt19937 rng(20261227);
    int failures = 0;
    for (const char* text : pictures) {
        uint8_t d[64];
        _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
        for (const auto& shape : shapes) {
            // Two digits take a byte and the sign takes half of one: 7 digits need 4 bytes, 24
            // need 13 and 31 need 16.
            const int precision = shape[0], bytes = precision / 2 + 1;
            const ArithDescriptor src{kTypeFixedDecimal, kArithDecimal, uint8_t(precision), uint8_t(128 + shape[1])};
            for (int round = 0; round < 120; ++round) {
                // Digits from a random position on; the rest 0.
                uint8_t nib[32] = {};
                // The number of leading zeros is drawn first, up to the full precision, so long
                // runs of zeros come up as often as none; a lead equal to the precision gives the
                // value zero.
                const int lead = int(rng() % unsigned(precision + 1));
                for (int k = lead; k < precision; ++k)
                    nib[k] = uint8_t(rng() % 10);
                // A random digit may itself be 0 and lengthen the run, so each third round forces
                // a significant digit at the chosen place.
                if (lead < precision && round % 3 == 0)
                    nib[lead] = uint8_t(1 + rng() % 9);
                const bool negative = rng() % 2;
                // An even precision leaves a leading pad nibble, always 0.
                uint8_t all[33] = {};
                // For precision 24 there are 26 half-bytes, one of them the sign, so the pad is 26
                // - 1 - 24 = 1. For an odd precision such as 31 it is 0.
                const int pad = 2 * bytes - 1 - precision;
                for (int k = 0; k < precision; ++k)
                    all[pad + k] = nib[k];
                all[2 * bytes - 1] = negative ? 0xD : 0xC;
                uint8_t packed[16];
                for (int b = 0; b < bytes; ++b)
                    packed[b] = uint8_t(all[2 * b] << 4 | all[2 * b + 1]);
                uint8_t a[40], b[40];
                // Both buffers get the same fill and are later compared in full, not just for the
                // length of the image, so a byte written behind the image by one of the two ways
                // counts as a difference.
                std::memset(a, '#', sizeof a);
                std::memset(b, '#', sizeof b);
                // Each way runs under a Recorder of its own and its count is taken before that one
                // goes out of scope, so the two numbers describe one conversion each.
                size_t from_plan, item_by_item;
                {
                    Recorder rec;
                    _KVAPCODP(packed, &src, a, reinterpret_cast<const ArithDescriptor*>(d));
                    from_plan = raised().size();
                }
                {
                    Recorder rec;
                    EditRecord r;
                    int32_t pair[2];
                    KVABCDK(packed, &src, &r.sign, pair);
                    r.digit_count = pair[0];
                    r.scale = pair[1];
                    KVABCZIQ(&r, b, d);
                    item_by_item = raised().size();
                }
                // The images may agree while one way misses a SIZE, so the numbers of conditions
                // are compared too.
                if ((std::memcmp(a, b, sizeof a) != 0 || from_plan != item_by_item) && ++failures < 5)
                    ADD_FAILURE() << text << " from FIXED DECIMAL(" << precision << "," << shape[1] << "): '"
                                  << std::string(reinterpret_cast<char*>(a), d[5]) << "' (" << from_plan
                                  << " conditions), item by item '" << std::string(reinterpret_cast<char*>(b), d[5])
                                  << "' (" << item_by_item << ")";
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// BIT to numeric picture and back, through the table cells: '101'B is 5.
TEST(PictureEntries, BitStrings) {
    Recorder r;
    const Picture p("$$9");
    // The bits are used from the left of the byte: 0xA0 is 1010 0000, and its first three bits are
    // the value.
    const uint8_t bits[1] = {0xA0};  // '101'B
    const StringDescriptor b3{kDescriptorString, kStrBit, 0, 0, 3};
    const uint8_t bit_type[2] = {kTypeBit, 0};
    uint8_t image[8] = {};
    using Pbp = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);
    // The source is a bit string (row 9), whose entry takes the type bytes besides the string
    // descriptor. The cell has to be cast to this signature and not to Entry, or the arguments
    // would be shifted.
    reinterpret_cast<Pbp>(_KVAPCRUX[9 * 16 + 5])(bits, bit_type, &b3, image, entries::as_arith(p));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 3), " $5");
    // ' $5' to BIT(8): FLOAT DECIMAL(2) 5 gives the 7 bits 0000101, then a zero.
    uint8_t out[1] = {0xEE};
    const StringDescriptor b8{kDescriptorString, kStrBit, 0, 0, 8};
    using Mpb = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
    // In the other direction the string is the target, so its type and descriptor come last.
    reinterpret_cast<Mpb>(_KVAPCRUX[5 * 16 + 9])(" $5", entries::as_arith(p), out, bit_type, &b8);
    uint8_t want[1] = {0xEE};
    const long double five = 5.0L;
    uint8_t ext[16] = {};
    // The expected bits are made by the FLOAT to BIT entry itself from the same value. Ten bytes
    // are copied because that is the size of an x87 extended number; the rest of the buffer stays
    // zero.
    std::memcpy(ext, &five, 10);
    const ArithDescriptor dec2{kTypeFloat, 0x14, 2, 128};
    _KVAPCRFB(ext, &dec2, want, bit_type, &b8);
    EXPECT_EQ(out[0], want[0]);
    // The seven bits and the zero that fills up to eight give 0000 1010, which checks the result
    // without relying on the other entry.
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_TRUE(raised().empty());
}

// The picture entries refuse a null operand, a descriptor of another type, or a picture of more
// digit positions than the editor holds: ERROR (255, 6) and the target as it was.
TEST(PictureEntries, RefuseBadOperands) {
    const Picture p("S999");
    const uint8_t dec[2] = {0x12, 0x3C};
    const ArithDescriptor d3{kTypeFixedDecimal, kArithDecimal, 3, 128};
    const ArithDescriptor bin{kTypeFixedBinary, 0, 15, 128};
    // Only the eight header bytes are set and then the digit count is raised to 32, one above the
    // limit. The items behind them hold nothing usable, so the refusal has to come from the header
    // alone.
    uint8_t wide[8 + 32];
    std::memcpy(wide, p.d, 8);
    wide[2] = 32;  // 32 digit positions
    // One row for each reason to refuse: a null source, a null source descriptor, a source of
    // another type, a null target descriptor, a target that is no picture, and the picture that is
    // too wide.
    struct Case { const void* s; const ArithDescriptor* sd; const ArithDescriptor* td; } cases[] = {
        {nullptr, &d3, entries::as_arith(p)}, {dec, nullptr, entries::as_arith(p)}, {dec, &bin, entries::as_arith(p)},
        {dec, &d3, nullptr}, {dec, &d3, &d3}, {dec, &d3, reinterpret_cast<const ArithDescriptor*>(wide)},
    };
    for (const Case& c : cases) {
        Recorder r;
        uint8_t image[8];
        std::memset(image, 0xEE, sizeof image);
        _KVAPCODP(c.s, c.sd, image, c.td);
        ASSERT_EQ(raised().size(), 1u);
        EXPECT_EQ(raised()[0].code, plrt::kCondError);
        EXPECT_EQ(raised()[0].family, 255);
        EXPECT_EQ(raised()[0].subcode, 6);
        // The fill is still there, so the operands are checked before anything is written to the
        // target.
        EXPECT_EQ(image[0], 0xEE);
    }
    Recorder r;
    int32_t b = 7;
    // The same rule for a picture as the source: the image is valid, but the target descriptor
    // does not belong to this entry, so b keeps its 7.
    _KVAPCMPX("+123", entries::as_arith(p), &b, &d3);  // a FIXED DECIMAL descriptor for a binary cell
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(b, 7);
}
