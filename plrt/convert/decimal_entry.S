// The entries of the decimal engine.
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
//
// The entry runs the program's instructions through the binary path (decimal_binary_step.S) for
// as long as it takes them, on a run (struct Light, decimal_run.h) in its own frame; from the
// first one it does not take, decimal_resume (decimal_program.cpp) runs the rest with the packed
// path's work buffers.

        .set    RUN_FRAME, 0
        .set    RUN_STATUS, 4
        .set    RUN_SIGN, 8
        .set    RUN_PENDING, 12
        .set    RUN_BYTES, 192
        .set    RUN, -(RUN_BYTES + 8)           // below the saved ESI

        .text
        .globl  KVAPDBCD
        .type   KVAPDBCD, @function
        .globl  KVAPDMNP
        .type   KVAPDMNP, @function
        .hidden decimal_binary_step
        .hidden decimal_resume
        .p2align 4
KVAPDBCD:
KVAPDMNP:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %esi
        subl    $(RUN_BYTES + 4 + 8), %esp
        movl    0(%ebp), %eax                   // the caller's frame base
        movl    %eax, RUN+RUN_FRAME(%ebp)
        movb    $0, RUN+RUN_STATUS(%ebp)
        movl    $0, RUN+RUN_SIGN(%ebp)
        movb    $0, RUN+RUN_PENDING(%ebp)
        movl    8(%ebp), %esi                   // the program
        leal    RUN(%ebp), %eax
        movl    %eax, 4(%esp)
1:      movzbl  (%esi), %eax
        testl   %eax, %eax
        jz      3f
        cmpl    $0x21, %eax
        je      2f
        movl    %esi, (%esp)
        call    decimal_binary_step
        testl   %eax, %eax
        jz      4f
        movl    %eax, %esi
        jmp     1b
2:      testb   $1, RUN+RUN_STATUS(%ebp)        // end code 0x21: 2 when digits were lost
        jz      3f
        movl    $2, %eax
        jmp     5f
3:      movl    RUN+RUN_SIGN(%ebp), %eax        // the sign of the last result
        jmp     5f
4:      call    decimal_resume                  // the same arguments: the instruction, the run
5:      movl    -4(%ebp), %esi
        testl   %eax, %eax
        leave
        ret
        .size   KVAPDBCD, . - KVAPDBCD
        .size   KVAPDMNP, . - KVAPDMNP

        .section .note.GNU-stack, "", @progbits
