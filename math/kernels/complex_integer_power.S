// Complex single and double integer powers: XPI of T and E, z ** n with z = re + im·i (re at
// 8(%ebp), im one part width above) and a 32-bit exponent n after them. Called by the
// register-form entries _ZARTTXPI, _ZARTEXPI and the callable services in the kernel calling
// form; the result goes back real part on top of the x87 stack, imaginary part below it.
//
// Polar form, |z|^n·(cos nθ + i·sin nθ):
//   - s = re² + im²; z = 0 gives (+0, +0) for n > 0 and ZAR2048 otherwise (a NaN part traps
//     in the test of s with invalid operation).
//   - w = n·ln|z| by the method of the complex logarithm of the same type; the double kernel
//     takes ln|z| again from the extra-precision logarithm (its head) when |w| >= 256, where
//     the last bits of w decide those of the modulus. Away from the unit circle ln|z| comes
//     from s rounded to extended, 2^-65 off, and n times that error must stay below 2^-56 for
//     the modulus to keep its double precision: for |n| > 512 the double kernel adds n times
//     the logarithm of s over its rounding, from the exact squares.
//   - An infinite re: ZAR2049 when im is not +0 or n = 0 (n = 0 has raised invalid operation in
//     w first); (±0, +0) for n < 0; (±inf, +0) with ZAR2095 for n > 0, the real part negative
//     for a negative re and odd n.
//   - |z|^n = 2^(w·log2 e) in extended precision: beyond the extended range the scaling
//     overflows or underflows; an infinite im makes W infinite and raises invalid operation.
//   - A base on an axis or a diagonal has an exact direction, a multiple of π/4: so has its
//     power, whose parts then come from the sine and cosine of 0 or π/4 (a part that is zero
//     is zero, never a rounding error of π that could underflow).
//   - Otherwise φ = n·θ with θ the x87 partial arctangent: its hardware sine and cosine are
//     kept when the error the reduction of φ brings stays far below the smaller of them
//     (m·factor >= |φ|, m = |cos φ| below 0.8, else |sin φ|; factor 2^38 single, 2^9 double).
//     Otherwise θ comes from the extra-precision arctangent as a head and a tail, φ = n·θ and
//     q = φ/(π/2) are formed double-length, k = q rounded, and the sine and cosine of
//     r = ((q - k) + tail)·π/2 are exchanged for odd k and signed by k mod 4.
//   - Each part is stored once in the operand type, so that its overflow or underflow traps in
//     the kernel.
// |n·θ| stays below 2^31·π, so the x87 sine and cosine never report an operand out of range.

#include "kernel_frame.inc"
#include "kernel_data.inc"

#define TOKEN_ZAR2048 213
#define TOKEN_ZAR2049 214

#define CONST(name) .L##name@GOTOFF(%ecx)
#define PROBE_CELL -20(%ebp)
#include "complex_log_modulus.inc"

// Frame below the cells of the logarithm of the modulus (-32 to -116): the pairs φ and q, the
// modulus, φ of the hardware path and k. The extra-precision routines are called with
// nothing on the x87 stack but their operands.
#define PHI -248, %ebp
#define Q_PAIR -272, %ebp
#define Q_HEAD -272(%ebp)
#define Q_TAIL -260(%ebp)
#define MODULUS -284(%ebp)
#define PHI_CELL -296(%ebp)
#define K_CELL -304(%ebp)
#define HALF_PI .Lxpi_half_pi@GOTOFF, %ecx
// The pairs of the power by pairs (double kernel), over the cells above.
#define A_PAIR -256(%ebp)
#define B_PAIR -272(%ebp)
#define T_PAIR -288(%ebp)
#define N_CELL -292(%ebp)

#include "double_length.inc"
#include "complex_polar.inc"
#include "complex_power_by_pairs.inc"

	.hidden zar2math_kernel_EXTLN
	.hidden zar2math_kernel_EXTATN

	.section .rodata
	.balign 4
.Lxpi_half_pi:	.quad 0xC90FDAA22168C235       // π/2 rounded to extended
		.short 0x3FFF, 0
		.quad 0xECE675D1FC8F8CBB       // the rest
		.short 0xBFBD, 0
