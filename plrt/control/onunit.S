/*
 * KVAPEONU(address of {ON-unit entry, environment word}): runs an ON-unit with a condition
 * block of its own. Its frame is the resume label of the condition being handled: the frame
 * and the landing pad below are stored in that condition's block before the call, so that
 * RESIGNAL (and the common layer's goto) can leave the ON-unit to here. The landing pad is
 * also where a normal return of the ON-unit comes through: it restores its own stack pointer
 * and registers from the frame, so it does not matter what the ON-unit left on the stack or
 * in the registers.
 *
 * Frame: push %ebp; mov %esp,%ebp; then EBX, EDI, ESI directly below %ebp; 16 bytes of
 * outgoing arguments below them. The termination exit KVABEDLK is registered on this frame
 * while the ON-unit runs.
 *
 * plrt_jump_to(frame, address): continues at address with %ebp = frame and a stack pointer
 * below that frame's saved registers: the way out of an ON-unit to a landing pad that loads
 * its stack pointer from its frame.
 */
        .set    ONU_FLAGS, 0x00008201 | 0x00000800 | 0x00001000 | 0x00002000 | 0x00040000

.macro GOT_CALL target
        call    1f
1:      popl    %ecx
        addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ecx
        call    *\target@GOT(%ecx)
.endm

        /* After the rest of the library's code, with its trailer in relocated read-only data
           (cmake/library_layout.ld), so that the code carries no relocation. */
        .section zar_trailed_code, "ax", @progbits
        .balign 4
        .globl  KVAPEONU
        .type   KVAPEONU, @function
KVAPEONU:
.Lonu_start:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %edi
        pushl   %esi
        subl    $16, %esp
        movl    %ebp, (%esp)
        call    1f
1:      popl    %eax
        addl    $(.Lonu_landing - 1b), %eax
        movl    %eax, 4(%esp)
        call    plrt_onu_enter
        call    2f
2:      popl    %ecx
        addl    $_GLOBAL_OFFSET_TABLE_+(.-2b), %ecx
        movl    KVABEDLK@GOT(%ecx), %eax
        movl    %eax, (%esp)
        movl    $0, 4(%esp)
        call    *_ZARRTX@GOT(%ecx)
        movl    8(%ebp), %eax
        movl    4(%eax), %edx           /* the environment word, the only argument */
        movl    %edx, (%esp)
        call    *(%eax)
.Lonu_landing:
        leal    -12(%ebp), %esp
        subl    $16, %esp
        call    3f
3:      popl    %ecx
        addl    $_GLOBAL_OFFSET_TABLE_+(.-3b), %ecx
        movl    KVABEDLK@GOT(%ecx), %eax
        movl    %eax, (%esp)
        movl    $0, 4(%esp)
        call    *_ZARUTX@GOT(%ecx)
        call    plrt_onu_leave
        leal    -12(%ebp), %esp
        popl    %esi
        popl    %edi
        popl    %ebx
        popl    %ebp
        ret
        .size   KVAPEONU, . - .Lonu_start

        .section .data.rel.ro.zar_trailers, "aw", @progbits
        .balign 4
.Lonu_trailer:
        .long   0                       /* handler: none */
        .long   ONU_FLAGS
        .ascii  "KVA\0"
        .long   4                       /* argument bytes */
        .long   .Lonu_name
        .long   16                      /* frame size */
        .long   0x04                    /* PL/I flags: library routine */
        .long   0
        .section .rodata
.Lonu_name:
        .asciz  "KVAPEONU"

        .section zar_ranges, "aw", @progbits
        .balign 4
        .long   .Lonu_start, .Lonu_trailer

        .text
        .balign 4
        .globl  plrt_jump_to
        .hidden plrt_jump_to
        .type   plrt_jump_to, @function
plrt_jump_to:
        movl    4(%esp), %ebp
        movl    8(%esp), %eax
        leal    -64(%ebp), %esp
        jmp     *%eax
        .size   plrt_jump_to, . - plrt_jump_to

        .section .note.GNU-stack, "", @progbits
