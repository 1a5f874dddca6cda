// Error function kernels of the extended type: ERF Q and ERC Q. Called by the register-form
// entries _ZARTQERF, _ZARTQERC and the callable services in the kernel calling form: the operand
// by value at 8(%ebp) (a 16-byte slot), the result in ST0.
//
// On X = |x| (error_function_extended_tables.inc, written by tools/gen_erf_extended_tables.py):
//   X < erf^-1(1/2)   erf X = K·X + X·z·P(z), z = X², with K·X formed exactly from X's
//                     32-bit head and K's single head (the rest as a tail)
//   X < 2             27 intervals: erfc X = head + (tail + t·P(t)), t = X - c, head and tail
//                     the double and single parts of erfc at the interval's anchor c
//   X < 11            10 intervals: erfc X = e^(-X²)·F(X)/X with F = const + P(X - c)
//   X < 107           erfc X = e^(-X²)·F(1/X²)/X (ERC only)
// The interval comes from a search over the top words of the bounds (exponent and the first 16
// significand bits). e^(-X²)·F/X keeps extended accuracy: X² is the pair (Xh², Xl·(Xh + X)),
// Xh = X rounded to single; n = X²·log2 e rounded to an integer and j/64 the rest n·ln2 - X²
// rounded to a multiple of 1/64, both by adding and taking away a large power of two, leave
// r = n·ln2 - X² - j/64 exactly but for the tails; e^(j/64) comes from a table as a single head
// and a double tail and e^r - 1 from a polynomial. F/X is the quotient's 32-bit head G_h and
// the rest (F - G_h·X)/X, with G_h·Xh exact; the product of e^(n·ln2 - X²) and F/X is summed
// from the exact product of the heads and the cross terms, then multiplied by 2^(512 - n), made
// directly in the exponent field, and by 2^-512, so that only a result below the normal range
// rounds (and underflows) there.
//
// ERF: X >= 7 gives ±1 (a NaN raises invalid operation in the compare with 7); below 2^-50 the
// result is K·x, formed at y = x·2^1000 as K_h·y_h (exact) plus the rest, so that no partial
// product underflows before the result does (a denormal x gives a denormal result, which
// underflows). ERC: x <= -7 gives 2, |x|
// below 2^-2055 gives 1; negative x gives 2 - erfc X; X >= 107 gives 0 for +inf and otherwise
// the square of the smallest normal value, which underflows.
//
// Locals: -12 token copy, -16 single cell, -28 n's rounding cell, -40 j's rounding cell,
// -52 the scale factor 2^(512 - n).

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "exact_products.inc"

#define CELL_S -16(%ebp)
#define CELL_N -28(%ebp)
#define CELL_J -40(%ebp)
#define CELL_SCALE -52
#define CONST(name) .L##name@GOTOFF(%ecx)

#define NEAR_COUNT 27
#define NEAR_SIZE 126
#define FAR_SIZE 162

	.section .rodata
#include "error_function_extended_tables.inc"
	.balign 4
.Lsplit:	.double 4294967297.0            // 2^32 + 1
.Lseries_end:	.double 0.47693627620446987     // erf^-1(1/2)
.Lminus_2p512:	.quad 0x1FF0000000000000      // 2^-512
.Lplus_2p1000:	.quad 0x7E70000000000000      // 2^1000
.Lminus_2p1000:	.quad 0x0170000000000000      // 2^-1000
.Lsmallest:	.quad 0x8000000000000000        // 2^-16382
		.short 0x0001
		.balign 4
.Ltwo63:	.float 9223372036854775808.0    // 2^63
.Lround_64th:	.float 216172782113783808.0     // 1.5·2^57
.Lseven:	.float 7.0
.Ltwo:		.float 2.0
	.text

// ST0 := the polynomial of `count` coefficients at off(reg), `stride` bytes apart, highest
// degree first (Horner's rule) at ST0, the variable dropped.
.macro POLY off, reg, count, stride
	fldt \off(\reg)
	.set .Lat, \stride
	.rept \count - 1
	fmul %st(1), %st
	fldt \off + .Lat(\reg)
	faddp
	.set .Lat, .Lat + \stride
	.endr
	fstp %st(1)
