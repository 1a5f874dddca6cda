// The logarithm of the complex extended type: ln|z| + i arg z for z = re + im i, re at 8(%ebp)
// and im at 24(%ebp) in 16-byte slots. Called by the register-form entry _ZARTRLOG and the
// callable service ZARSRLOG (generated), in the kernel calling form; ln|z| comes back in ST0 and
// arg z in ST1.
//
// The parts are screened first: an invalid imaginary part signals ZAR2074 (ZAR2075 with an
// invalid real part too), an infinite one ZAR2030, an invalid real part ZAR2073; an infinite
// real part signals ZAR2030 unless it is +inf with a zero imaginary part, which gives ZAR2095
// with (+inf, +0).
//
// ln|z| from A = max(|re|, |im|) and B = min: with their exponents 65 or more apart, B^2/2 for
// A = 1 and ln A otherwise (by the core of the extended logarithm, or within 33/1024 of 1 the
// extra-precision ln of the larger part). Else, with s = A^2 + B^2 an exact head and tail
// (sh, st) 33/1024 or more from 1, or from 2^-40 to 2^-7, ln s / 2 with ln s = ln sh + st / sh by
// the core of the extended logarithm: ln s is not near 0 there, or sh lies within the core's
// polynomial next to 1, which takes sh - 1 exactly, and the error of s, some 2^-126, lies far
// below the last place of ln s. From 2^-7 to 33/1024 of the unit circle, where the core's table
// rounds at the binade of ln c_k above that of ln s (the bound lies just beyond e^(2^-5) - 1,
// below which ln s has not reached 2^-5 yet), within 2^-40 of the circle, where the error
// of s would show, and beyond 2^8000 or below 2^-8000 where the squares leave the range, the
// extra-precision ln sqrt(A^2 + B^2) from exact squares, without the cancellation of
// A^2 + B^2 - 1, as a head and a tail rounded once here. z = 0
// raises zero divide in the exponent extraction.
//
// arg z by the extended two-argument arctangent of (im, re) (its kernel, called with slots of its
// own); a zero re gives pi/2 with the sign of im, and an im 65 or more binades below a positive
// re gives im / re here, so that its underflow is this function's.
//
// Locals: -12 token copy, -28 ln|z| (and a scratch cell before it), -40 to -88 extended cells,
// -92 an integer cell.

#define CONST(name) .L##name@GOTOFF(%ecx)

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"
#include "logarithm_core.inc"

#define LN_CELL -28(%ebp)
#define CELL_A -40(%ebp)
#define CELL_B -52(%ebp)
#define CELL_E -64(%ebp)
#define CELL_C -76(%ebp)
#define OFF_S -88
#define N_CELL -92(%ebp)

	.hidden zar2math_log_table
	.hidden zar2math_log_poly_above
	.hidden zar2math_log_poly_below

	.hidden zar2math_kernel_CREXTLN
	.hidden zar2math_kernel_SPEXTLN
	.hidden zar2math_kernel_ZARTQAT2

	.section .rodata
	.balign 4
.Lrlog_p:	.long 0x2168C235, 0xC90FDAA2    // P, pi/2 rounded to extended
	.short 0x3FFF
.Lrlog_half:	.float 0.5
.Lhalf:	.float 0.5
.Lrlog_zero:	.quad 0                          // an extended zero
	.short 0
.Lrlog_near:	.float 0.0322265625              // 33/1024, just beyond e^(2^-5) - 1
.Lrlog_band:	.float 0.0078125                 // 2^-7
.Lrlog_circle:	.long 0x2B800000                 // 2^-40
	.balign 8
.Lsplit:	.double 4294967297.0                // 2^32 + 1
.Lrlog_ln2_head: .quad 0x3FE62E42FEFA39F0       // ln 2 in 49 bits, and the rest
.Lrlog_ln2_tail: .quad 0xBC9950D871319FF0
	.text

KERNEL_BEGIN(_ZARTRLOG)
	EXT_CLASS 24
	movl %eax, %edx                 // the class of im
	EXT_CLASS 8                     // of re
	cmpl $2, %edx
	jne 1f
	cmpl $2, %eax
	je 92f
	SIGNAL TOKEN_ZAR2074
1:	cmpl $1, %edx
	je 93f
	cmpl $2, %eax
	je 91f
	cmpl $1, %eax
	jne 3f
	testb $0x80, 17(%ebp)           // re infinite: +inf with im = 0 only
	jnz 93f
	movzwl 32(%ebp), %eax
	andl $0x7FFF, %eax
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 93f
	fldz
	fldt 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095

	// ln|z|.
3:	fldt 8(%ebp)
	fabs
	fldt 24(%ebp)
	fabs                            // |im| |re|
	fcomi %st(1), %st
	jae 4f
	fxch %st(1)
4:	movzwl 16(%ebp), %eax           // A B: the exponents' distance
	andl $0x7FFF, %eax
	movzwl 32(%ebp), %edx
	andl $0x7FFF, %edx
	subl %edx, %eax
	jns 5f
	negl %eax
5:	cmpl $65, %eax
	jl 7f
	fld1
	fcomip %st(1), %st
	jne 6f
	fstp %st(0)                     // A = 1: B^2 / 2
	fmul %st(0), %st
	GOT_BASE
	fmuls .Lrlog_half@GOTOFF(%ecx)
	jmp 8f
