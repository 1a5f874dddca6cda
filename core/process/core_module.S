/*
 * The core's own module: its language control block JOXLCB (one member block, member id "JOX",
 * no routines, then the module information block with room for the core's procedure ranges)
 * and the four default user exits, which do nothing. The trailers of ZARBINT and ZARBXITA carry
 * the eyecatcher "VOK", those of ZARBTRM and ZARBTRMA "ZAR".
 */
        .set    CORE_RANGE_CAPACITY, 64

        .data
        .balign 4
        .globl  JOXLCB
        .type   JOXLCB, @object
JOXLCB:
        .long   1                       /* member block */
        .ascii  "JOX\0"
        .long   0x00010200              /* level */
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0
.Lmodule_mib:
        .fill   14, 4, 0                /* module information block header */
        .fill   2 * CORE_RANGE_CAPACITY, 4, 0
        .size   JOXLCB, . - JOXLCB

        /* where the start-up routine finds the blocks it hands to ZARINT */
        .section zar_module_blocks, "aw", @progbits
        .balign 4
        .long   JOXLCB, .Lmodule_mib, CORE_RANGE_CAPACITY

/* A user exit that does nothing. Its code goes after the rest of the core's code and its
   trailer into relocated read-only data (cmake/library_layout.ld), so that the code carries no
   relocation; the pairs are laid below, last routine first. */
.macro DEFAULT_EXIT name, eyecatcher
        .section zar_trailed_code, "ax", @progbits
        .balign 4
        .globl  \name
        .type   \name, @function
\name:
.Lstart_\name:
        pushl   %ebp
        movl    %esp, %ebp
        popl    %ebp
        ret
        .size   \name, . - \name
        .section .data.rel.ro.zar_trailers, "aw", @progbits
        .balign 4
.Lend_\name:
        .long   0                       /* handler: the member's */
        .long   0x00008201              /* outermost, standard frame, no handler */
        .ascii  "\eyecatcher\0"
        .long   4                       /* argument bytes */
        .long   .Lname_\name
        .long   0                       /* frame size */
        .section .rodata
.Lname_\name:
        .asciz  "\name"
.endm

.macro DEFAULT_EXIT_PAIR name
        .section zar_ranges, "aw"
        .long   .Lstart_\name, .Lend_\name
.endm

        DEFAULT_EXIT ZARBINT, VOK
        DEFAULT_EXIT ZARBXITA, VOK
        DEFAULT_EXIT ZARBTRM, ZAR
        DEFAULT_EXIT ZARBTRMA, ZAR
        DEFAULT_EXIT_PAIR ZARBTRMA
        DEFAULT_EXIT_PAIR ZARBTRM
        DEFAULT_EXIT_PAIR ZARBXITA
        DEFAULT_EXIT_PAIR ZARBINT

        .section .note.GNU-stack,"",@progbits
