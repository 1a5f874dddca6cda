// PUT DATA and GET DATA through the file slots as compiled code calls them, over symbol entries
// and data lists laid as the compiler lays them: the items of scalars, arrays (negative bounds,
// the row-major order, an empty extent) and structure members, the semicolon; the GET DATA
// item table (separators, subscripts, qualified names, NAME with its DATAFIELD, end of the
// input); round trips of random values; the stepping of array elements, unaligned bits and
// members of arrays of structures; the faults of bad input.
#include <random>

#include "../convert/convert_support.h"
#include "io/data.h"
#include "io/input.h"
#include "io_support.h"

using namespace io_test;
using plrt::io::DataStep;
using plrt::io::DataSymbol;

namespace {

// A NAME seen by the recorder, with its DATAFIELD.
std::vector<std::string>& datafields() {
    static std::vector<std::string> d;
    return d;
}

void record_plain(uint8_t code, uint8_t family, uint8_t subcode) {
    PliConditionBlock* b = plrt::convert::current_condition_block();
    raised().push_back({code, family, subcode, (b->valid_strings & kValidOnFile) ? b->qualifier : nullptr});
    if (code == 20 && (b->valid_strings & kValidDataField)) {
        const PliOnString& s = b->strings[4];
        datafields().push_back(std::string(static_cast<const char*>(s.address), s.descriptor.length));
    }
}

const ArithDescriptor kBin31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kDec72{kTypeFixedDecimal, kArithDecimal, 7, 128 + 2};
const ArithDescriptor kFloat16{kTypeFloat, kArithDecimal | kArithLong, 16, 128};
const uint8_t kVaryingType[2] = {kTypeCharVarying, 0};
const uint8_t kBitRecord[2] = {kTypeBit, 0};
const uint8_t kUnalignedBit[2] = {kTypeBit, 0x01};

// A symbol entry: static storage (address class 2: the address word is the address), the
// descriptor by address (class 0x20) or none, the name inline (or by address when long).
struct Symbol {
    std::vector<uint32_t> words;
    std::vector<uint8_t> long_name;
    Symbol(const std::string& name, const void* address, const void* value_descriptor, const void* descriptor = nullptr,
           uint8_t dimensions = 0) {
        words.assign(6 + (name.size() + 5) / 4, 0);
        auto* e = reinterpret_cast<DataSymbol*>(words.data());
        e->dimensions = dimensions;
        e->classes = uint8_t(2 | (descriptor ? 0x20 : 0));
        e->address_word = uint32_t(uintptr_t(address));
        e->descriptor_word = uint32_t(uintptr_t(descriptor));
        e->value_descriptor = uint32_t(uintptr_t(value_descriptor));
        uint8_t* n = reinterpret_cast<uint8_t*>(&e->name);
        if (name.size() > 400) {
            long_name.resize(2 + name.size());
            n = long_name.data();
            e->name = uint32_t(uintptr_t(n));
        } else {
            e->flags |= plrt::io::kSymInlineName;
        }
        const int16_t length = int16_t(name.size());
        std::memcpy(n, &length, 2);
        std::memcpy(n + 2, name.data(), name.size());
    }
    DataSymbol* entry() { return reinterpret_cast<DataSymbol*>(words.data()); }
};

// An array descriptor of `element_length`-byte elements laid contiguously, row-major, with the
// element descriptor behind the dimensions.
struct Array {
    std::vector<uint32_t> words;
    Array(uint32_t element_length, std::initializer_list<std::pair<int32_t, int32_t>> bounds,
          StringDescriptor element = {}, int32_t unit = 0) {
        const uint32_t n = uint32_t(bounds.size());
        words.assign(4 + 3 * n + 2, 0);
        words[0] = kDescriptorArray;
        words[1] = element_length;
        words[2] = n;
        std::vector<std::pair<int32_t, int32_t>> b(bounds);
        // The origin wraps as the address arithmetic of compiled code does.
        uint32_t multiplier = uint32_t(unit ? unit : int32_t(element_length));
        uint32_t origin = 0;
        for (uint32_t i = n; i > 0; --i) {
            const int32_t extent = b[i - 1].second - b[i - 1].first + 1;
            words[4 + 3 * (i - 1)] = uint32_t(b[i - 1].first);
            words[5 + 3 * (i - 1)] = uint32_t(extent);
            words[6 + 3 * (i - 1)] = multiplier;
            origin += uint32_t(b[i - 1].first) * multiplier;
            multiplier *= uint32_t(extent > 0 ? extent : 1);
        }
        words[3] = origin;
        std::memcpy(&words[4 + 3 * n], &element, 8);
    }
    const ArrayDescriptor* get() const { return reinterpret_cast<const ArrayDescriptor*>(words.data()); }
};

// A data list of one array of entries.
std::vector<uint32_t> data_list(std::initializer_list<Symbol*> symbols) {
    std::vector<uint32_t> list;
    for (Symbol* s : symbols)
        list.push_back(uint32_t(uintptr_t(s->entry())));
    list.push_back(0);
    list.push_back(0);
    return list;
}

class DataTest : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        previous_plain_ = redirect_raises(record_plain);
        redirect_condition_block(convtest::test_block);
        datafields().clear();
        *convtest::test_block() = PliConditionBlock{};
        convtest::test_block()->pending_conversion = 0xFF;
    }
    void TearDown() override {
        redirect_raises(previous_plain_);
        redirect_condition_block(nullptr);
        KVAPPTCA.current_statement = nullptr;
        IoTest::TearDown();
    }
    // PUT STRING(...) DATA(list): the string's text.
    std::string put_string(void* list, uint32_t size = 4000) {
        std::vector<uint8_t> out(2 + size);
        const StringDescriptor d{kDescriptorString, kStrCharVarying, 0, 0, size};
        Put p(&string_file.fc, 0, 0, kStmtData | kStmtString);
        p.s.string = out.data();
        p.s.string_descriptor = &d;
        p.start();
        p.s.data_list = list;
        p.s.fcb->head.slots[kSlotPutItem](&p.r);
        p.end();
        return std::string(reinterpret_cast<char*>(out.data()) + 2, out[0] | out[1] << 8);
    }
    // GET STRING(text) DATA(list).
    void get_string(const std::string& text, void* list) {
        std::string source = text;
        const StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(source.size())};
        StreamStatementBlock s{};
        s.statement_flags = kStmtGet | kStmtData | kStmtString;
        s.string = source.data();
        s.string_descriptor = &d;
        FileRequest r{nullptr, &string_file.fc, &s, 0};
        current_block(&string_file.fc)->slots[kSlotStreamStart](&r);
        if (!s.active)
            return;
        s.data_list = list;
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    // GET FILE(IN) DATA(list), over an input file of the given text.
    void get_file(TestFile& in, void* list) {
        StreamStatementBlock s{};
        s.statement_flags = kStmtGet | kStmtData;
        FileRequest r{nullptr, &in.fc, &s, 0};
        current_block(&in.fc)->slots[kSlotStreamStart](&r);
        if (!s.active)
            return;
        s.data_list = list;
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    void input_file(const std::string& name, const std::string& bytes, const std::string& options = ",RECSIZE(80)") {
        const std::string p = path(name + ".txt");
        std::ofstream(p, std::ios::binary) << bytes;
        setenv(("DD:" + name).c_str(), (p + options).c_str(), 1);
    }
    std::vector<std::string> codes() const {
        std::vector<std::string> c;
        for (const Raised& r : raised())
            c.push_back(std::to_string(r.code) + "," + std::to_string(r.family) + "," + std::to_string(r.subcode));
        return c;
    }
    RaiseSink previous_plain_ = nullptr;
    TestFile string_file{"STR"};
};

