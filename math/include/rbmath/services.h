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

// Copies the source array into the target array, whose dimensions are the source's in reverse
// order: target element (i1, ..., in) receives source element (in, ..., i1). descriptors holds
// the addresses of the source's and the target's array descriptors. Compiled code follows the
// call with the instruction F7 C1 14 00 00 00 (testl $20, %ecx); a call without it is refused
// with ZAR0502. Other refusals: ZAR0501 (a missing descriptor, a descriptor that is no array's,
// a dimension count of 0 or a wrong element descriptor), ZAR2501 (element types differ),
// ZAR2504 (shapes, element sizes or lengths differ, an array that is not stored contiguously,
// sizes beyond 32 bits), ZAR2528 (bit arrays that do not start at bit 0 or whose elements are
// not whole bytes apart), ZAR2529 (the two areas overlap), ZAR0104 (an invalid element type).
// A refused call writes nothing.
void ZARTRN(const void* source, void* target, ConditionToken* feedback, const void* const* descriptors);

}  // extern "C"
