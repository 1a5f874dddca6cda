/*
 * LANGFETCH: a kit-laid module with two exported entries for the FETCH tests. LFENTA answers
 * 11, LFENTB answers 22.
 */
#include "kit/kit.inc"

KIT_PROC LFENTA, KIT_OUTERMOST|KIT_STANDARD_FRAME, export=1
    movl $11, %eax
KIT_PROC_END

KIT_PROC LFENTB, KIT_OUTERMOST|KIT_STANDARD_FRAME, export=1
    movl $22, %eax
KIT_PROC_END

    .section .note.GNU-stack, "", @progbits
