// GET EDIT and PUT EDIT through the file slots as compiled code calls them, with format lists
// laid as compiled code lays them: the output table of every format item (expected texts
// written from the rules, digits rounded half up on the magnitude as Python's decimal with
// ROUND_HALF_UP gives them), the default widths, the input table, fields across lines, blank
// fields, CONVERSION with ONSOURCE and ONCHAR repairs, end of file, and the format stepping of
// groups, remote formats and computed items, with the bad format lists that would never end.
#include "../convert/convert_support.h"
#include "io/edit.h"
#include "io/input.h"
#include "io_support.h"

using namespace io_test;

namespace {

// ---- Format lists as compiled code lays them ----

std::vector<uint8_t> width_bytes(int w) { return {uint8_t(w), uint8_t(uint16_t(w) >> 8)}; }
std::vector<uint8_t> item4(uint8_t code, uint8_t flags, int w) {
    auto b = width_bytes(w);
    return {code, flags, b[0], b[1]};
}
std::vector<uint8_t> F(int w, int d = 0, int p = 0) {
    auto i = item4(0x50, 0, w);
    i.push_back(uint8_t(d));
    i.push_back(uint8_t(p + 128));
    return i;
}
std::vector<uint8_t> E(int w, int d, int s) {
    auto i = item4(0x50, 0x08, w);
    i.push_back(uint8_t(d));
    i.push_back(uint8_t(s));
    return i;
}
std::vector<uint8_t> A(int w) { return item4(0x58, 0x00, w); }
std::vector<uint8_t> A() { return item4(0x58, 0x01, 0); }
std::vector<uint8_t> B(int w) { return item4(0x58, 0x40, w); }
std::vector<uint8_t> B() { return item4(0x58, 0x41, 0); }
std::vector<uint8_t> X(int n) { return item4(0x60, 0, n); }
std::vector<uint8_t> COLUMN(int n) { return item4(0x64, 0, n); }
std::vector<uint8_t> SKIP(int n) { return item4(0x68, 0, n); }
std::vector<uint8_t> LINE(int n) { return item4(0x6C, 0, n); }
std::vector<uint8_t> PAGE() { return item4(0x70, 0, 0); }
std::vector<uint8_t> REST() { return item4(0x74, 0, 0); }
std::vector<uint8_t> P(const std::string& picture) {
    uint8_t d[8 + 256] = {};
    _KVAPBPIC(picture.data(), int32_t(picture.size()), d, 31);
    std::vector<uint8_t> i = item4(0x54, 0, d[5]);
    i.insert(i.end(), d, d + 8 + d[4]);
    return i;
}
std::vector<uint8_t> C(const std::vector<uint8_t>& part) {
    std::vector<uint8_t> i = item4(0x5C, 0, 0);
    i.insert(i.end(), part.begin(), part.end());
    return i;
}
std::vector<uint8_t> CharPic(const std::string& codes) {  // 'A', '9', 'X' per position
    std::vector<uint8_t> i = item4(0x58, 0x80, int(codes.size()));
    i.push_back(0);
    i.push_back(0);
    for (char c : codes)
        i.push_back(c == 'A' ? 0 : c == '9' ? 4 : 8);
    return i;
}

// A value thunk of compiled code: {routine, environment word}.
struct Thunk {
    uint32_t routine, environment;
};

struct Format {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> entries;
    std::vector<void*> list;

    Format& entry(uint8_t kind, uint8_t flags, std::vector<uint8_t> body, int counted = -1) {
        auto e = std::make_unique<std::vector<uint8_t>>();
        const int n = 4 + (counted >= 0 ? counted : int(body.size()));
        e->push_back(uint8_t(n));
        e->push_back(uint8_t(n >> 8));
        e->push_back(kind);
        e->push_back(flags);
        e->insert(e->end(), body.begin(), body.end());
        e->resize(e->size() + 8);
        entries.push_back(std::move(e));
        return *this;
    }
    Format& data(std::vector<uint8_t> item) { return entry(1, 0x80, std::move(item)); }
    Format& control(std::vector<uint8_t> item) { return entry(2, 0x80, std::move(item)); }
    Format& group(int32_t count) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &count, 4);
        return entry(3, 0x80, b);
    }
    Format& computed_group(int16_t thunk) { return entry(3, 0, {uint8_t(thunk), uint8_t(thunk >> 8)}); }
    // A computed entry: the three thunk offsets (-1: not computed), then the item.
    Format& computed(std::vector<uint8_t> item, int16_t w, int16_t d = -1, int16_t scale = -1, uint8_t flags = 0) {
        std::vector<uint8_t> b = {uint8_t(w), uint8_t(w >> 8), uint8_t(d), uint8_t(d >> 8), uint8_t(scale), uint8_t(scale >> 8)};
        const int counted = int(item.size());
        b.insert(b.end(), item.begin(), item.end());
        return entry(1, flags, b, counted);
    }
    Format& remote(int16_t thunk) { return entry(4, 0, {uint8_t(thunk), uint8_t(thunk >> 8)}); }
    Format& end() { return entry(5, 0x80, {}); }
    void** done() {
        list.clear();
        for (auto& e : entries)
            list.push_back(e->data());
        return list.data();
    }
};

