/*
 * A PL/I program laid by the kit for the numeric pictures end to end: the main procedure hands
 * its argument to the driver (picture_driver.cpp), which calls the procedure below.
 *   PICPROC(image): ON CONVERSION, ON ERROR; the numeric PICTURE '$$$,$$9V.99CR' held in
 *     `image` to FIXED DECIMAL(7,2), through a caller compiled as library code is
 *     (picture_caller.cpp).
 * The ON-unit bodies and the printing are the driver's.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

        .set AREA, -100

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1, pli_word=0
    KIT_FORWARD_CALL picture_driver, 1
KIT_PROC_END

/* PICPROC(image) -> what the caller returns. */
PLI_RIB PICRIB, AREA, PLI_BIT(4)|PLI_BIT(11)
KIT_PROC PICPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=PICRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 1, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL checked_picture_conversion, 1
    movl %eax, (%esp)
    call after_conversion
KIT_PROC_END
PLI_ON_UNIT CONVUNIT, conversion_unit
PLI_ON_UNIT ERRUNIT, error_unit

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL PICPROG

KIT_LCB_BEGIN PICTURE_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END PICTURE_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
