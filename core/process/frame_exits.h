// Frame exits: registration on a frame (shared by ZARRTX and ZARHDLR), the normal return
// through _zar2preautoutx, and unwinding.
#pragma once

#include "internal.h"
#include "rt/frame_exit.h"

// Registers a record on the frame of the routine that called the service: frame is that
// routine's frame pointer, registrant_return the address in it after the call. Answers the
// _ZARCTVAL entry of the outcome (success, or the lookup failure).
int zar2_register_frame_exit(uint8_t* frame, void* registrant_return, void (*exit_routine)(uint8_t**),
                             void* user_handler, const ConditionToken* token);

// Runs and removes every record of the frame: restores its return address and calls each
// termination exit with the address of a word holding the frame pointer, newest first.
void zar2_unwind_frame(uint8_t* frame);
// The same for every frame of the calling thread that has records, newest first.
void zar2_unwind_all_frames();

extern "C" void _zar2preautoutx();
