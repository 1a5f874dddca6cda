/*
 * A PL/I program laid by the kit, in which the debugger computes built-ins: the procedure
 * BIFPROC establishes ON-units for ZERODIVIDE, SIZE, CONVERSION, ERROR and ENDFILE(INFILE), then
 * hands control to the driver (builtins_driver.cpp), which evaluates its cases under the
 * debugger's guard while those ON-units are established, and inside the CONVERSION and ENDFILE
 * units asks the condition built-ins.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"

        .set AREA, -100
        .set CHAIN, -36

/* The STREAM INPUT file INFILE, which the driver opens and reads to its end. */
KIT_FILE INFILE_FC, "INFILE", declared="0x02,0x80,0x04,0x00"
        .globl INFILE_FC
        .hidden INFILE_FC

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL BIFPROC, 1
KIT_PROC_END

PLI_RIB BIFRIB, AREA, PLI_BIT(1)|PLI_BIT(3)|PLI_BIT(4)|PLI_BIT(11)|PLI_BIT(18)
KIT_PROC BIFPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=BIFRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    PLI_ON AREA, 1, 3, PLI_ON_ESTABLISHED, SIZEUNIT
    PLI_ON AREA, 2, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 3, 11, PLI_ON_ESTABLISHED, ERRUNIT
    PLI_ON_QUALIFIED AREA, CHAIN, 18, PLI_ON_ESTABLISHED, EFUNIT, INFILE_FC
    KIT_FORWARD_CALL builtin_scenarios, 1
KIT_PROC_END
PLI_ON_UNIT ZDUNIT, program_zerodivide
PLI_ON_UNIT SIZEUNIT, program_size
PLI_ON_UNIT CONVUNIT, program_conversion
PLI_ON_UNIT ERRUNIT, program_error
PLI_ON_UNIT EFUNIT, program_endfile

KIT_LCB_BEGIN BIF_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END BIF_MIB, extra=2

        .section .note.GNU-stack, "", @progbits
