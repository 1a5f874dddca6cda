/*
 * A PL/I program laid by the kit: the main procedure hands its argument to the driver
 * (pli_driver.cpp), which calls one of the procedures below. Each establishes ON-units in its
 * ON area as the compiler's ON statements do, then raises conditions through the library.
 * The ON-unit bodies and the printing are the driver's.
 */
#include "kit/kit.inc"
#include "kit/pli.inc"
#include "kit/decimal.inc"

        .set AREA, -100
        .set CHAIN, -36

/* The main procedure asks for attention handling (PL/I flag 0x08): the library registers its
   attention handler, which an ON ATTENTION unit hears through when INTERRUPT is on. */
        .equ PLI_ASKS_ATTENTION, 0x08
KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1, pli_word=PLI_ASKS_ATTENTION
    KIT_FORWARD_CALL pli_driver, 1
KIT_PROC_END

/* ZDPROC(token): ON ZERODIVIDE; the division's token signalled as the exception handler would. */
PLI_RIB ZDRIB, AREA, PLI_BIT(1)
KIT_PROC ZDPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=ZDRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl $0, 8(%esp)
    call ZARSGL
    call after_division
KIT_PROC_END
PLI_ON_UNIT ZDUNIT, zd_unit

/* MASKPROC(token): a static prefix mask with neither ZERODIVIDE nor SIZE: both are ignored. */
PLI_RIB MASKRIB, 0, 0, PLI_BIT(4)|PLI_BIT(11)|PLI_BIT(12)
KIT_PROC MASKPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_HAS_PREFIX_MASK, rib=MASKRIB
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl $0, 8(%esp)
    call ZARSGL
    call _KVAPERSI
    call after_disabled
KIT_PROC_END

/* SUBPROC: SUBSCRIPTRANGE enabled by its prefix, with no ON-unit. */
PLI_RIB SUBRIB, 0, 0, PLI_BIT(9)|PLI_BIT(11)|PLI_BIT(12)
KIT_PROC SUBPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1, pli_word=PLI_HAS_PREFIX_MASK, rib=SUBRIB
    call _KVAPERSU
    call after_subscript
KIT_PROC_END

/* STOPPROC: ON FINISH returns; STOP. */
PLI_RIB STOPRIB, AREA, PLI_BIT(12)
KIT_PROC STOPPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=STOPRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 12, PLI_ON_ESTABLISHED, FINUNIT
    call _KVAPESTP
    call after_stop
KIT_PROC_END
PLI_ON_UNIT FINUNIT, finish_unit

/* CONDPROC: ON CONDITION(MYCOND) and ON CONDITION(OTHER); SIGNAL CONDITION(MYCOND). */
PLI_CONDITION_NAME MYCOND, "MYCOND", 7
PLI_CONDITION_NAME OTHER, "OTHER", 7
PLI_RIB CONDRIB, AREA, PLI_BIT(14)
KIT_PROC CONDPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=CONDRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, CHAIN, 14, PLI_ON_ESTABLISHED, CONDUNIT, MYCOND
    PLI_ON_QUALIFIED AREA, CHAIN-20, 14, PLI_ON_ESTABLISHED, OTHERUNIT, OTHER
    movl $14, (%esp)
    movl $MYCOND, 4(%esp)
    call _KVAPESGN
    call after_signal
KIT_PROC_END
PLI_ON_UNIT CONDUNIT, cond_unit
PLI_ON_UNIT OTHERUNIT, other_unit

/* CONVPROC(source): ON CONVERSION and ON ERROR; converts the source's first digit. */
PLI_RIB CONVRIB, AREA, PLI_BIT(4)|PLI_BIT(11)
KIT_PROC CONVPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=CONVRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 4, PLI_ON_ESTABLISHED, CONVUNIT
    PLI_ON AREA, 1, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL CONVR, 1
    movl %eax, (%esp)
    call after_conversion
