// The debug session of the process: its state, the six hooks through which the program and the
// PL/I library enter the debugger, and the stops they make. A stopping hook reports the
// location to the front end ("07") and runs the command loop until the front end lets the
// program go on.
//
// While a session is active the hooks of all threads are serialised by one process lock: a
// thread that reaches a hook while another is stopped waits there. A hook re-entered on the
// thread that is stopped (a condition or FETCH caused by the debugger's own work) returns at
// once.
#pragma once

#include <cstdint>

#include "block_list.h"

// Bits of the debug mode byte.
inline constexpr uint8_t kModeStep = 0x80;         // stop at the next statement or entry
inline constexpr uint8_t kModeAnimate = 0x40;      // report every statement and entry
inline constexpr uint8_t kModeStopAtEntry = 0x20;  // stop at every procedure entry

struct SessionState {
    bool active;               // started, front end connected, not ended
    bool ended;                // ended for good (also after a start that failed)
    uint8_t mode;
    uint32_t statement;        // current statement id
    HookedFrame hooked;
};

const SessionState& dbg_session();
uint8_t dbg_mode();
void dbg_set_mode(uint8_t set, uint8_t clear);

// The location report "07" for the statement id: its number and the source name the current
// block's CUI record gives it (empty without one). When the front end answers 35 while
// animation runs, animation ends and "05" is sent. Returns the reply code (-1 for none).
int IDENTIFY_LOC(uint32_t id);

// The command loop (debug/command_loop.cpp).
void PROCESS_COMMANDS();

extern "C" {
void _KVAPDBGS(uint32_t statement_id);
void _KVAPDBGN(uint32_t statement_id);
void _KVAPDBGC(uint32_t statement_id);
void _KVAPDBGE();
void _KVAPDBGF(const char* name, uint16_t length);
void _KVAPDBGT();
}