// Values and their descriptors.
struct Value {
    std::vector<uint8_t> bytes;
    ArithDescriptor d;
};
Value dec(const std::string& text, int p, int q) {  // FIXED DECIMAL(p,q) of a decimal text
    std::string digits;
    bool negative = false;
    int fraction = -1;
    for (char c : text) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            fraction = 0;
        else {
            digits += c;
            if (fraction >= 0)
                ++fraction;
        }
    }
    if (fraction < 0)
        fraction = 0;
    while (fraction < q) {
        digits += '0';
        ++fraction;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    const int n = p / 2 + 1;
    std::vector<uint8_t> b(size_t(n), 0);
    std::string all = std::string(size_t(2 * n - 1 - int(digits.size())), '0') + digits;
    for (int i = 0; i < 2 * n - 1; ++i) {
        const uint8_t v = uint8_t(all[size_t(i)] - '0');
        if (i % 2 == 0)
            b[size_t(i / 2)] |= uint8_t(v << 4);
        else
            b[size_t(i / 2)] |= v;
    }
    b[size_t(n - 1)] |= negative ? 0x0D : 0x0C;
    return {b, ArithDescriptor{kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)}};
}
Value bin(int32_t v, int p = 31) {
    Value r{std::vector<uint8_t>(4), ArithDescriptor{kTypeFixedBinary, uint8_t(p > 15 ? kArithLong : 0), uint8_t(p), 128}};
    std::memcpy(r.bytes.data(), &v, 4);
    return r;
}
Value flt(double v, int p = 16) {
    Value r{std::vector<uint8_t>(8), ArithDescriptor{kTypeFloat, kArithDecimal | kArithLong, uint8_t(p), 128}};
    std::memcpy(r.bytes.data(), &v, 8);
    return r;
}
std::string packed_text(const uint8_t* p, int precision, int scale) {
    const int n = precision / 2 + 1;
    std::string digits;
    for (int i = 0; i < 2 * n - 1; ++i)
        digits += char('0' + ((i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 15));
    const bool negative = (p[n - 1] & 15) == 0x0D;
    std::string s = digits.substr(0, digits.size() - size_t(scale));
    s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
    if (scale > 0)
        s += "." + digits.substr(digits.size() - size_t(scale));
    return (negative ? "-" : "") + s;
}

// What a CONVERSION ON-unit sees, and what it repairs.
struct SeenConversion {
    int subcode;
    std::string onchar, onsource;
};
std::vector<SeenConversion>& conversions() {
    static std::vector<SeenConversion> c;
    return c;
}
// The repair the ON-unit stand-in makes: ONSOURCE := text, or ONCHAR := the character.
std::string& onsource_repair() {
    static std::string r;
    return r;
}
char& onchar_repair() {
    static char c = 0;
    return c;
}

void conversion_unit(uint8_t code, uint8_t family, uint8_t subcode) {
    raised().push_back({code, family, subcode, nullptr});
    if (code != plrt::kCondConversion)
        return;
    PliConditionBlock* b = plrt::convert::current_condition_block();
    const auto& src = plrt::convert::on_string(b, plrt::convert::kOnSource);
    const auto& ch = plrt::convert::on_string(b, plrt::convert::kOnChar);
    conversions().push_back({subcode,
                             (b->valid_strings & kValidOnChar) ? std::string(static_cast<const char*>(ch.address), 1) : "",
                             (b->valid_strings & kValidOnSource)
                                 ? std::string(static_cast<const char*>(src.address), src.descriptor.length)
                                 : ""});
    if (conversions().size() > 4)
        return;  // a repair that does not help: give up
    if (!onsource_repair().empty() && (b->valid_strings & kValidOnSource)) {
        auto* at = static_cast<char*>(const_cast<void*>(src.address));
        const std::string& r = onsource_repair();
        for (uint32_t i = 0; i < src.descriptor.length; ++i)
            at[i] = i < r.size() ? r[i] : ' ';
        b->assigned |= kAssignedOnSource;
        plrt::convert::restart_conversion(b);
    }
    if (onchar_repair() && (b->valid_strings & kValidOnChar)) {
        *static_cast<char*>(const_cast<void*>(ch.address)) = onchar_repair();
        b->assigned |= kAssignedOnChar;
        plrt::convert::restart_conversion(b);
    }
}

struct Statement {
    StreamStatementBlock s{};
    FileRequest r{};
    StringDescriptor string_d{};
    Statement(FileConstant* file, uint8_t flags, void** format, uint8_t options = 0, int32_t count = 0) {
        s.statement_flags = uint8_t(flags | kStmtEdit);
        s.option_flags = options;
        s.count = count;
        s.format_list = format;
        r.file = file;
        r.operand = &s;
    }
    void start() { current_block(r.file)->slots[kSlotStreamStart](&r); }
    void put(const void* data, const void* type, const StringDescriptor* d = nullptr) {
        s.source = data;
        s.source_type = type;
        s.source_descriptor = d;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    void put(const Value& v) { put(v.bytes.data(), &v.d); }
    void get(void* target, const void* type, const StringDescriptor* d = nullptr) {
        if (!s.active)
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
        s.fcb->head.slots[s.statement_flags & kStmtGet ? kSlotGetItem : kSlotPutItem](&r);
    }
};

struct Chars {
    std::string text;
    StringDescriptor d;
    explicit Chars(std::string t) : text(std::move(t)), d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(text.size())} {}
};
struct Varying {
    uint16_t length = 0;
    char text[256] = {};
    StringDescriptor d{kDescriptorString, kStrCharVarying, 0, 0, 256};
    std::string value() const { return std::string(text, length); }
};
const uint8_t kVaryingType[2] = {kTypeCharVarying, 0};
const ArithDescriptor kFB31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kFD16{kTypeFloat, kArithDecimal | kArithLong, 16, 128};

class EditTest : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        previous_plain_ = redirect_raises(conversion_unit);
        redirect_condition_block(convtest::test_block);
        *convtest::test_block() = PliConditionBlock{};
        convtest::test_block()->pending_conversion = 0xFF;
        conversions().clear();
        onsource_repair().clear();
        onchar_repair() = 0;
    }
    void TearDown() override {
        redirect_raises(previous_plain_);
        redirect_condition_block(nullptr);
        KVAPPTCA.current_statement = nullptr;
        IoTest::TearDown();
    }
    // PUT STRING EDIT of one item into a CHARACTER(60) string: the characters placed.
    std::string put_string(const std::vector<uint8_t>& item, const void* data, const void* type,
                           const StringDescriptor* d = nullptr, int32_t* count = nullptr) {
        Format f;
        f.data(item).end();
        char out[60];
        std::memset(out, '#', sizeof out);
        Statement st(&string_file.fc, kStmtString, f.done());
        const StringDescriptor od{kDescriptorString, kStrCharVarying, 0, 0, 60};
        uint8_t varying[62] = {};
        st.s.string = varying;
        st.s.string_descriptor = &od;
        st.start();
        st.put(data, type, d);
        if (count)
            *count = st.s.items;
        st.end();
        return std::string(reinterpret_cast<char*>(varying) + 2, varying[0]);
    }
    std::string put_string(const std::vector<uint8_t>& item, const Value& v) { return put_string(item, v.bytes.data(), &v.d); }
    std::string put_string(const std::vector<uint8_t>& item, const Chars& c) { return put_string(item, c.text.data(), convtest::kCharType, &c.d); }

    // GET STRING EDIT of one item from a text.
    void get_string(const std::string& text, const std::vector<uint8_t>& item, void* target, const void* type,
                    const StringDescriptor* d = nullptr, int32_t* count = nullptr) {
        Format f;
        f.data(item).end();
        source_ = text;
        Statement st(&string_file.fc, kStmtString | kStmtGet, f.done());
        st.string_d = {kDescriptorString, kStrCharacter, 0, 0, uint32_t(source_.size())};
        st.s.string = source_.data();
        st.s.string_descriptor = &st.string_d;
        st.start();
        st.get(target, type, d);
        if (count)
            *count = st.s.items;
        st.end();
    }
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
    std::string source_;
};

// ---- Output ----