.endm

// EAX := the top word of |x|: its exponent field and the first 16 significand bits.
.macro TOP_WORD
	movzwl 16(%ebp), %eax
	andl $0x7FFF, %eax
	shll $16, %eax
	movzwl 14(%ebp), %edx
	orl %edx, %eax
.endm

// EDX := the interval of the top word in EAX, the number of bounds at or below it (the table is
// padded beyond the last bound, so the steps need no limit).
.macro INTERVAL
	xorl %edx, %edx
	.irp step, 32, 16, 8, 4, 2, 1
	cmpl .Lerfq_top_words@GOTOFF + 4 * (\step - 1)(%ecx,%edx,4), %eax
	jl .Lnext\@\step
	addl $\step, %edx
.Lnext\@\step:
	.endr
.endm

// X in ST0 below 2: the near interval EDX. Leaves the rest tail + t·P(t) with EDX at the entry,
// whose double head erfc(c) is at 0(%edx).
.macro NEAR_REST
	imull $NEAR_SIZE, %edx, %edx
	leal .Lerfq_near@GOTOFF(%ecx,%edx), %edx
	fsubs 12(%edx)                  // t = X - c
	fld %st(0)
	POLY 16, %edx, 11, 10
	fmulp
	fadds 8(%edx)
.endm

// X in ST0 below erf^-1(1/2): leaves A = K_h·X_h (exact) and the rest of erf X below it.
.macro SERIES
	fld %st(0)
	SPLIT CONST(split)              // Xh (32 bits), Xl, X
	fxch                            // Xl, Xh, X
	fmuls CONST(erfq_k_head)
	fld %st(2)
	fmull CONST(erfq_k_tail)
	faddp                           // K_h·Xl + K_t·X, Xh, X
	fld %st(2)
	fmul %st(0), %st                // z, m, Xh, X
	fld %st(0)
	POLY .Lerfq_series@GOTOFF, %ecx, 10, 10
	fmulp                           // z·P(z), m, Xh, X
	fmul %st(3), %st
	faddp                           // rest, Xh, X
	fxch
	fmuls CONST(erfq_k_head)        // A, rest, X
	fstp %st(2)
	fxch                            // A, rest
.endm

