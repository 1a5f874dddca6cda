// Logarithm kernels: LOG (natural), LG1 (base 10) and LG2 (base 2) of the real types. Called by
// the register-form entries _ZARTtLOG, _ZARTtLG1, _ZARTtLG2 and the callable services in the
// kernel calling form: the operand by value at 8(%ebp), the result in ST0.
//
// Locals: -12 token copy.

#include "kernel_frame.inc"

// ---------------------------------------------------------------------------------------------
// Single and double: one FYL2X with the multiplier of the base (ln 2, log10 2 or 1), then the
// operand's image decides what follows. A zero operand raises zero divide in FYL2X and a
// negative one invalid operation; both trap at the final wait. +inf returns +inf with ZAR2095;
// -inf has raised invalid operation, which traps at the wait ahead of the signal. A NaN goes
// through the ordered compare, so that a quiet one traps with invalid operation too.

.macro REAL_LOG_S name, code, args, flags, frame, key, trailer_key, multiplier
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	\multiplier
	flds 8(%ebp)
	fyl2x
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7F800000, %edx
	jae 1f                          // infinity or NaN
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

.macro REAL_LOG_D name, code, args, flags, frame, key, trailer_key, multiplier
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	\multiplier
	fldl 8(%ebp)
	fyl2x
	movl 12(%ebp), %edx             // high word
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FF00000, %edx
	jae 1f                          // infinity or NaN
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 2f
	cmpl $0, 8(%ebp)
	jne 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldl 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_LOG_S _ZARTSLOG, KERNEL_CONSTANTS(_ZARTSLOG), fldln2
	REAL_LOG_S _ZARTSLG1, KERNEL_CONSTANTS(_ZARTSLG1), fldlg2
	REAL_LOG_S _ZARTSLG2, KERNEL_CONSTANTS(_ZARTSLG2), fld1
	REAL_LOG_D _ZARTDLOG, KERNEL_CONSTANTS(_ZARTDLOG), fldln2
	REAL_LOG_D _ZARTDLG1, KERNEL_CONSTANTS(_ZARTDLG1), fldlg2
	REAL_LOG_D _ZARTDLG2, KERNEL_CONSTANTS(_ZARTDLG2), fld1

	.section .note.GNU-stack, "", @progbits
