// The terminal window through the director: the line ring, the rows it paints, scrolling and
// its clamps, repainting after an invalidation, the font choice, hiding on close, closing.
#include <cstdio>
#include <string>
#include <vector>

#include "director_support.h"
#include "glasswork/graphics.h"
#include "plrt/io/terminal_window.h"

namespace {

namespace gw = glasswork;
namespace model = glasswork::model;
using director_test::director;

struct Descriptor {
    uint8_t kind = 2, type = 8, offset = 0, flags = 0;
    uint32_t length = 0;
};

// A terminal file's side: its ring, its window, its lines.
struct Terminal {
    std::vector<uint32_t> block;
    LineRing* ring;
    gw::Window frame = 0, client = 0;
    Terminal(int capacity, int width, const char* name) {
        block.assign(line_ring_bytes(capacity, width) / 4 + 1, 0);
        ring = reinterpret_cast<LineRing*>(block.data());
        line_ring_init(ring, capacity, width);
        std::vector<uint8_t> declared(2 + std::strlen(name));
        uint16_t n = uint16_t(std::strlen(name));
        std::memcpy(declared.data(), &n, 2);
        std::memcpy(declared.data() + 2, name, n);
        TerminalRequest request{};
        request.kind = 1;
        request.descriptor = reinterpret_cast<uint32_t>(declared.data());
        request.reply = reinterpret_cast<uint32_t>(ring);
        KVABWDIR(kDirCreateTerminal, &request, 0);
        EXPECT_EQ(request.reply_descriptor, 0u);
        frame = request.frame;
        client = request.terminal_window;
    }
    ~Terminal() {
        if (!gw::window_exists(client))
            return;
        TerminalRequest request{};
        request.terminal_window = client;
        KVABWDIR(kDirCloseTerminal, &request, 0);
    }
    void line(const std::string& text) {
        TerminalRequest request{};
        Descriptor d;
        d.length = uint32_t(text.size());
        request.kind = 1;
        request.text = reinterpret_cast<uint32_t>(text.data());
        request.descriptor = reinterpret_cast<uint32_t>(&d);
        KVABWDIR(kDirAddLine, &request, client);
    }
    gw::Window bar(uint32_t id) const { return gw::window_from_id(frame, id); }
    void settle() const { ASSERT_TRUE(model::wait_idle(client)); }
    // What a row shows: drawn from one cell in, so the first column stays blank.
    std::string row(int r) const {
        std::string t = model::row_text(client, r);
        return t.empty() ? t : t.substr(1);
    }
};

std::string numbered(int n) { return "line " + std::to_string(n); }

TEST(TerminalWindow, ThreeHundredLinesInto256SlotsScrollAndRepaint) {
    director();
    model::Counts before = model::counts();
    {
        Terminal t(256, 120, "SYSPRINT");
        ASSERT_NE(t.client, 0u);
        EXPECT_EQ(model::window_text(t.frame), "SYSPRINT");
        EXPECT_TRUE(gw::is_window_visible(t.frame));
        // The font: the 10-point bitmap Courier, not the outline one listed first.
        EXPECT_EQ(t.ring->font_selected, 1);
        EXPECT_EQ(t.ring->cell_width, 8);
        EXPECT_EQ(t.ring->cell_height, 13);
        EXPECT_EQ(std::string(t.ring->face_name, 8), "Courier ");
        const int rows = gw::kShellClientHeight / 13;
        EXPECT_EQ(t.ring->visible_rows, rows);

        for (int n = 1; n <= 300; ++n)
            t.line(numbered(n));
        t.settle();
        EXPECT_EQ(t.ring->in_use, 256);
        EXPECT_EQ(t.ring->oldest_index, 44);
        // Lines 45 to 300 are kept; the first visible one is the oldest kept.
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(t.row(r), numbered(45 + r)) << "row " << r;
        model::ScrollBar vs = model::scroll_bar(t.bar(gw::kFrameIdVertScroll));
        EXPECT_EQ(vs.last, 256 - rows);
        EXPECT_EQ(vs.position, 0);
        EXPECT_TRUE(vs.enabled);
        EXPECT_EQ(vs.total, 256);

        // A page down moves by visible rows - 1; the slider beyond the end clamps to the end,
        // and so does another page down there.
        model::user_scroll(t.bar(gw::kFrameIdVertScroll), gw::kScrollPageDown);
        t.settle();
        EXPECT_EQ(t.ring->vertical_position, rows - 1);
        EXPECT_EQ(t.row(0), numbered(45 + rows - 1));
        EXPECT_EQ(t.row(rows - 1), numbered(45 + 2 * rows - 2));
        model::user_scroll(t.bar(gw::kFrameIdVertScroll), gw::kScrollSliderPosition, 1000);
        model::user_key(t.client, gw::kVkPageDown);
        t.settle();
        EXPECT_EQ(t.ring->vertical_position, 256 - rows);
        EXPECT_EQ(model::scroll_bar(t.bar(gw::kFrameIdVertScroll)).position, 256 - rows);
        EXPECT_EQ(t.row(rows - 1), numbered(300));
        model::user_key(t.client, gw::kVkUp);
        t.settle();
        EXPECT_EQ(t.row(rows - 1), numbered(299));

        // An invalidation repaints the same rows.
        std::vector<std::string> shown = model::rows(t.client);
        uint32_t paints = model::paint_count(t.client);
        gw::invalidate(t.client, nullptr, false);
        t.settle();
        EXPECT_GT(model::paint_count(t.client), paints);
        EXPECT_EQ(model::rows(t.client), shown);
    }
    model::Counts after = model::counts();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.presentation_spaces, before.presentation_spaces);
}

