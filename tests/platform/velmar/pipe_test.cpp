// Named pipes and related programs of the platform: the private pipe directory, one message per
// read, the peer check, the refusal of a second client, read limits, broken pipes; starting a
// program with an argument string and following it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "velmar/pipe.h"
#include "velmar/session.h"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

// Exercises the pipe and session calls against the real file system and real child processes. A
// pipe test gets its own directory under /tmp and points VELMAR_PIPEDIR at a subdirectory that
// does not exist yet. Both ends mostly live in this one process: create_pipe makes the name,
// open_pipe reaches it, and connect_pipe then admits or refuses the waiting client on the server's
// side. Handles made by the helpers collect in handles_ and are closed before the directory is
// removed. The session tests keep their scripts and output in a directory of their own.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/pipe_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        // Only named here, not created: the first create_pipe makes it, and a test checks that
        // merely looking for a pipe does not.
        dir_ = base_ + "/pipes";
        setenv("VELMAR_PIPEDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // A test that closes one of these handles itself must also take it out of handles_, or it
        // would be closed a second time here.
        for (PipeHandle h : handles_)
            close_pipe(h);
        unsetenv("VELMAR_PIPEDIR");
        // The error_code form keeps remove_all from throwing, so a failed cleanup does not fail
        // the test.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    PipeHandle server(const char* name, PipeAccess access = PipeAccess::kServerWrites) {
        PipeHandle h = kNoPipe;
        EXPECT_EQ(create_pipe(name, access, &h), kNoError) << name;
        handles_.push_back(h);
        return h;
    }
    // Returns before the server has called connect_pipe, which is what lets one thread play both
    // ends. The access value names the direction as the server sees it, so a client of a
    // kServerWrites pipe passes kServerWrites and reads.
    PipeHandle client(const char* name, PipeAccess access = PipeAccess::kServerWrites) {
        PipeHandle h = kNoPipe;
        EXPECT_EQ(open_pipe(name, access, &h), kNoError) << name;
        handles_.push_back(h);
        return h;
    }
    // A pid of 0 asks for no particular process; only the user has to match.
    PeerRequirement me() const { return {current_user_id(), 0}; }

    std::string base_, dir_;
    std::vector<PipeHandle> handles_;
};

TEST_F(PipeTest, DirectoryIsPrivateAndSocketsAreTheUsersAlone) {
    server("\\PIPE\\KVA0000");
    struct stat st;
    // lstat does not follow links, so a symbolic link in the directory's place would fail the
    // S_ISDIR check.
    ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat((dir_ + "/KVA0000").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PipeTest, UnsafeDirectoryIsRefused) {
    std::string real = base_ + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    // Each row spoils one property of the directory and leaves the rest in order, so a refusal can
    // be traced to that property.
    struct Case {
        const char* what;
        std::string path;
        // Captureless lambdas convert to this plain pointer. An ASSERT inside one returns from the
        // lambda only, not from the test.
        void (*prepare)(const std::string& path, const std::string& real);
    } cases[] = {
        {"open to others", base_ + "/open", [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             // mkdir's mode is narrowed by the umask; chmod sets exactly 0755.
             chmod(p.c_str(), 0755);
         }},
        {"symbolic link", base_ + "/link", [](const std::string& p, const std::string& r) {
             // The link leads to a proper 0700 directory, so the link itself is the only ground
             // for refusal.
             ASSERT_EQ(symlink(r.c_str(), p.c_str()), 0);
         }},
        {"not a directory", base_ + "/file", [](const std::string& p, const std::string&) {
             std::ofstream(p) << "x";
         }},
        {"another owner", base_ + "/owned", [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "another owner" && geteuid() != 0)
            continue;   // only root can give a directory away
        c.prepare(c.path, real);
        // The variable changes with each case, so the calls have to look at it again and not keep
        // the directory of an earlier case.
        setenv("VELMAR_PIPEDIR", c.path.c_str(), 1);
        PipeHandle h = kNoPipe;
        EXPECT_EQ(create_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &h), kErrorAccessDenied) << c.what;
        EXPECT_EQ(open_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &h), kErrorAccessDenied) << c.what;
        EXPECT_TRUE(pipe_may_exist("\\PIPE\\KVA0000")) << c.what << ": open_pipe is to refuse it";
        // The one look at the socket's name finds nothing there: no client opens a pipe.
        EXPECT_FALSE(pipe_name_taken("\\PIPE\\KVA0000")) << c.what;
    }
}

