// Complex divide kernels T and E: (a + b·i) / (c + d·i) = ((ac + bd) + (bc - ad)·i) / (c² + d²),
// with a, b, c, d at 8(%ebp) on, one part width apart. The result goes back real part on top of
// the x87 stack, imaginary part below it.
//
// Both kernels screen b, d, a, c (a NaN raises invalid-operation there) and take these branches
// for infinite parts:
//   b infinite                                 ZAR2047
//   d infinite                                 none: the formula raises invalid-operation
//   a infinite, b or d not zero                ZAR2047
//   a infinite, c zero or infinite             ZAR2046
//   a infinite, otherwise                      (a/c, +0) and ZAR2095, the result on the stack
//   c infinite (a finite), b or d not zero     ZAR2047
//   c infinite (a finite), otherwise           (a/c, +0), that is a signed zero, no condition
// A zero divisor divides by zero in the formula, which raises the x87 exception.
//
// The single kernel's numerators and denominator are exact or rounded once in extended
// precision. The double kernel adds the rounding errors of both products back into a numerator
// that cancels, as the double multiply kernel does.

#include "kernel_frame.inc"
#include "complex_parts.inc"

// The infinite-operand branches: the kernel jumps to 1f (a infinite), 6f (c infinite) or 2f
// (ZAR2047).
.macro INFINITE_PARTS sfx, w, nonzero, zero, inf, flags, frame
1:	\nonzero 8+\w, 2f
	\nonzero 8+3*\w, 2f
	\zero 8+2*\w, 3f
	\inf 8+2*\w, 3f
	fldz
	fld\sfx 8(%ebp)
	fdiv\sfx 8+2*\w(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
6:	\nonzero 8+\w, 2f
	\nonzero 8+3*\w, 2f
	fldz
	fld\sfx 8(%ebp)
	fdiv\sfx 8+2*\w(%ebp)
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	SIGNAL TOKEN_ZAR2047
3:	SIGNAL TOKEN_ZAR2046
.endm

// ---------------------------------------------------------------------------------------------
// T: a 8, b 12, c 16, d 20.
#define PROBE_S -16(%ebp)

KERNEL_BEGIN(_ZARTTDVD)
	SCREEN_S 12, 2f
	SCREEN_S 20, 4f
4:	SCREEN_S 8, 1f
	SCREEN_S 16, 6f
	flds 16(%ebp)                   // den = c² + d²
	fmul %st(0), %st
	flds 20(%ebp)
	fmul %st(0), %st
	faddp
	flds 12(%ebp)                   // imag = (b·c - a·d) / den
	fmuls 16(%ebp)
	flds 8(%ebp)
	fmuls 20(%ebp)
	fsubr %st(1), %st
	fstp %st(1)
	fdiv %st(1), %st
	PROBE_SINGLE PROBE_S
	flds 8(%ebp)                    // real = (a·c + b·d) / den
	fmuls 16(%ebp)
	flds 12(%ebp)
	fmuls 20(%ebp)
	faddp
	fdiv %st(2), %st                // real, imag, den
	fstp %st(2)
	fxch
	PROBE_SINGLE PROBE_S
	fwait
	KERNEL_RETURN(_ZARTTDVD)
	INFINITE_PARTS s, 4, NONZERO_S, ZERO_S, INF_S, KERNEL_FLAGS__ZARTTDVD, KERNEL_FRAME__ZARTTDVD
KERNEL_END(_ZARTTDVD)

// ---------------------------------------------------------------------------------------------
// E: a 8, b 16, c 24, d 32.

// Pushes c² + d².
.macro DENOMINATOR
	fldl 24(%ebp)
	fmul %st(0), %st
	fldl 32(%ebp)
	fmul %st(0), %st
	faddp
.endm

KERNEL_BEGIN(_ZARTEDVD)
	movl $0x43FA0000, FIVE_HUNDRED
	SCREEN_D 16, 2f
	SCREEN_D 32, 4f
4:	SCREEN_D 8, 1f
	SCREEN_D 24, 6f
	fldl 16(%ebp)                   // b·d
	fmull 32(%ebp)
	fldl 8(%ebp)                    // a·c
	fmull 24(%ebp)
	fld %st(0)
	fadd %st(2), %st                // nr = ac + bd, ac, bd
	IF_CANCELS 5f
	fstp %st(1)
	fstp %st(1)
	DENOMINATOR
	fxch
	fdiv %st(1), %st                // real, den
	PROBE_DOUBLE PROBE_D
	fxch
	fldl 16(%ebp)                   // ni = b·c - a·d
	fmull 24(%ebp)
	fldl 8(%ebp)
	fmull 32(%ebp)
	fld %st(0)
	fsubr %st(2), %st               // ni, ad, bc, den, real
	IF_CANCELS 7f
	fstp %st(1)
	fstp %st(1)
8:	fdiv %st(1), %st                // imag, den, real
	fstp %st(1)
	PROBE_DOUBLE PROBE_D
	fxch
	fwait
	KERNEL_RETURN(_ZARTEDVD)
7:	SPLIT_D 8, AH, AT               // the imaginary numerator cancels: (e(bc) - e(ad)) + (bc - ad)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ad, ni, bc, den, real
	PRODUCT_ERROR AH, AT, DH, DT
	fstp %st(1)                     // e(ad), ni, bc, den, real
	fxch %st(2)                     // bc, ni, e(ad), den, real
	PRODUCT_ERROR BH, BT, CH, CT
	fstp %st(1)                     // e(bc), ni, e(ad), den, real
	fsub %st(2), %st
	faddp
	fstp %st(1)                     // ni, den, real
	jmp 8b
5:	SPLIT_D 8, AH, AT               // the real numerator cancels: (e(bd) + e(ac)) + (ac + bd)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ac, nr, bd
	PRODUCT_ERROR AH, AT, CH, CT
	fstp %st(1)                     // e(ac), nr, bd
	fxch %st(2)                     // bd, nr, e(ac)
	PRODUCT_ERROR BH, BT, DH, DT
	fstp %st(1)                     // e(bd), nr, e(ac)
	fadd %st(2), %st
	faddp
	fstp %st(1)                     // nr
	DENOMINATOR
	fxch
	fdiv %st(1), %st                // real, den
	PROBE_DOUBLE PROBE_D
	fxch
	fldl 24(%ebp)                   // ni = c·b - a·d (the imaginary numerator cannot cancel too)
	fmull 16(%ebp)
	fldl 8(%ebp)
	fmull 32(%ebp)
	fsubr %st(1), %st
	fstp %st(1)
	jmp 8b
	INFINITE_PARTS l, 8, NONZERO_D, ZERO_D, INF_D, KERNEL_FLAGS__ZARTEDVD, KERNEL_FRAME__ZARTEDVD
KERNEL_END(_ZARTEDVD)

	.section .note.GNU-stack, "", @progbits
