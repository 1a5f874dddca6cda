// The message windows of a Glasswork program: the window thread that the first text starts,
// the rows its window shows, a new window after a close, the line table's growth, scrolling,
// colours and printing, the prompt dialog and the message box, answered by script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/gwindows/message_window.h"
#include "core/internal.h"
#include "core/process/platform_view.h"
#include "glasswork/dialog.h"
#include "glasswork/graphics.h"
#include "platform/glasswork/model.h"
#include "rbcore/services.h"
#include "velmar/devices.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

namespace gw = glasswork;
namespace model = glasswork::model;

void setup() {
    static const bool done = [] {
        zar2_process_setup();
        uint16_t cw = 0x037F;
        asm volatile("fldcw %0" : : "m"(cw));
        return true;
    }();
    (void)done;
}

void write(const std::string& text) {
    ConditionToken result;
    EXPECT_EQ(zar2_gw_line(text.data(), uint32_t(text.size()), nullptr, &result), 0u);
    EXPECT_TRUE(result.is_success());
}

gw::Window client_settled() {
    gw::Window client = zar2_gw_window_client();
    EXPECT_NE(client, 0u);
    EXPECT_TRUE(model::wait_idle(client));
    return client;
}

// Closes the window and waits (bounded) until its thread is gone.
void close_window() {
    gw::Window frame = zar2_gw_window_frame();
    ASSERT_NE(frame, 0u);
    model::user_close(frame);
    for (int i = 0; i < 500 && gw::window_exists(frame); ++i)
        velmar::sleep_milliseconds(10);
    ASSERT_FALSE(gw::window_exists(frame));
}

std::string program_name() {
    std::string path = zar2_platform_program_name();
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One process-wide message window serves every case, in order.
TEST(GlassworkMessageWindow, FirstTextOpensTheWindowAndANewOneShowsAllEarlierText) {
    setup();
    write("first line\r\nsecond line\r\n");
    gw::Window frame = zar2_gw_window_frame();
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(model::window_text(frame), program_name());
    gw::Window client = client_settled();
    EXPECT_EQ(model::row_text(client, 0), "first line");
    EXPECT_EQ(model::row_text(client, 1), "second line");
    EXPECT_EQ(model::last_text_colour(client), gw::kColourBlue);

    close_window();
    write("third");   // a text without a line end is a line of its own
    gw::Window again = zar2_gw_window_frame();
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, frame);
    client = client_settled();
    std::vector<std::string> rows = model::rows(client);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "third");
}

TEST(GlassworkMessageWindow, LineTableCountsTheLastPieceAndGrowsPastAThousand) {
    setup();
    uint32_t before = zar2_gw_line_count();
    write("a\nb");
    EXPECT_EQ(zar2_gw_line_count(), before + 2);
    std::string many;
    for (int i = 0; i < 1200; ++i)
        many += "row " + std::to_string(i) + "\n";
    write(many);
    ASSERT_EQ(zar2_gw_line_count(), before + 2 + 1200);
    const char* text;
    uint32_t n = zar2_gw_line_text(before + 2 + 1199, &text);
    EXPECT_EQ(std::string(text, n), "row 1199\n");
    n = zar2_gw_line_text(before + 1, &text);
    EXPECT_EQ(std::string(text, n), "b");

    // Page Down at the end leaves the first visible line at its maximum.
    gw::Window client = client_settled();
    gw::Window bar = gw::window_from_id(zar2_gw_window_frame(), gw::kFrameIdVertScroll);
    model::user_scroll(bar, gw::kScrollSliderPosition, 32000);
    model::user_key(client, gw::kVkPageDown);
    client_settled();
    model::ScrollBar sb = model::scroll_bar(bar);
    int visible = gw::kShellClientHeight / 13;
    EXPECT_EQ(sb.last, int(zar2_gw_line_count()) - visible);
    EXPECT_EQ(sb.position, sb.last);
    EXPECT_EQ(model::row_text(client, visible - 1), "row 1199");
}

