// Record statements on native files: the record formats on disk (against a struct oracle in
// Python), the RECORD conditions of short and long records, REWRITE in place, LOCATE, ENDFILE,
// file errors, numbered files and their keys, and two threads on one file.
#include <random>
#include <thread>

#include "record_support.h"
#include "plrt/io/record.h"

namespace {

using namespace io_test;

const uint8_t kRecordOpt = 0x01;
const RecordRaised kEndFile{18, 19, 32, 0, ""};

std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

struct Format {
    const char* type;
    char letter;
};

// Every native record format: records written by WRITE are the bytes struct lays, and READ gives
// them back.
TEST_F(RecordTest, EveryRecordFormatRoundTripsThroughTheBytesOnDisk) {
    const Format formats[] = {{"FIXED", 'F'}, {"TEXT", 'U'}, {"CRLFEOF", 'T'}, {"LLZZ", 'Z'},
                              {"LL", 'Y'},    {"VARLS", 'X'}, {"VARMS", 'W'}};
    std::mt19937 rng(20261227);
    const uint32_t recsize = 40;
    for (const Format& fm : formats) {
        SCOPED_TRACE(fm.type);
        std::vector<std::string> records;
        for (int i = 0; i < 60; ++i) {
            const uint32_t n = fm.letter == 'F' ? recsize : rng() % (recsize + 1);
            std::string r(n, ' ');
            for (char& c : r) {
                // Text records hold no CR LF and no end-of-file byte; binary ones hold any byte.
                c = fm.letter == 'U' || fm.letter == 'T' ? char(' ' + rng() % 95) : char(rng() % 256);
            }
            records.push_back(r);
        }
        const std::string file = path(std::string("r.") + fm.type);
        {
            TestFile out("OUTR");
            Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0},
                      "/" + file + ",TYPE(" + fm.type + "),RECSIZE(" + std::to_string(recsize) + ")");
            ASSERT_EQ(out.state(), 0u);
            for (const std::string& r : records)
                write_record(&out.fc, r, fm.letter == 'F' ? kOperandFixed : kOperandVariable);
            close_file(&out.fc);
        }
        EXPECT_TRUE(take().empty());
        const std::string list = path("records.hex"), expected = path("expected.bin");
        {
            std::ofstream o(list);
            for (const std::string& r : records)
                o << hex(r) << "\n";
        }
        const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + RECORD_ORACLE + " " + fm.letter + " " +
                                std::to_string(recsize) + " " + list + " " + expected;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(hex(read_file(file)), hex(read_file(expected)));

        TestFile in("INR");
        Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0},
                  "/" + file + ",TYPE(" + fm.type + "),RECSIZE(" + std::to_string(recsize) + ")");
        for (const std::string& r : records)
            ASSERT_EQ(hex(read_record(&in.fc, recsize)), hex(r));
        read_record(&in.fc, recsize);
        EXPECT_EQ(take(), std::vector<RecordRaised>{kEndFile});
        close_file(&in.fc);
    }
}

