/*
 * za2dacta: the deactivation trampoline. _ZAR2ACTV puts its address in place of the activated
 * routine's return address, so that the routine "returns" here: a zero placeholder and the
 * frame pointer are pushed, _ZAR2DACT is called with the frame pointer at the placeholder (it
 * stores the true return address there and deactivates the thread), and the routine's result in
 * EAX:EDX reaches its caller through the placeholder. zar2_deactivate takes the frame pointer
 * as its argument, the frame whose return-address slot (4 above it) is the placeholder.
 *
 * The stack pointer is left where the routine's return left it: the thread's registration area
 * may lie anywhere the foreign program chose (above the stack pointer too), and moving the stack
 * pointer toward it could land in live frames.
 */
    .text
    .globl za2dacta
    .hidden za2dacta
    .type za2dacta, @function
za2dacta:
    pushl $0
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %edi
    pushl %esi
    pushl %eax
    pushl %edx
    pushl %ebp
    call zar2_deactivate
    addl $4, %esp
    popl %edx
    popl %eax
    popl %esi
    popl %edi
    popl %ebx
    popl %ebp
    ret
    .size za2dacta, .-za2dacta
    .section .note.GNU-stack,"",@progbits
