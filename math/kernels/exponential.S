// Exponential kernels: EXP of the real types S, D and Q. Called by the register-form entries
// _ZARTtEXP and the callable services ZARStEXP (generated), in the kernel calling form: the
// operand by value at 8(%ebp), the result in ST0.
//
// Locals: -12 token copy, -20 a double cell (constant or index image), -24 range-probe cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"

#define TOKEN_ZAR2010 155
#define TOKEN_ZAR2069 265

#define DBL_CELL -20(%ebp)
#define DBL_CELL_BYTE5 -15(%ebp)
#define PROBE_CELL -24(%ebp)

// ---------------------------------------------------------------------------------------------
// Single and double: t = x·log2 e, 2^t, and one store of the result in the operand's format, so
// that overflow and underflow of that format trap inside the kernel. -inf gives +0 and +inf
// +inf with ZAR2095; a NaN goes through the ordered compare (invalid operation, also for a
// quiet NaN), and returns itself where invalid operation is masked.

	.section .rodata
	.p2align 3
.Lsexp_log2e:
	.long 0x652B82FE, 0x3FF71547    // log2 e as a double
	.text

KERNEL_BEGIN(_ZARTSEXP)
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7F800000, %edx
	jae 1f                          // infinity or NaN
	GOT_BASE
	flds 8(%ebp)
	fmull .Lsexp_log2e@GOTOFF(%ecx)
	POWER_OF_TWO
	PROBE_SINGLE PROBE_CELL
	fwait
	KERNEL_RETURN(_ZARTSEXP)
1:	ja 3f
	testl $0x80000000, 8(%ebp)
	jnz 2f
	flds 8(%ebp)                    // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldz                            // -inf
	fwait
	KERNEL_RETURN(_ZARTSEXP)
3:	flds 8(%ebp)                    // NaN: itself, after the probe
	flds 8(%ebp)
	fldz
	fcompp
	fwait
	KERNEL_RETURN(_ZARTSEXP)
KERNEL_END(_ZARTSEXP)

KERNEL_BEGIN(_ZARTDEXP)
	movl 12(%ebp), %edx             // high word
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FF00000, %edx
	jae 1f                          // infinity or NaN
	fldl2e
	fmull 8(%ebp)
	POWER_OF_TWO
	PROBE_DOUBLE PROBE_CELL
	fwait
	KERNEL_RETURN(_ZARTDEXP)
1:	ja 3f
	cmpl $0, 8(%ebp)
	jne 3f
	testl $0x80000000, 12(%ebp)
	jnz 2f
	fldl 8(%ebp)                    // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldz                            // -inf
	fwait
	KERNEL_RETURN(_ZARTDEXP)
3:	fldl 8(%ebp)                    // NaN: itself, after the probe
	fldl 8(%ebp)
	fldz
	fcompp
	fwait
	KERNEL_RETURN(_ZARTDEXP)
KERNEL_END(_ZARTDEXP)

// ---------------------------------------------------------------------------------------------
// Extended: x = N·ln 2 + c_j + r with N = x·log2 e rounded (adding and subtracting 1.5·2^63),
// r1 = x - N·(ln 2 head) exact, j from the bits of r1 + 16.375 as a double (the eight bits of
// r1 + 0.375 after the radix point), r = (r1 - c_j) - N·(ln 2 tail); the result is
// (e^c_j + e^c_j·p(r))·2^N, p(r) ≈ e^r - 1 of degree 5. Overflow and underflow of the extended
// range trap in the final scaling. The index is kept within the table whatever the rounding
// the caller set, and an x of 12000 or more, whose result overflows, takes 2^16384 so that
// the overflow is the scaling's rather than a reduction's far outside the table.

	.section .rodata
	.p2align 3
.Lqexp_ln2_tail:
	.long 0x0CA86C39, 0xBE205C61
.Lqexp_b2:
	.long 0xFFFFFF7B, 0x3FDFFFFF
.Lqexp_b3:
	.long 0x555554F3, 0x3FC55555