TEST_F(EditTest, NumericOutputTable) {
    struct Case {
        std::vector<uint8_t> item;
        Value value;
        std::string expected;
    } cases[] = {
        {F(6, 2), dec("1.005", 4, 3), "  1.01"},       // the first dropped digit 5 rounds up
        {F(8, 2), dec("-12.345", 5, 3), "  -12.35"},   // on the magnitude
        {F(6, 2), dec("-0.004", 3, 3), " -0.00"},   // a negative value keeps its sign
        {F(5), bin(42), "   42"},
        {F(5), bin(-7), "   -7"},
        {F(5, 1), bin(3), "  3.0"},
        {F(4), dec("0", 5, 0), "   0"},
        {F(8, 3, 2), dec("1.5", 3, 1), " 150.000"},    // scale factor 2
        {F(7, 1, -1), dec("123", 5, 0), "   12.3"},    // scale factor -1
        {F(10, 2), flt(-2.5), "     -2.50"},
        {F(6), flt(2.5), "     3"},
        {E(12, 3, 4), flt(12345), " 1.235E+0004"},  // four exponent digits
        {E(12, 3, 3), flt(12345), " 0.123E+0005"},
        {E(11, 2, 3), flt(-0.5), "-5.00E-0001"},
        {E(10, 0, 2), flt(96), "  96E+0000"},
        {E(11, 2, 3), dec("-0.0125", 5, 4), "-1.25E-0002"},
        {E(10, 2, 3), flt(0), "0.00E+0000"},
        {P("$$$,$$9V.99"), dec("1234.5", 7, 2), " $1,234.50"},
        {P("$$$,$$9V.99"), dec("5", 7, 2), "     $5.00"},
        {P("ZZ9"), bin(7), "  7"},
        {P("S999"), bin(-42), "-042"},
        {C(F(5, 1)), dec("12.3", 3, 1), " 12.3  0.0"},
        {C(P("99")), bin(12), "1200"},
    };
    for (const Case& c : cases) {
        raised().clear();
        EXPECT_EQ(put_string(c.item, c.value), c.expected) << c.expected;
        EXPECT_TRUE(raised().empty()) << c.expected << " raised " << raised()[0].code;
    }
}

TEST_F(EditTest, ComplexSourceWritesBothParts) {
    // COMPLEX FIXED DECIMAL(3,1) 1.5+2.5I: two packed values one after the other.
    Value z = dec("1.5", 3, 1);
    const Value im = dec("2.5", 3, 1);
    z.bytes.insert(z.bytes.end(), im.bytes.begin(), im.bytes.end());
    z.d.flags |= kArithComplex;
    EXPECT_EQ(put_string(C(F(5, 1)), z), "  1.5  2.5");
    EXPECT_EQ(put_string(A(), z).size(), 13u);  // 2 x (3 + 3) + 1: the list form of both parts
}

TEST_F(EditTest, PictureSourcesAndTargets) {
    // A numeric PICTURE value through P items: the same picture copies the image, another one
    // edits the value again; F and A items write its value.
    const std::vector<uint8_t> item = P("99V99");
    const uint8_t* picture = item.data() + 4;  // the descriptor of P'99V99'
    char image[] = "1234";                     // 12.34
    EXPECT_EQ(put_string(item, image, picture), "1234");
    EXPECT_EQ(put_string(P("ZZ9V.9"), image, picture), " 12.3");
    EXPECT_EQ(put_string(F(7, 3), image, picture), " 12.340");
    EXPECT_EQ(put_string(A(), image, picture), "1234");
    char target[5] = "....";
    get_string("0567", item, target, picture);
    EXPECT_EQ(std::string(target, 4), "0567");
    const std::vector<uint8_t> other = P("Z9V.99");
    get_string("0567", item, target, other.data() + 4);
    EXPECT_EQ(std::string(target, 5), " 5.67");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, NumericOutputFaults) {
    // E with s above 17, or d above s: ERROR (11, 247, 0).
    for (const auto& item : {E(25, 3, 18), E(10, 4, 3)}) {
        raised().clear();
        put_string(item, flt(1.0));
        EXPECT_TRUE(raised_code(plrt::kCondError, 247, 0));
    }
    // A value too large for its field: SIZE, subcode 32 inside a STRING statement.
    raised().clear();
    EXPECT_EQ(put_string(F(6, 2), dec("12345.6", 6, 1)), "      ");
    EXPECT_TRUE(raised_code(plrt::kCondSize, 4, 32));
    // A field too narrow for the sign, the digits, the point and the exponent: SIZE, and the
    // field goes out blank (never what an earlier item left in the driver's storage).
    raised().clear();
    put_string(E(12, 3, 4), flt(12345));
    EXPECT_EQ(put_string(E(10, 2, 3), flt(-0.5)), "          ");
    EXPECT_TRUE(raised_code(plrt::kCondSize, 4, 32));
}

TEST_F(EditTest, SizeInsideAFileHasSubcodeOne) {
    const std::string file = path("size.txt");
    TestFile out("SIZED", {0x02, 0x40, 0x04, 0x00});
    Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",RECSIZE(80)");
    Format f;
    f.data(F(6, 2)).end();
    Statement st(&out.fc, 0, f.done());
    st.start();
    const Value big = dec("12345.6", 6, 1);
    st.put(big);
    st.end();
    close_file(&out.fc);
    EXPECT_TRUE(raised_code(plrt::kCondSize, 4, 1));
}

TEST_F(EditTest, CharacterAndBitOutputTable) {
    const Chars abcde("ABCDE"), ab("AB"), b1011("1011"), b1101("1101");
    const uint8_t bits[1] = {0xB0};
    const StringDescriptor bits_d{kDescriptorString, kStrBit, 0, 0, 4};
    EXPECT_EQ(put_string(A(5), abcde), "ABCDE");
    EXPECT_EQ(put_string(A(), abcde), "ABCDE");
    EXPECT_EQ(put_string(A(7), ab), "AB     ");
    EXPECT_EQ(put_string(A(3), ab), "AB ");
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(put_string(B(6), b1011), "101100");
    EXPECT_EQ(put_string(B(6), bits, kBitType, &bits_d), "1011  ");
    EXPECT_EQ(put_string(B(), bits, kBitType, &bits_d), "1011");
    EXPECT_EQ(put_string(B(), bin(5, 15)), "000000000000101");
    EXPECT_EQ(put_string(CharPic("A9X"), Chars("B7%")), "B7%");
    EXPECT_TRUE(raised().empty());
    // Longer values are cut to the field and raise STRINGSIZE.
    raised().clear();
    EXPECT_EQ(put_string(A(3), abcde), "ABC");
    EXPECT_TRUE(raised_code(plrt::kCondStringSize, 8, 32));
    raised().clear();
    EXPECT_EQ(put_string(B(3), b1101), "110");
    EXPECT_TRUE(raised_code(plrt::kCondStringSize, 8, 32));
    // A(0) writes nothing and counts nothing.
    int32_t count = -1;
    EXPECT_EQ(put_string(A(0), abcde.text.data(), convtest::kCharType, &abcde.d, &count), "");
    EXPECT_EQ(count, 0);
}

