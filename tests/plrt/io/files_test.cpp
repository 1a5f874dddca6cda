// Files and stream output through the slots of the file operation vector, as compiled code
// calls them: the exported tables, the definition parser, record formats written and read
// back, the attributes that keep a file's format, CLOSE and reopening, PUT STRING, and ENDPAGE
// with an ON-unit.
#include <cctype>
#include <cstdio>

#include "io_support.h"
#include "rbcore/services.h"
#include "velmar/file.h"
#include "velmar/process.h"

using namespace io_test;

namespace {

// ---- Exported tables ----

// The eight-byte eyecatcher laid right before a table (outside the table's own extent).
const char* eyecatcher_of(const void* table) {
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(table) - 8);
}

TEST(IoTables, LaidAsCompiledCodeAndTheLibraryReadThem) {
    EXPECT_EQ(KVABOFC1.self, &KVABOFC1);
    EXPECT_EQ(KVABOFC1.link, &KVABOFC1);
    EXPECT_EQ(0, std::memcmp(eyecatcher_of(PLITABS), "KVABSTAB", 8));
    const int16_t tabs[13] = {14, 60, 120, 0, 0, 0, 0, 5, 25, 49, 73, 97, 121};
    EXPECT_EQ(0, std::memcmp(PLITABS, tabs, sizeof tabs));
    // struct.pack('<iiii', 3, 17, 22, 39) + b'CON:\0CON:,RECSIZE(80)\0STDERR:\0'
    const char dd[] = "\x03\0\0\0\x11\0\0\0\x16\0\0\0\x27\0\0\0CON:\0CON:,RECSIZE(80)\0STDERR:";
    EXPECT_EQ(0, std::memcmp(PLIDDT, dd, sizeof dd));
    EXPECT_EQ(0, std::memcmp(eyecatcher_of(PLIDDT), "KVAPODDT", 8));
    const auto* t = reinterpret_cast<const uint8_t*>(PLITRML);
    EXPECT_EQ(PLITRML[29], 850);
    EXPECT_EQ(PLITRML[31], -3);
    for (auto [position, text] : {std::pair{81, "OK"}, {161, "CANCEL"}, {481, "Courier"}}) {
        EXPECT_EQ(*reinterpret_cast<const int16_t*>(t + position - 1), int16_t(std::strlen(text)));
        EXPECT_EQ(0, std::memcmp(t + position + 1, text, std::strlen(text)));
    }
    EXPECT_EQ(KVAPPTCA.tab_table, PLITABS);
}

// ---- Definition parser ----

struct ParseCase {
    const char* definition;
    int32_t result;
    uint8_t device;
    const char* name;       // nullptr: no name
    int32_t recsize;
    uint8_t format;
};

