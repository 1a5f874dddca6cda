// Complex single and double powers: XPT of T and XPE of E, z1 ** z2 for z1 = a + b·i and
// z2 = c + d·i of the same type (a at 8(%ebp), then b, c and d, one part width apart). Called by
// the register-form entries _ZARTTXPT, _ZARTEXPE and the callable services in the kernel
// calling form; the result goes back real part on top of the x87 stack, imaginary part below.
//
// z1 ** z2 = e^(z2·ln z1): with L = ln|z1| and θ = arg z1, u = c·L - d·θ is the logarithm of the
// result's modulus and v = c·θ + d·L its direction.
//   - A zero base: (+0, +0) for c > 0 and d = 0; otherwise the logarithm of the zero modulus
//     raises zero divide and, with that masked, ZAR2051. A NaN part traps in the tests of
//     s = a² + b², c and d (ordered compares); with invalid operation masked a NaN exponent
//     of a zero base gives NaN parts rather than the zero divide.
//   - L by the method of the complex logarithm of the same type (near the unit circle from
//     s - 1 formed without its cancellation); θ by the x87 partial arctangent, with b = -0
//     taken as +0 as the extra-precision argument takes it, so that both paths below agree on
//     the direction of a negative real base: π.
//   - An infinite c needs a real positive base other than 1 (b and d +0): a^(+inf) is +0 for
//     a < 1 and +inf with ZAR2095 for a > 1, the other way round for -inf; any other infinite c
//     is ZAR2051. Every other infinite part, of the base or of d, raises invalid operation in
//     the plain evaluation (infinity times zero, or the sine of an infinite v).
//   - Plain evaluation in extended precision; an x87 sine and cosine of v that report the
//     operand out of range (|v| >= 2^63) are ZAR2050. The values are kept when their error stays
//     far below the smaller of them and the modulus's error below its last place:
//     m·K >= |c·θ| + |d·L| + w·|d| with m = |cos v| below 0.8, else |sin v| (K = 2^38 single,
//     256 double), and |c·L| + |d·θ| + w·|c| below 2^36 (single) or 256 (double). The terms in
//     |c| and |d| weigh the error that s rounded to extended leaves in L away from the unit
//     circle, some 2^-65, which c and d multiply into u and v (w = 1). For |c| + |d| >= 256 the
//     double kernel removes that error instead, as the integer power does: L += (s - s')/2s'
//     with s - s' from the exact squares (w = 0).
//   - Otherwise the careful evaluation: θ and L from the extra-precision argument and
//     logarithm as heads and tails, u·log2 e and v in double-length, q = v/(π/2) double-length
//     rounded to the integer k, and the sine and cosine of r = ((q - k) + tail)·π/2, exchanged
//     for odd k. A base on an axis or a diagonal points in an exact multiple j of π/4: when
//     d·L is zero (d = 0, or |z1| = 1), q = c·j/2 exactly, so that a power in the direction of
//     an axis has zero parts that are zeros, never a rounding error of π that could underflow.
//     Such a base skips the extra-precision routines when its modulus passed the plain test.
//   - The modulus 2^(u·log2 e) by F2XM1 and FSCALE (on the careful path the fraction takes the
//     tail in); beyond the extended range the scaling overflows or underflows. Each part is
//     stored once in the operand type, so that its overflow or underflow traps in the kernel.

#include "kernel_frame.inc"
#include "kernel_data.inc"

#define TOKEN_ZAR2050 215
#define TOKEN_ZAR2051 216

#define CONST(name) .L##name@GOTOFF(%ecx)
#define PROBE_CELL -20(%ebp)
#include "complex_log_modulus.inc"

// Frame below the cells of the logarithm of the modulus (-32 to -116): L, θ and u·log2 e of the
// plain evaluation, the modulus, k, and the pairs of the careful evaluation. The
// extra-precision routines are called with nothing on the x87 stack but their operands.
#define L_CELL -128(%ebp)
#define THETA_CELL -140(%ebp)
#define U_CELL -152(%ebp)
#define MODULUS -164(%ebp)
#define K_CELL -172(%ebp)
#define TH -196, %ebp
#define LN -220, %ebp
#define CP -244, %ebp
#define DP -268, %ebp
#define X1 -292, %ebp
#define X2 -316, %ebp
#define VP -340, %ebp
#define UP -364, %ebp
#define U_HEAD -364(%ebp)
#define U_TAIL -352(%ebp)
#define QP -388, %ebp
#define Q_HEAD -388(%ebp)
#define Q_TAIL -376(%ebp)
#define WEIGHT -400(%ebp)
#define HALF_PI .Lxpt_half_pi@GOTOFF, %ecx
#define LOG2E .Lxpt_log2e@GOTOFF, %ecx

