/*
 * LANGMAIN: a compiled program laid by the kit for the process tests of the language-interface
 * services and the debugger attach. Its main routine calls lang_program_body (C++), which
 * reports what the run time does, and returns; the start-up routine then ends the run.
 */
#include "kit/kit.inc"

KIT_PROC LANGMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=8, args=8
    KIT_FORWARD_CALL lang_program_body, 1
KIT_PROC_END

/* LANGTEST(command): calls ZARTEST(command, feedback) as compiled code does. */
KIT_PROC LANGTEST, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=8
    KIT_FORWARD_CALL ZARTEST, 2
KIT_PROC_END

KIT_LCB_BEGIN LANG_LCB
KIT_MAIN_ROUTINE LANGMAIN
KIT_LCB_END LANG_MIB

    .section .note.GNU-stack, "", @progbits
