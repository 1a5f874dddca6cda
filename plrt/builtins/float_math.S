/*
 * The real float math built-ins of short, long and extended values (SIGN, MIN, MAX and EXPONENT
 * computed here; MOD, SUCC, PRED and ROUND over the math library's remainder, scale and floor
 * entries) and the degree-based sine, cosine, tangent, cotangent and arc tangents of short and
 * long values over the math library's radian entries.
 *
 * Float arguments come on the x87 stack, the first on top, with argument slots reserved by the
 * caller (4, 8 or 16 bytes each, in argument order) as for the math library's register-form
 * entries; they are removed from the x87 stack. A float result is left on top of it, an integer
 * result in EAX. Every comparison is unordered (FUCOMI), so a quiet NaN raises nothing.
 */
        .text

/* ECX := the GOT address (ECX is free: these entries take no integer argument in it). */
        .type plrt_float_math_pc, @function
plrt_float_math_pc:
        movl (%esp), %ecx
        ret
        .size plrt_float_math_pc, . - plrt_float_math_pc

.macro GOT_ECX
        call plrt_float_math_pc
        addl $_GLOBAL_OFFSET_TABLE_, %ecx
.endm

.macro ENTRY name
        .globl \name
        .type \name, @function
\name:
.endm

/* SIGN(x): -1 when x < 0, 1 when x > 0, 0 for a zero of either sign and for a NaN. The value is
   taken as it stands in the register, in every family. */
ENTRY _KVAPMSSI
ENTRY _KVAPMDSI
ENTRY _KVAPMQSI
        fldz
        fucomip %st(1), %st             /* 0 against x */
        fstp %st(0)
        jp 1f
        ja 2f
        jb 3f
1:      xorl %eax, %eax
        ret
2:      movl $-1, %eax
        ret
3:      movl $1, %eax
        ret
        .size _KVAPMSSI, . - _KVAPMSSI
        .size _KVAPMDSI, . - _KVAPMDSI
        .size _KVAPMQSI, . - _KVAPMQSI

/* MIN(x, y) and MAX(x, y): x goes through its slot in the family's width (so it is rounded to
   the family's precision); the result is that x when it is below (MIN) or above (MAX) y, else y
   as it was passed, also for equal and unordered arguments. */
.macro MINMAX name, store, load, jcc
ENTRY \name
        \store 4(%esp)
        \load 4(%esp)                   /* x on top, y below */
        fucomi %st(1), %st
        jp 1f
        \jcc 2f
1:      fstp %st(0)                     /* y */
        ret
2:      fstp %st(1)                     /* x */
        ret
        .size \name, . - \name
.endm

MINMAX _KVAPMSMN, fstps, flds, jb
MINMAX _KVAPMSMX, fstps, flds, ja
MINMAX _KVAPMDMN, fstpl, fldl, jb
MINMAX _KVAPMDMX, fstpl, fldl, ja
MINMAX _KVAPMQMN, fstpt, fldt, jb
MINMAX _KVAPMQMX, fstpt, fldt, ja

/* EXPONENT(x): e with x = m * 2^e and 0.5 <= m < 1, from the value as an 80-bit one (a short or
   long denormal is normal there); 0 for a zero; 16385 for an infinity or a NaN. An extended
   denormal has the exponent of its highest significand bit: sig * 2^(-16382-63) lies in
   [2^(h-16445), 2^(h-16444)) for a highest set bit h, so e = h - 16444. */
ENTRY _KVAPMSEX
ENTRY _KVAPMDEX
ENTRY _KVAPMQEX
plrt_float_math_exponent:               /* the same, called by SUCC, PRED and ROUND */
        subl $12, %esp
        fstpt (%esp)
        movzwl 8(%esp), %eax
        andl $0x7FFF, %eax
        jz 1f
        subl $16382, %eax
        addl $12, %esp
        ret
1:      bsrl 4(%esp), %eax              /* the high significand word */
        jz 2f
        subl $16444 - 32, %eax
        addl $12, %esp
        ret
2:      bsrl (%esp), %eax
        jz 3f
        subl $16444, %eax
        addl $12, %esp
        ret
