// GET LIST and GET STRING LIST through the file slots as compiled code calls them: the item
// table (null items, quotes, bit and hexadecimal strings, underscores, suffix errors, a quote
// open at the end, long items), text files with odd lines (no final line end, NUL bytes, a line
// longer than RECSIZE, binary data), COPY, the console transmitter with a reply longer than its
// buffer (held to an exact-size buffer), and the attributes that the stream-input conversion
// gives an unquoted constant.
#include <fcntl.h>

#include <cmath>
#include <random>

#include "../convert/convert_support.h"
#include "convert/stream_conversion.h"
#include "io/input.h"
#include "io_support.h"

using namespace io_test;

namespace {

// What a CONVERSION ON-unit would see: the subcode, ONCHAR, ONSOURCE and ONFILE.
struct SeenConversion {
    int subcode;
    std::string onchar, onsource;
    const void* onfile;
};
std::vector<SeenConversion>& conversions() {
    static std::vector<SeenConversion> c;
    return c;
}

std::string on_text(PliConditionBlock* b, int selector, uint8_t valid) {
    if (!(b->valid_strings & valid))
        return "";
    const PliOnString& s = b->strings[selector - 1];
    return std::string(static_cast<const char*>(s.address), s.descriptor.length);
}

void record_plain(uint8_t code, uint8_t family, uint8_t subcode) {
    raised().push_back({code, family, subcode, nullptr});
    if (code == plrt::kCondConversion) {
        PliConditionBlock* b = plrt::convert::current_condition_block();
        conversions().push_back({subcode, on_text(b, 2, kValidOnChar), on_text(b, 3, kValidOnSource),
                                 (b->valid_strings & kValidOnFile) ? b->qualifier : nullptr});
    }
}

// One GET statement with LIST items.
struct Get {
    StreamStatementBlock s{};
    FileRequest r{};
    StringDescriptor string_d{};
    std::string source;

