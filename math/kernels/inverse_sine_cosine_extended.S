// Arcsine and arccosine kernels of the extended type: ASN and ACS in radians, ASD and ACD in
// degrees. Called by the register-form entries _ZARTQASN, _ZARTQACS, _ZARTQASD, _ZARTQACD and the
// callable services ZARSQASN ... (generated), in the kernel calling form: the operand by value at
// 8(%ebp) in a 16-byte slot, the result in ST0.
//
// The ranges are chosen by the magnitude key, the top 32 bits of the operand without the sign.
// Up to 0.171875 the arcsine is t + t z A(z), z = t^2. Beyond, row i = floor(64 |x|) - 11 of an
// arcsine table holds a point x_i of [(i + 11)/64, (i + 12)/64) with its arcsine (radians or
// degrees) and sqrt(1 - x_i^2), and asin a = asin x_i + 2 atan((a - x_i) / (sqrt(1 - a^2) +
// sqrt(1 - x_i^2))). The arccosine of x near 1 is twice the arcsine of s = sqrt((1 - x) / 2),
// with s split into a single head and the rest. The tables are those of
// tools/gen_inverse_trig_tables.c.
//
// Locals: -12 token copy, -16 saved ECX, -20 single cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "inverse_trig_tables.inc"
#include "extended_tiny.inc"
#include "arctangent_series.inc"

#define TOKEN_ZAR2016 161
#define C(sym) sym@GOTOFF(%ecx)
#define SAVED_ECX -16(%ebp)
#define SINGLE -20(%ebp)

	.section .rodata
	.balign 16
.Lasin_table:	ARCSINE_TABLE
.Lasin_degrees:	ARCSINE_DEGREES
// The arcsine polynomial A(z) = a0 + z (a1 + ... z a7).
#include "inverse_trig_coefficients.inc"
.La0:	.long 0xAAAAA70E, 0xAAAAAAAA    // 0x1.5555555555554e1cp-3, about 1/6
	.short 0x3FFC
.Lp:	.long 0x2168C235, 0xC90FDAA2    // P, pi/2 rounded to extended
	.short 0x3FFF
.Lpi:	.long 0x2168C235, 0xC90FDAA2    // pi rounded to extended
	.short 0x4000
.Ldeg:	.long 0x1E0FBDC3, 0xE52EE0D3    // 180/pi
	.short 0x4004
.Ldeg2:	.long 0x1E0FBDC3, 0xE52EE0D3    // 360/pi
	.short 0x4005
.Lsplit:	.long 0x0F8211E8, 0xD688F967    // 180/pi - 64
	.short 0xC001
	.balign 8
.La1:	.double 0.07500000000001066
.La2:	.double 0.04464285713936674
.La3:	.double 0.030381945016474718
.La4:	.double 0.022372106494595406
.La5:	.double 0.017355598768374152
.La6:	.double 0.01387623750869427
.Lpio2_d:	.double 1.5707963267948966   // pi/2 as a double (0x1.921fb54442d18p+0), and the rest
.Lpio2_lo:	.double 6.123233995736766e-17
.La7:	.float 0.013028060086071491
.Lhalf:	.float 0.5
.L64:	.float 64.0
.L90:	.float 90.0
.L180:	.float 180.0
.Lsixteenth:	.float 0.0625
	.text

// [z] := [A(z), z].
.macro ARCSINE_POLYNOMIAL
	flds C(.La7)
	.irp c, .La6, .La5, .La4, .La3, .La2, .La1
	fmul %st(1), %st
	faddl C(\c)
	.endr
	fmul %st(1), %st
	fldt C(.La0)
	faddp
.endm

// [t] := [t z A(z), t], z = t^2.
.macro ARCSINE_TAIL
	fld %st(0)
	fmul %st(0), %st
	ARCSINE_POLYNOMIAL
	fmulp                           // z A, t
	fmul %st(1), %st