.Lxpi_0_8:	.float 0.8
.Lxpi_half:	.float 0.5
.Lxpi_256:	.float 256.0
.Lxpi_2_38:	.long 0x52800000               // 2^38
.Lxpi_2_9:	.long 0x44000000               // 2^9

// A base on an axis or a diagonal points in an exact multiple d of π/4 (d = 0 to 7; y = -0
// counts as not negative, as in the argument routine), so nd is one as well: r = 0 or π/4 and
// k = the quadrant below nd·π/4 go to target with cos r, sin r on the stack and k in EAX. Both
// parts zero have been sorted out. Otherwise nothing changes but EDX.
.macro EXACT_DIRECTION w, sfx, target
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)                 // re, im
	fldz
	fucomip %st(2), %st
	je .Laxis_re\@                  // im = 0
	fldz
	fucomip %st(1), %st
	je .Laxis_im\@                  // re = 0
	fld %st(1)
	fabs
	fld %st(1)
	fabs
	fucomip %st(1), %st
	fstp %st(0)
	jne .Lnone\@
	movl $1, %edx                   // the diagonals: 1, 3, 5, 7
	testl $0x80000000, 8+\w-4(%ebp)
	jz .Lre_positive\@
	movl $3, %edx
.Lre_positive\@:
	testl $0x80000000, 8+2*\w-4(%ebp)
	jz .Ldirection\@
	negl %edx
	addl $8, %edx
	jmp .Ldirection\@
.Laxis_re\@:
	xorl %edx, %edx                 // 0 or 4
	testl $0x80000000, 8+\w-4(%ebp)
	jz .Ldirection\@
	movl $4, %edx
	jmp .Ldirection\@
.Laxis_im\@:
	movl $2, %edx                   // 2 or 6
	testl $0x80000000, 8+2*\w-4(%ebp)
	jz .Ldirection\@
	movl $6, %edx
.Ldirection\@:
	fstp %st(0)
	fstp %st(0)
	imull 8+2*\w(%ebp), %edx
	andl $7, %edx                   // nd mod 8
	movl %edx, %eax
	shrl $1, %eax                   // k
	testl $1, %edx
	jnz .Lodd\@
	fldz
	fld1                            // r = 0
	jmp \target
.Lodd\@:
	fldt .Lxpi_half_pi@GOTOFF(%ecx)
	fmuls CONST(xpi_half)
	fsincos                         // r = π/4
	jmp \target
.Lnone\@:
	fstp %st(0)
	fstp %st(0)
.endm

.macro COMPLEX_XPI name, code, args, flags, frame, key, trailer_key, w, sfx, near, threshold, is_inf, \
	not_plus_zero, factor, again
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	.if \again
	COMPLEX_PAIRS_SCREEN \w, N_CELL, 6f
	IF_FUSED_MULTIPLY 5f, K_CELL
	jmp 6f
5:	COMPLEX_POWER_BY_PAIRS \w, A_PAIR, B_PAIR, T_PAIR, N_CELL, 90f, 6f
6:
	.endif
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
	je 80f                          // z = 0
	LOG_MODULUS \sfx, \w, \near, \threshold
	fimull 8+2*\w(%ebp)             // w = n·ln|z|
	\is_inf 8, 70f, %edx
	.if \again
	fld %st(0)
	fabs
	fcomps CONST(xpi_256)
	fnstsw %ax
	testl $0x0100, %eax
	jz 9f                           // |w| >= 256
	movl 8+2*\w(%ebp), %eax
	cltd
	xorl %edx, %eax
	subl %edx, %eax                 // |n|
	cmpl $512, %eax
	jbe 1f
	IF_SPECIAL_D 8+\w, 1f           // an infinite im: W is infinite as it is
	// |n| > 512 and |w| < 256: away from the unit circle, w += n·(s - s')/(2s') with s' = s
	// rounded, the s that the logarithm took, and s - s' from the exact squares.
	fstpt MODULUS                   // w, aside
	S_ROUNDING \w, PHI_CELL, \threshold, xpi_half, 8f
	fimull 8+2*\w(%ebp)
	fldt MODULUS
	faddp
	jmp 1f
8:	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
	fldt MODULUS
	jmp 1f
