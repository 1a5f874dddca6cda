// Square-root kernels: SQT of the real types S, D, Q and the complex types T, E, R. Called by
// the register-form entries _ZARTtSQT and the callable services ZARStSQT (generated), in the
// kernel calling form: the operand by value at 8(%ebp), the result on the x87 stack (complex:
// real part on top, imaginary part below).
//
// Locals: -12 token copy, -16 the single 0.5, -24 range-probe cell, -28/-32 integers,
// -44 an extended scratch value; the R kernel's double-length pairs from -68 down.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"

#define HALF -16(%ebp)
#define PROBE_CELL -24(%ebp)
#define INT_A -28(%ebp)
#define INT_B -32(%ebp)
#define EXT_CELL -44(%ebp)
#define PAIR_A -68
#define PAIR_N -92
#define PAIR_U -116
#define PAIR_V -140

	.section .rodata
	.balign 8
.Lsplit: .double 4294967297.0           // 2^32 + 1

// ---------------------------------------------------------------------------------------------
// Real kernels. The root is the x87 square root of the operand; the operand's image decides
// what follows. A negative operand makes the root raise invalid operation, which traps at the
// final wait; -0 is a negative argument and raises ZAR2040 (tested ahead of the root, so that
// the tiny negative denormals that share its leading word raise ZAR2040 and no invalid
// operation is left pending).

KERNEL_BEGIN(_ZARTSSQT)
	movl 8(%ebp), %edx
	cmpl $0x80000000, %edx
	je 3f                           // -0
	flds 8(%ebp)
	fsqrt
	andl $0x7FFFFFFF, %edx
	cmpl $0x7F800000, %edx
	jae 1f                          // infinity or NaN
	fwait
	KERNEL_RETURN(_ZARTSSQT)
1:	ja 2f
	// +inf: the root +inf is the result; -inf: its invalid operation traps at this wait.
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN(_ZARTSSQT)
3:	SIGNAL TOKEN_ZAR2040
KERNEL_END(_ZARTSSQT)

KERNEL_BEGIN(_ZARTDSQT)
	movl 12(%ebp), %edx             // high word
	cmpl $0x80000000, %edx
	je 5f                           // -0, or a negative denormal below 2^-1042
	fldl 8(%ebp)
	fsqrt
	fnstsw %ax                      // C1: the root was rounded up
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FF00000, %edx
	jae 3f                          // infinity or NaN
	// The extended root exactly halfway between two doubles is always a rounded one (no
	// double has a root there); move it one unit of its last place toward the exact root, so
	// that storing the result as a double rounds it correctly.
	fld %st(0)
	fstpt EXT_CELL
	movl EXT_CELL, %ecx
	andl $0x7FF, %ecx
	cmpl $0x400, %ecx
	jne 2f
	testl $0x0200, %eax
	jz 1f
	decl EXT_CELL
	jmp 6f
1:	incl EXT_CELL
6:	fstp %st(0)
	fldt EXT_CELL
2:	fwait
	KERNEL_RETURN(_ZARTDSQT)
3:	ja 4f
	cmpl $0, 8(%ebp)
	jne 4f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095    // +inf (-inf traps at the wait first)
4:	fldl 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN(_ZARTDSQT)
5:	SIGNAL TOKEN_ZAR2040
KERNEL_END(_ZARTDSQT)

KERNEL_BEGIN(_ZARTQSQT)
	movl 14(%ebp), %edx             // sign-and-exponent word and the top 16 significand bits
	cmpl $0x80000000, %edx
	je 5f                           // -0, or a negative denormal below 2^-16397
	fldt 8(%ebp)
	fsqrt
	movzwl 16(%ebp), %edx
	andl $0x7FFF, %edx
	jz 1f                           // zero or denormal
	cmpl $0x7FFF, %edx
	je 2f                           // infinity or NaN
	testl $0x80000000, 12(%ebp)
	jz 4f                           // integer bit clear: an unsupported encoding
1:	fwait
	KERNEL_RETURN(_ZARTQSQT)
2:	cmpl $0x80000000, 12(%ebp)
	jne 4f
	cmpl $0, 8(%ebp)
	jne 4f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095    // +inf (-inf traps at the wait first)
4:	fldt 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN(_ZARTQSQT)
5:	SIGNAL TOKEN_ZAR2040
KERNEL_END(_ZARTQSQT)

// ---------------------------------------------------------------------------------------------
// Complex kernels T and E: a + b·i with a at 8(%ebp) and b one part width above. Everything is
// computed in extended precision, where a² + b² cannot overflow; the parts that leave the
// operand's range are probed in its format.

