// Exported services of RBMATH that are not math functions (those are declared in the generated
// rbmath/entries.h). Callable services: arguments by reference, the optional feedback code last.
#pragma once

#include "rt/token.h"

extern "C" {

// Reports the x87 control word in old, clears the pending exception flags and loads
// (old & ~mask) | (new & mask).
void _ZAR2M87(const uint16_t* new_word, const uint16_t* mask, uint16_t* old, ConditionToken* feedback);
// Reports the x87 status word.
void _ZAR2S87(uint16_t* status, ConditionToken* feedback);

}  // extern "C"
