// Inverse hyperbolic tangent kernels: ATH of the real types S, D, Q and the complex types T, E.
// Called by the register-form entries _ZARTtATH and the callable services ZARStATH in the kernel
// calling form: the operand by value at 8(%ebp), the result on the x87 stack (complex: real part
// on top, imaginary part below).
//
// Locals: -12 token copy, -16 a single cell (constants, infinities), -24 the range-probe cell,
// -32 a double cell, -48 and -64 extended cells.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "complex_parts.inc"
#include "exact_products.inc"

#define TOKEN_ZAR2016 161
#define TOKEN_ZAR2031 196
#define TOKEN_ZAR2058 254

#define CELL_S -16(%ebp)
#define PROBE_CELL -24(%ebp)
#define CELL_D -32(%ebp)
#define CELL_X -48(%ebp)
#define CELL_Y -64(%ebp)
#define CONST(name) .L##name@GOTOFF(%ecx)

	.section .rodata
	.balign 16
// Points x_i, atanh(x_i) as a double head and a single tail, 16 bytes a row.
.Latanh_table:
#include "atanh_table.inc"
// atanh X = X + X·z·p(z), z = X², on X <= 0.25: p's leading coefficient a single, seven doubles,
// then the extended 1/5 and 1/3, highest degree first.
.Lseries_lead:	.float 0.06568851
.Lseries:	.double 0.049782192993424096, 0.05906996333180101, 0.06665358744298093
		.double 0.07692352024280014, 0.09090908129098976, 0.1111111112409368
		.double 0.14285714285612186
		.balign 4
.Lseries_fifth:	.quad 0xCCCCCCCCCCD16EB9       // 0.2000000000000041145
		.short 0x3FFC
		.balign 4
.Lseries_third:	.quad 0xAAAAAAAAAAAAA9BD       // 0.3333333333333333269
		.short 0x3FFD
		.balign 4
// atanh t = t + t·w·q(w), w = t², for the reduced operand t of the table: a single, five
// doubles and the extended 1/3.
.Lreduced_lead:	.float 0.07081742
.Lreduced:	.double 0.076806980994917, 0.0909107716006408, 0.11111109766413182
		.double 0.1428571429154998, 0.1999999999998757
		.balign 4
.Lreduced_third: .quad 0xAAAAAAAAAAAAB930      // 0.3333333333333334341
		.short 0x3FFD
		.balign 4
// ln2/2 in extended, and as a double head and a single tail.
.Lhalf_ln2:	.quad 0xB17217F7D1CF79AC
		.short 0x3FFD
		.balign 4
.Lhalf_ln2_head: .double 0.34657359027997264
.Lhalf_ln2_tail: .float 1.1595234e-17
.Lhalf:		.float 0.5
	.text

// ---------------------------------------------------------------------------------------------
// The extended evaluation, on X = |x| in ST0 with 2^-32 <= X < 1, top (X's biased exponent and
// first 16 significand bits) in EAX and the global offset table's address in ECX:
//   X <= 0.25        the odd series of degree 21: X + X·z·p(z), z = X²
//   X < 0.96875      the table point x_i nearest X: atanh X = atanh x_i + atanh t with
//                    t = (X - x_i)/(1 - X·x_i) (X - x_i is exact), atanh t by the series of
//                    degree 15; head_i + (t + (t·w·q + tail_i))
//   X < 1            (1/2)·ln y, y = (1 + X)/(1 - X) = 2/(1 - X) - 1 split as m·2^e:
//                    e·(ln2/2) as a double head (e·head is exact) and a single tail, plus
//                    (ln2/2)·log2 m by FYL2X
// Each form ends in one addition of a small part to a large one, so the result is within about
// half a unit of the last place of extended. Leaves atanh X in ST0; clobbers EDX.
.macro ATANH_CORE
	cmpl $0x3FFD8000, %eax
	jbe .Lseries\@
	cmpl $0x3FFEF800, %eax
	jb .Ltable\@
	fld1
	fsub %st(1), %st                // 1 - X (exact), X
	fstp %st(1)
	fmuls CONST(half)               // (1 - X)/2
	fld1
	fdiv %st(1), %st                // 2/(1 - X), ...
	fstp %st(1)
	fld1
	fsubr %st(1), %st               // y = 2/(1 - X) - 1
	fstp %st(1)
	fxtract                         // m, e
	fldt CONST(half_ln2)
	fxch
	fyl2x                           // (ln2/2)·log2 m, e
	fld %st(1)
	fmuls CONST(half_ln2_tail)
	faddp                           // (ln2/2)·log2 m + e·tail, e
	fxch
	fmull CONST(half_ln2_head)
	faddp
	jmp .Ldone\@