// The test's name: the definition with each run of other characters than letters and digits
// as one underscore ("f,RECSIZE(8A)" is f_RECSIZE_8A_).
std::string definition_name(const ::testing::TestParamInfo<ParseCase>& info) {
    std::string name;
    for (const char* p = info.param.definition; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name.empty() ? "Empty" : name;
}

class DefinitionParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DefinitionParser, RecordsTheDefinition) {
    const ParseCase& c = GetParam();
    alignas(4) uint8_t storage[sizeof(OpenBlock) + 260] = {};
    auto* ob = reinterpret_cast<OpenBlock*>(storage);
    ob->path_capacity = 260;
    ob->file_name = ob->file_name_buffer;
    ob->definition = c.definition;
    ob->definition_length = int32_t(std::strlen(c.definition));
    if (ob->definition_length == 0) {
        setenv("DD:EMPTYTEST", "", 1);
    }
    const int32_t result = KVABOPA2(ob->definition_length ? "DD:UNUSED" : "DD:EMPTYTEST", ob);
    EXPECT_EQ(result, c.result) << c.definition;
    if (result != 1)
        return;
    EXPECT_EQ(ob->device, c.device) << c.definition;
    if (c.name) {
        EXPECT_TRUE(ob->definition_flags & kDefNamed) << c.definition;
        EXPECT_STREQ(ob->file_name_buffer, c.name);
    } else {
        EXPECT_FALSE(ob->definition_flags & kDefNamed) << c.definition;
    }
    EXPECT_EQ(ob->recsize, c.recsize) << c.definition;
    EXPECT_EQ(ob->record_format, c.format) << c.definition;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionParser,
    ::testing::Values(ParseCase{"CON:", 1, kDevCon, "CON", 0, 0}, ParseCase{"con", 1, kDevCon, "con", 0, 0},
                      ParseCase{"2:", 1, kDevStderr, "2", 0, 0}, ParseCase{"STDERR", 1, kDevNone, "STDERR", 0, 0},
                      ParseCase{"a RECSIZE(80)", 1, 0, "a", 80, 0}, ParseCase{" ,a,RECSIZE(80)", 1, 0, "a", 80, 0},
                      ParseCase{"RECSIZE(00080)", 1, 0, nullptr, 80, 0}, ParseCase{"", 1, 0, nullptr, 0, 0},
                      ParseCase{"'my file, x',TYPE(LLZZ)", 1, 0, "my file, x", 0, 'Z'},
                      ParseCase{"\"it\"\"s\",type(crlfeof)", 1, 0, "it\"s", 0, 'T'},
                      ParseCase{"f,TYPE(FIXED),RECSIZE(2147483647)", 1, 0, "f", 2147483647, 'F'},
                      ParseCase{"f,RECSIZE(2147483648)", 0, 0, nullptr, 0, 0},
                      ParseCase{"f,RECSIZE(4294967376)", 0, 0, nullptr, 0, 0},
                      ParseCase{"f,RECSIZE(8A)", 0, 0, nullptr, 0, 0}, ParseCase{"f,TYPE(XYZ)", 0, 0, nullptr, 0, 0},
                      ParseCase{"f,FOO(1)", 0, 0, nullptr, 0, 0}, ParseCase{"f,ASA(YES)", 0, 0, nullptr, 0, 0},
                      ParseCase{"ab'c", 0, 0, nullptr, 0, 0}, ParseCase{"'abc", 0, 0, nullptr, 0, 0},
                      ParseCase{"f)", 0, 0, nullptr, 0, 0}),
    definition_name);

TEST(DefinitionParserOptions, SetsTheOptionBitsAndTheLastValueWins) {
    alignas(4) uint8_t storage[sizeof(OpenBlock) + 260] = {};
    auto* ob = reinterpret_cast<OpenBlock*>(storage);
    ob->path_capacity = 260;
    const char* d = "f,ASA(N),ASA(Y),CHARSET(EBCDIC),PUTPAGE(CR),SHARE(READ),APPEND(N),KEYLOC(1),RECSIZE(9),LRECL(12)";
    ob->definition = d;
    ob->definition_length = int32_t(std::strlen(d));
    ASSERT_EQ(KVABOPA2("DD:X", ob), 1);
    EXPECT_EQ(ob->option2, kOpt2AsaY | kOpt2AppendN);
    EXPECT_EQ(ob->option3, kOpt3Ebcdic | kOpt3PutpageCr | kOpt3ShareRead);
    EXPECT_EQ(ob->option1, kOpt1Keyloc | kOpt1Recsize);
    EXPECT_EQ(ob->keyloc, 0);
    EXPECT_EQ(ob->recsize, 12);
}

TEST(DefinitionParserOptions, DefaultsOfPliddtAndNoDefinition) {
    alignas(4) uint8_t storage[sizeof(OpenBlock) + 260] = {};
    auto* ob = reinterpret_cast<OpenBlock*>(storage);
    ob->path_capacity = 260;
    unsetenv("DD:NOSUCHFILE");
    EXPECT_EQ(KVABOPA2("DD:NOSUCHFILE", ob), 99);
    ob->default_index = 2;
    EXPECT_EQ(KVABOPA2("DD:NOSUCHFILE", ob), 1);
    EXPECT_EQ(ob->device, kDevCon);
    EXPECT_EQ(ob->recsize, 80);
    EXPECT_FALSE(ob->definition_flags & kDefFound);
}

// ---- Record formats: written by PUT, read back by the input transmitter ----

struct FormatCase {
    const char* type;
    uint8_t letter;
};

class RecordFormats : public IoTest, public ::testing::WithParamInterface<FormatCase> {};