3:      xorl %eax, %eax                 /* zero */
        addl $12, %esp
        ret
        .size _KVAPMSEX, . - _KVAPMSEX
        .size _KVAPMDEX, . - _KVAPMDEX
        .size _KVAPMQEX, . - _KVAPMQEX

/*
 * MOD, SUCC, PRED and ROUND call the math library's entries of their own family, found by name
 * at the first call as the degree entries below (indices 8-10 _ZART{S,D,Q}MOD, 11-13
 * _ZAR2{S,D,Q}LXP, 14-16 _ZAR2{S,D,Q}FLR). Each keeps a frame: x (and y) are first stored into
 * the caller's slots in the family's width, so the x87 stack is empty while the entries are
 * looked up, and the slots are read back from there. When an entry cannot be had (ERROR has been
 * raised) the result is 0.
 */

/* Offsets in a family's constant block. */
#define UNIT 0
#define HALF 16
#define BELOW_HALF 32
#define NORMAL 48

/* EAX := the math entry of index EAX, or 0; the x87 stack must be empty. EAX, ECX, EDX. */
        .type plrt_float_math_entry, @function
plrt_float_math_entry:
        call plrt_float_math_pc
        addl $_GLOBAL_OFFSET_TABLE_, %ecx
        movl plrt_math_entries@GOTOFF(%ecx,%eax,4), %edx
        testl %edx, %edx
        jz 1f
        movl %edx, %eax
        ret
1:      pushl %ebp
        movl %esp, %ebp
        andl $-16, %esp
        subl $16, %esp
        movl %eax, (%esp)
        call plrt_math_entry
        leave
        ret
        .size plrt_float_math_entry, . - plrt_float_math_entry

/* Stores and pops the top of the x87 stack into \where in the family's width (\store). A short
   or long store runs with underflow masked, as the math library's entries store their
   arguments: a denormal of the family is held exactly, so it is no reason for a condition, and
   the flags the store may set are cleared before the caller's control word is back. EAX. */
.macro STORE_ARG store, where
    .ifc \store, fstpt
        fstpt \where
    .else
        subl $4, %esp
        fnstcw (%esp)
        movw (%esp), %ax
        orw $0x0010, %ax
        movw %ax, 2(%esp)
        fldcw 2(%esp)
        \store \where
        fnclex
        fldcw (%esp)
        addl $4, %esp
    .endif
.endm

/* Looks up entry \index into \local; 0 on top of the x87 stack and a return when it is missing. */
.macro NEED_ENTRY index, local
        movl $\index, %eax
        call plrt_float_math_entry
        movl %eax, \local(%ebp)
        testl %eax, %eax
        jnz 9f
        fldz
        leave
        ret
9:
.endm

/* Calls the entry kept in \local with the slots of \bytes reserved, as compiled code does. */
.macro CALL_ENTRY local, bytes
        subl $\bytes, %esp
        call *\local(%ebp)
        addl $\bytes, %esp
.endm

/* MOD(x, y): the remainder entry's x - y * trunc(x / y), which has the sign of x; for x < 0 a
   non-zero remainder is raised by |y| (in extended precision), so the result lies in [0, |y|). */
.macro MOD name, slot, store, load, index
ENTRY \name
        pushl %ebp
        movl %esp, %ebp
        subl $8, %esp                   /* -4 the remainder entry */
        STORE_ARG \store, 8(%ebp)
        STORE_ARG \store, 8+\slot(%ebp)
        NEED_ENTRY \index, -4
        \load 8+\slot(%ebp)
        \load 8(%ebp)                   /* x on top, y below */
        CALL_ENTRY -4, 2*\slot
        \load 8(%ebp)
        fldz
        fucomip %st(1), %st             /* 0 against x */
        fstp %st(0)
        jp 1f
        jbe 1f                          /* x >= 0: the remainder as it is */
        fldz
        fucomip %st(1), %st
        je 1f                           /* a zero remainder stays */
        \load 8+\slot(%ebp)
        fabs
        faddp
1:      leave
        ret
        .size \name, . - \name
.endm

MOD _KVAPMSMD, 4, fstps, flds, 8
MOD _KVAPMDMD, 8, fstpl, fldl, 9
MOD _KVAPMQMD, 16, fstpt, fldt, 10

