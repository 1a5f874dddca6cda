/*
 * The machine-level pieces of the condition dispatch.
 *
 * ZARSGL(token, qualifying data, feedback code): the boundary thunk through which compiled code
 * raises a condition. Before any C++ runs it saves the caller's registers in a register block
 * (Zar2RegisterBlock: caller's frame pointer, its stack pointer after the return, the return
 * address, the flags, then EAX ECX EDX EBX ESP EBP ESI EDI as they were at the call), so that a
 * resumption can give the caller, or any older frame, back exactly what it had: the C++ frames
 * of the dispatch are never unwound through a trailer, they are left behind by the resumption
 * (zar2_load_registers).
 * When the body returns, the condition goes back to the caller by a plain return with EBX, ESI
 * and EDI reloaded from the block.
 */
        .text

        .globl  ZARSGL
        .type   ZARSGL, @function
        .balign 16
ZARSGL:
        pushl   %ebp
        movl    %esp, %ebp
        pushfl                          /* -4: the caller's flags */
        subl    $76, %esp               /* register block at -52(%ebp) .. -4; arguments below */
        movl    %eax, -36(%ebp)         /* block + 16: EAX */
        movl    %ecx, -32(%ebp)         /* ECX */
        movl    %edx, -28(%ebp)         /* EDX */
        movl    %ebx, -24(%ebp)         /* EBX */
        movl    %esi, -12(%ebp)         /* ESI */
        movl    %edi, -8(%ebp)          /* EDI */
        movl    -4(%ebp), %eax
        movl    %eax, -40(%ebp)         /* block + 12: EFLAGS */
        movl    (%ebp), %eax
        movl    %eax, -52(%ebp)         /* block + 0: the caller's frame */
        movl    %eax, -16(%ebp)         /* EBP */
        leal    8(%ebp), %eax
        movl    %eax, -48(%ebp)         /* block + 4: the caller's ESP after the return */
        movl    %eax, -20(%ebp)         /* ESP */
        movl    4(%ebp), %eax
        movl    %eax, -44(%ebp)         /* block + 8: the return address */
        leal    -52(%ebp), %eax
        movl    16(%ebp), %ecx
        movl    %ecx, 12(%esp)          /* feedback code */
        movl    12(%ebp), %ecx
        movl    %ecx, 8(%esp)           /* qualifying data */
        movl    8(%ebp), %ecx
        movl    %ecx, 4(%esp)           /* token */
        movl    %eax, (%esp)            /* register block */
        call    zar2_signal_body
        movl    -24(%ebp), %ebx
        movl    -12(%ebp), %esi
        movl    -8(%ebp), %edi
        leave
        ret
        .size   ZARSGL, . - ZARSGL

/*
 * zar2_call_handler(handler, a, b, c, d, block): calls handler(a, b, c, d) from this standard
 * frame, after storing the frame pointer in block->dispatcher_frame (offset 104). A walk that
 * starts inside the handler meets this frame as the handler's caller and finds the condition
 * by it. EBX, ESI and EDI are kept here, whatever the handler does to them.
 */
        .globl  zar2_call_handler
        .hidden zar2_call_handler
        .type   zar2_call_handler, @function
        .balign 16
zar2_call_handler:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $20, %esp
        movl    28(%ebp), %eax
        movl    %ebp, 104(%eax)
        movl    24(%ebp), %eax
        movl    %eax, 12(%esp)
        movl    20(%ebp), %eax
        movl    %eax, 8(%esp)
        movl    16(%ebp), %eax
        movl    %eax, 4(%esp)
        movl    12(%ebp), %eax
        movl    %eax, (%esp)
        call    *8(%ebp)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   zar2_call_handler, . - zar2_call_handler

        .section .note.GNU-stack, "", @progbits
