// The headless window manager: queues per thread, posting across threads, cross-thread
// sending, frames and their scroll bars, painting into the model, modal dialogs that keep
// serving their thread's queue, and scripted answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <cstring>
#include <thread>

#include "glasswork/dialog.h"
#include "glasswork/glasswork.h"
#include "glasswork/graphics.h"
#include "platform/glasswork/model.h"

namespace {

using namespace glasswork;

// Shared by the tests and their threads: counting_procedure adds to it on whichever thread handles
// the message while a test may be polling it, so it is atomic. A test that checks the total sets
// it back to 0 first.
std::atomic<int> g_user_messages{0};

// Answers two user messages and leaves the rest to the default procedure. The first adds p1 to the
// counter and returns p1 + p2; the second returns the queue of the thread it runs on, so a sender
// can tell where its message was handled.
uint32_t counting_procedure(Window w, uint32_t m, uint32_t p1, uint32_t p2) {
    if (m == kMsgUser + 1) {
        g_user_messages += int(p1);
        return p1 + p2;
    }
    if (m == kMsgUser + 2)
        return uint32_t(current_queue());
    return default_window_procedure(w, m, p1, p2);
}

// A thread with a queue and one object window, serving until quit.
struct ServingThread {
    std::atomic<Window> window{0};
    std::atomic<Queue> queue{0};
    std::thread thread;
    ServingThread() {
        thread = std::thread([this] {
            Anchor a = initialize_anchor();
            Queue q;
            ASSERT_EQ(create_queue(a, &q), kOk);
            register_class(a, "test.counting", counting_procedure, 0, 4);
            // Stored before the window is: the constructor waits only for a non-zero window, and
            // by then the queue must be readable too.
            queue = q;
            window = create_window(kObjectParent, "test.counting", "", 0, 0, 0, 0, 0, 0, 1, nullptr);
            Message m;
            // Runs until the quit message that the destructor posts makes get_message return
            // false; the queue is then ended on the thread that created it.
            while (get_message(a, &m))
                dispatch_message(a, &m);
            destroy_queue(q);
            terminate_anchor(a);
        });
        while (!window)
            std::this_thread::yield();
    }
    ~ServingThread() {
        // The quit goes through the window to reach the other thread's queue. The join must
        // follow, because the thread still uses this object's members and a joinable std::thread
        // may not be destroyed.
        post_message(window, kMsgQuit, 0, 0);
        thread.join();
    }
};

// A thread that sends to another thread's window waits for the answer; when the other thread
// ends its queue instead, the send answers 0, and the queue's record goes with the last sender
// (under the sanitizers: neither freed early nor left behind).
TEST(GlassworkQueues, SendersToAQueueThatEndsGetZero) {
    g_user_messages = 0;
    for (int round = 0; round < 5; ++round) {
        std::atomic<Window> window{0};
        std::atomic<int> sending{0};
        std::thread owner([&] {
            Anchor a = initialize_anchor();
            Queue q;
            ASSERT_EQ(create_queue(a, &q), kOk);
            register_class(a, "test.silent", counting_procedure, 0, 4);
            window = create_window(kObjectParent, "test.silent", "", 0, 0, 0, 0, 0, 0, 1, nullptr);
            // Each sender counts itself just before it calls send_message, so a count of 2 does
            // not yet mean that both are waiting; the sleep gives them time to get there. This
            // thread never fetches a message, so the sends stay unanswered until the queue ends.
            while (sending < 2)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));   // the senders wait
            EXPECT_TRUE(destroy_queue(q));
            terminate_anchor(a);
        });
        while (!window)
            std::this_thread::yield();
        auto send = [&] {
            ++sending;
            // Had the procedure run, the answer would be 1 + 2 = 3, so 0 can be told apart from a
            // handled message.
            EXPECT_EQ(send_message(window, kMsgUser + 1, 1, 2), 0u);
        };
        std::thread first(send), second(send);
        first.join();
        second.join();
        owner.join();
    }
    EXPECT_EQ(g_user_messages, 0);
}