/*
 * SUCC and PRED step the magnitude a = |x| of the stored x up or down by one unit and give the
 * result x's sign: SUCC steps a positive x (also +infinity and a NaN) up and a negative one
 * down, PRED a positive x down and a negative one (also -infinity and a NaN) up. SUCC(0) is the
 * smallest positive normal, PRED(0) its negative, and a step down from the smallest normal gives
 * +0.
 *
 * A normal a is taken apart as m * 2^e (e from EXPONENT, m = LXP(a, -e) in [0.5, 1)) and put
 * together again as LXP(m + 2^-p, e) or LXP(m - 2^-p, e), below a power of two (m = 0.5) as
 * LXP(0.5 - 2^-(p+1), e). Below the smallest normal the unit of m would be finer than the
 * family's denormal spacing, so the result would round back to x, and LXP would raise
 * underflow for a result it can hold exactly: there a, a denormal of the family, is stepped by
 * one in its own encoding instead, which gives the neighbouring denormal (or the smallest
 * normal) exactly and raises nothing. The result stays in extended precision.
 *
 * Frame: -4 the LXP entry, -8 1 when the result is negative, -12 e.
 */

/* The tiny step of a short, long or extended magnitude in the slot at 8(%ebp), when it is a
   denormal of the family: jumps to \normal when it is not, to \zero when a step down reaches 0;
   else replaces a on the x87 stack with its neighbour (\up 1: away from zero). */
.macro TINY_S up, normal, zero
        movl 8(%ebp), %eax
        andl $0x7FFFFFFF, %eax
        cmpl $0x00800000, %eax
        jae \normal
    .if \up
        incl %eax
    .else
        decl %eax
        jz \zero
    .endif
        movl %eax, 8(%ebp)
        fstp %st(0)
        flds 8(%ebp)
.endm

.macro TINY_D up, normal, zero
        movl 12(%ebp), %edx
        andl $0x7FFFFFFF, %edx
        cmpl $0x00100000, %edx
        jae \normal
        movl 8(%ebp), %eax
    .if \up
        addl $1, %eax
        adcl $0, %edx
    .else
        subl $1, %eax
        sbbl $0, %edx
        movl %eax, %ecx
        orl %edx, %ecx
        jz \zero
    .endif
        movl %eax, 8(%ebp)
        movl %edx, 12(%ebp)
        fstp %st(0)
        fldl 8(%ebp)
.endm

/* An extended denormal has exponent field 0; a step up that sets the integer bit makes it the
   smallest normal, exponent field 1. */
.macro TINY_Q up, normal, zero
        testw $0x7FFF, 16(%ebp)
        jnz \normal
        movl 8(%ebp), %eax
        movl 12(%ebp), %edx
        xorl %ecx, %ecx
    .if \up
        addl $1, %eax
        adcl $0, %edx
        testl %edx, %edx
        jns 8f
        movl $1, %ecx
8:
    .else
        subl $1, %eax
        sbbl $0, %edx
        movl %eax, %ecx
        orl %edx, %ecx
        jz \zero
        xorl %ecx, %ecx
    .endif
        movl %eax, 8(%ebp)
        movl %edx, 12(%ebp)
        movw %cx, 16(%ebp)
        fstp %st(0)
        fldt 8(%ebp)
.endm

/* a on the x87 stack (the stored x's magnitude) to its neighbour up or down; \zero is where
   the result +0 is given. */
.macro STEP fam, up, slot, load, consts, zero
        TINY_\fam \up, 7f, \zero
        jmp 6f
7:      fld %st(0)
        call plrt_float_math_exponent
        movl %eax, -12(%ebp)
        negl %eax
        CALL_ENTRY -4, \slot+4          /* m = LXP(a, -e) */
        call plrt_float_math_pc
        addl $_GLOBAL_OFFSET_TABLE_, %ecx
    .if \up
        \load \consts@GOTOFF+UNIT(%ecx)
        faddp
    .else
        \load \consts@GOTOFF+HALF(%ecx)
        fucomip %st(1), %st
        jne 5f
        fstp %st(0)                     /* m = 0.5 */
        \load 8(%ebp)
        fabs
        \load \consts@GOTOFF+NORMAL(%ecx)
        fucomip %st(1), %st
        je \zero                        /* the smallest normal steps to 0 */
        fstp %st(0)
        \load \consts@GOTOFF+BELOW_HALF(%ecx)
        jmp 4f
