// Error function kernels: ERF and ERC (the complement 1 - erf) of the real types S and D. Called by
// the register-form entries _ZARTtERF, _ZARTtERC and the callable services in the kernel calling
// form: the operand by value at 8(%ebp), the result in ST0.
//
// The S kernels take X = |x| up to 6.6 (ERF) or 10 (ERC) through the short ranges of
// short_error_function.inc, which their register-form entries share: polynomials in doubles and
// e^(-X²) by a table of 2^(-j/32) and an exponent built in an integer register.
//
// The D kernels: five ranges of X, compared on the high word of the double (a bound belongs to
// the range below it), each with a polynomial in extended precision
// (error_function_coefficients.inc, written by tools/gen_erf_coefficients.py; the highest-degree
// coefficients doubles, the others pairs of doubles summed beside the chain):
//   X <= 1     erf X = X·P(X²)
//   X <= 2     erfc X = Q(X - 1.5)
//   X <= 3     erfc X = R(X - 2.5)
//   X <= 8     erfc X = e^(-X²)·S(1/X²)/X (ERF takes it up to 6.6, where erf X rounds to 1)
//   X > 8      erfc X = e^(-X²)·T(1/X)/X (ERC only; ERC S beyond 10 too)
// e^(-X²) keeps extended accuracy: X² is taken as the exact square of X's 32-bit head plus the
// rest, and up to X = 40 reduced by k·ln2/32 to a polynomial of e^(-r) times 2^(-j/32) from a
// table (EXP_MINUS_SQUARE_LONG, no F2XM1); beyond (and ERC S beyond 10), n = X²·log2 e rounded
// to an integer in the caller's rounding mode, the rest r = X² - n·ln2 with ln2 in a 32-bit
// head (n·head exact) and a tail, and e^(-X²) = 2^(-r·log2 e)·2^-n by F2XM1. Both scale by
// FSCALE. A NaN is rejected by the ordered compare with zero.
// ERF never overflows; a denormal result of the first range raises underflow in the range probe.
// ERC of a large positive x underflows in the range probe of its result (S beyond 9.19, D beyond
// 26.54), or for huge ones already in FSCALE.
//
// Locals: -12 token copy, -16 the sign (S: k of e^(-X²)), -20 (S) the power of two's single,
// -24 the range-probe cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "two_chains.inc"
#include "exact_products.inc"
#include "short_error_function.inc"

#define PROBE_CELL -24(%ebp)
#define K_CELL -16(%ebp)
#define SCALE_CELL -20(%ebp)
#define CONST(name) .L##name@GOTOFF(%ecx)

	.section .rodata
#include "error_function_coefficients.inc"
	.balign 4
.Lln2_head:	.quad 0x3FE62E42FEE00000       // ln 2 to 32 bits
.Lln2_tail:	.quad 0xD1CF79ABC9E3B398       // ln 2 - head
		.short 0x3FDE
		.balign 4
		.balign 8
.Lsplitter:	.quad 0x41F0000000100000       // 2^32 + 1
.Lthree_halves:	.float 1.5
.Lfive_halves:	.float 2.5
.Ltwo:		.float 2.0
	.text

// ST0 := the polynomial `name` of `count` coefficients at ST0 (Horner's rule, the coefficients
// stored highest degree first, the first `doubles` of them doubles), the variable dropped.
.macro POLY name, count, doubles
	MIXED_COEFFICIENT fld, .Lerf_\name@GOTOFF, %ecx, 0, \doubles
	.set .Lat, 1
	.rept \count - 1
	fmul %st(1), %st
	MIXED_COEFFICIENT fadd, .Lerf_\name@GOTOFF, %ecx, .Lat, \doubles
	.set .Lat, .Lat + 1
	.endr
	fstp %st(1)
.endm

