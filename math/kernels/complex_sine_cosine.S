// Complex sine and cosine kernels of the single and double complex types (T, E). Called by the
// register-form entries _ZARTtSIN, _ZARTtCOS and the callable services ZARStSIN, ZARStCOS
// (generated), in the kernel calling form: x at 8(%ebp), y one part width above; the real
// part of the result in ST0, the imaginary part in ST1.
//
//     sin(x + iy) = sin x·cosh y + i·cos x·sinh y
//     cos(x + iy) = cos x·cosh y - i·sin x·sinh y
//
// The sine and cosine of x come from the x87 instruction where it is accurate enough and from
// x reduced by π/2 otherwise, the hyperbolic sine and cosine of y from the x87 power of two,
// both as in the complex exponential (complex_exponential.inc): 2 sinh |y| = e1 (e1 + 2)/(e1 + 1)
// where y·log2 e rounds to 0, so that a small y keeps its bits, and e^|y| alone from
// |y|·log2 e = 80 on, so that a y whose cosh overflows raises overflow, never an underflow of
// 1/e^|y|; the long forms take e^|y| for 64 <= |y| < 12000 from the exponential core of the
// extended exponential (exponential_core.inc), its power of two applied last. Each part is
// stored once in the operand's format (overflow and underflow trap there).
//
// Exceptional operands: an infinite or NaN x raises invalid operation (in FSINCOS, or in the
// ordered compare for a quiet NaN); a finite |x| >= 2^63 raises ZAR2019, after the ordered
// compare of y (a NaN y raises invalid operation first); an infinite or NaN y raises invalid
// operation (the compare for a NaN, ∞ - ∞ for an infinity).
//
// Locals: -12 token copy, -20 double cell of the exponential core (E), -24 range-probe cell, -28
// to -104 those of complex_exponential.inc.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"

#define TOKEN_ZAR2019 164

#define PROBE_CELL -24(%ebp)
#define CX_DOUBLE -20(%ebp)
#define CX_DOUBLE_BYTE5 -15(%ebp)

#include "complex_exponential.inc"

// The acceptance factors of the x87 pair of x: 2^39 (T) and 2^10 (E), 2^5 below the complex
// exponential's. At its factors the relative error of an accepted pair (up to factor·2^-67)
// costs up to 0.3 of a unit of the result's last place (0.82 and 0.75 ulp measured against
// 0.51).
	.section .rodata
	.balign 4
.Lctrig_factor_t:
	.long 0x53000000                // 2^39
.Lctrig_factor_e:
	.long 0x44800000                // 2^10
	.text

// cosine: 0 for SIN, 1 for COS.
.macro COMPLEX_SINE_COSINE name, code, args, flags, frame, key, trailer_key, w, sfx, probe, special, factor, pieces, log2e, cosine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	movl $0, CX_QUADRANT
	fld\sfx 8(%ebp)
	fld %st(0)
	fsincos                         // cos x, sin x, x (x out of range: x, x)
	fnstsw %ax
	\special 8, 60f                 // x infinite or NaN
61:	testl $0x0400, %eax
	jnz 75f                         // |x| >= 2^63: ZAR2019
	\special 8+\w, 70f              // y infinite or NaN
	CX_ACCEPT_OR_REDUCE \sfx, \w, 8, \factor, \pieces
30:
	.ifc \sfx, l
	movl 20(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x40500000, %eax
	jb 33f
	cmpl $0x40C77000, %eax
	jb 35f                          // 64 <= |y| < 12000: e^|y| from the exponential core
33:
	.endif
	CX_HYPERBOLIC \sfx, \w, \log2e, 8+\w   // sinh y, cosh y, cos, sin
	.if \cosine
	fxch
	.endif
	fmulp %st, %st(2)
	fmulp %st, %st(2)               // SIN: cos·sinh y, sin·cosh y; COS: cos·cosh y, sin·sinh y
	CX_QUADRANT_SIGNS
34:
	.if \cosine
	fxch
	fchs                            // the imaginary part -sin x·sinh y
	\probe PROBE_CELL
	fxch
	\probe PROBE_CELL
	.else
	\probe PROBE_CELL               // the imaginary part cos x·sinh y
	fxch
	\probe PROBE_CELL
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
	.ifc \sfx, l
	// 64 <= |y| < 12000: cosh |y| = sinh |y| = e^|y|/2 (e^-|y| is below 2^-184 of it), with
	// e^|y| = E·2^N from the exponential core, accurate where |y|·log2 e rounded to extended
	// would not be (it costs up to half a unit of the double result's last place next to 710);
	// the power of two applied last, so that an overflow arises there.
35:	fldl 16(%ebp)
	fabs
	QEXP_CORE CX_DOUBLE, CX_DOUBLE_BYTE5   // e^c_j, p, N, cos, sin
	fmul %st, %st(1)
	faddp                           // E, N, cos, sin
	fmul %st, %st(2)
	fmulp %st, %st(3)               // N, cos·E, sin·E
	fld1
	fchs
	faddp                           // N - 1
	fxch %st(2)
	fxch                            // cos·E, sin·E, N - 1
	testl $0x80000000, 20(%ebp)
	jz 36f
	.if \cosine
	fxch
	fchs                            // the sine pairs with sinh y
	fxch
	.else
	fchs                            // the cosine pairs with sinh y
	.endif
36:	CX_QUADRANT_SIGNS
	fxch %st(2)
	fxch                            // sin·E, N - 1, cos·E
	fscale
	fxch %st(2)
	fscale
	fstp %st(1)
	jmp 34b
	.endif
	// x infinite or NaN: an infinity raised invalid operation in FSINCOS, and the ordered
	// compare raises it for a quiet NaN too.
60:	fld\sfx 8(%ebp)
	fldz
	fcompp
	fwait
	jmp 61b
	// y infinite or NaN: the ordered compare raises invalid operation for a NaN, ∞ - ∞ for an
	// infinity; masked, both parts are that NaN.
70:	call zar2math_clear_FPU_stack
	fld\sfx 8+\w(%ebp)
	fldz
	fcomip %st(1), %st
	fsub %st(0), %st
	fld %st(0)
	fwait
	KERNEL_RETURN_ \flags, \frame
	// |x| >= 2^63: y is compared first, so that a NaN in it raises invalid operation.
75:	fld\sfx 8+\w(%ebp)
	fldz
	fcompp
	fwait
	SIGNAL TOKEN_ZAR2019
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_SINE_COSINE _ZARTTSIN, KERNEL_CONSTANTS(_ZARTTSIN), 4, s, PROBE_SINGLE, IF_SPECIAL_S, \
		.Lctrig_factor_t, CEXP_PIECES_T, CEXP_LOG2E_T, 0
	COMPLEX_SINE_COSINE _ZARTTCOS, KERNEL_CONSTANTS(_ZARTTCOS), 4, s, PROBE_SINGLE, IF_SPECIAL_S, \
		.Lctrig_factor_t, CEXP_PIECES_T, CEXP_LOG2E_T, 1
	COMPLEX_SINE_COSINE _ZARTESIN, KERNEL_CONSTANTS(_ZARTESIN), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, \
		.Lctrig_factor_e, CEXP_PIECES_E, CEXP_LOG2E_E, 0
	COMPLEX_SINE_COSINE _ZARTECOS, KERNEL_CONSTANTS(_ZARTECOS), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, \
		.Lctrig_factor_e, CEXP_PIECES_E, CEXP_LOG2E_E, 1

	.section .note.GNU-stack, "", @progbits