TEST_F(EditTest, GraphicItems) {
    // G(3) and G without a width from CHARACTER 'ABC': the source's GRAPHIC form, two bytes a
    // character, the same bytes the CHARACTER to GRAPHIC entry gives.
    const Chars abc("ABC");
    uint8_t expected[6];
    const StringDescriptor gd{kDescriptorString, kStrGraphic, 0, 0, 3};
    const uint8_t kGraphicType[2] = {kTypeGraphic, 0};
    _KVAPCCGA(abc.text.data(), convtest::kCharType, &abc.d, expected, kGraphicType, &gd);
    const std::string graphic(reinterpret_cast<char*>(expected), 6);
    EXPECT_EQ(put_string(item4(0x58, 0xC0, 3), abc), graphic);
    EXPECT_EQ(put_string(item4(0x58, 0xC1, 0), abc), graphic);
    // GET EDIT (G(3)) of those six bytes into CHARACTER VARYING gives 'ABC' back.
    Varying v;
    get_string(graphic, item4(0x58, 0xC0, 3), &v, kVaryingType, &v.d);
    EXPECT_EQ(v.value(), "ABC");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, DefaultWidths) {
    // An item without a width gets the width of the source's text.
    Value z = dec("1.5", 5, 2);
    const Value im = dec("2.5", 5, 2);
    z.bytes.insert(z.bytes.end(), im.bytes.begin(), im.bytes.end());
    z.d.flags |= kArithComplex;
    Value fd15 = dec("7", 15, 0);
    struct Case {
        std::vector<uint8_t> item;
        Value value;
        size_t width;
    } cases[] = {
        {A(), dec("123.45", 5, 2), 8},  // 5 + 3
        {A(), flt(1.5, 6), 14},         // 6 + 8
        {A(), bin(1), 14},              // 31 bits are 10 digits, + 1 + 3
        {A(), z, 17},                   // 2 x 8 + 1
        {B(), bin(1, 15), 15},
        {B(), fd15, 31},                // 15 digits are 50 bits, at most 31
    };
    for (const Case& c : cases)
        EXPECT_EQ(put_string(c.item, c.value).size(), c.width) << c.width;
    EXPECT_EQ(put_string(A(), dec("123.45", 5, 2)), "  123.45");
    using plrt::io::edit::default_width;
    const ArithDescriptor fb15_2{kTypeFixedBinary, 0, 15, 130};  // FIXED BINARY(15,2)
    EXPECT_EQ(default_width(A().data(), nullptr, &fb15_2, nullptr), 5 + 1 + 3);
    const ArithDescriptor fdneg{kTypeFixedDecimal, kArithDecimal, 5, 126};  // FIXED DECIMAL(5,-2)
    EXPECT_EQ(default_width(A().data(), nullptr, &fdneg, nullptr), 5 + 1 + 3);
    const ArithDescriptor fdbig{kTypeFixedDecimal, kArithDecimal, 3, 128 + 12};  // scale above precision
    EXPECT_EQ(default_width(A().data(), nullptr, &fdbig, nullptr), 3 + 2 + 3);
    EXPECT_EQ(default_width(B().data(), nullptr, &fdbig, nullptr), 0);
}

TEST_F(EditTest, BitOutputOfCharacterDataWithAnOncharRepair) {
    // '10211' is no bit string: CONVERSION with ONCHAR '2'; the ON-unit's ONCHAR = '0' makes
    // the item run again and write 10011.
    char s[] = "10211";
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, 5};
    onchar_repair() = '0';
    EXPECT_EQ(put_string(B(5), s, convtest::kCharType, &sd), "10011");
    ASSERT_EQ(conversions().size(), 1u);
    EXPECT_EQ(conversions()[0].onchar, "2");
    EXPECT_EQ(conversions()[0].onsource, "10211");
    EXPECT_EQ(std::string(s), "10011");
}

TEST_F(EditTest, ControlItemsOnAPrintFile) {
    const std::string file = path("ctl.txt");
    TestFile out("CTL", {0x02, 0x40, 0x44, 0x00});
    Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",ASA(Y)");
    Format f;
    f.data(A(1)).control(X(2)).data(A(1)).control(COLUMN(8)).data(A(1)).control(SKIP(2)).data(A(1))
        .control(LINE(6)).data(A(1)).control(PAGE()).data(A(1)).control(COLUMN(3)).data(REST()).data(A(1)).end();
    Statement st(&out.fc, 0, f.done());
    st.start();
    const Chars a("a"), b("b"), c("c"), d("d"), e("e"), g("g"), h("hh"), i("i");
    for (const Chars* x : {&a, &b, &c, &d, &e, &g, &h, &i})
        st.put(x->text.data(), convtest::kCharType, &x->d);
    st.end();
    close_file(&out.fc);
    EXPECT_EQ(read_file(file), "1a  b   c\r\n0d\r\n-e\r\n1g hh\r\n i\r\n");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, ControlItemsOutsidePrintFilesAndStrings) {
    // COLUMN, SKIP, LINE and PAGE in a STRING statement: ERROR (11, 227, 36); X works.
    Format f;
    f.data(A(1)).control(X(2)).data(A(1)).control(COLUMN(2)).data(A(1)).end();
    Statement st(&string_file.fc, kStmtString, f.done());
    char out[10];
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, 10};
    st.s.string = out;
    st.s.string_descriptor = &od;
    st.start();
    const Chars a("a"), b("b"), c("c");
    st.put(a.text.data(), convtest::kCharType, &a.d);
    st.put(b.text.data(), convtest::kCharType, &b.d);
    st.put(c.text.data(), convtest::kCharType, &c.d);
    st.end();
    EXPECT_EQ(std::string(out, 10), "a  bc     ");
    EXPECT_TRUE(raised_code(plrt::kCondError, 227, 36));
    // The line item too.
    raised().clear();
    EXPECT_EQ(put_string(REST(), a), "");
    EXPECT_TRUE(raised_code(plrt::kCondError, 227, 36));
}

TEST_F(EditTest, FieldsLongerThanTheLine) {
    // A width beyond LINESIZE goes on in the next lines; nothing is lost or written past the
    // buffer. A field beyond a STRING's length fills it and raises ERROR (11, 227, 2).
    const std::string file = path("long.txt");
    TestFile out("LONG", {0x02, 0x40, 0x04, 0x00});
    Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",RECSIZE(10)", 10);
    Format f;
    f.data(A(25)).end();
    Statement st(&out.fc, 0, f.done());
    st.start();
    const Chars t("abcdefghijklmnopqrstuvwxy");
    st.put(t.text.data(), convtest::kCharType, &t.d);
    st.end();
    close_file(&out.fc);
    EXPECT_EQ(read_file(file), "abcdefghij\r\nklmnopqrst\r\nuvwxy\r\n");
    raised().clear();
    Format g;
    g.data(A(20)).end();
    char small[8];
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, 8};
    Statement ss(&string_file.fc, kStmtString, g.done());
    ss.s.string = small;
    ss.s.string_descriptor = &sd;
    ss.start();
    ss.put(t.text.data(), convtest::kCharType, &t.d);
    ss.end();
    EXPECT_EQ(std::string(small, 8), "abcdefgh");
    EXPECT_TRUE(raised_code(plrt::kCondError, 227, 2));
}