// Short and long records: each gets its RECORD subcode, the data move as far as they fit and the
// statement completes.
TEST_F(RecordTest, ShortAndLongRecordsRaiseRecordWithTheirSubcodes) {
    const std::string fixed = path("fixed.dat"), text = path("text.txt");
    {
        TestFile out("OUTR");
        Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + fixed + ",TYPE(FIXED),RECSIZE(5)");
        write_record(&out.fc, "ABCDEFG", kOperandFixed);   // longer than RECSIZE: cut
        write_record(&out.fc, "XY", kOperandFixed);         // shorter than a fixed record
        write_record(&out.fc, "", kOperandFixed);           // empty on a fixed file
        close_file(&out.fc);
    }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 17, 2, 0, "    "}, {16, 17, 1, 0, "    "}, {16, 17, 3, 0, "    "}}));
    EXPECT_EQ(hex(read_file(fixed)), hex(std::string("ABCDEXY\0\0\0\0\0\0\0\0", 15)));
    {
        TestFile in("INR");
        Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + fixed + ",TYPE(FIXED),RECSIZE(5)");
        EXPECT_EQ(read_record(&in.fc, 3, kOperandFixed), "ABC");            // the record is cut
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 17, 1, 0, "    "}}));
        EXPECT_EQ(read_record(&in.fc, 8, kOperandFixed), std::string("XY\0\0\0", 5));   // shorter than INTO
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 17, 2, 0, "    "}}));
        close_file(&in.fc);
    }
    // TEXT: a line of RECSIZE characters is read whole, one more does not fit; a CR LF inside a
    // record written is told, and the record written all the same; the last line without a line
    // end is read as it is.
    {
        std::ofstream o(text, std::ios::binary);
        o << "ABCDE\r\nABCDEF\r\nABC";
    }
    {
        TestFile in("INR");
        Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + text + ",TYPE(TEXT),RECSIZE(5)");
        EXPECT_EQ(read_record(&in.fc, 10, kOperandFixed), "ABCDE");
        EXPECT_TRUE(take().empty());   // a CHARACTER(10) INTO from a TEXT file is no RECORD
        read_record(&in.fc, 10);
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 201, 2, 0, ""}}));
        close_file(&in.fc);
    }
    {
        std::ofstream o(text, std::ios::binary);
        o << "ABC\r\nlast";
    }
    {
        TestFile in("INR");
        Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + text + ",TYPE(TEXT),RECSIZE(8)");
        EXPECT_EQ(read_record(&in.fc), "ABC");
        EXPECT_EQ(read_record(&in.fc), "last");
        read_record(&in.fc);
        EXPECT_EQ(take(), std::vector<RecordRaised>{kEndFile});
        close_file(&in.fc);
    }
    {
        std::ofstream o(text, std::ios::binary);
        o << "AB\r\nC\x1A";
    }
    {
        TestFile in("INR");
        Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + text + ",TYPE(TEXT),RECSIZE(8)");
        EXPECT_EQ(read_record(&in.fc), "AB");
        EXPECT_EQ(read_record(&in.fc), "C");
        read_record(&in.fc);
        EXPECT_EQ(take(), std::vector<RecordRaised>{kEndFile});
        close_file(&in.fc);
    }
    {
        TestFile out("OUTR");
        Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + path("new.txt") + ",TYPE(TEXT),RECSIZE(8)");
        write_record(&out.fc, "a\r\nb");
        close_file(&out.fc);
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 201, 1, 0, ""}}));
        EXPECT_EQ(read_file(path("new.txt")), "a\r\nb\r\n");
    }
}

// REWRITE replaces the record just read, in place; a shorter FROM keeps the record's length.
TEST_F(RecordTest, RewriteReplacesTheRecordReadInPlace) {
    const std::string file = path("upd.dat");
    {
        TestFile out("OUTR");
        Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + file + ",TYPE(LL),RECSIZE(10)");
        for (const char* r : {"first", "second", "third"})
            write_record(&out.fc, r);
        close_file(&out.fc);
    }
    TestFile upd("UPDR");
    Open open(&upd.fc, {kRecordOpt, 0x28, 0, 0}, {0x02, 0xC0, 0, 0}, "/" + file + ",TYPE(LL),RECSIZE(10)");
    // REWRITE before any READ: ERROR (11, 237, 7).
    std::string x = "xxxxx";
    Rec(&upd.fc, kRecRewrite, kRoFrom).data(x.data(), 5).run();
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{11, 237, 7, 0, ""}}));
    EXPECT_EQ(read_record(&upd.fc), "first");
    EXPECT_EQ(read_record(&upd.fc), "second");
    std::string repl = "SECOND";
    Rec(&upd.fc, kRecRewrite, kRoFrom).data(repl.data(), 6).run();
    EXPECT_EQ(read_record(&upd.fc), "third");
    std::string shorter = "TH";
    Rec(&upd.fc, kRecRewrite, kRoFrom).data(shorter.data(), 2).run();
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 17, 1, 0, "    "}}));
    close_file(&upd.fc);
    EXPECT_EQ(hex(read_file(file)), hex(std::string("\0\x07" "first" "\0\x08" "SECOND" "\0\x07" "THird", 22)));
}

// LOCATE gives the buffer; the record is written by the next statement, or by CLOSE.
TEST_F(RecordTest, LocatedRecordsAreWrittenByTheNextStatementOrByClose) {
    const std::string file = path("loc.dat");
    TestFile out("OUTR");
    Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + file + ",TYPE(VARMS),RECSIZE(8)");
    char* p = nullptr;
    Rec loc(&out.fc, kRecLocate, kRoSet);
    loc.data(&p, 4);
    loc.run();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(loc.locate, 0);
    std::memcpy(p, "LOC1", 4);
    write_record(&out.fc, "w");
    Rec loc2(&out.fc, kRecLocate, kRoSet);
    loc2.data(&p, 3);
    loc2.run();
    std::memcpy(p, "END", 3);
    // A based variable longer than RECSIZE: RECORD, and the pointer is not set.
    char* q = nullptr;
    Rec(&out.fc, kRecLocate, kRoSet).data(&q, 9).run();
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{16, 17, 2, 0, "    "}}));
    close_file(&out.fc);
    EXPECT_EQ(hex(read_file(file)), hex(std::string("\0\x04LOC1\0\x01w\0\x03" "END", 14)));
}