// ST0 = X: leaves hi, lo and X with hi = Xh² exact (Xh X's 32-bit head, by the split whose
// constant is read from memory) and lo = Xl·(Xh + X), so that hi + lo is X² to 2^-64 of lo.
.macro EXACT_SQUARE
	fld %st(0)
	SPLIT CONST(splitter)           // Xh, Xl, X
	fld %st(0)
	fmul %st(0), %st                // hi = Xh² (exact), Xh, Xl, X
	fxch
	fadd %st(3), %st                // Xh + X, hi, Xl, X
	fmulp %st, %st(2)               // hi, lo = Xl·(Xh + X), X
.endm

// ST0 := e^(-X²)/X for X in ST0 (X > 1).
.macro EXP_MINUS_SQUARE_OVER_X
	EXACT_SQUARE
	fld %st(0)
	fldl2e
	fmulp
	frndint                         // n, hi, lo, X
	fld %st(0)
	fmull CONST(ln2_head)
	fsubr %st(2), %st               // hi - n·head (exact), n, hi, lo, X
	fstp %st(2)
	fld %st(0)
	fldt CONST(ln2_tail)
	fmulp
	fsubr %st(2), %st               // - n·tail, n, r, lo, X
	fstp %st(2)
	fxch                            // r, n, lo, X
	faddp %st, %st(2)               // n, r + lo, X
	fchs
	fxch                            // r, -n, X
	fldl2e
	fmulp
	fchs                            // f = -r·log2 e, -n, X
	f2xm1
	fld1
	faddp
	fscale                          // e^(-X²), -n, X
	fstp %st(1)
	fdiv %st(1), %st
	fstp %st(1)
.endm

// ST0 := e^(-X²) for X in ST0 (1 < X <= 40), X kept below it, without F2XM1: X² = hi + lo by
// EXACT_SQUARE, k = hi·32/ln2 rounded by FISTP in the caller's mode (K_CELL),
// r = ((hi - k·h) + lo) - k·t with ln2/32 = h + t (k·h and the difference exact),
// e^(-X²) = 2^(-(k mod 32)/32)·E(r),
// E of 8 doubles and the power of two a head and a tail, scaled by 2^-floor(k/32) (SCALE_CELL)
// in FSCALE, where a result beyond the extended range underflows as before.
.macro EXP_MINUS_SQUARE_LONG
	EXACT_SQUARE
	fld %st(0)
	fmull CONST(erf_k_scale)
	fistpl K_CELL
	fildl K_CELL                    // k, hi, lo, X
	fld %st(0)
	fmull CONST(erf_ln2_32_head)
	fsubrp %st, %st(2)              // k, hi - k·h (exact), lo, X
	fmull CONST(erf_ln2_32_tail)
	fsubrp %st, %st(2)              // hi - k·h, lo - k·t, X
	faddp                           // r, X
	POLY2D .Lerf_E@GOTOFF, %ecx, 8  // e^(-r), X
	movl K_CELL, %eax
	movl %eax, %edx
	andl $31, %eax
	sarl $5, %edx
	negl %edx
	movl %edx, SCALE_CELL
	shll $4, %eax
	fld %st(0)
	fmull .Lerf_exp2@GOTOFF(%ecx,%eax)
	fxch
	fmull .Lerf_exp2+8@GOTOFF(%ecx,%eax)
	faddp                           // 2^(-j/32)·e^(-r), X
	fildl SCALE_CELL
	fxch
	fscale
	fstp %st(1)                     // e^(-X²), X
.endm

// ST0 := e^(-X²)·S(1/X²)/X for X in ST0 (the long kernels, X <= 8): w = 1/X, one division.
.macro FAR_S_LONG
	EXP_MINUS_SQUARE_LONG
	fxch
	fld1
	fdiv %st(1), %st
	fstp %st(1)                     // w, e^(-X²)
	fld %st(0)
	fmul %st(0), %st
	POLY2M .Lerf_S@GOTOFF, %ecx, 22, 20  // S(w²), w, e^(-X²)
	fmulp
	fmulp
.endm