.Lseries\@:
	fld %st(0)
	fmul %st(0), %st                // z, X
	flds CONST(series_lead)
	fmul %st(1), %st
	.irp at, 0, 8, 16, 24, 32, 40, 48
	faddl .Lseries@GOTOFF + \at(%ecx)
	fmul %st(1), %st
	.endr
	fldt CONST(series_fifth)
	faddp
	fmul %st(1), %st
	fldt CONST(series_third)
	faddp                           // p, z, X
	fmulp                           // z·p, X
	fmul %st(1), %st
	faddp                           // X + X·z·p
	jmp .Ldone\@
.Ltable\@:
	movl %eax, %edx
	cmpl $0x3FFE8000, %eax
	jae .Lupper_rows\@
	shrl $11, %edx                  // X below 0.5: rows 0 to 15
	andl $15, %edx
	jmp .Lrow\@
.Lupper_rows\@:
	shrl $10, %edx                  // rows 16 to 45
	andl $63, %edx
	subl $16, %edx
.Lrow\@:
	shll $4, %edx
	leal .Latanh_table@GOTOFF(%ecx, %edx), %edx
	flds (%edx)                     // x_i, X
	fld %st(1)
	fsub %st(1), %st                // X - x_i (exact), x_i, X
	fxch %st(2)                     // X, x_i, d
	fmulp                           // X·x_i, d
	fld1
	fsub %st(1), %st                // 1 - X·x_i, X·x_i, d
	fstp %st(1)
	fdivr %st(1), %st               // t, d
	fstp %st(1)
	fld %st(0)
	fmul %st(0), %st                // w, t
	flds CONST(reduced_lead)
	fmul %st(1), %st
	.irp at, 0, 8, 16, 24, 32
	faddl .Lreduced@GOTOFF + \at(%ecx)
	fmul %st(1), %st
	.endr
	fldt CONST(reduced_third)
	faddp                           // q, w, t
	fmulp                           // w·q, t
	fmul %st(1), %st                // w·q·t, t
	fadds 12(%edx)                  // + tail_i
	faddp                           // t + (...)
	faddl 4(%edx)                   // head_i + (...)
.Ldone\@:
.endm

// EAX := top of the extended value at cell: biased exponent and first 16 significand bits.
.macro EXTENDED_TOP cell_exponent, cell_high
	movzwl \cell_exponent, %eax
	andl $0x7FFF, %eax
	shll $16, %eax
	movzwl \cell_high, %edx
	orl %edx, %eax
.endm

// ---------------------------------------------------------------------------------------------
// S: below 0.002 the odd series x + x³·(1/3 + 0.2·x²) with a range probe (a denormal operand
// raises underflow there); at |x| = 1 the infinity of x's sign with ZAR2095; otherwise
// (ln2/2)·log2((1 + x)/(1 - x)) by FYL2X: 1 + x and 1 - x are exact in extended, the quotient's
// rounding is far below a single's last place. |x| > 1 (infinities too) makes the quotient
// negative, whose FYL2X raises invalid operation; a NaN goes through the ordered compare with 0.
//
// D: the same conditions, but the value comes from the extended evaluation (from 2^-32 on; below
// it atanh x rounds to x): the logarithm of the quotient loses up to 2^-64 of ln q, which on
// small operands is several hundredths of a unit of a double, where glibc's atanh stays within
// a few ten-thousandths.

// ST0 := (ln2/2)·log2((1 + x)/(1 - x)) for x in ST0.
.macro LOG_QUOTIENT
	fld1
	fadd %st(1), %st                // 1 + x, x
	fld1
	fsub %st(2), %st                // 1 - x, 1 + x, x
	fdivr %st(1), %st               // q, 1 + x, x
	fstp %st(2)
	fstp %st(0)                     // q
	fldln2
	fmuls CELL_S                    // ln2/2 (exact), q  (CELL_S holds 0.5)
	fxch
	fyl2x
.endm