// X in ST0 from 2 to 107, F's double constant at fconst and F's polynomial part in ST0 above X:
// leaves erfc X = e^(-X²)·F/X.
.macro FAR_PRODUCT fconst
	fld %st(1)
	fsts CELL_S
	fstp %st(0)
	flds CELL_S                     // Xh, Fl, X
	fld %st(2)
	fsub %st(1), %st                // Xl, Xh, Fl, X
	fxch %st(2)                     // Fl, Xh, Xl, X
	fld %st(0)
	faddl \fconst                   // F, Fl, Xh, Xl, X
	fdiv %st(4), %st                // G0, Fl, Xh, Xl, X
	SPLIT CONST(split)              // Gh, g, Fl, Xh, Xl, X
	fstp %st(1)                     // Gh, Fl, Xh, Xl, X
	fld %st(0)
	fmul %st(3), %st                // Gh·Xh (exact)
	fsubrl \fconst                  // Fh - Gh·Xh (exact), Gh, Fl, Xh, Xl, X
	fld %st(1)
	fmul %st(5), %st                // Gh·Xl, d, Gh, Fl, Xh, Xl, X
	fsubrp                          // d - Gh·Xl, Gh, Fl, Xh, Xl, X
	faddp %st, %st(2)               // Gh, F - Gh·X, Xh, Xl, X
	fxch
	fdiv %st(4), %st                // Gl, Gh, Xh, Xl, X
	fxch %st(4)                     // X, Gh, Xh, Xl, Gl
	fadd %st(2), %st                // X + Xh
	fmulp %st, %st(3)               // Gh, Xh, lo = Xl·(X + Xh), Gl
	fxch                            // Xh, Gh, lo, Gl
	fmul %st(0), %st                // hi = Xh² (exact), Gh, lo, Gl
	fld %st(0)
	fldl2e
	fmulp
	fadds CONST(two63)
	fstpt CELL_N                    // 2^63 + n
	fldt CELL_N
	fsubs CONST(two63)              // n, hi, Gh, lo, Gl
	fld %st(0)
	fmull CONST(erfq_ln2_head)
	fsub %st(2), %st                // a = n·ln2_h - hi (exact), n, hi, Gh, lo, Gl
	fstp %st(2)                     // n, a, Gh, lo, Gl
	fldt CONST(erfq_ln2_tail)
	fmulp                           // n·ln2_t, a, Gh, lo, Gl
	fsub %st(3), %st
	fstp %st(3)                     // a, Gh, b = n·ln2_t - lo, Gl
	fld %st(0)
	fadd %st(3), %st
	fadds CONST(round_64th)
	fstpt CELL_J                    // 1.5·2^57 + j/64
	fldt CELL_J
	fsubs CONST(round_64th)         // j/64, a, Gh, b, Gl
	fsubr %st(1), %st               // a - j/64 (exact)
	fstp %st(1)
	faddp %st, %st(2)               // Gh, r, Gl
	fxch                            // r, Gh, Gl
	fld %st(0)
	POLY .Lerfq_expm1@GOTOFF, %ecx, 7, 12
	fmulp                           // p = e^r - 1, Gh, Gl
	movl CELL_J, %edx
	leal (%edx,%edx,2), %edx
	leal .Lerfq_exp@GOTOFF + 12 * 45(%ecx,%edx,4), %edx
	flds (%edx)
	faddl 4(%edx)                   // T, p, Gh, Gl
	fmulp
	faddl 4(%edx)                   // El = Tt + T·p, Gh, Gl
	fld %st(1)
	fadd %st(3), %st                // G, El, Gh, Gl
	fmulp                           // El·G, Gh, Gl
	fxch %st(2)
	fmuls (%edx)                    // Th·Gl, Gh, El·G
	faddp %st, %st(2)               // Gh, lo
	fmuls (%edx)                    // Th·Gh (exact), lo
	faddp
	movl CELL_N, %eax
	negl %eax
	addl $0x3FFF + 512, %eax
	movl $0, CELL_SCALE(%ebp)
	movl $0x80000000, CELL_SCALE + 4(%ebp)
	movw %ax, CELL_SCALE + 8(%ebp)
	fldt CELL_SCALE(%ebp)
	fmulp
	fmull CONST(minus_2p512)
.endm

// X in ST0 from 2 to 11 in the far interval EDX (27 on): leaves erfc X.
.macro FAR
	subl $NEAR_COUNT, %edx
	imull $FAR_SIZE, %edx, %edx
	leal .Lerfq_far@GOTOFF(%ecx,%edx), %edx
	fld %st(0)
	fsubs (%edx)                    // t, X
	POLY 12, %edx, 15, 10           // Fl, X
	FAR_PRODUCT 4(%edx)
.endm

// X in ST0 from 11 to 107: leaves erfc X.
.macro ASYMPTOTIC
	fld %st(0)
	fmul %st(0), %st
	fld1
	fdivp                           // u = 1/X², X
	POLY .Lerfq_asymptotic@GOTOFF + 8, %ecx, 15, 10
	FAR_PRODUCT CONST(erfq_asymptotic)
.endm

// ST0 := 1 - (A + rest) for A, rest in ST0, ST1 (|A| <= 1): 1 - A with its exact error.
.macro ONE_MINUS_PAIR
	fld1
	fsub %st(1), %st                // t = 1 - A, A, rest
	fld1
	fsub %st(1), %st
	fsub %st(2), %st                // (1 - t) - A, t, A, rest
	fsub %st(3), %st
	faddp
	fstp %st(1)
	fstp %st(1)
.endm

// Result sign: negates ST0 for a negative x.
.macro SIGN_OF_X
	testb $0x80, 17(%ebp)
	jz .Lpositive\@
	fchs
.Lpositive\@:
.endm

KERNEL_BEGIN(_ZARTQERF)
	GOT_BASE
	TOP_WORD
	cmpl $0x3FCD8000, %eax
	jb .Lerf_tiny
	fldt 8(%ebp)
	fabs                            // X
	cmpl $0x4001E000, %eax
	jae .Lerf_large
	fldl CONST(series_end)
	fcomip %st(1), %st
	jbe 1f
	SERIES
	faddp
	jmp .Lerf_signed
