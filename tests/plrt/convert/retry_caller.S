// A caller of _KVAPCCAA that keeps values in EBX, ESI and EDI across the call, as compiled code
// does, and reports whether they came back intact (1) or not (0).
//   int convert_retry_caller(source, type, string descriptor, target, arithmetic descriptor)
        .text
        .globl  convert_retry_caller
        .type   convert_retry_caller, @function
convert_retry_caller:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    $0x11223344, %ebx
        movl    $0x55667788, %esi
        movl    $0x99AABBCC, %edi
        pushl   24(%ebp)
        pushl   20(%ebp)
        pushl   16(%ebp)
        pushl   12(%ebp)
        pushl   8(%ebp)
        call    _KVAPCCAA
        addl    $20, %esp
        xorl    %eax, %eax
        cmpl    $0x11223344, %ebx
        jne     1f
        cmpl    $0x55667788, %esi
        jne     1f
        cmpl    $0x99AABBCC, %edi
        jne     1f
        movl    $1, %eax
1:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   convert_retry_caller, . - convert_retry_caller
        .section .note.GNU-stack, "", @progbits