KIT_PROC_END
PLI_ON_UNIT CONVUNIT, conv_unit
PLI_ON_UNIT ERRUNIT, error_unit

/* CONVR(source) -> the digit: a conversion routine of the library's kind, with a retry point
   at .Lretry: the restart reloads nothing but its frame and stack pointer. */
KIT_PROC CONVR, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI|KIT_SAVES_BELOW_EBP, frame=16, args=4, pli=1, pli_word=PLI_LIBRARY
.Lretry:
    movl 8(%ebp), %eax
    movzbl (%eax), %ecx
    subl $0x30, %ecx
    cmpl $9, %ecx
    jbe 1f
    movl %eax, (%esp)
    movl %ebp, 4(%esp)
    movl $.Lretry, 8(%esp)
    leal -28(%ebp), %ecx
    movl %ecx, 12(%esp)
    call conv_raise
    movl $-1, %eax
    KIT_RETURN
1:  movl %ecx, %eax
KIT_PROC_END

/* NESTPROC(token): ON ZERODIVIDE (its unit raises STRINGRANGE) and ON STRINGRANGE, both
   enabled by the prefix, which the ON-unit carries too. */
PLI_RIB NESTRIB, AREA, PLI_BIT(1)|PLI_BIT(8), PLI_BIT(1)|PLI_BIT(8)|PLI_BIT(11)|PLI_BIT(12)
PLI_RIB NZRIB, 0, 0, PLI_BIT(1)|PLI_BIT(8)|PLI_BIT(11)|PLI_BIT(12)
KIT_PROC NESTPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA|PLI_HAS_PREFIX_MASK, rib=NESTRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, NZUNIT
    PLI_ON AREA, 1, 8, PLI_ON_ESTABLISHED, NSUNIT
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl $0, 8(%esp)
    call ZARSGL
    call after_nested
KIT_PROC_END
PLI_ON_UNIT NZUNIT, nested_outer_unit, PLI_HAS_PREFIX_MASK, NZRIB
PLI_ON_UNIT NSUNIT, nested_inner_unit

/* RS1(token): ON ZERODIVIDE, calls RS2, whose own ZERODIVIDE unit resignals. */
PLI_RIB RS1RIB, AREA, PLI_BIT(1)
KIT_PROC RS1, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=RS1RIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, RS1UNIT
    KIT_FORWARD_CALL RS2, 1
    call after_resignal
KIT_PROC_END
KIT_PROC RS2, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=RS1RIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, RS2UNIT
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl $0, 8(%esp)
    call ZARSGL
KIT_PROC_END
PLI_ON_UNIT RS1UNIT, resignal_outer_unit
PLI_ON_UNIT RS2UNIT, resignal_inner_unit

/* RTZDPROC: ON ZERODIVIDE; a real integer division by zero in the procedure's own code. The
   ON-unit's return resumes right after the dividing instruction, with EAX as the division left
   it; the value shows that the code after it ran. */
PLI_RIB RTZDRIB, AREA, PLI_BIT(1)
KIT_PROC RTZDPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=RTZDRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    movl $5, %eax
    cltd
    xorl %ecx, %ecx
    idivl %ecx
    movl $42, %eax
    movl %eax, (%esp)
    call after_real_division
KIT_PROC_END

/* DECZDPROC: ON ZERODIVIDE; the decimal program Q := Q / D with Q FIXED DECIMAL(5) = 12345
   and D FIXED DECIMAL(1) = 0. The division traps inside the engine; the quotient is 0 when the
   ON-unit returns, and the program's value (EAX) with it. */
    .set DQ, -16
    .set DD, -20
PLI_RIB DECZDRIB, AREA, PLI_BIT(1)
KIT_PROC DECZDPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=DECZDRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    movl $0x5C3412, DQ(%ebp)
    movl $0x0C, DD(%ebp)
    dec_call
    dec_2   DEC_DIV2, 0, DEC_DESC(DEC_PACKED, 5, 0, 1), DEC_DESC(DEC_PACKED, 1, 0, 1)
    dec_plain DQ
    dec_plain DD
    dec_end
    movl %eax, 4(%esp)
    leal DQ(%ebp), %eax
    movl %eax, (%esp)
    call after_decimal_division