// The look for a pipe without opening it: no directory (and none is made), no socket, a
// listening server, a server gone, a bad name (left to open_pipe).
TEST_F(PipeTest, LookForAPipeWithoutOpeningIt) {
    for (auto look : {pipe_may_exist, pipe_name_taken}) {
        EXPECT_FALSE(look("\\PIPE\\KVA0000"));
        struct stat st;
        EXPECT_NE(lstat(dir_.c_str(), &st), 0) << "the look made the directory";
    }
    // With this server up the directory exists, so the next negative answers are about a missing
    // socket and not a missing directory.
    PipeHandle other = server("\\PIPE\\OTHER");
    for (auto look : {pipe_may_exist, pipe_name_taken}) {
        EXPECT_FALSE(look("\\PIPE\\KVA0000"));
        PipeHandle h = server("\\PIPE\\KVA0000");
        EXPECT_TRUE(look("\\pipe\\kva0000"));
        EXPECT_EQ(close_pipe(h), kNoError);
        // Already closed above; TearDown must not meet it again.
        handles_.erase(std::find(handles_.begin(), handles_.end(), h));
        EXPECT_FALSE(look("\\PIPE\\KVA0000"));
        EXPECT_TRUE(look("KVA0000"));
    }
    (void)other;
}

TEST_F(PipeTest, NamesAreCheckedAndCaseInsensitive) {
    // Among these are a missing prefix, nothing after the prefix, an empty part between two
    // backslashes and one at the end. A slash or \"..\" would lead the resulting path out of the
    // pipe directory.
    const char* bad[] = {"KVA0000", "\\PIPE\\", "\\PIPE\\A/B", "\\PIPE\\..", "\\PIPE\\A B",
                         "\\PIPE\\A\\\\B", "\\PIPE\\A\\", nullptr};
    for (const char* name : bad) {
        std::string path;
        EXPECT_EQ(pipe_path(name, &path), kErrorInvalidName) << (name ? name : "(null)");
    }
    std::string path;
    // A Unix socket address holds a path of only about a hundred bytes, which 200 letters cannot
    // fit.
    EXPECT_EQ(pipe_path(("\\PIPE\\" + std::string(200, 'A')).c_str(), &path), kErrorInvalidName);
    EXPECT_EQ(pipe_path("\\PIPE\\00001234.DBG", &path), kNoError);
    EXPECT_EQ(path, dir_ + "/00001234.DBG");

    // Server and client spell the name differently, and they meet only if both spellings lead to
    // the same socket.
    PipeHandle s = server("\\PIPE\\Kva0000");
    client("\\pipe\\KVA0000");
    EXPECT_EQ(connect_pipe(s, 1000, me()), kNoError);
}

