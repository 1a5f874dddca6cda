// The math built-ins of the PL/I library that compiled code calls: the real float built-ins
// SIGN, MIN, MAX and EXPONENT and the degree-based sine, cosine and arc tangents.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

extern "C" {

// ---- Real float built-ins (assembly entries: a C++ caller needs a thunk) ----
// Float arguments on the x87 stack, the first on top, with argument slots reserved below the
// call as for the math library's register-form entries (4 bytes for S, 8 for D, 16 for Q, in
// argument order); they are removed from the x87 stack. SIGN and EXPONENT answer in EAX, MIN and
// MAX on top of the x87 stack.
// SIGN(x): -1, 0 or 1 (0 for a zero of either sign and for a NaN).
void _KVAPMSSI();
void _KVAPMDSI();
void _KVAPMQSI();
// MIN(x, y) and MAX(x, y): x rounded to the family's width when it is the smaller (larger) one,
// else y as passed (also for equal and unordered arguments).
void _KVAPMSMN();
void _KVAPMSMX();
void _KVAPMDMN();
void _KVAPMDMX();
void _KVAPMQMN();
void _KVAPMQMX();
// EXPONENT(x): e with x = m * 2^e, 0.5 <= m < 1; 0 for zero, 16385 for an infinity or a NaN.
void _KVAPMSEX();
void _KVAPMDEX();
void _KVAPMQEX();

// ---- Degree-based trigonometric built-ins (assembly entries) ----
// The angle on the x87 stack with its slot, as above; the result on top of the x87 stack. The
// math library's radian entries do the work: it is loaded by name at the first call (ERROR, and
// the result 0, when it cannot be). Sine and cosine of x degrees, long (L) and short (S):
void _KVAPMGLB();
void _KVAPMGLD();
void _KVAPMGSB();
void _KVAPMGSD();
// The arc tangent of x and of (y, x) in degrees, long and short.
void _KVAPMKLB();
void _KVAPMKLD();
void _KVAPMKSB();
void _KVAPMKSD();

}  // extern "C"
