/*
 * A PL/I program laid by the kit, in which the debugger computes built-ins: the procedure
 * BIFPROC establishes ON-units for ZERODIVIDE, SIZE, CONVERSION and ERROR, then hands control to
 * the driver (builtins_driver.cpp), which evaluates its cases under the debugger's guard while
 * those ON-units are established, and inside the CONVERSION unit asks the condition built-ins.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

        .set AREA, -100

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL BIFPROC, 1
KIT_PROC_END

PLI_RIB BIFRIB, AREA, PLI_BIT(1)|PLI_BIT(3)|PLI_BIT(4)|PLI_BIT(11)
KIT_PROC BIFPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=BIFRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    PLI_ON AREA, 1, 3, PLI_ON_ESTABLISHED, SIZEUNIT
    PLI_ON AREA, 2, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 3, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL builtin_scenarios, 1
KIT_PROC_END
PLI_ON_UNIT ZDUNIT, program_zerodivide
PLI_ON_UNIT SIZEUNIT, program_size
PLI_ON_UNIT CONVUNIT, program_conversion
PLI_ON_UNIT ERRUNIT, program_error

KIT_LCB_BEGIN BIF_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END BIF_MIB, extra=2

        .section .note.GNU-stack, "", @progbits
