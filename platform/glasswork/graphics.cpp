// Presentation spaces, fonts, colours, painting and text drawing into the windows' models.
#include <cstring>

#include "glasswork/state.h"

namespace glasswork {
namespace detail {
namespace {

// Draws text into a grid of characters kept for each window instead of into pixels. A presentation
// space ties a window to a selected font and colours; each drawing call looks up the space, takes
// the cell size from its font and turns coordinates into rows and columns. The y axis grows
// upwards from the window's bottom, while row 0 is at the top. Spaces live in a shared table under
// the state lock, and a paint runs from begin_paint through the drawing calls to end_paint.
FontMetrics make_font(const char* face, uint32_t match, uint16_t points, int16_t resolution, int32_t width,
                      int32_t height, int32_t descender, bool outline) {
    FontMetrics m;
    // Fields not set below must read as zero, and the copies below stop one byte short so that
    // both names stay terminated.
    std::memset(&m, 0, sizeof m);
    std::strncpy(m.family_name, face, sizeof m.family_name - 1);
    std::strncpy(m.face_name, face, sizeof m.face_name - 1);
    m.match = match;
    m.code_page = 850;
    // The given height covers the whole cell, descender included: the system font's 16 with a
    // descender of 4 leaves 12 above the baseline.
    m.em_height = height - descender;
    m.max_ascender = height - descender;
    m.max_descender = descender;
    m.average_char_width = width;
    m.max_char_increment = width;
    m.em_increment = width;
    m.max_baseline_extent = height;
    m.x_device_resolution = resolution;
    m.y_device_resolution = resolution;
    m.first_char = 32;
    m.last_char = 254;
    m.default_char = 0;
    m.break_char = 0;
    m.nominal_point_size = points;
    m.minimum_point_size = points;
    m.maximum_point_size = points;
    m.type = kFontTypeFixed;
    m.definition = outline ? kFontOutline : 0;
    return m;
}

// The public fonts, in the order the window manager reports them: the outline face first, so
// that a choice by nominal size alone would take it; the font of another resolution last.
const std::vector<FontMetrics>& public_fonts() {
    static const std::vector<FontMetrics> fonts = {
        make_font("Courier", 1, 100, kDisplayResolution, 9, 14, 3, true),
        make_font("Courier", 2, 80, kDisplayResolution, 6, 10, 2, false),
        make_font("Courier", 3, 100, kDisplayResolution, 8, 13, 3, false),
        make_font("Courier", 4, 120, kDisplayResolution, 10, 16, 3, false),
        make_font("Courier", 5, 100, 120, 10, 17, 4, false),
    };
    return fonts;
}

// The caller must hold the state lock for as long as it uses the record, since destroying the
// space deletes it.
PresentationSpaceRecord* find_ps(PresentationSpace ps) {
    auto& s = state();
    auto it = s.spaces.find(ps);
    return it == s.spaces.end() ? nullptr : it->second;
}

// Local id 0, or an id with no font behind it, means the system font, so drawing always has a cell
// size.
FontMetrics current_font(PresentationSpaceRecord* p) {
    auto it = p->logical_fonts.find(p->selected);
    return it == p->logical_fonts.end() ? system_font() : it->second;
}

// Rounds down for negative values too, given a positive b. Plain division would turn -1 / 8 into 0
// and put text left of the window into column 0; here it gives -1.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The model's rows: as many as the window's height holds, at least partly.
void fit_rows(WindowRecord* w, int cell_height) {
    // Rounds up: a height of 50 with cells of 16 gives 4 rows. Rows that remain keep their text,
    // while those past the new count are lost.
    size_t n = cell_height > 0 ? size_t((w->height + cell_height - 1) / cell_height) : 0;
    w->rows.resize(n);
}

}  // namespace

FontMetrics system_font() {
    static const FontMetrics f = make_font("System Proportional", 0, 100, kDisplayResolution, 8, 16, 4, false);
    return f;
}

}  // namespace detail

using namespace detail;

PresentationSpace create_presentation_space(Anchor anchor, Window window) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // The desktop has a presentation space of its own, in the system font.
    if (!anchor || (window != kDesktop && !find(window)))
        return 0;
    // The table owns the record until destroy_presentation_space removes and deletes it.
    auto* p = new PresentationSpaceRecord;
    p->handle = s.next_handle++;
    p->window = window;
    s.spaces[p->handle] = p;
    return p->handle;
}