1:	INTERVAL
	cmpl $NEAR_COUNT, %edx
	jae 2f
	NEAR_REST
	fld1
	fsubl (%edx)                    // 1 - head (exact)
	fsubp                           // (1 - head) - rest
	jmp .Lerf_signed
2:	FAR
	fld1
	fsubp
.Lerf_signed:
	SIGN_OF_X
	fwait
	KERNEL_RETURN(_ZARTQERF)
.Lerf_large:
	flds CONST(seven)
	fcomip %st(1), %st              // a NaN raises invalid operation
	fwait
	jp 3f                           // unordered (invalid masked): the NaN goes back
	fstp %st(0)
	fld1
	jmp .Lerf_signed
3:	fwait
	KERNEL_RETURN(_ZARTQERF)
.Lerf_tiny:
	fldt 8(%ebp)
	fabs                            // on X, so that -0 keeps its sign
	fmull CONST(plus_2p1000)        // y = X·2^1000
	fld %st(0)
	SPLIT CONST(split)              // yh, yl, y
	fxch %st(2)
	fmull CONST(erfq_k_tail)
	fxch
	fmuls CONST(erfq_k_head)
	faddp                           // K_t·y + K_h·yl, yh
	fxch
	fmuls CONST(erfq_k_head)        // K_h·yh (exact)
	faddp
	fmull CONST(minus_2p1000)
	jmp .Lerf_signed
KERNEL_END(_ZARTQERF)

KERNEL_BEGIN(_ZARTQERC)
	GOT_BASE
	TOP_WORD
	cmpl $0x37F80000, %eax
	jb .Lerc_one
	fldt 8(%ebp)
	fabs                            // X
	cmpl $0x4001E000, %eax
	jae .Lerc_large
.Lerc_tables:
	fldl CONST(series_end)
	fcomip %st(1), %st
	jbe 1f
	SERIES
	SIGN_OF_X                       // erf x = ±(A + rest)
	fxch
	SIGN_OF_X
	fxch
	ONE_MINUS_PAIR
	fwait
	KERNEL_RETURN(_ZARTQERC)
1:	cmpl $0x4002B000, %eax
	jae 3f
	INTERVAL
	cmpl $NEAR_COUNT, %edx
	jae 2f
	NEAR_REST
	testb $0x80, 17(%ebp)
	jnz 4f
	faddl (%edx)                    // head + rest
	fwait
	KERNEL_RETURN(_ZARTQERC)
4:	flds CONST(two)
	fsubl (%edx)                    // 2 - head (exact)
	fsubp                           // (2 - head) - rest
	fwait
	KERNEL_RETURN(_ZARTQERC)
2:	FAR
	jmp .Lerc_signed
3:	ASYMPTOTIC
.Lerc_signed:
	testb $0x80, 17(%ebp)
	jz 5f
	fsubrs CONST(two)               // 2 - erfc X
5:	fwait
	KERNEL_RETURN(_ZARTQERC)
.Lerc_large:
	flds CONST(seven)
	fcomip %st(1), %st              // a NaN raises invalid operation
	fwait
	jp 6f                           // unordered (invalid masked): the NaN goes back
	testb $0x80, 17(%ebp)
	jnz 7f                          // x <= -7
	cmpl $0x4005D600, %eax
	jb .Lerc_tables
	fstp %st(0)
	cmpl $0x7FFF8000, %eax
	jae 8f                          // +inf
	fldt CONST(smallest)
	fmul %st(0), %st                // underflows
	fwait
	KERNEL_RETURN(_ZARTQERC)
7:	fstp %st(0)
	flds CONST(two)
	fwait
	KERNEL_RETURN(_ZARTQERC)
8:	fldz
6:	fwait
	KERNEL_RETURN(_ZARTQERC)
.Lerc_one:
	fld1
	KERNEL_RETURN(_ZARTQERC)
KERNEL_END(_ZARTQERC)

	.section .note.GNU-stack, "", @progbits
