// The message window of a Glasswork program: the text buffer that any thread adds to, the
// window thread that shows it, the window procedure with its scrolling, colours, fonts and
// printing, and the start of a new window thread after the window was closed. The details
// window of a message box (_ZAR2MCUA) shows its text with the same buffer rules, fonts,
// scrolling and colours: its text client's procedure is _ZA2CUAPC, over a text buffer and view
// of its own.
#include "gwindows/message_window.h"

#include <cstring>

#include "glasswork/dialog.h"
#include "glasswork/glasswork.h"
#include "glasswork/graphics.h"
#include "gwindows/shared.h"
#include "internal.h"
#include "process/platform_view.h"
#include "rbcore/services.h"
#include "velmar/devices.h"
#include "velmar/message.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace gw = glasswork;

namespace {

// Collects the program's output lines in a growing buffer and shows them in a window run by a
// thread of its own. zar2_gw_line stores the text first, then either tells the living window to
// repaint or starts a window thread, whose first paint shows what is stored. The buffer's lock
// guards text and tables, while ownership of g_alive_lock tells other threads that the window is
// up. Closing the window keeps the text, so a later window shows it again. The details window uses
// the same text procedure on a separate buffer, on the caller's thread.
constexpr const char* kWindowClass = "GW_VOK";
// The text area grows by kGrowText bytes or by the length of the new text, whichever is larger;
// the line tables grow by kFirstLines entries or by the number needed.
constexpr uint32_t kFirstTextBytes = 65536, kFirstLines = 1000, kGrowText = 8192;
// How often a starting or ending window thread is looked at.
constexpr uint32_t kPollMs = 20;

// Header and text share one storage block of offsetof(text) + capacity bytes. next equals text +
// used, and the text has no terminator.
struct TextArea {
    uint32_t capacity;
    uint32_t used;
    char* next;
    char text[1];
};

// Each pointer leads into the current TextArea, so replacing that area means moving the pointers
// too. longest counts line-end characters and does not shrink.
struct LineTable {
    uint32_t count;
    uint32_t capacity;
    uint32_t longest;
    char* lines[1];
};

// A text buffer: the text area, the line table and the line lengths, under the window-data lock.
struct TextBuffer {
    TextArea* text = nullptr;
    LineTable* lines = nullptr;
    // Runs parallel to lines->lines: entry n is the length of line n with its line end. Both
    // tables must be replaced together.
    uint32_t* lengths = nullptr;
    velmar::MutexHandle lock = nullptr;
};

// Window state (window thread only, under the window-data lock where it meets the buffer).
struct View {
    gw::PresentationSpace ps;
    uint32_t vertical_bar, horizontal_bar;
    int32_t font;                    // logical font id selected (1 8-point, 2 10-point, 3 12-point)
    // Zero-based line and column at the top left of the window; update_ranges and scroll keep them
    // within the scroll range.
    int32_t first_line, first_column;
    int32_t visible_lines, visible_columns;
    int32_t cell_height, cell_width, descender;
    int32_t width, height;
    int32_t text_colour, background;
    uint32_t lines_shown;            // line count at the last paint
};

// A window that shows a text buffer.
struct TextWindow {
    TextBuffer* buffer;
    View view;
    gw::Anchor anchor;
};

// Non-null means that the message text and g_alive_lock exist as well, because make_buffer sets it
// last.
MessageWindowRecord* g_record = nullptr;
TextBuffer g_message_text;
// The window thread owns this from the creation of its window to the end of its message loop. It
// signals life and guards no data.
velmar::MutexHandle g_alive_lock = nullptr;
TextWindow g_message{&g_message_text, {}, 0};

// Failure is reported as null, whatever the feedback was.
void* get_storage(uint32_t bytes) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapLibrary, int32_t(bytes), &p, 0, &fc);
    return fc.is_success() ? p : nullptr;
}

// Accepts null, which lets the failure paths release a partly obtained set without testing each
// pointer. The caller's own pointer is not cleared.
void free_storage(void* p) {
    ConditionToken fc;
    if (p)
        ZARFRST(&p, &fc);
}