#include "double_length.inc"
#include "complex_polar.inc"

	.hidden zar2math_kernel_EXTLN
	.hidden zar2math_kernel_EXTATN

	.section .rodata
	.balign 4
.Lxpt_half_pi:	.quad 0xC90FDAA22168C235       // π/2 rounded to extended
		.short 0x3FFF, 0
		.quad 0xECE675D1FC8F8CBB       // the rest
		.short 0xBFBD, 0
.Lxpt_log2e:	.quad 0xB8AA3B295C17F0BC       // log2 e rounded to extended (the x87 constant)
		.short 0x3FFF, 0
		.quad 0x82F0025F2DC582EE       // the rest, -2.7727101796451309785e-20
		.short 0xBFBE, 0
.Lxpt_0_8:	.float 0.8
.Lxpt_half:	.float 0.5
.Lxpt_inf:	.long 0x7F800000
.Lxpt_2_38:	.long 0x52800000               // 2^38
.Lxpt_2_36:	.long 0x51800000               // 2^36
.Lxpt_256:	.float 256.0

// ST0 := 2^U for the pair U at UP: N = U's head rounded, 2^((head - N) + tail) by F2XM1 plus
// one, scaled by 2^N.
.macro PAIR_POWER_OF_TWO
	fldt U_TAIL
	fldt U_HEAD
	fld %st(0)
	frndint                         // N, head, tail
	fsubr %st, %st(1)               // N, head - N, tail
	fxch
	faddp %st, %st(2)               // N, f
	fxch
	f2xm1
	fld1
	faddp
	fscale
	fstp %st(1)
.endm

// EDX := j, the direction of a base on an axis or a diagonal in units of π/4, in (-4, 4] (b = -0
// counts as not negative, as in the extra-precision argument); jumps to none for any other
// base. Both parts zero have been sorted out.
.macro DIRECTION_IN_EIGHTHS w, sfx, none
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)                 // a, b
	fldz
	fucomip %st(2), %st
	je .Lb_zero\@
	fldz
	fucomip %st(1), %st
	je .La_zero\@
	fld %st(1)
	fabs
	fld %st(1)
	fabs
	fucomip %st(1), %st
	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
	jne \none
	movl $1, %edx                   // the diagonals: ±1, ±3
	testl $0x80000000, 8+\w-4(%ebp)
	jz .La_positive\@
	movl $3, %edx
.La_positive\@:
	testl $0x80000000, 8+2*\w-4(%ebp)
	jz .Ldone\@
	negl %edx
	jmp .Ldone\@
.Lb_zero\@:
	fstp %st(0)
	fstp %st(0)
	xorl %edx, %edx                 // 0 or 4
	testl $0x80000000, 8+\w-4(%ebp)
	jz .Ldone\@
	movl $4, %edx
	jmp .Ldone\@
.La_zero\@:
	fstp %st(0)
	fstp %st(0)
	movl $2, %edx                   // 2 or -2
	testl $0x80000000, 8+2*\w-4(%ebp)
	jz .Ldone\@
	movl $-2, %edx
.Ldone\@:
.endm

.macro COMPLEX_XPT name, code, args, flags, frame, key, trailer_key, w, sfx, near, threshold, is_inf, \
	not_plus_zero, is_nonzero, factor, modulus_bound, rounding
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	fld\sfx 8(%ebp)
	fmul %st(0), %st
	fld\sfx 8+\w(%ebp)
	fmul %st(0), %st
	faddp                           // s
	ftst                            // a NaN part traps here (ordered compare)
	fnstsw %ax
	fstp %st(0)
	andl $0x4500, %eax
	cmpl $0x4000, %eax
	je 80f                          // z1 = 0
	LOG_MODULUS \sfx, \w, \near, \threshold
	fstpt L_CELL
	fld\sfx 8+\w(%ebp)
	fldz
	faddp                           // b, -0 made +0
	fld\sfx 8(%ebp)
	fpatan
	fstpt THETA_CELL
	\is_inf 8+2*\w, 70f, %edx
	.if \rounding
	fld1
	fstpt WEIGHT
	fld\sfx 8+2*\w(%ebp)
	fabs
	fld\sfx 8+3*\w(%ebp)
	fabs
	faddp
	fcomps CONST(xpt_256)           // a NaN traps here (ordered compare)
	fnstsw %ax
	testl $0x0100, %eax
	jnz 9f                          // |c| + |d| < 256: the tests weigh the rounding of s
	S_ROUNDING \w, MODULUS, \threshold, xpt_half, 8f
	fldt L_CELL
	faddp
	fstpt L_CELL                    // L of the exact s
	fldz
	fstpt WEIGHT                    // no rounding of s left to weigh
	jmp 9f
