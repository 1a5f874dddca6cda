// The complex arctangent of the complex extended type, atan z for z = x + y i, x at 8(%ebp) and
// y at 24(%ebp) in 16-byte slots. Called by the register-form entry _ZARTRATN and the callable
// service ZARSRATN (generated), in the kernel calling form; the real part comes back in ST0 and
// the imaginary part in ST1.
//
// The parts are screened first: an invalid imaginary part signals ZAR2074 (ZAR2075 with an
// invalid real part too), an invalid real part ZAR2073, an infinite imaginary part ZAR2030; an
// infinite real part signals ZAR2030 unless the imaginary part is +0, which gives (+-P, +0).
//
// The work is done on X = |x| and Y = |y|; the parts take the signs of x and y at the end. With
// 1 + iz = (1 - Y) + iX and 1 - iz = (1 + Y) - iX,
//
//   real part       (atan2(X, 1 - Y) + atan2(X, 1 + Y)) / 2, two angles of one sign, so that
//                   nothing cancels; for X below 2^-128 the angles are linear in X and the part
//                   is X / ((1 - Y)(1 + Y)), pi/4 at Y = 1, P - X / ((Y - 1)(Y + 1)) beyond it,
//                   so that no angle too small for the format is formed beside a large one.
//   imaginary part  atanh(s) / 2, s = 2Y / (1 + X^2 + Y^2), a sum of positive terms, where s is
//                   at most 1/2 (Y / (1 + X^2 + Y^2) itself below 2^-32, with X and Y scaled
//                   apart from 1 at 2^40 and above); nearer +-i it is
//                   (ln|(1 + Y, X)| - ln|(1 - Y, X)|) / 2 from the extra-precision logarithms of
//                   the moduli, 1 +- Y taken to double length and their tails put back by the
//                   derivative of the logarithm.
//
// Squares below 2^-80 beside a sum with 1 are left out, so that none underflows. z = +-i raises
// zero divide in the exponent extraction of zero, with (NaN, inf) where it is masked.
//
// Locals: -12 token copy, -24 to -180 extended cells, -184 an integer cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"

	.hidden zar2math_kernel_CREXTLN
	.hidden zar2math_kernel_SPEXTLN
	.hidden zar2math_kernel_ZARTQAT2
	.hidden zar2math_kernel_ZARTQATH

#define CELL_X -24(%ebp)
#define CELL_Y -36(%ebp)
#define CELL_RE -48(%ebp)
#define CELL_A -60(%ebp)
#define CELL_TA -72(%ebp)
#define CELL_B -84(%ebp)
#define CELL_TB -96(%ebp)
#define OFF_U -108
#define OFF_V -120
#define CELL_U OFF_U(%ebp)
#define CELL_V OFF_V(%ebp)
#define CELL_L1H -132(%ebp)
#define CELL_L1T -144(%ebp)
#define CELL_L2H -156(%ebp)
#define CELL_L2T -168(%ebp)
#define CELL_X2 -180(%ebp)
#define CELL_K -184(%ebp)
#define C(sym) sym@GOTOFF(%ecx)
#include "moduli_logarithms.inc"

	.section .rodata
	.balign 4
.Lratn_p:	.long 0x2168C235, 0xC90FDAA2    // P, pi/2 rounded to extended
	.short 0x3FFF
	.balign 4
.Lratn_nan:	.long 0x00000000, 0xC0000000    // a quiet NaN
	.short 0x7FFF
	.balign 4
.Lratn_half:	.float 0.5
.Lratn_2m33:	.float 1.16415321826934814453125e-10   // 2^-33
	.text

// EAX := the biased exponent of the extended value at off(%ebp).
.macro EXPONENT off
	movzwl \off+8(%ebp), %eax
	andl $0x7FFF, %eax
.endm

// The slot pair (a, b) of the two-argument arctangent from the cells at a and b; its angle
// comes back on top.
.macro ATAN2 a, b
	subl $32, %esp
	fldt \a
	fstpt (%esp)
	fldt \b
	fstpt 16(%esp)
	call zar2math_kernel_ZARTQAT2
	addl $32, %esp