KERNEL_BEGIN(_ZARTSATH)
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3B03126F, %edx
	jae 1f
	movl $0x3E4CCCCD, CELL_S        // 0.2
	movl $0x55555555, CELL_D
	movl $0x3FD55555, -28(%ebp)     // 1/3 in CELL_D
	flds 8(%ebp)
	fld %st(0)
	fmul %st(0), %st                // x², x
	fld %st(0)
	fmuls CELL_S                    // 0.2·x², x², x
	faddl CELL_D                    // 1/3 + 0.2·x², x², x
	fmulp                           // x²·(...), x
	fmul %st(1), %st                // x³·(...), x
	faddp
	PROBE_SINGLE PROBE_CELL
	fwait
	KERNEL_RETURN(_ZARTSATH)
1:	cmpl $0x3F800000, %edx
	je 3f
	cmpl $0x7F800000, %edx
	ja 2f                           // NaN
	movl $0x3F000000, CELL_S
	flds 8(%ebp)
	LOG_QUOTIENT
	fwait
	KERNEL_RETURN(_ZARTSATH)
2:	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	flds 8(%ebp)
	KERNEL_RETURN(_ZARTSATH)
3:	movl 8(%ebp), %edx
	andl $0x80000000, %edx
	orl $0x7F800000, %edx
	movl %edx, CELL_S
	flds CELL_S
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
KERNEL_END(_ZARTSATH)

KERNEL_BEGIN(_ZARTDATH)
	movl 12(%ebp), %edx             // high word
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FF00000, %edx
	jae 1f
	fldl 8(%ebp)
	fabs
	fld %st(0)
	fstpt CELL_X
	EXTENDED_TOP -40(%ebp), -42(%ebp)
	cmpl $0x3FDF8000, %eax
	jb 6f
	GOT_BASE
	ATANH_CORE
	testb $0x80, 15(%ebp)
	jz 7f
	fchs
7:	fwait
	KERNEL_RETURN(_ZARTDATH)
6:	fstp %st(0)                     // below 2^-32: x (a denormal underflows in the probe)
	fldl 8(%ebp)
	PROBE_DOUBLE PROBE_CELL
	fwait
	KERNEL_RETURN(_ZARTDATH)
1:	jne 4f
	cmpl $0, 8(%ebp)
	je 3f                           // |x| = 1
4:	cmpl $0x7FF00000, %edx
	ja 2f
	jb 5f
	cmpl $0, 8(%ebp)
	jne 2f                          // NaN
5:	movl $0x3F000000, CELL_S        // |x| > 1: invalid operation in FYL2X
	fldl 8(%ebp)
	LOG_QUOTIENT
	fwait
	KERNEL_RETURN(_ZARTDATH)
2:	fldl 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	fldl 8(%ebp)
	KERNEL_RETURN(_ZARTDATH)
3:	movl 12(%ebp), %edx
	andl $0x80000000, %edx
	orl $0x7F800000, %edx
	movl %edx, CELL_S
	flds CELL_S
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
KERNEL_END(_ZARTDATH)

// ---------------------------------------------------------------------------------------------
// Q, on X = |x|: below 2^-32 x itself (a denormal: ZAR2058); below 1 the extended evaluation
// with x's sign; at 1 the infinity of x's sign with ZAR2095; above 1 and infinite ZAR2016. A
// NaN raises invalid operation in the compare with 1.

KERNEL_BEGIN(_ZARTQATH)
	EXTENDED_TOP 16(%ebp), 14(%ebp)
	cmpl $0x3FDF8000, %eax
	jb .Lq_tiny
	GOT_BASE
	fldt 8(%ebp)
	fabs                            // X
	cmpl $0x3FFF8000, %eax
	jae .Lq_big
	ATANH_CORE
.Lq_signed:
	testb $0x80, 17(%ebp)
	jz 1f
	fchs
1:	fwait
	KERNEL_RETURN(_ZARTQATH)
.Lq_big:
	fld1
	fcomip %st(1), %st              // 1 against X: a NaN raises invalid operation
	fwait
	jp .Lq_signed                   // unordered (invalid masked): the NaN goes back
	je .Lq_one
	fstp %st(0)
	SIGNAL TOKEN_ZAR2016
.Lq_one:
	fstp %st(0)
	movl 16(%ebp), %edx
	andl $0x8000, %edx
	shll $16, %edx
	orl $0x7F800000, %edx
	movl %edx, CELL_S
	flds CELL_S
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
.Lq_tiny:
	fldt 8(%ebp)
	testl $0x7FFF0000, %eax
	jnz 1f                          // a normal x below 2^-32
	movl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jz 1f                           // a zero
	fstp %st(0)
	SIGNAL TOKEN_ZAR2058
1:	fwait
	KERNEL_RETURN(_ZARTQATH)
