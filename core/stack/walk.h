// Walking the stack frames of the calling thread: the cursor that the condition dispatch moves
// from the point of a condition towards the main routine, and the helpers that _ZAR2WALK and
// the resume code share with it.
#pragma once

#include "internal.h"
#include "rt/condition.h"
#include "rt/frame_exit.h"
#include "stack/procedure_lookup.h"

struct Zar2WalkCursor {
    uint32_t frame;                // frame pointer
    uint32_t code;                 // code address in that frame
    ProcedureTrailer* trailer;     // procedure at the code address, or NULL
    FrameExitRecord* user;         // user handler record of the frame to call next, or NULL
};

// The trailer of the procedure that holds the address, or NULL.
ProcedureTrailer* zar2_trailer_at(uint32_t code);
// The core's own code: flag 0x10 and the eyecatcher "ZAR".
bool zar2_is_core_trailer(const ProcedureTrailer* trailer);
bool zar2_is_eyecatcher(const ProcedureTrailer* trailer, const char* id);

bool zar2_frame_has_records(ThreadControlBlock* tcb, uint32_t frame);
// The frame's true return address: the saved one when the frame has frame exit records, else
// the word above the saved frame pointer.
uint32_t zar2_true_return(ThreadControlBlock* tcb, uint32_t frame);
// The newest record of the frame that holds a user handler, and the next older one after r.
FrameExitRecord* zar2_newest_user_record(ThreadControlBlock* tcb, uint32_t frame);
FrameExitRecord* zar2_older_user_record(ThreadControlBlock* tcb, const FrameExitRecord* r);
bool zar2_record_listed(ThreadControlBlock* tcb, const FrameExitRecord* r);

ConditionInfoBlock* zar2_condition_by_resume_frame(ThreadControlBlock* tcb, uint32_t frame);
ConditionInfoBlock* zar2_condition_by_dispatcher_frame(ThreadControlBlock* tcb, uint32_t frame);

// The return address of a procedure without a standard frame, found through the condition
// whose resume frame is its frame: the word in zar2_nonstandard_return_slot of its resume state.
// False when no condition has that resume frame.
bool zar2_nonstandard_return(ThreadControlBlock* tcb, uint32_t frame, const ProcedureTrailer* t, uint32_t* ret);

// Puts the cursor at (frame, code): the trailer there and the frame's newest user handler record.
void zar2_cursor_at(ThreadControlBlock* tcb, Zar2WalkCursor* cursor, uint32_t frame, uint32_t code);

// The dispatch's step to the calling frame, passing over code in no procedure (through the
// frame exit records) and the dispatcher frames of older conditions (to their resume points).
// False at the end of the walk.
bool zar2_walk_next_frame(ThreadControlBlock* tcb, Zar2WalkCursor* cursor);
// Brings a cursor that was just placed to a frame the dispatch asks: the same passing over as
// above, without moving from a frame that is fine. False when the walk is already at its end.
bool zar2_walk_settle(ThreadControlBlock* tcb, Zar2WalkCursor* cursor);
