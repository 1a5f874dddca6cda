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
#include "complex_parts.inc"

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
	flds 8(%ebp)                    // imag = a·d + b·c
	fmuls 20(%ebp)
	flds 12(%ebp)
	fmuls 16(%ebp)
	faddp
	PROBE_SINGLE PROBE_S
	flds 8(%ebp)                    // real = a·c - b·d
	fmuls 16(%ebp)
	flds 12(%ebp)
	fmuls 20(%ebp)
	fsubr %st(1), %st               // a·c - b·d, a·c, imag
	fstp %st(1)
	PROBE_SINGLE PROBE_S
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
	fldl 16(%ebp)                   // b·d
	fmull 32(%ebp)
	fldl 8(%ebp)                    // a·c
	fmull 24(%ebp)
	fld %st(0)
	fsub %st(2), %st                // r = ac - bd, ac, bd
	IF_CANCELS 5f
	fstp %st(1)
	fstp %st(1)
	PROBE_DOUBLE PROBE_D
	fldl 16(%ebp)                   // i = b·c + a·d
	fmull 24(%ebp)
	fldl 8(%ebp)
	fmull 32(%ebp)
	fld %st(0)
	fadd %st(2), %st                // i, ad, bc, r
	IF_CANCELS 4f
	fstp %st(1)
	fstp %st(1)
6:	PROBE_DOUBLE PROBE_D
	fxch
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

	.section .note.GNU-stack, "", @progbits