// An empty text buffer with its lock; false when storage is missing.
bool make_text(TextBuffer& b) {
    auto* text = static_cast<TextArea*>(get_storage(offsetof(TextArea, text) + kFirstTextBytes));
    auto* lines = static_cast<LineTable*>(get_storage(offsetof(LineTable, lines) + kFirstLines * sizeof(char*)));
    auto* lengths = static_cast<uint32_t*>(get_storage(kFirstLines * 4));
    // The buffer is filled in only when all three blocks were obtained; until then b keeps its
    // former values.
    if (!text || !lines || !lengths) {
        free_storage(text);
        free_storage(lines);
        free_storage(lengths);
        return false;
    }
    text->capacity = kFirstTextBytes;
    text->used = 0;
    text->next = text->text;
    lines->count = 0;
    lines->capacity = kFirstLines;
    lines->longest = 0;
    velmar::create_mutex(&b.lock, false);
    b.text = text;
    b.lines = lines;
    b.lengths = lengths;
    return true;
}

void free_text(TextBuffer& b) {
    free_storage(b.text);
    free_storage(b.lines);
    free_storage(b.lengths);
    if (b.lock)
        velmar::close_mutex(b.lock);
    // Back to the empty state, so a buffer can be made again and a second call finds nothing to
    // release.
    b = TextBuffer{};
}

// The first text makes the buffer, the locks and the record, once.
bool make_buffer() {
    if (g_record)
        return true;
    auto* record = static_cast<MessageWindowRecord*>(get_storage(sizeof(MessageWindowRecord)));
    // When the record is missing the text is not attempted, and a failed make_text has released
    // its own blocks, so the record is all that is left to free.
    if (!record || !make_text(g_message_text)) {
        free_storage(record);
        return false;
    }
    std::memset(record, 0, sizeof *record);
    velmar::create_mutex(&g_alive_lock, false);
    // Set last, since the test at the top takes a non-null record as proof that everything else is
    // there.
    g_record = record;
    return true;
}

// Adds the text under the window-data lock; false when storage is missing.
bool store_text(TextBuffer& b, const char* text, uint32_t length) {
    // Every line feed ends a line, and a last piece without one is a line of its own: the
    // tables are sized for line feeds + 1.
    uint32_t feeds = 0;
    for (uint32_t i = 0; i < length; ++i)
        feeds += text[i] == '\n';
    // An upper bound: "a\nb" needs 2 entries and fills 2, "a\n" reserves 2 and fills 1.
    uint32_t needed = feeds + 1;
    if (b.lines->count + needed > b.lines->capacity) {
        uint32_t grow = needed > kFirstLines ? needed : kFirstLines;
        uint32_t capacity = b.lines->capacity + grow;
        auto* lines = static_cast<LineTable*>(get_storage(offsetof(LineTable, lines) + capacity * sizeof(char*)));
        auto* lengths = static_cast<uint32_t*>(get_storage(capacity * 4));
        // Both new tables or neither: with one missing, the old pair stays in use and nothing is
        // lost.
        if (!lines || !lengths) {
            free_storage(lines);
            free_storage(lengths);
            return false;
        }
        // The copy includes the header, so count and longest come along; the new capacity has to
        // be set after it or it would be overwritten.
        std::memcpy(lines, b.lines, offsetof(LineTable, lines) + b.lines->count * sizeof(char*));
        std::memcpy(lengths, b.lengths, b.lines->count * 4);
        lines->capacity = capacity;
        free_storage(b.lines);
        free_storage(b.lengths);
        b.lines = lines;
        b.lengths = lengths;
    }
    // Comparing with the free space rather than adding to used avoids an overflow for a very large
    // length.
    if (length > b.text->capacity - b.text->used) {
        uint32_t capacity = b.text->capacity + (length > kGrowText ? length : kGrowText);
        auto* area = static_cast<TextArea*>(get_storage(offsetof(TextArea, text) + capacity));
        // Larger line tables may already be in place here; they hold the same lines, so the buffer
        // is still consistent.
        if (!area)
            return false;
        std::memcpy(area->text, b.text->text, b.text->used);
        area->capacity = capacity;
        area->used = b.text->used;
        area->next = area->text + area->used;
        // Each line keeps its offset in the new area. This reads the old area's address and must
        // therefore come before that area is freed.
        for (uint32_t n = 0; n < b.lines->count; ++n)
            b.lines->lines[n] = area->text + (b.lines->lines[n] - b.text->text);
        free_storage(b.text);
        b.text = area;
    }
    char* start = b.text->next;
    std::memcpy(start, text, length);
    b.text->next += length;
    b.text->used += length;
    uint32_t begin = 0;
    // The loop runs one step past the text to catch a last piece without a line feed. For "ab\ncd"
    // the feed at 2 ends a line of 3 characters, and i = 5 ends one of 2. After "ab\n" begin
    // equals length, so no empty line is added; an empty text adds none either.
    for (uint32_t i = 0; i <= length; ++i) {
        bool ends = i < length && text[i] == '\n';
        if (!ends && !(i == length && begin < length))
            continue;
        uint32_t n = (ends ? i + 1 : i) - begin;
        b.lines->lines[b.lines->count] = start + begin;
        b.lengths[b.lines->count] = n;
        ++b.lines->count;
        if (n > b.lines->longest)
            b.lines->longest = n;
        begin = i + 1;
    }
    return true;
}

