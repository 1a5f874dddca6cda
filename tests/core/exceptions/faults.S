/*
 * Compiled-code fixtures of the exception tests: procedures laid as the compiler lays them
 * (standard frames, trailers, range pairs), each raising one processor exception.
 *   exc_int_divide()          idivl %ecx with ECX 0 (F7 F9)
 *   exc_into()                INTO after a signed overflow
 *   exc_bound()               BOUND with the index out of range
 *   exc_ud2()                 an undefined instruction
 *   exc_cli()                 a privileged instruction
 *   exc_null_load()           a load through a null pointer
 *   exc_x87_status(cw, sw)    loads an x87 environment with that control and status word and
 *                             waits: the pending exceptions the status word gives trap
 *   exc_x87_overflow()        multiplies the largest extended value by itself under the run
 *                             time's control word and waits; resumed at exc_x87_after_trap, it
 *                             runs two more x87 instructions, and returns 7
 *   exc_x87_kept_divide()     loads 1, 2, 4 and 8 on the x87 stack under the run time's control
 *                             word and divides by zero (idivl %ecx); resumed past the divide, it
 *                             adds the four values up
 *   exc_x87_kept_trap()       loads 1, 2 and 4, then overflows as exc_x87_overflow; resumed at
 *                             exc_x87_kept_after, it drops the overflowed value and adds the
 *                             three up
 *   Both return the sum (15, 7) in the low half of EAX and the control word they find after
 *   the resumption in the high half.
 * Each procedure leaves the control word 0x037F and an empty x87 stack when it returns.
 */
#include "kit/kit.inc"

        .set    FRAME_FLAGS, KIT_OUTERMOST|KIT_STANDARD_FRAME

KIT_PROC exc_int_divide, FRAME_FLAGS
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
        idivl   %ecx
KIT_PROC_END

KIT_PROC exc_into, FRAME_FLAGS
        movl    $0x7fffffff, %eax
        addl    $1, %eax
        into
KIT_PROC_END

KIT_PROC exc_bound, FRAME_FLAGS, frame=8
        movl    $0, -8(%ebp)
        movl    $1, -4(%ebp)
        movl    $5, %eax
        boundl  %eax, -8(%ebp)
KIT_PROC_END

KIT_PROC exc_ud2, FRAME_FLAGS
        ud2
KIT_PROC_END

KIT_PROC exc_cli, FRAME_FLAGS
        cli
KIT_PROC_END

KIT_PROC exc_null_load, FRAME_FLAGS
        xorl    %eax, %eax
        movl    (%eax), %eax
KIT_PROC_END

KIT_PROC exc_x87_status, FRAME_FLAGS, frame=28
        fnstenv -28(%ebp)
        movl    8(%ebp), %eax
        movw    %ax, -28(%ebp)
        movl    12(%ebp), %eax
        movw    %ax, -24(%ebp)
        fldenv  -28(%ebp)
        fwait
        fninit
        movw    $0x037F, -28(%ebp)
        fldcw   -28(%ebp)
KIT_PROC_END

KIT_PROC exc_x87_overflow, FRAME_FLAGS, frame=16
        movw    $0x0362, -4(%ebp)
        fldcw   -4(%ebp)
        fldt    exc_largest
        fmul    %st(0), %st
        fwait
        .globl  exc_x87_after_trap
        .hidden exc_x87_after_trap
exc_x87_after_trap:
        fld1
        fstpt   -16(%ebp)
        fstp    %st(0)
        fninit
        movw    $0x037F, -4(%ebp)
        fldcw   -4(%ebp)
        movl    $7, %eax
KIT_PROC_END

/* The sum of the values on the x87 stack (EDX of them) and the control word, as EAX. */
.macro SUM_AND_CONTROL_WORD
1:      faddp
        decl    %edx
        cmpl    $1, %edx
        jg      1b
        fistpl  -8(%ebp)
        fnstcw  -4(%ebp)
        movzwl  -4(%ebp), %eax
        shll    $16, %eax
        orl     -8(%ebp), %eax
        fninit
        movw    $0x037F, -4(%ebp)
        fldcw   -4(%ebp)
.endm

/* 1, 2 and 4 on the x87 stack, under the run time's control word. */
.macro ONE_TWO_FOUR
        movw    $0x0362, -4(%ebp)
        fldcw   -4(%ebp)
        fld1
        fld1
        fadd    %st(0), %st
        fld     %st(0)
        fadd    %st(0), %st
.endm

KIT_PROC exc_x87_kept_divide, FRAME_FLAGS, frame=8
        ONE_TWO_FOUR
        fld     %st(0)
        fadd    %st(0), %st
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
        idivl   %ecx
        movl    $4, %edx
        SUM_AND_CONTROL_WORD
KIT_PROC_END

KIT_PROC exc_x87_kept_trap, FRAME_FLAGS, frame=8
        ONE_TWO_FOUR
        fldt    exc_largest
        fmul    %st(0), %st
        fwait
        .globl  exc_x87_kept_after
        .hidden exc_x87_kept_after
exc_x87_kept_after:
        fstp    %st(0)
        movl    $3, %edx
        SUM_AND_CONTROL_WORD
KIT_PROC_END

        .section .rodata
        .balign 4
exc_largest:
        .byte   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x7f
        .section .note.GNU-stack,"",@progbits
