// Inverse hyperbolic tangent kernels: ATH of the real types S, D, Q and the complex types T, E.
// Called by the register-form entries _ZARTtATH and the callable services ZARStATH in the kernel
// calling form: the operand by value at 8(%ebp), the result on the x87 stack (complex: real part
// on top, imaginary part below).
//
// Locals: -12 token copy, -16 a single cell (constants, infinities), -24 the range-probe cell,
// -32 a double cell, -48 and -64 extended cells.

#include "kernel_frame.inc"
#include "kernel_data.inc"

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

	.section .note.GNU-stack,"",@progbits
