// The terminal window: creation on the director thread, its client's window procedure with
// the line ring, the font choice, scrolling and repainting, and hiding on a user's close.
#include "io/terminal_window.h"

#include <cstring>

#include "glasswork/glasswork.h"
#include "glasswork/graphics.h"
#include "io/director.h"
#include "rbcore/services.h"

namespace {

namespace gw = glasswork;

// Terminal settings in PLITRML (byte offsets of signed 16-bit words).
constexpr int kFacePosition = 18, kFontCodePage = 58, kFontPoints = 60, kForeground = 62, kBackground = 64;

// Offsets count bytes while the settings are 16-bit words, so offset 58 reads element 29. Without
// settings every value reads as 0, and 0 lies inside the colour range that MAKELOGICALFONT
// accepts.
int16_t setting(int byte_offset) {
    const int16_t* s = kvab_terminal_settings();
    return s ? s[byte_offset / 2] : 0;
}

// The face name: a text of a 2-byte length and its characters at a 1-based position.
void face_name(char out[9]) {
    // Clearing all nine bytes keeps the name terminated, since at most eight characters are copied
    // below. Missing settings or a length of zero or less leave it an empty string.
    std::memset(out, 0, 9);
    const int16_t* s = kvab_terminal_settings();
    if (!s)
        return;
    // Position 1 means the first byte of the settings block, hence the - 1. The length goes
    // through memcpy because the text may start at an odd address.
    const auto* text = reinterpret_cast<const uint8_t*>(s) + setting(kFacePosition) - 1;
    int16_t length;
    std::memcpy(&length, text, 2);
    if (length > 8)
        length = 8;
    if (length > 0)
        std::memcpy(out, text + 2, size_t(length));
}

TerminalRequest* g_creating = nullptr;   // the request whose window is being made

// The class is registered with 4 extra bytes per window, and kMsgCreate stores the ring's address
// there. Until then the word holds no ring, so most messages test for null.
LineRing* ring_of(uint32_t window) { return reinterpret_cast<LineRing*>(gw::query_window_word(window, 0)); }

// Looks for a public font of the requested face in two passes, one to count and one to fetch, and
// takes the first non-outline font of exactly the requested point size. font_selected becomes 1
// only if the logical font matches exactly; when no font is found, both font fields keep their
// values and MAKELOGICALFONT stays with the default font.
void CREATEREQUESTEDFONT(LineRing* ring) {
    gw::PresentationSpace ps = ring->presentation_space;
    char face[9];
    face_name(face);
    // The ring's copy of the name is eight characters padded with blanks and has no terminator.
    std::memset(ring->face_name, ' ', 8);
    std::memcpy(ring->face_name, face, std::strlen(face));
    int32_t n = gw::count_public_fonts(ps, face);
    if (n <= 0)
        return;
    void* block = nullptr;
    ConditionToken fc;
    _ZAR2GTST(0, n * int32_t(sizeof(gw::FontMetrics)), &block, 0, &fc);
    if (!fc.is_success() || !block)
        return;
    auto* metrics = static_cast<gw::FontMetrics*>(block);
    // The count is replaced by what the fetch returns, so the loop reads only entries that were
    // filled in.
    n = gw::query_public_fonts(ps, face, metrics, n);
    for (int32_t i = 0; i < n; ++i) {
        if (metrics[i].nominal_point_size != uint16_t(setting(kFontPoints)) ||
            (metrics[i].definition & gw::kFontOutline))
            continue;
        gw::FontAttributes fa{};
        fa.record_length = sizeof fa;
        fa.match = metrics[i].match;
        std::memcpy(fa.face_name, face, std::strlen(face));
        fa.code_page = uint16_t(setting(kFontCodePage));
        ring->font_match = int32_t(metrics[i].match);
        // Logical font number 1 is the one that MAKELOGICALFONT selects. The search ends here even
        // if the match is not exact.
        ring->font_selected = gw::create_logical_font(ps, 1, &fa) == gw::kFontExactMatch ? 1 : 0;
        break;
    }
    ZARFRST(&block, &fc);
}

// Makes the presentation space that the window keeps until kMsgDestroy. The font has to be
// selected before the metrics are queried, because the cell sizes that scrolling and painting
// divide by come from the current font.
void MAKELOGICALFONT(uint32_t window, LineRing* ring) {
    ring->presentation_space = gw::create_presentation_space(kvab_director_fields()->anchor, window);
    gw::PresentationSpace ps = ring->presentation_space;
    CREATEREQUESTEDFONT(ring);
    if (ring->font_selected)
        gw::select_font(ps, 1);
    int16_t fg = setting(kForeground), bg = setting(kBackground);
    // A colour outside -3 to 15 is skipped and leaves the presentation space's default in force.
    if (fg >= -3 && fg <= 15)
        gw::set_colour(ps, fg);
    ring->background = 0;
    // Overpaint makes each character cell cover what lies under it. With a background out of
    // range, ring->background stays 0, which is what paint then fills with.
    if (bg >= -3 && bg <= 15) {
        gw::set_background_colour(ps, bg);
        gw::set_background_mix(ps, gw::kMixOverpaint);
        ring->background = bg;
    }
    gw::FontMetrics m;
    gw::query_font_metrics(ps, &m);
    ring->cell_width = m.em_increment;
    ring->cell_height = m.max_baseline_extent;
    ring->descender = m.max_descender;
}

// Recomputes the vertical range after a resize or a new line. With 100 lines in a window of 24
// rows the maximum is 76; when all lines fit it is 0, and the bar is disabled. A position beyond
// the new maximum is pulled back to it.
void ACTIVATEVSCROLL(LineRing* ring) {
    int32_t maximum = ring->in_use - ring->visible_rows;
    if (maximum < 0)
        maximum = 0;
    // The maximum travels in the upper half of a 32-bit message parameter, so only 16 bits of it
    // are kept.
    maximum &= 0xFFFF;
    ring->vertical_maximum = maximum;
    if (ring->vertical_position > maximum)
        ring->vertical_position = maximum;
    uint32_t bar = ring->vertical_bar;
    gw::send_message(bar, gw::kMsgScrollSetRange, uint32_t(ring->vertical_position), uint32_t(maximum) << 16);
    if (maximum > 0) {
        gw::send_message(bar, gw::kMsgScrollSetThumb,
                         (uint32_t(ring->visible_rows) & 0xFFFF) | uint32_t(ring->in_use) << 16, 0);
        ring->flags |= kRingVerticalActive;
    } else {
        // When everything fits, visible and total are the same number, so the thumb covers the
        // whole bar.
        gw::send_message(bar, gw::kMsgScrollSetThumb,
                         (uint32_t(ring->visible_rows) & 0xFFFF) | uint32_t(ring->visible_rows) << 16, 0);
        ring->flags &= uint8_t(~kRingVerticalActive);
    }
    gw::enable_window(bar, maximum > 0);
}

// Works like ACTIVATEVSCROLL but counts in pels: a longest line of 900 in a client 640 wide gives
// a maximum of 260.
void ACTIVATEHSCROLL(LineRing* ring) {
    int32_t maximum = ring->longest - ring->client_width;
    if (maximum < 0)
        maximum = 0;
    maximum &= 0xFFFF;
    ring->horizontal_maximum = maximum;
    if (ring->horizontal_position > maximum)
        ring->horizontal_position = maximum;
    uint32_t bar = ring->horizontal_bar;
    gw::send_message(bar, gw::kMsgScrollSetRange, uint32_t(ring->horizontal_position), uint32_t(maximum) << 16);
    uint32_t total = maximum > 0 ? uint32_t(ring->longest) : uint32_t(ring->client_width);
    gw::send_message(bar, gw::kMsgScrollSetThumb, (uint32_t(ring->client_width) & 0xFFFF) | total << 16, 0);
    if (maximum > 0)
        ring->flags |= kRingHorizontalActive;
    else
        ring->flags &= uint8_t(~kRingHorizontalActive);
    gw::enable_window(bar, maximum > 0);
}

// Measures to the start of the last character, including the one-cell left margin with which paint
// draws. With a cell of 8 and ten characters the x passed is 8 + 9 * 8 = 80. An empty line has
// width 0.
void SIZENEWLINE(LineRing* ring, LineSlot* slot) {
    slot->pels = 0;
    if (slot->length <= 0)
        return;
    int32_t positions[1];
    // Only the last character's start is wanted; the font is fixed-pitch per character.
    gw::query_char_positions(ring->presentation_space, ring->cell_width + (slot->length - 1) * ring->cell_width,
                             slot->text, 1, positions);
    slot->pels = positions[0];
}

// Copies one line into the ring, so the sender's text is not needed afterwards. While slots are
// free the line takes the next one; once the ring is full it overwrites the oldest line.
void add_line(uint32_t window, LineRing* ring, const char* text, uint32_t length) {
    LineSlot* slot;
    if (ring->in_use >= ring->capacity) {
        // The oldest slot becomes the newest, and the pointer and the index of the oldest move on
        // together: with capacity 100, index 99 is followed by 0. kRingLineAdded is not set here,
        // because every line moves up a row and the picture must be redrawn.
        slot = ring->oldest;
        ring->oldest = ring->oldest->next;
        ring->oldest_index = (ring->oldest_index + 1) % ring->capacity;
    } else {
        // The first line has no newest slot to follow, so it starts at slot 1. After that the
        // chain set up by line_ring_init gives the next slot.
        slot = ring->in_use == 0 ? line_ring_slot(ring, 1) : ring->newest->next;
        if (ring->in_use == 0)
            ring->oldest = slot;
        ++ring->in_use;
        ring->flags |= kRingLineAdded;
    }
    ring->newest = slot;
    // Text beyond the slot width is cut off. The conversion to signed cannot go negative, since
    // the window procedure masks the length to 15 bits.
    int32_t n = int32_t(length) < ring->width ? int32_t(length) : ring->width;
    slot->length = n;
    if (n > 0)
        std::memcpy(slot->text, text, size_t(n));
    std::memset(slot->text + n, ' ', size_t(ring->width - n));
    SIZENEWLINE(ring, slot);
    // The widest width only grows here; it stays when the line that set it is overwritten.
    if (slot->pels > ring->longest)
        ring->longest = slot->pels;
    // With fewer lines than rows the vertical maximum would be 0 anyway, so the bar is left alone
    // until the window fills.
    if (ring->in_use >= ring->visible_rows)
        ACTIVATEVSCROLL(ring);
    ACTIVATEHSCROLL(ring);
    gw::invalidate(window, nullptr, false);
}

// Draws the lines that touch the update rectangle. Since y grows upward, client_height - y is the
// distance from the top, and the row range is widened by one at both ends to catch partly covered
// rows. At height 480, cell height 16 and a full update the rows run from -1 to 31, which at
// scroll position 10 gives first = 9 and last = 41.
void paint(uint32_t window, LineRing* ring) {
    gw::Rect update;
    gw::PresentationSpace ps = gw::begin_paint(window, ring->presentation_space, &update);
    const int32_t ch = ring->cell_height > 0 ? ring->cell_height : 1;
    int32_t first_row = (ring->client_height - update.top) / ch - 1;
    int32_t last_row = (ring->client_height - update.bottom) / ch + 1;
    int32_t first = first_row + ring->vertical_position;
    if (first < 0)
        first = 0;
    int32_t last = last_row + ring->vertical_position;
    // Slots beyond the lines in use hold no text to draw.
    if (last > ring->in_use)
        last = ring->in_use;
    if (!(ring->flags & kRingLineAdded))
        gw::fill_rect(ps, &update, ring->background);
    else
        first = ring->in_use - 1;   // only the newest line is new: drawn without a fill
    for (int32_t n = first + 1; n <= last; ++n) {
        int32_t k = n - 1;
        // Turns an age into a slot number: with capacity 100 and oldest_index 97, line k = 5 is
        // 102 % 100 + 1, that is slot 3.
        LineSlot* slot = line_ring_slot(ring, (ring->oldest_index + k) % ring->capacity + 1);
        gw::draw_text(ps, ring->cell_width - ring->horizontal_position,
                      ring->client_height - (n - ring->vertical_position) * ch, slot->text,
                      uint32_t(slot->length));
    }
    // Cleared after one use, so that a later paint, for instance of an uncovered area, fills and
    // redraws everything in it.
    ring->flags &= uint8_t(~kRingLineAdded);
    gw::end_paint(ps);
}

// Turns each command into a relative change in lines and limits it before anything moves. A page
// is one row less than the window shows, so one row stays in view, but at least one line.
void vertical_scroll(uint32_t window, LineRing* ring, uint32_t p2) {
    uint16_t command = uint16_t(p2 >> 16);
    int32_t slider = int16_t(p2 & 0xFFFF);
    int32_t page = ring->visible_rows - 1 > 1 ? ring->visible_rows - 1 : 1;
    int32_t change = 0;
    switch (command) {
    case gw::kScrollLineUp: change = -1; break;
    case gw::kScrollLineDown: change = 1; break;
    case gw::kScrollPageUp: change = -page; break;
    case gw::kScrollPageDown: change = page; break;
    case gw::kScrollSliderPosition: change = slider - ring->vertical_position; break;
    default: break;
    }
    // At position 3 a page up of 23 lines becomes -3, so the position never leaves the range 0 to
    // vertical_maximum here.
    if (change < -ring->vertical_position)
        change = -ring->vertical_position;
    if (change > ring->vertical_maximum - ring->vertical_position)
        change = ring->vertical_maximum - ring->vertical_position;
    if (change == 0)
        return;
    ring->vertical_position += change;
    // Moving 2 lines down with 16-pel cells shifts the picture by +32, which is upward.
    gw::scroll_window(window, 0, change * ring->cell_height);
    gw::send_message(ring->vertical_bar, gw::kMsgScrollSetPosition, uint32_t(ring->vertical_position), 0);
}

// Here the changes are in pels: an arrow moves one cell and a page the client width less two
// cells, so 640 wide with 8-pel cells gives 624. In a window narrower than two cells a page moves
// nothing.
void horizontal_scroll(uint32_t window, LineRing* ring, uint32_t p2) {
    uint16_t command = uint16_t(p2 >> 16);
    int32_t slider = int16_t(p2 & 0xFFFF);
    int32_t page = ring->client_width - 2 * ring->cell_width;
    if (page < 0)
        page = 0;
    int32_t change = 0;
    switch (command) {
    case gw::kScrollLineUp: change = -ring->cell_width; break;
    case gw::kScrollLineDown: change = ring->cell_width; break;
    case gw::kScrollPageUp: change = -page; break;
    case gw::kScrollPageDown: change = page; break;
    case gw::kScrollSliderPosition: change = slider - ring->horizontal_position; break;
    default: break;
    }
    if (change < -ring->horizontal_position)
        change = -ring->horizontal_position;
    // One cell beyond the maximum is allowed, because SIZENEWLINE measures only to the start of
    // the last character and the character itself must still come into view.
    if (change > ring->cell_width + ring->horizontal_maximum - ring->horizontal_position)
        change = ring->cell_width + ring->horizontal_maximum - ring->horizontal_position;
    if (change == 0)
        return;
    ring->horizontal_position += change;
    gw::scroll_window(window, -change, 0);
    gw::send_message(ring->horizontal_bar, gw::kMsgScrollSetPosition, uint32_t(ring->horizontal_position), 0);
}

}  // namespace