KIT_PROC_END

/* OFLPROC: ON OVERFLOW; the largest extended value multiplied by itself under the thread's
   control word, the overflow taken at the FWAIT. After the ON-unit the register holds what
   the multiplication left; it is dropped and 1 + 2 computed, which must not trap. */
PLI_RIB OFLRIB, AREA, PLI_BIT(5)
KIT_PROC OFLPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=OFLRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 5, PLI_ON_ESTABLISHED, OFLUNIT
    fnstcw -8(%ebp)
    movzwl -8(%ebp), %eax
    movl %eax, (%esp)
    call show_control_word
    fldt pli_largest
    fmul %st(0), %st
    fwait
    fstp %st(0)
    fld1
    fld1
    fadd %st(0), %st
    faddp
    fistpl -12(%ebp)
    fwait
    fnstsw %ax
    movzwl %ax, %eax
    movl %eax, 4(%esp)
    movl -12(%ebp), %eax
    movl %eax, (%esp)
    call after_overflow
KIT_PROC_END
PLI_ON_UNIT OFLUNIT, ofl_unit

/* OFLSTPROC: ON OVERFLOW; stores of a value too large for the variable: FSTP to a 64-bit and
   FST (of the negated value) to a 32-bit variable. After the ON-unit each variable holds the
   largest finite value of its width with the sign of ST0, FSTP has popped, and FST has left
   that value in ST0, which is stored once more without a trap. */
PLI_RIB OFLSTRIB, AREA, PLI_BIT(5)
KIT_PROC OFLSTPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=OFLSTRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 5, PLI_ON_ESTABLISHED, OFLUNIT
    movl $0, -16(%ebp)
    movl $0, -12(%ebp)
    movl $0, -20(%ebp)
    movl $0, -24(%ebp)
    fldt pli_largest
    fstpl -16(%ebp)
    fwait
    fnstsw %ax
    movzwl %ax, %eax
    movl %eax, 12(%esp)
    fldt pli_largest
    fchs
    fsts -20(%ebp)
    fwait
    fstps -24(%ebp)
    fwait
    fnstsw %ax
    movzwl %ax, %eax
    movl %eax, 16(%esp)
    movl -24(%ebp), %eax
    movl %eax, 8(%esp)
    movl -20(%ebp), %eax
    movl %eax, 4(%esp)
    leal -16(%ebp), %eax
    movl %eax, (%esp)
    call after_overflowing_stores
KIT_PROC_END

/* NULLPROC: a load through a null pointer, well past the procedure's prologue, with no
   ON-unit: ERROR. */
KIT_PROC NULLPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1, pli_word=0
    call before_null_load
    movl $0, -4(%ebp)
    movl $0, -8(%ebp)
    movl $0, -12(%ebp)
    movl -4(%ebp), %eax
    movl (%eax), %eax
    call after_null_load
KIT_PROC_END

/* SQRTPROC: ON ZERODIVIDE only; SQRT(-4.0D0) through the register-form entry _ZARTDSQT, its
   argument on the x87 stack and a slot reserved. The square root's invalid operation traps in
   the kernel under the thread's control word and reaches this procedure as the math condition
   ZAR2010, which is ERROR here: no ON-unit of the procedure takes it. */
PLI_RIB SQRTRIB, AREA, PLI_BIT(1)
KIT_PROC SQRTPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=SQRTRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, ZDUNIT
    fldl pli_minus_four
    subl $8, %esp
    call _ZARTDSQT
    addl $8, %esp
    fstpl -16(%ebp)
    call after_sqrt
KIT_PROC_END

