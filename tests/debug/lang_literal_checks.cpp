// The literal checks: kinds, descriptors, values and repairs of identifiers and literals, with
// every diagnostic 1013-1033 at least once.
#include "lang_support.h"

using namespace langtest;

namespace {

// Two upper-case digits per byte. A null pointer or a count of zero gives an empty string, so a
// token without a value prints nothing after "val=".
std::string hex(const uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; p && i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// "KIND text" and the attributes of the token's class.
std::string describe(const LexemeRecord& r) {
    // varying() reads the two-byte length in front of the text and turns a null text into
    // "<null>", so a missing text shows up as a mismatch instead of a crash.
    std::string s = std::string(kind_name(r.kind)) + " " + varying(r.text);
    char b[64];
    switch (r.kind) {
        case LEX_INTEGER: case LEX_REAL: case LEX_IMAG:
            // The order is type, flags in hex, precision, scale. "1.25i" prints 1/05/3/2: three
            // digits, two of them after the point.
            std::snprintf(b, sizeof b, " %u/%02X/%u/%d", r.arith.type, r.arith.flags, r.arith.precision,
                          r.arith.scale());
            s += b;
            break;
        case LEX_STRING: case LEX_BIT_STR: case LEX_GRAPHIC_STR: {
            // The value bytes: the interned string's own length is in front of them.
            int16_t bytes = 0;
            // memcpy reads the length without needing an aligned address. When there is no value,
            // bytes stays 0 and hex() prints nothing.
            if (r.value) std::memcpy(&bytes, r.value - 2, 2);
            // value_length counts units of the token's kind, not bytes, so it can't size the dump:
            // '1011'B has length 4 but the single byte B0, and '0041'GX has length 1 but two
            // bytes.
            s += " len=" + std::to_string(r.value_length) + " val=" + hex(r.value, bytes);
            break;
        }
        case LEX_NATURAL:
            std::snprintf(b, sizeof b, " =0x%X", r.natural);
            s += b;
            break;
        default:
            break;
    }
    return s;
}

// LangTest gives each test fresh work pools, an empty diagnostic list and a lexer without unit
// classes, so only the tests that call use_double_byte_unit() see lead bytes.
class LiteralChecks : public LangTest {
protected:
    // Scans the first token of the operand.
    std::string first(const std::string& operand) {
        // Clearing here means that sent_codes() after the call holds just this operand's
        // diagnostics. Only one token is read, so whatever follows it in the operand is not
        // checked.
        sent().clear();
        KVAQLEXS(operand.data(), uint32_t(operand.size()));
        LexemeRecord r;
        KVAQLEXB(&r);
        return describe(r);
    }
    void use_double_byte_unit() {
        // A unit whose lead byte 0x81 starts double-byte characters; 0x81 0x41 has the equivalent
        // "+", 0x81 0x61 the letter "A", other characters none.
        std::memcpy(classes_, CHT_TBL, 256);
        // The copy of the base table comes first, so the other characters keep their classes and
        // only 0x81 changes.
        classes_[0x81] = 8;
        std::memset(nlx_.data(), 0, nlx_.size());
        // The table has a row of 256 second bytes for each lead byte from 0x80 up, and zero means
        // no equivalent. The pair 0x81 0x41 lands at 1 * 256 + 65 = 321.
        nlx_[(0x81 - 0x80) * 256 + 0x41] = '+';
        nlx_[(0x81 - 0x80) * 256 + 0x61] = 'A';
        KVAQLEXI(nullptr, classes_);
        dbg_set_double_byte_table(nlx_.data());
    }

private:
    // Both tables are members because the scans run after use_double_byte_unit() has returned. As
    // locals they would be gone by then if the lexer keeps the pointers.
    uint8_t classes_[256];
    // 128 lead bytes (0x80 to 0xFF) times 256 second bytes.
    std::vector<uint8_t> nlx_ = std::vector<uint8_t>(32768);
};

// The token is the exact output of describe(). The diagnostics are compared as a list, so their
// order counts as well as their codes.
struct Case {
    std::string operand;
    std::string token;
    std::vector<int32_t> diagnostics;
};

std::string ones(int n) { return std::string(n, '1'); }

// Fixed-point numbers: above 2147483647 a plain digit string becomes REAL, and leading zeros count
// towards the precision. At most 31 digits are kept: 20 digits, a point and 20 more keep 20 + 11,
// so the scale is 11. When the integer part alone fills the 31, the point goes too and the code is
// 1029 instead of 1019. In binary numbers a digit other than 0 or 1 becomes 0, so 12B turns into
// 10B.
TEST_F(LiteralChecks, NumbersAndTheirRepairs) {
    // Floating-point numbers: with E the precision is the number of digits written, while S, D and
    // Q set it to 6, 16 and 18, or to 21, 53 and 64 in binary. Digits are cut to 18 decimal or 64
    // binary ones. An exponent that is missing or too long becomes 0 and keeps its sign: 1E-12345I
    // gives 1E-0I.
    const std::vector<Case> cases = {
        {"2147483647", "INTEGER 2147483647 1/04/10/0", {}},
        {"2147483648", "REAL 2147483648 1/04/10/0", {}},
        {"12345678901", "REAL 12345678901 1/04/11/0", {}},
        {"0000000007", "INTEGER 0000000007 1/04/10/0", {}},
        {"1_000", "INTEGER 1000 1/04/4/0", {}},
        {"_1", "INTEGER 1 1/04/1/0", {1007}},
        {ones(32), "INTEGER " + ones(31) + " 1/04/31/0", {1029}},
        {ones(5000), "INTEGER 0 1/04/1/0", {1026}},
        {"1.5", "REAL 1.5 1/04/2/1", {}},
        {".5", "REAL .5 1/04/1/1", {}},
        {"12.", "REAL 12. 1/04/2/0", {}},
        {"15I", "IMAG 15I 1/05/2/0", {}},
        {"1.25i", "IMAG 1.25I 1/05/3/2", {}},
        {ones(20) + "." + ones(20), "REAL " + ones(20) + "." + ones(11) + " 1/04/31/11", {1019}},
        {ones(30) + "." + ones(5), "REAL " + ones(30) + ". 1/04/31/0", {1019}},
        {ones(31) + "." + ones(5), "REAL " + ones(31) + " 1/04/31/0", {1029}},
        {ones(40), "INTEGER " + ones(31) + " 1/04/31/0", {1029}},
        {ones(20) + "." + ones(20) + "I", "IMAG " + ones(20) + "." + ones(11) + "I 1/05/31/11", {1019}},
        {ones(5000) + ".5", "REAL 0 1/04/1/0", {1026}},
        {"101B", "REAL 101B 0/00/3/0", {}},
        {"1.1b", "REAL 1.1B 0/00/2/1", {}},
        {ones(16) + "B", "REAL " + ones(16) + "B 0/02/16/0", {}},
        {"101BI", "IMAG 101BI 0/01/3/0", {}},
        {"12B", "REAL 10B 0/00/2/0", {1021}},
        {ones(32) + "B", "REAL " + ones(31) + "B 0/02/31/0", {1027}},
        {ones(20) + "." + ones(20) + "B", "REAL " + ones(20) + "." + ones(11) + "B 0/02/31/11", {1020}},
        {"2" + ones(31) + "B", "REAL 0" + ones(30) + "B 0/02/31/0", {1021}},    // the last message due wins
        // The kept 32nd character of a cut binary fraction is checked as well.
        {ones(20) + "." + ones(10) + "5" + ones(9) + "B", "REAL " + ones(20) + "." + ones(10) + "0B 0/02/31/11", {1021}},
        {"1E5", "REAL 1E5 2/04/1/0", {}},
        {"1.5E3", "REAL 1.5E3 2/04/2/0", {}},
        {"1.5e-3", "REAL 1.5E-3 2/04/2/0", {}},
        {"1.5S3", "REAL 1.5S3 2/04/6/0", {}},
        {"1.5D3", "REAL 1.5D3 2/06/16/0", {}},
        {"1.5Q3", "REAL 1.5Q3 2/16/18/0", {}},
        {"1234567E1", "REAL 1234567E1 2/06/7/0", {}},
        {"1E3I", "IMAG 1E3I 2/05/1/0", {}},
        {"11E3B", "REAL 11E3B 2/00/2/0", {}},
        {"1E3BI", "IMAG 1E3BI 2/01/1/0", {}},
        {"1S3B", "REAL 1S3B 2/00/21/0", {}},
        {"1D3B", "REAL 1D3B 2/02/53/0", {}},
        {"1Q3B", "REAL 1Q3B 2/12/64/0", {}},
        {"1e", "REAL 1E0 2/04/1/0", {1012}},
        {"1.5E+", "REAL 1.5E+0 2/04/2/0", {1012}},
        {"1_2E1_0", "REAL 12E10 2/04/2/0", {}},
        {ones(19) + "E0", "REAL " + ones(18) + "E0 2/16/18/0", {1033}},
        {ones(10) + "." + ones(10) + "E1", "REAL " + ones(10) + "." + ones(8) + "E1 2/16/18/0", {1023}},
        {ones(17) + "." + ones(3) + "E1", "REAL " + ones(17) + ".E1 2/16/18/0", {1023}},
        {ones(18) + "." + ones(2) + "E1", "REAL " + ones(18) + "E1 2/16/18/0", {1033}},
        {ones(65) + "E1B", "REAL " + ones(64) + "E1B 2/12/64/0", {1030}},
        {ones(40) + "." + ones(40) + "E1B", "REAL " + ones(40) + "." + ones(24) + "E1B 2/12/64/0", {1022}},
        {"12E1B", "REAL 10E1B 2/00/2/0", {1021}},
        {"1E123456B", "REAL 1E0B 2/00/1/0", {1031}},
        {"1E12345", "REAL 1E0 2/04/1/0", {1032}},
        {"1E-12345I", "IMAG 1E-0I 2/05/1/0", {1032}},
        {"1E1234", "REAL 1E1234 2/04/1/0", {}},
    };
    for (auto& c : cases) {
        // The operand is cut for the trace because some cases are thousands of characters long.
        SCOPED_TRACE(c.operand.substr(0, 80));
        // This has to run before the check of the codes: first() empties the diagnostic list and
        // then fills it.
        EXPECT_EQ(first(c.operand), c.token);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }
}

// The token text keeps its quotes and doubled quotes and only the suffix is put in upper case,
// while the value is decoded: 'it''s' has the four bytes 69742773.
TEST_F(LiteralChecks, StringsAndTheirRepairs) {
    // Invalid digits are dropped before the value is padded. 'G1'X loses the G, and the lone 1 is
    // filled up to the byte 10, which sends 1016 and then 1015. Bit values fill bytes from the
    // left: '102'B keeps the bits 10, so the length is 2 and the byte 80. An XN constant isn't
    // shortened: a wrong digit or a ninth digit makes its number 0 while the text stays.
    const std::vector<Case> cases = {
        {"'it''s'", "STRING 'it''s' len=4 val=69742773", {}},
        {"\"say \"\"hi\"\"\"", "STRING \"say \"\"hi\"\"\" len=8 val=7361792022686922", {}},
        {"''", "STRING '' len=0 val=", {}},
        {"'abc'm", "STRING 'abc'M len=3 val=616263", {}},
        {"'0F'X", "STRING '0F'X len=1 val=0F", {}},
        {"'ABC'x", "STRING 'ABC'X len=2 val=ABC0", {1016}},
        {"'G12'X", "STRING 'G12'X len=1 val=12", {1015}},
        {"'G1'X", "STRING 'G1'X len=1 val=10", {1016, 1015}},
        {"'" + std::string(5000, 'x') + "'", "STRING '' len=0 val=", {1026}},
        {"'1011'B", "BIT_STR '1011'B len=4 val=B0", {}},
        {"'F'BX", "BIT_STR 'F'BX len=4 val=F0", {}},
        {"'F'b4", "BIT_STR 'F'B4 len=4 val=F0", {}},
        {"'102'B", "BIT_STR '102'B len=2 val=80", {1018}},
        {"'FG'BX", "BIT_STR 'FG'BX len=4 val=F0", {1015}},
        {"'" + std::string(4100, '1') + "'B", "BIT_STR '' len=0 val=", {1026}},
        {"'0041'GX", "GRAPHIC_STR '0041'GX len=1 val=0041", {}},
        {"'ABCDEF'GX", "GRAPHIC_STR 'ABCDEF'GX len=2 val=ABCDEF", {1017}},
        {"''G", "GRAPHIC_STR ''G len=0 val=", {}},
        {"'ab'G", "GRAPHIC_STR ''G len=0 val=", {1028}},
        {"'" + std::string(4100, 'a') + "'G", "GRAPHIC_STR ''G len=0 val=", {1026}},
        {"'ABC'XN", "NATURAL 'ABC'XN =0xABC", {}},
        {"'FFFFFFFF'xn", "NATURAL 'FFFFFFFF'XN =0xFFFFFFFF", {}},
        {"'0'XN", "NATURAL '0'XN =0x0", {}},
        {"'123456789'XN", "NATURAL '123456789'XN =0x0", {1027}},
        {"'12Z'XN", "NATURAL '12Z'XN =0x0", {1015}},
        {"'" + std::string(4100, '1') + "'XN", "NATURAL 0 =0x0", {1026}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.operand.substr(0, 80));
        EXPECT_EQ(first(c.operand), c.token);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }
}

// Up to 31 characters pass unchanged. The 40-character name keeps its first 16 and last 15, so Q
// to Y disappear from the middle. For 5000 letters "a" and a "z" the result has no Z: at that
// length the tail no longer comes from the real end of the name.
TEST_F(LiteralChecks, Identifiers) {
    const std::vector<Case> cases = {
        {"abc_1", "IDENTIFIER ABC_1", {}},
        {std::string(31, 'q'), "IDENTIFIER " + std::string(31, 'Q'), {}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "IDENTIFIER ABCDEFGHIJKLMNOPZ0123456789ABCD", {1013}},
        {std::string(5000, 'a') + "z", "IDENTIFIER " + std::string(31, 'A'), {1013}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.operand.substr(0, 80));
        EXPECT_EQ(first(c.operand), c.token);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }
    // The texts are interned: the same identifier twice is one stored string.
    KVAQLEXS("abc abc", 7);
    LexemeRecord a, b;
    KVAQLEXB(&a);
    KVAQLEXB(&b);
    // Compares the two addresses, not the characters, so equal texts stored twice would fail.
    EXPECT_EQ(a.text, b.text);
}

TEST_F(LiteralChecks, AdjacentTokensWithoutSeparator) {
    // 1014 reports two names or literals that touch, and both tokens are still delivered. In "a.b"
    // the period is a token of its own and separates them, but in "5.x" the point belongs to the
    // number, so 5. touches X. In "5.e" the letter starts an exponent, which is empty and becomes
    // 0.
    const struct { const char* operand; const char* stream; std::vector<int32_t> diagnostics; } cases[] = {
        {"a'x'", "IDENTIFIER:A STRING:'x' EOF", {1014}},
        {"'x'a", "STRING:'x' IDENTIFIER:A EOF", {1014}},
        {"'1'B'0'B", "BIT_STR:'1'B BIT_STR:'0'B EOF", {1014}},
        {"5'x'", "INTEGER:5 STRING:'x' EOF", {1014}},
        {"a 'x'", "IDENTIFIER:A STRING:'x' EOF", {}},
        {"'x'XN'y'", "NATURAL:'x'XN STRING:'y' EOF", {1015, 1014}},
        {"a.b", "IDENTIFIER:A PERIOD:. IDENTIFIER:B EOF", {}},
        {"5.x", "REAL:5. IDENTIFIER:X EOF", {1014}},
        {"5.e", "REAL:5.E0 EOF", {1012}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.operand);
        // token_stream() does not empty the list as first() does. Without this, codes from the
        // previous case would be compared again.
        sent().clear();
        EXPECT_EQ(token_stream(c.operand), c.stream);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }
}

TEST_F(LiteralChecks, DoubleByteCharacters) {
    // SetUp() installed no unit classes, and the base table has no lead bytes, so this must come
    // before the first scan.
    use_double_byte_unit();
    // Some literals are split, as in "\x42" "b", because a hex escape takes every hex digit that
    // follows it and would swallow the letter. In strings, only the M and G forms accept
    // double-byte characters. The others are emptied with 1025, and the XN form becomes 0.
    const struct { std::string operand; std::string stream; std::vector<int32_t> diagnostics; } cases[] = {
        // No equivalent: a double-byte identifier character.
        {"\x81\x42", "IDENTIFIER:\x81\x42 EOF", {}},
        {"a\x81\x42" "b", "IDENTIFIER:A\x81\x42" "B EOF", {}},
        // The equivalent is a letter: it stands for the letter.
        {"\x81\x61" "b", "IDENTIFIER:AB EOF", {}},
        // The equivalent is "+": not allowed at the start of a token; the second byte goes on alone.
        {"\x81\x41", "IDENTIFIER:A EOF", {1024}},
        // A lead byte as the operand's last byte.
        {"a\x81", "IDENTIFIER:A EOF", {1008}},
        // Strings.
        {"'x\x81\x42'", "STRING:'' EOF", {1025}},
        {"'x\x81\x42'M", "STRING:'x\x81\x42'M EOF", {}},
        {"'\x81\x42\x81\x43'G", "GRAPHIC_STR:'\x81\x42\x81\x43'G EOF", {}},
        {"'\x81\x42" "a'G", "GRAPHIC_STR:''G EOF", {1028}},
        {"'\x81\x42'GX", "GRAPHIC_STR:''G EOF", {1025}},
        {"'\x81\x42'B", "BIT_STR:'' EOF", {1025}},
        {"'\x81\x42'XN", "NATURAL:0 EOF", {1025}},
        // Comments pass double-byte characters; a blank that ends the operand after one is skipped.
        {"a/*\x81\x42*/b", "IDENTIFIER:A IDENTIFIER:B EOF", {}},
        {"a/*\x81*/b", "IDENTIFIER:A EOF", {1009}},    // the lead byte takes the "*" with it
        {"\x81\x42 ", "IDENTIFIER:\x81\x42 EOF", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.operand);
        sent().clear();
        EXPECT_EQ(token_stream(c.operand), c.stream);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }

    // A long double-byte identifier is cut without splitting a character.
    std::string id = "a";
    // One letter and 20 pairs make 41 bytes, over the limit of 31.
    for (int i = 0; i < 20; ++i) id += "\x81\x42";
    sent().clear();
    std::string expected = "IDENTIFIER:A";
    // 1 + 15 * 2 = 31 bytes, so whole pairs fill the limit exactly. As the pairs are identical,
    // this checks the length and the pairing but not which characters were dropped.
    for (int i = 0; i < 15; ++i) expected += "\x81\x42";
    EXPECT_EQ(token_stream(id), expected + " EOF");
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1013});

    // G string values count graphic characters.
    KVAQLEXS("'\x81\x42\x81\x43'G", 8);
    LexemeRecord r;
    KVAQLEXB(&r);
    EXPECT_EQ(r.value_length, 2);
    // Two characters of two bytes each: the byte count is given as 4 because value_length would
    // dump only half of the value.
    EXPECT_EQ(hex(r.value, 4), "81428143");
}

}  // namespace
