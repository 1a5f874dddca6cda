// Complex tangent and hyperbolic tangent kernels of the single and double complex types (T, E).
// Called by the register-form entries _ZARTtTAN, _ZARTtTNH and the callable services
// ZARStTAN, ZARStTNH (generated), in the kernel calling form: x at 8(%ebp), y one part width
// above; the real part of the result in ST0, the imaginary part in ST1.
//
// Both are w = tanh(h + ic) = (sinh 2h + i·sin 2c)/(cosh 2h + cos 2c) of a hyperbolic part h
// and a circular part c: TNH(x + iy) takes h = x, c = y and returns (Re w, Im w); TAN takes
// h = y, c = x and returns (Im w, Re w), since tan(x + iy) = Im w + i·Re w. With A = 2 sinh h,
// B = 2 sinh 2h and D = A² + 4 cos² c (= 2 (cosh 2h + cos 2c), a sum of two squares that
// cannot cancel next to the poles):
//
//     Re w = B/D,   Im w = 4 sin c·cos c/D.
//
// A and B come from a = |h| (Re w takes the sign of h at the end, so that the kernels are odd
// to the last bit): below a·log2 e = 1 from e1 = e^a - 1 by the x87 instruction, A =
// e1 (e1 + 2)/E, B = (E² + 1) A/E with E = e1 + 1; otherwise A = E - 1/E, B = (E + 1/E) A with
// E = e^a. Beyond L (12 for T, 20 for E) Re w is ±1 and Im w = 4 sin c·cos c·e^-2a, the power
// of two applied last by FSCALE, so that a zero sin c·cos c gives 0 without underflow: for T
// e^-2a = 2^(-2a·log2 e); for E below |h| = 6000 from the exponential core of the extended
// exponential (exponential_core.inc), since -2a·log2 e, some 1000 where the part is still a
// double, rounded to extended would cost up to 0.3 of a unit of its last place.
// (At L = 9 for T the terms dropped there, some 2e^-2a of each part, would still cost up to a
// unit of the single result's last place.) The sine and cosine of c are those of the complex
// exponential (complex_exponential.inc): the x87 pair where it is accurate enough
// (m·factor >= |c|, m the smaller-looking of |cos c| and |sin c|), c reduced by π/2 otherwise.
// Each part is stored once in the operand's format (overflow and underflow trap there).
//
// Exceptional operands: an infinite or NaN c raises invalid operation (in FSINCOS, or in the
// ordered compare for a quiet NaN). TNH: an infinite h gives (±1, c) for a zero c and ZAR2030
// otherwise. A finite |c| >= 2^63 raises ZAR2015 (TNH) or ZAR2019 (TAN), after the ordered
// compare of h (a NaN h raises invalid operation first). A NaN h raises invalid operation in
// that compare. TAN: an infinite h gives (c, ±1) for a zero c; otherwise its e^-2a is ∞ - ∞ in
// the exponent, invalid operation.
//
// Locals: -12 token copy, -20 double cell of the exponential core (E), -24 range-probe cell, -28
// to -104 those of complex_exponential.inc.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"

#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2019 164

#define PROBE_CELL -24(%ebp)
#define CX_DOUBLE -20(%ebp)
#define CX_DOUBLE_BYTE5 -15(%ebp)

#include "complex_exponential.inc"

// The acceptance factors of the x87 pair of c: 2^39 (T) and 2^10 (E), 2^5 below the complex
// exponential's. Both parts are quotients by D, in which cos c counts twice, so that next to the
// poles the relative error of an accepted x87 pair (up to factor·2^-67) costs up to 0.6 of a
// unit of the result's last place at the exponential's factors, nothing measurable at these.
	.section .rodata
	.balign 4
.Lctan_factor_t:
	.long 0x53000000                // 2^39
.Lctan_factor_e:
	.long 0x44800000                // 2^10
	.text

// Jumps to target when the part at off(%ebp) is infinite (IF_INF_s, IF_INF_l) or not ±0
// (IF_NONZERO_s, IF_NONZERO_l), by the load suffix of its width. Given EDX as the scratch
// register, so that ECX keeps the global offset table.
.macro IF_INF_s off, target, scratch
	JUMP_IF_INF_S \off, \target, \scratch
