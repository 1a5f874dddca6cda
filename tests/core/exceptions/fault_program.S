/*
 * The procedures of the fault demonstrations, laid as a compiler lays them. The driver
 * (fault_driver.cpp) is the main routine's callee and calls them; every procedure whose trailer
 * names FTHND has its conditions offered to FTHND, a cdecl handler routine that asks the
 * driver (ft_handler) what to answer and does what the answer needs done from compiled code:
 * raise a nested fault (FTHDIV) or go to a label (ZARGOTO).
 *
 * Each fault procedure (FAULT_BEGIN ... FAULT_END) sets EBX, ESI and EDI to known values, keeps its stack pointer,
 * runs its faulting body and, at name_after, checks that the three registers and the stack
 * pointer are as they were: it answers 1 when they are, -1 when not. The x87 ones also check
 * that the x87 stack holds the one value the body loaded and that two more x87 instructions
 * run without a trap (-2 when not).
 */
#include "kit/kit.inc"
#include "core/exceptions/boundary_thunk.inc"

        .set    SAVES, KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI
        .set    FP_FLAGS, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES

.macro FT_SET_REGISTERS
        movl    $0x0B0B0B0B, %ebx
        movl    $0x05050505, %esi
        movl    $0x0D0D0D0D, %edi
.endm

/* Compares the three registers with FT_SET_REGISTERS and the stack pointer with -4(%ebp):
   EAX 1 when all are as set, else -1. */
.macro FT_CHECK_REGISTERS
        movl    $-1, %eax
        cmpl    $0x0B0B0B0B, %ebx
        jne     .Lft_check\@
        cmpl    $0x05050505, %esi
        jne     .Lft_check\@
        cmpl    $0x0D0D0D0D, %edi
        jne     .Lft_check\@
        cmpl    %esp, -4(%ebp)
        jne     .Lft_check\@
        movl    $1, %eax
.Lft_check\@:
.endm

/* FAULT_BEGIN name ... FAULT_END name, x87: a fault procedure; its faulting body goes between. */
.macro FAULT_BEGIN name
KIT_PROC \name, FP_FLAGS, frame=16, handler=FTHND
        FT_SET_REGISTERS
        movl    %esp, -4(%ebp)
.endm

.macro FAULT_END name, x87=0
        .globl  \name\()_after
        .hidden \name\()_after
\name\()_after:
        .if \x87
        fld1
        fld1
        faddp
        fistpl  -8(%ebp)
        fnstsw  %ax
        movzwl  %ax, %eax
        shrl    $11, %eax
        andl    $7, %eax
        cmpl    $7, %eax                /* TOP 7: the body's one value */
        jne     .Lft_x87_bad\@
        cmpl    $2, -8(%ebp)
        jne     .Lft_x87_bad\@
        fstp    %st(0)
        fnstsw  %ax
        testw   $0x38FF, %ax            /* empty, nothing pending */
        jne     .Lft_x87_bad\@
        .endif
        FT_CHECK_REGISTERS
        KIT_RETURN
        .if \x87
.Lft_x87_bad\@:
        fninit
        movw    $0x0362, -8(%ebp)
        fldcw   -8(%ebp)
        movl    $-2, %eax
        .endif
KIT_PROC_END
.endm

FAULT_BEGIN FTDIV
        xorl    %ecx, %ecx
        movl    $7, %eax
        cltd
        divl    %ecx                    /* F7 F1 */
FAULT_END FTDIV

FAULT_BEGIN FTIDIVM
        xorl    %ecx, %ecx
        movl    $7, %eax
        cltd
        idivl   ft_zero(,%ecx,4)        /* F7 3C 8D disp32: no base register */
FAULT_END FTIDIVM

FAULT_BEGIN FTINTO
        movl    $0x7fffffff, %eax
        addl    $1, %eax
        into
FAULT_END FTINTO

FAULT_BEGIN FTBOUND
        movl    $0, -16(%ebp)
        movl    $1, -12(%ebp)
        movl    $5, %eax
        boundl  %eax, -16(%ebp)
FAULT_END FTBOUND

FAULT_BEGIN FTUD2
        ud2
FAULT_END FTUD2

FAULT_BEGIN FTPRIV
        cli
FAULT_END FTPRIV

FAULT_BEGIN FTNULL
        xorl    %eax, %eax
        movl    (%eax), %eax
FAULT_END FTNULL

/* With the flags' alignment check on, a misaligned load faults; the handler resumes right after
   the load (FTALIGN_resume), where the check is switched off again. */
FAULT_BEGIN FTALIGN
        pushfl
        orl     $0x40000, (%esp)
        popfl
        movl    ft_bytes+1, %eax
        .globl  FTALIGN_resume
        .hidden FTALIGN_resume
FTALIGN_resume:
        pushfl
        andl    $~0x40000, (%esp)
        popfl
