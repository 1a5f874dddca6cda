// The entries of the decimal engine: a shell around decimal_run (decimal_program.cpp), which
// does all the work.
//
// KVAPDBCD: the entry of compiled code. Its single argument, on the stack, is the address of a
// decimal program; the caller pops it (cdecl). Compiled code lays the program right behind the
// call and jumps around it, but the program may lie anywhere:
//
//         pushl   $1f                  the program's address
//         call    KVAPDBCD
//         jmp     2f                   around the program
//   1:    .byte   ...program...        (ends with its end code 0x00 or 0x21)
//   2:    leal    4(%esp), %esp        pops the argument and keeps the flags
//         je / jl / jg ...
//
// Frame-relative operands are addressed from the caller's frame base (EBP as it stands at the
// call). The entry returns to its caller with the program's value in EAX and the zero and sign
// flags set from it (test), so the caller branches on the value directly. EBX, ESI, EDI and
// EBP are preserved; ECX, EDX and the other flags are not.
//
// KVAPDMNP: the same entry for the library's own programs, with the same argument and result.

        .text
        .globl  KVAPDBCD
        .type   KVAPDBCD, @function
        .globl  KVAPDMNP
        .type   KVAPDMNP, @function
        .hidden decimal_run
        .p2align 4
KVAPDBCD:
KVAPDMNP:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   $0                      // where the run ends: not asked for
        pushl   0(%ebp)                 // the caller's frame base
        pushl   8(%ebp)                 // the program
        call    decimal_run
        testl   %eax, %eax
        leave
        ret
        .size   KVAPDBCD, . - KVAPDBCD
        .size   KVAPDMNP, . - KVAPDMNP

        .section .note.GNU-stack, "", @progbits