// ST0 := e^(-X²)·T(1/X)/X for X in ST0 (the long kernel ERC, 8 < X <= 40).
.macro FAR_T_LONG
	EXP_MINUS_SQUARE_LONG
	fxch
	fld1
	fdiv %st(1), %st
	fstp %st(1)                     // w, e^(-X²)
	fld %st(0)
	POLY2M .Lerf_T@GOTOFF, %ecx, 15, 12  // T(w), w, e^(-X²)
	fmulp
	fmulp
.endm

// ST0 := e^(-X²)·T(1/X)/X for X in ST0.
.macro FAR_T
	fld1
	fdiv %st(1), %st                // 1/X, X
	POLY2M .Lerf_T@GOTOFF, %ecx, 15, 12
	fxch
	EXP_MINUS_SQUARE_OVER_X
	fmulp
.endm

// ST0 := 1 - ST0.
.macro ONE_MINUS
	fld1
	fsub %st(1), %st
	fstp %st(1)
.endm

// The ranges of both kernels of one width on X in ST0 and the magnitude image in EDX: the bounds
// 1, 2, 3 and the far bound (6.6 for ERF, 8 for ERC) as images. `erf` 1 makes the result erf X,
// 0 erfc X; beyond the far bound the kernel goes on at `beyond`. The first range's result gets
// the range probe `probe` before it is made erfc.
.macro RANGES erf, one, two, three, far, beyond, probe
	cmpl $\one, %edx
	ja .Lr2\@
	fld %st(0)
	fmul %st(0), %st
	POLY2M .Lerf_P@GOTOFF, %ecx, 14, 8
	fmulp                           // erf X = X·P(X²)
	.if \erf
	\probe PROBE_CELL
	.else
	ONE_MINUS
	.endif
	jmp .Ldone\@
.Lr2\@:
	cmpl $\two, %edx
	ja .Lr3\@
	fsubs CONST(three_halves)
	POLY Q, 22, 16
	jmp .Lerfc\@
.Lr3\@:
	cmpl $\three, %edx
	ja .Lr4\@
	fsubs CONST(five_halves)
	POLY R, 22, 12
	jmp .Lerfc\@
.Lr4\@:
	cmpl $\far, %edx
	ja \beyond
	FAR_S_LONG
.Lerfc\@:
	.if \erf
	ONE_MINUS
	.endif
.Ldone\@:
.endm