KERNEL_END(_ZARTQATH)

// ---------------------------------------------------------------------------------------------
// T and E: atanh(a + b·i) = (1/4)·ln(1 + q) + (1/2)·atan2(2b, 1 - a² - b²)·i with
// q = 4a/((1 - a)² + b²), in extended. |a| = 1 with b = 0 gives the infinity of a's sign and b
// with ZAR2095; an infinite b ZAR2031; an infinite a makes q ∞/∞, invalid operation; a NaN part
// is compared with zero (invalid operation). The logarithm is FYL2XP1 of q when |q| < 0.25;
// otherwise that of y = 1 + q, or, when y is tiny (a near -1, where 1 + q cancels), that of the
// quotient ((1 + a)² + b²)/((1 - a)² + b²) itself. Both parts get a range probe of the format.
//
// Locals of the complex kernels: -16 the single 0.5, -20 the single 0.25, -24 the single bound
// of y, -32 the probe cell, -48 b², -64 the denominator (1 - a)² + b², -80 to -112 the pieces of
// E's exact denominator.
#define C_HALF -16(%ebp)
#define C_QUARTER -20(%ebp)
#define C_BOUND -24(%ebp)
#define C_PROBE -32(%ebp)
#define C_B2 -48(%ebp)
#define C_DEN -64(%ebp)
#define C_X1 -80(%ebp)
#define C_X2 -96(%ebp)
#define C_X3 -112(%ebp)

// The real part for a, b of the width sfx (s or l) at 8(%ebp) and 8+w(%ebp), with C_QUARTER,
// C_BOUND set; the multiplier of log2 is ln2 (then ×0.25) or ln2/4 as `scale` says. Leaves the
// real part in ST0.
.macro REAL_PART sfx, w
	fld\sfx 8(%ebp)
	fld1
	fsub %st(1), %st                // 1 - a, a
	fmul %st(0), %st
	fstp %st(1)                     // (1 - a)²
	fld\sfx 8+\w(%ebp)
	fmul %st(0), %st                // b², (1 - a)²
	fld %st(0)
	fstpt C_B2
	faddp                           // den
	fld %st(0)
	fstpt C_DEN
	fld\sfx 8(%ebp)
	fadd %st(0), %st
	fadd %st(0), %st                // 4a, den
	fdiv %st(1), %st
	fstp %st(1)                     // q
	fld %st(0)
	fabs
	flds C_QUARTER
	fcomip %st(1), %st              // 0.25 against |q|
	fstp %st(0)
	ja .Lsmall\@
	fld1
	faddp                           // y = 1 + q
	flds C_BOUND
	fcomip %st(1), %st
	ja .Lratio\@
	fldln2
	fxch
	fyl2x
	jmp .Lscale\@
.Lratio\@:
	fstp %st(0)
	fld\sfx 8(%ebp)
	fld1
	faddp
	fmul %st(0), %st
	fldt C_B2
	faddp                           // (1 + a)² + b²
	fldt C_DEN
	fdivr %st(1), %st
	fstp %st(1)
	fldln2
	fxch
	fyl2x
	jmp .Lscale\@
.Lsmall\@:
	fldln2
	fxch
	fyl2xp1
.Lscale\@:
	fmuls C_QUARTER
.endm

// The checks ahead of the arithmetic: the infinite result of a = ±1, b = 0, the infinite b, and
// the NaN screening. is_one jumps when |a| = 1 exactly; not_zero_b and inf_b test b.
.macro COMPLEX_CHECKS sfx, w, screen, is_one, zero_b, inf_b, sign_word
	\is_one 1f
	jmp 2f
1:	\zero_b 8+\w, 3f
	jmp 2f
3:	fld\sfx 8+\w(%ebp)
	movl \sign_word(%ebp), %edx
	andl $0x80000000, %edx
	orl $0x7F800000, %edx
	movl %edx, C_HALF
	flds C_HALF
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	\inf_b 8+\w, 4f
	jmp 5f
4:	SIGNAL TOKEN_ZAR2031
5:	\screen 8+\w, 6f
6:	\screen 8, 7f
7:
.endm

.macro IS_ONE_S target
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F800000, %edx
	je \target