// The bytes of one line in a format, by the format's rules (the oracle of the test).
std::string encoded(uint8_t format, const std::string& line, int linesize) {
    const auto be16 = [](int v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    switch (format) {
    case 'F': return line + std::string(size_t(linesize) - line.size(), ' ');
    case 'U': case 'T': return line + "\r\n";
    case 'X': return std::string{char(line.size() & 0xFF), char(line.size() >> 8)} + line;
    case 'W': return be16(int(line.size())) + line;
    case 'Y': return be16(int(line.size()) + 2) + line;
    case 'Z': return be16(int(line.size()) + 4) + std::string(2, '\0') + line;
    }
    return {};
}

TEST_P(RecordFormats, WrittenAndReadBackByteExactAndKeptForTheReopen) {
    const FormatCase& c = GetParam();
    const std::string file = path("data.txt");
    {
        TestFile out("OUTF", {0x02, 0x40, 0x04, 0x00});
        Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",TYPE(" + c.type + "),RECSIZE(20)");
        ASSERT_EQ(out.state(), 0u);
        put_list(&out.fc, {"abc"});
        put_list(&out.fc, {"hello world"}, kOptSkip, 1);
        close_file(&out.fc);
    }
    ASSERT_TRUE(raised().empty());
    const std::vector<std::string> lines = {"'abc' ", "'hello world' "};
    std::string expected;
    for (const std::string& l : lines)
        expected += encoded(c.letter, l, 20);
    if (c.letter == 'T')
        expected += '\x1A';
    EXPECT_EQ(read_file(file), expected);

    // The attributes of the file keep its format and record size.
    velmar::ExtendedAttribute ea[3] = {{".PLI_RECFM", {}, 0}, {".PLI_RECSIZE", {}, 0}, {".PLI_RECCOUNT", {}, 0}};
    ASSERT_EQ(velmar::query_path_attributes(file.c_str(), ea, 3), velmar::kNoError);
    ASSERT_EQ(ea[0].length, 1);
    EXPECT_EQ(ea[0].value[0], c.letter);
    ASSERT_EQ(ea[1].length, 4);
    EXPECT_EQ(ea[1].value[0], 20);
    EXPECT_EQ(ea[2].length, 4);

    // Reopened for input without options: the format and size come from the attributes.
    TestFile in("INF", {0x02, 0x80, 0x04, 0x00});
    Open open(&in.fc, {0x02, 0x80, 0, 0}, {0x01, 0x60, 0, 0}, "/" + file);
    ASSERT_EQ(in.state(), 0u);
    FileControlBlock* f = in.fcb();
    EXPECT_EQ(f->record_format, c.letter);
    EXPECT_EQ(f->recsize, 20);
    for (const std::string& l : lines) {
        KVABSTIB(f);
        ASSERT_FALSE(f->state & kStateEndOfFile);
        const std::string want = c.letter == 'F' ? l + std::string(20 - l.size(), ' ') : l;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f->buffer), size_t(f->left)), want);
    }
    KVABSTIB(f);
    EXPECT_TRUE(f->state & kStateEndOfFile);
    close_file(&in.fc);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordFormats,
                         ::testing::Values(FormatCase{"FIXED", 'F'}, FormatCase{"CRLF", 'U'}, FormatCase{"CRLFEOF", 'T'},
                                           FormatCase{"VARLS", 'X'}, FormatCase{"VARMS", 'W'}, FormatCase{"LL", 'Y'},
                                           FormatCase{"LLZZ", 'Z'}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.type); });

TEST_F(IoTest, AttributesFallBackToACompanionFile) {
    setenv("VELMAR_EA_SIDECAR", "1", 1);
    const std::string file = path("side.txt");
    {
        TestFile out("OUTF", {0x02, 0x40, 0x04, 0x00});
        Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",TYPE(VARMS),RECSIZE(33)");
        put_list(&out.fc, {"x"});
        close_file(&out.fc);
    }
    TestFile again("OUTF", {0x02, 0x40, 0x04, 0x00});
    Open open(&again.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file);
    unsetenv("VELMAR_EA_SIDECAR");
    ASSERT_EQ(again.state(), 0u);
    EXPECT_EQ(again.fcb()->record_format, 'W');
    EXPECT_EQ(again.fcb()->recsize, 33);
    EXPECT_EQ(read_file(path(".side.txt.ea")).size(), 3u * 3 + 10 + 12 + 13 + 1 + 4 + 4);
}

// ---- CLOSE, reopening, attaching ----

TEST_F(IoTest, CrlfeofFileKeepsOneEndByteOverReopenAndAppends) {
    const std::string file = path("t.txt");
    const std::string title = "/" + file + ",TYPE(CRLFEOF),RECSIZE(20)";
    TestFile f("OUTF", {0x02, 0x40, 0x04, 0x00});
    for (const char* text : {"A", "B"}) {
        Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, title);
        put_list(&f.fc, {text});
        close_file(&f.fc);
        EXPECT_EQ(f.state(), 1u);
    }
    EXPECT_EQ(read_file(file), "'A' \r\n'B' \r\n\x1A");
}

