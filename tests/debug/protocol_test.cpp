// The back end's side of the pipe protocol against our front end tolvane, over real pipes: a
// session's messages and replies, the pipe numbering, reply decoding, diagnostics, payload
// limits, and sessions whose front end never starts, never connects, dies, or has an impostor
// knocking. Every wait is bounded by the connection time-out or by the front end's end.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "debug/pipe_protocol.h"
#include "debug/storage_dump.h"
#include "service_recorders.h"
#include "velmar/pipe.h"
#include "velmar/session.h"

namespace fs = std::filesystem;

namespace {

// At namespace scope because the display sink is a plain function pointer and can carry no state
// of its own. SetUp empties it, so a test sees only its own texts.
std::vector<std::string> displayed;
void capture_display(const char* text, uint32_t length) { displayed.emplace_back(text, length); }

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp puts the real name in place of the X's.
        char pattern[] = "/tmp/protocol_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        // Set before any WAKE_UP_FE: the front end is a process of its own and finds its script
        // and transcript through the environment. A fresh pipe directory also has no names taken,
        // so numbering begins at KVA0000.
        setenv("VELMAR_PIPEDIR", (base_ + "/pipes").c_str(), 1);
        setenv("TOLVANE_SCRIPT", (base_ + "/script").c_str(), 1);
        setenv("TOLVANE_TRANSCRIPT", (base_ + "/transcript").c_str(), 1);
        displayed.clear();
        old_display_ = redirect_protocol_display(capture_display);
        protocol_front_end_settings() = FrontEndSettings{};
    }
    void TearDown() override {
        // Ended first, while the pipe directory still exists and the capturing display is still
        // set. After a test that has already ended its session this writes nothing.
        protocol_end_session();
        redirect_protocol_display(old_display_);
        protocol_front_end_settings() = FrontEndSettings{};
        for (velmar::PipeHandle h : held_)
            velmar::close_pipe(h);
        unsetenv("VELMAR_PIPEDIR");
        unsetenv("TOLVANE_SCRIPT");
        unsetenv("TOLVANE_TRANSCRIPT");
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next start. Each call replaces the previous script.
    void script(const std::string& text) { std::ofstream(base_ + "/script") << text; }
    // Takes a pipe name by creating its server end. The handle stays open in held_ because the
    // name must still be taken when WAKE_UP_FE picks its pair; TearDown closes whatever a test
    // leaves there.
    void hold(const char* name) {
        velmar::PipeHandle h = velmar::kNoPipe;
        ASSERT_EQ(velmar::create_pipe(name, velmar::PipeAccess::kServerWrites, &h), velmar::kNoError);
        held_.push_back(h);
    }
    // The transcript once the front end has ended.
    std::vector<std::string> transcript() {
        // The process id outlives protocol_end_session, so this can be called after it. Waiting
        // for the process keeps the file from being read while the front end is still writing its
        // last lines.
        uint32_t pid = protocol_connection().front_end_process;
        if (pid)
            velmar::wait_session(pid, 10000, nullptr);
        std::ifstream in(base_ + "/transcript");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Socket files left in the pipe directory (the lock files stay by design).
    int sockets_left() {
        int n = 0;
        // With an error code, a missing directory gives an empty range instead of an exception,
        // and the count is 0.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(base_ + "/pipes", ignored))
            n += entry.is_socket();
        return n;
    }
    void send(BackEndMessage code, const std::string& payload) {
        protocol_send(code, payload.data(), uint32_t(payload.size()));
    }
    // What follows the two code characters. A reply under two bytes, such as the empty one at end
    // of input, gives an empty string, since n - 2 would wrap round in unsigned arithmetic. Zero
    // bytes inside the operand survive because the length is passed.
    std::string operand() {
        uint32_t n = protocol_reply_length();
        return n < 2 ? std::string() : std::string(protocol_reply() + 2, n - 2);
    }

    std::string base_;
    ProtocolDisplay old_display_ = nullptr;
    std::vector<velmar::PipeHandle> held_;
};

TEST_F(ProtocolTest, StopAtBreakpointListAndGo) {
    // An "answer" line replies to a message of the given code, a "command" line to the ready
    // message 01. The first command therefore comes back as code 7 with the operand "  X", blanks
    // included.
    script("answer 07 00\n"
           "command 07  X\n"
           "command 01\n");
    ASSERT_EQ(WAKE_UP_FE(), 0);
    EXPECT_TRUE(protocol_connected());
    EXPECT_STREQ(protocol_connection().outbound_name, "\\PIPE\\KVA0000");
    EXPECT_STREQ(protocol_connection().inbound_name, "\\PIPE\\KVA0001");

    send(BackEndMessage::kLocation, "0000012PROG.PLI");
    EXPECT_EQ(protocol_last_result(), 0);
    SEND_CMDMSG(BackEndMessage::kReadyForCommand);
    EXPECT_EQ(protocol_reply_code(), 7);
    EXPECT_EQ(operand(), "  X");
    protocol_send_echo("X", 1);
    protocol_send_listing_line("X = 5", 5);
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
    SEND_CMDMSG(BackEndMessage::kReadyForCommand);
    EXPECT_EQ(protocol_reply_code(), 1);
    EXPECT_EQ(protocol_last_result(), 0);

    protocol_end_session();
    EXPECT_FALSE(protocol_connected());
    EXPECT_EQ(protocol_last_result(), -1);
    // Each "B" line is a message and the "F" line after it the reply. The echo and the listing
    // line both go out as 03, the echo inside comment marks. The raw strings hold two backslashes
    // where the pipe name has one, as the transcript writes them.
    const std::vector<std::string> expected = {
        R"(args "\\PIPE\\KVA0000  \\PIPE\\KVA0001 ")",
        "B 070000012PROG.PLI", "F 00",
        "B 01", "F 07  X",
        "B 03/* X */", "F 00",
        "B 03X = 5", "F 00",
        "B 16", "F 00",
        "B 01", "F 01",
        "B 15", "F 00",
    };
    EXPECT_EQ(transcript(), expected);
    EXPECT_FALSE(velmar::session_running(protocol_connection().front_end_process));
    EXPECT_EQ(sockets_left(), 0);
    EXPECT_TRUE(displayed.empty());

    // A second end of session writes nothing anywhere.
    protocol_end_session();
    EXPECT_EQ(SEND_CMDMSG(BackEndMessage::kReadyForCommand), int32_t(velmar::kErrorPipeNotConnected));
}

// A storage dump goes out as one "04" message per line, each answered.
TEST_F(ProtocolTest, StorageDumpLinesGoOutOneMessageEach) {
    script("");
    ASSERT_EQ(WAKE_UP_FE(), 0);
    static const char text[] = "Twenty bytes of text";
    // Twenty bytes make two lines: 16 from text, then 4 from text + 16, with dots in both columns
    // for the 12 places past the length. The address travels as 32 bits, which is why the expected
    // lines format it with %08X at run time.
    BUFFER_HEX(uint32_t(uintptr_t(text)), 20);
    EXPECT_EQ(protocol_last_result(), 0);
    protocol_end_session();
    char address[2][9];
    std::snprintf(address[0], sizeof address[0], "%08X", unsigned(uintptr_t(text)));
    std::snprintf(address[1], sizeof address[1], "%08X", unsigned(uintptr_t(text) + 16));
    const std::vector<std::string> expected = {
        R"(args "\\PIPE\\KVA0000  \\PIPE\\KVA0001 ")",
        std::string("B 04") + address[0] + "   5477656E 74792062 79746573 206F6620   Twenty bytes of ", "F 00",
        std::string("B 04") + address[1] + "   74657874 ........ ........ ........   text............", "F 00",
        "B 15", "F 00",
    };
    EXPECT_EQ(transcript(), expected);
}

// Names are used in pairs, an even number and the next odd one, and one taken name rules out its
// whole pair. With 0000 and 0003 taken, the pairs 0000/0001 and 0002/0003 both fall out and the
// session gets 0004/0005.
TEST_F(ProtocolTest, PipeNumberingSkipsPairsThatAreTaken) {
    struct Case {
        std::vector<const char*> taken;
        const char* outbound;
        const char* arguments;
    } cases[] = {
        {{"\\PIPE\\KVA0000"}, "\\PIPE\\KVA0002", R"(args "\\PIPE\\KVA0002  \\PIPE\\KVA0003 ")"},
        {{"\\PIPE\\KVA0001"}, "\\PIPE\\KVA0002", R"(args "\\PIPE\\KVA0002  \\PIPE\\KVA0003 ")"},
        {{"\\PIPE\\KVA0000", "\\PIPE\\KVA0003"}, "\\PIPE\\KVA0004", R"(args "\\PIPE\\KVA0004  \\PIPE\\KVA0005 ")"},
    };
    for (const Case& c : cases) {
        for (const char* name : c.taken)
            hold(name);
        script("");
        ASSERT_EQ(WAKE_UP_FE(), 0);
        EXPECT_STREQ(protocol_connection().outbound_name, c.outbound);
        protocol_end_session();
        std::vector<std::string> lines = transcript();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.arguments);
        // Freed here so that the next case starts with only its own names taken, and cleared so
        // that TearDown does not close the same handles again.
        for (velmar::PipeHandle h : held_)
            velmar::close_pipe(h);
        held_.clear();
    }
}