.endm

KERNEL_BEGIN(_ZARTRATN)
	EXT_CLASS 24
	movl %eax, %edx                 // the class of y
	EXT_CLASS 8                     // of x
	cmpl $2, %edx
	jne 1f
	cmpl $2, %eax
	je 92f
	SIGNAL TOKEN_ZAR2074
1:	cmpl $2, %eax
	je 91f
	cmpl $1, %edx
	je 93f
	cmpl $1, %eax
	jne 3f
	testb $0x80, 33(%ebp)           // x infinite: y = +0 only
	jnz 93f
	movzwl 32(%ebp), %eax
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 93f
	GOT_BASE
	fldz
	fldt C(.Lratn_p)
	jmp 60f

3:	fldt 8(%ebp)
	fabs
	fstpt CELL_X
	fldt 24(%ebp)
	fabs
	fstpt CELL_Y
	EXPONENT 8
	movl %eax, %edx
	orl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jnz 10f
	fld1                            // x = 0: y = +-1 is a pole
	fldt CELL_Y
	fcomip %st(1), %st
	fstp %st(0)
	jne 10f
	fldz
	fxtract                         // zero divide; -inf where it is masked
	fstp %st(0)
	fchs
	GOT_BASE
	fmuls C(.Lratn_half)
	fldt C(.Lratn_nan)
	jmp 60f

	// The real part.
10:	EXPONENT 8
	cmpl $0x3FFF - 128, %eax
	jb 15f
	EXPONENT 24                     // Y >= 2 68 binades or more above X: P
	cmpl $0x4000, %eax
	jb 11f
	EXPONENT 8
	movl %eax, %edx
	EXPONENT 24
	subl %edx, %eax
	cmpl $68, %eax
	jge 18f
11:	fld1
	fldt CELL_Y
	fsubrp                          // 1 - Y
	fstpt CELL_B
	ATAN2 CELL_X, CELL_B
	fstpt CELL_RE
	fld1
	fldt CELL_Y
	faddp
	fstpt CELL_A
	ATAN2 CELL_X, CELL_A
	fldt CELL_RE
	faddp
	GOT_BASE
	fmuls C(.Lratn_half)
	jmp 19f
15:	fld1                            // X below 2^-128: angles linear in X
	fldt CELL_Y
	fcomi %st(1), %st
	je 17f
	ja 16f
	fld %st(1)
	fadd %st(1), %st                // 1 + Y, Y, 1
	fxch %st(2)
	fsubp                           // 1 - Y, 1 + Y
	fmulp
	fldt CELL_X
	fdivp                           // X / ((1 - Y)(1 + Y))
	jmp 19f
16:	fstp %st(0)                     // Y > 1
	fstp %st(0)
	EXPONENT 8
	cmpl $0x3FFF - 16000, %eax
	jb 18f
	EXPONENT 24
	cmpl $0x3FFF + 64, %eax
	jae 18f
	fldt CELL_Y
	fld1
	fsubr %st(1), %st               // Y - 1, Y
	fld1
	faddp %st, %st(2)               // Y - 1, Y + 1
	fmulp
	fldt CELL_X
	fdivp                           // X / ((Y - 1)(Y + 1))
	GOT_BASE
	fldt C(.Lratn_p)
	fsubp                           // P - that
	jmp 19f
17:	fstp %st(0)                     // Y = 1: pi/4
	fstp %st(0)
	GOT_BASE
	fldt C(.Lratn_p)
	fmuls C(.Lratn_half)
	jmp 19f
18:	GOT_BASE
	fldt C(.Lratn_p)
19:	fstpt CELL_RE

	// The imaginary part.
	EXPONENT 24
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 20f
	fldz                            // y = 0
	jmp 50f
20:	EXPONENT 8
	movl %eax, %edx
	EXPONENT 24
	cmpl %edx, %eax
	jae 21f
	xchgl %eax, %edx                // EAX the larger exponent, EDX the smaller