// EDX := the magnitude image of the operand: the single without its sign; the double's high word
// without its sign, one more when the low word is not zero (so that a NaN whose high word is that
// of infinity compares above it, and a bound of the high word compares as the double). Clobbers
// EAX.
.macro MAGNITUDE_S
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
.endm
.macro MAGNITUDE_D
	movl 12(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	movl 8(%ebp), %eax
	negl %eax
	adcl $0, %edx
.endm

// ERF: the result takes x's sign; beyond 6.6 (infinities too) it is ±1 after the NaN probe.
.macro ERF_KERNEL name, code, args, flags, frame, key, trailer_key, load, probe, magnitude, image_at, one, two, three, far, max
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	\magnitude
	\load 8(%ebp)
	fabs
	RANGES 1, \one, \two, \three, \far, 1f, \probe
	jmp 2f
1:	fstp %st(0)
	\load 8(%ebp)                   // NaN probe
	fldz
	fcompp
	fwait
	cmpl $\max, %edx
	jbe 3f
	\load 8(%ebp)                   // a NaN (invalid operation masked) goes back
	KERNEL_RETURN_ \flags, \frame
3:	fld1
2:	testb $0x80, \image_at + 3(%ebp)
	jz 4f
	fchs
4:	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ERC: a NaN is rejected first (an infinity passes); beyond 8 a negative x below -10 gives 2,
// +inf gives 0, anything else e^(-X²)·T(1/X)/X; for negative x the result is 2 - erfc X; then
// the range probe of the result.
.macro ERC_KERNEL name, code, args, flags, frame, key, trailer_key, load, probe, magnitude, image_at, one, two, three, far, max, minus_ten
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	\magnitude
	cmpl $\max, %edx
	jbe 1f
	\load 8(%ebp)                   // NaN probe
	fldz
	fcompp
	fwait
	\load 8(%ebp)
	KERNEL_RETURN_ \flags, \frame
1:	\load 8(%ebp)
	fabs
	RANGES 0, \one, \two, \three, \far, 2f, \probe
	jmp 3f
2:	cmpl $\minus_ten, \image_at(%ebp)
	ja 5f                           // x < -10 (the image of a negative x, unsigned)
	testb $0x80, \image_at + 3(%ebp)
	jnz 6f
	cmpl $\max, %edx
	je 7f                           // +inf
6:	cmpl $0x40440000, %edx
	ja 8f                           // beyond 40
	FAR_T_LONG
	jmp 3f
8:	FAR_T
3:	testb $0x80, \image_at + 3(%ebp)
	jz 4f
	fsubrs CONST(two)               // 2 - erfc X
4:	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
5:	fstp %st(0)
	flds CONST(two)
	fwait
	KERNEL_RETURN_ \flags, \frame
7:	fstp %st(0)
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ERF S: the short ranges up to 6.6; beyond (infinities too) ±1 after the NaN probe, as ERF D.
.macro SHORT_ERF_KERNEL name, code, args, flags, frame, key, trailer_key
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	MAGNITUDE_S
	cmpl $0x40D33333, %edx
	ja 1f
	flds 8(%ebp)
	fabs
	SHORT_ERF 1, K_CELL, SCALE_CELL, PROBE_SINGLE, PROBE_CELL
	jmp 2f
1:	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	cmpl $0x7F800000, %edx
	jbe 3f
	flds 8(%ebp)                    // a NaN (invalid operation masked) goes back
	KERNEL_RETURN_ \flags, \frame
3:	fld1
2:	testb $0x80, 11(%ebp)
	jz 4f
	fchs
4:	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ERC S: a NaN is rejected first; up to 10 the short ranges, 2 - erfc X for negative x; beyond,
// x below -10 gives 2, +inf 0 and any other (positive) x e^(-X²)·T(1/X)/X, whose result lies
// below the single's range; then the range probe of the result.
.macro SHORT_ERC_KERNEL name, code, args, flags, frame, key, trailer_key
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	MAGNITUDE_S
	cmpl $0x7F800000, %edx
	jbe 1f
	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	flds 8(%ebp)
	KERNEL_RETURN_ \flags, \frame
1:	cmpl $0x41200000, %edx
	ja 2f
	flds 8(%ebp)
	fabs
	SHORT_ERF 0, K_CELL, SCALE_CELL
	testb $0x80, 11(%ebp)
	jz 4f
	fsubrs CONST(two)               // 2 - erfc X
4:	PROBE_SINGLE PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	cmpl $0xC1200000, 8(%ebp)
	ja 5f                           // x < -10 (the image of a negative x, unsigned)
	cmpl $0x7F800000, %edx
	je 7f                           // +inf
	flds 8(%ebp)
	FAR_T
	jmp 4b
5:	flds CONST(two)
	fwait
	KERNEL_RETURN_ \flags, \frame
7:	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	SHORT_ERF_KERNEL _ZARTSERF, KERNEL_CONSTANTS(_ZARTSERF)
	ERF_KERNEL _ZARTDERF, KERNEL_CONSTANTS(_ZARTDERF), fldl, PROBE_DOUBLE, MAGNITUDE_D, 12, 0x3FF00000, 0x40000000, 0x40080000, 0x401A6666, 0x7FF00000
	SHORT_ERC_KERNEL _ZARTSERC, KERNEL_CONSTANTS(_ZARTSERC)
	ERC_KERNEL _ZARTDERC, KERNEL_CONSTANTS(_ZARTDERC), fldl, PROBE_DOUBLE, MAGNITUDE_D, 12, 0x3FF00000, 0x40000000, 0x40080000, 0x40200000, 0x7FF00000, 0xC0240000

	.section .note.GNU-stack, "", @progbits
