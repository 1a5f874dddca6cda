// Arctangent kernels of the short and long types: ATN and ATD (degrees) of one argument, AT2
// and A2D (degrees) of two. Called by the register-form entries _ZARTtATN, _ZARTtATD,
// _ZARTtAT2, _ZARTtA2D and the callable services ZARStATN ... (generated), in the kernel
// calling form: the operands by value from 8(%ebp) (a, then b for the two-argument forms), the
// result in ST0. The two-argument forms return the angle of the point (b, a), atan2(a, b).
//
// All of them take the x87 two-argument arctangent, but for normal operands in radians under the
// extended kernels' control word, which the extended kernels' table method takes faster
// (extended_route.inc; AT2 calls the extended kernel past its special cases where it can); the
// result is stored once into a cell of the operand's format, so that a result too small for it
// raises underflow.
//
// Locals: -12 token copy, -16 the control word, -24 range-probe cell.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"
#include "extended_route.inc"

#define PROBE_CELL -24(%ebp)
#define CONTROL_CELL -16(%ebp)

	.hidden zar2math_kernel_ZARTQATN
	.hidden zar2math_kernel_ZARTQAT2
	.hidden zar2math_at2_regions

	.section .rodata
	.balign 8
.Ldeg_d:	.double 57.29577951308232       // 180/pi
.Ldeg_s:	.float 57.295780181884766       // 180/pi to single precision

// The constants through the global offset table, whose address GOT_BASE loads into ECX.
#define C(sym) sym@GOTOFF(%ecx)

// EAX: the bits of the operand at `at` without the sign, for a double its high word; ECX: for a
// double its low word, else 0.
.macro MAGNITUDE width, at
	.ifc \width, s
	movl \at(%ebp), %eax
	xorl %ecx, %ecx
	.else
	movl \at+4(%ebp), %eax
	movl \at(%ebp), %ecx
	.endif
	andl $0x7FFFFFFF, %eax
.endm
.macro INFINITY_BITS width
	.ifc \width, s
	cmpl $0x7F800000, %eax
	.else
	cmpl $0x7FF00000, %eax
	.endif
.endm
// Degrees: the result times 180/pi of the operand's precision.
.macro TO_DEGREES width
	.ifc \width, s
	fmuls C(.Ldeg_s)
	.else
	fmull C(.Ldeg_d)
	.endif
.endm

// ---------------------------------------------------------------------------------------------
// ATN, ATD: atan2(x, 1). A NaN raises invalid operation in an ordered compare (with zero in
// ATN, with 1.0 in ATD) ahead of the arctangent; an infinity gives +-pi/2 (+-90).
.macro ONE_ARGUMENT name, code, args, flags, frame, key, trailer_key, width, degrees
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	MAGNITUDE \width, 8
	INFINITY_BITS \width
	jb 2f
	ja 1f
	testl %ecx, %ecx
	jz 2f
1:	LOAD_OPERAND \width, 8                  // NaN
	.if \degrees
	fld1
	.else
	fldz
	.endif
	fcomip %st(1), %st
	fwait
	KERNEL_RETURN_ \flags, \frame
2:
	.if \degrees == 0               // a normal operand: the extended kernel's arctangent
	UNLESS_NORMAL \width, 8, 3f
	UNLESS_EXTENDED_NEAREST CONTROL_CELL, 3f
	ROUTE_TO_EXTENDED \width, zar2math_kernel_ZARTQATN, 3f, 8
	jmp 4f
3:
	.endif
	.if \degrees
	GOT_BASE
	.endif
	LOAD_OPERAND \width, 8
	fld1
	fpatan
	.if \degrees
	TO_DEGREES \width
	.endif
4:	PROBE_OPERAND \width, PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// The offset of the word that holds the sign and the exponent, in a single and in a double.
	.set .Lhigh_s, 0
	.set .Lhigh_d, 4

// Jumps to target unless the normal operands at a and b (of %ebp) lie within 2^+-120 with
// exponents that differ by -64 to 65: those that the extended AT2 takes unscaled past its
// special cases (zar2math_at2_regions). Clobbers EAX, ECX, EDX.
.macro UNLESS_UNSCALED width, a, b, target
	.ifc \width, s
	.set .Lbias, 127
	.set .Lplace, 23
	.else
	.set .Lbias, 1023
	.set .Lplace, 20
	.endif
	movl \a+.Lhigh_\width(%ebp), %eax
	movl \b+.Lhigh_\width(%ebp), %edx
	andl $0x7FFFFFFF, %eax
	andl $0x7FFFFFFF, %edx
	shrl $.Lplace, %eax
	shrl $.Lplace, %edx
	leal -(.Lbias-120)(%eax), %ecx
	cmpl $240, %ecx
	ja \target
	leal -(.Lbias-120)(%edx), %ecx
	cmpl $240, %ecx
	ja \target
	subl %edx, %eax
	addl $64, %eax
	cmpl $129, %eax
	ja \target
