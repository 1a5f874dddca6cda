/*
 * A PL/I program laid by the kit: the main procedure calls the driver (driver.cpp), which calls
 * the callable services itself and then MCALL for each math reference of the program:
 *
 *   MCALL: PROC(WHICH);
 *     ON ERROR BEGIN; PUT (ONCODE); GOTO NEXT; END;
 *     SELECT (WHICH);
 *       WHEN (0) R = LOG(0.0D0);
 *       WHEN (1) R = EXP(1000.0D0);
 *       WHEN (2) R = (-8.0D0) ** (1.0D0/3);
 *       WHEN (3) R = SIN(X);           X FLOAT BINARY(64) = 2**64, beyond the reduction
 *       WHEN (4) Q = ATAN(0.0Q0, 0.0Q0);
 *       WHEN (5) Q = ASIN(1.5Q0);
 *       WHEN (6) Z = COMPLEX(2.0D0, 0) ** COMPLEX(0, 1.0D20);
 *       WHEN (7) ZQ = COMPLEX(2.0Q0, 0) ** 1073741824;
 *       WHEN (8) ZQ = TANH(COMPLEX(6000.0Q0, 1.0Q0));
 *     END;
 *   NEXT: ... the control word and the x87 tags, to the driver ...
 *
 * Each math reference goes through the register-form entry (_ZARTDLOG, _ZARTDEXP, _ZARTDXPD,
 * _ZARTQSIN, _ZARTQAT2, _ZARTQASN,
 * _ZARTEXPE, _ZARTRXPI, _ZARTRTNH),
 * its operands on the x87 stack and its argument slots reserved. The ON-unit's GOTO is the
 * common layer's ZARGOTO to the label at .Lnext in MCALL's frame.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

        .set AREA, -100
        .set FRAME, 128

KIT_PROC MCMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    call mc_driver
KIT_PROC_END

/* The label of NEXT: MCALL's frame and .Lnext, no registers given. */
        .data
        .balign 4
        .globl mc_next_label
        .hidden mc_next_label
mc_next_label:
        .long 0, 0
        .fill 48, 1, 0
        .text

PLI_RIB MCRIB, AREA, PLI_BIT(11)
KIT_PROC MCALL, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=FRAME, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=MCRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, MCERRUNIT
    movl %ebp, mc_next_label
    movl $.Lnext, mc_next_label+4
    movl 8(%ebp), %eax
    cmpl $3, %eax
    je 4f
    cmpl $4, %eax
    je 5f
    cmpl $5, %eax
    je 6f
    cmpl $6, %eax
    je 7f
    cmpl $7, %eax
    je 8f
    cmpl $8, %eax
    je 9f
    cmpl $1, %eax
    je 1f
    ja 2f
    fldl mc_zero                    /* LOG(0.0D0) */
    subl $8, %esp
    call _ZARTDLOG
    addl $8, %esp
    jmp 3f
1:  fldl mc_thousand                /* EXP(1000.0D0) */
    subl $8, %esp
    call _ZARTDEXP
    addl $8, %esp
    jmp 3f
2:  fldl mc_third                   /* (-8.0D0) ** (1.0D0/3): the base on top */
    fldl mc_minus_eight
    subl $16, %esp
    call _ZARTDXPD
    addl $16, %esp
    jmp 3f
4:  fldt mc_two_64                  /* SIN(2**64), extended */
    subl $16, %esp
    call _ZARTQSIN
    addl $16, %esp
    jmp 3f
5:  fldz                            /* ATAN(0.0Q0, 0.0Q0): two 16-byte slots */
    fldz
    subl $32, %esp
    call _ZARTQAT2
    addl $32, %esp
    jmp 3f
6:  flds mc_one_and_half            /* ASIN(1.5Q0) */
    subl $16, %esp
    call _ZARTQASN
    addl $16, %esp
    jmp 3f
7:  fldl mc_far                     /* COMPLEX(2, 0) ** COMPLEX(0, 1E20): the real part of */
    fldz                            /* the base on top */
    fldz
    fldl mc_two
    subl $32, %esp
    call _ZARTEXPE
    addl $32, %esp
    fstpl -24(%ebp)
    jmp 3f
8:  fldz                            /* COMPLEX(2.0Q0, 0) ** 2**30: the real part on top, */
    fldl mc_two                     /* the exponent in EAX */
    subl $36, %esp
    movl $0x40000000, %eax
    call _ZARTRXPI
    addl $36, %esp
    fstpl -24(%ebp)
    jmp 3f
9:  fldt mc_one_q                   /* TANH(COMPLEX(6000.0Q0, 1.0Q0)): the real part on top */
    fldt mc_six_thousand_q
    subl $32, %esp
    call _ZARTRTNH
    addl $32, %esp
    fstpl -24(%ebp)
3:  fstpl -16(%ebp)
    call mc_not_reached
.Lnext:
    leal -FRAME(%ebp), %esp
    fnstenv -128(%ebp)
    fldenv -128(%ebp)               /* the store of the environment masked every exception */
    movzwl -120(%ebp), %eax         /* tag word */
    movl %eax, 4(%esp)
    movzwl -128(%ebp), %eax         /* control word */
    movl %eax, (%esp)
    call mc_after_goto
KIT_PROC_END
PLI_ON_UNIT MCERRUNIT, mc_error_unit

        .section .rodata
        .balign 8
mc_zero:
        .double 0.0
mc_thousand:
        .double 1000.0
mc_minus_eight:
        .double -8.0
mc_third:
        .double 0.33333333333333331483
mc_one_and_half:
        .float 1.5
        .balign 8
mc_two:
        .double 2.0
mc_far:
        .double 1.0e20
        .balign 16
mc_two_64:
        .long 0, 0x80000000
        .short 0x403F
        .balign 16
mc_one_q:
        .long 0, 0x80000000
        .short 0x3FFF
        .balign 16
mc_six_thousand_q:
        .long 0, 0xBB800000
        .short 0x400B

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL MCPROG

KIT_LCB_BEGIN MC_LCB
KIT_MAIN_ROUTINE MCMAIN
KIT_LCB_END MC_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