FAULT_END FTALIGN

/* The x87 faults under the run time's control word: each body leaves one value on the x87
   stack (an operation that faults before completing leaves its operand). */
FAULT_BEGIN FTX87ZD
        fld1
        fdivl   ft_zero_double
        fwait
FAULT_END FTX87ZD, 1

FAULT_BEGIN FTX87OV
        fldt    ft_largest
        fmul    %st(0), %st
        fwait
FAULT_END FTX87OV, 1

FAULT_BEGIN FTX87UN
        fldt    ft_smallest
        fmul    %st(0), %st
        fwait
FAULT_END FTX87UN, 1

FAULT_BEGIN FTX87IN
        fld1
        fchs
        fsqrt
        fwait
FAULT_END FTX87IN, 1

/* FTPCALL -> FTPFAULT: the fault's frame percolates, the caller's handler resumes in its own
   frame after the call (ZARMRCR type 0); answers 1 when its registers and stack pointer are as
   it set them. */
KIT_PROC FTPCALL, FP_FLAGS, frame=16, handler=FTHND
        FT_SET_REGISTERS
        movl    %esp, -4(%ebp)
        call    FTPFAULT
        FT_CHECK_REGISTERS
KIT_PROC_END

KIT_PROC FTPFAULT, FP_FLAGS, frame=8, handler=FTHND
        movl    $0x0BAD0001, %ebx
        movl    $0x0BAD0002, %esi
        movl    $0x0BAD0003, %edi
        xorl    %eax, %eax
        movl    (%eax), %eax
        movl    $99, %eax
KIT_PROC_END

/* FTNSCALL -> FTNSF, a procedure without a standard frame that saves EBX, EDI and ESI and
   faults: the walk reaches the caller through the condition's resume state. */
KIT_PROC FTNSCALL, FP_FLAGS, frame=16, handler=FTHND
        FT_SET_REGISTERS
        movl    %esp, -4(%ebp)
        call    FTNSF
        FT_CHECK_REGISTERS
KIT_PROC_END

KIT_PROC FTNSF, KIT_OUTERMOST|SAVES, frame=12, handler=FTHND
        movl    $0x0BAD0011, %ebx
        movl    $0x0BAD0012, %esi
        movl    $0x0BAD0013, %edi
        movl    $5, (%esp)
        xorl    %eax, %eax
        movl    (%eax), %eax
        movl    $99, %eax
KIT_PROC_END

/* FTUCALL registers a termination exit (so that its frame has a record naming it) and calls
   ft_unregistered (C++ in no procedure), which calls FTUFAULT; the walk passes the C++ code
   through the record. The handler resumes at FTUCALL_landing; answers 1 when the stack
   pointer there is FTUCALL's own. */
KIT_PROC FTUCALL, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, handler=FTHND
        movl    %esp, -4(%ebp)
        movl    $FTEXIT4, (%esp)
        movl    $0, 4(%esp)
        call    _ZARRTX
        movl    %esp, -4(%ebp)
        call    ft_unregistered
        movl    $0, %eax
        KIT_RETURN
        .globl  FTUCALL_landing
        .hidden FTUCALL_landing
FTUCALL_landing:
        movl    $-1, %eax
        cmpl    %esp, -4(%ebp)
        jne     1f
        movl    $1, %eax
1:
KIT_PROC_END

KIT_PROC FTUFAULT, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=0, handler=FTHND
        xorl    %eax, %eax
        movl    (%eax), %eax
KIT_PROC_END

/* FTNEST: a fault whose handler raises a nested fault (FTHDIV, a divide by zero) before it
   answers the first. */
FAULT_BEGIN FTNEST
        xorl    %eax, %eax
        movl    (%eax), %eax
FAULT_END FTNEST

/* FTNESTB: the same, but the nested fault is answered in FTNESTB's frame, past the first
   condition's handler. */
FAULT_BEGIN FTNESTB
        xorl    %eax, %eax
        movl    (%eax), %eax
FAULT_END FTNESTB

KIT_PROC FTHDIV, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX, frame=0, handler=FTHND
        movl    $0x0BAD0021, %ebx
        xorl    %ecx, %ecx
        movl    $3, %eax
        cltd
        divl    %ecx
KIT_PROC_END

/* The goto: FTGTOP(label) builds a label in its frame at .Lftg_landing and calls the C++
   routine ft_middle_cxx through the boundary thunk FTGTHUNK; ft_middle_cxx calls FTGMID, which
   registers exit 1 and calls FTGINNER, which registers exits 2 and 3 and divides by zero. Its
   handler goes to the label. FTGTOP answers 1 when it arrived with its EBX, ESI, EDI and stack
   pointer, -1 when not, 0 when the call came back. */
        .set    TOP_FRAME, 64
