// The director thread of a Glasswork process and its terminal requests. One thread owns every
// window of the library; other threads fill a terminal request block and hand it to the
// director's object window with KVABWDIR, which returns once the director has replied.
//
// The director keeps its state in the PL/I process block (offsets 0x64 to 0x87 of KVAPPTCA);
// the PL/I member's process start hands that part of the block to kvab_director_start.
#pragma once

#include <cstdint>

#include "rt/abi.h"

// The director's part of the PL/I process block, KVAPPTCA +0x64 to +0x87.
struct DirectorFields {
    uint32_t anchor;               // +0x64 anchor block of the director thread
    uint32_t queue;                // +0x68 its message queue
    uint32_t thread;               // +0x6C director thread id
    uint32_t window;               // +0x70 director object window (0: none)
    uint32_t ready;                // +0x74 event semaphore posted when the director is ready
    uint8_t window_flags;          // +0x78 0x80: the terminal window class is registered
    uint8_t reserved79[3];
    void* terminal_ring;           // +0x7C line ring of the terminal window being created
    uint32_t main_thread;          // +0x80 (the PL/I member's, not read here)
    void* hook_procedure;          // +0x84 hook window procedure (0: none)
};
RT_LAYOUT_SIZE(DirectorFields, 0x88 - 0x64);
RT_LAYOUT_AT(DirectorFields, window, 0x70 - 0x64);
RT_LAYOUT_AT(DirectorFields, ready, 0x74 - 0x64);
RT_LAYOUT_AT(DirectorFields, window_flags, 0x78 - 0x64);
RT_LAYOUT_AT(DirectorFields, terminal_ring, 0x7C - 0x64);
RT_LAYOUT_AT(DirectorFields, hook_procedure, 0x84 - 0x64);

inline constexpr uint8_t kTerminalClassRegistered = 0x80;

// Terminal request block: 36 bytes, zeroed by the requester before use.
struct TerminalRequest {
    uint8_t kind;                  // +0x00 1 terminal file, 0 DISPLAY
    uint8_t flags;                 // +0x01 kRequestReplyWanted
    uint8_t wait_state;            // +0x02 kRequestWaiting: the requester dispatches its own queue
    uint8_t reserved03;
    uint32_t semaphore;            // +0x04 event semaphore of a requester without a queue
    uint32_t reply_window;         // +0x08 reply window of a requester with a queue
    uint32_t text;                 // +0x0C text address (0x1003: file control block)
    uint32_t descriptor;           // +0x10 its string descriptor (0x1003: the declared name)
    uint32_t reply;                // +0x14 reply buffer (0x1003: the line ring)
    uint32_t reply_descriptor;     // +0x18 its descriptor (0x1003: result, 0 created, 1 failed)
    uint32_t frame;                // +0x1C 0x1003: the frame window made
    union {
        uint32_t terminal_window;  // +0x20 0x1003 and 0x1000: the terminal (client) window
        struct {
            uint16_t length;       // +0x20 dialogs: reply length
            uint16_t button;       // +0x22 dialogs: 1 OK, 2 CANCEL
        } dialog;
    };
};
RT_LAYOUT_SIZE(TerminalRequest, 36);
RT_LAYOUT_AT(TerminalRequest, semaphore, 0x04);
RT_LAYOUT_AT(TerminalRequest, reply_window, 0x08);
RT_LAYOUT_AT(TerminalRequest, text, 0x0C);
RT_LAYOUT_AT(TerminalRequest, reply, 0x14);
RT_LAYOUT_AT(TerminalRequest, frame, 0x1C);
RT_LAYOUT_AT(TerminalRequest, terminal_window, 0x20);

enum : uint8_t { kRequestReplyWanted = 0x80, kRequestWaiting = 0x80 };

// Messages of the director's object window.
enum : uint32_t {
    kDirCloseTerminal = 0x1000,
    kDirDisplayDialog = 0x1001,
    kDirInputDialog = 0x1002,
    kDirCreateTerminal = 0x1003,
    kDirAddLine = 0x1005,
    kDirInstallHook = 0x1006,
    kDirRemoveHook = 0x1007,
    kDirReply = 0x1200,
};

// The information and input dialogs, run on the director thread for 0x1001 and 0x1002: the
// routine fills the request's reply fields (reply length and button) but does not reply; the
// director echoes an input line and then replies (plrt/io/director_dialog.cpp, one of the
// library's service objects).
void kvab_director_dialog(TerminalRequest* request);

// Starts the director thread (process start of a Glasswork process): makes the ready event
// semaphore, starts the thread with a 32768-byte stack and waits until it is ready. The
// terminal settings are the library's PLITRML. Answers false when the thread could not be
// started; the process then goes on without a director.
bool kvab_director_start(DirectorFields* fields, const int16_t* terminal_settings);
// Ends the director thread (termination): posts it the quit message and waits for its end;
// answers the platform's result of the wait (0 when there was nothing to wait for).
uint32_t kvab_director_stop(DirectorFields* fields);

// Event semaphores that KVABWDIR has made and not yet closed (for tests).
int32_t kvab_director_open_semaphores();

extern "C" {
void* KVABWCTL(void* argument);
uint32_t KVABWOWP(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2);
void KVABWDIR(uint32_t message, TerminalRequest* request, uint32_t p2);
void KVABWPEC(TerminalRequest* request);
uint32_t DIRECTORWINPROC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2);
}

// For the terminal window: the director's state and the terminal settings.
DirectorFields* kvab_director_fields();
const int16_t* kvab_terminal_settings();
