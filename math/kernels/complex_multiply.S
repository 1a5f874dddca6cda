// Complex multiply kernels T and E: (a + b·i)(c + d·i) = (ac - bd) + (ad + bc)·i, with a, b, c,
// d at 8(%ebp) on, one part width apart. The result goes back real part on top of the x87
// stack, imaginary part below it.
//
// Both kernels screen their operands before they compute: a NaN is compared with zero, which
// raises the x87 invalid-operation exception there; an infinite part takes the branch below, in
// the kernel's own order (the first infinite part decides):
//   b or d infinite                     ZAR2047
//   a or c infinite, b or d not zero    ZAR2047
//   a or c infinite, the other zero     ZAR2046
//   a or c infinite, b = d = 0          (a·c, +0) and ZAR2095, the result on the stack
//
// The single kernel's products are exact in extended precision, so the textbook formula rounds
// each part once before it goes back. The double kernel's products are rounded to 64 bits; when
// a part cancels (|500·part| below the magnitude of its first product) the rounding errors of
// both products are added back, each found exactly by splitting the doubles into halves.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "complex_parts.inc"
#include "double_length.inc"
#include "complex_arithmetic.inc"

// The infinite-operand branches: b or d not zero is ZAR2047; a or c zero is ZAR2046; otherwise
// (a·c, +0) goes back with ZAR2095. The kernel jumps to 2f for ZAR2047 and to the macro's start
// for the rest.
.macro INFINITE_PARTS sfx, w, nonzero, zero
	\nonzero 8+\w, 2f
	\nonzero 8+3*\w, 2f
	\zero 8, 3f
	\zero 8+2*\w, 3f
	fldz
	fld\sfx 8(%ebp)
	fmul\sfx 8+2*\w(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	SIGNAL TOKEN_ZAR2047
3:	SIGNAL TOKEN_ZAR2046
.endm

// ---------------------------------------------------------------------------------------------
// T: a 8, b 12, c 16, d 20; screened b, c, d, a.
#define PROBE_S -16(%ebp)

KERNEL_BEGIN(_ZARTTMLT)
	SCREEN_S 12, 2f
	SCREEN_S 16, 1f
	SCREEN_S 20, 2f
	SCREEN_S 8, 1f
	T_MULTIPLY PROBE_S
	fwait
	KERNEL_RETURN(_ZARTTMLT)
1:	INFINITE_PARTS s, 4, NONZERO_S, ZERO_S
KERNEL_END(_ZARTTMLT)

// ---------------------------------------------------------------------------------------------
// E: a 8, b 16, c 24, d 32; screened b, d, a, c.

KERNEL_BEGIN(_ZARTEMLT)
	movl $0x43FA0000, FIVE_HUNDRED
	SCREEN_D 16, 2f
	SCREEN_D 32, 2f
	SCREEN_D 8, 1f
	SCREEN_D 24, 1f
	E_MULTIPLY PROBE_D, FIVE_HUNDRED, 5f, 4f
6:	E_MULTIPLY_END PROBE_D
	fwait
	KERNEL_RETURN(_ZARTEMLT)
4:	SPLIT_D 8, AH, AT               // the imaginary part cancels: i = (e(bc) + e(ad)) + (ad + bc)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ad, i, bc, r
	PRODUCT_ERROR AH, AT, DH, DT
	fstp %st(1)                     // e(ad), i, bc, r
	fxch %st(2)                     // bc, i, e(ad), r
	PRODUCT_ERROR BH, BT, CH, CT
	fstp %st(1)                     // e(bc), i, e(ad), r
	faddp %st, %st(2)               // i, e(bc) + e(ad), r
	faddp
	jmp 6b
5:	SPLIT_D 8, AH, AT               // the real part cancels: r = (e(ac) - e(bd)) + (ac - bd)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ac, r, bd
	PRODUCT_ERROR AH, AT, CH, CT
	fstp %st(1)                     // e(ac), r, bd
	fxch %st(2)                     // bd, r, e(ac)
	PRODUCT_ERROR BH, BT, DH, DT
	fstp %st(1)                     // e(bd), r, e(ac)
	fsubr %st(2), %st               // e(ac) - e(bd), r, e(ac)
	faddp
	fstp %st(1)
	PROBE_DOUBLE PROBE_D            // the imaginary part cannot cancel as well
	fldl 16(%ebp)
	fmull 24(%ebp)
	fldl 8(%ebp)
	fmull 32(%ebp)
	faddp
	jmp 6b
1:	INFINITE_PARTS l, 8, NONZERO_D, ZERO_D
KERNEL_END(_ZARTEMLT)

// ---------------------------------------------------------------------------------------------
// R: a 8, b 24, c 40, d 56, each in a 16-byte slot.
//
// The parts are classified b, d, a, c: an invalid part (a NaN or an unsupported encoding)
// signals the token of all the invalid parts (ZAR2076 to ZAR2090); then infinities as for T and
// E, except that c is classified also when a is infinite, so that a NaN c is reported as
// such and never hidden in an infinite result with ZAR2095.
//
// Each part is x·y + z·w: ad + bc, and ac + b·(-d), summed from the products of the parts'
// 32-bit halves, the heads' products with their exact error; a part below 1/500 of its first
// heads' product cancels, and is summed from both products formed exactly as head and tail
// with their rounding errors, so that it keeps its bits and every part is rounded about once. (Telling exact or rounded
// products apart by the x87 precision flag, and correcting a sum of one-signed products by the
// direction of their roundings, would need the flags cleared before each product: slower here
// than the exact products, and leaving up to a unit of the last place.)
//
// Parts within [2^-500, 2^500) are computed on the x87 stack (R_MULTIPLY, which the
// register-form entry runs as well): each split once into halves kept as doubles. Other normal
// parts are moved into that range each by its own power 2^(-1000·j) and computed by the same
// code (R_FAR_MULTIPLY), the smaller product of a part moved to its partner and the part moved
// back at the end, where the x87 raises overflow and underflow: the same bits as the stack
// path's, scaled (where both parts' products lie 200 binary orders apart, each part is its
// larger product rounded once, as the sums would give it). With a zero or denormal part the
// parts are scaled: a zero part gives the
// part products directly; otherwise every part is split into its significand and exponent (a
// denormal's true one), a part whose two products lie 67 binary orders apart or more is its
// larger product, and the rest is formed from the significands, the second product moved by
// the exponents' difference, and scaled back by 2^k at the end.
//
// Locals: -12 token copy, -20 2^k's k, -28 to -40 the exponents of a, b, c, d, -44 to -56 the
// pointers to x, y, z, w, then extended cells 16 bytes apart.

#define RM_K -20(%ebp)
#define RM_E0 -28                       // the exponents of a, b, c, d, 4 bytes apart
#define RM_EA -28(%ebp)
#define RM_EB -32(%ebp)
#define RM_EC -36(%ebp)
#define RM_ED -40(%ebp)
#define RM_PX -44(%ebp)
#define RM_PY -48(%ebp)
#define RM_PZ -52(%ebp)
#define RM_PW -56(%ebp)
#define RM_H1 -72(%ebp)
#define RM_L1 -88(%ebp)
#define RM_H2 -104(%ebp)
#define RM_L2 -120(%ebp)
#define RM_MA -136
#define RM_MB -152
#define RM_MC -168
#define RM_MD -184
#define RM_Y -200
#define RM_IMAG -216(%ebp)
#define RM_HALVES -80                   // the halves of a, b, c, d as doubles, on the stack path
#define RM_FAR -120                     // beyond it: the parts' indices and the exponents back

	.section .rodata
	.balign 8
.Lsplit: .double 4294967297.0           // 2^32 + 1
	.text
	INVALID_PART_TOKENS
	R_POWERS

// Sets the pointers x, y, z, w to the cells at the four displacements from EBP.
.macro RM_OPERANDS x, y, z, w
	leal \x(%ebp), %eax
	movl %eax, RM_PX
	leal \y(%ebp), %eax
	movl %eax, RM_PY
	leal \z(%ebp), %eax
	movl %eax, RM_PZ
	leal \w(%ebp), %eax
	movl %eax, RM_PW
.endm

// Pushes the value the pointer at cell points to.
.macro RM_LOAD cell
	movl \cell, %eax
	fldt (%eax)
.endm

KERNEL_BEGIN(_ZARTRMLT)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 56
	cmpl $2, %edx
	je 90f
	cmpl $2, %eax
	je 90f
	orl %eax, %edx
	jnz 91f                         // b or d infinite
	xorl %edx, %edx                 // EDX: b or d not zero
	NONZERO_Q 24, 1f
	NONZERO_Q 56, 1f
	jmp 2f
1:	incl %edx
2:	EXT_CLASS 8
	cmpl $2, %eax
	je 90f
	cmpl $1, %eax
	je 80f
	EXT_CLASS 40
	cmpl $2, %eax
	je 90f
	cmpl $1, %eax
	je 85f
	GOT_BASE
	// Parts within [2^-500, 2^500): on the x87 stack.
	R_STACK_PARTS 10f
	R_MULTIPLY RM_HALVES, .Lsplit@GOTOFF(%ecx)
	fwait
	KERNEL_RETURN(_ZARTRMLT)
	// Normal parts beyond that range: each moved into it by its own power of two.
10:
	.irp off, 16, 32, 48, 64
	testw $0x7FFF, \off(%ebp)
	jz 20f
	.endr
	R_FAR_MULTIPLY RM_HALVES, RM_FAR, .Lsplit@GOTOFF(%ecx)
	fwait
	KERNEL_RETURN(_ZARTRMLT)

	// Scaled path. A zero part first, in the order a, b, c, d.
20:	ZERO_Q 8, 21f
	ZERO_Q 24, 22f
	ZERO_Q 40, 23f
	ZERO_Q 56, 24f
	jmp 25f
21:	fldt 24(%ebp)                   // a zero: (-b·d, b·c)
	fldt 40(%ebp)
	fmulp
	fldt 24(%ebp)
	fldt 56(%ebp)
	fmulp
	fchs
	jmp 29f
22:	fldt 56(%ebp)                   // b zero: (c·a, d·a)
	fldt 8(%ebp)
	fmulp
	fldt 40(%ebp)
	fldt 8(%ebp)
	fmulp
	jmp 29f
23:	fldt 8(%ebp)                    // c zero: (-d·b, a·d)
	fldt 56(%ebp)
	fmulp
	fldt 56(%ebp)
	fldt 24(%ebp)
	fmulp
	fchs
	jmp 29f
24:	fldt 40(%ebp)                   // d zero: (c·a, c·b)
	fldt 24(%ebp)
	fmulp
	fldt 40(%ebp)
	fldt 8(%ebp)
	fmulp
29:	fwait
	KERNEL_RETURN(_ZARTRMLT)
	// Significands and exponents.
25:	.irp part, 0, 1, 2, 3
	fldt 8+16*\part(%ebp)
	fxtract
	fstpt RM_MA-16*\part(%ebp)
	fistpl RM_E0-4*\part(%ebp)
	.endr
	// Imaginary part: k = eb + ec, m = ea + ed.
	movl RM_EB, %eax
	addl RM_EC, %eax
	movl RM_EA, %edx
	addl RM_ED, %edx
	subl %eax, %edx                 // m - k
	cmpl $67, %edx
	jge 31f
	cmpl $-67, %edx
	jle 32f
	movl %eax, RM_K
	movl %edx, RM_H1                // the difference, as an integer
	fldt RM_MD(%ebp)
	SCALE_BY RM_H1
	fstpt RM_Y(%ebp)
	RM_OPERANDS RM_MA, RM_Y, RM_MB, RM_MC
	call 50f
	SCALE_BY RM_K
	jmp 33f
31:	fldt 8(%ebp)                    // a·d alone
	fldt 56(%ebp)
	fmulp
	jmp 33f
32:	fldt 24(%ebp)                   // b·c alone
	fldt 40(%ebp)
	fmulp
33:	fstpt RM_IMAG
	// Real part: k = ea + ec, m = eb + ed.
	movl RM_EA, %eax
	addl RM_EC, %eax
	movl RM_EB, %edx
	addl RM_ED, %edx
	subl %eax, %edx                 // m - k
	cmpl $-67, %edx
	jle 34f
	cmpl $67, %edx
	jge 35f
	movl %eax, RM_K
	movl %edx, RM_H1
	fldt RM_MD(%ebp)
	fchs
	SCALE_BY RM_H1
	fstpt RM_Y(%ebp)
	RM_OPERANDS RM_MA, RM_MC, RM_MB, RM_Y
	call 50f
	SCALE_BY RM_K
	jmp 36f
34:	fldt 8(%ebp)                    // a·c alone
	fldt 40(%ebp)
	fmulp
	jmp 36f
35:	fldt 24(%ebp)                   // (-b)·d alone
	fchs
	fldt 56(%ebp)
	fmulp
36:	fldt RM_IMAG
	fxch
	fwait
	KERNEL_RETURN(_ZARTRMLT)

	// ST0 := x·y + z·w on an empty x87 stack, ECX the global offset table: (H1, L1) = x·y and
	// (H2, L2) = z·w exactly; h = H1 + H2 with its error e1. h exact: t = L1 + L2 with its
	// error e2, s = h + t with its error e3, the part s + (e2 + e3); h inexact:
	// h + (L2 + (L1 + e1)).
50:	RM_LOAD RM_PY
	RM_LOAD RM_PX
	EXACT_PRODUCT
	fstpt RM_H1
	fstpt RM_L1
	RM_LOAD RM_PW
	RM_LOAD RM_PZ
	EXACT_PRODUCT
	fldt RM_H1
	TWO_SUM                         // h, e1, L2
	fldz
	fcomip %st(2), %st
	jne 62f
	fstp %st(1)                     // h, L2
	fxch
	fldt RM_L1
	TWO_SUM                         // t, e2, h
	fxch
	fxch %st(2)                     // h, t, e2
	TWO_SUM                         // s, e3, e2
	fxch %st(2)
	faddp
	faddp
	ret
62:	fxch                            // e1, h, L2
	fldt RM_L1
	faddp
	faddp %st, %st(2)               // h, L2 + (L1 + e1)
	faddp
	ret

	// a infinite: ZAR2047 when b or d is not zero (an invalid c first), else ZAR2046 for a
	// zero c, else (a·c, +0) with ZAR2095 (an invalid c first).
80:	EXT_CLASS 40
	cmpl $2, %eax
	je 90f
	testl %edx, %edx
	jnz 91f
	ZERO_Q 40, 92f
	jmp 86f
	// c infinite, a valid: ZAR2047 when b or d is not zero, ZAR2046 for a zero a, else
	// (a·c, +0) with ZAR2095.
85:	testl %edx, %edx
	jnz 91f
	ZERO_Q 8, 92f
86:	fldz
	fldt 8(%ebp)
	fldt 40(%ebp)
	fmulp
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
90:	SIGNAL_INVALID_PARTS
91:	SIGNAL TOKEN_ZAR2047
92:	SIGNAL TOKEN_ZAR2046
KERNEL_END(_ZARTRMLT)

	.section .note.GNU-stack, "", @progbits