6:	GOT_BASE                        // ln A: by the extended logarithm's core 33/1024 or more
	fld1                            // from 1 (B^2 / A^2 counts for less than 2^-128 beside it)
	fsubr %st(1), %st
	fabs
	flds .Lrlog_near@GOTOFF(%ecx)
	fcomip %st(1), %st
	fstp %st(0)
	ja 69f
	fstpt OFF_S(%ebp)
	fstp %st(0)
	LOG_CORE fldln2, , OFF_S, N_CELL, zar2math_log_table, zar2math_log_poly_above, zar2math_log_poly_below
	LOG_SUM .Lrlog_zero@GOTOFF(%ecx), .Lrlog_ln2_head@GOTOFF(%ecx), .Lrlog_ln2_tail@GOTOFF(%ecx)
	jmp 8f
69:	call zar2math_kernel_SPEXTLN    // nearer 1: the extra-precision ln A, head and tail
	faddp
	jmp 8f
7:	fldz
	fcomip %st(1), %st
	jne 71f
	fxtract                         // z = 0: zero divide, -inf where it is masked
	fstp %st(0)
	fstp %st(1)
	jmp 8f
71:	fstpt CELL_A
	fstpt CELL_B
	movzwl -32(%ebp), %eax          // A's exponent: away from the ends of the range, the squares
	andl $0x7FFF, %eax              // and their errors stay normal
	cmpl $0x3FFF - 8000, %eax
	jb 73f
	cmpl $0x3FFF + 8000, %eax
	ja 73f
	GOT_BASE
	fldt CELL_A                     // s = A^2 + B^2 as a head and a tail
	fld %st(0)
	EXACT_PRODUCT
	fstpt LN_CELL
	fstpt CELL_E
	fldt CELL_B
	fld %st(0)
	EXACT_PRODUCT                   // p2, e2
	fxch
	fldt CELL_E
	faddp
	fxch                            // p2, e1 + e2
	fldt LN_CELL
	TWO_SUM                         // s, f, e
	fxch
	faddp %st, %st(2)
	FAST_TWO_SUM                    // sh, st
	fld1
	fsubr %st(1), %st
	fabs
	flds .Lrlog_near@GOTOFF(%ecx)
	fcomip %st(1), %st
	jbe 74f                         // 33/1024 or more from the unit circle
	flds .Lrlog_band@GOTOFF(%ecx)
	fcomip %st(1), %st
	jbe 75f                         // 2^-7 to 33/1024 from it
	flds .Lrlog_circle@GOTOFF(%ecx)
	fcomip %st(1), %st
	ja 75f                          // within 2^-40 of it
74:	fstp %st(0)
	fxch                            // ln s = ln sh + st / sh by the extended logarithm's core
	fdiv %st(1), %st
	fstpt CELL_C
	fstpt OFF_S(%ebp)
	LOG_CORE fldln2, , OFF_S, N_CELL, zar2math_log_table, zar2math_log_poly_above, zar2math_log_poly_below
	LOG_SUM CELL_C, .Lrlog_ln2_head@GOTOFF(%ecx), .Lrlog_ln2_tail@GOTOFF(%ecx)
	fmuls .Lrlog_half@GOTOFF(%ecx)
	jmp 8f
75:	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
73:	fldt CELL_B
	fldt CELL_A
	call zar2math_kernel_CREXTLN    // ln sqrt(A^2 + B^2), head and tail
	faddp
8:	fstpt LN_CELL

	// arg z.
	movzwl 16(%ebp), %eax
	andl $0x7FFF, %eax
	movl %eax, %edx
	orl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jnz 10f
	GOT_BASE                        // re = 0: pi/2 with the sign of im
	fldt .Lrlog_p@GOTOFF(%ecx)
	testb $0x80, 33(%ebp)
	jz 20f
	fchs
	jmp 20f
10:	testb $0x80, 17(%ebp)
	jnz 11f
	movzwl 32(%ebp), %edx
	andl $0x7FFF, %edx
	subl %eax, %edx
	cmpl $-65, %edx
	jg 11f
	fldt 24(%ebp)                   // im far below a positive re: im / re
	fldt 8(%ebp)
	fdivrp
	jmp 20f
11:	subl $32, %esp                  // the two-argument arctangent of (im, re)
	movl 24(%ebp), %eax
	movl %eax, (%esp)
	movl 28(%ebp), %eax
	movl %eax, 4(%esp)
	movl 32(%ebp), %eax
	movl %eax, 8(%esp)
	movl 8(%ebp), %eax
	movl %eax, 16(%esp)
	movl 12(%ebp), %eax
	movl %eax, 20(%esp)
	movl 16(%ebp), %eax
	movl %eax, 24(%esp)
	call zar2math_kernel_ZARTQAT2
	addl $32, %esp
20:	fldt LN_CELL                    // ln|z| on top, arg z below
	fwait
	KERNEL_RETURN(_ZARTRLOG)
91:	SIGNAL TOKEN_ZAR2073
92:	SIGNAL TOKEN_ZAR2075
93:	SIGNAL TOKEN_ZAR2030
KERNEL_END(_ZARTRLOG)

	.section .note.GNU-stack, "", @progbits