TEST_F(IoTest, CloseOfANeverOpenedFileDoesNothingAndAClosedFileReopensImplicitly) {
    TestFile f("OUTF", {0x02, 0x40, 0x04, 0x00});
    close_file(&f.fc);
    EXPECT_EQ(f.state(), 2u);
    const std::string file = path("u.txt");
    setenv("DD:OUTF", (file + ",RECSIZE(20)").c_str(), 1);
    put_list(&f.fc, {"one"});
    close_file(&f.fc);
    EXPECT_EQ(f.state(), 1u);
    put_list(&f.fc, {"two"});                 // through the list entry's slots
    EXPECT_EQ(f.state(), 0u);
    // A second constant of the same name attaches to the open file; CLOSE through it closes it.
    TestFile other("OUTF", {0x02, 0x40, 0x04, 0x00});
    close_file(&other.fc);
    EXPECT_EQ(f.state(), 1u);
    unsetenv("DD:OUTF");
    EXPECT_EQ(read_file(file), "'one' \r\n'two' \r\n");
    EXPECT_TRUE(raised().empty());
}

TEST_F(IoTest, TerminationClosesEveryFileAndKeepsOnlyPlidumpListed) {
    TestFile a("A", {0x02, 0x40, 0x04, 0x00}), d("PLIDUMP", {0x02, 0x40, 0x44, 0x00});
    setenv("DD:A", (path("a.txt") + ",RECSIZE(20)").c_str(), 1);
    setenv("DD:PLIDUMP", (path("d.txt")).c_str(), 1);
    put_list(&a.fc, {"a"});
    put_list(&d.fc, {"d"});
    plrt::io::close_all_files(1);
    unsetenv("DD:A");
    unsetenv("DD:PLIDUMP");
    ASSERT_NE(KVAPPTCA.open_files, nullptr);
    EXPECT_EQ(KVAPPTCA.open_files->next, nullptr);
    EXPECT_EQ(std::string(KVAPPTCA.open_files->name.text, 7), "PLIDUMP");
    EXPECT_EQ(read_file(path("a.txt")), "'a' \r\n");
    EXPECT_EQ(read_file(path("d.txt")), "\fd ");
    // The file constant still leads to a closed-file template.
    EXPECT_EQ(a.state(), 1u);
}

TEST_F(IoTest, OpenFailuresAreRaisedAfterTheGoodFilesAreOpened) {
    TestFile good("GOOD", {0x02, 0x40, 0x04, 0x00}), bad("BAD", {0x02, 0x40, 0x04, 0x00});
    setenv("DD:GOOD", (path("g.txt") + ",RECSIZE(10)").c_str(), 1);
    unsetenv("DD:BAD");
    OpenOptions o{};
    o.attributes.b[0] = 0x02;
    o.attributes.b[1] = 0x40;
    FileRequest second{nullptr, &bad.fc, &o, 0};
    FileRequest first{&second, &good.fc, &o, 0};
    KVABOFC1.slots[kSlotOpenFile](&first);
    unsetenv("DD:GOOD");
    EXPECT_EQ(good.state(), 0u);
    EXPECT_EQ(bad.state(), 2u);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondUndefinedFile);
    EXPECT_EQ(raised()[0].subcode, 4);
    EXPECT_EQ(raised()[0].file, &bad.fc);
    // LINESIZE(0) on a STREAM file: subcode 6.
    TestFile zero("ZERO", {0x02, 0x40, 0x04, 0x00});
    Open open(&zero.fc, {0x02, 0x40, 0, 0x08}, {0x01, 0xA0, 0, 0}, "/" + path("z.txt"), 0);
    EXPECT_EQ(raised().back().subcode, 6);
}

// ---- PUT STRING ----