using Codes = std::vector<std::string>;

// A FIXED BINARY(31) value as LIST output writes it: right-aligned in 14 characters.
std::string b31(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%14d", v);
    return text;
}

TEST_F(DataTest, PutDataWritesScalarsArraysInRowMajorOrderAndMembers) {
    int32_t x = 5;
    Symbol sx("X", &x, &kBin31);
    // A(-1:0, 0:1): the subscripts as the conversion writes them, without blanks.
    int32_t a[4] = {11, 12, 21, 22};
    Array ad(4, {{-1, 0}, {0, 1}});
    Symbol sa("A", a, &kBin31, ad.get(), 2);
    // A CHARACTER VARYING scalar with a quote; a BIT string.
    struct {
        uint16_t n = 4;
        char t[8] = "it's";
    } c;
    const StringDescriptor cd{kDescriptorString, kStrCharVarying, 0, 0, 8};
    Symbol sc("C", &c, kVaryingType, &cd);
    uint8_t bits = 0xB0;
    const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, 4};
    Symbol sb("B", &bits, kBitRecord, &bd);
    // The qualified name of a member of a structure: S.T at byte 4 of S (the slot of T at 8 in
    // the structure's descriptor holds the offset, then T's own descriptor).
    uint8_t s_storage[12] = {};
    const int32_t seven = 7;
    std::memcpy(s_storage + 4, &seven, 4);
    uint32_t s_descriptor[5] = {0, 0, 4, 0, 0};
    Symbol level1("S", s_storage, &kBin31, s_descriptor);
    Symbol member("S.T", s_storage, &kBin31);
    member.entry()->flags |= plrt::io::kSymMember | plrt::io::kSymThroughLevel1;
    member.entry()->descriptor_word = uint32_t(uintptr_t(level1.entry()));
    member.entry()->member_slot = 8;

    auto one = data_list({&sx});
    EXPECT_EQ(put_string(one.data()), "X=" + b31(5) + ";");
    auto list = data_list({&sx, &sa, &sc, &sb, &member});
    EXPECT_EQ(put_string(list.data()), "X=" + b31(5) + " A(-1,0)=" + b31(11) + " A(-1,1)=" + b31(12) + " A(0,0)=" +
                                           b31(21) + " A(0,1)=" + b31(22) + " C='it''s' B='1011'B S.T=" + b31(7) + ";");
    // Two lists chained through the continuation word write as one.
    std::vector<uint32_t> second = data_list({&sb});
    std::vector<uint32_t> first = {uint32_t(uintptr_t(sx.entry())), 0, uint32_t(uintptr_t(second.data()))};
    EXPECT_EQ(put_string(first.data()), "X=" + b31(5) + " B='1011'B;");
    EXPECT_TRUE(raised().empty());
}

