// The text pop-up over a terminal: an 80 x 25 screen of cells kept here, drawn on the process's
// terminal (/dev/tty) with escape sequences, code page 437's box characters shown as their
// Unicode equivalents, and keys read from the terminal in raw mode. VELMAR_POPUP_KEYS replaces
// the terminal by a script of keys ("up", "down", "enter" or a character, separated by commas;
// Enter when it runs out), and VELMAR_POPUP_SCREEN names a file that receives the screen's rows
// when the pop-up closes.
#include "velmar/popup.h"

#include "velmar/cold_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace velmar {

namespace {

// Holds a text screen as two parallel arrays, one of characters and one of attributes, which
// writes change in memory only. open_popup must come first: it blanks the cells and picks a key
// source, the script or the terminal. On a terminal, read_popup_key draws the whole screen before
// it waits for a key, so changes show up at the next read. close_popup can save the characters to
// a file and gives the terminal back.
VELMAR_COLD_DATA char g_screen[kPopupRows * kPopupColumns];
VELMAR_COLD_DATA uint8_t g_attributes[kPopupRows * kPopupColumns];
bool g_open = false;
// Stays -1 when keys come from a script, which turns off drawing and the terminal part of
// close_popup.
int g_tty = -1;
termios g_saved_termios;
const char* g_script = nullptr;

// The code page 437 characters of the box, as UTF-8.
const char* utf8_of(uint8_t c) {
    // Each string is exactly three bytes, the length that render writes. Null sends render to its
    // plain-character branch.
    switch (c) {
    case 0xDA: return "\xE2\x94\x8C";
    case 0xBF: return "\xE2\x94\x90";
    case 0xC0: return "\xE2\x94\x94";
    case 0xD9: return "\xE2\x94\x98";
    case 0xC4: return "\xE2\x94\x80";
    case 0xB3: return "\xE2\x94\x82";
    case 0xC3: return "\xE2\x94\x9C";
    case 0xB4: return "\xE2\x94\xA4";
    default: return nullptr;
    }
}

void render() {
    if (g_tty < 0)
        return;
    char out[64];
    (void)!write(g_tty, "\x1b[H", 3);
    for (int r = 0; r < kPopupRows; ++r) {
        // Terminal rows count from 1, so row 0 is sent as "\x1b[1;1H". Placing each row explicitly
        // keeps the layout independent of how the terminal wraps long lines.
        int n = std::snprintf(out, sizeof out, "\x1b[%d;1H", r + 1);
        (void)!write(g_tty, out, n);
        uint8_t current = 0;
        for (int c = 0; c < kPopupColumns; ++c) {
            const int i = r * kPopupColumns + c;
            // An escape goes out only where the attribute changes along the row. Values other than
            // kPopupHighlight are shown as normal text.
            if (g_attributes[i] != current) {
                current = g_attributes[i];
                (void)!write(g_tty, current == kPopupHighlight ? "\x1b[7m" : "\x1b[0m", 4);
            }
            // The unsigned cast lets bytes from 0x80 up match the box codes. Control bytes and
            // unmapped codes are drawn as a blank, so each cell takes one column.
            const uint8_t ch = static_cast<uint8_t>(g_screen[i]);
            if (const char* u = utf8_of(ch))
                (void)!write(g_tty, u, 3);
            else
                (void)!write(g_tty, ch >= 0x20 && ch < 0x7F ? &g_screen[i] : " ", 1);
        }
        (void)!write(g_tty, "\x1b[0m", 4);
    }
}

bool next_script_key(uint8_t* character, uint8_t* scan) {
    // Also skips the comma at which the previous call stopped.
    while (*g_script == ',' || *g_script == ' ')
        ++g_script;
    const char* end = g_script;
    while (*end && *end != ',')
        ++end;
    const size_t n = static_cast<size_t>(end - g_script);
    *character = 0;
    *scan = 0;
    // Since commas are skipped above, an empty word occurs only at the end of the script, and each
    // further call gives Enter again.
    if (n == 0) {
        *scan = kScanEnter;           // the script has run out: Enter
        *character = '\r';
        return true;
    }
    // The length is compared first, so only the exact words match; "upper" gives the character
    // 'u'. The script "down,x" gives kScanDown, then 'x' with scan 0, then Enter.
    if (n == 2 && !std::strncmp(g_script, "up", 2)) *scan = kScanUp;
    else if (n == 4 && !std::strncmp(g_script, "down", 4)) *scan = kScanDown;
    else if (n == 5 && !std::strncmp(g_script, "enter", 5)) { *scan = kScanEnter; *character = '\r'; }
    else *character = static_cast<uint8_t>(g_script[0]);
    g_script = end;
    return true;
}

}  // namespace