.endm
.macro IF_INF_l off, target, scratch
	JUMP_IF_INF_D \off, \target, \scratch
.endm
.macro IF_NONZERO_s off, target, scratch
	JUMP_IF_NONZERO_S \off, \target, \scratch
.endm
.macro IF_NONZERO_l off, target, scratch
	JUMP_IF_NONZERO_D \off, \target, \scratch
.endm

// hoff, coff: the offsets of h and c; large: the image of L (its high word for a double);
// tangent: 1 for TAN, 0 for TNH; token: the condition of |c| >= 2^63.
.macro COMPLEX_TANGENT name, code, args, flags, frame, key, trailer_key, w, sfx, probe, special, factor, pieces, log2e, hoff, coff, large, tangent, token
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	movl $0, CX_QUADRANT
	fld\sfx \coff(%ebp)
	fld %st(0)
	fsincos                         // cos c, sin c, c (c out of range: c, c)
	fnstsw %ax
	\special \coff, 60f             // c infinite or NaN
61:
	.if !\tangent
	IF_INF_\sfx \hoff, 80f, %edx    // h infinite: (±1, c) or ZAR2030
	.endif
	testl $0x0400, %eax
	jnz 75f                         // |c| >= 2^63
	CX_ACCEPT_OR_REDUCE \sfx, \w, \coff, \factor, \pieces