TEST_F(PipeTest, NameIsTakenUntilClosedAndFreedWhenItsServerDies) {
    PipeHandle first = server("\\PIPE\\KVA0000");
    PipeHandle second = kNoPipe;
    EXPECT_EQ(create_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &second), kErrorPipeBusy);
    close_pipe(first);
    handles_.clear();
    server("\\PIPE\\KVA0000");
    close_pipe(handles_.back());
    handles_.clear();

    // A server that dies without closing leaves its socket behind; the name is free again.
    pid_t child = fork();
    if (child == 0) {
        PipeHandle h;
        // The child leaves through _exit, so it runs neither the fixture's TearDown nor the rest
        // of the tests. A failed EXPECT in the child would not reach the parent, hence the result
        // travels as the exit status.
        _exit(create_pipe("\\PIPE\\KVA0002", PipeAccess::kServerWrites, &h) == kNoError ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The socket file is still there, so the create that follows has to replace a stale file and
    // not just find a free name.
    EXPECT_TRUE(fs::exists(dir_ + "/KVA0002"));
    server("\\PIPE\\KVA0002");
}

TEST_F(PipeTest, MessagesKeepTheirBoundariesAndThePeerIsKnown) {
    PipeHandle s = server("\\PIPE\\KVA0000");
    PipeHandle c = client("\\PIPE\\KVA0000");
    // Both ends are in this process, so the exact pid can be demanded as well as the user.
    ASSERT_EQ(connect_pipe(s, 1000, {current_user_id(), uint32_t(getpid())}), kNoError);
    PeerCredentials peer{};
    ASSERT_EQ(pipe_peer(s, &peer), kNoError);
    EXPECT_EQ(peer.uid, current_user_id());
    EXPECT_EQ(peer.pid, uint32_t(getpid()));

    uint32_t n = 0;
    // Two writes go out before the first read. A byte stream could hand both over at once; here
    // the first read must stop at the 2 bytes of \"01\" although the buffer has room for 64.
    ASSERT_EQ(write_pipe(s, "01", 2, &n, 1000), kNoError);
    ASSERT_EQ(write_pipe(s, "070000012PROG.PLI", 17, &n, 1000), kNoError);
    char buffer[64];
    ASSERT_EQ(read_pipe(c, buffer, sizeof buffer, &n, 1000), kNoError);
    EXPECT_EQ(std::string(buffer, n), "01");
    ASSERT_EQ(read_pipe(c, buffer, sizeof buffer, &n, 1000), kNoError);
    EXPECT_EQ(std::string(buffer, n), "070000012PROG.PLI");

    // The direction is fixed: the server of an outbound pipe cannot read from it.
    EXPECT_NE(write_pipe(c, "00", 2, &n, 1000), kNoError);
}

TEST_F(PipeTest, WaitsEndAtTheirLimit) {
    PipeHandle s = server("\\PIPE\\KVA0000");
    // No client has opened the pipe yet. The connect after this one shows that a wait that ran out
    // leaves the server usable.
    EXPECT_EQ(connect_pipe(s, 100, me()), kErrorTimeout);
    PipeHandle c = client("\\PIPE\\KVA0000");
    ASSERT_EQ(connect_pipe(s, 1000, me()), kNoError);
    char buffer[16];
    // Starts at 99 so that a 0 afterwards proves the call stored it.
    uint32_t n = 99;
    EXPECT_EQ(read_pipe(c, buffer, sizeof buffer, &n, 100), kErrorTimeout);
    EXPECT_EQ(n, 0u);
}

TEST_F(PipeTest, PeerOfAnotherUserOrProcessIsRefused) {
    // Each row is wrong in one field: another user with any process, or the right user with
    // another pid.
    const PeerRequirement wrong[] = {{current_user_id() + 1, 0}, {current_user_id(), uint32_t(getpid()) + 1}};
    for (const PeerRequirement& requirement : wrong) {
        PipeHandle s = server("\\PIPE\\KVA0000");
        // Opening succeeds even for a client that will be refused; the check comes in
        // connect_pipe.
        PipeHandle c = client("\\PIPE\\KVA0000");
        EXPECT_EQ(connect_pipe(s, 300, requirement), kErrorAccessDenied);
        char buffer[16];
        uint32_t n = 99;
        // The return code is ignored on purpose: what counts is that no bytes arrive.
        read_pipe(c, buffer, sizeof buffer, &n, 2000);
        EXPECT_EQ(n, 0u) << "the refused client sees its connection closed";
        uint32_t written = 0;
        EXPECT_EQ(write_pipe(s, "01", 2, &written, 100), kErrorPipeNotConnected);
        // The next row uses the same name, so both ends must be closed now and the list emptied
        // for TearDown.
        for (PipeHandle h : handles_)
            close_pipe(h);
        handles_.clear();
    }
}

TEST_F(PipeTest, SecondClientIsRefusedUntilDisconnect) {
    PipeHandle s = server("\\PIPE\\KVA0000");
    PipeHandle first = client("\\PIPE\\KVA0000");
    ASSERT_EQ(connect_pipe(s, 1000, me()), kNoError);
    PipeHandle other = kNoPipe;
    // A connected server no longer listens, so a second client finds nothing, while the name
    // itself stays taken and create_pipe answers busy.
    EXPECT_EQ(open_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &other), kErrorFileNotFound);
    PipeHandle again = kNoPipe;
    EXPECT_EQ(create_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &again), kErrorPipeBusy);

    // Drops the client but keeps the server's handle and name: the same s takes the next client
    // below.
    ASSERT_EQ(disconnect_pipe(s), kNoError);
    char buffer[16];
    uint32_t n = 99;
    read_pipe(first, buffer, sizeof buffer, &n, 1000);
    EXPECT_EQ(n, 0u);
    client("\\PIPE\\KVA0000");
    EXPECT_EQ(connect_pipe(s, 1000, me()), kNoError);
}

