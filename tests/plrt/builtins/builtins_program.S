/*
 * A PL/I program laid by the kit for the string built-ins and the return code: the main
 * procedure hands its argument to the driver (builtins_driver.cpp), which runs the scenario it
 * names:
 *   retcode: RETCPROC below, which calls PLIRETC(12) as compiled code does, then PLIRETV(), whose
 *     value the driver prints; the run ends with return code 12;
 *   text: SUBSTR, INDEX, TRANSLATE and VERIFY on a text line, then DATETIME with and without a
 *     picture under a fixed clock, each result printed.
 *   dates: DAYS, DAYSTODATE and WEEKDAY, each result printed.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1, pli_word=0
    KIT_FORWARD_CALL builtins_driver, 1
KIT_PROC_END

/* RETCPROC: CALL PLIRETC(12); PUT (PLIRETV()); */
KIT_PROC RETCPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1, pli_word=0
    movl $12, (%esp)
    call _KVAPBRCS
    call _KVAPBRCG
    movl %eax, (%esp)
    call print_retv
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL BIFPROG

KIT_LCB_BEGIN BUILTINS_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END BUILTINS_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
