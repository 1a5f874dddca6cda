// Square-root kernels: SQT of the real types S, D, Q and the complex types T, E, R. Called by
// the register-form entries _ZARTtSQT and the callable services ZARStSQT (generated), in the
// kernel calling form: the operand by value at 8(%ebp), the result on the x87 stack (complex:
// real part on top, imaginary part below).
//
// Locals: -12 token copy, -16 the single 0.5, -24 range-probe cell, -28/-32 integers, -44 an
// extended scratch value; the R kernel's single power of two at -56, an integer at -60, its
// extended powers of two at -80 and -92, its doubles at -100 and -108 and an extended cell at
// -128.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"

#define HALF -16(%ebp)
#define PROBE_CELL -24(%ebp)
#define INT_A -28(%ebp)
#define TINY_FLAG -32(%ebp)
#define EXT_CELL -44(%ebp)
#define SCALE_BF -56(%ebp)
#define A_ODD -60(%ebp)
#define SCALE_U -80
#define SCALE_V -92
#define CELL_Y -100(%ebp)
#define CELL_UL -108(%ebp)
#define CELL_U -128(%ebp)

	.section .rodata
	.balign 8
.Lsplit: .double 4294967297.0           // 2^32 + 1
	.balign 16
.Ltiny:	.quad 0x8000000000000000        // 2^-16382, the smallest normal extended
	.short 1
	.balign 4
.Lunsigned: .long 0, 0x5F800000                  // singles 0, 2^64
.Lsignificand_scale: .long 0x20000000, 0x20800000   // singles 2^-63, 2^-62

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
// No wider format exists, so the parts are scaled by powers of two before a² + b² is formed.
// FSCALE and FXTRACT are slow here: the parts' significands are read as integers and scaled by
// singles, the results are scaled by extended powers of two written from integer registers, and
// the double-length values stay on the x87 stack; the two small corrections that wait in memory
// are kept as doubles.

// Writes 2^(e - 16383) to the extended cell at o(%ebp), for the biased exponent e in the 16-bit
// register reg (1 to 32766).
.macro POWER_CELL o, reg
	movl $0, \o(%ebp)
	movl $0x80000000, \o+4(%ebp)
	movw \reg, \o+8(%ebp)
.endm

// The significand of the extended part at off(%ebp) times 2^-63, exactly: the 64-bit integer
// it holds, read signed, plus 2^64 when its top bit (the integer bit) is set. EDX, ECX the
// global offset table.
.macro LOAD_SIGNIFICAND off
	fildll \off(%ebp)
	movl \off+4(%ebp), %edx
	shrl $31, %edx
	fadds .Lunsigned@GOTOFF(%ecx,%edx,4)
.endm

// A' and B' on top, the significands scaled by 2^-63 or 2^-62 (after A_ODD) and by SCALE_BF.
.macro LOAD_A
	LOAD_SIGNIFICAND 8
	movl A_ODD, %edx
	fmuls .Lsignificand_scale@GOTOFF(%ecx,%edx,4)
.endm

.macro LOAD_B
	LOAD_SIGNIFICAND 24
	fmuls SCALE_BF
.endm

// x on top (at most 2^70) becomes p = x² rounded and its exact error e, p on top: with x = h + l
// split, e = ((h² - p) + 2h·l) + l². Four registers.
.macro EXACT_SQUARE
	fld %st(0)
	fmul %st(0), %st                // p, x
	fxch
	SPLIT_TOP                       // h, l, p
	fld %st(0)
	fmul %st(1), %st                // h², h, l, p
	fsub %st(3), %st                // h² - p, h, l, p
	fxch
	fadd %st(0), %st                // 2h, h² - p, l, p
	fmul %st(2), %st                // 2h·l, h² - p, l, p
	faddp                           // h² - p + 2h·l, l, p
	fxch
	fmul %st(0), %st                // l², ..., p
	faddp                           // e, p
	fxch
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
	movl %eax, %edx
	subl %ecx, %edx
	cmpl $-66, %edx
	jle 40f
	movl %edx, INT_A
	// A' = |a|·2^-k with k even, in [1, 4) (below 1 for a denormal). Where |a| dominates,
	// B' = |b|·2^-exp(B), in [1, 2) (below 1 for a denormal), and the roots of A' and B' come
	// back as u = u'·2^(k/2), v = v'·2^(exp(B) - k/2); otherwise B' = |b|·2^-k and both
	// scale by 2^(k/2). Where 2^(exp(B) - k/2) is below the range, v' is scaled twice, by it
	// times 2^16382 and then by 2^-16382, so that v is rounded once and underflows as it should.
	cmpl $1, %eax
	adcl $0, %eax                   // a denormal scales as the smallest normal exponent
	cmpl $1, %ecx
	adcl $0, %ecx
	movl %eax, %edx
	notl %edx
	andl $1, %edx
	movl %edx, A_ODD                // exp(A) - k
	subl $16383, %eax
	sarl $1, %eax                   // k/2
	leal 16383(%eax), %edx
	POWER_CELL SCALE_U, %dx         // 2^(k/2)
	movl $0, TINY_FLAG
	cmpl $35, INT_A
	jge 5f
	POWER_CELL SCALE_V, %dx
	leal 64-16383(%ecx), %edx
	subl %eax, %edx
	subl %eax, %edx
	shll $23, %edx
	movl %edx, SCALE_BF             // 2^(exp(B) - k - 63)
	GOT_BASE
	jmp 7f
