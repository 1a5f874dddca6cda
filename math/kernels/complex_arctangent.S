// The complex arctangent of the single and double complex types, atan z for z = x + y i, x at
// 8(%ebp) and y one part width above. Called by the register-form entries _ZARTTATN and
// _ZARTEATN and the callable services ZARSTATN and ZARSEATN (generated), in the kernel calling
// form; the real part comes back in ST0 and the imaginary part in ST1.
//
//   real part       atan2(2x, (1 - y^2) - x^2) / 2
//   imaginary part  ln(1 + w) / 4, w = 4y / (x^2 + (1 - y)^2): by FYL2XP1 for |w| < 1/4; where
//                   1 + w falls below 1e-11 (single) or 0.002 (double) it cancels, and the
//                   logarithm is taken of the ratio (x^2 + (1 + y)^2) / (x^2 + (1 - y)^2) itself.
//
// The double form takes the logarithms with ln2/4 as their factor, and for |x| < 0.001 with a
// denominator of the real part below 0.002 it forms that denominator again exactly, as
// (1 - y)(1 + y) - x x from Dekker's products. An infinite x gives (+-P, y) for a zero y and
// ZAR2030 otherwise; z = +-i divides by zero in w; a NaN ends in invalid operation. Both parts are
// stored once into cells of the part's format, so that a result too small for it raises
// underflow.
//
// Locals: -12 token copy, -24 range-probe cell, -36 to -96 extended cells.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "exact_products.inc"

#define PROBE_CELL -24(%ebp)
#define CELL_1 -36(%ebp)
#define CELL_2 -48(%ebp)
#define CELL_3 -60(%ebp)
#define CELL_4 -72(%ebp)
#define CELL_5 -84(%ebp)
#define CELL_6 -96(%ebp)
#define C(sym) sym@GOTOFF(%ecx)

	.section .rodata
	.balign 8
.Lquarter_ln2:	.long 0xD1CF79AC, 0xB17217F7    // ln2/4, extended
	.short 0x3FFC
	.balign 8
.Lveltkamp:	.double 4294967297.0            // 2^32 + 1
.Lquarter:	.float 0.25
.Lhalf:	.float 0.5
.Lfour:	.float 4.0
.Lnear_s:	.float 1e-11
.Lnear_d:	.float 0.002
.Lsmall_x:	.float 0.001
	.text

// [L] := [ln L times the factor]: FYL2X with ln 2 (single) or ln2/4 (double).
.macro LOG_FACTOR w
	.ifc \w, s
	fldln2
	.else
	fldt C(.Lquarter_ln2)
	.endif
	fxch %st(1)
.endm

.macro COMPLEX_ATN name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	.ifc \w, s
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	.else
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FF00000, %eax
	.endif
	je 90f
	fld\w 8+\size(%ebp)             // y
	fld\w 8(%ebp)                   // x y
	fld %st(0)
	fmul %st(0), %st                // x^2 x y
	fld1
	fsub %st(3), %st
	fmul %st(0), %st
	fadd %st(1), %st                // d1 = x^2 + (1 - y)^2, x^2, x, y
	fld %st(3)
	fmuls C(.Lfour)
	fdiv %st(1), %st                // w d1 x^2 x y (zero divide at +-i)
	fld %st(0)
	fabs
	flds C(.Lquarter)
	fcomip %st(1), %st
	fstp %st(0)
	jbe 2f
	LOG_FACTOR \w                   // |w| < 1/4: ln(1 + w) by FYL2XP1
	fyl2xp1
	jmp 4f
2:	fld1
	fadd %st(1), %st                // 1 + w, w, d1, x^2, x, y
	.ifc \w, s
	flds C(.Lnear_s)
	.else
	flds C(.Lnear_d)
	.endif
	fcomip %st(1), %st
	jbe 3f
	fstp %st(0)                     // 1 + w cancels: the ratio itself
	fstp %st(0)                     // d1 x^2 x y
	fld1
	fadd %st(4), %st
	fmul %st(0), %st
	fadd %st(2), %st                // x^2 + (1 + y)^2, d1, x^2, x, y
	fdiv %st(1), %st
	LOG_FACTOR \w
	fyl2x
	jmp 4f
3:	fstp %st(1)                     // 1 + w, d1, x^2, x, y
	LOG_FACTOR \w
	fyl2x
4:	.ifc \w, s
	fmuls C(.Lquarter)              // im d1 x^2 x y
	.endif
	fstpt CELL_1                    // the imaginary part, kept
	fstp %st(0)                     // x^2 x y
	fld %st(2)
	fmul %st(0), %st
	fld1
	fsubp                           // 1 - y^2, x^2, x, y
	fsub %st(1), %st                // den x^2 x y
	.ifc \w, l
	fld %st(2)
	fabs
	flds C(.Lsmall_x)
	fcomip %st(1), %st
	fstp %st(0)
	jbe 5f
	fld %st(0)
	fabs
	flds C(.Lnear_d)
	fcomip %st(1), %st
	fstp %st(0)
	jbe 5f
	fstp %st(0)                     // the exact denominator: x^2 x y
	fstp %st(0)
	fstpt CELL_2                    // x
	fstpt CELL_3                    // y
	fld1
	fldt CELL_3
	fsubrp                          // 1 - y
	fld1
	fldt CELL_3
	faddp                           // 1 + y, 1 - y
	EXACT_PRODUCT C(.Lveltkamp), CELL_4   // H1 T1
	fstpt CELL_5
	fstpt CELL_6
	fldt CELL_2
	fld %st(0)
	EXACT_PRODUCT C(.Lveltkamp), CELL_4   // H2 T2
	fldt CELL_6
	fldt CELL_5                     // H1 T1 H2 T2
	fsubp %st, %st(2)               // T1, H1 - H2, T2
	fsubp %st, %st(2)               // H1 - H2, T1 - T2
	faddp                           // den
	fldt CELL_3
	fxch %st(1)
	fldt CELL_2
	fxch %st(1)
	fld %st(0)                      // den den x y: the stack as the plain path leaves it
5:
	.endif
	fld %st(2)
	fadd %st(0), %st                // 2x den x^2 x y
	fxch %st(1)
	fpatan
	fmuls C(.Lhalf)                 // re x^2 x y
	fstp %st(3)                     // x^2 x re
	fstp %st(0)
	fstp %st(0)                     // re
	fldt CELL_1                     // im re
	fst\w PROBE_CELL
	fxch %st(1)
	fst\w PROBE_CELL                // re im
	fwait
	KERNEL_RETURN_ \flags, \frame
90:	.ifc \w, s                      // x infinite: (+-P, y) for a zero y, else ZAR2030
	JUMP_IF_NONZERO_S 12, 91f, %edx
	.else
	JUMP_IF_NONZERO_D 16, 91f, %edx
	.endif
	fld\w 8+\size(%ebp)
	fldpi
	fmuls C(.Lhalf)
	testb $0x80, 8+\size-1(%ebp)
	jz 92f
	fchs
92:	fwait
	KERNEL_RETURN_ \flags, \frame
91:	SIGNAL TOKEN_ZAR2030
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_ATN _ZARTTATN, KERNEL_CONSTANTS(_ZARTTATN), s, 4
	COMPLEX_ATN _ZARTEATN, KERNEL_CONSTANTS(_ZARTEATN), l, 8

	.section .note.GNU-stack, "", @progbits