.endm

// [a] := [theta, a] for 0.171875 < a < 1 with the magnitude key in EDX: EAX the row of the table,
// theta = atan u, u = (a - x_i) / (sqrt((1 - a) (2 - (1 - a))) + sqrt(1 - x_i^2)), half of
// asin a - asin x_i: by the series below 1/16, by the x87 arctangent in the top rows beyond.
.macro ARCSINE_ROW table
	movzwl %dx, %eax                // the 16 leading significand bits
	shrl $16, %edx                  // the biased exponent
	movl %ecx, SAVED_ECX
	movl $0x4008, %ecx
	subl %edx, %ecx
	shrl %cl, %eax
	movl SAVED_ECX, %ecx
	subl $11, %eax
	leal (%eax,%eax,2), %eax
	leal \table@GOTOFF(%ecx,%eax,8), %eax
	fld %st(0)
	fsubs (%eax)                    // d a
	fld1
	fsub %st(2), %st                // 1 - a
	fld1
	fadd %st(0), %st
	fsub %st(1), %st
	fmulp
	fsqrt
	fldt 14(%eax)
	faddp                           // root + sqrt(1 - x_i^2), d, a
	fdivrp                          // u a
	ATAN_SMALL
.endm

// [x] := [s w A(w) + corr, sh] for x in (0.96878, 1): w = (1 - x) / 2, s = sqrt(w), sh = s
// rounded to single and corr = (w - sh^2) / (s + sh), the rest of s beyond sh: asin s is
// sh + (s w A(w) + corr).
.macro HALF_ANGLE
	fld1
	fsubp
	fmuls C(.Lhalf)                 // w
	fld %st(0)
	fsqrt                           // s w
	fld %st(0)
	fstps SINGLE
	flds SINGLE                     // sh s w
	fld %st(0)
	fmul %st(0), %st
	fsubr %st(3), %st               // w - sh^2, sh, s, w
	fld %st(2)
	fadd %st(2), %st
	fdivrp                          // corr sh s w
	fld %st(3)
	ARCSINE_POLYNOMIAL              // A w corr sh s w
	fmulp
	fmul %st(3), %st                // s w A, corr, sh, s, w
	faddp                           // s w A + corr, sh, s, w
	fxch %st(2)
	fstp %st(0)
	fxch %st(2)
	fstp %st(0)                     // s w A + corr, sh
.endm

// [v, c] := [s, e] with s = c - v rounded and e = (c - s) - v its rounding error, for |c| >= |v|.
.macro TWO_DIFFERENCE
	fld %st(1)
	fsub %st(1), %st                // s v c
	fld %st(2)
	fsub %st(1), %st
	fsub %st(2), %st                // e s v c
	fstp %st(2)
	fxch %st(2)
	fstp %st(0)
	fxch %st(1)                     // s e
.endm

// |x| >= 1 (key from 0x3FFF8000, infinities and NaNs) with |x| in ST0: |x| is compared with 1.0.
// A NaN (invalid operation masked) is its own result: to nan. Above 1: ZAR2016. Equal: to one.
.macro BEYOND_ONE nan, one
	fld1
	fcomip %st(1), %st
	jp \nan
	jae \one
	SIGNAL TOKEN_ZAR2016
.endm

// ---------------------------------------------------------------------------------------------
// ASN, on a = |x| with the sign of x put back at the end:
//   a < 2^-32            x itself (ZAR2058 for a denormal);
//   a <= 0.171875        a + a z A(z);
//   a >= 1, inf, NaN     P for 1, ZAR2016 above (a NaN raises invalid operation);
//   otherwise            the arcsine table: asin x_i + 2 theta.
KERNEL_BEGIN(_ZARTQASN)
	GOT_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FDF8000, %edx
	jb 10f
	fldt 8(%ebp)
	fabs
	cmpl $0x3FFCB000, %edx
	jbe 2f
	cmpl $0x3FFF8000, %edx
	jae 5f
	ARCSINE_ROW .Lasin_table
	fstp %st(1)
	fadd %st(0), %st
	fldt 4(%eax)
	faddp
	jmp 8f
