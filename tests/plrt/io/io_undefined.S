/*
 * UNDEFINEDFILE, laid as a compiler lays it: GET FILE(INFILE) LIST(...) opens INFILE for
 * STREAM INPUT implicitly; the definition comes from the variable DD:INFILE. Then an OPEN of a
 * file declared RECORD (and so not STREAM) with the STREAM attribute. Without an ON-unit the
 * first condition ends the run. Like every procedure the compiler lays, IOUNDEF's trailer asks
 * for the PL/I member's final pass: without it the ERROR that the implicit action raises would
 * never reach the PL/I handler again, and the run would go on.
 */
#include "kit/kit.inc"
#include "kit/io.inc"

KIT_FILE INFILE_FC, "INFILE", declared="0x00,0x00,0x04,0x00"
KIT_FILE RF_FC, "RF", declared="0x01,0x00,0x04,0x00", excluded="0x02,0x00,0x00,0x00"
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_LIST
KIT_FILE_REQUEST GET_RQ, INFILE_FC, GET_SB
KIT_OPEN_OPTIONS STREAM_OUTPUT, attributes="0x02,0x40,0x00,0x00"
KIT_FILE_REQUEST OPEN_RQ, RF_FC, STREAM_OUTPUT

KIT_PROC IOUNDEF, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, args=8
    /* the argument's first character: G for the GET, O for the OPEN */
    movl 8(%ebp), %eax
    cmpb $'O', 2(%eax)
    je 1f
    KIT_STREAM_START GET_RQ
    KIT_RETURN
1:  KIT_OPEN OPEN_RQ
    xorl %eax, %eax
KIT_PROC_END

KIT_LCB_BEGIN IOUNDEF_LCB
KIT_MAIN_ROUTINE IOUNDEF
KIT_LCB_END IOUNDEF_MIB

    .section .note.GNU-stack, "", @progbits