TEST_F(ProtocolTest, RepliesDecodeByTheirLowBits) {
    script("command 0A\ncommand 1:\ncommand 7x\ncommand 99\ncommand 7\ncommand 36\\x10\\x00\\x00\\x00P\n");
    ASSERT_EQ(WAKE_UP_FE(), 0);
    // A code is ten times the low four bits of the first character plus those of the second: "0A"
    // is 0 and 1, giving 1; "1:" is 1 and 10, giving 20; "7x" is 7 and 8, giving 78. A single
    // character is no code and gives -1.
    const int expected[] = {1, 20, 78, 99, -1, 36};
    for (int code : expected) {
        SEND_CMDMSG(BackEndMessage::kReadyForCommand);
        EXPECT_EQ(protocol_reply_code(), code);
    }
    // The length is given because the zero bytes would otherwise end the string after its first
    // character.
    EXPECT_EQ(operand(), std::string("\x10\0\0\0P", 5));
}

TEST_F(ProtocolTest, DiagnosticsAndPayloadLimits) {
    script("");
    ASSERT_EQ(WAKE_UP_FE(), 0);
    const char* inserts[] = {"ZERODIVIDE", "320"};
    protocol_send_diagnostic(1085, nullptr, 0);
    protocol_send_diagnostic(1040, inserts, 2);
    protocol_send_diagnostic(1500, nullptr, 0);   // no such message in the file
    protocol_send_listing_line(std::string(600, 'L').c_str(), 600);
    std::string huge(9000, 'W');
    send(BackEndMessage::kWatchChange, huge);
    protocol_send_echo(huge.c_str(), uint32_t(huge.size()));
    protocol_end_session();

    std::vector<std::string> lines = transcript();
    ASSERT_GE(lines.size(), 13u);
    // The number sent is 999 less than the one passed: 1085 goes out as 0086 and 1040 as 0041. A
    // number without a text goes out as 0000 with a fixed sentence.
    EXPECT_EQ(lines[1], "B 020086The length of storage to dump is negative.");
    EXPECT_EQ(lines[3], "B 020041The condition ZERODIVIDE (ONCODE 320) was raised while the expression was evaluated.");
    EXPECT_EQ(lines[5], "B 020000KVARMSG.MSG file could not be found.");
    EXPECT_EQ(lines[5].size() - 2, 42u);
    // A listing line is cut to 502 characters. Other payloads are cut to 8190, which with the two
    // code characters makes 8192. The echo shortens its text rather than its closing mark: 3 +
    // 8184 + 3 is again 8190.
    EXPECT_EQ(lines[7], "B 03" + std::string(502, 'L'));
    EXPECT_EQ(lines[9], "B 08" + std::string(8190, 'W'));
    EXPECT_EQ(lines[11], "B 03/* " + std::string(8184, 'W') + " */");
}