5:	movl $(64 << 23), SCALE_BF      // 2^-63
	subl %eax, %ecx
	cmpl $1, %ecx
	jge 6f
	addl $16382, %ecx
	movl $1, TINY_FLAG
6:	POWER_CELL SCALE_V, %cx         // 2^(exp(B) - k/2)
	GOT_BASE
	jmp 30f
	// General case: N = A'² + B'² as the pair (s, tN) from exact squares, n = sqrt(N) as
	// (nh, nl), t = (n + A') / 2 as (th, tl), then the common tail.
7:	LOAD_B
	EXACT_SQUARE                    // pb, eb
	fxch
	LOAD_A                          // A', eb, pb
	fld %st(0)
	EXACT_SQUARE                    // pa, ea, A', eb, pb
	fxch
	faddp %st, %st(3)               // pa, A', e = ea + eb, pb
	fld %st(0)
	fadd %st(4), %st                // s = pa + pb, pa, A', e, pb
	fld %st(0)
	fsub %st(2), %st                // bb = s - pa, s, pa, A', e, pb
	fld %st(1)
	fsub %st(1), %st                // s - bb, bb, s, pa, A', e, pb
	fsubrp %st, %st(3)              // bb, s, pa - (s - bb), A', e, pb
	fsubrp %st, %st(5)              // s, pa - (s - bb), A', e, pb - bb
	fxch
	faddp %st, %st(3)
	fxch %st(3)
	faddp %st, %st(2)               // A', tN, s
	fxch %st(2)                     // s, tN, A'
	fld %st(0)
	fsqrt                           // nh, s, tN, A'
	fld %st(0)
	EXACT_SQUARE                    // P, p, nh, s, tN, A': nh² = P + p
	fsubrp %st, %st(3)              // p, nh, s - P, tN, A' (s - P exact)
	fsubrp %st, %st(3)              // nh, s - P, tN - p, A'
	fxch
	faddp %st, %st(2)               // nh, N - nh², A'
	fld %st(0)
	fadd %st(0), %st
	fdivrp %st, %st(2)              // nh, nl, A'
	fld %st(0)
	fadd %st(3), %st                // S = nh + A', nh, nl, A' (nh >= A')
	fld %st(0)
	fsub %st(2), %st
	fsubrp %st, %st(4)              // S, nh, nl, A' - (S - nh)
	fstp %st(1)
	fxch
	faddp %st, %st(2)               // S, tl: n + A' = S + tl
	fmuls HALF
	fxch
	fmuls HALF
	fxch                            // th, tl
	jmp 32f
	// |a| dominates: t = A' (b² / a² is below 2^-68 and leaves u unchanged).
30:	fldz
	LOAD_A                          // th = A', tl = 0
	// Common tail: u' = sqrt(t) as (uh, ul), corrected by (t - uh²) / 2uh with uh² exact;
	// v' = B' / 2u' from q = B' / 2uh, corrected by the exact remainder B' - 2q·uh:
	// v' = q + 2(rv - q·ul)·y with rv = B'/2 - q·uh and y = 1 / 2uh.
32:	fld %st(0)
	fsqrt                           // uh, th, tl
	fld %st(0)
	EXACT_SQUARE                    // P, p, uh, th, tl
	fsubrp %st, %st(3)              // p, uh, th - P, tl
	fsubrp %st, %st(3)              // uh, th - P, tl - p
	fxch
	faddp %st, %st(2)               // uh, t - uh²
	fld %st(0)
	fadd %st(0), %st                // 2uh, uh, t - uh²
	LOAD_B                          // B', 2uh, uh, t - uh²
	fdiv %st(1), %st                // q, 2uh, uh, t - uh²
	fld1
	fdivp %st, %st(2)               // q, y, uh, t - uh²
	fxch
	fmul %st, %st(3)                // y, q, uh, ul
	fstpl CELL_Y                    // q, uh, ul
	fld %st(2)
	fadd %st(2), %st
	fldt SCALE_U(%ebp)
	fmulp
	fstpt CELL_U                    // u set aside; q, uh, ul
	fxch %st(2)
	fstpl CELL_UL                   // uh, q
	fld %st(1)
	EXACT_PRODUCT                   // Q, qe, q: Q + qe = q·uh
	LOAD_B
	fmuls HALF                      // B'/2, Q, qe, q
	fsubp                           // B'/2 - Q (exact), qe, q
	fsubp                           // rv, q
	fld %st(1)
	fmull CELL_UL
	fsubrp                          // rv - q·ul, q
	fadd %st(0), %st
	fmull CELL_Y
	faddp                           // v'
	fldt SCALE_V(%ebp)
	fmulp
	cmpl $0, TINY_FLAG
	jne 33f
34:	fldt CELL_U                     // u, v
	jmp 50f
33:	fldt .Ltiny@GOTOFF(%ecx)
	fmulp                           // v below the normal range
	jmp 34b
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
KERNEL_END(_ZARTRSQT)

	.section .note.GNU-stack, "", @progbits
