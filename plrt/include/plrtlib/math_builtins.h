// The math built-ins of the PL/I library that compiled code calls: the real float built-ins
// SIGN, MOD, MIN, MAX, EXPONENT, SUCC, PRED and ROUND and the degree-based sine, cosine,
// tangent, cotangent and arc tangents.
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
// MOD(x, y): x - y * trunc(x / y), raised by |y| when x < 0 and the remainder is not zero, so
// that it lies in [0, |y|). From the math library's remainder entry, loaded at the first call
// (ERROR, and the result 0, when it cannot be); so are the scale and floor entries below.
void _KVAPMSMD();
void _KVAPMDMD();
void _KVAPMQMD();
// SUCC(x) and PRED(x): the next larger and the next smaller value of the family (by the
// denormal spacing below the smallest normal); SUCC(0) is the smallest positive normal, PRED(0)
// its negative, and PRED of the smallest positive normal (SUCC of its negative) is +0.
void _KVAPMSSR();
void _KVAPMDSR();
void _KVAPMQSR();
void _KVAPMSPR();
void _KVAPMDPR();
void _KVAPMQPR();
// ROUND(x, n), n in EAX: x rounded to n significant binary digits, halves away from zero
// (ROUND(x, 0) = SIGN(x) * 2^EXPONENT(x)); x itself when n is at least the family's precision.
void _KVAPMSRR();
void _KVAPMDRR();
void _KVAPMQRR();

// ---- Degree-based trigonometric built-ins (assembly entries) ----
// The angle on the x87 stack with its slot, as above; the result on top of the x87 stack. The
// math library's radian entries do the work: it is loaded by name at the first call (ERROR, and
// the result 0, when it cannot be). Sine and cosine of x degrees, extended (E), long (L) and
// short (S):
void _KVAPMGEB();
void _KVAPMGED();
void _KVAPMGLB();
void _KVAPMGLD();
void _KVAPMGSB();
void _KVAPMGSD();
// The tangent and cotangent of x degrees, extended, long and short.
void _KVAPMHEB();
void _KVAPMHED();
void _KVAPMHLB();
void _KVAPMHLD();
void _KVAPMHSB();
void _KVAPMHSD();
// The arc tangent of x and of (y, x) in degrees, long, short and extended (E).
void _KVAPMKLB();
void _KVAPMKLD();
void _KVAPMKSB();
void _KVAPMKSD();
void _KVAPMKEB();
void _KVAPMKED();

}  // extern "C"