TEST_F(DataTest, PutDataOfAnEmptyArrayAndOfALongNameWritesWhatIsThere) {
    // An extent of 0 writes no element (the stepping would never reach the last).
    int32_t x = 5, e[1] = {99};
    Array empty(4, {{1, 2}, {1, 0}});
    Symbol se("E", e, &kBin31, empty.get(), 2);
    Symbol sx("X", &x, &kBin31);
    auto list = data_list({&se, &sx});
    EXPECT_EQ(put_string(list.data()), "X=" + b31(5) + ";");
    // A qualified name of 700 characters with 15 subscripts of 11 characters each: the whole name.
    std::string name(700, 'N');
    std::vector<int32_t> v(2, 3);
    std::initializer_list<std::pair<int32_t, int32_t>> bounds = {
        {-2000000000, -2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000},
        {-2000000000, -2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000},
        {-2000000000, -2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000},
        {-2000000000, -2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000},
        {-2000000000, -2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000}};
    Array big(4, bounds);
    Symbol sl(name, v.data(), &kBin31, big.get(), 15);
    auto long_list = data_list({&sl});
    std::string subscripts;
    for (int i = 0; i < 15; ++i)
        subscripts += std::string(i ? "," : "(") + "-2000000000";
    EXPECT_EQ(put_string(long_list.data()), name + subscripts + ")=" + b31(3) + ";");
}

TEST_F(DataTest, HostStringsTakeTheirNamesAndSemicolonInEbcdic) {
    int32_t x = 5;
    Symbol sx("X", &x, &kBin31);
    struct {
        uint16_t n = 2;
        char t[4] = "ab";
    } c;
    const StringDescriptor cd{kDescriptorString, kStrCharVarying, 0, 0, 4};
    Symbol sc("C", &c, kVaryingType, &cd);
    auto list = data_list({&sx, &sc});
    // PUT STRING into an EBCDIC string: names, values and the semicolon 0x5E in code page 037.
    uint8_t out[2 + 64] = {};
    const StringDescriptor d{kDescriptorString, kStrCharVarying, 0, kStrHost, 64};
    Put p(&string_file.fc, 0, 0, kStmtData | kStmtString);
    p.s.string = out;
    p.s.string_descriptor = &d;
    p.start();
    p.s.data_list = list.data();
    p.s.fcb->head.slots[kSlotPutItem](&p.r);
    p.end();
    std::string expected = "X=" + b31(5) + " C='ab'";
    plrt::io::native_to_host(reinterpret_cast<uint8_t*>(expected.data()), uint32_t(expected.size()));
    expected += '\x5E';
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 2, out[0]), expected);
    // GET STRING from an EBCDIC string with lower-case names: x = 7, c = 'Pq';
    std::string source = "\xA7\x7E\xF7\x6B\x83\x7E\x7D\xD7\x98\x7D\x5E";
    const StringDescriptor gd{kDescriptorString, kStrCharacter, 0, kStrHost, uint32_t(source.size())};
    StreamStatementBlock s{};
    s.statement_flags = kStmtGet | kStmtData | kStmtString;
    s.string = source.data();
    s.string_descriptor = &gd;
    FileRequest r{nullptr, &string_file.fc, &s, 0};
    current_block(&string_file.fc)->slots[kSlotStreamStart](&r);
    s.data_list = list.data();
    s.fcb->head.slots[kSlotGetItem](&r);
    s.call_flags |= kCallEnd;
    s.fcb->head.slots[kSlotGetItem](&r);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(std::string(c.t, c.n), "Pq");
    EXPECT_TRUE(raised().empty());
}