5:      \load \consts@GOTOFF+UNIT(%ecx)
        fchs
        faddp                           /* m - 2^-p */
4:
    .endif
        movl -12(%ebp), %eax
        CALL_ENTRY -4, \slot+4          /* LXP(m +- unit, e) */
6:
.endm

/* \succ 1 for SUCC, 0 for PRED. */
.macro NEIGHBOUR name, fam, succ, slot, store, load, index, consts
ENTRY \name
        pushl %ebp
        movl %esp, %ebp
        subl $12, %esp
        STORE_ARG \store, 8(%ebp)
        NEED_ENTRY \index, -4
        \load 8(%ebp)
        fldz
        fucomip %st(1), %st             /* 0 against x */
        jp 2f
        je 1f
        ja 3f
        movl $0, -8(%ebp)               /* x > 0 */
        fabs
    .if \succ
        jmp 10f
    .else
        jmp 20f
    .endif
1:      fstp %st(0)                     /* x = 0: the smallest normal, of the direction's sign */
        call plrt_float_math_pc
        addl $_GLOBAL_OFFSET_TABLE_, %ecx
        \load \consts@GOTOFF+NORMAL(%ecx)
    .if !\succ
        fchs
    .endif
        leave
        ret
2:
    .if \succ                           /* a NaN: as a positive x */
        movl $0, -8(%ebp)
        fabs
        jmp 10f
    .endif
3:      movl $1, -8(%ebp)               /* x < 0 */
        fabs
    .if \succ
        jmp 20f
    .endif
10:     STEP \fam, 1, \slot, \load, \consts, 30f
        jmp 40f
20:     STEP \fam, 0, \slot, \load, \consts, 30f
40:     cmpl $0, -8(%ebp)
        je 41f
        fchs
41:     leave
        ret
30:     fstp %st(0)
        fldz
        leave
        ret
        .size \name, . - \name
.endm

NEIGHBOUR _KVAPMSSR, S, 1, 4, fstps, flds, 11, plrt_float_consts_short
NEIGHBOUR _KVAPMSPR, S, 0, 4, fstps, flds, 11, plrt_float_consts_short
NEIGHBOUR _KVAPMDSR, D, 1, 8, fstpl, fldl, 12, plrt_float_consts_long
NEIGHBOUR _KVAPMDPR, D, 0, 8, fstpl, fldl, 12, plrt_float_consts_long
NEIGHBOUR _KVAPMQSR, Q, 1, 16, fstpt, fldt, 13, plrt_float_consts_extended
NEIGHBOUR _KVAPMQPR, Q, 0, 16, fstpt, fldt, 13, plrt_float_consts_extended

/*
 * ROUND(x, n), n in EAX: x rounded to n significant binary digits, halves away from zero:
 * s * floor(|x| * 2^(n-e) + 0.5) * 2^(e-n), with s the sign of x (-1 also for a NaN) and e its
 * EXPONENT. A finite non-zero x with n at or above the family's precision p keeps all its
 * digits and is its own result: there |x| * 2^(n-e) is a whole number, and the floor entry,
 * which stores its operand in the family's width, would round the half added to it to even and
 * so make the result one unit too large for an odd last digit. Below p every sum is exact in
 * the family's width.
 *
 * Frame: -4 the LXP entry, -8 the floor entry, -12 e, -16 n, -20 s.
 */
.macro ROUND name, slot, store, load, p, lxp, flr, consts
ENTRY \name
        pushl %ebp
        movl %esp, %ebp
        subl $20, %esp
        movl %eax, -16(%ebp)
        STORE_ARG \store, 8(%ebp)
        NEED_ENTRY \lxp, -4
        NEED_ENTRY \flr, -8
        \load 8(%ebp)
        fld %st(0)
        call plrt_float_math_exponent
        movl %eax, -12(%ebp)
        cmpl $16385, %eax               /* an infinity or a NaN */
        je 1f
        cmpl $\p, -16(%ebp)
        jl 1f
        fldz
        fucomip %st(1), %st
        je 1f
        leave                           /* x itself */
        ret