TEST(GlassworkMessageWindow, MenuColoursFontsAndPrinting) {
    setup();
    write("print me\r\n");
    gw::Window frame = zar2_gw_window_frame();
    gw::Window client = client_settled();
    model::user_command(frame, kCmdTextRed);
    model::user_command(frame, kCmdBackWhite);
    client_settled();
    EXPECT_EQ(model::last_text_colour(client), gw::kColourRed);
    EXPECT_EQ(model::last_fill_colour(client), gw::kColourWhite);
    uint32_t paints = model::paint_count(client);
    model::user_command(frame, kCmdTextRed);   // the same colour changes nothing
    client_settled();
    EXPECT_EQ(model::paint_count(client), paints);

    std::string path = std::string(RT_BINARY_DIR) + "/gwindows_lpt2.txt";
    std::ofstream(path).close();
    setenv("VELMAR_LPT2", path.c_str(), 1);
    model::user_command(frame, kCmdPrint2);
    model::user_command(frame, kCmdFont12);
    client_settled();
    std::ifstream in(path);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_NE(printed.str().find("print me\r\n"), std::string::npos);
}

TEST(GlassworkMessageWindow, PromptRepliesWithAndWithoutTheOfferedPrompt) {
    setup();
    struct Case {
        uint32_t button;
        const char* typed;
        uint32_t result;
        std::string answer;
    } cases[] = {
        {1, "Name? Ann", kPromptDone, " Ann"},
        {1, "Ann", kPromptDone, "Ann"},    // the prompt was edited away: nothing to strip
        {1, "", kPromptDone, ""},
        {2, "ignored", kPromptCancelled, ""},
    };
    size_t tones = velmar::tones_sounded().size();
    for (const Case& c : cases) {
        PromptRequest request{};
        request.prompt = "Name?";
        velmar::create_event(&request.event, false);
        request.result = 99;
        model::script_answer(c.button, c.typed);
        ASSERT_EQ(zar2_gw_prompt(&request), 0u);
        velmar::wait_event(request.event, velmar::kIndefiniteWait);
        velmar::close_event(request.event);
        EXPECT_EQ(request.result, c.result) << c.typed;
        uint32_t n = 0;
        const char* text = zar2_gw_prompt_answer(&request, &n);
        EXPECT_EQ(c.result == kPromptDone ? std::string(text, n) : std::string(), c.answer) << c.typed;
    }
    std::vector<velmar::Tone> t = velmar::tones_sounded();
    ASSERT_EQ(t.size(), tones + 4 * 4);
    EXPECT_EQ(t[tones].frequency, 261u);
    EXPECT_EQ(t[tones + 3].duration_ms, 500u);
}

TEST(GlassworkMessageWindow, MessageBoxTitleTextAndScriptedButtons) {
    setup();
    model::clear_dialogs();
    std::string text = "Something     went      wrong  here";
    uint32_t answer = 0;
    model::script_answer(kBoxAnswerOk);
    zar2_gw_message_box(text.data(), uint32_t(text.size()), 2, nullptr, &answer);
    EXPECT_EQ(answer, kBoxAnswerOk);
    model::DialogRecord box = model::dialogs().back();
    EXPECT_EQ(box.title, program_name() + " - ERROR (Thread " + std::to_string(velmar::current_thread_id()) + ")");
    std::string shown, buttons;
    for (auto& c : box.controls) {
        if (c.id == 598)
            shown = c.text;
        if (c.kind == gw::kControlButton)
            buttons += c.text + ";";
    }
    EXPECT_EQ(shown, "Something went wrong  here");
    EXPECT_EQ(buttons, "~OK;");

    struct Case {
        int severity;
        const char* word;
    } words[] = {{0, "INFORMATION"}, {1, "WARNING"}, {3, "SEVERE ERROR"}, {4, "CRITICAL ERROR"}, {7, "CRITICAL ERROR"}};
    for (const Case& c : words) {
        model::script_answer(kBoxAnswerDetails);
        zar2_gw_message_box("x", 1, c.severity, "the details", &answer);
        EXPECT_EQ(answer, kBoxAnswerDetails);
        box = model::dialogs().back();
        EXPECT_NE(box.title.find(std::string(" - ") + c.word + " (Thread "), std::string::npos) << c.word;
        EXPECT_EQ(box.controls.back().text, "DETAILS");
    }
    // A close of the box counts as neither button.
    model::script_answer(model::kAnswerClose);
    zar2_gw_message_box("x", 1, 0, nullptr, &answer);
    EXPECT_EQ(answer, 2u);
}

}  // namespace