TEST_F(EditTest, HostFileGetsNumericFieldsInEbcdic) {
    const std::string file = path("host.txt");
    TestFile out("HOST", {0x02, 0x40, 0x04, 0x00});
    Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",CHARSET(EBCDIC),RECSIZE(80)");
    Format f;
    f.data(F(4, 1)).data(A(2)).end();
    Statement st(&out.fc, 0, f.done());
    st.start();
    const Value v = dec("-1.5", 3, 1);
    st.put(v);
    const Chars ok("OK");
    st.put(ok.text.data(), convtest::kCharType, &ok.d);
    st.end();
    close_file(&out.fc);
    const std::string bytes = read_file(file);
    EXPECT_EQ(bytes.substr(0, 6), convtest::to_cp037("-1.5") + "\xD6\xD2");
}

// ---- Input ----

TEST_F(EditTest, NumericInputTable) {
    struct Case {
        std::string field;
        std::vector<uint8_t> item;
        int p, q;
        std::string expected;   // the FIXED DECIMAL(p,q) value
    } cases[] = {
        {"12345", F(5, 2), 5, 2, "123.45"},   // the last d digits are fraction digits
        {" 1.5 ", F(5, 2), 5, 2, "1.50"},     // a point overrides d
        {"     ", F(5, 2), 5, 2, "0.00"},     // a blank F field is zero
        {"12345", F(5, 2, 1), 6, 1, "1234.5"},
        {"  -42", F(5), 5, 0, "-42"},
        {"    123E+1", E(10, 2, 3), 5, 1, "12.3"},
        {"  1.5E-1", E(8, 1, 2), 5, 2, "0.15"},
        {" 25-2", E(5, 0, 2), 5, 2, "0.25"},    // an exponent after a bare sign
        {"1234", P("99V99"), 5, 2, "12.34"},
        {" $1,234.50", P("$$$,$$9V.99"), 7, 2, "1234.50"},
    };
    for (const Case& c : cases) {
        raised().clear();
        Value target = dec("0", c.p, c.q);
        int32_t count = 0;
        get_string(c.field, c.item, target.bytes.data(), &target.d, nullptr, &count);
        EXPECT_EQ(packed_text(target.bytes.data(), c.p, c.q), c.expected) << c.field;
        EXPECT_EQ(count, 1) << c.field;
        EXPECT_TRUE(raised().empty()) << c.field;
    }
    // FIXED BINARY and FLOAT targets.
    int32_t n = 0;
    get_string("  -17", F(5), &n, &kFB31);
    EXPECT_EQ(n, -17);
    double x = 0;
    get_string("  2.5E+2", E(8, 1, 2), &x, &kFD16);
    EXPECT_EQ(x, 250.0);
}

TEST_F(EditTest, IntegerFieldsMatchTheConversionEntries) {
    // F(w) between plain integer fields and FIXED BINARY(p) takes a short way; it must give what
    // the conversion entries give, conditions included: edge values, then values of every
    // magnitude from a fixed seed.
    std::vector<int64_t> values = {0, 1, -1, 9, -9, 10, -10, 99, -99, 32767, -32767, -32768, 32768,
                                   2147483647, -2147483647, -2147483648LL};
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 300; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        values.push_back(int64_t(int32_t(uint32_t(x))) >> (x >> 59));
    }
    for (int p : {15, 31}) {
        const ArithDescriptor d{kTypeFixedBinary, uint8_t(p > 15 ? kArithLong : 0), uint8_t(p), 128};
        for (int64_t v : values) {
            if (p == 15 && (v > 32767 || v < -32768))
                continue;
            for (int w : {1, 2, 3, 6, 10, 11, 12}) {
                int32_t source = int32_t(v);
                int16_t source15 = int16_t(v);
                const void* data = p == 15 ? static_cast<const void*>(&source15) : &source;
                raised().clear();
                const std::string ours = put_string(F(w), data, &d);
                const size_t our_raises = raised().size();
                char theirs[16];
                std::memset(theirs, ' ', sizeof theirs);
                const auto item = F(w);
                const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(w)};
                raised().clear();
                _KVAPCNC(data, &d, theirs, item.data(), &fd);
                EXPECT_EQ(ours, std::string(theirs, size_t(w))) << v << " F(" << w << ")";
                EXPECT_EQ(our_raises, raised().size()) << v << " F(" << w << ")";
            }
        }
    }
    // Fields: signs, blanks, too many digits, bad characters, values beyond the target.
    std::vector<std::string> fields = {"     ", "    0", "   -0", "  +12", "-2147483648", "2147483647",
                                       "2147483648", " 99999", "-32768", "32768", "1 2", "+", "-", " - ",
                                       "12345678901", "0000000012", "1.5", "12E1", "x"};
    for (int64_t v : values)
        fields.push_back(std::to_string(v));
    for (const ArithDescriptor& d : {ArithDescriptor{kTypeFixedBinary, kArithLong, 31, 128},
                                     ArithDescriptor{kTypeFixedBinary, 0, 15, 128}}) {
        for (const std::string& f : fields) {
            int32_t ours = 7, theirs = 7;
            conversions().clear();
            raised().clear();
            get_string(f, F(int(f.size())), &ours, &d);
            const size_t our_raises = raised().size();
            raised().clear();
            const auto item = F(int(f.size()));
            const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(f.size())};
            _KVAPCCN(f.data(), item.data(), &fd, &theirs, &d);
            if (d.precision == 15) {
                ours = int16_t(ours);
                theirs = int16_t(theirs);
            }
            EXPECT_EQ(ours, theirs) << "'" << f << "' into FIXED BINARY(" << int(d.precision) << ")";
            EXPECT_EQ(our_raises, raised().size()) << "'" << f << "'";
        }
    }
}

TEST_F(EditTest, DecimalFieldsMatchTheConversionEntries) {
    // F(w,d) between plain decimal fields and FIXED DECIMAL(p,q) takes a short way; it must store
    // the bytes the conversion entry stores and raise what it raises (SIZE, CONVERSION with the
    // same ONCHAR), for fields with blanks, signs, points, too many digits, values beyond the
    // target, bad characters and nothing at all, then for numbers of every magnitude from a
    // fixed seed.
    std::vector<std::string> fields = {
        "", "     ", "0", "-0", "+0", "-0.00", "-0.50", "  12  ", "   -1234567.89", "+1234567.89 ", "12345",
        "1.5", ".5", "-.5", "12.", "0.001", "1.005", "00000000012.34", "999999999999999", "9999999999999.99",
        "10000000000000.00", "-99999999999999999", "123456789012345678901", "1234567890123456789", "+", "-",
        ".", "-.", " - 5", "1 2", "1.2.3", "1,5", "12E1", "1.5-", "x", "12a", "--1", "+-1", "0000000000000000000001"};
    uint64_t x = 0x243F6A8885A308D3ULL;
    for (int i = 0; i < 200; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::string digits = std::to_string(x >> (x & 63));
        const size_t point = size_t(x >> 40) % (digits.size() + 2);
        if (point < digits.size())
            digits.insert(point, ".");
        const int sign = int(x >> 50) % 3;
        fields.push_back(std::string(size_t(x >> 56) % 3, ' ') + (sign == 1 ? "-" : sign == 2 ? "+" : "") + digits +
                         std::string(size_t(x >> 58) % 2, ' '));
    }
    struct Target {
        int p, q;
    };
    for (const Target t : {Target{15, 2}, Target{5, 0}, Target{6, 3}, Target{18, 2}, Target{4, 4}, Target{1, 0}}) {
        for (int d : {0, 2, 3}) {
            for (const std::string& f : fields) {
                Value ours = dec("0", t.p, t.q), theirs = dec("0", t.p, t.q);
                const auto item = F(int(f.size()), d);
                conversions().clear();
                raised().clear();
                get_string(f, item, ours.bytes.data(), &ours.d);
                const auto our_raises = raised();
                const auto our_conversions = conversions();
                conversions().clear();
                raised().clear();
                const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(f.size())};
                _KVAPCCD(f.data(), item.data(), &fd, theirs.bytes.data(), &theirs.d);
                const std::string where = "'" + f + "' F(" + std::to_string(f.size()) + "," + std::to_string(d) +
                                          ") into FIXED DECIMAL(" + std::to_string(t.p) + "," + std::to_string(t.q) + ")";
                EXPECT_EQ(ours.bytes, theirs.bytes) << where;
                ASSERT_EQ(our_raises.size(), raised().size()) << where;
                for (size_t k = 0; k < raised().size(); ++k)
                    EXPECT_EQ(our_raises[k].code, raised()[k].code) << where;
                ASSERT_EQ(our_conversions.size(), conversions().size()) << where;
                for (size_t k = 0; k < conversions().size(); ++k)
                    EXPECT_EQ(our_conversions[k].onchar, conversions()[k].onchar) << where;
            }
        }
    }
}

