// What the condition dispatch calls of the resume code: the resumption with a full register
// set and the move of the resume point. (The dispatch keeps weak stand-ins of both; these
// definitions take their place.)
#include "exceptions/exceptions.h"

[[noreturn]] void zar2_resume(const MachineState& state) { zar2_load_registers(&state); }

void zar2_resume_move(ConditionInfoBlock* block, ConditionInfoBlock* copy) { zar2_apply_resume_move(block, copy); }
