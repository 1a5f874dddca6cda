/*
 * call_pair(entry, first, count, stride, out): calls a vector entry that answers a complex
 * pair on the x87 stack and stores the real part (ST0) at out[0], the imaginary part (ST1) at
 * out[1], as extended values 12 bytes apart.
 */
        .text
        .globl call_pair
        .type call_pair, @function
call_pair:
        pushl %ebp
        movl %esp, %ebp
        subl $24, %esp
        movl 12(%ebp), %eax
        movl %eax, (%esp)
        movl 16(%ebp), %eax
        movl %eax, 4(%esp)
        movl 20(%ebp), %eax
        movl %eax, 8(%esp)
        call *8(%ebp)
        movl 24(%ebp), %eax
        fstpt (%eax)
        fstpt 12(%eax)
        leave
        ret
        .size call_pair, . - call_pair

        .section .note.GNU-stack, "", @progbits