// Asks who owns the lock without taking it, so the test does not block. Before make_buffer has
// created the lock the answer is false.
bool window_thread_alive() {
    velmar::MutexState s{};
    return g_alive_lock && velmar::query_mutex(g_alive_lock, &s) == velmar::kNoError && s.owner != 0;
}

bool calling_thread_ending() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    return tcb && (tcb->flags & kThreadTerminating);
}

// ---- the window ---------------------------------------------------------------------------

uint32_t line_length_shown(const TextBuffer& b, uint32_t n) {
    // Leaves the line end out of the drawing: "ab\r\n" and "ab\n" both give 2, a lone line feed
    // gives 0.
    uint32_t len = b.lengths[n];
    const char* p = b.lines->lines[n];
    if (len >= 2 && p[len - 2] == '\r' && p[len - 1] == '\n')
        return len - 2;
    if (len >= 1 && p[len - 1] == '\n')
        return len - 1;
    return len;
}

// Derives the visible size and the scroll limits from the window and cell size. A height of 200
// with cells of 16 shows 12 whole lines; with 30 lines stored the last permitted first line is 18.
// A cell size of zero gives zero visible lines instead of a division by zero.
void update_ranges(TextWindow& w) {
    View& v = w.view;
    const TextBuffer& b = *w.buffer;
    v.visible_lines = v.cell_height ? v.height / v.cell_height : 0;
    v.visible_columns = v.cell_width ? v.width / v.cell_width : 0;
    velmar::request_mutex(b.lock, velmar::kIndefiniteWait);
    int32_t vmax = int32_t(b.lines->count) - v.visible_lines;
    int32_t hmax = int32_t(b.lines->longest) - v.visible_columns;
    // The lock covers reading the counts alone, so no message is sent to a scroll bar while
    // writers wait.
    velmar::release_mutex(b.lock);
    if (vmax < 0)
        vmax = 0;
    if (hmax < 0)
        hmax = 0;
    // A taller window or smaller font lowers the limit, so the position is pulled back before the
    // bars are told of it.
    if (v.first_line > vmax)
        v.first_line = vmax;
    if (v.first_column > hmax)
        v.first_column = hmax;
    // The position goes in the first parameter and the limit in the high half of the second;
    // scroll reads the limit back from the high half in the same way.
    gw::send_message(v.vertical_bar, gw::kMsgScrollSetRange, uint32_t(v.first_line), uint32_t(vmax) << 16);
    gw::send_message(v.horizontal_bar, gw::kMsgScrollSetRange, uint32_t(v.first_column), uint32_t(hmax) << 16);
}

// Changes the cell size that the scroll limits depend on, so update_ranges has to follow. After
// creation the size message does that, after a menu choice the command does.
void select_font(TextWindow& w, int32_t id) {
    View& v = w.view;
    v.font = id;
    gw::select_font(v.ps, id);
    gw::FontMetrics m;
    gw::query_font_metrics(v.ps, &m);
    v.cell_height = m.max_baseline_extent;
    v.cell_width = m.em_increment;
    v.descender = m.max_descender;
}

void create_fonts(TextWindow& w, uint32_t window) {
    View& v = w.view;
    v.ps = gw::create_presentation_space(w.anchor, window);
    int32_t n = gw::count_public_fonts(v.ps, "Courier");
    // No matching fonts or no storage leaves metrics null; the search below is then skipped,
    // though the ids are still counted.
    auto* metrics = n > 0 ? static_cast<gw::FontMetrics*>(get_storage(uint32_t(n) * sizeof(gw::FontMetrics))) : nullptr;
    if (metrics)
        n = gw::query_public_fonts(v.ps, "Courier", metrics, n);
    // Tenths of a point: 8, 10 and 12 point.
    const uint16_t sizes[3] = {80, 100, 120};
    int32_t id = 1;
    for (uint16_t size : sizes) {
        for (int32_t i = 0; metrics && i < n; ++i) {
            const gw::FontMetrics& f = metrics[i];
            // Takes the first font of the exact size that is not an outline font and was made for
            // the display's resolution.
            if (f.nominal_point_size != size || (f.definition & gw::kFontOutline) ||
                f.x_device_resolution != gw::kDisplayResolution)
                continue;
            gw::FontAttributes fa{};
            fa.record_length = sizeof fa;
            fa.match = f.match;
            std::strcpy(fa.face_name, "Courier");
            fa.code_page = 850;
            gw::create_logical_font(v.ps, id, &fa);
            break;
        }
        // Counted even when no font was found, so that ids 1, 2 and 3 stay tied to the three sizes
        // and to the font commands.
        ++id;
    }
    free_storage(metrics);
    // The window starts with the 10-point font.
    select_font(w, 2);
}