.endm

// ---------------------------------------------------------------------------------------------
// AT2: atan2(a, b) first; then two zeros or two infinities signal ZAR2057, and a NaN result (a
// NaN operand propagated) is compared with zero, which raises invalid operation.
.macro TWO_ARGUMENTS_RADIANS name, code, args, flags, frame, key, trailer_key, width, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	UNLESS_NORMAL \width, 8, 9f      // two normal operands: the extended kernel's arctangent
	UNLESS_NORMAL \width, 8+\size, 9f
	UNLESS_EXTENDED_NEAREST CONTROL_CELL, 9f
	UNLESS_UNSCALED \width, 8, 8+\size, 8f
	LOAD_OPERAND \width, 8+\size
	LOAD_OPERAND \width, 8
	fabs                            // |a| b
	movl 8+.Lhigh_\width(%ebp), %eax   // the words with the signs
	movl 8+\size+.Lhigh_\width(%ebp), %edx
	subl $16, %esp
	call zar2math_at2_regions
	ROUTE_RESULT \width, 9f, 16
	jmp 1f
8:	ROUTE_TO_EXTENDED \width, zar2math_kernel_ZARTQAT2, 9f, 8, 8+\size
	jmp 1f
9:
	LOAD_OPERAND \width, 8
	LOAD_OPERAND \width, 8+\size
	fpatan
	MAGNITUDE \width, 8
	movl %eax, %edx
	orl %ecx, %edx
	movl %eax, PROBE_CELL           // the magnitude of a, kept for the infinity test
	movl %ecx, -28(%ebp)
	MAGNITUDE \width, 8+\size
	orl %ecx, %eax
	orl %edx, %eax
	jz 3f                           // both zero
	MAGNITUDE \width, 8+\size
	INFINITY_BITS \width
	jne 1f
	testl %ecx, %ecx
	jnz 1f
	movl PROBE_CELL, %eax
	INFINITY_BITS \width
	jne 1f
	cmpl $0, -28(%ebp)
	je 3f                           // both infinite
1:	PROBE_OPERAND \width, PROBE_CELL
	fucomi %st(0), %st              // unordered: the stored result is a NaN
	jnp 2f
	fldz
	fcomip %st(1), %st
2:	fwait
	KERNEL_RETURN_ \flags, \frame
3:	SIGNAL TOKEN_ZAR2057
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// A2D: two operands of the same magnitude, zero or infinite, return a / b, whose invalid
// operation (0/0, inf/inf) is their condition; otherwise b is compared with a (a NaN raises
// invalid operation) and the result is atan2(a, b) in degrees.
.macro TWO_ARGUMENTS_DEGREES name, code, args, flags, frame, key, trailer_key, width, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	MAGNITUDE \width, 8+\size
	movl %eax, PROBE_CELL
	movl %ecx, -28(%ebp)
	MAGNITUDE \width, 8
	cmpl PROBE_CELL, %eax
	jne 2f
	cmpl -28(%ebp), %ecx
	jne 2f
	movl %eax, PROBE_CELL
	orl %ecx, PROBE_CELL
	jz 1f                           // both zero
	testl %ecx, %ecx
	jnz 2f
	INFINITY_BITS \width
	jne 2f
1:	LOAD_OPERAND \width, 8                  // both zero or both infinite
	LOAD_OPERAND \width, 8+\size
	fdivr %st(1), %st               // a / b
	fstp %st(1)
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	LOAD_OPERAND \width, 8
	LOAD_OPERAND \width, 8+\size
	fcomi %st(1), %st               // b with a, ordered
	fpatan
	GOT_BASE
	TO_DEGREES \width
	PROBE_OPERAND \width, PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	ONE_ARGUMENT _ZARTSATN, KERNEL_CONSTANTS(_ZARTSATN), s, 0
	ONE_ARGUMENT _ZARTDATN, KERNEL_CONSTANTS(_ZARTDATN), d, 0
	ONE_ARGUMENT _ZARTSATD, KERNEL_CONSTANTS(_ZARTSATD), s, 1
	ONE_ARGUMENT _ZARTDATD, KERNEL_CONSTANTS(_ZARTDATD), d, 1
	TWO_ARGUMENTS_RADIANS _ZARTSAT2, KERNEL_CONSTANTS(_ZARTSAT2), s, 4
	TWO_ARGUMENTS_RADIANS _ZARTDAT2, KERNEL_CONSTANTS(_ZARTDAT2), d, 8
	TWO_ARGUMENTS_DEGREES _ZARTSA2D, KERNEL_CONSTANTS(_ZARTSA2D), s, 4
	TWO_ARGUMENTS_DEGREES _ZARTDA2D, KERNEL_CONSTANTS(_ZARTDA2D), d, 8

	.section .note.GNU-stack, "", @progbits