bool destroy_presentation_space(PresentationSpace ps) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p)
        return false;
    s.spaces.erase(ps);
    delete p;
    return true;
}

int32_t count_public_fonts(PresentationSpace ps, const char* face_name) {
    std::lock_guard<std::mutex> g(state().lock);
    if (!find_ps(ps) || !face_name)
        return -1;
    int32_t n = 0;
    for (const FontMetrics& f : public_fonts())
        n += std::strcmp(f.face_name, face_name) == 0;
    return n;
}

int32_t query_public_fonts(PresentationSpace ps, const char* face_name, FontMetrics* metrics, int32_t count) {
    std::lock_guard<std::mutex> g(state().lock);
    if (!find_ps(ps) || !face_name || count < 0)
        return -1;
    // Stops filling at count, so metrics needs room for that many entries; the result is the
    // number actually written.
    int32_t n = 0;
    for (const FontMetrics& f : public_fonts())
        if (std::strcmp(f.face_name, face_name) == 0 && n < count)
            metrics[n++] = f;
    return n;
}

int32_t create_logical_font(PresentationSpace ps, int32_t local_id, const FontAttributes* attributes) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    // Id 0 is refused because select_font uses it for the system font.
    if (!p || !attributes || local_id < 1 || local_id > 254 || attributes->record_length != sizeof(FontAttributes))
        return kFontError;
    // The extra zero byte ends a name that fills all 32 bytes without a terminator.
    char face[33] = {};
    std::memcpy(face, attributes->face_name, 32);
    for (const FontMetrics& f : public_fonts()) {
        // A nonzero match number selects exactly that font; zero takes the first font of that
        // name. For "Courier" with match 0 that is the outline font, listed first.
        if (attributes->match ? f.match == attributes->match : std::strcmp(f.face_name, face) == 0) {
            // A match number whose font bears another name is not accepted, and the request falls
            // to the default below.
            if (std::strcmp(f.face_name, face) != 0)
                break;
            p->logical_fonts[local_id] = f;
            return kFontExactMatch;
        }
    }
    // The id is still defined, with the system font behind it, so a later select_font succeeds;
    // only the return value tells the caller that nothing matched.
    p->logical_fonts[local_id] = system_font();
    return kFontDefaultMatch;
}

bool delete_logical_font(PresentationSpace ps, int32_t local_id) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || !p->logical_fonts.erase(local_id))
        return false;
    // Without this, a new font later created under the same id would come into force without being
    // selected.
    if (p->selected == local_id)
        p->selected = 0;
    return true;
}

bool select_font(PresentationSpace ps, int32_t local_id) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || (local_id && !p->logical_fonts.count(local_id)))
        return false;
    p->selected = local_id;
    return true;
}

bool query_font_metrics(PresentationSpace ps, FontMetrics* metrics) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || !metrics)
        return false;
    *metrics = current_font(p);
    return true;
}

bool set_colour(PresentationSpace ps, int32_t colour) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || colour < -3 || colour > 15)
        return false;
    p->colour = colour;
    return true;
}

bool set_background_colour(PresentationSpace ps, int32_t colour) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || colour < -3 || colour > 15)
        return false;
    p->background = colour;
    return true;
}

bool set_background_mix(PresentationSpace ps, int32_t mix) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p)
        return false;
    p->mix = mix;
    return true;
}