void paint(TextWindow& w, uint32_t window) {
    View& v = w.view;
    const TextBuffer& b = *w.buffer;
    gw::Rect update;
    gw::PresentationSpace ps = gw::begin_paint(window, v.ps, &update);
    gw::Rect whole{0, 0, v.width, v.height};
    gw::fill_rect(ps, &whole, v.background);
    gw::set_colour(ps, v.text_colour);
    // Held while the rows are drawn, because store_text may replace the text area and the tables
    // on another thread.
    velmar::request_mutex(b.lock, velmar::kIndefiniteWait);
    // Rows are counted from the top, a partly visible last one included. The test of cell_height
    // is needed: with zero the row condition would not end the loop.
    for (int32_t row = 0; v.cell_height && row * v.cell_height < v.height; ++row) {
        uint32_t n = uint32_t(v.first_line + row);
        if (n >= b.lines->count)
            break;
        uint32_t len = line_length_shown(b, n);
        // Scrolled sideways past the end of this line; its row stays blank.
        if (uint32_t(v.first_column) >= len)
            continue;
        // Coordinates start at the bottom left, and the text is placed by its baseline. With
        // height 200, cell height 16 and descender 3 the first row is drawn at 200 - 16 + 3 = 187.
        gw::draw_text(ps, 0, v.height - (row + 1) * v.cell_height + v.descender, b.lines->lines[n] + v.first_column,
                      len - uint32_t(v.first_column));
    }
    // Tells the next kMsgWinNewText where the newly added lines begin.
    v.lines_shown = b.lines->count;
    velmar::release_mutex(b.lock);
    gw::end_paint(ps);
}

void scroll(TextWindow& w, uint32_t window, bool vertical, uint32_t p2) {
    View& v = w.view;
    uint16_t command = uint16_t(p2 >> 16);
    int32_t slider = int16_t(p2 & 0xFFFF);
    // A reference into the view, so the assignment further down moves the window for either
    // direction.
    int32_t& position = vertical ? v.first_line : v.first_column;
    int32_t page = vertical ? v.visible_lines : v.visible_columns;
    int32_t target = position;
    switch (command) {
    case gw::kScrollLineUp: target -= 1; break;
    case gw::kScrollLineDown: target += 1; break;
    case gw::kScrollPageUp: target -= page; break;
    case gw::kScrollPageDown: target += page; break;
    case gw::kScrollSliderTrack:
    case gw::kScrollSliderPosition: target = slider; break;
    default: return;
    }
    uint32_t range = gw::send_message(vertical ? v.vertical_bar : v.horizontal_bar, gw::kMsgScrollQueryRange, 0, 0);
    int32_t maximum = int16_t(range >> 16);
    if (target > maximum)
        target = maximum;
    if (target < 0)
        target = 0;
    // At either end of the range nothing is sent or repainted.
    if (target == position)
        return;
    position = target;
    gw::send_message(vertical ? v.vertical_bar : v.horizontal_bar, gw::kMsgScrollSetPosition, uint32_t(target), 0);
    gw::invalidate(window, nullptr, false);
}

void print(const TextBuffer& b, const char* device) {
    int handle = -1;
    if (velmar::open_printer(device, &handle) != velmar::kNoError)
        return;
    // Taken after the printer has opened, so a failed open leaves no lock behind. Threads that add
    // text wait until the whole buffer has been handed to the device.
    velmar::request_mutex(b.lock, velmar::kIndefiniteWait);
    velmar::put_message(handle, b.text->text, b.text->used);
    velmar::release_mutex(b.lock);
    velmar::close_device(handle);
}