TEST_F(EditTest, CharacterFieldsMatchTheConversionEntry) {
    // A(w) into a fixed CHARACTER(n) that holds the field takes a short way; it must leave the
    // bytes the conversion entry leaves and raise what it raises, for fields shorter than, as long
    // as and longer than the target (STRINGSIZE), with blanks at either end, and into varying and
    // NUL-ended targets, which keep the entry's own way.
    const std::string fields[] = {"", "D", " ", "W ", " W", "ABCDEF", "  AB  ", "x\ty"};
    for (const uint8_t type : {kStrCharacter, kStrCharVarying, kStrCharNul}) {
        for (uint32_t n : {1u, 2u, 6u, 9u}) {
            for (const std::string& f : fields) {
                uint8_t ours[16], theirs[16];
                std::memset(ours, '#', sizeof ours);
                std::memset(theirs, '#', sizeof theirs);
                const StringDescriptor td{kDescriptorString, type, 0, 0, n};
                const uint8_t record[2] = {type == kStrCharVarying ? kTypeCharVarying : kTypeCharacter, 0};
                raised().clear();
                get_string(f, A(int(f.size())), ours, record, &td);
                const auto our_raises = raised();
                raised().clear();
                const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, uint32_t(f.size())};
                _KVAPCCCA(f.data(), convtest::kCharType, &fd, theirs, record, &td);
                const std::string where = "'" + f + "' into type " + std::to_string(type) + " length " + std::to_string(n);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(ours), sizeof ours),
                          std::string(reinterpret_cast<char*>(theirs), sizeof theirs)) << where;
                ASSERT_EQ(our_raises.size(), raised().size()) << where;
                for (size_t k = 0; k < raised().size(); ++k)
                    EXPECT_EQ(our_raises[k].code, raised()[k].code) << where;
            }
        }
    }
}

TEST_F(EditTest, ComplexInput) {
    // C(F(4)) of '  12  34' into COMPLEX FIXED DECIMAL(5): 12+34I; into a real target: 12.
    Value z = dec("0", 5, 0);
    z.bytes.resize(6);
    z.d.flags |= kArithComplex;
    get_string("  12  34", C(F(4)), z.bytes.data(), &z.d);
    EXPECT_EQ(packed_text(z.bytes.data(), 5, 0), "12");
    EXPECT_EQ(packed_text(z.bytes.data() + 3, 5, 0), "34");
    Value r = dec("9", 5, 0);
    get_string("  12  34", C(F(4)), r.bytes.data(), &r.d);
    EXPECT_EQ(packed_text(r.bytes.data(), 5, 0), "12");
    // F(6) into a complex target: the real part, and zero for the imaginary part.
    Value w = dec("0", 5, 0);
    w.bytes = {0x00, 0x00, 0x7C, 0x00, 0x00, 0x9C};
    w.d.flags |= kArithComplex;
    get_string("    56", F(6), w.bytes.data(), &w.d);
    EXPECT_EQ(packed_text(w.bytes.data(), 5, 0), "56");
    EXPECT_EQ(packed_text(w.bytes.data() + 3, 5, 0), "0");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, CharacterAndBitInput) {
    Varying v;
    int32_t count = 0;
    get_string("HELLO world", A(5), &v, kVaryingType, &v.d, &count);
    EXPECT_EQ(v.value(), "HELLO");
    // A(0): the empty string, counted.
    v.length = 3;
    get_string("xyz", A(0), &v, kVaryingType, &v.d, &count);
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(count, 1);
    char fixed[4] = {'q', 'q', 'q', 'q'};
    const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, 4};
    get_string("xyz", A(0), fixed, convtest::kCharType, &fd);
    EXPECT_EQ(std::string(fixed, 4), "    ");
    // B(8) of '  101   ' into FIXED BINARY(15): 5.
    int16_t h = 0;
    const ArithDescriptor fb15{kTypeFixedBinary, 0, 15, 128};
    get_string("  101   ", B(8), &h, &fb15);
    EXPECT_EQ(h, 5);
    // into BIT(8).
    uint8_t bits[1] = {0xFF};
    const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, 8};
    get_string(" 1011", B(5), bits, kBitType, &bd);
    EXPECT_EQ(bits[0], 0xB0);
    // A character picture: the field must fit it.
    get_string("B7%", CharPic("A9X"), &v, kVaryingType, &v.d);
    EXPECT_EQ(v.value(), "B7%");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, ConversionOnInputWithRepairs) {
    // F(3) of 'ABC': CONVERSION with ONSOURCE the field; ONSOURCE = '123' gives 123.
    int32_t n = 0;
    onsource_repair() = "123";
    get_string("ABC", F(3), &n, &kFB31);
    EXPECT_EQ(n, 123);
    ASSERT_EQ(conversions().size(), 1u);
    EXPECT_EQ(conversions()[0].onsource, "ABC");
    EXPECT_EQ(conversions()[0].onchar, "A");
    // B(5) of '10211' into BIT: ONCHAR '2', repaired to '0': 10011.
    conversions().clear();
    onsource_repair().clear();
    onchar_repair() = '0';
    uint8_t bits[1] = {0};
    const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, 5};
    get_string("10211", B(5), bits, kBitType, &bd);
    EXPECT_EQ(bits[0], 0x98);  // 10011
    ASSERT_EQ(conversions().size(), 1u);
    EXPECT_EQ(conversions()[0].onchar, "2");
    EXPECT_EQ(conversions()[0].onsource, "10211");
    // Without a repair: a blank E field, a bad picture field, a field that misses its
    // character picture: CONVERSION each, and the target is left as it was.
    onchar_repair() = 0;
    struct Case {
        std::string field;
        std::vector<uint8_t> item;
    } bad[] = {{"     ", E(5, 1, 2)}, {"1A3", P("999")}, {"12X", F(3)}};
    for (const Case& c : bad) {
        conversions().clear();
        int32_t t = 77;
        get_string(c.field, c.item, &t, &kFB31);
        EXPECT_FALSE(conversions().empty()) << c.field;
    }
    conversions().clear();
    Varying v;
    get_string("A1C", CharPic("AAA"), &v, kVaryingType, &v.d);
    EXPECT_FALSE(conversions().empty());
}

