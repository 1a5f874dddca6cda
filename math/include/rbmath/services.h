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

// Advances the seed by one step of the uniform generator and returns the new seed divided by
// 2^31 - 1, strictly between 0 and 1. A seed of 0 is taken from the time of day (ZAR2523, a
// warning, when the time zone is unknown: the seed 1 is used); a negative seed is refused with
// ZAR2524, the result -1.0 and the seed unchanged.
void ZARRAN0(int32_t* seed, double* result, ConditionToken* feedback);

}  // extern "C"