void set_colour(int32_t& which, int32_t colour, uint32_t window) {
    if (which == colour)
        return;
    which = colour;
    gw::invalidate(window, nullptr, false);
}

void command(TextWindow& w, uint32_t window, uint32_t id) {
    View& v = w.view;
    switch (id) {
    // Ends the message loop; the thread that ran it then destroys the window itself.
    case kCmdExit: gw::post_queue_message(gw::current_queue(), gw::kMsgQuit, 0, 0); return;
    case kCmdTextBlue: set_colour(v.text_colour, gw::kColourBlue, window); return;
    case kCmdTextRed: set_colour(v.text_colour, gw::kColourRed, window); return;
    case kCmdTextGreen: set_colour(v.text_colour, gw::kColourGreen, window); return;
    case kCmdTextBlack: set_colour(v.text_colour, gw::kColourBlack, window); return;
    case kCmdBackBlue: set_colour(v.background, gw::kColourBlue, window); return;
    case kCmdBackRed: set_colour(v.background, gw::kColourRed, window); return;
    case kCmdBackGreen: set_colour(v.background, gw::kColourGreen, window); return;
    case kCmdBackWhite: set_colour(v.background, gw::kColourWhite, window); return;
    case kCmdFont8:
    case kCmdFont10:
    case kCmdFont12:
        // Relies on the three font commands having consecutive ids: kCmdFont10 gives 2, the font
        // id of the 10-point size.
        select_font(w, int32_t(id - kCmdFont8 + 1));
        update_ranges(w);
        gw::invalidate(window, nullptr, false);
        return;
    case kCmdPrint1: print(*w.buffer, "LPT1"); return;
    case kCmdPrint2: print(*w.buffer, "LPT2"); return;
    case kCmdPrint3: print(*w.buffer, "LPT3"); return;
    default: return;
    }
}

// What every text window does: its fonts, size, painting, scrolling, keys and commands.
uint32_t text_procedure(TextWindow& w, uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    View& v = w.view;
    switch (message) {
    case gw::kMsgCreate: {
        // The view is a global that outlives a window, so the values of an earlier one are cleared
        // before anything else is set.
        std::memset(&v, 0, sizeof v);
        v.text_colour = gw::kColourBlue;
        v.background = gw::kColourDefault;
        // The scroll bars belong to the frame, not to the client window that this procedure
        // serves.
        gw::Window frame = gw::query_parent(window);
        v.vertical_bar = gw::window_from_id(frame, gw::kFrameIdVertScroll);
        v.horizontal_bar = gw::window_from_id(frame, gw::kFrameIdHorzScroll);
        create_fonts(w, window);
        return 0;
    }
    case gw::kMsgSize:
        v.width = int32_t(p2 & 0xFFFF);
        v.height = int32_t(p2 >> 16);
        update_ranges(w);
        return 0;
    case gw::kMsgPaint:
        paint(w, window);
        return 0;
    case gw::kMsgVScroll:
        scroll(w, window, true, p2);
        return 0;
    case gw::kMsgHScroll:
        scroll(w, window, false, p2);
        return 0;
    case gw::kMsgChar: {
        uint16_t key = uint16_t(p2 >> 16);
        // Page keys scroll on the press and not on the release. The scroll command is shifted into
        // the high half because scroll expects it there.
        if ((p1 & gw::kKeyVirtual) && !(p1 & gw::kKeyUp) && (key == gw::kVkPageUp || key == gw::kVkPageDown))
            scroll(w, window, true, uint32_t(key == gw::kVkPageUp ? gw::kScrollPageUp : gw::kScrollPageDown) << 16);
        return 0;
    }
    case gw::kMsgCommand:
        command(w, window, p1 & 0xFFFF);
        return 0;
    case gw::kMsgClose:
        gw::post_queue_message(gw::current_queue(), gw::kMsgQuit, 0, 0);
        return 0;
    case gw::kMsgDestroy:
        // The presentation space came from create_fonts and lives as long as the window; each
        // paint reuses it.
        if (v.ps)
            gw::destroy_presentation_space(v.ps);
        v.ps = 0;
        return 0;
    default:
        return gw::default_window_procedure(window, message, p1, p2);
    }
}

