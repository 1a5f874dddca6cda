/*
 * File conditions with ON-units, laid as a compiler lays them. The argument's first character
 * picks the procedure:
 *   U  ON UNDEFINEDFILE(INFILE) (and one for OTHERF, which must not run); OPEN FILE(INFILE)
 *      with no definition: the ON-unit sees ONFILE and ONCODE, and the program goes on after
 *      the OPEN.
 *   N  PUT LIST('kept') to SYSPRINT and no CLOSE: the end of the run closes the file and
 *      writes the buffered line.
 *   E  OPEN FILE(SYSPRINT) PAGESIZE(2) LINESIZE(20) with ON ENDPAGE(SYSPRINT) PUT PAGE LIST('H');
 *      PUT LIST('a'); PUT SKIP LIST('b'); PUT SKIP LIST('c'): the third line passes the page,
 *      the ON-unit starts the new page with its heading, and 'c' follows it on that page.
 * The ON-unit bodies and the printing are the driver's (io_conditions_driver.cpp).
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"

        .set AREA, -100
        .set CHAIN, -36

KIT_FILE INFILE_FC, "INFILE", declared="0x02,0x80,0x04,0x00"
KIT_FILE OTHERF_FC, "OTHERF", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_OPEN_OPTIONS STREAM_INPUT, attributes="0x02,0x80,0x00,0x00"
KIT_FILE_REQUEST OPEN_RQ, INFILE_FC, STREAM_INPUT
KIT_TYPE_RECORD CHARACTER_TYPE, 8
KIT_CHARACTER TEXT_KEPT, "kept"
KIT_STREAM_BLOCK PUTN_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST PUTN_RQ, SYSPRINT_FC, PUTN_SB

KIT_PROC IOCOND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8
    movl 8(%ebp), %eax
    movzbl 2(%eax), %eax
    cmpl $'U', %eax
    jne 1f
    call UFPROC
    jmp 9f
1:  cmpl $'N', %eax
    jne 2f
    KIT_STREAM_START PUTN_RQ
    KIT_PUT_ITEM PUTN_RQ, PUTN_SB, TEXT_KEPT, CHARACTER_TYPE, TEXT_KEPT_sd
    KIT_STREAM_END PUTN_RQ, PUTN_SB
    jmp 9f
2:  cmpl $'E', %eax
    jne 9f
    call EPPROC
9:  xorl %eax, %eax
KIT_PROC_END

/* UFPROC: ON UNDEFINEDFILE(INFILE), ON UNDEFINEDFILE(OTHERF); OPEN FILE(INFILE). */
PLI_RIB UFRIB, AREA, PLI_BIT(17)
KIT_PROC UFPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=UFRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, CHAIN, 17, PLI_ON_ESTABLISHED, UFUNIT, INFILE_FC
    PLI_ON_QUALIFIED AREA, CHAIN-20, 17, PLI_ON_ESTABLISHED, OTHERUNIT, OTHERF_FC
    KIT_OPEN OPEN_RQ
    call after_open
KIT_PROC_END
PLI_ON_UNIT UFUNIT, undefinedfile_unit
PLI_ON_UNIT OTHERUNIT, other_unit

/* EPPROC: ON ENDPAGE(SYSPRINT); three lines on pages of two. */
KIT_OPEN_OPTIONS PAGED, attributes="0x02,0x40,0x00,0x0C", excluded="0x01,0xA0,0x00,0x00", linesize=20, pagesize=2
KIT_FILE_REQUEST OPENP_RQ, SYSPRINT_FC, PAGED
KIT_FILE_REQUEST CLOSEP_RQ, SYSPRINT_FC
KIT_CHARACTER TEXT_A, "a"
KIT_CHARACTER TEXT_B, "b"
KIT_CHARACTER TEXT_C, "c"
KIT_CHARACTER TEXT_H, "H"
.macro PUT_ONE n, text, options=0, count=0
KIT_STREAM_BLOCK PUT\n\()_SB, flags=KIT_STMT_LIST, options=\options, count=\count
KIT_FILE_REQUEST PUT\n\()_RQ, SYSPRINT_FC, PUT\n\()_SB
    KIT_STREAM_START PUT\n\()_RQ
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, \text, CHARACTER_TYPE, \text\()_sd
    KIT_STREAM_END PUT\n\()_RQ, PUT\n\()_SB
.endm
PLI_RIB EPRIB, AREA, PLI_BIT(21)
KIT_PROC EPPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=EPRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, CHAIN, 21, PLI_ON_ESTABLISHED, EPUNIT, SYSPRINT_FC
    KIT_OPEN OPENP_RQ
    PUT_ONE 1, TEXT_A
    PUT_ONE 2, TEXT_B, KIT_OPT_SKIP, 1
    PUT_ONE 3, TEXT_C, KIT_OPT_SKIP, 1
    KIT_CLOSE CLOSEP_RQ
KIT_PROC_END

/* ON ENDPAGE(SYSPRINT) PUT PAGE LIST('H'); */
KIT_PROC EPUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    call endpage_unit
    PUT_ONE 4, TEXT_H, KIT_OPT_PAGE
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL IOCOND

KIT_LCB_BEGIN IOCOND_LCB
KIT_MAIN_ROUTINE IOCOND
KIT_LCB_END IOCOND_MIB, extra=1

    .section .note.GNU-stack, "", @progbits
