/*
 * A PL/I program laid by the kit for the string built-ins and the return code: the main
 * procedure hands its argument to the driver (builtins_driver.cpp), which runs the scenario it
 * names:
 *   retcode: RETCPROC below, which calls PLIRETC(12) as compiled code does, then PLIRETV(), whose
 *     value the driver prints; the run ends with return code 12;
 *   text: SUBSTR, INDEX, TRANSLATE and VERIFY on a text line, then DATETIME with and without a
 *     picture under a fixed clock, each result printed.
 *   dates: DAYS, DAYSTODATE and WEEKDAY, each result printed.
 *   math: MATHPROC below, which calls RANDOM, SIND, ATAND and EXPONENT as compiled code does (the
 *     float arguments on the x87 stack over the argument slots it reserves), the driver
 *     printing each result.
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

/* MATHPROC: PUT (RANDOM(1), RANDOM(), SIND(30), ATAND(1, -1), EXPONENT(8)); */
KIT_PROC MATHPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, pli=1, pli_word=0
    movl $1, (%esp)
    call _KVAPBRN1
    fstpl 4(%esp)
    movl $.Lrandom1, (%esp)
    call print_value
    call _KVAPBRN0
    fstpl 4(%esp)
    movl $.Lrandom0, (%esp)
    call print_value
    fldl .Lthirty                       /* the slot of the angle at (%esp) */
    call _KVAPMGLB
    fstpl 4(%esp)
    movl $.Lsind, (%esp)
    call print_value
    fldl .Lminus_one                    /* the slots of (1, -1) at (%esp) and 8(%esp) */
    fld1
    call _KVAPMKLD
    fstpl 4(%esp)
    movl $.Latand, (%esp)
    call print_value
    fldl .Leight
    call _KVAPMDEX
    movl %eax, 4(%esp)
    movl $.Lexponent, (%esp)
    call print_integer
KIT_PROC_END

        .section .rodata
        .p2align 3
.Lthirty:       .double 30.0
.Lminus_one:    .double -1.0
.Leight:        .double 8.0
.Lrandom1:      .asciz "RANDOM(1)"
.Lrandom0:      .asciz "RANDOM()"
.Lsind:         .asciz "SIND(30)"
.Latand:        .asciz "ATAND(1, -1)"
.Lexponent:     .asciz "EXPONENT(8)"
        .text

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL BIFPROG

KIT_LCB_BEGIN BUILTINS_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END BUILTINS_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