TEST_F(IoTest, PutStringFillsFixedAndVaryingStringsAndAFullStringIsAnError) {
    TestFile dummy("", {0x02, 0x40, 0, 0});
    char fixed[10];
    const StringDescriptor fixed_d{2, kStrCharacter, 0, 0, 10};
    Put p(&dummy.fc, 0, 0, kStmtList | kStmtString);
    p.s.string = fixed;
    p.s.string_descriptor = &fixed_d;
    p.start();
    p.text("abc");
    p.end();
    EXPECT_EQ(std::string(fixed, 10), "'abc'     ");

    uint8_t varying[2 + 10] = {};
    const StringDescriptor varying_d{2, kStrCharVarying, 0, 0, 10};
    Put v(&dummy.fc, 0, 0, kStmtList | kStmtString);
    v.s.string = varying;
    v.s.string_descriptor = &varying_d;
    v.start();
    const uint8_t bits[1] = {0xB0};
    const StringDescriptor bits_d{2, kStrBit, 0, 0, 4};
    v.item(bits, kBitType, &bits_d);
    v.text("xyz");
    v.end();
    // 'xyz' did not fit: what fitted stays, the rest of the item is lost
    EXPECT_EQ(varying[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(varying) + 2, 10), "'1011'B 'x");
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondError);
    EXPECT_EQ(raised()[0].family, 227);
    EXPECT_EQ(raised()[0].subcode, 2);
}

// ---- LIST output of character strings ----

// One PUT LIST of character strings to a CRLF file of a record size, and the bytes the file
// holds after CLOSE: every item quoted with its quotes doubled and followed by a blank; a line
// ends when a character finds it full, so an item goes on over the line end.
struct QuotedCase {
    const char* name;
    int recsize;
    std::vector<std::string> items;
    const char* expected;
};

class QuotedStrings : public IoTest, public ::testing::WithParamInterface<QuotedCase> {
protected:
    // Writes the items as one PUT LIST, each string in the item character set (host: EBCDIC),
    // to a file of the given character set; answers what the file holds.
    std::string put(const QuotedCase& c, bool host_items, const char* charset) {
        const std::string file = path("q.txt");
        TestFile out("OUTF", {0x02, 0x40, 0x04, 0x00});
        Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0},
                  "/" + file + ",RECSIZE(" + std::to_string(c.recsize) + ")" + charset);
        Put p(&out.fc);
        p.start();
        std::vector<std::string> texts(c.items);
        std::vector<StringDescriptor> descriptors;
        descriptors.reserve(texts.size());
        for (std::string& t : texts) {
            if (host_items)
                plrt::io::native_to_host(reinterpret_cast<uint8_t*>(t.data()), uint32_t(t.size()));
            descriptors.push_back({2, kStrCharacter, 0, uint8_t(host_items ? kStrHost : 0), uint32_t(t.size())});
            p.item(t.data(), kCharacterType, &descriptors.back());
        }
        p.end();
        close_file(&out.fc);
        EXPECT_TRUE(raised().empty());
        return read_file(file);
    }
};

// The file's lines, each in the host character set, with their CR LF.
std::string host_lines(const std::string& native) {
    std::string out;
    for (size_t at = 0; at < native.size();) {
        const size_t end = native.find("\r\n", at);
        std::string line = native.substr(at, end - at);
        plrt::io::native_to_host(reinterpret_cast<uint8_t*>(line.data()), uint32_t(line.size()));
        out += line + "\r\n";
        at = end + 2;
    }
    return out;
}

TEST_P(QuotedStrings, QuotesDoubledAndLinesBrokenAtTheRecordSize) {
    const QuotedCase& c = GetParam();
    EXPECT_EQ(put(c, false, ""), c.expected);
}

// The same items in EBCDIC, quoted with the EBCDIC quote and converted for the native file.
TEST_P(QuotedStrings, HostItemsOnANativeFile) {
    const QuotedCase& c = GetParam();
    EXPECT_EQ(put(c, true, ""), c.expected);
}

