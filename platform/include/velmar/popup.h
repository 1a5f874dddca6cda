// The text pop-up: a screen of 25 rows of 80 cells (a code page 437 character and an attribute
// each) that covers the terminal while it is open, written at positions, and the keys the user
// presses on it. The attention dialogue of the run time is drawn on it.
#pragma once

#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

inline constexpr int kPopupRows = 25;
inline constexpr int kPopupColumns = 80;
// Attributes of written cells.
enum : uint8_t { kPopupNormal = 0x07, kPopupHighlight = 0x70 };
// Keys of read_popup_key: the character, or 0 with a scan code.
enum : uint8_t { kScanUp = 0x48, kScanDown = 0x50, kScanEnter = 0x1C };

// Opens the pop-up: a blank screen (spaces, normal attribute).
ApiRet open_popup();
// Writes bytes (code page 437) and their attribute from row and column (0-based); clipped.
ApiRet write_popup(int row, int column, const char* text, int length, uint8_t attribute);
// Sets the attribute of cells without changing their characters.
ApiRet set_popup_attribute(int row, int column, int length, uint8_t attribute);
// Waits for one key: *character (0 for a key with a scan code only) and *scan.
ApiRet read_popup_key(uint8_t* character, uint8_t* scan);
// Closes the pop-up and gives the terminal back.
ApiRet close_popup();
// The screen's cells as they stand (rows of 80 characters), for the screen file and tests.
const char* popup_screen();
const uint8_t* popup_attributes();

}  // namespace velmar