uint32_t window_procedure(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    View& v = g_message.view;
    switch (message) {
    case kMsgWinNewText: {
        // From the last line shown before down to the bottom.
        int32_t row = int32_t(v.lines_shown) - v.first_line - 1;
        if (row < 0)
            row = 0;
        gw::Rect below{0, 0, v.width, v.height - row * v.cell_height};
        gw::invalidate(window, &below, false);
        update_ranges(g_message);
        gw::set_focus(window);
        return 0;
    }
    case kMsgWinPrompt:
        // The dialog runs here, on the window thread, and returns when the user has answered; the
        // requester learns of it by the request's event.
        zar2_gw_run_prompt(g_record->frame, reinterpret_cast<PromptRequest*>(p1));
        return 0;
    case kMsgWinDisableExit:
        gw::send_message(g_record->menu, gw::kMsgMenuEnableItem, kCmdExit, 0);
        return 0;
    default:
        return text_procedure(g_message, window, message, p1, p2);
    }
}

const char* program_file_name() {
    const char* path = zar2_platform_program_name();
    const char* name = path;
    for (const char* p = path; p && *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name ? name : "";
}

void* window_thread(void*) {
    gw::Anchor anchor = gw::initialize_anchor();
    gw::Queue queue = 0;
    // Without a queue the thread ends before any window exists, which ensure_window_thread notices
    // by the thread's end.
    if (gw::create_queue(anchor, &queue) != gw::kOk) {
        gw::terminate_anchor(anchor);
        return nullptr;
    }
    g_record->anchor = anchor;
    g_message.anchor = anchor;
    gw::register_class(anchor, kWindowClass, window_procedure, gw::kClassSizeRedraw, 0);
    gw::Window client = 0;
    gw::Window frame = gw::create_standard_frame(
        gw::kDesktop, gw::kStyleVisible,
        gw::kFrameTitleBar | gw::kFrameSystemMenu | gw::kFrameMenu | gw::kFrameSizeBorder | gw::kFrameMinButton |
            gw::kFrameMaxButton | gw::kFrameVertScroll | gw::kFrameHorzScroll | gw::kFrameShellPosition |
            gw::kFrameTaskList,
        kWindowClass, program_file_name(), 0, 255, &client);
    // Taking the lock announces the window as alive. The request does not wait: if the lock is
    // already owned, this thread skips the loop and removes its own frame.
    if (frame && velmar::request_mutex(g_alive_lock, velmar::kImmediateReturn) == velmar::kNoError) {
        g_record->frame = frame;
        g_record->client = client;
        g_record->menu = gw::window_from_id(frame, gw::kFrameIdMenu);
        gw::Message m;
        while (gw::get_message(anchor, &m))
            gw::dispatch_message(anchor, &m);
        // The handles are cleared while the lock is still held, so they are gone by the time the
        // window counts as closed.
        g_record->client = 0;
        g_record->frame = 0;
        g_record->menu = 0;
        velmar::release_mutex(g_alive_lock);
    }
    if (frame)
        gw::destroy_window(frame);
    gw::destroy_queue(queue);
    gw::terminate_anchor(anchor);
    // Cleared last: ensure_window_thread takes a non-zero anchor as a sign that the old thread is
    // still cleaning up.
    g_record->anchor = 0;
    return nullptr;
}

// Starts a window thread when none runs; the result is a _ZARCTVAL index.
int ensure_window_thread() {
    if (window_thread_alive())
        return ctv::kSuccess;
    // The previous window has closed but its thread has not finished. Starting another now would
    // let both write the same record and view.
    while (g_record->anchor)
        velmar::sleep_milliseconds(kPollMs);
    uint32_t id = 0, stack = 32768;
    ConditionToken fc;
    _ZAR2CRTH(window_thread, &id, &stack, nullptr, 0, &fc);
    if (!fc.is_success())
        return ctv::ZAR3452;
    // Waits until the new thread owns g_alive_lock or has ended. The wait for the thread is given
    // a copy of the id, so id itself keeps its value for the next round.
    while (!window_thread_alive()) {
        uint32_t ended = id;
        if (velmar::wait_thread(&ended, false) == velmar::kNoError)
            return ctv::ZAR3452;   // it ended without a window
        velmar::sleep_milliseconds(kPollMs);
    }
    return ctv::kSuccess;
}

// ---- the details window ------------------------------------------------------------------
//
// A frame (id 580) whose client (class GW_DETAILS: the message window's class name GW_VOK is
// taken by the message window's own procedure, and window classes are the process's) holds a
// child frame (class GW_SCR, id 579) with scroll bars, whose client shows the text (_ZA2CUAPC),
// and an OK push button (id 581) that ends the window. It runs its own message loop on the
// calling thread; one details window is shown at a time.

constexpr const char* kDetailsClass = "GW_DETAILS";
constexpr const char* kDetailsTextClass = "GW_SCR";
constexpr const char* kButtonClass = "GW_BUTTON";
constexpr uint32_t kDetailsFrameId = 580, kDetailsTextId = 579, kDetailsOkId = 581;

// Made for each details window and freed after it, unlike the message text, which is kept.
TextBuffer g_details_text;
TextWindow g_details{&g_details_text, {}, 0};
// Held by the caller for the whole life of a details window, which also gives it sole use of the
// details globals.
velmar::MutexHandle g_details_alive = nullptr;
gw::Window g_details_frame = 0, g_details_client = 0;

// A push button: its command goes to its owner.
uint32_t button_procedure(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    if (message == gw::kMsgCommand) {
        gw::Window owner = gw::query_owner(window);
        // The id in p1 is passed on unchanged, so the owner can tell which button was pressed.
        return owner ? gw::send_message(owner, gw::kMsgCommand, p1, gw::kCommandSourceButton) : 0;
    }
    return gw::default_window_procedure(window, message, p1, p2);
}

// Places the button and the text frame for the frame's size W x H, T the title bar's height.
void lay_out_details(gw::Window client) {
    // With a frame of 400 by 300 and a title bar of 20, the button is at (20, 15) and 100 by 30 in
    // size; the text frame starts at (20, 70) and is 360 wide. The height left for the text
    // excludes a fifth of the frame, two title bars and two borders.
    int w = 0, h = 0;
    gw::query_window_size(g_details_frame, &w, &h);
    const int t = gw::kTitleBarHeight;
    gw::set_window_position(gw::window_from_id(client, kDetailsOkId), w / 20, h / 10 - (3 * t) / 4, w / 4,
                            (3 * t) / 2);
    gw::set_window_position(gw::window_from_id(client, kDetailsTextId), w / 20, h / 10 + 2 * t, w - w / 10,
                            h - h / 5 - 2 * t - 2 * gw::kSizeBorderWidth);
}

uint32_t details_procedure(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case gw::kMsgCreate: {
        gw::Window text_client = 0;
        gw::create_standard_frame(window, gw::kStyleVisible, gw::kFrameVertScroll | gw::kFrameHorzScroll,
                                  kDetailsTextClass, "", 0, kDetailsTextId, &text_client);
        // Created with no size; lay_out_details places it once the frame's size can be queried.
        gw::create_window(window, kButtonClass, "OK", gw::kStyleVisible, 0, 0, 0, 0, window, kDetailsOkId, nullptr);
        return text_client ? 0 : 1;
    }
    case gw::kMsgSize:
        // During creation g_details_frame is still 0, because create_standard_frame has not
        // returned; run_details_window therefore does the first layout itself.
        if (g_details_frame)
            lay_out_details(window);
        return 0;
    case kMsgWinDetailsTitle:
        // zar2_gw_box_title brings a severity outside 0 to 4 into range.
        gw::set_window_text(g_details_frame, zar2_gw_box_title(int(p1)).c_str());
        return 0;
    case gw::kMsgCommand:
        if ((p1 & 0xFFFF) == kDetailsOkId)
            gw::post_queue_message(gw::current_queue(), gw::kMsgQuit, 0, 0);
        return 0;
    case gw::kMsgClose:
        gw::post_queue_message(gw::current_queue(), gw::kMsgQuit, 0, 0);
        return 0;
    default:
        return gw::default_window_procedure(window, message, p1, p2);
    }
}

}  // namespace