// The message services of a Glasswork program: plain text (ZARMOUT) goes to the message window,
// a message with a token (ZARMSG) to a message box; with MSGFILE set they go to the file.
TEST(GlassworkMessageWindow, MessageServicesShowTextInTheWindowAndTokensInBoxes) {
    setup();
    const uint32_t saved_type = VOKDATA.application_type;
    VOKDATA.application_type |= 3;
    int32_t to = 1;
    ConditionToken fc;

    const char text[] = "\x0f\x00" "plain text line";
    uint32_t lines = zar2_gw_line_count();
    ZARMOUT(text, &to, &fc);
    EXPECT_TRUE(fc.is_success());
    ASSERT_EQ(zar2_gw_line_count(), lines + 1);
    const char* shown = nullptr;
    uint32_t n = zar2_gw_line_text(lines, &shown);
    EXPECT_EQ(std::string(shown, n), "plain text line");

    model::clear_dialogs();
    model::script_answer(kBoxAnswerOk);
    ConditionToken token = zar2_ctval(ctv::ZAR0803);
    ZARMSG(&token, &to, &fc);
    EXPECT_TRUE(fc.is_success());
    ASSERT_EQ(model::dialogs().size(), 1u);
    model::DialogRecord box = model::dialogs().back();
    std::string boxed;
    for (auto& c : box.controls)
        if (c.id == 598)
            boxed = c.text;
    EXPECT_EQ(boxed.rfind("ZAR0803S The heap id is not valid.", 0), 0u) << boxed;
    EXPECT_NE(box.title.find("SEVERE ERROR"), std::string::npos) << box.title;
    EXPECT_EQ(zar2_gw_line_count(), lines + 1);   // nothing more in the window

    VOKDATA.application_type = saved_type;
}