2:	ARCSINE_TAIL
	faddp
	jmp 8f
5:	BEYOND_ONE 8f, 6f
6:	fstp %st(0)
	fldt C(.Lp)
8:	testb $0x80, 17(%ebp)
	jz 9f
	fchs
9:	fwait
	KERNEL_RETURN(_ZARTQASN)
10:	TINY_SELF
	fwait
	KERNEL_RETURN(_ZARTQASN)
KERNEL_END(_ZARTQASN)

// ---------------------------------------------------------------------------------------------
// ACS, on the signed x:
//   |x| <= 0.171875      P - u, u = x + x z A(z) (u = x below 2^-32);
//   x <= -1, -inf, NaN   pi for -1, ZAR2016 below;
//   x < 0                P + asin |x| by the table;
//   0 < x <= 0.96878     (pi/2 - asin x_i) + (rest of pi/2 - 2 theta), the large parts first
//                        with the rounding error of their difference kept;
//   x >= 1, inf, NaN     +0 for 1, ZAR2016 above;
//   otherwise            2 (sh + (s w A(w) + corr)), the half-angle form.
KERNEL_BEGIN(_ZARTQACS)
	GOT_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FFCB000, %edx
	ja 3f
	fldt 8(%ebp)
	cmpl $0x3FDF8000, %edx
	jb 2f
	ARCSINE_TAIL
	faddp                           // u
2:	fldt C(.Lp)
	fsubp                           // P - u
	jmp 9f
3:	fldt 8(%ebp)
	fabs
	cmpl $0x3FFF8000, %edx
	jae 7f
	testb $0x80, 17(%ebp)
	jz 5f
	ARCSINE_ROW .Lasin_table        // x < 0
	fstp %st(1)
	fadd %st(0), %st
	fldt 4(%eax)
	faddp
	fldt C(.Lp)
	faddp
	jmp 9f
5:	cmpl $0x3FFEF800, %edx
	ja 6f
	ARCSINE_ROW .Lasin_table
	fstp %st(1)
	fadd %st(0), %st
	fsubrl C(.Lpio2_lo)             // rest - 2 theta
	fldl C(.Lpio2_d)
	fldt 4(%eax)
	TWO_DIFFERENCE                  // pi/2 - asin x_i and its error, rest - 2 theta
	fxch %st(1)
	faddp %st, %st(2)
	faddp
	jmp 9f
6:	HALF_ANGLE
	faddp
	fadd %st(0), %st
	jmp 9f
7:	BEYOND_ONE 9f, 8f
8:	fstp %st(0)
	testb $0x80, 17(%ebp)
	jz 4f
	fldt C(.Lpi)
	jmp 9f
4:	fldz
9:	fwait
	KERNEL_RETURN(_ZARTQACS)
KERNEL_END(_ZARTQACS)