// Native items on an EBCDIC file: the lines converted, the line ends as they are.
TEST_P(QuotedStrings, NativeItemsOnAHostFile) {
    const QuotedCase& c = GetParam();
    EXPECT_EQ(put(c, false, ",CHARSET(EBCDIC)"), host_lines(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Items, QuotedStrings,
    ::testing::Values(
        QuotedCase{"Plain", 20, {"hello"}, "'hello' \r\n"},
        QuotedCase{"InnerAndEmpty", 20, {"it's", ""}, "'it''s' '' \r\n"},
        QuotedCase{"OnlyQuotes", 20, {"'''"}, "'''''''' \r\n"},
        QuotedCase{"QuotesAtBothEnds", 20, {"'a'", "b"}, "'''a''' 'b' \r\n"},
        QuotedCase{"FillsTheLine", 10, {"abcdefg"}, "'abcdefg' \r\n"},
        QuotedCase{"BlankOnTheNextLine", 9, {"abcdefg", "h"}, "'abcdefg'\r\n 'h' \r\n"},
        QuotedCase{"ClosingQuoteOnTheNextLine", 8, {"abcdefg"}, "'abcdefg\r\n' \r\n"},
        QuotedCase{"ClosingQuoteOfTheSecondItemOnTheNextLine", 9, {"a", "bcde"}, "'a' 'bcde\r\n' \r\n"},
        QuotedCase{"DoublingQuoteOnTheNextLine", 10, {"abcdefgh'x"}, "'abcdefgh'\r\n'x' \r\n"},
        QuotedCase{"QuotePairOverTheLineEnd", 10, {"abcdefghi'"}, "'abcdefghi\r\n''' \r\n"},
        QuotedCase{"ManyQuotesOverLines", 8, {"a'b'c'd'e"}, "'a''b''c\r\n''d''e' \r\n"},
        QuotedCase{"OverThreeLines", 6, {"abcdefghijklmn"}, "'abcde\r\nfghijk\r\nlmn' \r\n"},
        QuotedCase{"SecondItemOverTheLineEnd", 12, {"ab", "cd'efgh"}, "'ab' 'cd''ef\r\ngh' \r\n"}),
    [](const ::testing::TestParamInfo<QuotedCase>& info) { return std::string(info.param.name); });

// A string longer than any line, with quotes throughout: the quoted text and its blank in
// lines of the record size.
TEST_F(IoTest, ALongQuotedStringGoesOnOverManyLines) {
    std::string item;
    for (int i = 0; i < 5000; ++i)
        item += i % 7 == 3 ? '\'' : char('a' + i % 26);
    std::string quoted = "'";
    for (char ch : item)
        quoted += ch == '\'' ? "''" : std::string(1, ch);
    quoted += "' ";
    std::string expected;
    for (size_t at = 0; at < quoted.size(); at += 100)
        expected += quoted.substr(at, 100) + "\r\n";

    const std::string file = path("long.txt");
    TestFile out("OUTF", {0x02, 0x40, 0x04, 0x00});
    Open open(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",RECSIZE(100)");
    put_list(&out.fc, {item});
    close_file(&out.fc);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(read_file(file), expected);
}

// ---- ENDPAGE with an ON-unit ----

FileConstant* g_paged = nullptr;

void put_page_unit(const void*) { put_list(g_paged, {}, kOptPage); }

TEST_F(IoTest, EndpageOnUnitStartsTheNewPageItself) {
    const std::string file = path("p.txt");
    TestFile f("PAGED", {0x02, 0x40, 0x44, 0x00});
    g_paged = &f.fc;
    Open open(&f.fc, {0x02, 0x40, 0, 0x0C}, {0x01, 0xA0, 0, 0}, "/" + file, 20, 2);
    endpage_unit() = put_page_unit;
    put_list(&f.fc, {"a"});
    put_list(&f.fc, {"b"}, kOptSkip, 1);
    put_list(&f.fc, {"c"}, kOptSkip, 1);     // passes line 2: the ON-unit puts a new page
    put_list(&f.fc, {"d"}, kOptSkip, 1);
    close_file(&f.fc);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondEndPage);
    EXPECT_EQ(raised()[0].subcode, 32);
    EXPECT_EQ(raised()[0].file, &f.fc);
    EXPECT_EQ(read_file(file), "\fa \r\nb \fc \r\nd ");
}

TEST_F(IoTest, SkipOfSevenLinesAdvancesInStepsOfThree) {
    const std::string file = path("s.txt");
    TestFile f("SKIPPED", {0x02, 0x40, 0x44, 0x00});
    Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",ASA(Y)");
    put_list(&f.fc, {"a"});
    put_list(&f.fc, {"b"}, kOptSkip, 7);
    put_list(&f.fc, {"c"}, kOptSkip, 5);
    close_file(&f.fc);
    EXPECT_EQ(read_file(file), "1a \r\n-\r\n-\r\n b \r\n-\r\n0c \r\n");
    EXPECT_EQ(f.state(), 1u);
}

// ---- Write buffering of disk files ----

