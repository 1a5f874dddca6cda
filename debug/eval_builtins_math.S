/*
 * math_register_call(entry, width, in_parts, in, out_parts, out): calls a register-form entry of
 * the math library. The entry takes its operand parts on the x87 stack, the first part on top,
 * and a slot of `width` bytes (4, 8 or 16) per part that its caller reserves on the stack; it
 * leaves its result parts on the x87 stack, the first on top. The parts are read from `in` and
 * written to `out`, one after another, in their own format: 4-byte and 8-byte floats, and
 * extended values of 10 bytes in 16-byte cells.
 *
 * Frame: push %ebp; mov %esp,%ebp; EBX, ESI, EDI at -4, -8, -12. The stack pointer is taken
 * back from the frame after the call, so the entry's own handling of its slots does not matter.
 */
        .text
        .balign 4
        .globl  math_register_call
        .hidden math_register_call
        .type   math_register_call, @function
math_register_call:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $12, %esp
        movl    %ebx, -4(%ebp)
        movl    %esi, -8(%ebp)
        movl    %edi, -12(%ebp)
        movl    12(%ebp), %ebx          /* width */
        movl    16(%ebp), %ecx          /* in_parts */
        movl    20(%ebp), %esi          /* in */
        /* Load the parts from the last to the first, so that the first ends on top. */
1:      testl   %ecx, %ecx
        jz      4f
        decl    %ecx
        movl    %ecx, %eax
        imull   %ebx, %eax
        addl    %esi, %eax
        cmpl    $4, %ebx
        jne     2f
        flds    (%eax)
        jmp     1b
2:      cmpl    $8, %ebx
        jne     3f
        fldl    (%eax)
        jmp     1b
3:      fldt    (%eax)
        jmp     1b
        /* The caller's slots: in_parts * width bytes at the bottom of the stack. */
4:      movl    16(%ebp), %eax
        imull   %ebx, %eax
        subl    %eax, %esp
        call    *8(%ebp)
        leal    -12(%ebp), %esp
        movl    12(%ebp), %ebx
        movl    24(%ebp), %ecx          /* out_parts */
        movl    28(%ebp), %edi          /* out */
5:      testl   %ecx, %ecx
        jz      8f
        cmpl    $4, %ebx
        jne     6f
        fstps   (%edi)
        jmp     7f
6:      cmpl    $8, %ebx
        jne     9f
        fstpl   (%edi)
        jmp     7f
9:      fstpt   (%edi)
7:      addl    %ebx, %edi
        decl    %ecx
        jmp     5b
8:      fwait
        movl    -4(%ebp), %ebx
        movl    -8(%ebp), %esi
        movl    -12(%ebp), %edi
        leave
        ret
        .size   math_register_call, . - math_register_call

        .section .note.GNU-stack, "", @progbits