// ---------------------------------------------------------------------------------------------
// ASD and ACD, on |x| (keys compared unsigned):
//   |x| >= 1, inf, NaN   ASD +-90 for +-1, ACD 0 for 1 and 180 for -1; otherwise the square
//                        root of 1 - |x| raises invalid operation (no condition token);
//   |x| < 2^-34          ASD x 180/pi; ACD 90 - x 180/pi, 90 below 2^-64 (x is compared with
//                        90 first: invalid operation for an unnormal);
//   |x| <= 0.171875      ASD 64 x + x (m + z A(z) 180/pi), m = 180/pi - 64;
//                        ACD 90 - (x + x z A(z)) 180/pi;
//   otherwise            the degree table, the half angle theta times 360/pi: ASD
//                        asin x_i + theta 360/pi with the sign of x; ACD (asin x_i + 90) +
//                        theta 360/pi for x < 0, (90 - asin x_i) - theta 360/pi up to 0.96878
//                        (the sum or difference of the large parts with its rounding error
//                        kept), beyond 2 ((s w A(w) + corr) 180/pi + m sh) + 128 sh.
.macro DEGREES name, code, args, flags, frame, key, trailer_key, arcsine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	fldt 8(%ebp)
	cmpl $0x3FFF8000, %edx
	jae 20f
	cmpl $0x3FDD0000, %edx
	jb 10f
	cmpl $0x3FFCB000, %edx
	ja 3f
	.if \arcsine
	fld %st(0)
	fmul %st(0), %st
	ARCSINE_POLYNOMIAL
	fmulp                           // z A, x
	fldt C(.Ldeg)
	fmulp
	fldt C(.Lsplit)
	faddp
	fmul %st(1), %st                // x (m + z A 180/pi), x
	fxch %st(1)
	fmuls C(.L64)
	faddp
	.else
	ARCSINE_TAIL
	faddp
	fldt C(.Ldeg)
	fmulp
	fsubrs C(.L90)
	.endif
	jmp 9f
3:	fabs
	.if \arcsine
	ARCSINE_ROW .Lasin_degrees
	fstp %st(1)
	fldt C(.Ldeg2)
	fmulp
	fldt 4(%eax)
	faddp
	jmp 8f
	.else
	testb $0x80, 17(%ebp)
	jz 5f
	ARCSINE_ROW .Lasin_degrees      // x < 0
	fstp %st(1)
	fldt C(.Ldeg2)
	fmulp
	flds C(.L90)
	fldt 4(%eax)
	fchs
	TWO_DIFFERENCE                  // 90 + asin x_i and its error, theta 360/pi
	fxch %st(1)
	faddp %st, %st(2)
	faddp
	jmp 9f
5:	cmpl $0x3FFEF800, %edx
	ja 6f
	ARCSINE_ROW .Lasin_degrees
	fstp %st(1)
	fldt C(.Ldeg2)
	fmulp
	flds C(.L90)
	fldt 4(%eax)
	TWO_DIFFERENCE                  // 90 - asin x_i and its error, theta 360/pi
	fxch %st(1)
	fsubp %st, %st(2)
	faddp
	jmp 9f
6:	HALF_ANGLE                      // tail, sh
	fldt C(.Ldeg)
	fmulp
	fld %st(1)
	fldt C(.Lsplit)
	fmulp
	faddp                           // tail 180/pi + m sh, sh
	fxch %st(1)
	fmuls C(.L64)
	faddp
	fadd %st(0), %st
	jmp 9f
	.endif
10:	.if \arcsine
	fldt C(.Ldeg)
	fmulp
	.else
	flds C(.L90)
	fcomi %st(1), %st
	cmpl $0x3FBF0000, %edx
	jb 11f
	fxch %st(1)
	fldt C(.Ldeg)
	fmulp
	fsubrp                          // 90 - x 180/pi
	jmp 9f
11:	fstp %st(1)                     // below 2^-64: 90
	.endif
	jmp 9f
20:	fabs
	fld1
	fcomip %st(1), %st
	jp 21f
	jne 21f
	fstp %st(0)
	.if \arcsine
	flds C(.L90)
	jmp 8f
	.else
	testb $0x80, 17(%ebp)
	jz 22f
	flds C(.L180)
	jmp 9f
22:	fldz
	jmp 9f
	.endif
21:	fld1
	fsubp
	fsqrt
	jmp 9f
	.if \arcsine
8:	testb $0x80, 17(%ebp)
	jz 9f
	fchs
	.endif
9:	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	DEGREES _ZARTQASD, KERNEL_CONSTANTS(_ZARTQASD), 1
	DEGREES _ZARTQACD, KERNEL_CONSTANTS(_ZARTQACD), 0

	.section .note.GNU-stack, "", @progbits