TEST_F(EditTest, FilesAcrossLinesLineItemsAndEndOfFile) {
    TestFile in("EDITIN");
    input_file("EDITIN", "12\r\n345abc def\r\n\r\nxyz\r\n7");
    Format f;
    f.data(F(5)).data(REST()).data(REST()).data(A(3)).data(F(3)).data(F(2)).end();
    Statement st(&in.fc, kStmtGet, f.done());
    st.start();
    int32_t a = 0, e = 0, g = 99;
    Varying r1, r2, x;
    st.get(&a, &kFB31);                  // a field split across two lines
    st.get(&r1, kVaryingType, &r1.d);       // the rest of the line
    st.get(&r2, kVaryingType, &r2.d);       // an empty rest of the line
    st.get(&x, kVaryingType, &x.d);         // the next item starts on the next line
    st.get(&e, &kFB31);                  // cut short by the end of the file
    st.get(&g, &kFB31);
    st.end();
    EXPECT_EQ(a, 12345);
    EXPECT_EQ(r1.value(), "abc def");
    EXPECT_EQ(r2.value(), "");
    EXPECT_EQ(x.value(), "xyz");
    EXPECT_TRUE(raised_code(plrt::kCondError, 237, 18));
    EXPECT_EQ(g, 99);
    // At the end of the file: ENDFILE (18, 19, 32), the target unchanged; A(0) still assigns.
    raised().clear();
    Format h;
    h.data(A(0)).data(F(2)).end();
    Statement again(&in.fc, kStmtGet, h.done());
    again.start();
    Varying empty;
    empty.length = 2;
    again.get(&empty, kVaryingType, &empty.d);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(again.s.items, 1);
    int32_t unchanged = 5;
    again.get(&unchanged, &kFB31);
    again.end();
    EXPECT_EQ(unchanged, 5);
    EXPECT_TRUE(raised_code(plrt::kCondEndFile, 19, 32));
    // GET STRING that runs out inside a field: ERROR (11, 227, 2).
    raised().clear();
    int32_t t = 1;
    get_string("12", F(4), &t, &kFB31);
    EXPECT_TRUE(raised_code(plrt::kCondError, 227, 2));
    EXPECT_EQ(t, 1);
}

TEST_F(EditTest, SkipsInTheLineMatchTheControlItemRoutine) {
    // Stepping moves an input X(n) on in the current line itself when the line holds its n
    // characters. For every width, from inside the line to its last character, past it into the
    // next line and past the end of the file, first in a fresh file and between two items, the
    // values read, the position and the conditions must be those of the control item's routine
    // (KVABSXCA) performing the same X.
    struct Outcome {
        std::string first, second;
        int32_t column, left;
        std::vector<int> raises;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](int n, bool leading, bool routine) {
        TestFile in("SKIPIN");
        input_file("SKIPIN", "abcdef\r\nghij\r\n");
        const auto x = X(n);
        Format f;
        if (!routine && leading)
            f.control(x);
        f.data(A(1));
        if (!routine && !leading)
            f.control(x);
        f.data(A(2)).end();
        Statement st(&in.fc, kStmtGet, f.done());
        raised().clear();
        st.start();
        auto skip = [&] {
            if (routine && st.s.active) {
                st.s.source_type = x.data();
                KVABSXCA(&st.r);
            }
        };
        Varying a, b;
        if (leading)
            skip();
        st.get(&a, kVaryingType, &a.d);
        if (!leading)
            skip();
        st.get(&b, kVaryingType, &b.d);
        Outcome o{a.value(), b.value(), st.s.fcb->stream.column, st.s.fcb->left, {}};
        for (const Raised& r : raised())
            o.raises.push_back(r.code * 10000 + r.family * 100 + r.subcode);
        st.end();
        close_file(&in.fc);
        return o;
    };
    for (const bool leading : {false, true}) {
        for (int n = 0; n <= 12; ++n) {
            const Outcome stepped = run(n, leading, false), performed = run(n, leading, true);
            EXPECT_TRUE(stepped == performed)
                << "X(" << n << ")" << (leading ? " first" : " between") << ": '" << stepped.first << "' '"
                << stepped.second << "' column " << stepped.column << " left " << stepped.left << ", the routine's '"
                << performed.first << "' '" << performed.second << "' column " << performed.column << " left "
                << performed.left;
        }
    }
    // The table reaches both sides of the line's end: X(5) after 'a' ends the line, X(6) takes
    // the next line's first character.
    EXPECT_EQ(run(5, false, false).second, "gh");
    EXPECT_EQ(run(6, false, false).second, "hi");
    EXPECT_EQ(run(2, true, false).first, "c");
}

TEST_F(EditTest, FieldsInTheLineMatchTheInputMover) {
    // The input driver takes a field that stands whole in the current line itself. For every
    // width after a first item, from inside the line to its last character and across into the
    // next line, the characters and the position must be those the input mover (KVABSMIA)
    // leaves when it takes the same field.
    struct Taken {
        std::string text;
        int32_t column, left;
    };
    auto run = [&](int n, bool mover) {
        TestFile in("FIELDIN");
        input_file("FIELDIN", "abcdef\r\nghij\r\n");
        Format f;
        f.data(A(1));
        if (!mover)
            f.data(A(n));
        f.end();
        Statement st(&in.fc, kStmtGet, f.done());
        st.start();
        Varying a, b;
        st.get(&a, kVaryingType, &a.d);
        if (mover) {
            char field[16];
            TextMoveRequest m{};
            m.length = n;
            m.text = field;
            KVABSMIA(&m, &st.s);
            b.length = uint16_t(m.taken);
            std::memcpy(b.text, field, size_t(m.taken));
        } else {
            st.get(&b, kVaryingType, &b.d);
        }
        Taken t{b.value(), st.s.fcb->stream.column, st.s.fcb->left};
        st.end();
        close_file(&in.fc);
        return t;
    };
    for (int n = 1; n <= 9; ++n) {
        const Taken driven = run(n, false), moved = run(n, true);
        EXPECT_EQ(driven.text, moved.text) << "A(" << n << ")";
        EXPECT_EQ(driven.column, moved.column) << "A(" << n << ")";
        EXPECT_EQ(driven.left, moved.left) << "A(" << n << ")";
    }
    EXPECT_EQ(run(5, false).text, "bcdef");
    EXPECT_EQ(run(6, false).text, "bcdefg");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, HostFileInputIsReadInEbcdic) {
    // A CHARACTER VARYING target gets exactly its assigned characters back in ASCII; the F field
    // is read with the EBCDIC digits, point and blank.
    TestFile in("HOSTIN");
    input_file("HOSTIN", "\xC8\xC5\xD3\xD3\xD6" + convtest::to_cp037(" 1.5"), ",RECSIZE(80),CHARSET(EBCDIC)");
    Format f;
    f.data(A(5)).data(F(4, 1)).end();
    Statement st(&in.fc, kStmtGet, f.done());
    st.start();
    Varying v;
    std::memset(v.text, 0x40, sizeof v.text);
    st.get(&v, kVaryingType, &v.d);
    Value x = dec("0", 3, 1);
    st.get(x.bytes.data(), &x.d);
    st.end();
    EXPECT_EQ(v.value(), "HELLO");
    EXPECT_EQ(static_cast<uint8_t>(v.text[5]), 0x40);  // nothing past the assigned length
    EXPECT_EQ(packed_text(x.bytes.data(), 3, 1), "1.5");
    EXPECT_TRUE(raised().empty());
}