1:      fldz
        fucomip %st(1), %st             /* 0 against x */
        movl $-1, -20(%ebp)
        jp 2f
        ja 2f
        movl $0, -20(%ebp)
        je 2f
        movl $1, -20(%ebp)
2:      fabs
        movl -16(%ebp), %eax
        subl -12(%ebp), %eax
        CALL_ENTRY -4, \slot+4          /* LXP(|x|, n - e) */
        call plrt_float_math_pc
        addl $_GLOBAL_OFFSET_TABLE_, %ecx
        \load \consts@GOTOFF+HALF(%ecx)
        faddp
        CALL_ENTRY -8, \slot            /* FLR */
        movl -12(%ebp), %eax
        subl -16(%ebp), %eax
        CALL_ENTRY -4, \slot+4          /* LXP(t, e - n) */
        fimull -20(%ebp)
        leave
        ret
        .size \name, . - \name
.endm

ROUND _KVAPMSRR, 4, fstps, flds, 24, 11, 14, plrt_float_consts_short
ROUND _KVAPMDRR, 8, fstpl, fldl, 53, 12, 15, plrt_float_consts_long
ROUND _KVAPMQRR, 16, fstpt, fldt, 64, 13, 16, plrt_float_consts_extended

/*
 * The degree built-ins. Their radian entries are found in the math library by name at the first
 * call (plrt_math_entry, which raises ERROR and answers 0 when the library or the entry cannot
 * be had; the result is then 0) and kept in plrt_math_entries, by index:
 * 0 _ZARTDSIN, 1 _ZARTDCOS, 2 _ZARTSSIN, 3 _ZARTSCOS, 4 _ZARTDATN, 5 _ZARTDAT2, 6 _ZARTSATN,
 * 7 _ZARTSAT2, 17 _ZARTDTAN, 18 _ZARTDCTN, 19 _ZARTSTAN, 20 _ZARTSCTN, 21 _ZARTQSIN,
 * 22 _ZARTQCOS, 23 _ZARTQTAN, 24 _ZARTQCTN, 25 _ZARTQATN, 26 _ZARTQAT2.
 *
 * Sine and cosine of x degrees: x times pi/180, rounded once to the family's precision, goes to
 * the radian entry in the slot the caller reserved (a jump, so the entry returns to the caller).
 * A short product is exact in the 64-bit significand and the entry rounds it once when it
 * stores it; a long one is formed under 53-bit precision, because a 64-bit product rounded again
 * to a double would sometimes differ from the correctly rounded product. The extended forms take
 * the long pi/180 as their constant (53 bits, widened), the product rounded once to 64 bits.
 */
.macro ANGLE name, index, mul, constant, long
ENTRY \name
        GOT_ECX
    .if \long
        subl $4, %esp
        fnstcw (%esp)
        movw (%esp), %ax
        andw $0xFCFF, %ax
        orw $0x0200, %ax                /* precision control: 53 bits */
        movw %ax, 2(%esp)
        fldcw 2(%esp)
        \mul \constant@GOTOFF(%ecx)
        fldcw (%esp)
        addl $4, %esp
    .else
        \mul \constant@GOTOFF(%ecx)
    .endif
        movl plrt_math_entries@GOTOFF+4*\index(%ecx), %eax
        testl %eax, %eax
        jz 1f
        jmp *%eax
1:      subl $28, %esp
        fstpt 12(%esp)                  /* the product, kept over the look-up */
        movl $\index, (%esp)
        call plrt_math_entry
        fldt 12(%esp)
        addl $28, %esp
        testl %eax, %eax
        jz 2f
        jmp *%eax
2:      fstp %st(0)
        fldz
        ret
        .size \name, . - \name
.endm

ANGLE _KVAPMGLB, 0, fmull, plrt_pi_180_long, 1
ANGLE _KVAPMGLD, 1, fmull, plrt_pi_180_long, 1
ANGLE _KVAPMGSB, 2, fmuls, plrt_pi_180_short, 0
ANGLE _KVAPMGSD, 3, fmuls, plrt_pi_180_short, 0
ANGLE _KVAPMHLB, 17, fmull, plrt_pi_180_long, 1
ANGLE _KVAPMHLD, 18, fmull, plrt_pi_180_long, 1
ANGLE _KVAPMHSB, 19, fmuls, plrt_pi_180_short, 0
ANGLE _KVAPMHSD, 20, fmuls, plrt_pi_180_short, 0
ANGLE _KVAPMGEB, 21, fmull, plrt_pi_180_long, 0
ANGLE _KVAPMGED, 22, fmull, plrt_pi_180_long, 0
ANGLE _KVAPMHEB, 23, fmull, plrt_pi_180_long, 0
ANGLE _KVAPMHED, 24, fmull, plrt_pi_180_long, 0

