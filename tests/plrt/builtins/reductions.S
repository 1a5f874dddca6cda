/*
 * A small program laid as a compiler lays it:
 *
 *   REDUCE: PROC OPTIONS(MAIN);
 *     DCL D(5) FIXED DEC(7,2) INIT(12.50, -3.25, 100.00, 0.75, 40.00);
 *     DCL I(4) FIXED DEC(5) INIT(2, -3, 7, 10);
 *     DCL F(4) FLOAT BIN(53) INIT(1.5, 2.25, -0.5, 4);
 *     DCL B(3) BIT(4) INIT('1100'B, '1110'B, '0100'B);
 *     DCL M(3,4) FIXED BIN(31) INIT(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
 *     PUT LIST(SUM(D), PROD(I), SUM(F), PROD(F), ALL(B), ANY(B), SUM(M(*,2)));
 *   END;
 *
 * Each built-in is one call of its array reduction with the array's descriptor; M(*,2), the
 * second column of M, is a section that is not connected. With the argument N the program first
 * sums an array whose address is null: ERROR, with no ON-unit, ends the run before any output.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"

        .set AREA, -100

KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK PUT_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST PUT_RQ, SYSPRINT_FC, PUT_SB
KIT_TYPE_RECORD BIT_TYPE, 9

        .section .rodata
        .balign 4
/* The arrays' descriptors: first word, element length, dimensions, virtual origin, then
 * (lower bound, extent, multiplier) per dimension and the element's descriptor. */
D_AD:   .long 3, 4, 1, 4
        .long 1, 5, 4
D_ED:   KIT_ARITH_DESCRIPTOR 1, 0x04, 7, 2
I_AD:   .long 3, 3, 1, 3
        .long 1, 4, 3
I_ED:   KIT_ARITH_DESCRIPTOR 1, 0x04, 5
F_AD:   .long 3, 8, 1, 8
        .long 1, 4, 8
B_AD:   .long 3, 1, 1, 1
        .long 1, 3, 1
        .byte 2, 6, 0, 0
        .long 4
/* M(*,2): extent 3 with the row distance 16, then one column element. */
M2_AD:  .long 3, 4, 2, 20
        .long 1, 3, 16
        .long 1, 1, 4
M_ED:   KIT_ARITH_DESCRIPTOR 0, 0x02, 31
DSUM_DESC: KIT_ARITH_DESCRIPTOR 1, 0x04, 15, 2
IPROD_DESC: KIT_ARITH_DESCRIPTOR 1, 0x04, 15
FLOAT_DESC: KIT_ARITH_DESCRIPTOR 2, 0x02, 53
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
AND_TABLE: .byte 0x10
OR_TABLE:  .byte 0x70
CONNECTED: .byte 0
NOT_CONNECTED: .byte 1

        .data
        .balign 4
D:      .byte 0x00, 0x01, 0x25, 0x0C, 0x00, 0x00, 0x32, 0x5D, 0x00, 0x10, 0x00, 0x0C
        .byte 0x00, 0x00, 0x07, 0x5C, 0x00, 0x04, 0x00, 0x0C
I:      .byte 0x00, 0x00, 0x2C, 0x00, 0x00, 0x3D, 0x00, 0x00, 0x7C, 0x00, 0x01, 0x0C
        .balign 8
F:      .double 1.5, 2.25, -0.5, 4.0
B:      .byte 0xC0, 0xE0, 0x40
        .balign 4
M:      .long 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12
DSUM:   .fill 8
IPROD:  .fill 8
        .balign 8
FSUM:   .double 0
FPROD:  .double 0
BALL:   .byte 0
BANY:   .byte 0
        .balign 4
MSUM:   .long 0
/* The BIT(4) results' descriptors (the reductions may write their length). */
BALL_SD: .byte 2, 6, 0, 0
        .long 4
BANY_SD: .byte 2, 6, 0, 0
        .long 4
        .text

/* call REDUCTION(a1, ..., a6) with the arguments in the outgoing area */
.macro CALL6 entry, a1, a2, a3, a4, a5, a6
    movl $\a1, (%esp)
    movl $\a2, 4(%esp)
    movl $\a3, 8(%esp)
    movl $\a4, 12(%esp)
    movl $\a5, 16(%esp)
    movl $\a6, 20(%esp)
    call \entry
.endm
.macro CALL4 entry, a1, a2, a3, a4
    movl $\a1, (%esp)
    movl $\a2, 4(%esp)
    movl $\a3, 8(%esp)
    movl $\a4, 12(%esp)
    call \entry
.endm

PLI_RIB REDUCERIB, AREA, PLI_BIT(4)|PLI_BIT(18)
KIT_PROC REDUCE, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=REDUCERIB
    PLI_ON_AREA AREA
    /* the argument's first character */
    movl 8(%ebp), %eax
    movzwl (%eax), %ecx
    testl %ecx, %ecx
    jz 0f
    cmpb $'N', 2(%eax)
    jne 0f
    CALL6 _KVAPASCA, 0, D_AD, D_ED, DSUM, DSUM_DESC, CONNECTED
0:  CALL6 _KVAPASCA, D, D_AD, D_ED, DSUM, DSUM_DESC, CONNECTED
    CALL6 _KVAPAPCA, I, I_AD, I_ED, IPROD, IPROD_DESC, CONNECTED
    CALL4 _KVAPASFC, F, F_AD, FSUM, CONNECTED
    CALL4 _KVAPAPFC, F, F_AD, FPROD, CONNECTED
    CALL6 _KVAPAAHA, B, B_AD, AND_TABLE, BALL, BALL_SD, CONNECTED
    CALL6 _KVAPAAHA, B, B_AD, OR_TABLE, BANY, BANY_SD, CONNECTED
    CALL6 _KVAPASCA, M+4, M2_AD, M_ED, MSUM, BIN_DESC, NOT_CONNECTED
    KIT_STREAM_START PUT_RQ
    KIT_PUT_ITEM PUT_RQ, PUT_SB, DSUM, DSUM_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, IPROD, IPROD_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, FSUM, FLOAT_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, FPROD, FLOAT_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, BALL, BIT_TYPE, BALL_SD
    KIT_PUT_ITEM PUT_RQ, PUT_SB, BANY, BIT_TYPE, BANY_SD
    KIT_PUT_ITEM PUT_RQ, PUT_SB, MSUM, BIN_DESC
    KIT_STREAM_END PUT_RQ, PUT_SB
    xorl %eax, %eax
KIT_PROC_END

KIT_LCB_BEGIN REDUCE_LCB
KIT_MAIN_ROUTINE REDUCE
KIT_LCB_END REDUCE_MIB

    .section .note.GNU-stack, "", @progbits