// Slots of equal size follow the header directly. At width 80 a slot takes 92 bytes, so slot 3
// starts 136 + 2 * 92 = 320 bytes into the block.
LineSlot* line_ring_slot(LineRing* ring, int32_t number) {
    auto* base = reinterpret_cast<uint8_t*>(ring) + sizeof(LineRing);
    return reinterpret_cast<LineSlot*>(base + uint32_t(number - 1) * line_slot_bytes(ring->width));
}

// Writes only the three sizes and the links; counts, positions and flags rely on the block having
// been zeroed. The last slot links to the first, and with a capacity of 1 the slot links to
// itself.
void line_ring_init(LineRing* ring, int32_t capacity, int32_t width) {
    ring->size = line_ring_bytes(capacity, width);
    ring->capacity = capacity;
    ring->width = width;
    for (int32_t s = 1; s <= capacity; ++s)
        line_ring_slot(ring, s)->next = line_ring_slot(ring, s == capacity ? 1 : s + 1);
}

// Registers the window class on first use, creates the frame and hands the request to KVABWPEC
// whether or not that worked. A reply_descriptor of 1 marks a failure.
extern "C" void KVABWOTO(TerminalRequest* request) {
    DirectorFields* f = kvab_director_fields();
    g_creating = request;
    request->reply_descriptor = 0;
    // The flag is set only on success, so after a failed registration the next request tries
    // again.
    if (!(f->window_flags & kTerminalClassRegistered)) {
        if (gw::register_class(f->anchor, kTerminalClass, GWTWINPROC, gw::kClassSyncPaint | gw::kClassSizeRedraw, 4))
            f->window_flags |= kTerminalClassRegistered;
        else
            request->reply_descriptor = 1;
    }
    // The request brings the ring's address in reply. It must be stored before the frame is
    // created, because kMsgCreate picks it up from there during the creation.
    f->terminal_ring = reinterpret_cast<void*>(request->reply);
    char title[32];
    std::memset(title, ' ', sizeof title);
    const auto* name = reinterpret_cast<const uint8_t*>(request->descriptor);
    uint16_t length = 0;
    if (name)
        std::memcpy(&length, name, 2);
    // The limit of 31 leaves room for the terminator in the 32-byte title. A request without a
    // name gets an empty title.
    if (length > 31)
        length = 31;
    if (length)
        std::memcpy(title, name + 2, length);
    title[length] = 0;
    if (request->reply_descriptor == 0) {
        gw::Window client = 0;
        gw::Window frame = gw::create_standard_frame(gw::kDesktop, gw::kStyleVisible, 0x4FB, kTerminalClass, title,
                                                     0, 0, &client);
        request->frame = frame;
        request->terminal_window = client;
        if (!frame)
            request->reply_descriptor = 1;
    }
    g_creating = nullptr;
    KVABWPEC(request);
}