TEST(GlassworkQueues, OnePerThreadAndTheSecondFailsDistinctly) {
    // The counts are compared with their values at the start, not with zero, so the test depends
    // only on what its own thread creates and ends.
    model::Counts before = model::counts();
    // A fresh thread starts with neither anchor nor queue, which the first expectation needs.
    std::thread t([] {
        EXPECT_EQ(create_queue(0, nullptr), kErrorNoAnchor);
        Anchor a = initialize_anchor();
        // Asking again on the same thread gives the same anchor, so the single terminate_anchor
        // below is enough to bring the count back.
        EXPECT_EQ(initialize_anchor(), a);
        Queue q = 0, q2 = 0;
        EXPECT_EQ(create_queue(a, &q), kOk);
        EXPECT_EQ(current_queue(), q);
        EXPECT_EQ(create_queue(a, &q2), kErrorQueueExists);
        EXPECT_TRUE(destroy_queue(q));
        EXPECT_EQ(current_queue(), 0u);
        EXPECT_TRUE(terminate_anchor(a));
    });
    t.join();
    model::Counts after = model::counts();
    EXPECT_EQ(after.anchors, before.anchors);
    EXPECT_EQ(after.queues, before.queues);
}

TEST(GlassworkMessages, PostsFromManyThreadsAndSendsAcrossThreads) {
    g_user_messages = 0;
    ServingThread server;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            for (int k = 0; k < 250; ++k)
                ASSERT_TRUE(post_message(server.window, kMsgUser + 1, 1, 0));
        });
    for (auto& p : posters)
        p.join();
    // A send is answered on the window's own thread (ahead of what is still posted).
    EXPECT_EQ(send_message(server.window, kMsgUser + 1, 3, 4), 7u);
    EXPECT_EQ(send_message(server.window, kMsgUser + 2, 0, 0), uint32_t(server.queue));
    // The send may overtake posted messages, so the counter is final only once the queue has
    // drained.
    EXPECT_TRUE(model::wait_idle(server.window));
    // 4 threads times 250 posts of 1 make 1000, and the send adds 3; the message that asks for the
    // queue adds nothing.
    EXPECT_EQ(g_user_messages.load(), 1003);
    EXPECT_FALSE(post_message(0x7FFFFFF, kMsgUser, 0, 0));
}

// Keeps the first parameter of the client's create message, so the test can check that the pointer
// given to create_standard_frame arrives there.
uint32_t g_created_with = 0;
uint32_t client_procedure(Window w, uint32_t m, uint32_t p1, uint32_t p2) {
    switch (m) {
    case kMsgCreate:
        g_created_with = p1;
        return 0;
    case kMsgPaint: {
        Rect r;
        PresentationSpace ps = begin_paint(w, 0, &r);
        fill_rect(ps, &r, kColourWhite);
        FontMetrics f;
        query_font_metrics(ps, &f);
        int width, height;
        query_window_size(w, &width, &height);
        // Row k's baseline sits the descender above the bottom of its cell.
        for (int k = 0; k < 3; ++k) {
            char text[16];
            int n = std::snprintf(text, sizeof text, "row %d", k);
            // The y axis runs upwards, so row 0 is the top one. With a height of 100, an extent of
            // 16 and a descender of 4, its baseline is at 100 - 16 + 4 = 88 and the next row's at
            // 72.
            draw_text(ps, 0, height - (k + 1) * f.max_baseline_extent + f.max_descender, text, n);
        }
        end_paint(ps);
        return 0;
    }
    case kMsgClose:
        // Hides the parent frame without destroying it, which is why the test still finds the
        // frame after the close.
        show_window(query_parent(w), false);
        return 0;
    default:
        return default_window_procedure(w, m, p1, p2);
    }
}

