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