// Storage and thread-start failures are reported through result, with 0 returned; a non-zero
// return means that the message to the window could not be posted. The text is in the buffer by
// then.
uint32_t zar2_gw_line(const char* text, uint32_t length, const ConditionToken* token, ConditionToken* result) {
    *result = zar2_ctval(ctv::kSuccess);
    if (!make_buffer()) {
        *result = zar2_ctval(ctv::ZAR3451);
        return 0;
    }
    velmar::request_mutex(g_message_text.lock, velmar::kIndefiniteWait);
    bool stored = store_text(g_message_text, text, length);
    velmar::release_mutex(g_message_text.lock);
    if (!stored) {
        *result = zar2_ctval(ctv::ZAR3451);
        return 0;
    }
    // The message carries no text, since the window reads the buffer when it paints.
    if (window_thread_alive())
        return gw::post_message(g_record->client, kMsgWinNewText, 0, 0) ? 0u : uint32_t(gw::kErrorInvalidWindow);
    if (calling_thread_ending()) {
        uint32_t answer;
        zar2_gw_message_box(text, length, token ? token->severity() : 0, nullptr, &answer);
        return 0;
    }
    // No message is needed for a new window: its first paint shows the whole buffer, this text
    // included.
    int started = ensure_window_thread();
    if (started != ctv::kSuccess)
        *result = zar2_ctval(started);
    return 0;
}