9:	IF_SPECIAL_D 8+\w, 1f
	fstp %st(0)
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	call zar2math_kernel_EXTLN
	fstp %st(1)                     // its head
	GOT_BASE
	fimull 8+2*\w(%ebp)
1:
	.endif
	fldl2e
	fmulp                           // W
	POWER_OF_TWO
	fstpt MODULUS
	EXACT_DIRECTION \w, \sfx, 3f
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	fpatan
	fimull 8+2*\w(%ebp)             // φ
	fld %st(0)
	fstpt PHI_CELL
	fsincos                         // cos φ, sin φ
	fld %st(0)
	fabs
	fcoms CONST(xpi_0_8)
	fnstsw %ax
	testl $0x0100, %eax
	jnz 2f                          // m = |cos φ| < 0.8
	fstp %st(0)
	fld %st(1)
	fabs                            // m = |sin φ|
2:	fmuls CONST(\factor)
	fldt PHI_CELL
	fabs
	fcomip %st(1), %st
	fstp %st(0)
	jbe 4f                          // |φ| <= m·factor: the hardware values
	fstp %st(0)
	fstp %st(0)
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	call zar2math_kernel_EXTATN     // θ head, tail
	GOT_BASE
	// φ = n·θ on the stack: with θ's head split into 32-bit halves, each half's product with
	// n (31 bits at most) is exact, so p = n·head has the error (n·hh - p) + n·hl.
	fld %st(0)
	SPLIT_TOP                       // hh, hl, head, tail
	fld %st(2)
	fimull 8+2*\w(%ebp)             // p
	fld %st(1)
	fimull 8+2*\w(%ebp)
	fsub %st(1), %st
	fld %st(3)
	fimull 8+2*\w(%ebp)
	faddp                           // e, p, hh, hl, head, tail
	fld %st(5)
	fimull 8+2*\w(%ebp)
	faddp                           // e + n·tail, p, hh, hl, head, tail
	fstp %st(5)
	fstp %st(3)                     // hh, hl, p, t
	fstp %st(0)
	fstp %st(0)
	FAST_TWO_SUM
	STORE_PAIR PHI
	DL_DIV Q_PAIR, PHI, HALF_PI
	fldt Q_HEAD
	frndint                         // k
	fld %st(0)
	fistpll K_CELL
	fldt Q_HEAD
	fsubp                           // q head - k (exact)
	fldt Q_TAIL
	faddp
	fldt .Lxpi_half_pi@GOTOFF(%ecx)
	fmulp                           // r, |r| <= π/4
	fsincos                         // cos r, sin r
	movl K_CELL, %eax
3:	testl $1, %eax                  // cos r, sin r and k
	jz 5f
	fxch
	jmp 5f
4:	xorl %eax, %eax                 // quadrant 0
5:	POLAR_RESULT \sfx, MODULUS, \flags, \frame
70:	fstp %st(0)                     // re infinite
	\not_plus_zero 8+\w, 79f
	movl 8+2*\w(%ebp), %eax
	testl %eax, %eax
	jz 79f
	fldz                            // the imaginary part +0
	js 72f
	fld\sfx 8(%ebp)
	testl $1, %eax
	jnz 71f
	fabs
71:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
72:	fldz
	testl $1, %eax
	jz 73f
	testl $0x80000000, 8+\w-4(%ebp)
	jz 73f
	fchs
73:	fwait
	KERNEL_RETURN_ \flags, \frame
79:	SIGNAL TOKEN_ZAR2049
80:	cmpl $0, 8+2*\w(%ebp)           // z = 0
	jle 81f
	fldz
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
81:	SIGNAL TOKEN_ZAR2048
	.if \again
90:	fwait                           // the power by pairs
	KERNEL_RETURN_ \flags, \frame
	.endif
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_XPI _ZARTTXPI, KERNEL_CONSTANTS(_ZARTTXPI), 4, s, NEAR_T_S, near_single, JUMP_IF_INF_S, \
		IF_NOT_PLUS_ZERO_S, xpi_2_38, 0
	COMPLEX_XPI _ZARTEXPI, KERNEL_CONSTANTS(_ZARTEXPI), 8, l, NEAR_T_D, near_double, JUMP_IF_INF_D, \
		IF_NOT_PLUS_ZERO_D, xpi_2_9, 1

	.section .note.GNU-stack, "", @progbits
