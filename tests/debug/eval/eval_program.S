/*
 * A PL/I program laid by the kit, in which the debugger's evaluation guard runs: the procedure
 * EVALPROC establishes ON-units for ZERODIVIDE, SIZE, CONVERSION and ERROR, then hands the
 * program's argument to the driver's scenarios (eval_driver.cpp: "guard" or "ops"), which
 * evaluate under the guard while those ON-units are established. The ON-unit bodies and the printing are the driver's.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

        .set AREA, -100

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL EVALPROC, 1
KIT_PROC_END

PLI_RIB EVALRIB, AREA, PLI_BIT(1)|PLI_BIT(3)|PLI_BIT(4)|PLI_BIT(11)
KIT_PROC EVALPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=EVALRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    PLI_ON AREA, 1, 3, PLI_ON_ESTABLISHED, SIZEUNIT
    PLI_ON AREA, 2, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 3, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL eval_scenarios, 1
KIT_PROC_END
PLI_ON_UNIT ZDUNIT, program_zerodivide
PLI_ON_UNIT SIZEUNIT, program_size
PLI_ON_UNIT CONVUNIT, program_conversion
PLI_ON_UNIT ERRUNIT, program_error

/* The program's C++ frames are walked through with the catch-all trailer of the debugger's
   objects, which the program links. */
KIT_LCB_BEGIN EVAL_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END EVAL_MIB, extra=2

        .section .note.GNU-stack, "", @progbits