// Hands the request to the window thread and returns without waiting for the answer. The request
// must stay valid until its event is posted; on the failure returns it is not posted by this code.
uint32_t zar2_gw_prompt(PromptRequest* request) {
    if (!make_buffer()) {
        request->result = kPromptNoStorage;
        return 0;
    }
    if (ensure_window_thread() != ctv::kSuccess)
        return gw::kErrorInvalidWindow;
    return gw::post_message(g_record->client, kMsgWinPrompt, reinterpret_cast<uint32_t>(request), 0)
               ? 0u
               : uint32_t(gw::kErrorInvalidWindow);
}

uint32_t zar2_gw_window_frame() { return g_record && window_thread_alive() ? g_record->frame : 0; }
uint32_t zar2_gw_window_client() { return g_record && window_thread_alive() ? g_record->client : 0; }
uint32_t zar2_gw_line_count() { return g_message_text.lines ? g_message_text.lines->count : 0; }
// Gives the stored length, line end included, and a pointer into the text area. The pointer is
// invalid once store_text has moved the text to a larger area. A line number out of range gives 0
// and leaves text unset.
uint32_t zar2_gw_line_text(uint32_t n, const char** text) {
    const TextBuffer& b = g_message_text;
    if (!b.lines || n >= b.lines->count)
        return 0;
    *text = b.lines->lines[n];
    return b.lengths[n];
}

// The details window on the calling thread, from its creation to the end of its message loop.
void run_details_window(int severity) {
    ThreadWindowing windowing;
    const gw::Anchor anchor = windowing.anchor();
    g_details.anchor = anchor;
    gw::register_class(anchor, kDetailsClass, details_procedure, gw::kClassSizeRedraw, 0);
    gw::register_class(anchor, kDetailsTextClass, _ZA2CUAPC, gw::kClassSizeRedraw, 0);
    gw::register_class(anchor, kButtonClass, button_procedure, 0, 0);
    gw::Window client = 0;
    g_details_frame = gw::create_standard_frame(
        gw::kDesktop, gw::kStyleVisible,
        gw::kFrameTitleBar | gw::kFrameSystemMenu | gw::kFrameSizeBorder | gw::kFrameMinButton | gw::kFrameMaxButton |
            gw::kFrameShellPosition,
        kDetailsClass, "", 0, kDetailsFrameId, &client);
    if (g_details_frame) {
        // The text client is two levels down: the child frame by its id, then that frame's own
        // client.
        g_details_client = gw::window_from_id(gw::window_from_id(client, kDetailsTextId), gw::kFrameIdClient);
        lay_out_details(client);
        gw::send_message(client, kMsgWinDetailsTitle, uint32_t(severity), 0);
        gw::Message m;
        while (gw::get_message(anchor, &m))
            gw::dispatch_message(anchor, &m);
        // Destroyed before the caller frees the buffer, which the text client reads when it
        // paints.
        gw::destroy_window(g_details_frame);
    }
    g_details_frame = 0;
    g_details_client = 0;
}

extern "C" uint32_t _ZA2CUAPC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    return text_procedure(g_details, window, message, p1, p2);
}

uint32_t zar2_gw_show_details(const char* text, uint32_t length, int severity, ConditionToken* result) {
    *result = zar2_ctval(ctv::kSuccess);
    if (!g_details_alive)
        velmar::create_mutex(&g_details_alive, false);
    // A second caller waits here until the first details window has been closed.
    velmar::request_mutex(g_details_alive, velmar::kIndefiniteWait);
    if (!make_text(g_details_text) || !store_text(g_details_text, text, length)) {
        // Covers both failures: make_text may have left nothing, or store_text may have failed on
        // a finished buffer.
        free_text(g_details_text);
        velmar::release_mutex(g_details_alive);
        *result = zar2_ctval(ctv::ZAR3804);
        return 0;
    }
    run_details_window(severity);
    free_text(g_details_text);
    velmar::release_mutex(g_details_alive);
    return 0;
}

uint32_t zar2_gw_details_frame() { return g_details_frame; }
uint32_t zar2_gw_details_client() { return g_details_client; }
