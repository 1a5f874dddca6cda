// KVAPDBCD: the entry of compiled code into the decimal engine. Compiled code calls it with no
// arguments and lays the decimal program right behind the call instruction:
//
//         call    KVAPDBCD
//         .byte   ...program...        (ends with its end code 0x00 or 0x21)
//         <execution continues here>
//
// The program is read at the return address; frame-relative operands are addressed from the
// caller's frame base (EBP as it stands at the call). The entry returns past the program's end
// code with the program's value in EAX and the zero and sign flags set from it (test), so the
// caller branches on the value directly (je, jl, jg). EBX, ESI, EDI and EBP are preserved; the
// other registers and flags are not.
        .text
        .globl  KVAPDBCD
        .type   KVAPDBCD, @function
        .p2align 4
KVAPDBCD:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp                // -4(%ebp): the address past the program
        andl    $-16, %esp
        subl    $4, %esp
        leal    -4(%ebp), %eax
        pushl   %eax                    // next
        pushl   0(%ebp)                 // the caller's frame base
        pushl   4(%ebp)                 // the program: the return address
        call    KVAPDMNP
        movl    -4(%ebp), %ecx
        movl    %ecx, 4(%ebp)           // return past the program
        leave
        testl   %eax, %eax
        ret
        .size   KVAPDBCD, . - KVAPDBCD

        .section .note.GNU-stack, "", @progbits