TEST(GlassworkFrames, ClientScrollBarsPaintAndClose) {
    Anchor a = initialize_anchor();
    Queue q;
    ASSERT_EQ(create_queue(a, &q), kOk);
    ASSERT_TRUE(register_class(a, "test.client", client_procedure, kClassSyncPaint, 4));
    Window client = 0;
    int tag = 0;
    Window frame = create_standard_frame(kDesktop, kStyleVisible, 0x4FB, "test.client", "Title", 0, 0, &client, &tag);
    ASSERT_NE(frame, 0u);
    // The cast to 32 bits compiles only where pointers are no wider than that.
    EXPECT_EQ(g_created_with, reinterpret_cast<uint32_t>(&tag));
    EXPECT_EQ(model::window_text(frame), "Title");
    EXPECT_NE(window_from_id(frame, kFrameIdVertScroll), 0u);
    EXPECT_NE(window_from_id(frame, kFrameIdHorzScroll), 0u);
    EXPECT_EQ(window_from_id(frame, kFrameIdMenu), 0u);
    EXPECT_EQ(window_from_id(frame, kFrameIdClient), client);

    // Painting happens when the queue has nothing else to deliver.
    Message m;
    ASSERT_TRUE(get_message(a, &m));
    EXPECT_EQ(m.message, uint32_t(kMsgPaint));
    dispatch_message(a, &m);
    EXPECT_EQ(model::row_text(client, 0), "row 0");
    EXPECT_EQ(model::row_text(client, 2), "row 2");
    EXPECT_EQ(model::last_fill_colour(client), kColourWhite);

    // Scroll-bar control messages clamp the position into the range.
    Window vs = window_from_id(frame, kFrameIdVertScroll);
    // The second parameter packs the range, first position in the low 16 bits and last in the high
    // 16: here 0 to 10, so the requested position 50 becomes 10.
    send_message(vs, kMsgScrollSetRange, 50, 0 | 10u << 16);
    EXPECT_EQ(send_message(vs, kMsgScrollQueryPosition, 0, 0), 10u);
    // Packed the same way: 5 visible in the low half, 20 in total in the high half.
    send_message(vs, kMsgScrollSetThumb, 5 | 20u << 16, 0);
    model::ScrollBar sb = model::scroll_bar(vs);
    EXPECT_EQ(sb.last, 10);
    EXPECT_EQ(sb.visible, 5);
    EXPECT_EQ(sb.total, 20);

    // A user's close reaches the client, which hides the frame.
    model::user_close(frame);
    ASSERT_TRUE(get_message(a, &m));
    dispatch_message(a, &m);
    EXPECT_FALSE(is_window_visible(frame));
    EXPECT_TRUE(window_exists(frame));

    // Destroying the frame takes its client along, as the next check shows.
    EXPECT_TRUE(destroy_window(frame));
    EXPECT_FALSE(window_exists(client));
    EXPECT_TRUE(destroy_queue(q));
    EXPECT_TRUE(terminate_anchor(a));
}

TEST(GlassworkFonts, CourierFacesAndExactMatches) {
    Anchor a = initialize_anchor();
    Queue q;
    ASSERT_EQ(create_queue(a, &q), kOk);
    register_class(a, "test.plain", default_window_procedure, 0, 0);
    Window w = create_window(kDesktop, "test.plain", "", 0, 0, 0, 100, 100, 0, 0, nullptr);
    PresentationSpace ps = create_presentation_space(a, w);
    int32_t n = count_public_fonts(ps, "Courier");
    // Stops the test here if there are too few fonts, since fonts[2] is read below.
    ASSERT_GE(n, 4);
    std::vector<FontMetrics> fonts(n);
    ASSERT_EQ(query_public_fonts(ps, "Courier", fonts.data(), n), n);
    EXPECT_TRUE(fonts[0].definition & kFontOutline);   // the first one must be skipped
    EXPECT_EQ(count_public_fonts(ps, "Helvetica"), 0);
    FontAttributes fa{};
    fa.record_length = sizeof fa;
    // The match number taken from the list asks for that very font, not just for some Courier
    // face.
    fa.match = fonts[2].match;
    std::strcpy(fa.face_name, "Courier");
    EXPECT_EQ(create_logical_font(ps, 1, &fa), kFontExactMatch);
    EXPECT_TRUE(select_font(ps, 1));
    FontMetrics m;
    ASSERT_TRUE(query_font_metrics(ps, &m));
    EXPECT_EQ(m.match, fonts[2].match);
    std::strcpy(fa.face_name, "Nowhere");
    fa.match = 0;
    // An unknown face with no match number still yields a font, reported as the default. It is
    // made under id 2 and not selected, so m still describes the font in use.
    EXPECT_EQ(create_logical_font(ps, 2, &fa), kFontDefaultMatch);
    int32_t pos[3];
    ASSERT_TRUE(query_char_positions(ps, 8, "abc", 3, pos));
    // Positions start at the given 8, and the third character follows two advances of a
    // fixed-pitch font: with an increment of 10 it would be at 28.
    EXPECT_EQ(pos[2], 8 + 2 * m.em_increment);
    destroy_queue(q);
    terminate_anchor(a);
    // The presentation space is not destroyed explicitly, so a count of 0 requires the end of the
    // queue or anchor to have released it. The count is absolute: one left by an earlier test in
    // the process would fail this too.
    EXPECT_EQ(model::counts().presentation_spaces, 0);
}

