// The math condition fix-ups: which math condition a raw condition of a kernel becomes. The
// hardware fix-up maps a kernel's function code and the x87 exception that trapped to a math
// token and its argument-limit inserts, looking at the operands where the choice depends on
// them; the explicit fix-up checks a token that a kernel signalled itself against the kernel's
// function code.
#pragma once

#include <cstdint>

// What the kernel handler prepares for a fix-up and what the fix-up fills in.
struct MathFixup {
    uint32_t code = 0;                  // function code of the kernel, 0-190
    int size = 0;                       // operand size of its type letter: 4, 8 or 16
    const uint8_t* parts[4] = {};       // operand parts: the first two set by the caller
    const char* inserts[5] = {};        // insert 1 is the routine's name (set by the caller)
    int insert_count = 1;
    int token_index = 0;                // the new token: the fallback or 0 on entry
};

// _ZARCTVAL index of math message 2001-2097, or -1.
int zar2math_message_token(int message);

// Hardware fix-up: message 3219 invalid operation, 3215 zero divide, 3212 overflow, 3213
// underflow (others keep the fallback).
void zar2math_hardware_fixup(int message, MathFixup& f);
// Explicit fix-up: a math message that the kernel signalled; token_index stays 0 when the
// function may signal it, else it becomes the fallback of the control word.
void zar2math_explicit_fixup(int message, MathFixup& f);

// The operand classifier: kind 1 (two real operands), 2 (one complex operand), 3 (two complex
// operands, four parts): the token index of the NaN pattern of the parts, or -1 when none is a
// NaN.
int zar2math_classify_operands(const uint8_t* const parts[4], int size, int kind);
