/*
 * A program laid as a compiler lays it: MCMAIN calls the driver (mathcond_driver.cpp); MCSQRT(x)
 * calls the register-form entry _ZARTDSQT with x on the x87 stack and a slot reserved, stores
 * the result and answers the x87 control word (high half) and tag word (low half) after the
 * store. Its trailer names MCHND, which hands the condition to the driver's recorder.
 */
#include "kit/kit.inc"

KIT_PROC MCMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=8, handler=MCHND
    call mc_driver
KIT_PROC_END

/* MCSQRT(&x, &result): result = SQRT(x) through the register form; answers the control word
   (high half) and the tag word (low half) after the store. */
KIT_PROC MCSQRT, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=32, args=8, handler=MCHND
    movl 8(%ebp), %eax
    fldl (%eax)
    subl $8, %esp
    call _ZARTDSQT
    addl $8, %esp
    movl 12(%ebp), %eax
    fstpl (%eax)
    fnstenv -28(%ebp)
    fldenv -28(%ebp)                /* the store of the environment masked every exception */
    movzwl -20(%ebp), %eax
    movzwl -28(%ebp), %ecx
    shll $16, %ecx
    orl %ecx, %eax
KIT_PROC_END

/* MCHND(cause, copy, result, new token) */
KIT_PROC MCHND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=16, args=16
    KIT_FORWARD_CALL mc_record, 4
KIT_PROC_END

KIT_LCB_BEGIN MC_LCB
KIT_MAIN_ROUTINE MCMAIN
KIT_LCB_END MC_MIB

    .section .note.GNU-stack, "", @progbits