KIT_PROC FTGTOP, FP_FLAGS, frame=TOP_FRAME, handler=FTHND
        movl    %ebp, -64(%ebp)                 /* label: frame */
        movl    $.Lftg_landing, -60(%ebp)       /* address */
        movl    $0, -56(%ebp)                   /* no registers given */
        FT_SET_REGISTERS
        leal    -64(%ebp), %eax
        pushl   %eax
        call    ft_set_label
        call    FTGTHUNK
        addl    $4, %esp
        xorl    %eax, %eax
        KIT_RETURN
.Lftg_landing:
        movl    $-1, %eax
        cmpl    $0x0B0B0B0B, %ebx
        jne     2f
        cmpl    $0x05050505, %esi
        jne     2f
        cmpl    $0x0D0D0D0D, %edi
        jne     2f
        leal    -(TOP_FRAME+12)(%ebp), %ecx
        cmpl    %ecx, %esp
        jne     2f
        movl    $1, %eax
2:
KIT_PROC_END

KIT_PROC FTGMID, FP_FLAGS, handler=FTHND
        pushl   $0
        pushl   $FTEXIT1
        call    _ZARRTX
        addl    $8, %esp
        movl    $0x0BAD0031, %ebx
        movl    $0x0BAD0032, %esi
        movl    $0x0BAD0033, %edi
        call    FTGINNER
KIT_PROC_END

KIT_PROC FTGINNER, FP_FLAGS, handler=FTHND
        pushl   $0
        pushl   $FTEXIT2
        call    _ZARRTX
        addl    $8, %esp
        pushl   $0
        pushl   $FTEXIT3
        call    _ZARRTX
        addl    $8, %esp
        movl    $0x0BAD0041, %ebx
        movl    $0x0BAD0042, %esi
        movl    $0x0BAD0043, %edi
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
        divl    %ecx
        movl    $99, %eax
KIT_PROC_END

.macro FT_EXIT n
KIT_PROC FTEXIT\n, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=8
        movl    $\n, (%esp)
        call    ft_exit_log
KIT_PROC_END
.endm
        FT_EXIT 1
        FT_EXIT 2
        FT_EXIT 3
        FT_EXIT 4

/* FTHND(cause, copy, result, new token): the handler routine of the procedures above. */
KIT_PROC FTHND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=16, args=16
        movl    8(%ebp), %eax
        movl    %eax, (%esp)
        movl    12(%ebp), %eax
        movl    %eax, 4(%esp)
        movl    16(%ebp), %eax
        movl    %eax, 8(%esp)
        movl    20(%ebp), %eax
        movl    %eax, 12(%esp)
        call    ft_handler
        cmpl    $1, %eax
        jb      9f
        ja      1f
        call    FTHDIV                          /* 1: a fault inside the handler */
        call    ft_nested_done
        jmp     9f
1:      movl    %eax, (%esp)                    /* a label: go there */
        movl    $0, 4(%esp)
        call    ZARGOTO
9:
KIT_PROC_END

/* FTMHND(cause, copy, result, new token): the member's condition handler. */
KIT_PROC FTMHND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=16, args=16
        movl    8(%ebp), %eax
        movl    %eax, (%esp)
        movl    12(%ebp), %eax
        movl    %eax, 4(%esp)
        movl    16(%ebp), %eax
        movl    %eax, 8(%esp)
        movl    20(%ebp), %eax
        movl    %eax, 12(%esp)
        call    ft_member
KIT_PROC_END

/* FTNOHND: a divide by zero in a procedure whose condition nobody handles. */
KIT_PROC FTNOHND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
        divl    %ecx
KIT_PROC_END

/* FTX87NOH: an x87 zero divide in a procedure whose condition nobody handles. */
KIT_PROC FTX87NOH, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER
        fld1
        fdivl   ft_zero_double
        fwait
KIT_PROC_END

/* FTRECURSE: calls itself with a 4 KB frame, touching each, until the stack ends. */
KIT_PROC FTRECURSE, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=4096, handler=FTHND
        movl    $0, (%esp)
        call    FTRECURSE
KIT_PROC_END

/* FTMAIN(argument): the main routine. */
KIT_PROC FTMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=4
        movl    8(%ebp), %eax
        movl    %eax, (%esp)
        call    ft_driver
KIT_PROC_END

        ZAR_BOUNDARY_THUNK FTGTHUNK, ft_middle_cxx, 0, eye=KVA

KIT_LCB_BEGIN FT_LCB
KIT_MEMBER id=KVA, level=2, handler=FTMHND
KIT_MAIN_ROUTINE FTMAIN
KIT_LCB_END FT_MIB, extra=2

        .section .rodata
        .balign 4
ft_zero:
        .long   0
ft_bytes:
        .long   0x11111111, 0x22222222
        .balign 8
ft_zero_double:
        .double 0.0
ft_largest:
        .byte   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x7f
ft_smallest:
        .byte   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00

        .section .note.GNU-stack, "", @progbits
