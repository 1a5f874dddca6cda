// The library's own dialogs on the director thread (requests 0x1001 and 0x1002), driven through
// KVABWDIR from another thread and answered by the window manager's script: the information
// dialog with only OK, the input dialog with its entry field, a reply cut to the buffer's
// capacity, a host reply, the echo of a typed line, and a text of 32767 characters, whose
// template the director builds on its small stack's behalf in heap storage.
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "director_support.h"
#include "glasswork/dialog.h"
#include "io/terminal_window.h"
#include "rt/descriptors.h"
#include "rt/file.h"

namespace {

namespace gw = glasswork;
namespace model = glasswork::model;
using director_test::director;
using director_test::Leftovers;

struct Descriptor {
    uint8_t kind = 2, type = 2, offset = 0, flags = 0;
    uint32_t length = 0;
};

struct Answer {
    uint16_t button, length;
    std::string reply;
};

// One dialog request from a thread of its own (without a message queue, as a PL/I task's).
Answer request_dialog(uint32_t message, const std::string* text, uint32_t capacity, uint8_t reply_flags = 0,
                      uint32_t p2 = 0) {
    Answer a{};
    std::thread([&] {
        TerminalRequest request{};
        Descriptor td, rd;
        std::string reply(capacity + 8, '#');
        if (text) {
            td.length = uint32_t(text->size());
            request.text = reinterpret_cast<uint32_t>(text->data());
            request.descriptor = reinterpret_cast<uint32_t>(&td);
        }
        if (capacity) {
            rd.length = capacity;
            rd.flags = reply_flags;
            request.flags = kRequestReplyWanted;
            request.reply = reinterpret_cast<uint32_t>(reply.data());
            request.reply_descriptor = reinterpret_cast<uint32_t>(&rd);
        }
        KVABWDIR(message, &request, p2);
        a = {request.dialog.button, request.dialog.length, reply};
    }).join();
    return a;
}

std::string control_text(const model::DialogRecord& d, uint16_t id) {
    for (const auto& c : d.controls)
        if (c.id == id)
            return c.text;
    return "(none)";
}

class DirectorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        director();
        model::clear_dialogs();
        model::clear_script();
    }
};

TEST_F(DirectorDialog, InformationAndInputDialogsShowTheirControls) {
    Leftovers before = Leftovers::now();
    const std::string hello = "Hello";
    model::script_answer(gw::kDidOk);
    Answer shown = request_dialog(kDirDisplayDialog, &hello, 0);
    model::script_answer(gw::kDidOk, "Ada");
    Answer typed = request_dialog(kDirDisplayDialog, nullptr, 20);
    model::script_answer(gw::kDidCancel, "ignored");
    Answer cancelled = request_dialog(kDirDisplayDialog, &hello, 20);
    // Closing the dialog from its frame is CANCEL too.
    model::script_answer(model::kAnswerClose, "ignored");
    Answer closed = request_dialog(kDirDisplayDialog, &hello, 20);

    EXPECT_EQ(shown.button, 1);
    EXPECT_EQ(typed.button, 1);
    EXPECT_EQ(typed.length, 3);
    EXPECT_EQ(typed.reply.substr(0, 4), "Ada#");   // nothing written past the reply
    EXPECT_EQ(cancelled.button, 2);
    EXPECT_EQ(closed.button, 2);

    auto dialogs = model::dialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    // Without a reply buffer: the information icon, the text and only OK. With one: the
    // question icon, the default prompt when there is no text, the entry field and CANCEL.
    struct Control {
        uint16_t kind, id;
        std::string text;
    };
    const std::vector<Control> information = {{gw::kControlIcon, 0x102, "11"}, {gw::kControlStatic, 0x103, "Hello"},
                                              {gw::kControlButton, 1, "OK"}};
    const std::vector<Control> input = {{gw::kControlIcon, 0x102, "12"},
                                        {gw::kControlStatic, 0x103, "Please provide program input"},
                                        {gw::kControlEntry, 0x104, ""},
                                        {gw::kControlButton, 1, "OK"},
                                        {gw::kControlButton, 2, "CANCEL"}};
    const std::pair<std::string, const std::vector<Control>*> expected[] = {
        {"Program Information Display", &information}, {"Program Information Request", &input}};
    for (int i = 0; i < 2; ++i) {
        const model::DialogRecord& d = dialogs[size_t(i)];
        EXPECT_EQ(d.title, expected[i].first);
        ASSERT_EQ(d.controls.size(), expected[i].second->size()) << d.title;
        for (size_t k = 0; k < d.controls.size(); ++k) {
            const Control& c = (*expected[i].second)[k];
            EXPECT_EQ(d.controls[k].kind, c.kind) << d.title << " control " << k;
            EXPECT_EQ(d.controls[k].id, c.id) << d.title << " control " << k;
            EXPECT_EQ(d.controls[k].text, c.text) << d.title << " control " << k;
        }
    }
    EXPECT_EQ(dialogs[1].entry_text, "Ada");
    EXPECT_TRUE(dialogs[2].ended);
    EXPECT_EQ(dialogs[3].result, 2u);

    // Nothing of a dialog is left behind on the director.
    Leftovers after = Leftovers::now();
    EXPECT_EQ(after.counts.windows, before.counts.windows);
    EXPECT_EQ(after.counts.presentation_spaces, before.counts.presentation_spaces);
    EXPECT_EQ(after.semaphores, before.semaphores);
}