ApiRet open_popup() {
    std::memset(g_screen, ' ', sizeof g_screen);
    std::memset(g_attributes, kPopupNormal, sizeof g_attributes);
    g_open = true;
    // The pointer is kept, not the text, so the variable must not change while the pop-up is open.
    // A variable that is set but empty also selects the script, and every key is then Enter.
    g_script = std::getenv("VELMAR_POPUP_KEYS");
    if (g_script)
        return kNoError;
    g_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_tty < 0)
        return kErrorAccessDenied;
    tcgetattr(g_tty, &g_saved_termios);
    termios raw = g_saved_termios;
    // Keys arrive byte by byte without echo, and Ctrl-C comes as a character instead of raising a
    // signal.
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    // Without ICRNL the Enter key stays '\r'; without IXON, Ctrl-S and Ctrl-Q reach the reader.
    raw.c_iflag &= ~(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(g_tty, TCSANOW, &raw);
    (void)!write(g_tty, "\x1b[s\x1b[?25l\x1b[2J", 13);
    return kNoError;
}

ApiRet write_popup(int row, int column, const char* text, int length, uint8_t attribute) {
    if (!g_open || row < 0 || row >= kPopupRows || column < 0)
        return kErrorInvalidParameter;
    // Text past the right edge is cut without an error: at column 78 of 80, a length of 5 fills
    // two cells.
    for (int i = 0; i < length && column + i < kPopupColumns; ++i) {
        g_screen[row * kPopupColumns + column + i] = text[i];
        g_attributes[row * kPopupColumns + column + i] = attribute;
    }
    return kNoError;
}

ApiRet set_popup_attribute(int row, int column, int length, uint8_t attribute) {
    if (!g_open || row < 0 || row >= kPopupRows || column < 0)
        return kErrorInvalidParameter;
    for (int i = 0; i < length && column + i < kPopupColumns; ++i)
        g_attributes[row * kPopupColumns + column + i] = attribute;
    return kNoError;
}

ApiRet read_popup_key(uint8_t* character, uint8_t* scan) {
    if (!g_open || !character || !scan)
        return kErrorInvalidParameter;
    if (g_script)
        return next_script_key(character, scan) ? kNoError : kErrorInvalidParameter;
    render();
    *character = 0;
    *scan = 0;
    for (;;) {
        uint8_t b = 0;
        if (read(g_tty, &b, 1) != 1)
            return kErrorInvalidHandle;
        if (b == 0x1B) {
            uint8_t seq[2] = {0, 0};
            if (read(g_tty, &seq[0], 1) != 1 || read(g_tty, &seq[1], 1) != 1)
                continue;
            // Arrow keys arrive as three bytes, ESC [ A for up and ESC [ B for down. They return a
            // scan code with character 0; other sequences are dropped and the loop reads on.
            if (seq[0] == '[' && seq[1] == 'A') { *scan = kScanUp; return kNoError; }
            if (seq[0] == '[' && seq[1] == 'B') { *scan = kScanDown; return kNoError; }
            continue;
        }
        if (b == '\r' || b == '\n') {
            *character = '\r';
            *scan = kScanEnter;
            return kNoError;
        }
        *character = b;
        // An ordinary key keeps scan 0, which tells it from Enter and the arrows.
        return kNoError;
    }
}

ApiRet close_popup() {
    if (!g_open)
        return kErrorInvalidParameter;
    // Done for script and terminal alike, and it writes the raw cell bytes, not their UTF-8 forms:
    // with 80 columns each row takes 81 bytes with its newline. If the file cannot be opened,
    // closing goes on without it.
    if (const char* file = std::getenv("VELMAR_POPUP_SCREEN")) {
        int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            for (int r = 0; r < kPopupRows; ++r) {
                (void)!write(fd, g_screen + r * kPopupColumns, kPopupColumns);
                (void)!write(fd, "\n", 1);
            }
            close(fd);
        }
    }
    if (g_tty >= 0) {
        (void)!write(g_tty, "\x1b[0m\x1b[2J\x1b[?25h\x1b[u", 18);
        // The saved settings must go back before the descriptor is closed, or the shell would be
        // left without echo and line editing.
        tcsetattr(g_tty, TCSANOW, &g_saved_termios);
        close(g_tty);
        g_tty = -1;
    }
    g_open = false;
    g_script = nullptr;
    return kNoError;
}

// Points at the live cells, without a NUL at the end; row r, column c is at r * kPopupColumns + c.
// The contents outlast close_popup until the next open_popup blanks them.
const char* popup_screen() { return g_screen; }
const uint8_t* popup_attributes() { return g_attributes; }

}  // namespace velmar