/* Arc tangents in degrees: the radian entry is called with slots of its own (the argument or
   the two arguments stay on the x87 stack as they came, first on top) and its result is
   multiplied by 180/pi in extended precision. The short two-argument form uses the long
   constant, and so do the extended forms (the long constant widened, 53 bits). */
.macro ARCTANGENT name, index, slots, args, mul, constant
ENTRY \name
        pushl %ebp
        movl %esp, %ebp
        subl $\slots, %esp
        GOT_ECX
        movl plrt_math_entries@GOTOFF+4*\index(%ecx), %eax
        testl %eax, %eax
        jnz 1f
        subl $40, %esp
        fstpt 12(%esp)
    .if \args == 2
        fstpt 24(%esp)
    .endif
        movl $\index, (%esp)
        call plrt_math_entry
    .if \args == 2
        fldt 24(%esp)
    .endif
        fldt 12(%esp)
        addl $40, %esp
        testl %eax, %eax
        jz 2f
1:      call *%eax
        GOT_ECX
        \mul \constant@GOTOFF(%ecx)
        leave
        ret
2:      fstp %st(0)
    .if \args == 2
        fstp %st(0)
    .endif
        fldz
        leave
        ret
        .size \name, . - \name
.endm

ARCTANGENT _KVAPMKLB, 4, 8, 1, fmull, plrt_180_pi_long
ARCTANGENT _KVAPMKLD, 5, 16, 2, fmull, plrt_180_pi_long
ARCTANGENT _KVAPMKSB, 6, 4, 1, fmuls, plrt_180_pi_short
ARCTANGENT _KVAPMKSD, 7, 8, 2, fmull, plrt_180_pi_long
ARCTANGENT _KVAPMKEB, 25, 16, 1, fmull, plrt_180_pi_long
ARCTANGENT _KVAPMKED, 26, 32, 2, fmull, plrt_180_pi_long

        .section .rodata
        .p2align 3
        .type plrt_pi_180_long, @object
plrt_pi_180_long:       .quad 0x3F91DF46A2529D39       /* 0.017453292519943295 */
        .type plrt_180_pi_long, @object
plrt_180_pi_long:       .quad 0x404CA5DC1A63C1F8       /* 57.29577951308232 */
        .type plrt_pi_180_short, @object
plrt_pi_180_short:      .long 0x3C8EFA35               /* 0.01745329238474369 */
        .type plrt_180_pi_short, @object
plrt_180_pi_short:      .long 0x42652EE0               /* 57.2957763671875 */

/* The constants of SUCC, PRED and ROUND, in the family's format, 16 bytes apart: the unit of
   the mantissa 2^-p, one half, one half less half a unit, the smallest positive normal. */
        .p2align 4
        .type plrt_float_consts_short, @object
plrt_float_consts_short:
        .long 0x33800000, 0, 0, 0
        .long 0x3F000000, 0, 0, 0
        .long 0x3EFFFFFF, 0, 0, 0
        .long 0x00800000, 0, 0, 0
        .type plrt_float_consts_long, @object
plrt_float_consts_long:
        .quad 0x3CA0000000000000, 0
        .quad 0x3FE0000000000000, 0
        .quad 0x3FDFFFFFFFFFFFFF, 0
        .quad 0x0010000000000000, 0
        .type plrt_float_consts_extended, @object
plrt_float_consts_extended:
        .quad 0x8000000000000000
        .short 0x3FBF, 0, 0, 0
        .quad 0x8000000000000000
        .short 0x3FFE, 0, 0, 0
        .quad 0xFFFFFFFFFFFFFFFF
        .short 0x3FFD, 0, 0, 0
        .quad 0x8000000000000000
        .short 0x0001, 0, 0, 0

        .section .note.GNU-stack, "", @progbits