TEST_F(DirectorDialog, ReplyIsCutToTheCapacityAndAHostReplyConverted) {
    model::script_answer(gw::kDidOk, "ABCDEFGHIJKLMNO");
    Answer cut = request_dialog(kDirDisplayDialog, nullptr, 10);
    EXPECT_EQ(cut.length, 10);
    EXPECT_EQ(cut.reply.substr(0, 11), "ABCDEFGHIJ#");

    model::script_answer(gw::kDidOk, "Ok 1");
    Answer host = request_dialog(kDirDisplayDialog, nullptr, 10, kStrHost);
    EXPECT_EQ(host.length, 4);
    EXPECT_EQ(host.reply.substr(0, 5), std::string("\xD6\x92\x40\xF1#", 5));   // cp037
}

// A text as long as a descriptor of CHARACTER data holds, on the director thread's 32 KB stack:
// the dialog shows all of it, and the director goes on serving.
TEST_F(DirectorDialog, TextOf32767CharactersIsShownWhole) {
    std::string text(32767, 'x');
    text.front() = '<';
    text.back() = '>';
    for (int round = 0; round < 3; ++round) {
        model::script_answer(gw::kDidOk, "y");
        Answer a = request_dialog(kDirDisplayDialog, &text, 80);
        EXPECT_EQ(a.button, 1);
        EXPECT_EQ(a.length, 1);
    }
    auto dialogs = model::dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(control_text(dialogs[2], 0x103), text);
    // A descriptor that claims more is shown up to that length.
    std::string longer(40000, 'z');
    model::script_answer(gw::kDidOk);
    request_dialog(kDirDisplayDialog, &longer, 0);
    EXPECT_EQ(control_text(model::dialogs().back(), 0x103).size(), 32767u);
}

// The program-input dialog of a terminal file echoes the typed line into the file's window;
// a cancelled one does not.
TEST_F(DirectorDialog, InputLineIsEchoedIntoTheTerminalWindow) {
    std::string title = "SYSIN";
    auto* file_name = static_cast<FileName*>(std::malloc(2 + title.size()));
    file_name->length = int16_t(title.size());
    std::memcpy(file_name->text, title.data(), title.size());
    std::vector<uint8_t> ring_storage(line_ring_bytes(16, 40));
    auto* ring = reinterpret_cast<LineRing*>(ring_storage.data());
    line_ring_init(ring, 16, 40);
    TerminalRequest create{};
    create.kind = 1;
    create.descriptor = reinterpret_cast<uint32_t>(file_name);
    create.reply = reinterpret_cast<uint32_t>(ring);
    std::thread([&] { KVABWDIR(kDirCreateTerminal, &create, 0); }).join();
    ASSERT_EQ(create.reply_descriptor, 0u);
    const gw::Window client = create.terminal_window;

    model::script_answer(gw::kDidOk, "1 2");
    EXPECT_EQ(request_dialog(kDirInputDialog, nullptr, 40, 0, client).length, 3);
    model::script_answer(gw::kDidCancel, "3 4");
    EXPECT_EQ(request_dialog(kDirInputDialog, nullptr, 40, 0, client).button, 2);
    model::wait_idle(client);
    EXPECT_EQ(ring->in_use, 1);
    EXPECT_EQ(std::string(ring->oldest->text, size_t(ring->oldest->length)), "1 2");

    TerminalRequest close{};
    close.terminal_window = client;
    std::thread([&] { KVABWDIR(kDirCloseTerminal, &close, 0); }).join();
    EXPECT_FALSE(gw::window_exists(client));
    std::free(file_name);
}

}  // namespace
