/*
 * CONVERSION repaired through ONCHAR on both sides of EDIT, laid as a compiler lays it:
 *
 *   REPAIR: PROC OPTIONS(MAIN);
 *     DCL S CHAR(5) STATIC INIT('10211'), B BIT(5) STATIC, N FIXED BIN(31) STATIC INIT(0);
 *     ON CONVERSION BEGIN; N = N + 1; ONCHAR = '0'; END;
 *     GET FILE(SYSIN) EDIT(B) (B(5));                  -- SYSIN holds '10211'
 *     PUT FILE(SYSPRINT) EDIT(S, B, N) (B(5), X(1), B(5), X(1), F(2));
 *   END;
 *
 * The field '10211' is no bit string: CONVERSION with ONCHAR '2'; the ON-unit's ONCHAR = '0'
 * sends the condition handler back to the GET item, which reads the repaired field as 10011.
 * S as a B item raises the same CONVERSION on PUT, and the repair of S lets the item write
 * 10011. The line is "10011 10011  2".
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/edit.inc"

        .set AREA, -100

KIT_FILE SYSIN_FC, "SYSIN", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_EDIT
KIT_FILE_REQUEST GET_RQ, SYSIN_FC, GET_SB
KIT_STREAM_BLOCK PUT_SB, flags=KIT_STMT_EDIT
KIT_FILE_REQUEST PUT_RQ, SYSPRINT_FC, PUT_SB
KIT_TYPE_RECORD CHARACTER_TYPE, 8
KIT_TYPE_RECORD BIT_TYPE, 9

        .section .rodata
        .balign 4
S_SD:     KIT_STRING_DESCRIPTOR 2, 5
B_SD:     KIT_STRING_DESCRIPTOR 6, 5
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
ONCHAR_SELECTOR: .byte 2
        .data
        .balign 4
S:      .ascii "10211"
        .balign 4
B:      .byte 0
        .balign 4
N:      .long 0

KIT_FORMAT_B    F_B5, 5
KIT_FORMAT_X    F_X1, 1
KIT_FORMAT_F    F_F2, 2
KIT_FORMAT_END  F_END
KIT_FORMAT_LIST GET_FMT, F_B5, F_END
KIT_FORMAT_LIST PUT_FMT, F_B5, F_X1, F_B5, F_X1, F_F2, F_END

PLI_RIB REPAIRRIB, AREA, PLI_BIT(4)
KIT_PROC REPAIR, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=REPAIRRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 4, PLI_ON_ESTABLISHED, CVUNIT
    /* GET FILE(SYSIN) EDIT(B) (B(5)); */
    movl $GET_FMT, GET_SB+0x60
    KIT_STREAM_START GET_RQ
    movl $B, GET_SB+0x20
    movl $BIT_TYPE, GET_SB+0x24
    movl $B_SD, GET_SB+0x28
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    orb $KIT_CALL_END, GET_SB+0x2e
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    /* PUT FILE(SYSPRINT) EDIT(S, B, N) (...); */
    movl $PUT_FMT, PUT_SB+0x60
    KIT_STREAM_START PUT_RQ
    KIT_PUT_ITEM PUT_RQ, PUT_SB, S, CHARACTER_TYPE, S_SD
    KIT_PUT_ITEM PUT_RQ, PUT_SB, B, BIT_TYPE, B_SD
    KIT_PUT_ITEM PUT_RQ, PUT_SB, N, BIN_DESC
    KIT_STREAM_END PUT_RQ, PUT_SB
    xorl %eax, %eax
KIT_PROC_END

/* ON CONVERSION BEGIN; N = N + 1; ONCHAR = '0'; END; */
KIT_PROC CVUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, args=4, pli=1, pli_word=PLI_ON_UNIT
    incl N
    movl $ONCHAR_SELECTOR, (%esp)
    leal -8(%ebp), %eax
    movl %eax, 4(%esp)
    leal -12(%ebp), %eax
    movl %eax, 8(%esp)
    call _KVAPEOST
    movl -8(%ebp), %eax
    movb $'0', (%eax)
    call _KVAPEOUC
KIT_PROC_END

KIT_LCB_BEGIN REPAIR_LCB
KIT_MAIN_ROUTINE REPAIR
KIT_LCB_END REPAIR_MIB

    .section .note.GNU-stack, "", @progbits