TEST(TerminalWindow, SlotsCutLongLinesAndEmptyLinesMeasureNothing) {
    director();
    Terminal t(8, 10, "OUT");
    t.line("abcdefghijklmnop");
    t.line("");
    t.line("xy");
    t.settle();
    LineSlot* first = line_ring_slot(t.ring, 1);
    EXPECT_EQ(first->length, 10);
    EXPECT_EQ(first->pels, 8 + 9 * 8);   // where the tenth character starts, drawn from 8
    EXPECT_EQ(std::string(line_ring_slot(t.ring, 2)->text, 10), std::string(10, ' '));
    EXPECT_EQ(line_ring_slot(t.ring, 2)->pels, 0);
    EXPECT_EQ(t.ring->longest, 80);
    EXPECT_EQ(t.row(0), "abcdefghij");
    EXPECT_EQ(t.row(1), "");
    EXPECT_EQ(t.row(2), "xy");
    // Everything fits: both bars are disabled at position 0.
    for (uint32_t id : {gw::kFrameIdVertScroll, gw::kFrameIdHorzScroll}) {
        model::ScrollBar b = model::scroll_bar(t.bar(id));
        EXPECT_FALSE(b.enabled) << id;
        EXPECT_EQ(b.position, 0) << id;
    }
}

TEST(TerminalWindow, PageUpStepsWithFewVisibleRows) {
    director();
    Terminal t(16, 20, "PAGES");
    for (int n = 1; n <= 8; ++n)
        t.line(numbered(n));
    struct Case {
        int rows, from, expected;
    } cases[] = {{2, 6, 5}, {1, 7, 6}, {3, 5, 3}};
    for (const Case& c : cases) {
        model::user_resize(t.frame, gw::kShellClientWidth, c.rows * 13);
        model::user_scroll(t.bar(gw::kFrameIdVertScroll), gw::kScrollSliderPosition, int16_t(c.from));
        model::user_scroll(t.bar(gw::kFrameIdVertScroll), gw::kScrollPageUp);
        t.settle();
        EXPECT_EQ(t.ring->vertical_position, c.expected) << c.rows << " rows";
        EXPECT_EQ(t.row(0), numbered(c.expected + 1)) << c.rows << " rows";
    }
    // Horizontal: a line wider than the window can be scrolled to its end and a cell beyond.
    model::user_resize(t.frame, 10 * 8, 13 * 8);
    t.line(std::string(20, 'w') + "");
    t.settle();
    int hmax = t.ring->horizontal_maximum;
    EXPECT_EQ(hmax, 8 + 19 * 8 - 80);
    model::user_scroll(t.bar(gw::kFrameIdHorzScroll), gw::kScrollSliderPosition, 500);
    t.settle();
    EXPECT_EQ(t.ring->horizontal_position, hmax + 8);
}

TEST(TerminalWindow, AUsersCloseHidesAndTheRingGoesOn) {
    director();
    Terminal t(4, 20, "HIDDEN");
    t.line("one");
    model::user_close(t.frame);
    t.settle();
    EXPECT_TRUE(gw::window_exists(t.frame));
    EXPECT_FALSE(gw::is_window_visible(t.frame));
    t.line("two");
    EXPECT_EQ(t.ring->in_use, 2);
    TerminalRequest request{};
    request.terminal_window = t.client;
    KVABWDIR(kDirCloseTerminal, &request, 0);
    EXPECT_FALSE(gw::window_exists(t.frame));
    EXPECT_FALSE(gw::window_exists(t.client));
}

}  // namespace