    explicit Get(FileConstant* file, uint8_t options = 0, FileConstant* copy = nullptr) {
        s.statement_flags = kStmtGet | kStmtList | (copy ? kStmtCopy : 0);
        s.option_flags = options;
        s.copy_file = copy;
        r.file = file;
        r.operand = &s;
        current_block(file)->slots[kSlotStreamStart](&r);
    }
    Get(FileConstant* string_file, const std::string& text) : source(text) {
        s.statement_flags = kStmtGet | kStmtList | kStmtString;
        string_d = {kDescriptorString, kStrCharacter, 0, 0, uint32_t(source.size())};
        s.string = source.data();
        s.string_descriptor = &string_d;
        r.file = string_file;
        r.operand = &s;
        current_block(string_file)->slots[kSlotStreamStart](&r);
    }
    bool active() const { return s.active != 0; }
    void item(void* target, const void* type, const StringDescriptor* d = nullptr) {
        if (!active())
            return;
        s.target = target;
        s.target_type = type;
        s.target_descriptor = d;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    void end() {
        if (!s.fcb)
            return;
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
};

// The targets of the tests.
struct Varying {
    uint16_t length = 0;
    char text[1024] = {};
    StringDescriptor d{kDescriptorString, kStrCharVarying, 0, 0, 1024};
    explicit Varying(uint32_t max = 1024) { d.length = max; }
    std::string value() const { return std::string(text, length); }
};
const ArithDescriptor kFixedBin31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kFixedDec50{kTypeFixedDecimal, kArithDecimal, 5, 128};
const ArithDescriptor kFloatDec16{kTypeFloat, kArithDecimal | kArithLong, 16, 128};
const uint8_t kCharVaryingType[2] = {kTypeCharVarying, 0};

int32_t packed5(const uint8_t* p) {  // FIXED DECIMAL(5,0)
    int32_t v = (p[0] >> 4) * 10000 + (p[0] & 15) * 1000 + (p[1] >> 4) * 100 + (p[1] & 15) * 10 + (p[2] >> 4);
    return (p[2] & 15) == 0x0D ? -v : v;
}

class ListInputTest : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        previous_plain_ = redirect_raises(record_plain);
        redirect_condition_block(convtest::test_block);
        conversions().clear();
        *convtest::test_block() = PliConditionBlock{};
        convtest::test_block()->pending_conversion = 0xFF;
    }
    void TearDown() override {
        redirect_raises(previous_plain_);
        redirect_condition_block(nullptr);
        KVAPPTCA.current_statement = nullptr;
        IoTest::TearDown();
    }
    // An input file of the given bytes, named by DD:<name>.
    void input_file(const std::string& name, const std::string& bytes, const std::string& options = ",RECSIZE(80)") {
        const std::string p = path(name + ".txt");
        std::ofstream(p, std::ios::binary) << bytes;
        setenv(("DD:" + name).c_str(), (p + options).c_str(), 1);
    }
    bool raised_code(int code, int family, int subcode) const {
        for (const Raised& r : raised())
            if (r.code == code && r.family == family && r.subcode == subcode)
                return true;
        return false;
    }
    RaiseSink previous_plain_ = nullptr;
    TestFile string_file{"STR"};
};

TEST_F(ListInputTest, ItemTableOfGetString) {
    // '1,,3' and '1, ,3': the null item leaves its target as it was and is not counted.
    for (const char* text : {"1,,3", "1, ,3"}) {
        uint8_t a[3] = {}, b[3] = {0x99, 0x99, 0x9C}, c[3] = {};
        Get g(&string_file.fc, text);
        g.item(a, &kFixedDec50);
        g.item(b, &kFixedDec50);
        g.item(c, &kFixedDec50);
        EXPECT_EQ(g.s.items, 2) << text;
        g.end();
        EXPECT_EQ(packed5(a), 1) << text;
        EXPECT_EQ(packed5(b), 99999) << text;
        EXPECT_EQ(packed5(c), 3) << text;
        EXPECT_TRUE(raised().empty()) << text;
    }
    struct Case {
        std::string input;
        std::string expected;   // the CHARACTER VARYING value
    } strings[] = {
        {"'it''s'", "it's"},
        {"\"it's\"", "it's"},
        {"  'a b, c'  ,x", "a b, c"},
        {"'1_0'", "1_0"},
        {"'F0'X", "\xF0"},
        {"'f0'x", "\xF0"},
        {"''", ""},
    };
    for (const Case& c : strings) {
        Varying v;
        Get g(&string_file.fc, c.input);
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_EQ(v.value(), c.expected) << c.input;
        EXPECT_TRUE(raised().empty()) << c.input;
    }
    struct Number {
        std::string input;
        int32_t expected;
    } numbers[] = {
        {"'0101'B", 5}, {"'A'BX", 10}, {"'A'B4", 10}, {"'ABC'BX", 0xABC}, {"1_000", 1000}, {" ,  1_000", -1},
        {"12", 12}, {"-7", -7}, {"'12'", 12},
    };
    for (const Number& n : numbers) {
        int32_t v = -1;
        Get g(&string_file.fc, n.input);
        g.item(&v, &kFixedBin31);
        if (n.expected == -1)  // a null item first
            g.item(&v, &kFixedBin31);
        g.end();
        EXPECT_EQ(v, n.expected == -1 ? 1000 : n.expected) << n.input;
        EXPECT_TRUE(raised().empty()) << n.input;
    }
}

// GET STRING from an EBCDIC string (code page 037): the quote, blank and comma of that set, the
// string's characters converted to the ASCII of the target; a number read as such; an X item
// kept as its bytes.
TEST_F(ListInputTest, HostStrings) {
    // 'Ab 1' 42 'C1'X  in code page 037
    const std::string text = "\x7D\xC1\x82\x40\xF1\x7D\x40\xF4\xF2\x6B\x7D\xC3\xF1\x7D\xE7";
    Get g(&string_file.fc, text);
    g.string_d.flags = kStrHost;
    Varying v, x;
    int32_t n = 0;
    g.item(&v, kCharVaryingType, &v.d);
    g.item(&n, &kFixedBin31);
    g.item(&x, kCharVaryingType, &x.d);
    g.end();
    EXPECT_EQ(v.value(), "Ab 1");
    EXPECT_EQ(n, 42);
    EXPECT_EQ(x.value(), "\xC1");
    EXPECT_TRUE(raised().empty());
}

// Bit-string items into BIT targets, through the CHARACTER-to-BIT entry of the conversion
// tables: B digits one bit each, B4 (BX) digits four bits each.
TEST_F(ListInputTest, BitTargets) {
    const uint8_t bit_type[2] = {kTypeBit, 0}, bit_varying_type[2] = {kTypeBitVarying, 0};
    {
        uint8_t bits[1] = {0xFF};
        const StringDescriptor d{kDescriptorString, kStrBit, 0, 0, 8};
        Get g(&string_file.fc, "'0101'B");
        g.item(bits, bit_type, &d);
        g.end();
        EXPECT_EQ(bits[0], 0x50);
    }
    {
        uint8_t bits[4] = {};
        const StringDescriptor d{kDescriptorString, kStrBitVarying, 0, 0, 16};
        Get g(&string_file.fc, "'A3'B4");
        g.item(bits, bit_varying_type, &d);
        g.end();
        EXPECT_EQ(bits[0] | bits[1] << 8, 8);
        EXPECT_EQ(bits[2], 0xA3);
    }
    EXPECT_TRUE(raised().empty());
    // A digit that is no bit: CONVERSION from the entry, with LIST input's ONSOURCE.
    {
        uint8_t bits[1] = {};
        const StringDescriptor d{kDescriptorString, kStrBit, 0, 0, 8};
        Get g(&string_file.fc, "'0121'B");
        g.item(bits, bit_type, &d);
        g.end();
        ASSERT_EQ(conversions().size(), 1u);
        EXPECT_EQ(conversions()[0].onchar, "2");
        EXPECT_EQ(conversions()[0].onsource, "'0121'B");
    }
}

TEST_F(ListInputTest, NumericPictureTargets) {
    // GET STRING('-1234.567  42') LIST(P1, P2): PIC '$$$,$$9V.99CR' and PIC 'ZZ9'.
    uint8_t money[64], small[64];
    _KVAPBPIC("$$$,$$9V.99CR", 13, money, 31);
    _KVAPBPIC("ZZ9", 3, small, 31);
    char a[16] = {}, b[16] = {};
    Get g(&string_file.fc, "-1234.567  42");
    g.item(a, money);
    g.item(b, small);
    g.end();
    EXPECT_EQ(std::string(a, 12), " $1,234.56CR");
    EXPECT_EQ(std::string(b, 3), " 42");
    EXPECT_TRUE(raised().empty());
}

TEST_F(ListInputTest, ComplexTargets) {
    // COMPLEX FIXED DECIMAL(5,0): the real part, then the imaginary part, 3 bytes each.
    const ArithDescriptor complex{kTypeFixedDecimal, kArithDecimal | kArithComplex, 5, 128};
    struct Case {
        const char* input;
        int32_t real, imaginary;
    } cases[] = {{"1+2I", 1, 2}, {"5I", 0, 5}, {"-3-4i", -3, -4}, {"7", 7, 0}};
    for (const Case& c : cases) {
        uint8_t v[6] = {};
        Get g(&string_file.fc, c.input);
        g.item(v, &complex);
        g.end();
        EXPECT_EQ(packed5(v), c.real) << c.input;
        EXPECT_EQ(packed5(v + 3), c.imaginary) << c.input;
        EXPECT_TRUE(raised().empty()) << c.input;
    }
}

TEST_F(ListInputTest, ItemErrorsOfGetString) {
    // 'ABC'X: an odd number of digits into CHARACTER; the target stays as it was.
    {
        Varying v;
        v.length = 1;
        v.text[0] = '?';
        Get g(&string_file.fc, "'ABC'X");
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_TRUE(raised_code(plrt::kCondError, 247, 15));
        EXPECT_EQ(v.value(), "?");
    }
    // A suffix that is none: CONVERSION 70 with ONCHAR at the letter, ONSOURCE the item; no
    // ONFILE and the subcode as it is, for GET STRING.
    struct Case {
        std::string input;
        int subcode;
        std::string onchar, onsource;
    } cases[] = {
        {"'abc'Q", 70, "Q", "'abc'Q"},
        {"  'abc'QZ,", 70, "Q", "'abc'QZ"},
        {"'abc'M", 27, "M", "'abc'M"},
        {"'ab'G", 27, "G", "'ab'G"},
    };
    for (const Case& c : cases) {
        raised().clear();
        conversions().clear();
        Varying v;
        Get g(&string_file.fc, c.input);
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        ASSERT_EQ(conversions().size(), 1u) << c.input;
        EXPECT_EQ(conversions()[0].subcode, c.subcode) << c.input;
        EXPECT_EQ(conversions()[0].onchar, c.onchar) << c.input;
        EXPECT_EQ(conversions()[0].onsource, c.onsource) << c.input;
        EXPECT_EQ(conversions()[0].onfile, nullptr) << c.input;
    }
    // A quote still open at the end of the data; then the end of the string.
    {
        raised().clear();
        Varying v;
        Get g(&string_file.fc, "'abc");
        g.item(&v, kCharVaryingType, &v.d);
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_TRUE(raised_code(plrt::kCondError, 237, 18));
        EXPECT_TRUE(raised_code(plrt::kCondError, 227, 2));
        EXPECT_EQ(v.value(), "");
    }
    // An empty string has no item: ERROR (11, 227, 2), and the statement ends.
    {
        raised().clear();
        int32_t v = 4;
        Get g(&string_file.fc, "   ");
        g.item(&v, &kFixedBin31);
        EXPECT_FALSE(g.active());
        g.end();
        EXPECT_TRUE(raised_code(plrt::kCondError, 227, 2));
        EXPECT_EQ(v, 4);
    }
}

TEST_F(ListInputTest, LongItemsAreReadWhole) {
    // 600 characters: two chunks of the mover, one item.
    std::string body(600, 'x');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 26);
    {
        Varying v(1000);
        Get g(&string_file.fc, "'" + body + "' 'next'");
        g.item(&v, kCharVaryingType, &v.d);
        EXPECT_EQ(v.value(), body);
        g.item(&v, kCharVaryingType, &v.d);
        EXPECT_EQ(v.value(), "next");
        g.end();
        EXPECT_TRUE(raised().empty());
    }
    // A closing quote at each place around the end of the mover's first chunk: the item ends
    // there, and the next item follows.
    for (int w = 508; w <= 514; ++w) {
        Varying v(1000);
        int32_t after = 0;
        Get g(&string_file.fc, "'" + std::string(size_t(w), 'a') + "' 5");
        g.item(&v, kCharVaryingType, &v.d);
        g.item(&after, &kFixedBin31);
        g.end();
        EXPECT_EQ(v.value(), std::string(size_t(w), 'a')) << w;
        EXPECT_EQ(after, 5) << w;
    }
    // A 1 MB quoted item into CHARACTER(10) VARYING: STRINGSIZE, the first ten characters.
    {
        std::string big(1 << 20, 'q');
        big[0] = 'Q';
        Varying v(10);
        Get g(&string_file.fc, "'" + big + "'");
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_EQ(v.value(), "Q" + std::string(9, 'q'));
        EXPECT_TRUE(raised_code(plrt::kCondStringSize, 8, 32));
    }
    // The same from a file, the string over a thousand lines of RECSIZE(1024).
    {
        std::string lines = "'";
        for (int i = 0; i < 1024; ++i)
            lines += std::string(i == 0 ? 1023 : 1024, char('a' + i % 26)) + "\r\n";
        lines += "' 5\r\n";
        TestFile big_file("BIG");
        input_file("BIG", lines, ",RECSIZE(1024)");
        raised().clear();
        Varying v(10);
        int32_t after = 0;
        Get g(&big_file.fc);
        g.item(&v, kCharVaryingType, &v.d);
        g.item(&after, &kFixedBin31);
        g.end();
        EXPECT_EQ(v.value(), std::string(10, 'a'));
        EXPECT_EQ(after, 5);
        EXPECT_TRUE(raised_code(plrt::kCondStringSize, 8, 32));
        close_file(&big_file.fc);
    }
    // A 1 MB number: 1,048,576 digits read into FLOAT overflow; into CHARACTER the constant's
    // scale would wrap the descriptor's scale byte: SIZE, and the target keeps its value.
    {
        std::string digits(1 << 20, '7');
        Varying v(40);
        v.length = 3;
        std::memcpy(v.text, "old", 3);
        Get g(&string_file.fc, digits);
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_TRUE(raised_code(plrt::kCondSize, 4, 1)) << raised().size();
        EXPECT_EQ(v.value(), "old");
    }
}