extern "C" uint32_t GWTWINPROC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    // During kMsgCreate the window word is not set yet, so the ring comes from the director fields
    // instead.
    LineRing* ring = message == gw::kMsgCreate ? nullptr : ring_of(window);
    switch (message) {
    case gw::kMsgCreate: {
        ring = static_cast<LineRing*>(kvab_director_fields()->terminal_ring);
        if (!ring)
            return 1;
        // A linked first slot shows that the ring is already laid out, and its lines are then
        // kept. Otherwise the capacity and width already in the header are used.
        if (!line_ring_slot(ring, 1)->next)
            line_ring_init(ring, ring->capacity, ring->width);
        gw::set_window_word(window, 0, reinterpret_cast<uint32_t>(ring));
        // The cell sizes must be known before kMsgSize divides the client area by them.
        MAKELOGICALFONT(window, ring);
        gw::Window frame = gw::query_parent(window);
        ring->vertical_bar = gw::window_from_id(frame, gw::kFrameIdVertScroll);
        ring->horizontal_bar = gw::window_from_id(frame, gw::kFrameIdHorzScroll);
        return 0;
    }
    case gw::kMsgSize:
        if (!ring)
            return 0;
        ring->client_width = int32_t(p2 & 0xFFFF);
        ring->client_height = int32_t(p2 >> 16);
        // Only whole rows count: a height of 490 with 16-pel cells gives 30. A cell size of zero
        // gives no rows rather than a division by zero.
        ring->visible_rows = ring->cell_height ? ring->client_height / ring->cell_height : 0;
        ring->visible_columns = ring->cell_width ? ring->client_width / ring->cell_width : 0;
        ACTIVATEVSCROLL(ring);
        ACTIVATEHSCROLL(ring);
        return 0;
    case gw::kMsgVScroll:
        if (ring)
            vertical_scroll(window, ring, p2);
        return 0;
    case gw::kMsgHScroll:
        if (ring)
            horizontal_scroll(window, ring, p2);
        return 0;
    case gw::kMsgChar: {
        // Only presses of virtual keys count; releases and plain characters are dropped. The arrow
        // and page keys are passed on to the matching scroll bar.
        if (!ring || !(p1 & gw::kKeyVirtual) || (p1 & gw::kKeyUp))
            return 0;
        uint16_t key = uint16_t(p2 >> 16);
        if (key == gw::kVkLeft || key == gw::kVkRight)
            return gw::send_message(ring->horizontal_bar, message, p1, p2);
        if (key == gw::kVkUp || key == gw::kVkDown || key == gw::kVkPageUp || key == gw::kVkPageDown)
            return gw::send_message(ring->vertical_bar, message, p1, p2);
        return 0;
    }
    case gw::kMsgClose:
        // A user's close only hides the window: the file's output goes on into the ring.
        gw::show_window(gw::query_parent(window), false);
        return 0;
    case kTerminalAddLine:
        if (ring)
            add_line(window, ring, reinterpret_cast<const char*>(p1), p2 & 0x7FFF);
        return 0;
    case gw::kMsgPaint:
        if (ring)
            paint(window, ring);
        else
            gw::default_window_procedure(window, message, p1, p2);
        return 0;
    case kTerminalClose:
        // The window is destroyed before the request goes to KVABWPEC, so it no longer exists when
        // the request is answered. The ring's memory is not freed here.
        gw::destroy_window(gw::query_parent(window));
        KVABWPEC(reinterpret_cast<TerminalRequest*>(p1));
        return 0;
    case gw::kMsgDestroy:
        if (ring && ring->presentation_space) {
            gw::destroy_presentation_space(ring->presentation_space);
            // Zeroing the handle keeps it from being released a second time.
            ring->presentation_space = 0;
        }
        return 0;
    default:
        return gw::default_window_procedure(window, message, p1, p2);
    }
}
