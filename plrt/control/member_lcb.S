/*
 * The PL/I library's language control block PLILCB2: a type-1 record naming the member "KVA"
 * at level 2 with no routines, the member block proper with the member's event routine, its
 * condition handler and its termination routine, then the module information block with room
 * for the library's procedure ranges. A record in section zar_module_blocks tells the
 * start-up routine which blocks to hand to ZARINT.
 */
        .set    PLRT_RANGE_CAPACITY, 256

        .data
        .balign 4
        .globl  PLILCB2
        .type   PLILCB2, @object
PLILCB2:
        .long   1                       /* first record: the id and level only */
        .ascii  "KVA\0"
        .long   2
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0
        .globl  plrt_member_block_data
        .hidden plrt_member_block_data
plrt_member_block_data:
        .long   1                       /* the member block */
        .ascii  "KVA\0"
        .long   0x00020000              /* level */
        .long   0                       /* order key */
        .long   KVABPIRA                /* event routine */
        .long   KVABERPL                /* condition handler */
        .long   .Lterm_name             /* termination routine name */
        .long   KVABPITA                /* termination routine */
        .long   0x1ED                   /* flags */
        .long   0                       /* member data: the core stores &KVAPPTCA */
        .long   0                       /* member index */
        .long   0
.Lmodule_mib:
        .fill   14, 4, 0
        .fill   2 * PLRT_RANGE_CAPACITY, 4, 0
        .size   PLILCB2, . - PLILCB2

        /* where the start-up routine finds the blocks it hands to ZARINT */
        .section zar_module_blocks, "aw", @progbits
        .balign 4
        .long   PLILCB2, .Lmodule_mib, PLRT_RANGE_CAPACITY

        .section .rodata
.Lterm_name:
        .asciz  "KVABPITA"

        .section .note.GNU-stack, "", @progbits