TEST_F(ListInputTest, TextFilesWithOddLines) {
    // Items separated by blanks, commas and the ends of lines shorter than RECSIZE; a full
    // line (RECSIZE 8) goes on in the next ("12345678" and "9" are one item); an empty line; no
    // final line end: every item, then ENDFILE for the item after the last and again at the
    // start of the next GET.
    TestFile in("IN");
    input_file("IN", "1 2\r\n3,4,\r\n\r\n  6\r\n12345678\r\n9\r\n7", ",RECSIZE(8)");
    std::vector<int32_t> got;
    {
        Get g(&in.fc);
        for (int i = 0; i < 8 && g.active(); ++i) {
            int32_t v = 0;
            g.item(&v, &kFixedBin31);
            if (g.active())
                got.push_back(v);
        }
        g.end();
    }
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 4, 6, 123456789, 7}));
    EXPECT_TRUE(raised_code(plrt::kCondEndFile, 19, 32));
    EXPECT_EQ(in.fcb()->stream.count, 7);
    {
        Get g(&in.fc);
        EXPECT_FALSE(g.active());
        EXPECT_TRUE(raised_code(plrt::kCondEndFile, 19, 64));
    }
    close_file(&in.fc);

    // A file of blanks and empty lines has no item: ENDFILE (18, 19, 32) for the first one.
    raised().clear();
    TestFile blanks("BLANKS");
    input_file("BLANKS", "   \r\n\r\n     \r\n");
    {
        int32_t v = 9;
        Get g(&blanks.fc);
        g.item(&v, &kFixedBin31);
        EXPECT_FALSE(g.active());
        EXPECT_EQ(v, 9);
        EXPECT_TRUE(raised_code(plrt::kCondEndFile, 19, 32));
    }
    close_file(&blanks.fc);

    // A NUL byte in an item: CONVERSION from the file (subcode 12 + 1, ONFILE the file), and
    // the next item is read.
    raised().clear();
    conversions().clear();
    TestFile nul("NUL");
    input_file("NUL", std::string("7\0 8 \r\n", 7));
    {
        Get g(&nul.fc);
        int32_t a = 0, b = 0;
        g.item(&a, &kFixedBin31);
        g.item(&b, &kFixedBin31);
        g.end();
        EXPECT_EQ(b, 8);
    }
    ASSERT_EQ(conversions().size(), 1u);
    EXPECT_EQ(conversions()[0].subcode, 13);
    EXPECT_EQ(conversions()[0].onchar, std::string(1, '\0'));
    EXPECT_EQ(conversions()[0].onfile, &nul.fc);
    close_file(&nul.fc);

    // A line longer than RECSIZE: ERROR (11, 201, 2); the line is passed over and the input
    // goes on.
    raised().clear();
    TestFile lng("LONG");
    input_file("LONG", "1234567890123456789 1\r\n42 \r\n", ",RECSIZE(8)");
    {
        Get g(&lng.fc);
        int32_t a = 0;
        g.item(&a, &kFixedBin31);
        g.end();
        EXPECT_EQ(a, 42);
        EXPECT_TRUE(raised_code(plrt::kCondError, 201, 2));
    }
    close_file(&lng.fc);

    // Input that ends inside a quoted string: ERROR (11, 237, 18), then ENDFILE.
    raised().clear();
    TestFile open_quote("QUOTE");
    input_file("QUOTE", "'abc\r\ndef");
    {
        Get g(&open_quote.fc);
        Varying v;
        g.item(&v, kCharVaryingType, &v.d);
        g.item(&v, kCharVaryingType, &v.d);
        g.end();
        EXPECT_TRUE(raised_code(plrt::kCondError, 237, 18));
        EXPECT_TRUE(raised_code(plrt::kCondEndFile, 19, 32));
    }
    close_file(&open_quote.fc);
}

