/*
 * ZARTREN(modifier, return code) and _ZAREXTD(): the entries of the end of the run and of the
 * calling thread. Each lays its caller's registers as a machine state (EIP the return address,
 * ESP the caller's after the return, EBP the caller's frame pointer, every register valid) and
 * hands it to the end itself, zar2_run_end or zar2_thread_end, which does not return: in DLL
 * mode it can continue at the label _ZAR2MEND recorded, leaving the caller's frames as a goto
 * from the caller does.
 */
#include "exceptions/machine_state.inc"

        /* Each entry in a section of its own, so that the libraries' layout can lay the end of a
           run beside the rest of the code a short program runs. */
        .section .text.ZARTREN, "ax", @progbits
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

        .section .text._ZAREXTD, "ax", @progbits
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
