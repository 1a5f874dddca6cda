// instance_marked_call(routine, a1, a2, a3, a4, descriptor_list): calls routine(a1, a2, a3, a4)
// as compiled code calls a service with argument descriptors: the descriptor list's address is
// pushed as a hidden fifth argument and the call is followed by the descriptor marker, a
// "test ecx, imm32" whose immediate is that argument's offset from the callee's frame base
// (first argument at 8, so the fifth at 24).
    .text
    .globl instance_marked_call
    .type instance_marked_call, @function
instance_marked_call:
    pushl %ebp
    movl %esp, %ebp
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    testl $24, %ecx
    addl $20, %esp
    popl %ebp
    ret
    .size instance_marked_call, .-instance_marked_call
    .section .note.GNU-stack,"",@progbits
