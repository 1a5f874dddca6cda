// The message services writing messages: identifiers and severity letters, inserts, the
// destinations (MSGFILE, standard error, standard output), a MSGFILE that cannot be opened,
// the national-language fallback, the fixed fallback lines and event 5.
#include <sys/resource.h>

#include <vector>

#include "messages_fixture.h"
#include "rt/descriptors.h"

extern "C" void msg_out_marked(const void* string, int32_t* destination, ConditionToken* feedback,
                               const void* const* descriptors);

namespace {

using namespace msgtest;

ConditionToken with_severity(int index, int severity) {
    ConditionToken t = zar2_ctval(index);
    t.value1 = int16_t(severity);
    t.flags = uint8_t((t.flags & ~0x38) | severity << 3);
    return t;
}

using MessageOutput = MessageTest;

TEST_F(MessageOutput, IdentifiersCarryTheSeverityLetter) {
    struct Case {
        ConditionToken token;
        const char* id;
    } cases[] = {
        {zar2_ctval(ctv::kSuccess), "ZAR0000I"},
        {zar2_ctval(ctv::ZAR0803), "ZAR0803S"},
        {zar2_ctval(ctv::ZAR0455), "ZAR0455W"},
        {zar2_ctval(ctv::ZAR2001), "ZAR2001E"},
        {zar2_ctval(ctv::ZAR3561), "ZAR3561C"},
        {with_severity(ctv::ZAR0803, 0), "ZAR0803I"},
        {with_severity(ctv::ZAR0803, 1), "ZAR0803W"},
        {with_severity(ctv::ZAR0803, 4), "ZAR0803C"},
    };
    for (const Case& c : cases) {
        char id[9];
        zar2_msg_id(c.token, id);
        EXPECT_STREQ(id, c.id);
        // The printed message shows the token's severity letter in place of the ":".
        int32_t to = 1;
        ConditionToken fc;
        Capture err(2);
        ZARMSG(&c.token, &to, &fc);
        std::string written = err.finish();
        EXPECT_TRUE(fc.is_success()) << c.id;
        EXPECT_EQ(written.substr(0, 9), std::string(c.id) + " ") << written;
        EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    }
    char name[13];
    zar2_msg_file_name(zar2_ctval(ctv::kSuccess), "JPN", name);
    EXPECT_STREQ(name, "ZARRTJPN.MSG");
}

TEST_F(MessageOutput, InsertsArePrinted) {
    const char* code[] = {"318"};
    const char* level[] = {"PROGMOD", "1", "3", "0", "1", "2", "0"};
    struct Case {
        int index, count;
        const char* const* inserts;
        const char* expected;
    } cases[] = {
        {ctv::ZAR3102, 1, code, "ZAR3102S The system returned code 318 to a request of the run time.\r\n"},
        {ctv::ZAR3458, 7, level,
         "ZAR3458W Module PROGMOD was built for run-time level 1.3.0, newer than the installed level 1.2.0.\r\n"},
        {ctv::ZAR3102, 0, nullptr, "ZAR3102S The system returned code %1 to a request of the run time.\r\n"},
    };
    for (const Case& c : cases) {
        ConditionToken token = zar2_ctval(c.index), fc;
        int32_t count = c.count, to = 2;
        Capture err(2);
        _ZAR2MSG(&token, &count, c.inserts, &to, &fc);
        EXPECT_EQ(err.finish(), c.expected);
        EXPECT_TRUE(fc.is_success());
    }
    // A result code without a token of its own becomes ZAR3102 with the code as its insert.
    ConditionToken mapped = zar2_msg_code_token(318);
    EXPECT_TRUE(mapped.same_condition(zar2_ctval(ctv::ZAR3102)));
    EXPECT_TRUE(zar2_msg_code_token(kMsgFileNotFound).same_condition(zar2_ctval(ctv::ZAR0458)));
    EXPECT_TRUE(zar2_msg_code_token(kMsgFileMissing).same_condition(zar2_ctval(ctv::ZAR0458)));
}

TEST_F(MessageOutput, DestinationsOfZarmsg) {
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    const std::string text = text_of(token);
    for (int32_t bad : {0, 3, 4, -1}) {
        Capture out(1), err(2);
        ZARMSG(&token, &bad, &fc);
        EXPECT_EQ(err.finish() + out.finish(), "") << bad;
        EXPECT_EQ(hex(fc), hex(zar2_ctval(ctv::ZAR0451))) << bad;
    }
    // Without MSGFILE destinations 1 and 2 are standard error; _ZAR2MSG's destination 3 is
    // standard output.
    for (int32_t to : {1, 2, 3}) {
        Capture out(1), err(2);
        int32_t none = 0;
        _ZAR2MSG(&token, &none, nullptr, &to, &fc);
        std::string o = out.finish(), e = err.finish();
        EXPECT_EQ(to == 3 ? o : e, text) << to;
        EXPECT_EQ(to == 3 ? e : o, "") << to;
    }
    // ZARMOUT writes the caller's own text.
    struct {
        uint16_t length;
        char text[6];
    } varying{6, {'a', 'b', 'c', 'd', '\r', '\n'}};
    int32_t to = 1;
    Capture err(2);
    ZARMOUT(&varying, &to, &fc);
    EXPECT_EQ(err.finish(), "abcd\r\n");
    EXPECT_TRUE(fc.is_success());
}

// ZARMOUT called by compiled code reads its string by the kind of the string's descriptor.
TEST_F(MessageOutput, ZarmoutReadsTheStringByItsDescriptor) {
    struct Case { const char* what; uint8_t type; uint8_t flags; uint32_t length; std::string bytes;
                  std::string written; int result; } cases[] = {
        {"CHARACTER(6)", kStrCharacter, 0, 6, "abcd\r\n", "abcd\r\n", ctv::kSuccess},
        {"CHARACTER(8) VARYING", kStrCharVarying, 0, 8, std::string("\x03\x00xyz#####", 10), "xyz", ctv::kSuccess},
        {"CHARACTER(8) NUL-terminated", kStrCharNul, 0, 8, std::string("pq\0#####", 8), "pq", ctv::kSuccess},
        {"BIT(8)", kStrBit, 0, 8, "ab", "", ctv::ZAR0101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StringDescriptor d{kDescriptorString, c.type, 0, c.flags, c.length};
        const void* list[3] = {&d, nullptr, nullptr};
        int32_t to = 1;
        ConditionToken fc;
        Capture err(2);
        msg_out_marked(c.bytes.data(), &to, &fc, list);
        EXPECT_EQ(err.finish(), c.written);
        EXPECT_EQ(hex(fc), hex(zar2_ctval(c.result)));
    }
}

TEST_F(MessageOutput, MsgfileReceivesTheMessagesAfterWhatItHeld) {
    fs::path file = dir_ / "run.log";
    { std::ofstream(file, std::ios::binary) << "earlier\r\n"; }
    zar2_msg_set_options(nullptr, file.c_str());
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    int32_t to = 1, none = 0, out3 = 3;
    Capture out(1), err(2);
    ZARMSG(&token, &to, &fc);
    EXPECT_TRUE(fc.is_success());
    _ZAR2MSG(&token, &none, nullptr, &out3, &fc);
    std::string o = out.finish(), e = err.finish();
    zar2_msgfile_close();
    const std::string text = text_of(token);
    EXPECT_EQ(read_file(file), "earlier\r\n" + text);
    EXPECT_EQ(o, text);   // destination 3 is standard output even with MSGFILE
    EXPECT_EQ(e, "");
    int32_t handle = 0;
    _ZAR2GMSG(&handle, &fc);
    EXPECT_GT(handle, 2);
    EXPECT_TRUE(fc.is_success());
}

TEST_F(MessageOutput, MsgfileInAMissingFolderFallsBackToStandardErrorAndIsTriedAgain) {
    fs::path folder = dir_ / "not-yet";
    fs::path file = folder / "run.log";
    zar2_msg_set_options(nullptr, file.c_str());
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    const std::string text = text_of(token), notice = text_of(zar2_ctval(ctv::ZAR0457));
    int32_t to = 1;

    // With or without a feedback code the message goes to standard error; ZAR0457 follows the
    // first of them only.
    {
        Capture err(2);
        ZARMSG(&token, &to, &fc);
        EXPECT_EQ(err.finish(), text + notice);
        EXPECT_TRUE(fc.is_success());
    }
    {
        Capture err(2);
        ZARMSG(&token, &to, nullptr);
        char own[] = "\x05\x00own\r\n";
        ZARMOUT(own, &to, &fc);
        EXPECT_EQ(err.finish(), text + "own\r\n");
    }
    // The next message tries the file again.
    fs::create_directories(folder);
    {
        Capture err(2);
        ZARMSG(&token, &to, &fc);
        EXPECT_EQ(err.finish(), "");
        EXPECT_TRUE(fc.is_success());
    }
    zar2_msgfile_close();
    EXPECT_EQ(read_file(file), text);
}

// A MSGFILE file that refuses a write (a full device): the file keeps what it took, the message
// and every later one go to standard error, and ZAR0457 follows once.
TEST_F(MessageOutput, MsgfileThatRefusesAWriteLosesNoMessage) {
    zar2_msg_set_options(nullptr, "/dev/full");
    ConditionToken token = zar2_ctval(ctv::ZAR0803), other = zar2_ctval(ctv::ZAR0458), fc;
    const std::string notice = text_of(zar2_ctval(ctv::ZAR0457));
    int32_t to = 1;
    Capture err(2);
    ZARMSG(&token, &to, &fc);
    EXPECT_TRUE(fc.is_success());
    ZARMSG(&other, &to, nullptr);
    EXPECT_EQ(err.finish(), text_of(token) + notice + text_of(other));
}

// Runs in a child: a hard limit of 32 handles, all taken; the open must give up, not loop. With
// no handle left the message file cannot be read either, so neither the message nor the notice
// can be written: the run ends, as a failed run (ZAR0457's number, exit status 255).
[[noreturn]] void message_without_handles() {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 32;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    while (::dup(2) >= 0) {
    }
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    int32_t to = 1;
    ZARMSG(&token, &to, &fc);
    std::_Exit(0);
}

TEST_F(MessageOutput, OutOfFileHandlesTheOpenStopsWhenTheLimitCannotGrow) {
    fs::path file = dir_ / "run.log";
    zar2_msg_set_options(nullptr, file.c_str());
    EXPECT_EXIT(message_without_handles(), ::testing::ExitedWithCode(255), "");
}

TEST_F(MessageOutput, NationalLanguageWithoutItsFileFallsBackToEnglish) {
    ConditionToken token = zar2_ctval(ctv::ZAR0803);
    const std::string english = text_of(token);
    zar2_msg_set_file_folder(folder_with({"ZARRTENU.MSG"}).c_str());
    for (const char* natlang : {"JPN", "DEU"}) {
        zar2_msg_set_options(natlang, nullptr);
        EXPECT_EQ(text_of(token), english) << natlang;
        int32_t to = 2;
        ConditionToken fc;
        Capture err(2);
        ZARMSG(&token, &to, &fc);
        EXPECT_EQ(err.finish(), english) << natlang;
        EXPECT_TRUE(fc.is_success());
    }
}

TEST_F(MessageOutput, FixedLinesWhenNoMessageFileCanBeRead) {
    fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    zar2_msg_set_file_folder(empty.c_str());
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;

    struct Case {
        const char* natlang;
        const char* expected;
    } cases[] = {
        {"ENU", " Runbase Message file not found, file = ZARRTENU.MSG\r\nZAR0803:\r\n"},
        {"JPN", " Runbase Message file not found, file = ZARRTJPN.MSG\r\nZAR0803:\r\n"},
    };
    for (const Case& c : cases) {
        zar2_msg_set_options(c.natlang, nullptr);
        Capture err(2);
        ConditionToken failure = zar2_msg_fallback(token, 1, &fc);
        EXPECT_EQ(err.finish(), c.expected) << c.natlang;
        EXPECT_EQ(hex(fc), hex(zar2_ctval(ctv::ZAR0458)));
        EXPECT_EQ(hex(failure), hex(fc));
    }
    zar2_msg_set_options(nullptr, nullptr);

    // The early path of start-up failures and the signal-free message of a terminating thread.
    {
        Capture err(2);
        zar2_issue_ctval(ctv::ZAR3561);
        zar2_write_token_message(zar2_ctval(ctv::ZAR0455));
        EXPECT_EQ(err.finish(),
                  " Runbase Message file not found, file = ZARRTENU.MSG\r\nZAR3561:\r\n"
                  " Runbase Message file not found, file = ZARRTENU.MSG\r\nZAR0455:\r\n");
    }
    // _ZAR2EMSG writes the problem line alone, to destination 1 or 2 only.
    {
        ConditionToken missing = zar2_ctval(ctv::ZAR0458);
        int32_t to = 2, bad = 3;
        Capture out(1), err(2);
        _ZAR2EMSG(&missing, &to, &fc);
        EXPECT_TRUE(fc.is_success());
        _ZAR2EMSG(&missing, &bad, &fc);
        EXPECT_EQ(hex(fc), hex(zar2_ctval(ctv::ZAR0451)));
        EXPECT_EQ(err.finish(), " Runbase Message file not found, file = ZARRTENU.MSG\r\n");
        EXPECT_EQ(out.finish(), "");
    }
    // A file that is there but is no message file cannot be accessed.
    { std::ofstream(empty / "ZARRTENU.MSG", std::ios::binary) << "not a message file"; }
    {
        Capture err(2);
        zar2_msg_fallback(token, 1, &fc);
        EXPECT_EQ(err.finish(), " Runbase Message file cannot be accessed, file = ZARRTENU.MSG\r\nZAR0803:\r\n");
        EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR3102)));
    }
}

