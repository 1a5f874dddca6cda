// Requests to the director thread: both waiting modes under load from several threads, the
// requester's own queue kept serving while it waits, hooks, and a process without a director.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "director_support.h"
#include "glasswork/glasswork.h"

namespace {

namespace gw = glasswork;
using director_test::director;
using director_test::Leftovers;

// The dialog stand-in: answers each request with its own text reversed, so that a requester
// that woke on another request's reply sees the wrong answer.
std::atomic<gw::Window> g_poke_window{0};
// Runs on the director thread in place of the library's dialog. For the text "abc" it reads n = 3,
// writes "cba" into the requester's buffer and reports length 3 with button 1. It writes no
// terminator and does not check the reply's capacity, so texts must fit the buffer that ask()
// supplies.
void reversing_dialog(TerminalRequest* request) {
    auto* text = reinterpret_cast<const char*>(request->text);
    // The length sits at offset 4, after the four one-byte fields of the requester's Descriptor.
    uint32_t n = *reinterpret_cast<const uint32_t*>(request->descriptor + 4);
    auto* reply = reinterpret_cast<char*>(request->reply);
    for (uint32_t i = 0; i < n; ++i)
        reply[i] = text[n - 1 - i];
    request->dialog.length = uint16_t(n);
    request->dialog.button = 1;
    // Taking the window with exchange(0) uses it up, so a single request posts the message even
    // when several are served.
    if (gw::Window w = g_poke_window.exchange(0))
        gw::post_message(w, gw::kMsgUser + 7, 0, 0);   // arrives at the requester before the reply
}

// Passed by address and read by byte offset, so the order and sizes of the fields must stay as
// they are.
struct Descriptor {
    uint8_t kind = 2, type = 8, offset = 0, flags = 0;
    uint32_t length = 0;
};

// One DISPLAY-with-reply request; answers whether the reply was this request's own.
bool ask(const std::string& text) {
    TerminalRequest request{};
    Descriptor td, rd;
    td.length = uint32_t(text.size());
    char reply[64] = {};
    rd.length = sizeof reply;
    request.flags = kRequestReplyWanted;
    request.text = reinterpret_cast<uint32_t>(text.data());
    request.descriptor = reinterpret_cast<uint32_t>(&td);
    request.reply = reinterpret_cast<uint32_t>(reply);
    request.reply_descriptor = reinterpret_cast<uint32_t>(&rd);
    KVABWDIR(kDirDisplayDialog, &request, 0);
    std::string expected(text.rbegin(), text.rend());
    // The reply is measured by the returned length, not by a terminator. The two waiting fields
    // must also be zero again once the call has returned.
    return request.dialog.button == 1 && std::string(reply, request.dialog.length) == expected &&
           request.wait_state == 0 && request.reply_window == 0;
}

// Counts the pokes dispatched to the test's window; the test resets it before its request.
uint32_t g_pokes = 0;
uint32_t poke_procedure(gw::Window w, uint32_t m, uint32_t p1, uint32_t p2) {
    if (m == gw::kMsgUser + 7) {
        ++g_pokes;
        return 0;
    }
    return gw::default_window_procedure(w, m, p1, p2);
}

TEST(DirectorRequests, FourThreadsOfBothKindsEachServedOnTheirOwnReply) {
    director();
    director_test::redirect_dialog(reversing_dialog);
    // Taken after director(), so whatever that call creates is in both counts.
    Leftovers before = Leftovers::now();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            // Threads 2 and 3 are windowed: they have a queue and wait by dispatching it.
            gw::Anchor anchor = 0;
            gw::Queue queue = 0;
            if (t >= 2) {
                anchor = gw::initialize_anchor();
                gw::create_queue(anchor, &queue);
            }
            for (int k = 0; k < 100; ++k) {
                char text[32];
                // Thread and request number make each text unique, so a reply meant for another
                // request cannot pass the comparison in ask().
                std::snprintf(text, sizeof text, "thread %d request %d", t, k);
                good += ask(text);
            }
            if (queue) {
                gw::destroy_queue(queue);
                gw::terminate_anchor(anchor);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Four threads with 100 requests each; ask() adds 1 for each reply that was the request's own.
    EXPECT_EQ(good, 400);
    Leftovers after = Leftovers::now();
    EXPECT_EQ(after.semaphores, 0);
    EXPECT_EQ(after.counts.windows, before.counts.windows);
    EXPECT_EQ(after.counts.queues, before.counts.queues);
    EXPECT_EQ(after.counts.anchors, before.counts.anchors);
    // The routine is global to the test program. Left in place, it would answer the dialogs of
    // later tests, among them the one that expects a cancelled dialog.
    director_test::redirect_dialog(nullptr);
}

TEST(DirectorRequests, AWindowedRequesterKeepsServingItsOwnWindows) {
    director();
    director_test::redirect_dialog(reversing_dialog);
    gw::Anchor anchor = gw::initialize_anchor();
    gw::Queue queue;
    ASSERT_EQ(gw::create_queue(anchor, &queue), gw::kOk);
    gw::register_class(anchor, "test.poke", poke_procedure, 0, 0);
    gw::Window mine = gw::create_window(gw::kObjectParent, "test.poke", "", 0, 0, 0, 0, 0, 0, 0, nullptr);
    g_pokes = 0;
    // Set before the request, since the dialog routine picks the window up while serving it.
    g_poke_window = mine;
    EXPECT_TRUE(ask("windowed"));
    // The message was posted before the reply, and nothing here dispatches the queue after ask(),
    // so a count of 1 means it was served during the wait.
    EXPECT_EQ(g_pokes, 1u);
    // A thread without a queue of its own is left without one.
    gw::destroy_queue(queue);
    gw::terminate_anchor(anchor);
    std::thread([] {
        EXPECT_TRUE(ask("plain"));
        EXPECT_EQ(gw::current_queue(), 0u);
        EXPECT_EQ(gw::current_anchor(), 0u);
    }).join();
    director_test::redirect_dialog(nullptr);
}

TEST(DirectorRequests, WithoutADialogRoutineTheDialogIsCancelled) {
    director();
    TerminalRequest request{};
    KVABWDIR(kDirDisplayDialog, &request, 0);
    // The request started zeroed, so button 2 shows that the dialog routine ran and cancelled.
    EXPECT_EQ(request.dialog.button, 2);
    EXPECT_EQ(request.dialog.length, 0);
}

// Atomic because the hook writes these on the director thread while the test reads them from its
// own.
std::atomic<uint32_t> g_hook_args[5];
uint32_t first_hook(uint32_t w, uint32_t m, uint32_t p1, uint32_t p2) {
    g_hook_args[0] = 1;
    g_hook_args[1] = w;
    g_hook_args[2] = m;
    g_hook_args[3] = p1;
    g_hook_args[4] = p2;
    return 0x1234;
}
uint32_t second_hook(uint32_t, uint32_t, uint32_t, uint32_t) { return 0x5678; }

// The second install does not displace the first hook, and a removal naming the second leaves the
// first in place. The answer 0x1234 rather than 0x5678 shows both.
TEST(DirectorRequests, HooksFirstOneWinsAndUnknownMessagesReachIt) {
    DirectorFields& f = director();
    gw::Window dir = f.window;
    ASSERT_NE(dir, 0u);
    gw::post_message(dir, kDirInstallHook, reinterpret_cast<uint32_t>(first_hook), 0);
    gw::post_message(dir, kDirInstallHook, reinterpret_cast<uint32_t>(second_hook), 0);
    gw::post_message(dir, kDirRemoveHook, reinterpret_cast<uint32_t>(second_hook), 0);
    // Sent messages overtake posted ones: let the posts be served first.
    ASSERT_TRUE(gw::model::wait_idle(dir));
    EXPECT_EQ(gw::send_message(dir, 0x1777, 11, 22), 0x1234u);
    EXPECT_EQ(g_hook_args[1], dir);
    EXPECT_EQ(g_hook_args[2], 0x1777u);
    EXPECT_EQ(g_hook_args[3], 11u);
    EXPECT_EQ(g_hook_args[4], 22u);
    EXPECT_EQ(f.hook_procedure, reinterpret_cast<void*>(first_hook));
    gw::post_message(dir, kDirRemoveHook, reinterpret_cast<uint32_t>(first_hook), 0);
    ASSERT_TRUE(gw::model::wait_idle(dir));
    EXPECT_EQ(gw::send_message(dir, 0x1777, 0, 0), 0u);   // the default procedure's answer
    EXPECT_EQ(f.hook_procedure, nullptr);
}

TEST(DirectorRequests, WithoutADirectorNothingWaits) {
    DirectorFields& f = director();
    gw::Window saved = f.window;
    // A zero window stands for a process without a director. The fields are shared with the other
    // tests, so the saved handle must be put back; the checks in between are EXPECTs, which do not
    // leave the test early.
    f.window = 0;
    Leftovers before = Leftovers::now();
    TerminalRequest request{};
    // Neither 1 nor 2, the values the dialog routines set, so a 9 afterwards shows that no dialog
    // answered.
    request.dialog.button = 9;
    KVABWDIR(kDirDisplayDialog, &request, 0);
    EXPECT_EQ(request.dialog.button, 9);   // what the requester set stays
    Leftovers after = Leftovers::now();
    EXPECT_EQ(after.semaphores, 0);
    EXPECT_EQ(after.counts.queues, before.counts.queues);
    f.window = saved;
}

}  // namespace
