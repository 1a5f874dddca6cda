// Frame steps shared by the resume-cursor services, the resume move and the goto: finding a
// frame's caller, reloading the registers a frame's routine saved, unwinding the platform's
// exception registrations.
#pragma once

#include "exceptions/exceptions.h"
#include "stack/procedure_lookup.h"

struct WalkPoint {
    uint32_t frame;
    uint32_t code;
};

// The trailer of the procedure holding the code address, or NULL.
const ProcedureTrailer* zar2_trailer_at(uint32_t code, ProcedureLookup* out = nullptr);
// A frame's true return address: the one its frame exit records saved, else its return slot.
uint32_t zar2_true_return(uint32_t frame);
// The thread's condition whose resume frame, or whose dispatcher frame, is the frame; NULL.
ConditionInfoBlock* zar2_condition_resuming_in(uint32_t frame);
ConditionInfoBlock* zar2_condition_dispatched_from(uint32_t frame);
// Whether the frame at the point is the dispatcher of an older condition.
bool zar2_is_dispatcher_frame(const WalkPoint& p, const ProcedureTrailer* t);
// One step towards the main routine: to the caller of the point's routine, over dispatcher
// frames of older conditions (to their resume points) and code in no procedure (through the
// frame exit records). False when the walk is at its end.
bool zar2_walk_to_caller(WalkPoint& p);
// Loads the registers a standard-frame routine saved (EBX, EDI, ESI below its frame, as its
// trailer flags say) into the state, with their mask bits.
void zar2_load_saved_registers(uint32_t frame, const ProcedureTrailer* t, MachineState* state);
// The return from a procedure without a standard frame interrupted in state `at`: loads the
// registers it saved (when they are on the stack still) into the state and sets its ESP past
// the return address, with their mask bits.
void zar2_return_from_nonstandard(const MachineState& at, const ProcedureTrailer* t, MachineState* state);
// Unwinds the thread's exception registrations that lie below the new stack position.
void zar2_unwind_registrations(uint32_t new_stack);
// Ends an older condition whose dispatcher frame is left: it leaves the thread's chain.
void zar2_end_left_condition(ConditionInfoBlock* older);
// Whether two code addresses lie in the same registered procedure.
bool zar2_same_procedure(uint32_t a, uint32_t b);
