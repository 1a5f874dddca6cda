// Message files: sources compiled by tools/msgc.py, found by name, read with inserts and
// continuation lines; missing messages and files, cut texts, damaged files (a table of bad
// header and index words, and random byte flips of a real message file); the debugger's message
// file as the build installs it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "velmar/message.h"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

std::string source_dir() {
    const char* dir = std::getenv("RT_SOURCE_DIR");
    return dir ? dir : ".";
}

int compile(const std::string& out, const std::string& source) {
    std::string command = "python3 " + source_dir() + "/tools/msgc.py --out '" + out + "' '" +
                          source + "' 2>/dev/null";
    return std::system(command.c_str());
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/message_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/testmsg.txt")
            << "# a test facility\n"
               "FACILITY TST\n"
               "0001 I Plain text.\n"
               "0002 E Value %1 of %2, again %1; %3 stays, 100% sure.\n"
               "\n"
               "0003 W First line\n"
               "\tsecond line\n"
               "\tthird %1\n"
               "0010 S\n";
        ASSERT_EQ(compile(dir_, dir_ + "/testmsg.txt"), 0);
        setenv("VELMAR_MSGPATH", ("/nonexistent:" + dir_).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMAR_MSGPATH");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    ApiRet get(uint32_t number, std::vector<const char*> inserts, std::string* text,
               const char* file = "TESTMSG.MSG", uint32_t capacity = 256) {
        char buffer[256];
        uint32_t length = 0;
        ApiRet rc = get_message(inserts.data(), uint32_t(inserts.size()), buffer, capacity, number, file, &length);
        text->assign(buffer, length);
        return rc;
    }
    std::string dir_;
};

TEST_F(MessageTest, TextsWithInsertsAndContinuationLines) {
    struct Case {
        uint32_t number;
        std::vector<const char*> inserts;
        const char* expected;
    } cases[] = {
        {1, {}, "Plain text.\r\n"},
        {1, {"unused"}, "Plain text.\r\n"},
        {2, {"A", "B"}, "Value A of B, again A; %3 stays, 100% sure.\r\n"},
        {2, {"%2", "x"}, "Value %2 of x, again %2; %3 stays, 100% sure.\r\n"},
        {3, {"X"}, "First line\r\nsecond line\r\nthird X\r\n"},
        {10, {}, "\r\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(get(c.number, c.inserts, &text), kNoError) << c.number;
        EXPECT_EQ(text, c.expected) << c.number;
    }
}

TEST_F(MessageTest, FailuresOfTheLookup) {
    std::string text;
    EXPECT_EQ(get(4, {}, &text), kErrorMessageNotFound);
    EXPECT_EQ(get(0, {}, &text), kErrorMessageNotFound);
    EXPECT_EQ(get(1, {}, &text, "NOSUCH.MSG"), kErrorFileNotFound);
    EXPECT_EQ(get(1, {}, &text, "testmsg.msg"), kNoError) << "file names ignore case";
    EXPECT_EQ(get(1, {}, &text, (dir_ + "/TESTMSG.MSG").c_str()), kNoError);
    EXPECT_EQ(get(1, std::vector<const char*>(10, "x"), &text), kErrorInsertCount);

    EXPECT_EQ(get(1, {}, &text, "TESTMSG.MSG", 5), kErrorMessageTooLong);
    EXPECT_EQ(text, "Plain");

    // Damaged files: not a message file, and a message file cut short.
    std::ofstream(dir_ + "/BAD.MSG") << "not a message file at all, just text of some length";
    EXPECT_EQ(get(1, {}, &text, "BAD.MSG"), kErrorMessageFileFormat);
    fs::copy_file(dir_ + "/TESTMSG.MSG", dir_ + "/CUT.MSG");
    fs::resize_file(dir_ + "/CUT.MSG", fs::file_size(dir_ + "/CUT.MSG") - 10);
    EXPECT_EQ(get(1, {}, &text, "CUT.MSG"), kErrorMessageFileFormat);
}

// A message file is searched for and read at its first message only: later reads by the same
// name take the kept copy (they still work with the file cut short or gone), a changed message
// path finds the file of the new path, many files are kept or read for one lookup each, threads
// reading side by side get whole texts, and a relative path follows the working folder.
TEST_F(MessageTest, FilesAreReadOnceAndFoundAgainWhenThePathChanges) {
    std::string text;
    ASSERT_EQ(get(1, {}, &text), kNoError);
    fs::resize_file(dir_ + "/TESTMSG.MSG", 0);
    EXPECT_EQ(get(3, {"X"}, &text), kNoError);
    EXPECT_EQ(text, "First line\r\nsecond line\r\nthird X\r\n");
    fs::remove(dir_ + "/TESTMSG.MSG");
    EXPECT_EQ(get(3, {"X"}, &text), kNoError);
    EXPECT_EQ(text, "First line\r\nsecond line\r\nthird X\r\n");

    const std::string other = dir_ + "/other";
    fs::create_directories(other);
    std::ofstream(other + "/testmsg.txt") << "FACILITY TST\n0001 I Another text.\n";
    ASSERT_EQ(compile(other, other + "/testmsg.txt"), 0);
    setenv("VELMAR_MSGPATH", other.c_str(), 1);
    EXPECT_EQ(get(1, {}, &text), kNoError);
    EXPECT_EQ(text, "Another text.\r\n");
    EXPECT_EQ(get(3, {}, &text), kErrorMessageNotFound);

    // More files than are kept: each is still read, by its own name.
    for (int i = 0; i < 48; ++i) {
        const std::string name = "COPY" + std::to_string(i) + ".MSG";
        fs::copy_file(other + "/TESTMSG.MSG", other + "/" + name);
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(get(1, {}, &text, name.c_str()), kNoError) << name;
            EXPECT_EQ(text, "Another text.\r\n") << name;
        }
    }

    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string name = "COPY" + std::to_string((t * 7 + i) % 48) + ".MSG";
                char buffer[64];
                uint32_t length = 0;
                if (get_message(nullptr, 0, buffer, sizeof buffer, 1, name.c_str(), &length) != kNoError ||
                    std::string(buffer, length) != "Another text.\r\n")
                    ++wrong;
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);

    // A relative path is a file of the working folder as it is at each read.
    const std::string third = dir_ + "/third";
    fs::create_directories(third);
    std::ofstream(third + "/testmsg.txt") << "FACILITY TST\n0001 I A third text.\n";
    ASSERT_EQ(compile(third, third + "/testmsg.txt"), 0);
    const fs::path before = fs::current_path();
    fs::current_path(other);
    EXPECT_EQ(get(1, {}, &text, "./TESTMSG.MSG"), kNoError);
    EXPECT_EQ(text, "Another text.\r\n");
    fs::current_path(third);
    EXPECT_EQ(get(1, {}, &text, "./TESTMSG.MSG"), kNoError);
    EXPECT_EQ(text, "A third text.\r\n");
    fs::current_path(before);
}

