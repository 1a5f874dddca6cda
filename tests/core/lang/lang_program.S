/*
 * LANGMAIN: a compiled program laid by the kit for the process tests of the language-interface
 * services and the debugger attach. Its main routine calls lang_program_body (C++), which
 * reports what the run time does, and returns; the start-up routine then ends the run.
 * LANGTEST and LANGSIGNAL make their calls as compiled code does.
 */
#include "kit/kit.inc"

KIT_PROC LANGMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=8, args=8
    KIT_FORWARD_CALL lang_program_body, 1
KIT_PROC_END

/* LANGTEST(command): calls ZARTEST(command, feedback) as compiled code does. */
KIT_PROC LANGTEST, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=8
    KIT_FORWARD_CALL ZARTEST, 2
KIT_PROC_END

/* LANGSIGNAL(token, feedback): ZARSGL(token, NULL, feedback) from a frame whose handler
 * LANGENABLE enables every condition and handles none. */
KIT_PROC LANGSIGNAL, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=8, handler=LANGENABLE
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl 12(%ebp), %eax
    movl %eax, 8(%esp)
    call ZARSGL
KIT_PROC_END

/* LANGENABLE(cause, block copy, result, new token): 41 (enabled) in the enablement phase
 * (cause 2), 21 (next frame) otherwise. */
KIT_PROC LANGENABLE, KIT_OUTERMOST|KIT_STANDARD_FRAME, args=16
    movl 16(%ebp), %edx
    movl $21, (%edx)
    movl 8(%ebp), %eax
    cmpl $2, (%eax)
    jne 1f
    movl $41, (%edx)
1:
KIT_PROC_END

KIT_LCB_BEGIN LANG_LCB
KIT_MAIN_ROUTINE LANGMAIN
KIT_LCB_END LANG_MIB

    .section .note.GNU-stack, "", @progbits
