// The console device: a handle written to the standard output's file and read from the standard
// input's, through copies of its own, so that closing it leaves the standard files open. The
// copy of standard input is made at the handle's first read: a console that is only written (a
// program's SYSPRINT) opens one descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "velmar/file.h"

namespace {

using namespace velmar;

int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n - 1;   // the folder's own descriptor
}

// Standard input and output become pipes for the test's length: typed text waits on standard
// input, and what the console writes is read back from `shown`.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        saved_in_ = dup(0);
        saved_out_ = dup(1);
        type("typed\n");
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        dup2(out[1], 1);
        close(out[1]);
        shown_ = out[0];
    }
    void TearDown() override {
        dup2(saved_in_, 0);
        dup2(saved_out_, 1);
        close(saved_in_);
        close(saved_out_);
        close(shown_);
    }
    // Standard input becomes a fresh pipe that holds `text`.
    static void type(const char* text) {
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        const ssize_t length = static_cast<ssize_t>(std::strlen(text));
        ASSERT_EQ(write(in[1], text, size_t(length)), length);
        close(in[1]);
        dup2(in[0], 0);
        close(in[0]);
    }
    static FileHandle open_console(uint32_t inheritance) {
        FileHandle h = -1;
        uint32_t action = 0;
        EXPECT_EQ(open_file("CON", &h, &action, kOpenIfExists, kAccessReadWrite | kShareDenyNone | inheritance,
                            nullptr, 0), kNoError);
        return h;
    }
    int saved_in_ = -1, saved_out_ = -1, shown_ = -1;
};

TEST_F(Console, StandardInputIsCopiedAtTheFirstReadAndClosedWithTheHandle) {
    for (uint32_t inheritance : {0u, uint32_t(kNoInherit)}) {
        SCOPED_TRACE(inheritance ? "not inherited" : "inherited");
        type("typed\n");
        const int before = open_descriptors();
        const FileHandle con = open_console(inheritance);
        EXPECT_EQ(open_descriptors(), before + 1) << "only the copy of standard output at the open";
        EXPECT_EQ(fcntl(con, F_GETFD) & FD_CLOEXEC, inheritance ? FD_CLOEXEC : 0);

        uint32_t n = 0;
        ASSERT_EQ(write_file(con, "shown", 5, &n), kNoError);
        char text[16] = {};
        ASSERT_EQ(read(shown_, text, sizeof text), 5);
        EXPECT_STREQ(text, "shown");
        EXPECT_EQ(open_descriptors(), before + 1) << "a write makes no copy of standard input";

        char typed[16] = {};
        ASSERT_EQ(read_file(con, typed, sizeof typed, &n), kNoError);
        EXPECT_EQ(std::string(typed, n), "typed\n");
        EXPECT_EQ(open_descriptors(), before + 2) << "the first read copies standard input";
        ASSERT_EQ(read_file(con, typed, sizeof typed, &n), kNoError);
        EXPECT_EQ(open_descriptors(), before + 2) << "one copy a handle";

        EXPECT_EQ(close_file(con), kNoError);
        EXPECT_EQ(open_descriptors(), before) << "the close closes both copies";
        EXPECT_NE(fcntl(0, F_GETFD), -1);
        EXPECT_NE(fcntl(1, F_GETFD), -1);
    }
}

TEST_F(Console, TwoConsolesReadThroughCopiesOfTheirOwn) {
    const int before = open_descriptors();
    const FileHandle first = open_console(0), second = open_console(0);
    char typed[16] = {};
    uint32_t n = 0;
    ASSERT_EQ(read_file(first, typed, 3, &n), kNoError);
    EXPECT_EQ(std::string(typed, n), "typ");
    EXPECT_EQ(close_file(first), kNoError);
    ASSERT_EQ(read_file(second, typed, sizeof typed, &n), kNoError);
    EXPECT_EQ(std::string(typed, n), "ed\n") << "the second console reads on from the same input";
    EXPECT_EQ(close_file(second), kNoError);
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