// X and COLUMN across lines, and GET SKIP, through the input mover.
TEST_F(ListInputTest, SkipsAndColumnsMoveAcrossLines) {
    TestFile in("XC");
    input_file("XC", "abcdefgh\r\n12345678\r\nxyz\r\nlast\r\n");
    Get g(&in.fc);
    FileControlBlock* f = g.s.fcb;
    auto move = [&](uint8_t fill, int32_t count) {
        TextMoveRequest m{};
        m.fill = fill;
        m.count = count;
        KVABSMIA(&m, &g.s);
        return char(f->stream.line[f->stream.column - 1]);
    };
    EXPECT_EQ(move(plrt::io::kFillInSkip, 5), 'f');      // the first line is read, 5 dropped
    EXPECT_EQ(move(plrt::io::kFillInSkip, 5), '3');      // 3 left: on into the next line
    EXPECT_EQ(move(plrt::io::kFillInColumn, 2), 'y');    // column 2 lies behind column 3: next line
    EXPECT_EQ(move(plrt::io::kFillInColumn, 200), 'l');  // beyond the line's end: column 1, next line
    g.end();
    close_file(&in.fc);

    // GET SKIP LIST(B) after GET LIST(A): the rest of A's line is passed over.
    TestFile sk("SK");
    input_file("SK", "1 2\r\n3 4\r\n");
    int32_t a = 0, b = 0;
    {
        Get first(&sk.fc);
        first.item(&a, &kFixedBin31);
        first.end();
    }
    {
        StreamStatementBlock s{};
        s.statement_flags = kStmtGet | kStmtList;
        s.option_flags = kOptSkip;
        s.count = 1;
        FileRequest r{nullptr, &sk.fc, &s, 0};
        current_block(&sk.fc)->slots[kSlotStreamStart](&r);
        s.target = &b;
        s.target_type = &kFixedBin31;
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_TRUE(raised().empty());
    close_file(&sk.fc);
}

TEST_F(ListInputTest, BinaryDataEndsAfterAllOfIt) {
    std::mt19937 rng(23);
    // Random bytes in lines of 1 to 400 bytes: some longer than RECSIZE.
    std::string bytes;
    while (bytes.size() < 20000) {
        const uint32_t n = 1 + rng() % 400;
        for (uint32_t i = 0; i < n; ++i)
            bytes += char(rng());
        bytes += "\r\n";
    }
    TestFile bin("BIN");
    input_file("BIN", bytes, ",RECSIZE(300)");
    int statements = 0;
    bool ended = false;
    for (int statement = 0; statement < 40000 && !ended; ++statement) {
        Get g(&bin.fc);
        if (!g.active()) {
            ended = true;
            break;
        }
        Varying v;
        g.item(&v, kCharVaryingType, &v.d);
        ++statements;
        g.end();
    }
    // Every line is read (many items, the most of them no constants): the end comes.
    EXPECT_TRUE(ended);
    EXPECT_GT(statements, 20);

    close_file(&bin.fc);
}

TEST_F(ListInputTest, CopyWritesTheConsumedLines) {
    TestFile in("CIN");
    TestFile out("COUT", {0x00, 0x00, 0x00, 0x00});
    input_file("CIN", "1 2 \r\n3 \r\n\r\n4 \r\n");
    setenv("DD:COUT", (path("copy.txt") + ",RECSIZE(80)").c_str(), 1);
    for (int i = 0; i < 2; ++i) {
        Get g(&in.fc, 0, &out.fc);
        int32_t a = 0, b = 0;
        g.item(&a, &kFixedBin31);
        g.item(&b, &kFixedBin31);
        g.end();
    }
    close_file(&out.fc);
    close_file(&in.fc);
    for (const Raised& r : raised())
        ADD_FAILURE() << "raised " << r.code << " " << r.family << " " << r.subcode;
    EXPECT_EQ(read_file(path("copy.txt")), "1 2 \r\n3 \r\n\r\n4 \r\n");
}

TEST_F(ListInputTest, ConsoleReplyIsHeldToAnExactBuffer) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string replies = std::string(100, 'x') + "\n" + "12-\n" + "34\n" + "/*\n";
    ASSERT_EQ(write(fds[1], replies.data(), replies.size()), ssize_t(replies.size()));
    close(fds[1]);
    FileControlBlock f{};
    f.recsize = 10;
    f.handle = fds[0];
    f.buffer_size = plrt::io::console_buffer_size(f.recsize);
    auto* exact = static_cast<uint8_t*>(std::malloc(f.buffer_size));
    f.buffer = exact;
    KVAPPTCA.prompt_flags = 0;
    testing::internal::CaptureStdout();
    // A reply of 100 characters: cut into pieces of RECSIZE + 2 that fill the buffer but for the
    // comma's byte, without a comma, and the last piece with its comma.
    for (int piece = 0; piece < 8; ++piece) {
        KVABSICA(&f);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), size_t(f.left)), std::string(12, 'x')) << piece;
        EXPECT_TRUE(KVAPPTCA.prompt_flags & kPromptCut);
    }
    KVABSICA(&f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), size_t(f.left)), "xxxx,");
    EXPECT_FALSE(KVAPPTCA.prompt_flags & kPromptCut);
    KVABSICA(&f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), size_t(f.left)), "12");
    EXPECT_TRUE(KVAPPTCA.prompt_flags & kPromptContinued);
    KVABSICA(&f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), size_t(f.left)), "34,");
    KVABSICA(&f);
    EXPECT_TRUE(f.state & kStateEndOfFile);
    std::string prompts = ":\r\n";
    for (int i = 0; i < 11; ++i)
        prompts += "+:\r\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), prompts);
    std::free(exact);
    close(fds[0]);
    KVAPPTCA.prompt_flags = 0;
}