8:	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
9:
	.endif
	// The plain evaluation.
	fld\sfx 8+2*\w(%ebp)
	fldt L_CELL
	fmul %st(1), %st                // cL, c
	fld\sfx 8+3*\w(%ebp)
	fldt THETA_CELL
	fmul %st(1), %st                // dθ, d, cL, c
	fld %st(2)
	fsub %st(1), %st                // cL - dθ, dθ, d, cL, c
	fldl2e
	fmulp
	fstpt U_CELL                    // dθ, d, cL, c
	fld %st(2)
	fabs
	fld %st(1)
	fabs
	faddp
	fld %st(4)
	fabs
	.if \rounding
	fldt WEIGHT
	fmulp
	.endif
	faddp                           // e = |cL| + |dθ| + w·|c|, dθ, d, cL, c
	fldt THETA_CELL
	fmulp %st, %st(5)               // ..., cθ
	fldt L_CELL
	fmulp %st, %st(3)               // e, dθ, dL, cL, cθ
	fxch
	fstp %st(0)
	fxch %st(2)
	fstp %st(0)                     // dL, e, cθ
	fld %st(2)
	fadd %st(1), %st                // v, dL, e, cθ
	fxch %st(3)
	fabs
	fxch
	fabs
	faddp                           // |cθ| + |dL|, e, v
	fld\sfx 8+3*\w(%ebp)
	fabs
	.if \rounding
	fldt WEIGHT
	fmulp
	.endif
	faddp                           // A = |cθ| + |dL| + w·|d|, e, v
	fxch %st(2)
	fsincos                         // cos v, sin v, e, A
	fnstsw %ax
	testl $0x0400, %eax
	jnz 60f                         // |v| >= 2^63
	fxch %st(2)
	fcomps CONST(\modulus_bound)    // a NaN traps here (ordered compare)
	fnstsw %ax
	testl $0x0100, %eax
	jz 50f                          // the modulus would lose its last bits
	fxch                            // cos v, sin v, A
	fld %st(0)
	fabs
	fcoms CONST(xpt_0_8)
	fnstsw %ax
	testl $0x0100, %eax
	jnz 1f                          // m = |cos v| < 0.8
	fstp %st(0)
	fld %st(1)
	fabs                            // m = |sin v|
1:	fmuls CONST(\factor)
	fcomip %st(3), %st              // a NaN traps here
	jb 51f                          // m·K < A
	fxch %st(2)
	fstp %st(0)
	fxch                            // cos v, sin v
	fldt U_CELL
	POWER_OF_TWO
	fstpt MODULUS
	xorl %eax, %eax                 // quadrant 0
	jmp 5f
	// A base on an axis or a diagonal whose direction the x87 values miss with d·L = 0 has its
	// direction exactly and a good modulus already.
51:	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
	\is_nonzero 8+3*\w, 52f, %edx
	jmp 53f
52:	fldt L_CELL
	fldz
	fucomip %st(1), %st
	fstp %st(0)
	jne 54f                         // d·L is not zero
53:	DIRECTION_IN_EIGHTHS \w, \sfx, 54f
	fldt U_CELL
	STORE_PLAIN UP
	jmp 55f
	// The careful evaluation.