PresentationSpace begin_paint(Window window, PresentationSpace ps, Rect* update) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRecord* w = find(window);
    if (!w)
        return 0;
    // A space the caller passes in is used as it is, with its fonts and colours. Otherwise a
    // temporary one is made, and paint_only tells end_paint to delete it.
    PresentationSpaceRecord* p = ps ? find_ps(ps) : nullptr;
    if (!p) {
        p = new PresentationSpaceRecord;
        p->handle = s.next_handle++;
        p->window = window;
        p->paint_only = true;
        s.spaces[p->handle] = p;
    }
    // If nothing was marked for repainting, the caller gets an empty rectangle.
    if (update)
        *update = w->invalid ? w->update : Rect{0, 0, 0, 0};
    // Cleared at the start rather than in end_paint, so a mark set while painting is still there
    // afterwards and leads to another paint.
    w->invalid = false;
    ++w->paints;
    return p->handle;
}

bool end_paint(PresentationSpace ps) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p)
        return false;
    if (p->paint_only) {
        s.spaces.erase(ps);
        delete p;
    }
    // Wakes callers of wait_idle so that they test the queue again.
    s.idle.notify_all();
    return true;
}

bool fill_rect(PresentationSpace ps, const Rect* rect, int32_t colour) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    WindowRecord* w = p ? find(p->window) : nullptr;
    if (!w || !rect)
        return false;
    FontMetrics f = current_font(p);
    int ch = f.max_baseline_extent, cw = f.em_increment;
    fit_rows(w, ch);
    w->fill_colour = colour;
    // Clear every cell the rectangle covers at least in part.
    for (int r = 0; r < int(w->rows.size()); ++r) {
        // Row 0 is the top strip: with height 48 and cells of 16 it spans 32 to 48, and row 1
        // spans 16 to 32. A row that merely touches the rectangle's edge is skipped.
        int top = w->height - r * ch, bottom = top - ch;
        if (bottom >= rect->top || top <= rect->bottom)
            continue;
        std::string& row = w->rows[r];
        // The left edge rounds down and the right edge up: with cells of 8, a rectangle from 10 to
        // 20 clears columns 1 and 2.
        int c0 = std::max(0, floor_div(rect->left, cw));
        int c1 = floor_div(rect->right + cw - 1, cw);
        // A row's text is not lengthened, as cells past its end already count as blank.
        for (int c = c0; c < c1 && c < int(row.size()); ++c)
            row[c] = ' ';
    }
    return true;
}

bool draw_text(PresentationSpace ps, int32_t x, int32_t y, const char* text, uint32_t length) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    WindowRecord* w = p ? find(p->window) : nullptr;
    if (!w || (!text && length))
        return false;
    FontMetrics f = current_font(p);
    int ch = f.max_baseline_extent, cw = f.em_increment;
    fit_rows(w, ch);
    w->text_colour = p->colour;
    // y is the baseline. Going down by the descender and up by half a cell gives the cell's
    // middle, so a baseline a few pixels off still lands in the right row. With height 48, cells
    // of 16, descender 4 and y 20, the middle is 24 and the row is 1.
    int middle = y - f.max_descender + ch / 2;
    int row = floor_div(w->height - middle, ch);
    // Text above or below the window is dropped but still counts as success.
    if (row < 0 || row >= int(w->rows.size()))
        return true;
    std::string& r = w->rows[row];
    for (uint32_t i = 0; i < length; ++i) {
        // Characters left of the window are skipped one by one, so the visible rest of the string
        // still appears. With x 20 and cells of 8, the first two go to columns 2 and 3.
        int col = floor_div(x + int(i) * cw, cw);
        if (col < 0)
            continue;
        // Fills the gap between the row's old end and this column with blanks.
        if (int(r.size()) <= col)
            r.resize(col + 1, ' ');
        r[col] = text[i];
    }
    return true;
}

bool query_char_positions(PresentationSpace ps, int32_t x, const char* text, uint32_t length, int32_t* positions) {
    std::lock_guard<std::mutex> g(state().lock);
    PresentationSpaceRecord* p = find_ps(ps);
    if (!p || !positions)
        return false;
    FontMetrics f = current_font(p);
    // Writes the left edge of each character at fixed pitch: from x 10 with a step of 8 come 10,
    // 18 and 26. No end position follows the last one.
    for (uint32_t i = 0; i < length; ++i)
        positions[i] = x + int32_t(i) * f.em_increment;
    return true;
}

}  // namespace glasswork