.macro COMPLEX_SQRT name, code, args, flags, frame, key, trailer_key, w, sfx, probe, inf, nonzero
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	movl $0x3F000000, HALF
	fld\sfx 8(%ebp)
	fmul %st(0), %st
	fld\sfx 8+\w(%ebp)
	fmul %st(0), %st
	faddp
	fsqrt                           // r = |a + b·i|
	\inf 8, 5f                      // a infinite
	\inf 8+\w, 7f                   // b infinite
	ftst                            // r = 0? A NaN part traps here (ordered compare)
	fstsw %ax
	andl $0x4500, %eax
	cmpl $0x4000, %eax
	je 4f
	fld\sfx 8(%ebp)
	ftst
	fstsw %ax
	testl $0x0100, %eax
	jnz 2f                          // a < 0
	faddp                           // a >= 0: u = sqrt((r + a) / 2), v = b / 2u
	fmuls HALF
	fsqrt
	\probe PROBE_CELL
	fld %st(0)
	fadd %st(0), %st
	fdivr\sfx 8+\w(%ebp)
	\probe PROBE_CELL
	fxch
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	fstp %st(0)                     // a < 0: w = sqrt((r - a) / 2), negated when b < 0
	fsub\sfx 8(%ebp)
	fmuls HALF
	fsqrt
	\probe PROBE_CELL
	fld\sfx 8+\w(%ebp)
	ftst
	fstsw %ax
	fstp %st(0)
	testl $0x0100, %eax
	jz 3f
	fchs
3:	fld %st(0)                      // result (b / 2w, w)
	fadd %st(0), %st
	fdivr\sfx 8+\w(%ebp)
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
4:	fstp %st(0)                     // a = b = 0: (+0, b)
	fld\sfx 8+\w(%ebp)
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
5:	testl $0x80000000, 8+\w-4(%ebp)     // a infinite: -inf, or b not zero, is ZAR2030
	jnz 7f
	\nonzero 8+\w, 7f
	fstp %st(0)                     // +inf with b zero: (+inf, b) and ZAR2095
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
7:	SIGNAL TOKEN_ZAR2030
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_SQRT _ZARTTSQT, KERNEL_CONSTANTS(_ZARTTSQT), 4, s, PROBE_SINGLE, JUMP_IF_INF_S, JUMP_IF_NONZERO_S
	COMPLEX_SQRT _ZARTESQT, KERNEL_CONSTANTS(_ZARTESQT), 8, l, PROBE_DOUBLE, JUMP_IF_INF_D, JUMP_IF_NONZERO_D

// ---------------------------------------------------------------------------------------------
// Complex kernel R: extended parts a at 8(%ebp) (sign and exponent at 16) and b at 24 (32).
// No wider format exists, so the parts are scaled by a power of two before a² + b² is formed.

// d = sqrt(x) for the pairs at d and x (offsets from EBP), on an empty stack: h = sqrt(xh)
// rounded, corrected by (x - h²) / 2h with h² formed exactly; (h, t) renormalised.
.macro SQRT_PAIR do, xo
	fldt \xo(%ebp)
	fsqrt                           // h
	fld %st(0)
	fld %st(0)
	EXACT_PRODUCT                   // p, e, h: h² = p + e
	fldt \xo(%ebp)
	fsubp                           // xh - p (exact: p is within a few units of xh)
	fsubp                           // - e
	fldt \xo+12(%ebp)
	faddp                           // r = x - h², h
	fld %st(1)
	fadd %st(0), %st
	fdivrp                          // r / 2h, h
	fxch
	FAST_TWO_SUM
	STORE_PAIR \do, %ebp
.endm

// Negates the imaginary part (ST1) when b < 0.
.macro IMAG_SIGN_OF_B
	testl $0x8000, 32(%ebp)
	jz .Lpositive\@
	fxch
	fchs
	fxch
.Lpositive\@:
.endm

KERNEL_BEGIN(_ZARTRSQT)
	movl $0x3F000000, HALF
	EXT_CLASS 24
	movl %eax, %edx                 // class of b
	EXT_CLASS 8                     // class of a
	cmpl $2, %edx
	je 20f
	cmpl $1, %edx
	je 22f
	cmpl $2, %eax
	je 23f
	cmpl $1, %eax
	je 24f
	// b zero: (sqrt(a), b) for a with its sign clear, else (+0, ±sqrt|a|) with the sign of b.
	movl 24(%ebp), %ecx
	orl 28(%ebp), %ecx
	jnz 2f
	testl $0x8000, 16(%ebp)
	jnz 1f
	fldt 24(%ebp)
	fldt 8(%ebp)
	fsqrt
	jmp 90f
1:	fldt 8(%ebp)
	fabs
	fsqrt
	testl $0x8000, 32(%ebp)
	jz 11f
	fchs
11:	fldz
	jmp 90f
	// a zero, b not: t = sqrt(|b| / 2), through sqrt(2|b|) / 2 where |b| / 2 would lose bits.
2:	movl 8(%ebp), %ecx
	orl 12(%ebp), %ecx
	jnz 3f
	fldt 24(%ebp)
	fabs
	movzwl 32(%ebp), %ecx
	andl $0x7FFF, %ecx
	cmpl $2, %ecx
	jae 21f
	fadd %st(0), %st
	fsqrt
	fmuls HALF
	jmp 25f
