// Glasswork graphics: presentation spaces of windows, the public fonts and logical fonts,
// colours, painting and text drawing. The public fonts are a fixed set of "Courier" faces:
// bitmap fonts of 8, 10 and 12 points at the display's resolution (96), one bitmap font of
// 10 points at another resolution and one outline font; every font is fixed-pitch. A
// presentation space without a logical font draws in the system font (8 by 16 pels).
//
// Text drawn into a window lands in the window's model: a text whose baseline is at y falls
// into the row (counted from the top, rows of the font's cell height) that holds its cell's
// middle, each character in the column x / cell width of its start.
#pragma once

#include <cstdint>

#include "glasswork/glasswork.h"

namespace glasswork {

using PresentationSpace = uint32_t;

// Colour indexes.
enum : int32_t {
    kColourDefault = 0,
    kColourBlue = 1,
    kColourRed = 2,
    kColourGreen = 4,
    kColourBlack = -1,
    kColourWhite = -2,
    kColourNeutral = -3,
};
// Background mixes.
enum : int32_t { kMixLeaveAlone = 5, kMixOverpaint = 2 };

inline constexpr int kDisplayResolution = 96;

// Font metrics record, one per font (220 bytes).
struct FontMetrics {
    char family_name[32];
    char face_name[32];
    uint32_t match;                 // identifies the font in a font attribute record
    uint16_t registry_id;
    uint16_t code_page;
    int32_t em_height;
    int32_t x_height;
    int32_t max_ascender;
    int32_t max_descender;
    int32_t lowercase_ascent;
    int32_t lowercase_descent;
    int32_t internal_leading;
    int32_t external_leading;
    int32_t average_char_width;
    int32_t max_char_increment;
    int32_t em_increment;           // cell width of a fixed-pitch font
    int32_t max_baseline_extent;    // cell height
    int16_t character_slope;
    int16_t inline_direction;
    int16_t character_rotation;
    uint16_t weight_class;
    uint16_t width_class;
    int16_t x_device_resolution;
    int16_t y_device_resolution;
    uint16_t first_char;
    uint16_t last_char;
    uint16_t default_char;
    uint16_t break_char;
    uint16_t nominal_point_size;    // tenths of a point
    uint16_t minimum_point_size;
    uint16_t maximum_point_size;
    uint16_t type;                  // kFontTypeFixed...
    uint16_t definition;            // kFontOutline for an outline font
    uint16_t selection;
    uint16_t capabilities;
    uint8_t reserved[220 - 156];
};
static_assert(sizeof(FontMetrics) == 220, "font metrics record");
enum : uint16_t { kFontTypeFixed = 0x0001 };
enum : uint16_t { kFontOutline = 0x0001 };

// Font attribute record of a logical font (56 bytes).
struct FontAttributes {
    uint16_t record_length;         // 56
    uint16_t selection;
    uint32_t match;                 // a public font's match number, 0: choose by name
    char face_name[32];
    uint16_t registry_id;
    uint16_t code_page;
    int32_t max_baseline_extent;
    int32_t average_char_width;
    uint16_t type;
    uint16_t format;
};
static_assert(sizeof(FontAttributes) == 56, "font attribute record");

// Answers of create_logical_font.
enum : int32_t { kFontError = 0, kFontDefaultMatch = 1, kFontExactMatch = 2 };

// A presentation space for a window (or the desktop), in pels; it lives until
// destroy_presentation_space.
PresentationSpace create_presentation_space(Anchor anchor, Window window);
bool destroy_presentation_space(PresentationSpace ps);

// The public fonts of a face: their number, and up to count records of them.
int32_t count_public_fonts(PresentationSpace ps, const char* face_name);
int32_t query_public_fonts(PresentationSpace ps, const char* face_name, FontMetrics* metrics, int32_t count);
// Creates logical font local_id (1-254) of the presentation space.
int32_t create_logical_font(PresentationSpace ps, int32_t local_id, const FontAttributes* attributes);
bool delete_logical_font(PresentationSpace ps, int32_t local_id);
// Selects a logical font (0: the system font).
bool select_font(PresentationSpace ps, int32_t local_id);
bool query_font_metrics(PresentationSpace ps, FontMetrics* metrics);

bool set_colour(PresentationSpace ps, int32_t colour);
bool set_background_colour(PresentationSpace ps, int32_t colour);
bool set_background_mix(PresentationSpace ps, int32_t mix);

// Painting: begin_paint validates the window and gives its update rectangle; with ps 0 it
// gives a presentation space of its own, which end_paint releases.
PresentationSpace begin_paint(Window window, PresentationSpace ps, Rect* update);
bool end_paint(PresentationSpace ps);
bool fill_rect(PresentationSpace ps, const Rect* rect, int32_t colour);
bool draw_text(PresentationSpace ps, int32_t x, int32_t y, const char* text, uint32_t length);
// The x positions at which each character of the text starts when it is drawn from x.
bool query_char_positions(PresentationSpace ps, int32_t x, const char* text, uint32_t length, int32_t* positions);

}  // namespace glasswork