21:	cmpl $0x3FFF + 40, %eax
	jb 30f
	subl $0x3FFF, %eax              // far from 1: Y / (X'^2 + Y'^2) · 2^-2k, k = EAX
	movl %eax, CELL_K
	fildl CELL_K
	fchs                            // -k
	fldz                            // the sum of the scaled squares, -k
	movl CELL_K, %edx
	addl $0x3FFF - 40, %edx         // the least exponent whose scaled square counts
	EXPONENT 8
	cmpl %edx, %eax
	jl 23f
	fldt CELL_X
	fld %st(2)
	fxch %st(1)
	fscale
	fstp %st(1)
	fmul %st(0), %st
	faddp
23:	EXPONENT 24
	cmpl %edx, %eax
	jl 24f
	fldt CELL_Y
	fld %st(2)
	fxch %st(1)
	fscale
	fstp %st(1)
	fmul %st(0), %st
	faddp
24:	fldt CELL_Y
	fdivp                           // q, -k
	fxch %st(1)
	fadd %st(0), %st                // -2k, q
	fxch %st(1)
	fscale
	fstp %st(1)
	jmp 50f

30:	fld1                            // D = 1 + X^2 + Y^2, the squares below 2^-80 left out
	fldz
	EXPONENT 24
	cmpl $0x3FFF - 40, %eax
	jb 31f
	fldt CELL_Y
	fmul %st(0), %st
	faddp
31:	fldz
	EXPONENT 8
	cmpl $0x3FFF - 40, %eax
	jb 32f
	fstp %st(0)
	fldt CELL_X
	fmul %st(0), %st
32:	fld %st(0)
	fstpt CELL_X2
	faddp
	faddp                           // D
	fldt CELL_Y
	fdivp                           // Y / D
	GOT_BASE
	flds C(.Lratn_2m33)
	fcomip %st(1), %st
	ja 50f                          // s below 2^-32: atanh(s) / 2 = Y / D
	fld %st(0)
	fadd %st(0), %st                // s, Y / D
	flds C(.Lratn_half)
	fcomip %st(1), %st
	jb 40f
	fstp %st(1)                     // s
	subl $16, %esp
	fstpt (%esp)
	call zar2math_kernel_ZARTQATH
	addl $16, %esp
	GOT_BASE
	fmuls C(.Lratn_half)
	jmp 50f

40:	fstp %st(0)                     // near +-i: the moduli of 1 + iz and 1 - iz
	fstp %st(0)
	fldt CELL_Y
	fld1
	TWO_SUM                         // 1 + Y, its tail
	fstpt CELL_A
	fstpt CELL_TA
	fldt CELL_Y
	fchs
	fld1
	TWO_SUM                         // 1 - Y, its tail
	fstpt CELL_B
	fstpt CELL_TB
	LN_MODULUS CELL_A, CELL_X, CELL_L1H, CELL_L1T
	fldt CELL_B
	fabs
	fstpt CELL_U
	LN_MODULUS CELL_U, CELL_X, CELL_L2H, CELL_L2T
	TAIL_SHARE CELL_A, CELL_TA
	TAIL_SHARE CELL_B, CELL_TB
	fsubrp                          // the tails' shares: A's less B's
	fldt CELL_L1T
	fldt CELL_L2T
	fsubrp
	faddp
	fldt CELL_L1H
	fldt CELL_L2H
	fsubrp
	faddp
	GOT_BASE
	fmuls C(.Lratn_half)

50:	fldt CELL_RE                    // re im: the signs of x and y
60:	testb $0x80, 17(%ebp)
	jz 61f
	fchs
61:	testb $0x80, 33(%ebp)
	jz 62f
	fxch %st(1)
	fchs
	fxch %st(1)
62:	fwait
	KERNEL_RETURN(_ZARTRATN)
91:	SIGNAL TOKEN_ZAR2073
92:	SIGNAL TOKEN_ZAR2075
93:	SIGNAL TOKEN_ZAR2030
KERNEL_END(_ZARTRATN)

	.section .note.GNU-stack, "", @progbits