// Patches a little-endian 32-bit word of a file.
void patch_u32(const std::string& path, long at, uint32_t value) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    ASSERT_EQ(::pwrite(fd, b, 4, at), 4);
    ::close(fd);
}

uint32_t u32_of(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Each header or index word that points outside the file, or whose sum with another would wrap,
// makes the file unreadable as a message file: the lookup answers a format error and reads
// nothing outside the file.
TEST_F(MessageTest, OffsetsAndCountsOutsideTheFileAreFormatErrors) {
    const std::string good = dir_ + "/TESTMSG.MSG";
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t size = uint32_t(bytes.size());
    const uint32_t index = u32_of(bytes, 16);
    const uint32_t first_text = index + 4;   // message 1's text offset, then its length
    struct Case {
        const char* what;
        long at;
        uint32_t value;
    } cases[] = {
        {"index offset far beyond the file", 16, 0xFFFFFFF0u},
        {"index offset just beyond the file", 16, size + 1},
        {"index offset at the end of the file", 16, size},
        {"index offset inside the header", 16, 4},
        {"count beyond the file", 12, 0x7FFFFFFFu},
        {"count whose index bytes wrap", 12, 0x15555556u},
        {"count one entry too many", 12, (size - index) / 12 + 1},
        {"text offset beyond the file", long(first_text), size + 100},
        {"text offset far beyond the file", long(first_text), 0xFFFFFFFFu},
        {"text length beyond the file", long(first_text + 4), size},
        {"text offset and length whose sum wraps", long(first_text + 4), 0xFFFFFFF0u},
        {"file size word", 24, size + 1},
    };
    std::string text;
    for (const Case& c : cases) {
        // A file of its own for each case: a file once read is kept by its name.
        const std::string name = "BADWORD" + std::to_string(&c - cases) + ".MSG";
        const std::string bad = dir_ + "/" + name;
        fs::remove(bad);
        fs::copy_file(good, bad);
        patch_u32(bad, c.at, c.value);
        EXPECT_EQ(get(1, {}, &text, name.c_str()), kErrorMessageFileFormat) << c.what;
    }
    // A wrapping text offset together with a length that brings it back inside the file.
    const std::string bad = dir_ + "/BADWORD.MSG";
    fs::remove(bad);
    fs::copy_file(good, bad);
    patch_u32(bad, first_text, 0xFFFFFF00u);
    patch_u32(bad, first_text + 4, 0x100u + 8);
    EXPECT_EQ(get(1, {}, &text, "BADWORD.MSG"), kErrorMessageFileFormat);
}

// Random single-byte changes of the PL/I message file, each looked up for several messages:
// every lookup ends with an answer (a text, or a format or not-found error), never a fault.
TEST(DamagedMessageFile, RandomByteFlipsNeverFault) {
    unsetenv("VELMAR_MSGPATH");
    std::string original;
    ASSERT_EQ(find_message_file("KVARTENU.MSG", &original), kNoError);
    char pattern[] = "/tmp/message_flips.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string copy = std::string(pattern) + "/KVARTENU.MSG";
    fs::copy_file(original, copy);
    const size_t size = fs::file_size(copy);
    int fd = ::open(copy.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::mt19937 random(20261227);
    // The header and the index are where a flipped byte does harm: most flips go there.
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t index_end = std::min(size, size_t(u32_of(bytes, 16)) + size_t(u32_of(bytes, 12)) * 12);
    const int flips = std::getenv("RT_LONG_TESTS") ? 1000000 : 30000;
    const fs::path working = fs::current_path();
    fs::current_path(pattern);
    int format_errors = 0;
    char buffer[512];
    uint32_t length = 0;
    for (int i = 0; i < flips; ++i) {
        const size_t at = (i % 4 != 0) ? random() % index_end : random() % size;
        const uint8_t before = uint8_t(bytes[at]);
        const uint8_t after = uint8_t(before ^ (1u << (random() % 8)));
        ASSERT_EQ(::pwrite(fd, &after, 1, off_t(at)), 1);
        for (uint32_t number : {1u, 41u, 84u, 236u, 9999u}) {
            // A relative name is read afresh at every lookup: no copy of an earlier read is kept.
            ApiRet rc = get_message(nullptr, 0, buffer, sizeof buffer, number, "./KVARTENU.MSG", &length);
            ASSERT_TRUE(rc == kNoError || rc == kErrorMessageFileFormat || rc == kErrorMessageNotFound ||
                        rc == kErrorMessageTooLong)
                << "flip at " << at << ": " << rc;
            ASSERT_LE(length, sizeof buffer);
            format_errors += rc == kErrorMessageFileFormat;
        }
        ASSERT_EQ(::pwrite(fd, &before, 1, off_t(at)), 1);
    }
    ::close(fd);
    fs::current_path(working);
    EXPECT_GT(format_errors, 0) << "the flips reached the words that are checked";
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
}

TEST_F(MessageTest, CompilerRefusesBadSources) {
    const char* bad[] = {
        "0001 I no facility line\n",
        "FACILITY TST\n0001 X bad severity\n",
        "FACILITY TST\n001 I three digits\n",
        "FACILITY TST\n0001 I one\n0001 I twice\n",
        "FACILITY TST\n\tcontinuation first\n",
        "FACILITY TST\n0001 I insert %0\n",
        "FACILITY TS\n0001 I short facility\n",
    };
    for (const char* source : bad) {
        std::ofstream(dir_ + "/bad.txt") << source;
        EXPECT_NE(compile(dir_ + "/out", dir_ + "/bad.txt"), 0) << source;
    }
}

TEST_F(MessageTest, PutMessageWritesToAHandle) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(put_message(fds[1], "TST0001I\r\n", 10), kNoError);
    char buffer[16];
    ASSERT_EQ(read(fds[0], buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "TST0001I\r\n");
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(put_message(fds[1], "x", 1), kErrorInvalidHandle);
}

// The debugger's message file, as the build leaves it, found without any set-up.
TEST(DebuggerMessageFile, EveryDiagnosticHasItsTextAndInserts) {
    unsetenv("VELMAR_MSGPATH");
    std::string path;
    ASSERT_EQ(find_message_file("KVARMSG.MSG", &path), kNoError);
    char buffer[512];
    uint32_t length = 0;
    for (uint32_t n = 1; n <= 123; ++n)
        EXPECT_EQ(get_message(nullptr, 0, buffer, sizeof buffer, n, "KVARMSG.MSG", &length), kNoError) << n;
    EXPECT_EQ(get_message(nullptr, 0, buffer, sizeof buffer, 124, "KVARMSG.MSG", &length), kErrorMessageNotFound);

    // The inserts the back end fills: condition name and ONCODE, operand attributes, a built-in's
    // name and an argument position, the fetched name.
    struct Case {
        uint32_t number;
        std::vector<const char*> inserts;
        std::vector<const char*> shown;
    } cases[] = {
        {41, {"ZERODIVIDE", "320"}, {"ZERODIVIDE", "320"}},   // diagnostic 1040
        {49, {"ERROR", "9"}, {"ERROR", "9"}},                 // condition report
        {84, {"MYMOD"}, {"MYMOD"}},                           // FETCH report
        {69, {"POINTER", "OFFSET"}, {"POINTER", "OFFSET"}},   // 1068
        {75, {"LABEL", "FILE"}, {"LABEL", "FILE"}},           // 1074
        {87, {"SQRT"}, {"SQRT"}},                             // 1086
        {92, {"IAND", "3"}, {"IAND", "3"}},                   // 1091
        {105, {"ONFEEDBACK"}, {"ONFEEDBACK"}},                // 1104
    };
    for (const Case& c : cases) {
        ASSERT_EQ(get_message(c.inserts.data(), uint32_t(c.inserts.size()), buffer, sizeof buffer,
                              c.number, "KVARMSG.MSG", &length), kNoError);
        std::string text(buffer, length);
        for (const char* s : c.shown)
            EXPECT_NE(text.find(s), std::string::npos) << c.number << ": " << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << c.number << ": " << text;
    }
}

}  // namespace