// A modal dialog keeps serving its thread's queue: messages posted to the thread's other
// windows are handled while it waits for its answer.
TEST(GlassworkDialogs, ModalLoopServesTheQueueAndTakesTheScriptedAnswer) {
    g_user_messages = 0;
    Anchor a = initialize_anchor();
    Queue q;
    ASSERT_EQ(create_queue(a, &q), kOk);
    register_class(a, "test.counting", counting_procedure, 0, 4);
    Window obj = create_window(kObjectParent, "test.counting", "", 0, 0, 0, 0, 0, 0, 1, nullptr);
    model::clear_dialogs();
    // The 5 in the entry field's row is its text limit, which cuts the scripted "typed text" to
    // "typed".
    DialogControl controls[] = {
        {kControlStatic, 10, 0, 4, 40, 100, 8, "Say something", 0, nullptr},
        {kControlEntry, 11, 0, 4, 24, 100, 8, "", 5, nullptr},
        {kControlButton, kDidOk, kButtonDefault, 4, 4, 40, 12, "OK", 0, nullptr},
        {kControlButton, kDidCancel, 0, 50, 4, 40, 12, "Cancel", 0, nullptr},
    };
    DialogTemplate t{"Question", 0, 0, 0, 200, 60, 850, 4, controls};
    // run_dialog blocks this thread until an answer comes, so the posts and the script must come
    // from another. Nothing else here fetches messages, so only the dialog's own loop can bring
    // the counter to 10.
    std::thread other([&] {
        for (int k = 0; k < 10; ++k)
            post_message(obj, kMsgUser + 1, 1, 0);
        // Answer only once the dialog waits and the posted messages were served.
        while (model::dialogs_waiting() == 0 || g_user_messages < 10)
            std::this_thread::yield();
        model::script_answer(kDidOk, "typed text");
    });
    uint32_t result = run_dialog(kDesktop, 0, nullptr, &t, nullptr);
    other.join();
    EXPECT_EQ(result, kDidOk);
    EXPECT_EQ(g_user_messages, 10);
    auto shown = model::dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Question");
    EXPECT_EQ(shown[0].entry_text, "typed");   // cut to the text limit
    EXPECT_TRUE(shown[0].ended);

    // A script given first is taken at once; a closed dialog answers CANCEL.
    model::script_answer(model::kAnswerClose);
    EXPECT_EQ(run_dialog(kDesktop, 0, nullptr, &t, nullptr), kDidCancel);
    model::script_answer(kBoxIdOk);
    EXPECT_EQ(message_box(kDesktop, 0, "Text", "Box", 0, kBoxOk | kBoxInformation), kBoxIdOk);
    EXPECT_EQ(model::dialogs().back().title, "Box");
    destroy_queue(q);
    terminate_anchor(a);
}

}  // namespace

namespace {

TEST(GlassworkProcess, TheSwitchMakesTheProcessWindowed) {
    const char* saved = std::getenv("GLASSWORK_PROCESS");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    std::string keep = saved ? saved : "";
    // Only the exact text "1" switches it on: "11" shows that a matching first character is not
    // enough. A null value stands for the variable being unset.
    struct Case {
        const char* value;
        bool windowed;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"11", false}, {nullptr, false}};
    // All cases run in one process, so process_is_windowed has to look at the environment on each
    // call; a remembered first answer would fail the second case.
    for (const Case& c : cases) {
        if (c.value)
            setenv("GLASSWORK_PROCESS", c.value, 1);
        else
            unsetenv("GLASSWORK_PROCESS");
        EXPECT_EQ(glasswork::process_is_windowed(), c.windowed) << (c.value ? c.value : "unset");
    }
    // Tests the pointer, not the copy, so that a variable that was set but empty is restored as
    // empty and not removed.
    if (saved)
        setenv("GLASSWORK_PROCESS", keep.c_str(), 1);
    else
        unsetenv("GLASSWORK_PROCESS");
}

}  // namespace