/* SQRTERRPROC: the same SQRT(-4.0D0) with ON ERROR established. */
PLI_RIB SQRTERRRIB, AREA, PLI_BIT(11)
KIT_PROC SQRTERRPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=SQRTERRRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    fldl pli_minus_four
    subl $8, %esp
    call _ZARTDSQT
    addl $8, %esp
    fstpl -16(%ebp)
    call after_sqrt
KIT_PROC_END

/* TRIGERRPROC(entry, x): ON ERROR; a long trigonometric function of the double at x through
   the register-form entry at `entry`. The kernel's condition (an argument beyond 2^63 or
   outside the domain, an infinite argument) reaches the procedure as ERROR with the ONCODE of
   the math message table. */
PLI_RIB TRIGERRRIB, AREA, PLI_BIT(11)
KIT_PROC TRIGERRPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=TRIGERRRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    movl 12(%ebp), %eax
    fldl (%eax)
    movl 8(%ebp), %eax
    subl $8, %esp
    call *%eax
    addl $8, %esp
    fstpl -16(%ebp)
    call after_trig
KIT_PROC_END

/* TRIG2ERRPROC(entry, a, b): the same with the two-argument entry at `entry` of the doubles at
   a and b (ATAN(a, b)): b is pushed first, a ends on top. */
KIT_PROC TRIG2ERRPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=12, pli=1, pli_word=PLI_HAS_ON_AREA, rib=TRIGERRRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    movl 16(%ebp), %eax
    fldl (%eax)
    movl 12(%ebp), %eax
    fldl (%eax)
    movl 8(%ebp), %eax
    subl $16, %esp
    call *%eax
    addl $16, %esp
    fstpl -16(%ebp)
    call after_trig
KIT_PROC_END

/* STORPROC: ON STORAGE; the driver's storage_body allocates generations and storage. */
PLI_RIB STORRIB, AREA, PLI_BIT(22)
KIT_PROC STORPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=STORRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 22, PLI_ON_ESTABLISHED, STORUNIT
    call storage_body
KIT_PROC_END
PLI_ON_UNIT STORUNIT, storage_unit

/* FETCHPROC: ON ERROR; the driver's fetch_body fetches, calls and releases entries of LANGFETCH. */
PLI_RIB FETCHRIB, AREA, PLI_BIT(11)
KIT_PROC FETCHPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=FETCHRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    call fetch_body
KIT_PROC_END

/* DISPPROC: ON ERROR; the driver's display_body runs DISPLAY statements. */
KIT_PROC DISPPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=FETCHRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    KIT_FORWARD_CALL display_body, 1
KIT_PROC_END

/* ATTNPROC: ON ATTENTION; the driver's attention_start has an interrupt sent to the process,
   once it has said it is ready, which reaches it in its own loop below, waiting (for the number
   of rounds attention_start answers) for the ON-unit to count it in attention_count. */
PLI_RIB ATTNRIB, AREA, PLI_BIT(25)
KIT_PROC ATTNPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=ATTNRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 25, PLI_ON_ESTABLISHED, ATTNUNIT
    call attention_start
    movl %eax, %ecx
    movl $1, attention_ready
1:  cmpl $0, attention_count
    jne 2f
    decl %ecx
    jnz 1b
2:  call attention_after
KIT_PROC_END
PLI_ON_UNIT ATTNUNIT, attention_unit

/* AREAPROC: ON AREA, whose unit returns; AREANULLPROC: a null ON AREA unit (ON AREA;). Both
   call the driver's area_body. */
PLI_RIB AREARIB, AREA, PLI_BIT(10)
KIT_PROC AREAPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=AREARIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 10, PLI_ON_ESTABLISHED, AREAUNIT
    KIT_FORWARD_CALL area_body, 1
KIT_PROC_END
KIT_PROC AREANULLPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=AREARIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 10, PLI_ON_ESTABLISHED|PLI_ON_NULL, AREAUNIT
    KIT_FORWARD_CALL area_body, 1