std::vector<std::string> g_event_texts;
uint32_t g_event_answer, g_event_rc;

uint32_t message_event_handler(Zar2EventBlock* block) {
    auto* data = static_cast<MessageEventData*>(block->data);
    EXPECT_EQ(block->size, 24u);
    EXPECT_EQ(block->event, 5u);
    EXPECT_STREQ(block->caller, "ZAR");
    EXPECT_EQ(data->size, 20u);
    EXPECT_EQ(data->handle, 2u);
    EXPECT_EQ(data->msgfile, nullptr);
    g_event_texts.emplace_back(data->text, data->text_length);
    block->return_code = g_event_rc;
    block->answer = g_event_answer;
    return 0;
}

TEST_F(MessageOutput, EventFiveHandlerThatAnswersFourTakesEveryMessage) {
    zar2_msg_install_event_handler(message_event_handler);
    ConditionToken token = zar2_ctval(ctv::ZAR0803), fc;
    const std::string text = text_of(token);
    struct Case {
        uint32_t rc, answer;
        bool suppressed;
    } cases[] = {{0, 4, true}, {0, 8, false}, {1, 4, false}};
    for (const Case& c : cases) {
        g_event_texts.clear();
        g_event_rc = c.rc;
        g_event_answer = c.answer;
        int32_t to = 1;
        struct {
            uint16_t length;
            char text[2];
        } varying{2, {'o', 'k'}};
        Capture err(2);
        ZARMSG(&token, &to, &fc);
        ZARMOUT(&varying, &to, &fc);
        EXPECT_EQ(err.finish(), c.suppressed ? "" : text + "ok");
        ASSERT_EQ(g_event_texts.size(), 2u);
        EXPECT_EQ(g_event_texts[0], text);
        EXPECT_EQ(g_event_texts[1], "ok");
    }
}

}  // namespace

