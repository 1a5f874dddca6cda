// KVABSLIA, the entry of LIST-directed input: a shell that owns the item's CONVERSION retry
// point and lends its body (list_input_body, plrt/io/list_input.cpp) an area of its own frame.
//
// The shell keeps a standard EBP frame and saves its caller's EBX, ESI and EDI in it. It lays
// the retry point {frame, restart address, stack position} and calls the body with (address of
// its argument, the retry point, restarted flag, the area). A retry arrives at the restart
// label with only EBP, ESP and EIP loaded: the shell calls the body again, which finds the item
// in the area, and returns to its caller through the saved registers.
//
// Frame:  8(%ebp)    the file operation request
//        -4 / -8 / -12(%ebp)  the caller's EBX, ESI, EDI
//        -24(%ebp)  the retry point
//        below it   the area (AREA bytes)
        .set    AREA, 4160

        .text
        .globl  KVABSLIA
        .hidden KVABSLIA
        .type   KVABSLIA, @function
        .p2align 4
KVABSLIA:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $(12 + AREA), %esp
        xorl    %eax, %eax
1:      movl    %ebp, -24(%ebp)
        call    2f
2:      popl    %ecx
        addl    $(3f - 2b), %ecx
        movl    %ecx, -20(%ebp)
        movl    %esp, -16(%ebp)
        leal    -(24 + AREA)(%ebp), %edx
        pushl   %edx                    // the area
        pushl   %eax                    // restarted
        leal    -24(%ebp), %ecx
        pushl   %ecx                    // the retry point
        leal    8(%ebp), %ecx
        pushl   %ecx                    // the argument
        call    list_input_body
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
3:      movl    $1, %eax                // restart: EBP and ESP are this frame's
        jmp     1b
        .size   KVABSLIA, . - KVABSLIA

        .section .note.GNU-stack, "", @progbits