.endm
.macro IS_ONE_D target
	movl 12(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FF00000, %edx
	jne .Lnot\@
	cmpl $0, 8(%ebp)
	je \target
.Lnot\@:
.endm

KERNEL_BEGIN(_ZARTTATH)
	COMPLEX_CHECKS s, 4, SCREEN_S, IS_ONE_S, ZERO_S, JUMP_IF_INF_S, 8
	movl $0x3F000000, C_HALF
	movl $0x3E800000, C_QUARTER
	movl $0x2D2FEBFF, C_BOUND       // 1.0e-11
	flds 12(%ebp)                   // imaginary part: (1/2)·atan2(2b, (1 - a²) - b²)
	fadd %st(0), %st
	flds 8(%ebp)
	fmul %st(0), %st
	fld1
	fsub %st(1), %st
	fstp %st(1)                     // 1 - a², 2b
	flds 12(%ebp)
	fmul %st(0), %st
	fsubr %st(1), %st
	fstp %st(1)                     // (1 - a²) - b², 2b
	fpatan
	fmuls C_HALF
	PROBE_SINGLE C_PROBE
	REAL_PART s, 4
	PROBE_SINGLE C_PROBE
	fwait
	KERNEL_RETURN(_ZARTTATH)
KERNEL_END(_ZARTTATH)

KERNEL_BEGIN(_ZARTEATH)
	COMPLEX_CHECKS l, 8, SCREEN_D, IS_ONE_D, ZERO_D, JUMP_IF_INF_D, 12
	movl $0x3F000000, C_HALF
	movl $0x3E800000, C_QUARTER
	movl $0x3B03126F, C_BOUND       // 0.002
	fldl 16(%ebp)                   // imaginary part: (1/2)·atan2(2b, den)
	fadd %st(0), %st
	fldl 16(%ebp)
	fmul %st(0), %st
	fld1
	fsub %st(1), %st
	fstp %st(1)                     // 1 - b², 2b
	fldl 8(%ebp)
	fmul %st(0), %st
	fsubr %st(1), %st
	fstp %st(1)                     // den = (1 - b²) - a², 2b
	movl 20(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F50624D, %edx
	jae 8f                          // |b| from 0.001 on
	fld %st(0)
	fabs
	flds C_BOUND
	fcomip %st(1), %st
	fstp %st(0)
	jbe 8f                          // |den| from 0.002 on
	// den = -(2d + d² + b²) with d = |a| - 1 (exact): d² and b² as exact products, the pieces
	// summed with the two-sum of the two that can cancel (2d and b²) first.
	fstp %st(0)
	movl $0x00100000, -108(%ebp)
	movl $0x41F00000, -104(%ebp)    // 2^32 + 1 as a double at C_X3
	movl $0, -112(%ebp)
	fldl 16(%ebp)
	fld %st(0)
	EXACT_PRODUCT C_X3, C_X1        // pb, eb, 2b
	fstpt C_X2
	fstpt C_DEN                     // C_X2 = pb, C_DEN = eb
	fldl 8(%ebp)
	fabs
	fld1
	fsubr %st(1), %st               // d = |a| - 1 (exact)
	fstp %st(1)
	fld %st(0)
	fld %st(0)
	EXACT_PRODUCT C_X3, C_X1        // pd, ed, d, 2b
	faddp                           // pd + ed (the small pieces), d, 2b
	fldt C_DEN
	faddp                           // small = pd + ed + eb, d, 2b
	fxch
	fadd %st(0), %st                // 2d, small, 2b
	fldt C_X2                       // pb, 2d, small, 2b
	fld %st(0)
	fadd %st(2), %st                // s = pb + 2d, pb, 2d, small, 2b
	fld %st(0)
	fsub %st(2), %st                // bb = s - pb, s, pb, 2d, ...
	fld %st(1)
	fsub %st(1), %st                // s - bb, bb, s, pb, 2d
	fsubr %st(3), %st               // pb - (s - bb), bb, s, pb, 2d
	fxch
	fsubr %st(4), %st               // 2d - bb, pb - (s - bb), s, pb, 2d
	faddp                           // err, s, pb, 2d, small, 2b
	fstp %st(2)                     // s, err, 2d, small, 2b
	fxch %st(2)
	fstp %st(0)                     // err, s, small, 2b
	faddp %st, %st(2)               // s, err + small, 2b
	faddp                           // s + (err + small), 2b
	fchs                            // den, 2b
8:	fpatan
	fmuls C_HALF
	PROBE_DOUBLE C_PROBE
	REAL_PART l, 8
	PROBE_DOUBLE C_PROBE
	fwait
	KERNEL_RETURN(_ZARTEATH)
KERNEL_END(_ZARTEATH)

	.section .note.GNU-stack,"",@progbits