50:	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
54:	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	call zar2math_kernel_EXTATN
	GOT_BASE
	STORE_PAIR TH
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	call zar2math_kernel_EXTLN
	GOT_BASE
	STORE_PAIR LN
	fld\sfx 8+2*\w(%ebp)
	STORE_PLAIN CP
	fld\sfx 8+3*\w(%ebp)
	STORE_PLAIN DP
	DL_MUL X1, DP, LN
	DL_MUL X2, CP, TH
	DL_ADD VP, X1, X2               // v = dL + cθ
	DL_MUL X1, CP, LN
	DL_MUL X2, DP, TH
	DL_SUB UP, X1, X2
	DL_MUL UP, UP, LOG2E            // u·log2 e
	\is_nonzero 8+3*\w, 3f, %edx
	jmp 4f
3:	fldt L_CELL
	fldz
	fucomip %st(1), %st
	fstp %st(0)
	jne 6f                          // d·L is not zero
4:	DIRECTION_IN_EIGHTHS \w, \sfx, 6f
55:	movl %edx, K_CELL
	fildl K_CELL
	fld\sfx 8+2*\w(%ebp)
	fmulp
	fmuls CONST(xpt_half)           // q = c·j/2, exact
	STORE_PLAIN QP
	jmp 7f
6:	DL_DIV QP, VP, HALF_PI
7:	fldt Q_HEAD
	frndint                         // k
	fld %st(0)
	fistpll K_CELL
	fldt Q_HEAD
	fsubp                           // q head - k (exact)
	fldt Q_TAIL
	faddp
	fldt .Lxpt_half_pi@GOTOFF(%ecx)
	fmulp                           // r, |r| <= π/4
	fsincos                         // cos r, sin r
	testl $1, K_CELL
	jz 2f
	fxch
2:	PAIR_POWER_OF_TWO
	fstpt MODULUS
	movl K_CELL, %eax
5:	POLAR_RESULT \sfx, MODULUS, \flags, \frame
60:	SIGNAL TOKEN_ZAR2050
70:	\not_plus_zero 8+\w, 79f        // c infinite: a real base a > 0, a ≠ 1, and d = +0
	\not_plus_zero 8+3*\w, 79f
	fld\sfx 8(%ebp)
	fldz
	fcomip %st(1), %st
	jae 78f                         // a <= 0
	fld1
	fcomip %st(1), %st
	fstp %st(0)
	je 79f                          // a = 1
	setb %al                        // a > 1
	movl 8+3*\w-4(%ebp), %edx
	shrl $31, %edx                  // c = -inf
	cmpb %al, %dl
	je 71f
	fldz
	flds CONST(xpt_inf)             // a > 1 with +inf, a < 1 with -inf
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
71:	fldz
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
78:	fstp %st(0)
79:	SIGNAL TOKEN_ZAR2051
80:	fld\sfx 8+3*\w(%ebp)            // z1 = 0: c > 0 and d = 0 give (+0, +0)
	ftst
	fnstsw %ax
	fstp %st(0)
	movl %eax, %edx
	fld\sfx 8+2*\w(%ebp)
	ftst
	fnstsw %ax
	fstp %st(0)
	andl $0x4500, %edx
	andl $0x4500, %eax
	cmpl $0x4500, %eax
	je 82f                          // c is a NaN (invalid operation masked)
	cmpl $0x4500, %edx
	je 82f                          // d is
	cmpl $0x4000, %edx
	jne 81f                         // d ≠ 0
	testl %eax, %eax
	jnz 81f                         // c <= 0
	fldz
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
82:	fld\sfx 8+3*\w(%ebp)
	fld\sfx 8+2*\w(%ebp)
	faddp
	fld %st(0)                      // NaN, NaN
	fwait
	KERNEL_RETURN_ \flags, \frame
81:	fldt CONST(half_ln2)
	fldz
	fyl2x                           // the logarithm of the zero modulus: zero divide
	fstp %st(0)
	SIGNAL TOKEN_ZAR2051
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_XPT _ZARTTXPT, KERNEL_CONSTANTS(_ZARTTXPT), 4, s, NEAR_T_S, near_single, JUMP_IF_INF_S, \
		IF_NOT_PLUS_ZERO_S, JUMP_IF_NONZERO_S, xpt_2_38, xpt_2_36, 0
	COMPLEX_XPT _ZARTEXPE, KERNEL_CONSTANTS(_ZARTEXPE), 8, l, NEAR_T_D, near_double, JUMP_IF_INF_D, \
		IF_NOT_PLUS_ZERO_D, JUMP_IF_NONZERO_D, xpt_256, xpt_256, 1

	.section .note.GNU-stack, "", @progbits