// The reports of a Glasswork program without MSGFILE go to the report log RBRPTGW.LOG in the
// current directory, opened around each report (the second one follows the first), not to
// message boxes or the message window.
TEST(GlassworkMessageWindow, ReportsGoToTheReportLog) {
    setup();
    const uint32_t saved_type = VOKDATA.application_type;
    VOKDATA.application_type |= 3;
    char saved_dir[4096];
    ASSERT_NE(getcwd(saved_dir, sizeof saved_dir), nullptr);
    std::string dir = testing::TempDir() + "report_log_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    model::clear_dialogs();
    const uint32_t lines = zar2_gw_line_count();

    zar2_storage_report();
    zar2_options_report();

    std::ifstream in("RBRPTGW.LOG", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    EXPECT_EQ(log.rfind("ZAR3810I", 0), 0u) << log;                        // the storage report first
    EXPECT_NE(log.find("\r\n\r\nZAR3815I"), std::string::npos) << log;     // its empty line
    const size_t options = log.find("ZAR3566I");
    EXPECT_NE(options, std::string::npos) << log;                          // then the options report
    EXPECT_GT(options, log.find("ZAR3821I"));
    EXPECT_TRUE(model::dialogs().empty());
    EXPECT_EQ(zar2_gw_line_count(), lines);

    std::remove("RBRPTGW.LOG");
    ASSERT_EQ(chdir(saved_dir), 0);
    rmdir(dir.c_str());
    VOKDATA.application_type = saved_type;
}

// _ZAR2MCUA in a Glasswork program without MSGFILE: a message box with a DETAILS button (the
// message's inner line ends taken out); DETAILS shows message and details in the details
// window, whose OK ends it and brings the box back.
TEST(GlassworkMessageWindow, MessageWithDetailsShowsTheDetailsWindowUntilItsOk) {
    setup();
    const uint32_t saved_type = VOKDATA.application_type;
    VOKDATA.application_type |= 3;
    model::clear_dialogs();
    model::clear_script();
    model::script_answer(kBoxAnswerDetails);
    model::script_answer(kBoxAnswerOk);

    std::vector<std::string> shown;
    std::string title;
    std::thread user([&] {
        gw::Window frame = 0;
        for (int i = 0; i < 1000 && !(frame = zar2_gw_details_frame()); ++i)
            velmar::sleep_milliseconds(10);
        ASSERT_NE(frame, 0u);
        gw::Window text = zar2_gw_details_client();
        ASSERT_NE(text, 0u);
        EXPECT_TRUE(model::wait_idle(text));
        shown = model::rows(text);
        title = model::window_text(frame);
        gw::Window button = gw::window_from_id(gw::window_from_id(frame, gw::kFrameIdClient), 581);
        ASSERT_NE(button, 0u);
        model::user_command(button, 581);
    });
    auto varying = [](const std::string& t) { return std::string{char(t.size()), char(t.size() >> 8)} + t; };
    const std::string message = varying("KVA0421S Out of bounds.\r\nmore\r\n");
    const std::string details = varying("KVA0083I At offset +0000000B of procedure P.\r\n");
    int32_t severity = 2, to = 2;
    ConditionToken fc;
    _ZAR2MCUA(message.data(), details.data(), &severity, &to, &fc);
    user.join();
    EXPECT_TRUE(fc.is_success());

    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "KVA0421S Out of bounds.");
    EXPECT_EQ(shown[1], "more");
    EXPECT_EQ(shown[2], "KVA0083I At offset +0000000B of procedure P.");
    EXPECT_EQ(title, program_name() + " - ERROR (Thread " + std::to_string(velmar::current_thread_id()) + ")");
    EXPECT_EQ(zar2_gw_details_frame(), 0u);
    std::vector<model::DialogRecord> boxes = model::dialogs();
    ASSERT_EQ(boxes.size(), 2u);   // the box, and the box again after the details
    for (const model::DialogRecord& box : boxes) {
        std::string text, buttons;
        for (auto& c : box.controls) {
            if (c.id == 598)
                text = c.text;
            if (c.kind == gw::kControlButton)
                buttons += c.text + ";";
        }
        EXPECT_EQ(text, "KVA0421S Out of bounds.more\r\n");
        EXPECT_EQ(buttons, "~OK;DETAILS;");
    }
    VOKDATA.application_type = saved_type;
}

// The prompt service of a Glasswork program asks in the prompt dialog: the reply is the typed
// line without the offered prompt and with CR LF, echoed into the message window; a cancelled
// dialog is the end of the input (an empty reply).
TEST(GlassworkMessageWindow, PromptServiceAsksInTheDialogAndEchoesTheReply) {
    setup();
    const uint32_t saved_type = VOKDATA.application_type;
    VOKDATA.application_type |= 3;
    struct Case {
        uint32_t button;
        const char* typed;
        std::string reply;
    } cases[] = {
        {1, "Value? 12 34", " 12 34\r\n"},
        {2, "ignored", ""},
    };
    for (const Case& c : cases) {
        model::script_answer(c.button, c.typed);
        const uint32_t lines = zar2_gw_line_count();
        int32_t handle = 0;
        char* reply = nullptr;
        int32_t length = -1;
        ConditionToken fc;
        _ZAR2PRMT(&handle, &reply, &length, "Value?", &fc);
        EXPECT_TRUE(fc.is_success());
        EXPECT_EQ(std::string(reply ? reply : "", size_t(length > 0 ? length : 0)), c.reply);
        if (c.reply.empty()) {
            EXPECT_EQ(zar2_gw_line_count(), lines);
            continue;
        }
        ASSERT_EQ(zar2_gw_line_count(), lines + 1);
        const char* shown = nullptr;
        uint32_t n = zar2_gw_line_text(lines, &shown);
        EXPECT_EQ(std::string(shown, n).rfind(" 12 34", 0), 0u);
        void* block = reply;
        ZAR2FRTL(&block, &fc);
    }
    VOKDATA.application_type = saved_type;
}