TEST_F(ProtocolTest, FrontEndThatNeverStartsOrNeverConnectsEndsTheStart) {
    struct Case {
        const char* program;
        const char* script;
        const char* display;
    } cases[] = {
        {"NOSUCHFE.EXE", "", "WAKE_UP_FE          2589 rc = 2"},
        {"TOLVANE.EXE", "start exit\n", "WAKE_UP_FE          2589 rc = 109"},
        {"TOLVANE.EXE", "start hang\n", "WAKE_UP_FE          2589 rc = 640"},
        {"TOLVANE.EXE", "start half\n", "WAKE_UP_FE          2595 rc = 640"},
    };
    for (const Case& c : cases) {
        displayed.clear();
        protocol_front_end_settings().program = c.program;
        // Keeps the cases that run into the time-out short; both of those report rc 640, and the
        // number before it tells them apart.
        protocol_front_end_settings().connect_timeout_ms = 500;
        script(c.script);
        EXPECT_NE(WAKE_UP_FE(), 0) << c.display;
        EXPECT_FALSE(protocol_connected());
        EXPECT_EQ(displayed, std::vector<std::string>{c.display});
        EXPECT_EQ(sockets_left(), 0) << c.display;
        EXPECT_NE(SEND_CMDMSG(BackEndMessage::kReadyForCommand), 0);
        protocol_end_session();
    }
}