// _ZAR2MCUA outside a Glasswork program (and in one with MSGFILE): the message, then its
// details, to the message output; without details only the message; a destination other than
// 1 or 2 writes nothing.
namespace {

std::string varying(const std::string& t) { return std::string{char(t.size()), char(t.size() >> 8)} + t; }

TEST_F(MessageOutput, MessageWithDetailsIsWrittenMessageFirst) {
    const std::string message = varying("KVA0421S Out of bounds.\r\n");
    const std::string details = varying("KVA0083I At offset +0000000B of procedure P.\r\n");
    int32_t severity = 2, to = 2;
    ConditionToken fc;
    {
        Capture err(2);
        _ZAR2MCUA(message.data(), details.data(), &severity, &to, &fc);
        EXPECT_EQ(err.finish(), message.substr(2) + details.substr(2));
        EXPECT_TRUE(fc.is_success());
    }
    {
        Capture err(2);
        _ZAR2MCUA(message.data(), nullptr, &severity, &to, &fc);
        EXPECT_EQ(err.finish(), message.substr(2));
    }
    for (int32_t bad : {0, 3}) {
        Capture out(1), err(2);
        _ZAR2MCUA(message.data(), details.data(), &severity, &bad, &fc);
        EXPECT_EQ(err.finish() + out.finish(), "") << bad;
        EXPECT_FALSE(fc.is_success()) << bad;
    }
    // A Glasswork program with MSGFILE: both parts go to the file.
    fs::path file = dir_ / "details.log";
    zar2_msg_set_options(nullptr, file.c_str());
    zar2_msg_reset_handle();
    const uint32_t saved_type = VOKDATA.application_type;
    VOKDATA.application_type |= 3;
    _ZAR2MCUA(message.data(), details.data(), &severity, &to, &fc);
    VOKDATA.application_type = saved_type;
    zar2_msgfile_close();
    EXPECT_EQ(read_file(file), message.substr(2) + details.substr(2));
}

}  // namespace