TEST_F(DataTest, GetDataItemTable) {
    int32_t a = 0, b = 0, y = 0, x[2][3] = {}, v[9] = {};
    Symbol sa("A", &a, &kBin31), sb("B", &b, &kBin31), sy("Y", &y, &kBin31);
    Array xd(4, {{1, 2}, {1, 3}});
    Symbol sx("X", x, &kBin31, xd.get(), 2);
    Array vd(4, {{-1, 7}});
    Symbol sv("V", v, &kBin31, vd.get(), 1);
    int32_t st = 0;
    Symbol sst("S.T", &st, &kBin31);
    auto list = data_list({&sa, &sb, &sy, &sx, &sv, &sst});
    struct Case {
        std::string input;
        std::vector<std::pair<int32_t*, int32_t>> expected;
        std::vector<std::string> fields;    // the DATAFIELD of each NAME
        Codes conditions;
    } cases[] = {
        {"A=1, B=2;", {{&a, 1}, {&b, 2}}, {}, {}},
        {"A=1 B=2;", {{&a, 1}, {&b, 2}}, {}, {}},
        {"  a = 3 ,\r\nb=4;", {{&a, 3}, {&b, 4}}, {}, {}},
        {"X(2,3)=5;", {{&x[1][2], 5}}, {}, {}},
        {"X( 1 , 2 )=6;", {{&x[0][1], 6}}, {}, {}},
        // A name that goes on in the next line: the line end counts as a blank.
        {"X(1,\r\n3)=7;", {{&x[0][2], 7}}, {}, {}},
        {"A\r\n=3;", {{&a, 3}}, {}, {}},
        {"A\r\nB=3;", {}, {"A B=3"}, {"20,21,32"}},
        {"X(2)=5;", {}, {"X(2)=5"}, {"20,21,32"}},
        {"X(3,1)=1, A=8;", {{&a, 8}}, {"X(3,1)=1"}, {"20,21,32"}},
        {"S.T=1;", {{&st, 1}}, {}, {}},
        {"S . T=2;", {{&st, 2}}, {}, {}},
        {"S..T=1;", {}, {"S..T=1"}, {"20,21,32"}},
        {"Q=7, A=1;", {{&a, 1}}, {"Q=7"}, {"20,21,32"}},
        {",,A=1;", {{&a, 1}}, {}, {}},
        {"V(+007)=1;", {{&v[8], 1}}, {}, {}},
        {"V(-1)=2 V(0)=3;", {{&v[0], 2}, {&v[1], 3}}, {}, {}},
        {"V(-2)=4;", {}, {"V(-2)=4"}, {"20,21,32"}},
        {"V(1 2)=4;", {}, {"V(1 2)=4"}, {"20,21,32"}},
        {"V(12345678901)=4;", {}, {"V(12345678901)=4"}, {"20,21,32"}},
        {"Y(1)=5;", {{&y, 5}}, {}, {}},
        {"A B=1;", {}, {"A B=1"}, {"20,21,32"}},
        {"A;", {}, {"A"}, {"20,21,32"}},
        {"A(1)X=2;", {}, {"A(1)X=2"}, {"20,21,32"}},
        {"A=,B=9;", {{&b, 9}}, {}, {}},
        {"", {}, {}, {"18,19,32"}},
        {"A=1", {{&a, 1}}, {}, {"18,19,32"}},
        {"ABC", {}, {"ABC"}, {"20,21,32", "18,19,32"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        a = b = y = st = 0;
        std::memset(x, 0, sizeof x);
        std::memset(v, 0, sizeof v);
        raised().clear();
        datafields().clear();
        const std::string name = "IN" + std::to_string(k++);
        input_file(name, c.input);
        TestFile in(name, {0x02, 0x80, 0x04, 0x00});
        get_file(in, list.data());
        for (auto [at, value] : c.expected)
            EXPECT_EQ(*at, value) << c.input;
        EXPECT_EQ(datafields(), c.fields) << c.input;
        EXPECT_EQ(codes(), c.conditions) << c.input;
        close_file(&in.fc);
    }
}

TEST_F(DataTest, GetDataOfLongAndUnterminatedNames) {
    int32_t a = 0;
    Symbol sa("A", &a, &kBin31);
    auto list = data_list({&sa});
    // A name of 32 characters and one of 600 (beyond the parser's 479) are not in the list; an
    // item of 40000 characters without an equal sign is read over, its DATAFIELD cut.
    const std::string n32(32, 'K'), n600(600, 'L');
    input_file("LONG", n32 + "=1, " + n600 + "=2, A=3;", ",RECSIZE(1000)");
    TestFile in("LONG", {0x02, 0x80, 0x04, 0x00});
    get_file(in, list.data());
    EXPECT_EQ(a, 3);
    EXPECT_EQ(datafields(), (std::vector<std::string>{n32 + "=1", n600 + "=2"}));
    ASSERT_EQ(raised().size(), 2u);
    EXPECT_EQ(raised()[0].file, &in.fc);  // NAME is qualified by the file
    close_file(&in.fc);

    raised().clear();
    datafields().clear();
    std::string huge;
    while (huge.size() < 40000)
        huge += std::string(78, 'Z') + "\r\n";
    input_file("HUGE", huge);
    TestFile h("HUGE", {0x02, 0x80, 0x04, 0x00});
    get_file(h, list.data());
    ASSERT_EQ(datafields().size(), 1u);
    EXPECT_EQ(datafields()[0].size(), 32767u);
    EXPECT_EQ(codes(), (Codes{"20,21,32", "18,19,32"}));
    close_file(&h.fc);
}

TEST_F(DataTest, GetStringDataRaisesErrorsInsteadOfName) {
    int32_t a = 0;
    Symbol sa("A", &a, &kBin31);
    auto list = data_list({&sa});
    get_string("Q=1, A=2;", list.data());
    EXPECT_EQ(a, 2);
    EXPECT_EQ(codes(), (Codes{"11,227,8"}));
    raised().clear();
    get_string("A=4", list.data());
    EXPECT_EQ(a, 4);
    EXPECT_EQ(codes(), (Codes{"11,227,2"}));
}

TEST_F(DataTest, VariablesWithoutStorage) {
    // A CONTROLLED variable without allocation (class 6: the allocation pointer is 0), and an
    // AUTOMATIC one (class 4) with no compiled PL/I routine on the stack to find its frame: each
    // raises ERROR by the statement's kind, and nothing is written to or read from address 0.
    uint32_t anchor = 0;
    Symbol sc("C", &anchor, &kBin31);
    sc.entry()->classes = 6;
    Symbol sa("AUTO", reinterpret_cast<void*>(uintptr_t(16)), &kBin31);
    sa.entry()->classes = 4;
    sa.entry()->block = 1;
    int32_t x = 1;
    Symbol sx("X", &x, &kBin31);
    auto list = data_list({&sc, &sa, &sx});
    EXPECT_EQ(put_string(list.data()), "X=" + b31(1) + ";");
    EXPECT_EQ(codes(), (Codes{"11,229,67", "11,229,67"}));
    raised().clear();
    get_string("C=5, AUTO=6, X=2;", list.data());
    EXPECT_EQ(x, 2);
    EXPECT_EQ(codes(), (Codes{"11,229,65", "11,229,65"}));
    raised().clear();
    input_file("CTL", "C=5, X=3;");
    TestFile in("CTL", {0x02, 0x80, 0x04, 0x00});
    get_file(in, list.data());
    EXPECT_EQ(x, 3);
    EXPECT_EQ(codes(), (Codes{"11,203,1"}));
    close_file(&in.fc);
    // PUT to a file: (11, 203, 2), qualified by the file. An EBCDIC file ends the statement with
    // the EBCDIC semicolon.
    raised().clear();
    const std::string out = path("out.txt");
    TestFile outf("OUTF", {0x02, 0x40, 0x04, 0x00});
    Open open(&outf.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + out + ",RECSIZE(80),CHARSET(EBCDIC)");
    Put p(&outf.fc, 0, 0, kStmtData);
    p.start();
    p.s.data_list = list.data();
    p.s.fcb->head.slots[kSlotPutItem](&p.r);
    p.end();
    close_file(&outf.fc);
    ASSERT_EQ(raised().size(), 2u);
    EXPECT_EQ(codes(), (Codes{"11,203,2", "11,203,2"}));
    EXPECT_EQ(raised()[0].file, &outf.fc);
    std::string expected = "X=" + b31(3);
    plrt::io::native_to_host(reinterpret_cast<uint8_t*>(expected.data()), uint32_t(expected.size()));
    EXPECT_EQ(read_file(out).substr(0, expected.size() + 1), expected + "\x5E");
}

TEST_F(DataTest, AddressAndDescriptorClassesOfStaticAndControlledStorage) {
    // CHARACTER(5) 'hello' reached through each class that needs no frame: 1 and 5 (the word at
    // the address word), 2 (the address word itself), 6 (CONTROLLED: the allocation pointer at
    // the address word, whose first word is the address and whose descriptor follows it); the
    // descriptor through class 0x10 (the word at the descriptor word), 0x20 (the descriptor word)
    // and 0x60 (behind the allocation's first word).
    char text[5] = {'h', 'e', 'l', 'l', 'o'};
    struct Allocation {
        uint32_t address;
        StringDescriptor d;
    } allocation{uint32_t(uintptr_t(text)), {kDescriptorString, kStrCharacter, 0, 0, 5}};
    const StringDescriptor* d_address = &allocation.d;
    uint32_t text_word = uint32_t(uintptr_t(text));
    uint32_t anchor = uint32_t(uintptr_t(&allocation));
    static const uint8_t kCharacterRecord[2] = {kTypeCharacter, 0};
    struct Case {
        uint8_t classes;
        const void* address_word;
        const void* descriptor_word;
    } cases[] = {
        {0x21, &text_word, &allocation.d}, {0x25, &text_word, &allocation.d}, {0x22, text, &allocation.d},
        {0x12, text, &d_address},          {0x66, &anchor, nullptr},          {0x16, &anchor, &d_address},
    };
    for (const Case& c : cases) {
        Symbol sc("C", c.address_word, kCharacterRecord, c.descriptor_word);
        sc.entry()->classes = c.classes;
        auto list = data_list({&sc});
        EXPECT_EQ(put_string(list.data()), "C='hello';") << int(c.classes);
        get_string("C='HELLO';", list.data());
        EXPECT_EQ(std::string(text, 5), "HELLO") << int(c.classes);
        std::memcpy(text, "hello", 5);
        EXPECT_TRUE(raised().empty()) << int(c.classes);
    }
}

TEST_F(DataTest, UnalignedBitArrays) {
    // DCL B(0:9) BIT(1) UNALIGNED, starting at bit 3 of its first byte.
    uint8_t b[3] = {0x00, 0x00, 0x00};
    b[0] = 0x15;  // bits 3..7: 1 0 1 0 1
    b[1] = 0x80;  // bit 8: 1
    Array bd(0, {{0, 9}}, StringDescriptor{kDescriptorString, kStrBit, 3, 0, 1}, 1);
    Symbol sb("B", b, kUnalignedBit, bd.get(), 1);
    auto list = data_list({&sb});
    EXPECT_EQ(put_string(list.data()), "B(0)='1'B B(1)='0'B B(2)='1'B B(3)='0'B B(4)='1'B B(5)='1'B B(6)='0'B "
                                       "B(7)='0'B B(8)='0'B B(9)='0'B;");
    get_string("B(1)='1'B, B(9)='1'B, B(5)='0'B;", list.data());
    EXPECT_EQ(b[0], 0x1D);
    EXPECT_EQ(b[1], 0x08);  // B(5) cleared at bit 8, B(9) set at bit 12
    EXPECT_EQ(b[2], 0x00);
    EXPECT_TRUE(raised().empty());
}

// A packed decimal value of `digits` digits (odd) into `bytes`.
void pack(uint8_t* bytes, int64_t v, int digits) {
    const uint64_t a = uint64_t(v < 0 ? -v : v);
    const int n = (digits + 1) / 2;
    uint64_t rest = a;
    bytes[n - 1] = uint8_t((rest % 10) << 4 | (v < 0 ? 0x0D : 0x0C));
    rest /= 10;
    for (int i = n - 2; i >= 0; --i) {
        bytes[i] = uint8_t((rest / 10 % 10) << 4 | (rest % 10));
        rest /= 100;
    }
}

TEST_F(DataTest, RoundTripOfRandomValuesOfEveryListKind) {
    std::mt19937 random(20261227);
    // FIXED BINARY(31) and (15), FIXED DECIMAL(7,2), COMPLEX FIXED DECIMAL(5), FLOAT DECIMAL(16),
    // FLOAT BINARY(53), CHARACTER(6), CHARACTER VARYING(40), BIT(13), BIT VARYING(12), and an
    // array with negative bounds.
    int32_t bin = 0;
    int16_t half = 0;
    uint8_t dec[4] = {}, cplx[6] = {};
    double flt = 0, fbin = 0;
    char fixed[6] = {};
    struct {
        uint16_t n;
        char t[40];
    } chr{};
    uint8_t bits[2] = {};
    struct {
        uint16_t n;
        uint8_t b[2];
    } vbits{};
    int32_t arr[3][2] = {};
    const ArithDescriptor bin15{kTypeFixedBinary, 0, 15, 128};
    const ArithDescriptor complex5{kTypeFixedDecimal, kArithDecimal | kArithComplex, 5, 128};
    const ArithDescriptor float53{kTypeFloat, kArithLong, 53, 128};
    static const uint8_t kCharacterRecord[2] = {kTypeCharacter, 0};
    static const uint8_t kBitVaryingRecord[2] = {kTypeBitVarying, 0};
    const StringDescriptor fd{kDescriptorString, kStrCharacter, 0, 0, 6};
    const StringDescriptor cd{kDescriptorString, kStrCharVarying, 0, 0, 40};
    const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, 13};
    const StringDescriptor vd{kDescriptorString, kStrBitVarying, 0, 0, 12};
    Array ad(4, {{-3, -1}, {5, 6}});
    Symbol s1("BIN", &bin, &kBin31), s2("DEC.P", dec, &kDec72), s3("F", &flt, &kFloat16), s4("CHR", &chr, kVaryingType, &cd),
        s5("BITS", bits, kBitRecord, &bd), s6("ARR", arr, &kBin31, ad.get(), 2), s7("H", &half, &bin15),
        s8("Z", cplx, &complex5), s9("FB", &fbin, &float53), s10("FIX", fixed, kCharacterRecord, &fd),
        s11("VB", &vbits, kBitVaryingRecord, &vd);
    auto list = data_list({&s1, &s2, &s3, &s4, &s5, &s6, &s7, &s8, &s9, &s10, &s11});
    const std::string alphabet = "ab' ,;=()X.7\"";
    auto random_text = [&](char* to, int n) {
        for (int i = 0; i < n; ++i)
            to[i] = alphabet[random() % alphabet.size()];
    };
    for (int round = 0; round < 300; ++round) {
        bin = int32_t(random());
        half = int16_t(random());
        pack(dec, int32_t(random() % 19999999) - 9999999, 7);
        pack(cplx, int32_t(random() % 199999) - 99999, 5);
        pack(cplx + 3, int32_t(random() % 199999) - 99999, 5);
        flt = std::ldexp(double(random()) / 4294967296.0, int(random() % 200) - 100) * (random() & 1 ? -1 : 1);
        fbin = std::ldexp(double(uint64_t(random()) << 21 ^ random()) / 9007199254740992.0, int(random() % 400) - 200);
        random_text(fixed, 6);
        chr.n = uint16_t(random() % 41);
        random_text(chr.t, chr.n);
        bits[0] = uint8_t(random());
        bits[1] = uint8_t(random() & 0xF8);
        vbits.n = uint16_t(random() % 13);
        vbits.b[0] = uint8_t(vbits.n ? random() & (0xFF00 >> (vbits.n < 8 ? vbits.n : 8)) : 0);
        vbits.b[1] = uint8_t(vbits.n > 8 ? random() & (0xFF00 >> (vbits.n - 8)) : 0);
        for (auto& row : arr)
            for (int32_t& e : row)
                e = int32_t(random() % 2001) - 1000;
        const auto bin0 = bin;
        const auto half0 = half;
        const std::vector<uint8_t> dec0(dec, dec + 4), cplx0(cplx, cplx + 6);
        const double flt0 = flt, fbin0 = fbin;
        const std::string fixed0(fixed, 6), chr0(chr.t, chr.n);
        const std::vector<uint8_t> bits0(bits, bits + 2);
        const auto vbits0 = vbits;
        int32_t arr0[3][2];
        std::memcpy(arr0, arr, sizeof arr);
        const std::string text = put_string(list.data());
        bin = 0;
        half = 0;
        std::memset(dec, 0, 4);
        std::memset(cplx, 0, 6);
        flt = fbin = 0;
        std::memset(fixed, 0, 6);
        chr.n = 0;
        bits[0] = bits[1] = 0;
        vbits = {};
        std::memset(arr, 0, sizeof arr);
        get_string(text, list.data());
        EXPECT_EQ(bin, bin0) << text;
        EXPECT_EQ(half, half0) << text;
        EXPECT_EQ(std::vector<uint8_t>(dec, dec + 4), dec0) << text;
        EXPECT_EQ(std::vector<uint8_t>(cplx, cplx + 6), cplx0) << text;
        EXPECT_NEAR(flt, flt0, std::fabs(flt0) * 1e-15) << text;
        // LIST output writes FLOAT BINARY(53) with 16 significant digits.
        EXPECT_NEAR(fbin, fbin0, std::fabs(fbin0) * 1e-15) << text;
        EXPECT_EQ(std::string(fixed, 6), fixed0) << text;
        EXPECT_EQ(std::string(chr.t, chr.n), chr0) << text;
        EXPECT_EQ(std::vector<uint8_t>(bits, bits + 2), bits0) << text;
        EXPECT_EQ(vbits.n, vbits0.n) << text;
        EXPECT_EQ(vbits.b[0], vbits0.b[0]) << text;
        EXPECT_EQ(vbits.b[1], vbits0.b[1]) << text;
        EXPECT_EQ(std::memcmp(arr, arr0, sizeof arr), 0) << text;
        ASSERT_TRUE(raised().empty()) << text;
    }
}

TEST_F(DataTest, ElementSteppingUnalignedBitsAndMembersOfArraysOfStructures) {
    // A(1:2, 1:3) from the first element: (1,1) (1,2) (1,3) (2,1) (2,2) (2,3), then past the last.
    int32_t a[6] = {};
    Array ad(4, {{1, 2}, {1, 3}});
    void* pair[2] = {a, const_cast<ArrayDescriptor*>(ad.get())};
    DataStep step{};
    step.flags = plrt::io::kStepFirst;
    KVABSVAR(pair, &step);
    std::vector<std::pair<int, int>> seen;
    std::vector<ptrdiff_t> offsets;
    for (int guard = 0; guard < 10 && !(step.flags & plrt::io::kStepPassedLast); ++guard) {
        seen.push_back({step.subscripts[0], step.subscripts[1]});
        offsets.push_back(step.element - reinterpret_cast<uint8_t*>(a));
        step.flags = 0;
        KVABSVAR(pair, &step);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}));
    EXPECT_EQ(offsets, (std::vector<ptrdiff_t>{0, 4, 8, 12, 16, 20}));
    // A subscript one past the upper bound: its dimension and the error word.
    step = DataStep{};
    step.flags = plrt::io::kStepCheck;
    step.subscripts[0] = 2;
    step.subscripts[1] = 4;
    KVABSVAR(pair, &step);
    EXPECT_EQ(step.error, 1u);
    EXPECT_EQ(step.failing_dimension, 2);

    // An unaligned BIT(1) vector (1:16) at bit offset 0: element 9 one byte on at offset 0,
    // element 10 at offset 1; its descriptor goes to the caller's buffer.
    uint8_t v[2] = {};
    Array bitd(0, {{1, 16}}, StringDescriptor{kDescriptorString, kStrBit, 0, 0, 1}, 1);
    void* bit_pair[2] = {v, const_cast<ArrayDescriptor*>(bitd.get())};
    StringDescriptor buffer{};
    for (auto [element, byte, bit] : {std::tuple{9, 1, 0}, {10, 1, 1}, {1, 0, 0}, {16, 1, 7}}) {
        step = DataStep{};
        step.element_string = &buffer;
        step.value_descriptor = kUnalignedBit;
        step.flags = plrt::io::kStepCheck;
        step.subscripts[0] = element;
        KVABSVAR(bit_pair, &step);
        EXPECT_EQ(step.element - v, byte) << element;
        EXPECT_EQ(step.bit_offset, bit) << element;
        EXPECT_EQ(step.element_string, &buffer);
        EXPECT_EQ(buffer.bit_offset, bit) << element;
        EXPECT_EQ(buffer.type, kStrBit);
        EXPECT_EQ(buffer.length, 1u);
    }

    // DCL 1 S(2), 2 K FIXED BIN(31), 2 M CHAR(3): S(i).M is an array of the structure's
    // dimension with M's string descriptor; PUT DATA and GET DATA reach it as S.M(i).
    uint8_t s[2][8] = {{0, 0, 0, 0, 'a', 'b', 'c', 0}, {0, 0, 0, 0, 'x', 'y', 'z', 0}};
    std::vector<uint32_t> sd = {kDescriptorArray, 8, 1, 8, 1, 2, 8, 0, 0, 0, 0, 0, 0};
    // The member slots behind the dimensions: K at 0 (offset 0), M at 36 (offset 4, CHAR(3)).
    sd.resize(9 + 5, 0);
    sd[9] = 4;
    const StringDescriptor m3{kDescriptorString, kStrCharacter, 0, 0, 3};
    std::memcpy(&sd[10], &m3, 8);
    static const uint8_t kCharacterRecord[2] = {kTypeCharacter, 0};
    Symbol level1("S", s, kCharacterRecord, sd.data(), 1);
    level1.entry()->flags |= plrt::io::kSymOwnDimensions;
    Symbol m("S.M", s, kCharacterRecord, nullptr, 1);
    m.entry()->flags |= plrt::io::kSymMember | plrt::io::kSymInherited;
    m.entry()->descriptor_word = uint32_t(uintptr_t(level1.entry()));
    m.entry()->member_slot = 36;
    auto list = data_list({&m});
    EXPECT_EQ(put_string(list.data()), "S.M(1)='abc' S.M(2)='xyz';");
    get_string("S.M(2)='pq';", list.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s[1]) + 4, 3), "pq ");
    EXPECT_TRUE(raised().empty());

    // DCL 1 R(2), 2 N(3) FIXED BIN(31): the member's own dimension follows the structure's, so
    // R.N(i,j) lies at (i - 1) * 12 + (j - 1) * 4.
    int32_t r[2][3] = {{11, 12, 13}, {21, 22, 23}};
    std::vector<uint32_t> rd = {kDescriptorArray, 12, 1, 12, 1, 2, 12,
                                // the slot of N at 28: offset 0, then N's own array descriptor
                                0, kDescriptorArray, 4, 1, 4, 1, 3, 4, 0, 0};
    Symbol r1("R", r, &kBin31, rd.data(), 1);
    r1.entry()->flags |= plrt::io::kSymOwnDimensions;
    Symbol n("R.N", r, &kBin31, nullptr, 2);
    n.entry()->flags |= plrt::io::kSymMember | plrt::io::kSymInherited | plrt::io::kSymOwnDimensions;
    n.entry()->descriptor_word = uint32_t(uintptr_t(r1.entry()));
    n.entry()->member_slot = 28;
    auto rlist = data_list({&n});
    EXPECT_EQ(put_string(rlist.data()), "R.N(1,1)=" + b31(11) + " R.N(1,2)=" + b31(12) + " R.N(1,3)=" + b31(13) +
                                            " R.N(2,1)=" + b31(21) + " R.N(2,2)=" + b31(22) + " R.N(2,3)=" + b31(23) + ";");
    get_string("R.N(2,1)=-5, R.N(1,3)=6, R.N(3,1)=7;", rlist.data());
    EXPECT_EQ(r[1][0], -5);
    EXPECT_EQ(r[0][2], 6);
    EXPECT_EQ(codes(), (Codes{"11,227,8"}));  // R.N(3,1) lies beyond the structure's bound
}

}  // namespace