// The attributes of an unquoted constant, seen through its CHARACTER value: the constant read
// into a variable of the expected attributes and converted to CHARACTER gives the same text.
TEST_F(ListInputTest, StreamConversionGivesTheConstantsAttributes) {
    struct Case {
        const char* text;
        ArithDescriptor d;
    } cases[] = {
        {"123.45", {kTypeFixedDecimal, kArithDecimal, 5, 128 + 2}},
        {"1.5E3", {kTypeFloat, kArithDecimal, 2, 128}},
        {"1.5D3", {kTypeFloat, kArithDecimal | kArithLong, 16, 128}},
        {"101B", {kTypeFixedBinary, 0, 3, 128}},
        {"1.1B", {kTypeFixedBinary, 0, 2, 128 + 1}},
        {"12.5F2", {kTypeFixedDecimal, kArithDecimal, 4, 128}},
        {"1+2I", {kTypeFixedDecimal, kArithDecimal | kArithComplex, 2, 128}},
        {"5I", {kTypeFixedDecimal, kArithDecimal | kArithComplex, 1, 128}},
        {"1234567890123456789012345678901234567890", {kTypeFixedDecimal, kArithDecimal, 31, 128 - 9}},
    };
    const uint8_t character[2] = {kTypeCharacter, 0};
    for (const Case& c : cases) {
        raised().clear();
        const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(c.text))};
        char got[64], want[64];
        std::memset(got, '?', sizeof got);
        std::memset(want, '?', sizeof want);
        const StringDescriptor td{kDescriptorString, kStrCharacter, 0, 0, 60};
        KVABCCLA(c.text, character, &sd, got, character, &td);
        alignas(16) uint8_t value[32] = {};
        _KVAPCCAA(c.text, character, &sd, value, &c.d);
        _KVAPCACA(value, &c.d, want, character, &td);
        EXPECT_EQ(std::string(got, 60), std::string(want, 60)) << c.text;
        for (const Raised& r : raised())
            ADD_FAILURE() << c.text << " raised " << r.code << " " << r.family << " " << r.subcode;
    }
    // A bit string is its value: '101'B is 5, as FLOAT BINARY(1) converts it to CHARACTER.
    {
        raised().clear();
        const uint8_t bits[1] = {0xA0};
        const uint8_t bit_type[2] = {kTypeBit, 0};
        const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, 3};
        char got[20], want[20];
        const StringDescriptor td{kDescriptorString, kStrCharacter, 0, 0, 20};
        KVABCCLA(bits, bit_type, &bd, got, character, &td);
        const ArithDescriptor d{kTypeFloat, kArithLong, 1, 128};
        const double five = 5;
        _KVAPCACA(&five, &d, want, character, &td);
        EXPECT_EQ(std::string(got, 20), std::string(want, 20));
        EXPECT_TRUE(raised().empty());
    }
    // A scale factor whose scale no descriptor holds: SIZE, and the target as it was.
    for (const char* text : {"1F300", "5F99999999999999999999"}) {
        raised().clear();
        const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(text))};
        char got[8] = "kept";
        const StringDescriptor td{kDescriptorString, kStrCharacter, 0, 0, 4};
        KVABCCLA(text, character, &sd, got, character, &td);
        EXPECT_TRUE(raised_code(plrt::kCondSize, 4, plrt::kSubcodeLibrary)) << text;
        EXPECT_EQ(std::string(got, 4), "kept") << text;
    }
    // Not constants: CONVERSION at the character, subcode 12 (no stream statement).
    for (const char* text : {"+I", "1-2", "1.2.3", "12X"}) {
        conversions().clear();
        const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(text))};
        char got[20];
        const StringDescriptor td{kDescriptorString, kStrCharacter, 0, 0, 20};
        KVABCCLA(text, character, &sd, got, character, &td);
        ASSERT_FALSE(conversions().empty()) << text;
        EXPECT_EQ(conversions()[0].subcode, 12) << text;
    }
}