KIT_PROC_END
PLI_ON_UNIT AREAUNIT, area_unit

/* ERFBOUTER: the caller of a PL/I program (ERFBPROC, an end point with ON FINISH), with a label
   at .Lerfb_landing; ERFBPROC's GOTO out of the program (_KVAPERFB) ends the program and lands
   there, where the frame's stack position is set again before the saved registers come back. */
        .data
        .balign 4
erfb_label:
        .long 0, .Lerfb_landing
        .fill 48, 1, 0
        .text
KIT_PROC ERFBOUTER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI|KIT_SAVES_BELOW_EBP, frame=16
    movl %ebp, erfb_label
    call ERFBPROC
    call after_erfb_return
    KIT_RETURN
.Lerfb_landing:
    leal -28(%ebp), %esp
    call after_erfb
KIT_PROC_END
PLI_RIB ERFBRIB, AREA, PLI_BIT(12)
KIT_PROC ERFBPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA|PLI_END_POINT, rib=ERFBRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 12, PLI_ON_ESTABLISHED, FINUNIT
    movl $erfb_label, %eax
    call _KVAPERFB
    call after_erfb_return
KIT_PROC_END

        .section .rodata
        .balign 8
pli_minus_four:
        .double -4.0
pli_largest:
        .byte   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x7f

/* MATHPROC: a static prefix mask with ZERODIVIDE and FINISH only, so that ERROR is disabled:
   SQRT(-4.0D0) through _ZARTDSQT is the math condition ZAR2010, ERROR here, which is ignored;
   the program resumes after the call with the root's result made zero. */
PLI_RIB MATHRIB, 0, 0, PLI_BIT(1)|PLI_BIT(12)
KIT_PROC MATHPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, pli=1, pli_word=PLI_HAS_PREFIX_MASK, rib=MATHRIB
    fldl pli_minus_four
    subl $8, %esp
    call _ZARTDSQT
    addl $8, %esp
    fstpl -16(%ebp)
    leal -16(%ebp), %eax
    movl %eax, (%esp)
    call after_masked_sqrt
KIT_PROC_END

/* MATHOFLPROC: ON OVERFLOW, whose unit returns; 10 ** 12 through the integer power's register
   form _ZARTIXPI (x in EAX, n in EDX, two argument slots reserved), which signals ZAR2023
   (OVERFLOW). Its result is in EAX: after the ON-unit the x87 stack stays empty. */
PLI_RIB MATHOFLRIB, AREA, PLI_BIT(5)
KIT_PROC MATHOFLPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=MATHOFLRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 5, PLI_ON_ESTABLISHED, OFLUNIT
    movl $10, %eax
    movl $12, %edx
    call _ZARTIXPI
    call after_integer_power
KIT_PROC_END

/* CPRODPROC: ON ERROR; the driver's cprod_body takes the complex PROD of a short float array
   whose product leaves the short range, through the PL/I library's _KVAPAPFB and the math
   library's complex multiply it calls. */
PLI_RIB CPRODRIB, AREA, PLI_BIT(11)
KIT_PROC CPRODPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=CPRODRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 11, PLI_ON_ESTABLISHED, ERRUNIT
    call cprod_body
KIT_PROC_END

/* DUMPPROC(variant): ON ZERODIVIDE, whose unit (the driver's dump_unit) dumps the program with
   PLIDUMP while the condition is active; the driver's dump_body opens the files to be dumped
   and signals the division's token. */
PLI_RIB DUMPRIB, AREA, PLI_BIT(1)
KIT_PROC DUMPPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=DUMPRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, 1, PLI_ON_ESTABLISHED, DUMPUNIT
    KIT_FORWARD_CALL dump_body, 1
KIT_PROC_END
PLI_ON_UNIT DUMPUNIT, dump_unit

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL PLIPROG

KIT_LCB_BEGIN PLI_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END PLI_MIB, extra=1

        .section .note.GNU-stack, "", @progbits

