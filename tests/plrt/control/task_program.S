/*
 * A PL/I program laid by the kit that runs tasks: the main procedure hands its argument to the
 * driver (task_driver.cpp), which attaches the task procedures below through ATTACH_WORDS and
 * waits for them.
 *
 *   WRITER1 .. WRITER8   each PUT SKIP LIST(I) for I = 1 to 1000 to its own file TASKk, then
 *                        CLOSE; the statement blocks are each task's own
 *   FAILER               SIGNAL ERROR with no ON-unit
 *   EXITER               EXIT
 *   STOPPER              STOP
 *   BUSY_STOPPER         STOP, once the main task has begun its loop
 *   BUSY                 (the main task) for ever: 8 mallocs of 2 to 6 KB and their frees, PUT SKIP LIST(I)
 *                        to file BUSY
 *   BUSY_PUT             one PUT SKIP LIST(I) to file BUSY
 *   SLEEPER              DELAY(50) for ever
 *   COUNTER(words...)    hands the address of its first argument word to the driver
 *   ATTACH_WORDS(entry, task, stack, words, n)
 *                        ATTACH as compiled code calls it: n task argument words pushed, then
 *                        the stack size, task variable and entry, then the count n + 3
 */
#include "kit/kit.inc"
#include "kit/pli.inc"
#include "kit/io.inc"

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL task_driver, 1
KIT_PROC_END

        .pushsection .rodata
FIXED31: .byte 0, 0x02, 31, 128
        .popsection

.macro WRITER k
KIT_FILE TASK\k\()_FC, "TASK\k", declared="0x40,0x00,0x00,0x00"
KIT_STREAM_BLOCK PUT\k\()_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUT\k\()_RQ, TASK\k\()_FC, PUT\k\()_SB
KIT_FILE_REQUEST CLOSE\k\()_RQ, TASK\k\()_FC
        .pushsection .data
        .balign 4
LINE\k: .long 0
        .popsection
KIT_PROC WRITER\k, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    movl $1, LINE\k
1:
    KIT_STREAM_START PUT\k\()_RQ
    KIT_PUT_ITEM PUT\k\()_RQ, PUT\k\()_SB, LINE\k, FIXED31
    KIT_STREAM_END PUT\k\()_RQ, PUT\k\()_SB
    incl LINE\k
    cmpl $1000, LINE\k
    jle 1b
    KIT_CLOSE CLOSE\k\()_RQ
KIT_PROC_END
.endm

WRITER 1
WRITER 2
WRITER 3
WRITER 4
WRITER 5
WRITER 6
WRITER 7
WRITER 8

KIT_PROC FAILER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    movl $11, (%esp)
    call _KVAPESGU
    call after_failure
KIT_PROC_END

KIT_PROC EXITER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    call _KVAPEXIT
    call after_exit
KIT_PROC_END

KIT_PROC STOPPER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    call _KVAPESTP
    call after_stop
KIT_PROC_END

KIT_PROC BUSY_STOPPER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    call until_main_busy
    call _KVAPESTP
    call after_stop
KIT_PROC_END

KIT_FILE BUSY_FC, "BUSY", declared="0x40,0x00,0x00,0x00"
KIT_STREAM_BLOCK BUSY_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST BUSY_RQ, BUSY_FC, BUSY_SB
        .pushsection .data
        .balign 4
BUSYLINE: .long 0
BUSYI: .long 0
BUSYBLOCKS: .fill 8, 4, 0
        .popsection
KIT_PROC BUSY, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
1:
    /* Eight blocks beyond the C library's per-thread cache (each malloc and free takes the
       heap's lock), freed newest first. */
    movl $0, BUSYI
2:
    movl BUSYLINE, %eax
    addl BUSYI, %eax
    imull $613, %eax
    andl $4095, %eax
    addl $2048, %eax
    movl %eax, (%esp)
    call malloc
    movl BUSYI, %ecx
    movl %eax, BUSYBLOCKS(,%ecx,4)
    incl BUSYI
    cmpl $8, BUSYI
    jl 2b
3:
    decl BUSYI
    movl BUSYI, %ecx
    movl BUSYBLOCKS(,%ecx,4), %eax
    movl %eax, (%esp)
    call free
    cmpl $0, BUSYI
    jg 3b
    KIT_STREAM_START BUSY_RQ
    KIT_PUT_ITEM BUSY_RQ, BUSY_SB, BUSYLINE, FIXED31
    KIT_STREAM_END BUSY_RQ, BUSY_SB
    incl BUSYLINE
    movl BUSYLINE, %eax
    movl %eax, (%esp)
    call main_turns
    jmp 1b
KIT_PROC_END

KIT_PROC BUSY_PUT, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    KIT_STREAM_START BUSY_RQ
    KIT_PUT_ITEM BUSY_RQ, BUSY_SB, BUSYLINE, FIXED31
    KIT_STREAM_END BUSY_RQ, BUSY_SB
KIT_PROC_END

KIT_PROC SLEEPER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
1:
    movl $50, (%esp)
    call _KVAPJDLY
    jmp 1b
KIT_PROC_END

KIT_PROC COUNTER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1
    leal 8(%ebp), %eax
    movl %eax, (%esp)
    call count_words
KIT_PROC_END

/* ATTACH_WORDS(entry, task, stack, words, n): the words pushed last first, so that the first
   lies lowest, right above the stack size. */
KIT_PROC ATTACH_WORDS, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI|KIT_SAVES_BELOW_EBP, args=20
    movl 24(%ebp), %ecx
    movl 20(%ebp), %esi
2:
    testl %ecx, %ecx
    jz 3f
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jmp 2b
3:
    pushl 16(%ebp)
    pushl 12(%ebp)
    pushl 8(%ebp)
    movl 24(%ebp), %eax
    addl $3, %eax
    pushl %eax
    call _KVAPTATT
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL TASKPROG

KIT_LCB_BEGIN TASK_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END TASK_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