// ENDFILE at the end; a write that fails puts the file in error; a statement the file does not
// permit is refused.
TEST_F(RecordTest, EndOfFileTransmitAndRefusedStatements) {
    const std::string file = path("e.txt");
    {
        std::ofstream o(file, std::ios::binary);
        o << "one\r\n";
    }
    TestFile in("INR");
    Open open(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + file + ",RECSIZE(8)");
    EXPECT_EQ(read_record(&in.fc), "one");
    read_record(&in.fc);
    read_record(&in.fc);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{kEndFile, kEndFile}));
    write_record(&in.fc, "no");    // WRITE on an INPUT file: ERROR (11, 237, 9)
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{11, 237, 9, 0, ""}}));
    close_file(&in.fc);

    TestFile full("FULLR");
    Open o2(&full.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "//dev/full,TYPE(FIXED),RECSIZE(4)");
    ASSERT_EQ(full.state(), 0u);
    write_record(&full.fc, "abcd", kOperandFixed);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{19, 20, 1, 0, "    "}}));
    write_record(&full.fc, "abcd", kOperandFixed);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{11, 237, 3, 0, ""}}));
    close_file(&full.fc);
}

// ---- Numbered files ----

const EnvironmentBlock kRegional{kOrgRegional, {0, 0, 0, 0x08, 0, 0, 0}, 0, {}};

struct Numbered {
    TestFile file;
    std::unique_ptr<Open> open;
    Numbered(const std::string& path, std::initializer_list<uint8_t> attributes, const std::string& extra = "")
        : file("NUMR") {
        file.fc.environment = const_cast<EnvironmentBlock*>(&kRegional);
        const uint8_t direction = attributes.begin()[1];
        uint8_t excluded = 0;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                excluded |= bit;
        open = std::make_unique<Open>(&file.fc, attributes, std::initializer_list<uint8_t>{0x02, excluded, 0, 0},
                                      "/" + path + ",RECSIZE(6)" + extra);
    }
    FileConstant* fc() { return &file.fc; }
};

void write_keyed(FileConstant* f, std::string key, std::string data) {
    Rec(f, kRecWrite, kRoFrom | kRoKeyfrom).data(data.data(), uint32_t(data.size()), kOperandFixed)
        .keyed(key.data(), int16_t(key.size())).run();
}
std::string read_keyed(FileConstant* f, std::string key) {
    std::string into(6, '?');
    Rec(f, kRecRead, kRoInto | kRoKey).data(into.data(), 6, kOperandFixed).keyed(key.data(), int16_t(key.size())).run();
    return into;
}

// Keys: digits with blanks around them, the last 10 characters of a longer key, and the KEY
// conditions of bad keys, records beyond the file and ten-digit numbers.
TEST_F(RecordTest, NumberedFileKeysAddressTheirRecords) {
    const std::string file = path("num.dat");
    {
        Numbered out(file, {kRecordOpt, 0x44, 0x80, 0}, ",RECCOUNT(50)");   // DIRECT OUTPUT KEYED
        ASSERT_EQ(out.file.state(), 0u);
        write_keyed(out.fc(), "0", "zero..");
        write_keyed(out.fc(), "4", "four..");
        write_keyed(out.fc(), "42", "fortyt");
        close_file(out.fc());
    }
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(read_file(file).size(), 300u);
    Numbered upd(file, {kRecordOpt, 0x24, 0x80, 0});   // DIRECT UPDATE KEYED
    struct Case {
        const char* key;
        std::string data;
        std::vector<RecordRaised> raised;
    } cases[] = {
        {"  42", "fortyt", {}},
        {"42", "fortyt", {}},
        {"4 2", "four..", {}},
        {"000000000042", "fortyt", {}},
        {"4A", "??????", {{15, 16, 4, 0, "         0"}}},
        {"", "??????", {{15, 16, 5, 0, "          "}}},
        {"   ", "??????", {{15, 16, 4, 0, "         0"}}},
        {"60", "??????", {{15, 16, 6, 0, "        60"}}},
        {"9999999999", "??????", {{15, 16, 6, 0, "9999999999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(read_keyed(upd.fc(), c.key), c.data);
        EXPECT_EQ(take(), c.raised);
    }
    // A ten-digit number beyond 32 bits addresses no record inside the file.
    write_keyed(upd.fc(), "4294967296", "WRAP!!");
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 6, 0, "4294967296"}}));
    EXPECT_EQ(read_keyed(upd.fc(), "0"), "zero..");
    read_keyed(upd.fc(), "50");   // exactly at the end of the file
    EXPECT_EQ(take(), std::vector<RecordRaised>{kEndFile});
    // DELETE leaves the marker byte.
    std::string k3 = "3";
    Rec(upd.fc(), kRecDelete, kRoKey).keyed(k3.data(), 1).run();
    EXPECT_EQ(read_keyed(upd.fc(), "3"), std::string("\0\0\xFF\0\0\0", 6));
    close_file(upd.fc());
    EXPECT_TRUE(take().empty());

    // Sequential reading with KEYTO: the 10-character key text, the last characters for a short
    // target.
    Numbered in(file, {kRecordOpt, 0x88, 0x80, 0});
    char key10[10], key4[4];
    std::string into(6, ' ');
    Rec(in.fc(), kRecRead, kRoInto | kRoKeyto).data(into.data(), 6, kOperandFixed).keyed(key10, 10).run();
    EXPECT_EQ(std::string(key10, 10), "         0");
    EXPECT_EQ(into, "zero..");
    Rec(in.fc(), kRecRead, kRoInto | kRoKeyto).data(into.data(), 6, kOperandFixed).keyed(key4, 4).run();
    EXPECT_EQ(std::string(key4, 4), "   1");
    close_file(in.fc());
    EXPECT_TRUE(take().empty());
}

