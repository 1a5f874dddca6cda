// Finding the procedure that contains a code address, through the procedure-range tables of the
// registered modules.
#pragma once

#include "internal.h"

struct ProcedureLookup {
    ModuleInfoBlock* module;
    const ProcedureRange* range;
    ProcedureTrailer* trailer;     // at code base + range end
};

// The first range of the first module whose code contains the address; false when no module
// or range contains it. Takes the module-list semaphore.
bool zar2_lookup_procedure(const void* address, ProcedureLookup* out);

// Called under the module-list semaphore after every change of the module list: answers found
// before it are not used again.
void zar2_module_list_changed();

// How many of EBX, EDI and ESI a procedure's trailer flags say it saves.
uint32_t zar2_saved_register_count(uint32_t flags);

// The stack slot that holds the return address of a procedure without a standard frame,
// interrupted with the state's ESP and EIP. At the procedure's first instruction and at a return
// instruction (C3, or C2 with its count) nothing of its own is on the stack, so the slot is ESP
// itself; elsewhere it lies above its fixed frame and its saved registers, at ESP + frame size +
// 4 per saved register, and the saved registers lie right below it (ESI lowest, EDI, EBX).
uint32_t zar2_nonstandard_return_slot(const MachineState& state, const ProcedureTrailer* trailer);