.Lqexp_b4:
	.long 0x92C9E52B, 0x3FA55555
.Lqexp_log2e:
	.long 0x3FB8AA3B                // 1.44269502162933349609375
.Lqexp_ln2_head:
	.long 0x3F317218                // 0.693147182464599609375
.Lqexp_round:
	.long 0x5F400000                // 1.5·2^63
.Lqexp_offset:
	.long 0x41830000                // 16.375
.Lqexp_lower:
	.long 0xC63B8000                // -12000
.Lqexp_upper:
	.long 0x463B8000                // 12000
.Lqexp_overflow_scale:
	.long 0x46800000                // 16384
.Lqexp_b5:
	.long 0x3C08888A
	.p2align 2
.Lqexp_table:
	EXP_TABLE

	.text

KERNEL_BEGIN(_ZARTQEXP)
	GOT_BASE
	movzwl 16(%ebp), %edx           // sign and exponent
	andl $0x7FFF, %edx
	cmpl $0x7FFF, %edx
	je 20f                          // infinity or NaN
	testl %edx, %edx
	jz 1f                           // zero or denormal
	testl $0x80000000, 12(%ebp)
	jz 22f                          // integer bit clear: not a valid encoding
1:	movl 14(%ebp), %edx             // sign and exponent with the top 16 significand bits
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F9B8000, %edx
	jbe 24f                         // |x| <= 2^-100: exactly 1
	fldt 8(%ebp)
	flds .Lqexp_lower@GOTOFF(%ecx)
	fcomip %st(1), %st
	jae 21f                         // x <= -12000
	flds .Lqexp_upper@GOTOFF(%ecx)
	fcomip %st(1), %st
	jbe 25f                         // x >= 12000
	flds .Lqexp_log2e@GOTOFF(%ecx)
	fmul %st(1), %st
	fadds .Lqexp_round@GOTOFF(%ecx)
	fsubs .Lqexp_round@GOTOFF(%ecx) // N, x
	fld %st(0)
	fmuls .Lqexp_ln2_head@GOTOFF(%ecx)
	fsubr %st(2), %st               // r1 = x - N·ln2h, N, x
	fstp %st(2)
	fxch                            // r1, N
	fld %st(0)
	fadds .Lqexp_offset@GOTOFF(%ecx)
	fstpl DBL_CELL
	movzbl DBL_CELL_BYTE5, %eax         // bits 40-47 of the double
	cmpl $191, %eax
	jbe 2f
	movl $191, %eax
2:	imull $14, %eax
	leal .Lqexp_table@GOTOFF(%ecx,%eax), %eax
	fsubs (%eax)                    // r1 - c_j, N
	fld %st(1)
	fmull .Lqexp_ln2_tail@GOTOFF(%ecx)
	fsubrp                          // r = (r1 - c_j) - N·ln2t, N
	flds .Lqexp_b5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b2@GOTOFF(%ecx)
	fmul %st(1), %st
	fld1
	faddp
	fmulp                           // p(r), N
	fldt 4(%eax)                    // e^c_j, p, N
	fmul %st, %st(1)
	faddp                           // e^c_j + e^c_j·p, N
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
20:	cmpl $0x80000000, 12(%ebp)
	jne 22f
	cmpl $0, 8(%ebp)
	jne 22f
	testl $0x8000, 16(%ebp)
	jnz 23f
	fldt 8(%ebp)                    // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
21:	SIGNAL TOKEN_ZAR2010
22:	SIGNAL TOKEN_ZAR2069
23:	fldz                            // -inf
	fwait
	KERNEL_RETURN(_ZARTQEXP)
24:	fld1
	fwait
	KERNEL_RETURN(_ZARTQEXP)
25:	fstp %st(0)                     // x >= 12000: 2^16384 overflows
	flds .Lqexp_overflow_scale@GOTOFF(%ecx)
	fld1
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
KERNEL_END(_ZARTQEXP)

	.section .note.GNU-stack, "", @progbits
