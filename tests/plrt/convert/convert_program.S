/*
 * A PL/I program laid by the kit for the conversions end to end: the main procedure hands its
 * argument to the driver (convert_driver.cpp), which calls one of the procedures below.
 *   RETRYPROC(text): ON CONVERSION, ON ERROR; a CHARACTER to arithmetic conversion of `text`
 *     through a caller compiled as library code is (convert_caller.cpp);
 *   SIZEPROC(text): (SIZE): ON SIZE; the same conversion into FIXED DECIMAL(5);
 *   LISTPROC: PUT LIST of arithmetic items to SYSPRINT, then CLOSE;
 *   ASSIGNPROC: (SIZE): ON SIZE, ON CONVERSION; assignments across the arithmetic kinds and
 *     from CHARACTER, each through its cell of the conversion table (convert_driver.cpp).
 * The ON-unit bodies and the printing are the driver's.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"

        .set AREA, -100

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1, pli_word=0
    KIT_FORWARD_CALL convert_driver, 1
KIT_PROC_END

/* RETRYPROC(text, target descriptor) -> what the caller returns. */
PLI_RIB RETRYRIB, AREA, PLI_BIT(4)|PLI_BIT(11)
KIT_PROC RETRYPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=RETRYRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 1, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL checked_conversion, 2
    movl %eax, (%esp)
    call after_conversion
KIT_PROC_END
PLI_ON_UNIT CONVUNIT, conversion_unit
PLI_ON_UNIT ERRUNIT, error_unit

/* SIZEPROC(text, target descriptor): SIZE enabled by the prefix, ON SIZE. */
PLI_RIB SIZERIB, AREA, PLI_BIT(3), PLI_BIT(3)|PLI_BIT(4)|PLI_BIT(11)|PLI_BIT(12)
KIT_PROC SIZEPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA|PLI_HAS_PREFIX_MASK, rib=SIZERIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 3, PLI_ON_ESTABLISHED, SIZEUNIT
    KIT_FORWARD_CALL checked_conversion, 2
    movl %eax, (%esp)
    call after_conversion
KIT_PROC_END
PLI_ON_UNIT SIZEUNIT, size_unit

/* ASSIGNPROC: SIZE enabled by the prefix, ON SIZE and ON CONVERSION, then the assignments. */
PLI_RIB ASSIGNRIB, AREA, PLI_BIT(3)|PLI_BIT(4), PLI_BIT(3)|PLI_BIT(4)|PLI_BIT(11)|PLI_BIT(12)
KIT_PROC ASSIGNPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA|PLI_HAS_PREFIX_MASK, rib=ASSIGNRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 3, PLI_ON_ESTABLISHED, ASIZEUNIT
    PLI_ON AREA, 1, 4, PLI_ON_ESTABLISHED, ACONVUNIT
    call assign_across_kinds
KIT_PROC_END
PLI_ON_UNIT ASIZEUNIT, assign_size_unit
PLI_ON_UNIT ACONVUNIT, assign_conversion_unit

/* LISTPROC:
 *   PUT LIST(D5, B31, F6);            FIXED DEC(5) 12345, FIXED BIN(31) -7, FLOAT DEC(6) 1.5
 *   PUT SKIP LIST(Z, NZ, FZ);         COMPLEX FIXED DEC(3,1) 1.5+2.5I, FIXED DEC(5) -0,
 *                                     FLOAT DEC(6) -0E0
 *   CLOSE FILE(SYSPRINT);
 */
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_FILE_REQUEST CLOSE_RQ, SYSPRINT_FC
KIT_STREAM_BLOCK PUT1_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST PUT1_RQ, SYSPRINT_FC, PUT1_SB
KIT_STREAM_BLOCK PUT2_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUT2_RQ, SYSPRINT_FC, PUT2_SB

        .data
        .balign 4
D5:     .byte 0x12, 0x34, 0x5C
        .balign 4
D5_AD:  .byte 1, 0x04, 5, 128
B31:    .long -7
B31_AD: .byte 0, 0x02, 31, 128
F6:     .float 1.5
F6_AD:  .byte 2, 0x04, 6, 128
Z:      .byte 0x01, 0x5C, 0x02, 0x5C
Z_AD:   .byte 1, 0x05, 3, 129
NZ:     .byte 0x00, 0x00, 0x0D
        .balign 4
NZ_AD:  .byte 1, 0x04, 5, 128
FZ:     .long 0x80000000
FZ_AD:  .byte 2, 0x04, 6, 128
        .text

KIT_PROC LISTPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1, pli_word=0
    KIT_STREAM_START PUT1_RQ
    KIT_PUT_ITEM PUT1_RQ, PUT1_SB, D5, D5_AD
    KIT_PUT_ITEM PUT1_RQ, PUT1_SB, B31, B31_AD
    KIT_PUT_ITEM PUT1_RQ, PUT1_SB, F6, F6_AD
    KIT_STREAM_END PUT1_RQ, PUT1_SB

    KIT_STREAM_START PUT2_RQ
    KIT_PUT_ITEM PUT2_RQ, PUT2_SB, Z, Z_AD
    KIT_PUT_ITEM PUT2_RQ, PUT2_SB, NZ, NZ_AD
    KIT_PUT_ITEM PUT2_RQ, PUT2_SB, FZ, FZ_AD
    KIT_STREAM_END PUT2_RQ, PUT2_SB

    KIT_CLOSE CLOSE_RQ
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL CONVPROG

KIT_LCB_BEGIN CONVERT_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END CONVERT_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