TEST_F(IoTest, BufferedLinesReachTheFileAtCloseInTheirOrder) {
    const std::string file = path("b.txt");
    TestFile f("OUTF", {0x02, 0x40, 0x04, 0x00});
    Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",TYPE(CRLFEOF),RECSIZE(20)");
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = std::to_string(i);
        put_list(&f.fc, {text}, i ? kOptSkip : 0, 1);
        expected += "'" + text + "' \r\n";
    }
    // More than a buffer's worth has gone out on the way, in whole buffers of the file's size;
    // the rest, and the last line that no SKIP has ended, is held until CLOSE.
    const std::string before = read_file(file);
    const size_t ended = expected.size() - std::string("'19999' \r\n").size();
    EXPECT_GT(before.size(), 0u);
    EXPECT_EQ(before.size(), ended - ended % plrt::io::kOutputBufferSize);
    EXPECT_EQ(before, expected.substr(0, before.size()));
    close_file(&f.fc);
    EXPECT_EQ(read_file(file), expected + "\x1A");
    EXPECT_TRUE(raised().empty());
}

TEST_F(IoTest, TerminationWritesTheBufferedLinesOfEveryFile) {
    TestFile a("A", {0x02, 0x40, 0x04, 0x00}), p("P", {0x02, 0x40, 0x44, 0x00});
    setenv("DD:A", (path("a.txt") + ",TYPE(VARMS),RECSIZE(20)").c_str(), 1);
    setenv("DD:P", path("p.txt").c_str(), 1);
    put_list(&a.fc, {"x"});
    put_list(&a.fc, {"y"}, kOptSkip, 1);
    EXPECT_EQ(read_file(path("a.txt")), "");
    put_list(&p.fc, {"z"});                    // its OPEN hands A's buffered line to the file
    EXPECT_EQ(read_file(path("a.txt")), std::string("\0\4'x' ", 6));
    plrt::io::close_all_files(1);
    unsetenv("DD:A");
    unsetenv("DD:P");
    EXPECT_EQ(read_file(path("a.txt")), std::string("\0\4'x' \0\4'y' ", 12));
    EXPECT_EQ(read_file(path("p.txt")), "\fz ");
}

TEST_F(IoTest, AReadOfTheSameFileSeesEveryLineWrittenBeforeIt) {
    const std::string file = path("r.txt");
    TestFile out("OUTF", {0x02, 0x40, 0x04, 0x00});
    Open open_out(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",RECSIZE(20)");
    put_list(&out.fc, {"one"});
    put_list(&out.fc, {"two"}, kOptSkip, 1);
    TestFile in("INF", {0x02, 0x80, 0x04, 0x00});
    Open open_in(&in.fc, {0x02, 0x80, 0, 0}, {0x01, 0x60, 0, 0}, "/" + file + ",RECSIZE(20)");
    ASSERT_EQ(in.state(), 0u);
    put_list(&out.fc, {"three"}, kOptSkip, 1);   // ends the line of "two"; "three" stays pending
    FileControlBlock* f = in.fcb();
    for (const char* want : {"'one' ", "'two' "}) {
        KVABSTIB(f);
        ASSERT_FALSE(f->state & kStateEndOfFile);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f->buffer), size_t(f->left)), want);
    }
    close_file(&out.fc);
    KVABSTIB(f);
    ASSERT_FALSE(f->state & kStateEndOfFile);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->buffer), size_t(f->left)), "'three' ");
    close_file(&in.fc);
    EXPECT_TRUE(raised().empty());
}

TEST_F(IoTest, TheEndOfTheProcessWritesTheBufferedLines) {
    const std::string file = path("e.txt");
    EXPECT_EXIT(
        {
            TestFile f("OUTF", {0x02, 0x40, 0x04, 0x00});
            Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",RECSIZE(20)");
            put_list(&f.fc, {"kept"});
            put_list(&f.fc, {"too"}, kOptSkip, 1);
            put_list(&f.fc, {"last"}, kOptSkip, 1);
            velmar::exit_process(7);   // no CLOSE: an abnormal end
        },
        ::testing::ExitedWithCode(7), "");
    // The last line was never ended: what ended lines the file had reached it.
    EXPECT_EQ(read_file(file), "'kept' \r\n'too' \r\n");
}

// ---- Buffer sizes ----

TEST(IoBuffers, TextFilesHaveRoomForTheLineEnd) {
    FileControlBlock f{};
    f.line_flags = kLineConvertAsa;
    f.record_format = 'U';
    EXPECT_EQ(plrt::io::stream_buffer_size(f, 80, 0), 82u);   // the transmitters move RECSIZE + 2 bytes
    f.attributes.b[2] = 0x40;                                  // PRINT: the advance replaces the line end
    EXPECT_EQ(plrt::io::stream_buffer_size(f, 84, 4), 84u);
    f.line_flags = 0;                                          // ASA(Y): ASA byte, text, CR LF
    EXPECT_EQ(plrt::io::stream_buffer_size(f, 81, 1), 83u);
    f.record_format = 'Z';
    EXPECT_EQ(plrt::io::stream_buffer_size(f, 80, 0), 84u);
}

}  // namespace