// ---- Format stepping ----

int32_t seven(uint32_t) { return 7; }
int32_t two(uint32_t) { return 2; }
int32_t zero_count(uint32_t) { return 0; }

struct Environment {
    Thunk width{reinterpret_cast<uint32_t>(&seven), 0};
    Thunk d{reinterpret_cast<uint32_t>(&two), 0};
    Thunk zero{reinterpret_cast<uint32_t>(&zero_count), 0};
    Thunk remote{0, 0};
    Thunk self{0, 0};
};
void** g_remote_list = nullptr;
void remote_format(uint32_t* result, uint32_t) { result[0] = reinterpret_cast<uint32_t>(g_remote_list); }
void** g_self_list = nullptr;
void self_format(uint32_t* result, uint32_t) { result[0] = reinterpret_cast<uint32_t>(g_self_list); }

TEST_F(EditTest, GroupsRemoteFormatsAndComputedItems) {
    Environment env;
    env.remote.routine = reinterpret_cast<uint32_t>(&remote_format);
    const auto base = reinterpret_cast<uint32_t>(&env);
    const int16_t off_width = 0, off_d = 8, off_zero = 16, off_remote = 24;
    Format remote;
    remote.data(A(2)).end();
    g_remote_list = remote.done();
    // (2)(F(2), X(1)), a zero-count group with a nested one, a negative count, a computed
    // F(N, 2) with N = 7, R(remote), a computed group count of 0, C(F(3)).
    Format f;
    f.group(2).data(F(2)).control(X(1)).end()
        .group(0).data(A(9)).group(3).data(A(9)).end().end()
        .group(-4).data(A(9)).end()
        .computed(F(0, 0), off_width, off_d)
        .remote(off_remote)
        .computed_group(off_zero).data(A(9)).end()
        .data(C(F(3)))
        .end();
    char out[60];
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, 60};
    Statement st(&string_file.fc, kStmtString, f.done());
    st.s.format_environment = base;
    st.s.string = out;
    st.s.string_descriptor = &od;
    st.start();
    st.put(bin(1));
    st.put(bin(2));
    st.put(dec("3.14159", 6, 5));
    const Chars r("RR");
    st.put(r.text.data(), convtest::kCharType, &r.d);
    st.put(bin(5));
    st.put(bin(6));  // the list starts again: (2)(F(2), X(1))
    st.end();
    EXPECT_EQ(std::string(out, 28), " 1  2    3.14RR  5  0 6     ");
    EXPECT_TRUE(raised().empty());
    (void)off_d;
}

TEST_F(EditTest, ComputedFractionDigitsScalesAndCParts) {
    // E(12, D) whose s is D + 1 (the entry's flag 0x40), F(N, 0, S) with a computed scale factor
    // S = 2, and C(F(N, D)) whose part takes the computed width: a C item of width 14.
    Environment env;
    const auto base = reinterpret_cast<uint32_t>(&env);
    Format f;
    f.computed(E(12, 0, 0), -1, 8, -1, 0x40)  // E(12, 2, 3)
        .computed(F(0, 0), 0, -1, 8)         // F(7, 0, 2)
        .computed(C(F(0, 0)), 0, 8)          // C(F(7, 2))
        .end();
    char out[40];
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, 40};
    Statement st(&string_file.fc, kStmtString, f.done());
    st.s.format_environment = base;
    st.s.string = out;
    st.s.string_descriptor = &od;
    st.start();
    st.put(flt(1.5));
    st.put(bin(3));           // F(7,0,2): 300
    st.put(dec("1.25", 3, 2)); // C(F(7,2)): 1.25 and 0.00
    st.end();
    EXPECT_EQ(std::string(out, 33), "  1.50E+0000    300   1.25   0.00");
    EXPECT_TRUE(raised().empty());
}

TEST_F(EditTest, TwoFormatListsOfOneStatement) {
    Format first, second;
    first.data(F(3)).end();
    second.data(A(2)).end();
    char out[20];
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, 20};
    Statement st(&string_file.fc, kStmtString, first.done());
    st.s.string = out;
    st.s.string_descriptor = &od;
    st.start();
    st.put(bin(1));
    st.put(bin(2));
    st.s.format_list = second.done();
    const Chars c("cc");
    st.put(c.text.data(), convtest::kCharType, &c.d);
    st.end();
    EXPECT_EQ(std::string(out, 8), "  1  2cc");
}

TEST_F(EditTest, FormatListsThatWouldNeverEnd) {
    // A list of control items only: ERROR, and the data item is not transmitted.
    Format f;
    f.control(X(1)).end();
    char out[10];
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, 10};
    Statement st(&string_file.fc, kStmtString, f.done());
    st.s.string = out;
    st.s.string_descriptor = &od;
    st.start();
    st.put(bin(1));
    EXPECT_EQ(st.s.items, 0);
    st.end();
    EXPECT_TRUE(raised_code(plrt::kCondError, 247, 1));
    // A list whose only data item sits in a group of count 0.
    raised().clear();
    Format g;
    g.group(0).data(F(2)).end().end();
    Statement sg(&string_file.fc, kStmtString, g.done());
    sg.s.string = out;
    sg.s.string_descriptor = &od;
    sg.start();
    sg.put(bin(1));
    sg.end();
    EXPECT_TRUE(raised_code(plrt::kCondError, 247, 1));
    // A remote format that names itself.
    raised().clear();
    Environment env;
    env.self.routine = reinterpret_cast<uint32_t>(&self_format);
    Format self;
    self.remote(32).end();
    g_self_list = self.done();
    Statement sr(&string_file.fc, kStmtString, g_self_list);
    sr.s.format_environment = reinterpret_cast<uint32_t>(&env);
    sr.s.string = out;
    sr.s.string_descriptor = &od;
    sr.start();
    sr.put(bin(1));
    sr.end();
    EXPECT_TRUE(raised_code(plrt::kCondError, 247, 2));
}

}  // namespace