// SEQUENTIAL OUTPUT numbered files take their keys in ascending order.
TEST_F(RecordTest, SequentialNumberedOutputChecksTheKeyOrder) {
    const std::string file = path("seq.dat");
    Numbered out(file, {kRecordOpt, 0x48, 0x80, 0}, ",RECCOUNT(10)");
    write_keyed(out.fc(), "5", "five..");
    write_keyed(out.fc(), "5", "again.");
    write_keyed(out.fc(), "3", "three.");
    write_keyed(out.fc(), "7", "seven.");
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 2, 0, "         5"}, {15, 16, 3, 0, "         3"}}));
    close_file(out.fc());
    const std::string bytes = read_file(file);
    EXPECT_EQ(bytes.substr(30, 6), "five..");
    EXPECT_EQ(bytes.substr(42, 6), "seven.");
    EXPECT_EQ(bytes.substr(18, 6), std::string("\0\0\xFF\0\0\0", 6));
}

// A file-level status (the stream input mover's ENDFILE) is raised once by the record exception
// routine, also on a STREAM file, and not again by a later call.
TEST_F(RecordTest, AFileLevelStatusIsRaisedOnce) {
    const std::string file = path("in.txt");
    {
        std::ofstream o(file);
        o << "x\r\n";
    }
    TestFile in("INS");
    Open open(&in.fc, {0x02, 0x80, 0, 0}, {0x01, 0x60, 0, 0}, "/" + file + ",RECSIZE(20)");
    ASSERT_EQ(in.state(), 0u);
    in.fcb()->status2 = 1;
    FileRequest r{nullptr, &in.fc, nullptr, 0};
    KVABREEA(&r);
    KVABREEA(&r);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, "    "}}));  // no end-of-file flag: K blanks
    close_file(&in.fc);
}

// Two threads writing to one file keep every record whole.
TEST_F(RecordTest, TwoThreadsOnOneFileKeepEveryRecord) {
    const std::string file = path("two.dat");
    TestFile out("OUTR");
    Open open(&out.fc, {kRecordOpt, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + file + ",TYPE(VARLS),RECSIZE(16)");
    auto writer = [&](char tag) {
        for (int i = 0; i < 2000; ++i)
            write_record(&out.fc, std::string(1 + i % 15, tag));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    close_file(&out.fc);
    EXPECT_TRUE(take().empty());
    TestFile in("INR");
    Open o2(&in.fc, {kRecordOpt, 0x88, 0, 0}, {0x02, 0x60, 0, 0}, "/" + file + ",TYPE(VARLS),RECSIZE(16)");
    int counts[2] = {0, 0};
    for (;;) {
        const std::string r = read_record(&in.fc, 16);
        if (!take().empty())
            break;
        ASSERT_FALSE(r.empty());
        ASSERT_EQ(r, std::string(r.size(), r[0]));
        ++counts[r[0] - 'a'];
    }
    EXPECT_EQ(counts[0], 2000);
    EXPECT_EQ(counts[1], 2000);
    close_file(&in.fc);
}

}  // namespace