// ---- File events ----

namespace {

struct EventSeen {
    uint32_t event;
    std::string caller, dd_name;
};
std::vector<EventSeen> g_events;
uint32_t g_refuse_open = 0;

// The program's file-event handler: records each event; refuses an OPEN while asked to.
uint32_t record_file_event(Zar2EventBlock* block) {
    auto* b = reinterpret_cast<FileEventBlock*>(block);
    const auto* d = static_cast<const FileEventData*>(b->data);
    g_events.push_back({b->event, std::string(b->caller, 3), std::string(d->dd_name, 8)});
    if (b->event == 16)
        b->return_code = g_refuse_open;
    return 0;
}

}  // namespace

// A handler registered with the core's event services for slots 16 and 17 sees each OPEN of a
// file with the file's DD name; one that sets a return code makes the OPEN fail
// (UNDEFINEDFILE, subcode 4), and then sees the failure too.
TEST_F(IoTest, TheProgramsFileEventHandlerSeesEachOpenAndMayRefuseIt) {
    ConditionToken fc{};
    _ZAR2REGEVTHNDLER(16, record_file_event, &fc);
    ASSERT_TRUE(fc.is_success());
    _ZAR2REGEVTHNDLER(17, record_file_event, &fc);
    g_events.clear();
    TestFile f("OUTF", {0x02, 0x40, 0x04, 0x00});
    setenv("DD:OUTF", (path("e.txt") + ",RECSIZE(20)").c_str(), 1);
    {
        Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0});
        EXPECT_EQ(f.state(), 0u);
        close_file(&f.fc);
    }
    unsetenv("DD:OUTF");
    g_refuse_open = 1;
    TestFile g("REFUSED", {0x02, 0x40, 0x04, 0x00});
    Open refused(&g.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0});
    g_refuse_open = 0;
    _ZAR2REGEVTHNDLER(16, nullptr, &fc);
    _ZAR2REGEVTHNDLER(17, nullptr, &fc);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].event, 16u);
    EXPECT_EQ(g_events[0].caller, "KVA");
    EXPECT_EQ(g_events[0].dd_name, "OUTF    ");
    EXPECT_EQ(g_events[1].event, 16u);
    EXPECT_EQ(g_events[1].dd_name, "REFUSED ");
    EXPECT_EQ(g_events[2].event, 17u);
    EXPECT_EQ(g.state(), 2u);
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].code, plrt::kCondUndefinedFile);
    EXPECT_EQ(raised()[0].subcode, 4);
}

// A file whose OPEN the handler refused is still seen by it: its next OPEN, which succeeds, and
// the one after that.
TEST_F(IoTest, TheFileEventHandlerSeesTheOpensOfAFileAfterOneFailed) {
    ConditionToken fc{};
    _ZAR2REGEVTHNDLER(16, record_file_event, &fc);
    ASSERT_TRUE(fc.is_success());
    _ZAR2REGEVTHNDLER(17, record_file_event, &fc);
    g_events.clear();
    TestFile f("AGAIN", {0x02, 0x40, 0x04, 0x00});
    setenv("DD:AGAIN", (path("again.txt") + ",RECSIZE(20)").c_str(), 1);
    std::vector<uint32_t> states;
    for (uint32_t refuse : {0u, 1u, 0u, 0u}) {
        g_refuse_open = refuse;
        { Open open(&f.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}); }
        states.push_back(f.state());
        close_file(&f.fc);
    }
    g_refuse_open = 0;
    unsetenv("DD:AGAIN");
    _ZAR2REGEVTHNDLER(16, nullptr, &fc);
    _ZAR2REGEVTHNDLER(17, nullptr, &fc);
    std::vector<uint32_t> seen;
    for (const EventSeen& e : g_events) {
        seen.push_back(e.event);
        EXPECT_EQ(e.dd_name, "AGAIN   ");
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{16, 16, 17, 16, 16}));
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 0, 0}));  // the refused OPEN leaves it closed
    ASSERT_EQ(raised().size(), 1u);
    EXPECT_EQ(raised()[0].subcode, 4);
}