30:	CX_QUADRANT_SIGNS               // cos c, sin c
	movl \hoff+\w-4(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $\large, %eax
	ja 40f                          // |h| > L, infinite or NaN
	fld\sfx \hoff(%ebp)
	fabs
	\log2e                          // u = a·log2 e, cos, sin
	fld1
	fcomip %st(1), %st
	jbe 35f
	f2xm1                           // e1
	fld1
	fadd %st(1), %st                // E = e1 + 1, e1
	fld1
	fadd %st(0), %st
	fadd %st(2), %st                // e1 + 2, E, e1
	fmulp %st, %st(2)               // E, e1 (e1 + 2)
	fxch
	fdiv %st(1), %st                // A, E
	fld %st(1)
	fmul %st(0), %st
	fld1
	faddp                           // E² + 1, A, E
	fmul %st(1), %st
	fdiv %st(2), %st                // B, A, E
	fstp %st(2)                     // A, B, cos, sin
	jmp 36f
35:	POWER_OF_TWO                    // E
	fld1
	fdiv %st(1), %st                // 1/E, E
	fld %st(1)
	fadd %st(1), %st                // E + 1/E, 1/E, E
	fxch %st(2)
	fsub %st(1), %st                // A = E - 1/E, 1/E, E + 1/E
	fstp %st(1)
	fmul %st, %st(1)                // A, B = (E + 1/E) A, cos, sin
36:	fmul %st(0), %st                // A², B, cos, sin
	fld %st(2)
	fmul %st(0), %st
	fadd %st(0), %st
	fadd %st(0), %st                // 4 cos², A², B, cos, sin
	faddp                           // D, B, cos, sin
	fxch %st(2)
	fmulp %st, %st(3)               // B, D, sin·cos
	fdiv %st(1), %st                // Re w = B/D, D, sin·cos
	fxch %st(2)
	fadd %st(0), %st
	fadd %st(0), %st
	fdiv %st(1), %st                // Im w = 4 sin·cos/D, D, Re w
	fstp %st(1)                     // Im w, Re w
	// Re w takes the sign of h; TNH returns (Re w, Im w), TAN (Im w, Re w).
50:	testl $0x80000000, \hoff+\w-4(%ebp)
	jz 51f
	fxch
	fchs
	fxch
51:
	.if !\tangent
	fxch
	.endif
	\probe PROBE_CELL
	fxch
	\probe PROBE_CELL
	fxch
	fwait
	KERNEL_RETURN_ \flags, \frame
	// |h| > L: Re w = ±1, Im w = 4 sin c·cos c·2^(-2a·log2 e) with the power of two applied
	// last.
40:	\special \hoff, 45f             // h infinite or NaN
41:	fmulp                           // sin·cos
	.ifc \sfx, l
	movl \hoff+4(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x40B77000, %eax
	jae 42f                         // |h| >= 6000 (or not finite): e^-2a below the extended range
	fld\sfx \hoff(%ebp)
	fabs
	fadd %st(0), %st
	fchs                            // -2a, sin·cos
	QEXP_CORE CX_DOUBLE, CX_DOUBLE_BYTE5   // e^c_j, p, N: e^-2a = (e^c_j + e^c_j·p)·2^N
	fmul %st, %st(1)
	faddp                           // e^-2a / 2^N, N, sin·cos
	fmulp %st, %st(2)               // N, sin·cos·e^-2a / 2^N
	jmp 43f
42:
	.endif
	fld\sfx \hoff(%ebp)
	fabs
	fadd %st(0), %st
	\log2e
	fchs                            // v = -2a·log2 e, sin·cos
	fld %st(0)
	frndint                         // n, v
	fxch
	fsub %st(1), %st                // v - n, n
	f2xm1
	fld1
	faddp                           // 2^(v - n), n, sin·cos
	fmulp %st, %st(2)               // n, sin·cos·2^(v - n)
43:	fld1
	fadd %st(0), %st
	faddp                           // n + 2
	fxch
	fscale
	fstp %st(1)                     // Im w
	fld1
	fxch                            // Im w, 1
	jmp 50b
	// h infinite or NaN beyond L: the ordered compare raises invalid operation for a NaN.
45:	fld\sfx \hoff(%ebp)
	fldz
	fcompp
	fwait
	.if \tangent
	IF_INF_\sfx \hoff, 46f, %edx
	.endif
	jmp 41b
	.if \tangent
46:	IF_NONZERO_\sfx \coff, 41b, %edx   // c not zero: ∞ - ∞ in the exponent
	fstp %st(0)
	fstp %st(0)
	fld1                            // (c, ±1)
	testl $0x80000000, \hoff+\w-4(%ebp)
	jz 47f
	fchs
47:	fld\sfx \coff(%ebp)
	fwait
	KERNEL_RETURN_ \flags, \frame
	.endif
	// c infinite or NaN: an infinity raised invalid operation in FSINCOS, and the ordered
	// compare raises it for a quiet NaN too.
60:	fld\sfx \coff(%ebp)
	fldz
	fcompp
	fwait
	jmp 61b
	// |c| >= 2^63: h is compared first, so that a NaN in it raises invalid operation.
75:	fld\sfx \hoff(%ebp)
	fldz
	fcompp
	fwait
	SIGNAL \token
	.if !\tangent
	// TNH, h infinite: (±1, c) for a zero c, ZAR2030 otherwise.
80:	IF_NONZERO_\sfx \coff, 81f, %edx
	call zar2math_clear_FPU_stack
	fld\sfx \coff(%ebp)
	fld1
	testl $0x80000000, \hoff+\w-4(%ebp)
	jz 82f
	fchs
82:	fwait
	KERNEL_RETURN_ \flags, \frame
81:	SIGNAL TOKEN_ZAR2030
	.endif
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_TANGENT _ZARTTTNH, KERNEL_CONSTANTS(_ZARTTTNH), 4, s, PROBE_SINGLE, IF_SPECIAL_S, \
		.Lctan_factor_t, CEXP_PIECES_T, CEXP_LOG2E_T, 8, 12, 0x41400000, 0, TOKEN_ZAR2015
	COMPLEX_TANGENT _ZARTTTAN, KERNEL_CONSTANTS(_ZARTTTAN), 4, s, PROBE_SINGLE, IF_SPECIAL_S, \
		.Lctan_factor_t, CEXP_PIECES_T, CEXP_LOG2E_T, 12, 8, 0x41400000, 1, TOKEN_ZAR2019
	COMPLEX_TANGENT _ZARTETNH, KERNEL_CONSTANTS(_ZARTETNH), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, \
		.Lctan_factor_e, CEXP_PIECES_E, CEXP_LOG2E_E, 8, 16, 0x40340000, 0, TOKEN_ZAR2015
	COMPLEX_TANGENT _ZARTETAN, KERNEL_CONSTANTS(_ZARTETAN), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, \
		.Lctan_factor_e, CEXP_PIECES_E, CEXP_LOG2E_E, 16, 8, 0x40340000, 1, TOKEN_ZAR2019

	.section .note.GNU-stack, "", @progbits
