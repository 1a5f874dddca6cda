/*
 * LANGDBG: a kit-laid debugger module for the attach tests. Its hooks DBGZARBINIT, DBGZARBTASK,
 * DBGZARBTEST and DBGZARBCM record their calls in exported words, which the program reads back;
 * DBGZARBNT writes a line of its own for the end of the run, which comes after everything the
 * program says.
 */
#include "kit/kit.inc"

/* DBGZARBINIT(main routine, condition-name table) */
KIT_PROC DBGZARBINIT, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX, export=1, args=8
    KIT_ADDRESS DBG_INIT_CALLS, %eax
    incl (%eax)
    KIT_ADDRESS DBG_INIT_MAIN, %eax
    movl 8(%ebp), %edx
    movl %edx, (%eax)
    movl 12(%ebp), %edx
    movl (%edx), %ebx
    KIT_ADDRESS DBG_TABLE_COUNT, %eax
    movl %ebx, (%eax)
    movl 4(%edx), %ebx
    KIT_ADDRESS DBG_TABLE_FIRST, %eax
    movl %ebx, (%eax)
    movl 96(%edx), %ebx
    KIT_ADDRESS DBG_TABLE_24TH, %eax
    movl %ebx, (%eax)
KIT_PROC_END

/* DBGZARBTASK(thread start routine) */
KIT_PROC DBGZARBTASK, KIT_OUTERMOST|KIT_STANDARD_FRAME, export=1, args=4
    KIT_ADDRESS DBG_TASK_CALLS, %eax
    lock incl (%eax)
    KIT_ADDRESS DBG_TASK_ROUTINE, %eax
    movl 8(%ebp), %edx
    movl %edx, (%eax)
KIT_PROC_END

/* DBGZARBTEST(address after the call, command, descriptor list) */
KIT_PROC DBGZARBTEST, KIT_OUTERMOST|KIT_STANDARD_FRAME, export=1, args=12
    KIT_ADDRESS DBG_TEST_CALLS, %eax
    incl (%eax)
    KIT_ADDRESS DBG_TEST_COMMAND, %eax
    movl 12(%ebp), %edx
    movl %edx, (%eax)
KIT_PROC_END

/* DBGZARBCM(cause, copy of the condition information block, result, new token): records the
 * call, the cause and the message number of the condition's current token (block +8, its
 * second halfword), and answers 20 (next frame): the dispatch goes on as without a debugger. */
KIT_PROC DBGZARBCM, KIT_OUTERMOST|KIT_STANDARD_FRAME, export=1, args=16
    KIT_ADDRESS DBG_CONDITION_CALLS, %eax
    incl (%eax)
    movl 8(%ebp), %edx
    movl (%edx), %edx
    KIT_ADDRESS DBG_CONDITION_CAUSE, %eax
    movl %edx, (%eax)
    movl 12(%ebp), %edx
    movzwl 10(%edx), %edx
    KIT_ADDRESS DBG_CONDITION_MESSAGE, %eax
    movl %edx, (%eax)
    movl 16(%ebp), %eax
    movl $20, (%eax)
KIT_PROC_END

/* DBGZARBNT(kind, data): for the end of the run (kind 3) one line to standard output, saying
   whether the data is the caller's register block: its frame and stack words agree with its EBP
   and ESP words, and it holds a return address. */
KIT_PROC DBGZARBNT, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX, export=1, args=8
    cmpl $3, 8(%ebp)
    jne 9f
    movl 12(%ebp), %eax
    testl %eax, %eax
    jz 1f
    movl (%eax), %ecx
    cmpl 36(%eax), %ecx
    jne 1f
    movl 4(%eax), %ecx
    cmpl 32(%eax), %ecx
    jne 1f
    cmpl $0, 8(%eax)
    je 1f
    KIT_ADDRESS txt_with_block, %ecx
    movl $(txt_with_block_end - txt_with_block), %edx
    jmp 2f
1:  KIT_ADDRESS txt_without_block, %ecx
    movl $(txt_without_block_end - txt_without_block), %edx
2:  movl $1, %ebx
    movl $4, %eax
    int $0x80
9:
KIT_PROC_END

    .section .rodata
txt_with_block:
    .ascii "debugger: end of the run with the caller's register block\n"
txt_with_block_end:
txt_without_block:
    .ascii "debugger: end of the run without the caller's register block\n"
txt_without_block_end:

    .data
    .balign 4
.irp word, DBG_INIT_CALLS, DBG_INIT_MAIN, DBG_TABLE_COUNT, DBG_TABLE_FIRST, DBG_TABLE_24TH, DBG_TASK_CALLS, DBG_TASK_ROUTINE, DBG_TEST_CALLS, DBG_TEST_COMMAND, DBG_CONDITION_CALLS, DBG_CONDITION_CAUSE, DBG_CONDITION_MESSAGE
    kit_symbol \word, 1, @object
\word: .long 0
    .size \word, 4
.endr

    .section .note.GNU-stack, "", @progbits