TEST_F(ProtocolTest, FrontEndThatDiesMidSessionEndsItWithoutAHang) {
    // In the first script the front end answers 01 with a command and dies on the echo's 03; in
    // the second it dies on 01 itself, so no echo is sent. Either way the last message gets no
    // reply.
    const char* scripts[] = {"command 07X\ndie-at 03\n", "die-at 01\n"};
    for (const char* text : scripts) {
        script(text);
        ASSERT_EQ(WAKE_UP_FE(), 0);
        uint32_t pid = protocol_connection().front_end_process;
        SEND_CMDMSG(BackEndMessage::kReadyForCommand);
        if (protocol_reply_code() == 7)
            protocol_send_echo("X", 1);
        // The read after the front end's death is an end of input.
        EXPECT_EQ(protocol_reply_length(), 0u) << text;
        // Only once the process is gone is the next write sure to fail.
        ASSERT_EQ(velmar::wait_session(pid, 10000, nullptr), velmar::kNoError);
        EXPECT_NE(SEND_CMDMSG(BackEndMessage::kReadyForCommand), 0) << "writes to a dead front end fail";
        protocol_end_session();
        EXPECT_FALSE(protocol_connected());
        EXPECT_EQ(protocol_last_result(), -1);
        EXPECT_EQ(sockets_left(), 0);
        std::vector<std::string> lines = transcript();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "die ");
    }
}

TEST_F(ProtocolTest, OnlyTheStartedFrontEndMayConnect) {
    // An impostor that connects before the front end is refused, and the start fails.
    script("start hang\n");
    protocol_front_end_settings().connect_timeout_ms = 1500;
    std::atomic<int32_t> result{-99};
    // WAKE_UP_FE blocks until the front end connects or the start fails, so it runs on its own
    // thread while this one plays the impostor.
    std::thread back_end([&] { result = WAKE_UP_FE(); });
    velmar::PipeHandle impostor = velmar::kNoPipe;
    // The pipe exists only after the back end has created it, so opening is retried for about two
    // seconds.
    for (int i = 0; i < 200 && impostor == velmar::kNoPipe; ++i) {
        if (velmar::open_pipe("\\PIPE\\KVA0000", velmar::PipeAccess::kServerWrites, &impostor) != velmar::kNoError)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(impostor, velmar::kNoPipe);
    char buffer[16];
    // A value the read cannot leave by chance, so that 0 shows an end of input was reported.
    uint32_t got = 99;
    velmar::read_pipe(impostor, buffer, sizeof buffer, &got, 5000);
    EXPECT_EQ(got, 0u) << "the impostor's connection is closed unread";
    // Joined before displayed is looked at, because the other thread appends to it without a lock.
    back_end.join();
    velmar::close_pipe(impostor);
    EXPECT_NE(result.load(), 0);
    // The code is 5 and not the time-out's 640: the refusal itself ends the start.
    EXPECT_EQ(displayed, std::vector<std::string>{"WAKE_UP_FE          2589 rc = 5"});

    // With the front end connected, nobody else can open either pipe, and the session goes on.
    displayed.clear();
    protocol_front_end_settings() = FrontEndSettings{};
    script("command 01\n");
    ASSERT_EQ(WAKE_UP_FE(), 0);
    for (const char* name : {"\\PIPE\\KVA0000", "\\PIPE\\KVA0001"}) {
        velmar::PipeHandle second = velmar::kNoPipe;
        EXPECT_EQ(velmar::open_pipe(name, velmar::PipeAccess::kServerWrites, &second), velmar::kErrorFileNotFound) << name;
    }
    SEND_CMDMSG(BackEndMessage::kReadyForCommand);
    EXPECT_EQ(protocol_reply_code(), 1);
}

}  // namespace