TEST_F(ListInputTest, HexadecimalDigitsToBytes) {
    struct Case {
        const char* text;
        std::string bytes;
        bool conversion;
    } cases[] = {{"1F", "\x1F", false}, {"ABC", "\xAB\xC0", false}, {"1G", "\xFF", true}, {"G1", "\xF1", true}};
    for (const Case& c : cases) {
        conversions().clear();
        const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(c.text))};
        char out[4] = {};
        KVAPCIHA(c.text, nullptr, &sd, out, nullptr, nullptr);
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(!conversions().empty(), c.conversion) << c.text;
        if (c.conversion) {
            EXPECT_EQ(conversions()[0].subcode, 33);
        }
    }
}

}  // namespace

namespace {

// Random values written with PUT LIST and read back with GET LIST: FIXED DECIMAL(15,q) read back
// to the same packed bytes, with the text PUT LIST wrote checked against Python's decimal;
// FIXED BINARY(31) to the same value; FLOAT DECIMAL(16) to the double that the written text
// stands for.
TEST_F(ListInputTest, PutListValuesReadBack) {
    std::mt19937 rng(2026);
    struct Decimal {
        uint8_t packed[8];
        ArithDescriptor d;
        int64_t unscaled;
    };
    std::vector<Decimal> decimals(300);
    for (Decimal& x : decimals) {
        const int digits = 1 + int(rng() % 15), q = int(rng() % 6);
        int64_t v = 0;
        for (int i = 0; i < digits; ++i)
            v = v * 10 + int64_t(rng() % 10);
        const bool negative = v != 0 && (rng() & 1);
        x.unscaled = negative ? -v : v;
        x.d = {kTypeFixedDecimal, kArithDecimal, 15, uint8_t(128 + q)};
        uint64_t m = uint64_t(v);
        std::memset(x.packed, 0, 8);
        x.packed[7] = uint8_t((m % 10) << 4 | (negative ? 0x0D : 0x0C));
        m /= 10;
        for (int b = 6; b >= 0; --b, m /= 100)
            x.packed[b] = uint8_t((m / 10 % 10) << 4 | m % 10);
    }
    std::vector<int32_t> binaries = {0, 1, -1, INT32_MAX, INT32_MIN + 1};
    while (binaries.size() < 300)
        binaries.push_back(int32_t(rng()) >> (rng() % 31));
    std::vector<double> floats = {0.0, 1.0, -2.5, 1e300, -1e-300, 123456789012345.6};
    while (floats.size() < 300) {
        uint64_t bits = uint64_t(rng()) << 32 | rng();
        double d;
        std::memcpy(&d, &bits, 8);
        if (std::isfinite(d) && (d == 0 || std::fabs(d) > 1e-300))
            floats.push_back(d);
    }

    TestFile out("RTOUT", {0x00, 0x00, 0x04, 0x00});
    setenv("DD:RTOUT", (path("values.txt") + ",RECSIZE(100)").c_str(), 1);
    {
        Put p(&out.fc);
        p.start();
        for (const Decimal& x : decimals)
            p.item(x.packed, &x.d, nullptr);
        for (int32_t& b : binaries)
            p.item(&b, &kFixedBin31, nullptr);
        for (double& f : floats)
            p.item(&f, &kFloatDec16, nullptr);
        p.end();
    }
    close_file(&out.fc);
    ASSERT_TRUE(raised().empty());

    // The texts as written, item by item: the lines are one stream (PUT LIST breaks an item
    // at the end of a line), the items separated by blanks.
    std::vector<std::string> texts;
    {
        std::string all = read_file(path("values.txt")), word;
        for (char ch : all) {
            if (ch == '\r' || ch == '\n')
                continue;
            if (ch == ' ') {
                if (!word.empty())
                    texts.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
        if (!word.empty())
            texts.push_back(word);
    }
    ASSERT_EQ(texts.size(), decimals.size() + binaries.size() + floats.size());

    // Python's decimal: each FIXED DECIMAL text stands for unscaled x 10^-q.
    {
        std::ofstream cases(path("decimals.txt"));
        for (size_t i = 0; i < decimals.size(); ++i)
            cases << texts[i] << ' ' << decimals[i].unscaled << ' ' << decimals[i].d.scale() << '\n';
    }
    const std::string check =
        "python3 -c \"import sys, decimal\n"
        "bad = [l for l in open(sys.argv[1]) if decimal.Decimal(l.split()[0]) != "
        "decimal.Decimal(int(l.split()[1])).scaleb(-int(l.split()[2]))]\n"
        "print(len(bad), bad[:3])\nsys.exit(1 if bad else 0)\" " + path("decimals.txt");
    EXPECT_EQ(std::system(check.c_str()), 0);

    setenv("DD:RTIN", (path("values.txt") + ",RECSIZE(100)").c_str(), 1);
    TestFile in("RTIN");
    {
        Get g(&in.fc);
        for (const Decimal& x : decimals) {
            uint8_t back[8] = {};
            g.item(back, &x.d);
            EXPECT_EQ(std::memcmp(back, x.packed, 8), 0) << x.unscaled << " q " << x.d.scale();
        }
        for (int32_t b : binaries) {
            int32_t back = 0;
            g.item(&back, &kFixedBin31);
            EXPECT_EQ(back, b);
        }
        for (size_t i = 0; i < floats.size(); ++i) {
            double back = 0;
            g.item(&back, &kFloatDec16);
            EXPECT_EQ(back, std::strtod(texts[decimals.size() + binaries.size() + i].c_str(), nullptr))
                << texts[decimals.size() + binaries.size() + i];
        }
        g.end();
        EXPECT_EQ(g.s.items, int32_t(texts.size()));
    }
    close_file(&in.fc);
    EXPECT_TRUE(raised().empty());
}

}  // namespace