TEST_F(PipeTest, PeerThatWentAwayGivesBrokenPipeNotASignal) {
    PipeHandle s = server("\\PIPE\\KVA0001", PipeAccess::kServerReads);
    PipeHandle c = kNoPipe;
    // Opened directly and not through client(), because the test closes c itself and handles_ must
    // not hold it.
    ASSERT_EQ(open_pipe("\\PIPE\\KVA0001", PipeAccess::kServerReads, &c), kNoError);
    ASSERT_EQ(connect_pipe(s, 1000, me()), kNoError);
    close_pipe(c);
    char buffer[16];
    uint32_t n = 99;
    // For a reader, a peer that has gone is the end of the data: success with 0 bytes. For a
    // writer, below, it is an error code; a SIGPIPE with its default action would end the whole
    // test program.
    EXPECT_EQ(read_pipe(s, buffer, sizeof buffer, &n, 1000), kNoError);
    EXPECT_EQ(n, 0u);

    PipeHandle out = server("\\PIPE\\KVA0000");
    ASSERT_EQ(open_pipe("\\PIPE\\KVA0000", PipeAccess::kServerWrites, &c), kNoError);
    ASSERT_EQ(connect_pipe(out, 1000, me()), kNoError);
    close_pipe(c);
    EXPECT_EQ(write_pipe(out, "15", 2, &n, 1000), kErrorBrokenPipe);
}

class RelatedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/session_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    std::string base_;
};

TEST_F(RelatedProgramTest, ArgumentStringIsOneArgumentWithItsBlanks) {
    // Two blanks inside and one at the end: splitting or trimming the string would change the name
    // and sh would not find the script.
    std::string script = base_ + "/run  me.sh ";
    // Writes its own path and its argument count beside itself. $0 is the path as sh received it
    // and $# is 0 when the whole string arrived as one argument. The exit code 7 cannot be
    // mistaken for an ordinary success.
    std::ofstream(script) << "printf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$0\")/out\"\nexit 7\n";
    uint32_t session = 0, pid = 0;
    ASSERT_EQ(start_session("/bin/sh", script.c_str(), &session, &pid), kNoError);
    EXPECT_EQ(session, pid);
    int code = -1;
    ASSERT_EQ(wait_session(pid, 10000, &code), kNoError);
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(session_running(pid));
    std::ifstream in(base_ + "/out");
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, script + "|0");
}

TEST_F(RelatedProgramTest, MissingProgramIsReportedAndRunningOneCanBeStopped) {
    uint32_t session = 0, pid = 0;
    EXPECT_EQ(start_session("NOSUCHPROGRAM.EXE", "", &session, &pid), kErrorFileNotFound);
    EXPECT_EQ(start_session((base_ + "/none").c_str(), "", &session, &pid), kErrorFileNotFound);

    ASSERT_EQ(start_session("/bin/sleep", "30", &session, &pid), kNoError);
    EXPECT_TRUE(session_running(pid));
    // The limit passes long before the sleep ends, and a null code pointer is accepted here.
    EXPECT_EQ(wait_session(pid, 50, nullptr), kErrorTimeout);
    EXPECT_EQ(stop_session(pid), kNoError);
    // Asked without a wait in between, so stop_session may return only once the program no longer
    // counts as running.
    EXPECT_FALSE(session_running(pid));
}

TEST_F(RelatedProgramTest, ProgramsAreFoundByTheirSystemNameBesideTheProgram) {
    // The build puts the front end tolvane beside the test programs.
    std::string path;
    // The .EXE ending is dropped and the rest lowered, giving tolvane; the plain system name below
    // leads there as well.
    ASSERT_EQ(find_program("TOLVANE.EXE", &path), kNoError);
    EXPECT_EQ(path, program_folder() + "/tolvane");
    EXPECT_EQ(find_program("tolvane", &path), kNoError);
    // One letter more than an existing name: a match on the beginning is not enough.
    EXPECT_EQ(find_program("TOLVANEX.EXE", &path), kErrorFileNotFound);
}

}  // namespace
