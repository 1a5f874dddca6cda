/*
 * The machine-level pieces of exceptions and resumption:
 *   zar2_exception_trampoline  where the exception handler continues a faulting thread: the
 *                              condition lies at the stack pointer; saves the x87 state, runs
 *                              the dispatch and loads the registers of the resumption
 *   zar2_stack_overflow_landing  where a thread with an exhausted stack continues, in its
 *                              overflow area
 *   zar2_load_registers        loads a full register set from a machine state and continues there
 *   ZARGOTO, _ZARGOTO          save the caller's registers and transfer control to a label
 */
#include "exceptions/machine_state.inc"
        /* offsets in the laid condition (ExceptionFrame, checked in exceptions.h): the x87 area
           and the frame link (saved EBP, return address) */
        .set    X87_UNIT, 504
        .set    FRAME_LINK, 612

        .text
        .p2align 4
        .globl  zar2_exception_trampoline
        .hidden zar2_exception_trampoline
        .type   zar2_exception_trampoline, @function
zar2_exception_trampoline:
        /* The interrupted computation's x87 state goes aside before any C++ runs (FNSAVE leaves
           the unit empty); the dispatch works under the interrupted control word. */
        fnsave  X87_UNIT(%esp)
        fldcw   X87_UNIT(%esp)
        movl    %esp, %ebx
        leal    FRAME_LINK(%esp), %ebp  /* a standard frame that chains to the fault's */
        andl    $-16, %esp
        subl    $12, %esp
        pushl   %ebx
        call    zar2_exception_raise    /* resumes the condition; never returns */
        ud2
        .size   zar2_exception_trampoline, .-zar2_exception_trampoline

        .p2align 4
        .globl  zar2_stack_overflow_landing
        .hidden zar2_stack_overflow_landing
        .type   zar2_stack_overflow_landing, @function
zar2_stack_overflow_landing:
        xorl    %ebp, %ebp
        andl    $-16, %esp
        call    zar2_stack_overflow_end
        ud2
        .size   zar2_stack_overflow_landing, .-zar2_stack_overflow_landing

/* zar2_load_registers(const MachineState*): the x87 state the state names is loaded first, while
   its area (which may lie below the target stack pointer) is intact. The state is then copied to
   scratch room below both the current and the target stack pointer (and the stack pointer moved
   there, so that a signal cannot overwrite it); the last five words (ESI, ECX, EFLAGS, EAX, EIP)
   are laid right below the target stack pointer and popped from there. */
        .p2align 4
        .globl  zar2_load_registers
        .hidden zar2_load_registers
        .type   zar2_load_registers, @function
zar2_load_registers:
        movl    4(%esp), %esi
        movl    MS_X87(%esi), %eax
        testl   %eax, %eax
        jz      2f
        frstor  (%eax)
2:      movl    MS_ESP(%esi), %eax
        cmpl    %esp, %eax
        jbe     1f
        movl    %esp, %eax
1:      subl    $112, %eax
        andl    $-4, %eax
        movl    %eax, %esp
        movl    %esp, %edi
        movl    $MS_BYTES/4, %ecx
        cld
        rep movsl
        movl    MS_ESP(%esp), %ecx
        subl    $20, %ecx
        movl    MS_ESI(%esp), %eax
        movl    %eax, 0(%ecx)
        movl    MS_ECX(%esp), %eax
        movl    %eax, 4(%ecx)
        movl    MS_EFLAGS(%esp), %eax
        movl    %eax, 8(%ecx)
        movl    MS_EAX(%esp), %eax
        movl    %eax, 12(%ecx)
        movl    MS_EIP(%esp), %eax
        movl    %eax, 16(%ecx)
        movl    MS_EBX(%esp), %ebx
        movl    MS_EDX(%esp), %edx
        movl    MS_EBP(%esp), %ebp
        movl    MS_EDI(%esp), %edi
        movl    %ecx, %esp
        popl    %esi
        popl    %ecx
        popfl
        popl    %eax
        ret
        .size   zar2_load_registers, .-zar2_load_registers

/* ZARGOTO(label, feedback) and _ZARGOTO(label, feedback): the caller's registers as a machine
   state (EIP the return address, ESP the caller's after the return, EBP the caller's frame), then
   zar2_goto, which returns only when the goto is refused. */
        .p2align 4
        .globl  ZARGOTO
        .type   ZARGOTO, @function
        .globl  _ZARGOTO
        .type   _ZARGOTO, @function
ZARGOTO:
_ZARGOTO:
        LAY_CALLER_STATE
        pushl   12(%ebp)
        pushl   8(%ebp)
        pushl   %eax
        call    zar2_goto
        movl    -MS_BYTES+MS_EBX(%ebp), %ebx
        movl    -MS_BYTES+MS_ESI(%ebp), %esi
        movl    -MS_BYTES+MS_EDI(%ebp), %edi
        leave
        ret
        .size   ZARGOTO, .-ZARGOTO
        .size   _ZARGOTO, .-_ZARGOTO

        .section .note.GNU-stack,"",@progbits
