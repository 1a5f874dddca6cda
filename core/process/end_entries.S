/*
 * ZARTREN(modifier, return code) and _ZAREXTD(): the entries of the end of the run and of the
 * calling thread. Each lays its caller's registers as a machine state (EIP the return address,
 * ESP the caller's after the return, EBP the caller's frame pointer, every register valid) and
 * hands it to the end itself, zar2_run_end or zar2_thread_end, which does not return: in DLL
 * mode it can continue at the label _ZAR2MEND recorded, leaving the caller's frames as a goto
 * from the caller does.
 */
        .set    MS_EIP, 4
        .set    MS_EFLAGS, 8
        .set    MS_EAX, 12
        .set    MS_ECX, 16
        .set    MS_EDX, 20
        .set    MS_EBX, 24
        .set    MS_ESP, 28
        .set    MS_EBP, 32
        .set    MS_ESI, 36
        .set    MS_EDI, 40
        .set    MS_X87, 44
        .set    MS_BYTES, 48

/* Lays the caller's machine state at the stack pointer; leaves its address in EAX. */
.macro LAY_CALLER_STATE
        pushl   %ebp
        movl    %esp, %ebp
        subl    $MS_BYTES, %esp
        movl    %eax, MS_EAX(%esp)
        movl    %ecx, MS_ECX(%esp)
        movl    %edx, MS_EDX(%esp)
        movl    %ebx, MS_EBX(%esp)
        movl    %esi, MS_ESI(%esp)
        movl    %edi, MS_EDI(%esp)
        pushfl
        popl    %eax
        movl    %eax, MS_EFLAGS(%esp)
        movl    4(%ebp), %eax
        movl    %eax, MS_EIP(%esp)
        leal    8(%ebp), %eax
        movl    %eax, MS_ESP(%esp)
        movl    0(%ebp), %eax
        movl    %eax, MS_EBP(%esp)
        movl    $0x3FF, 0(%esp)
        movl    $0, MS_X87(%esp)
        movl    %esp, %eax
.endm

        .text
        .p2align 4
        .globl  ZARTREN
        .type   ZARTREN, @function
ZARTREN:
        LAY_CALLER_STATE
        pushl   12(%ebp)
        pushl   8(%ebp)
        pushl   %eax
        call    zar2_run_end
        ud2
        .size   ZARTREN, .-ZARTREN

        .p2align 4
        .globl  _ZAREXTD
        .type   _ZAREXTD, @function
_ZAREXTD:
        LAY_CALLER_STATE
        pushl   %eax
        call    zar2_thread_end
        ud2
        .size   _ZAREXTD, .-_ZAREXTD

        .section .note.GNU-stack, "", @progbits