21:	fmuls HALF
	fsqrt
25:	fld %st(0)                      // (t, t), imaginary part with the sign of b
	IMAG_SIGN_OF_B
	jmp 90f
	// d = biased exponent of |a| minus that of |b|.
3:	movzwl 16(%ebp), %eax
	andl $0x7FFF, %eax
	movzwl 32(%ebp), %ecx
	andl $0x7FFF, %ecx
	subl %ecx, %eax
	cmpl $35, %eax
	jge 30f
	cmpl $-66, %eax
	jle 40f
	// General case: A = sA·2^e with e even, sA in [1, 4), sB = B·2^-e; N = sA² + sB²,
	// n = sqrt(N), u = sqrt((n + sA) / 2), all as double-length pairs; then the common tail.
	call 60f                        // sA, with e in INT_A
	fldt 24(%ebp)
	fabs
	fildl INT_A
	fchs
	fxch
	fscale
	fstp %st(1)                     // sB, sA
	fld %st(0)
	EXACT_PRODUCT            // sB² as a pair, sA
	STORE_PAIR PAIR_V, %ebp
	fld %st(0)
	STORE_PLAIN PAIR_A, %ebp        // sA
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR PAIR_U, %ebp
	DL_ADD PAIR_N, %ebp, PAIR_U, %ebp, PAIR_V, %ebp
	SQRT_PAIR PAIR_N, PAIR_N        // n
	DL_ADD PAIR_N, %ebp, PAIR_N, %ebp, PAIR_A, %ebp
	DL_SCALE PAIR_N, %ebp, HALF
	SQRT_PAIR PAIR_U, PAIR_N        // u
	jmp 32f
	// |a| dominates: u = sqrt(A) (b² / a² is below 2^-68 and leaves u unchanged within the
	// pairs' precision), v = B / 2u.
30:	call 60f                        // sA, with e in INT_A
	STORE_PLAIN PAIR_A, %ebp
	SQRT_PAIR PAIR_U, PAIR_A
	// Common tail: v = sig(B) / 2u as a pair, so that v keeps its bits where B·2^-e would be
	// denormal; u and v rounded to extended and scaled by 2^(e/2) and 2^(exp(B) - e/2).
32:	movl INT_A, %eax
	sarl $1, %eax
	movl %eax, INT_B
	fldt 24(%ebp)
	fabs
	fxtract                         // sig(B), exp(B)
	fxch
	fisubl INT_B
	fstpt EXT_CELL                  // exp(B) - e/2
	STORE_PLAIN PAIR_V, %ebp
	DL_ADD PAIR_N, %ebp, PAIR_U, %ebp, PAIR_U, %ebp
	DL_DIV PAIR_V, %ebp, PAIR_V, %ebp, PAIR_N, %ebp
	fldt EXT_CELL
	fldt PAIR_V+12(%ebp)
	fldt PAIR_V(%ebp)
	faddp
	fscale
	fstp %st(1)                     // v
	fildl INT_B
	fldt PAIR_U+12(%ebp)
	fldt PAIR_U(%ebp)
	faddp
	fscale
	fstp %st(1)                     // u, v
	jmp 50f
	// |b| dominates: u = v = sqrt(B / 2).
40:	fldt 24(%ebp)
	fabs
	fmuls HALF
	fsqrt
	fld %st(0)
	// (u, v) for a >= 0, (v, u) for a < 0; the imaginary part takes the sign of b.
50:	testl $0x8000, 16(%ebp)
	jz 51f
	fxch
51:	IMAG_SIGN_OF_B
90:	fwait
	KERNEL_RETURN(_ZARTRSQT)
20:	cmpl $2, %eax                   // b NaN: ZAR2075 when a is NaN too, else ZAR2074
	jne 26f
	SIGNAL TOKEN_ZAR2075
26:	SIGNAL TOKEN_ZAR2074
22:	SIGNAL TOKEN_ZAR2030            // b infinite
23:	SIGNAL TOKEN_ZAR2073            // a NaN
24:	testl $0x8000, 16(%ebp)         // a infinite: -inf, or b not zero, is ZAR2030
	jnz 22b
	movl 24(%ebp), %ecx
	orl 28(%ebp), %ecx
	jnz 22b
	fldz                            // (+inf, +0) and ZAR2095
	fldt 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	// A = sA·2^e with e even and sA in [1, 4): sA on the x87 stack, e in INT_A, the global
	// offset table in ECX for the splits. Called on an empty stack.
60:	fldt 8(%ebp)
	fabs
	fxtract                         // sig(A), exp(A)
	fxch
	fistpl INT_A
	movl INT_A, %eax
	testl $1, %eax
	jz 61f
	decl %eax
	movl %eax, INT_A
	fadd %st(0), %st
61:	GOT_BASE
	ret
KERNEL_END(_ZARTRSQT)

	.section .note.GNU-stack, "", @progbits
