/*
 * The real float math built-ins that need no math kernel (SIGN, MIN, MAX and EXPONENT of short,
 * long and extended values) and the degree-based sine, cosine and arc tangents of short and long
 * values over the math library's radian entries.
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
 * The degree built-ins. Their radian entries are found in the math library by name at the first
 * call (plrt_degree_entry, which raises ERROR and answers 0 when the library or the entry cannot
 * be had; the result is then 0) and kept in plrt_degree_entries, by index:
 * 0 _ZARTDSIN, 1 _ZARTDCOS, 2 _ZARTSSIN, 3 _ZARTSCOS, 4 _ZARTDATN, 5 _ZARTDAT2, 6 _ZARTSATN,
 * 7 _ZARTSAT2.
 *
 * Sine and cosine of x degrees: x times pi/180, rounded once to the family's precision, goes to
 * the radian entry in the slot the caller reserved (a jump, so the entry returns to the caller).
 * A short product is exact in the 64-bit significand and the entry rounds it once when it
 * stores it; a long one is formed under 53-bit precision, because a 64-bit product rounded again
 * to a double would sometimes differ from the correctly rounded product.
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
        movl plrt_degree_entries@GOTOFF+4*\index(%ecx), %eax
        testl %eax, %eax
        jz 1f
        jmp *%eax
1:      subl $28, %esp
        fstpt 12(%esp)                  /* the product, kept over the look-up */
        movl $\index, (%esp)
        call plrt_degree_entry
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

/* Arc tangents in degrees: the radian entry is called with slots of its own (the argument or
   the two arguments stay on the x87 stack as they came, first on top) and its result is
   multiplied by 180/pi in extended precision. The short two-argument form uses the long
   constant. */
.macro ARCTANGENT name, index, slots, args, mul, constant
ENTRY \name
        pushl %ebp
        movl %esp, %ebp
        subl $\slots, %esp
        GOT_ECX
        movl plrt_degree_entries@GOTOFF+4*\index(%ecx), %eax
        testl %eax, %eax
        jnz 1f
        subl $40, %esp
        fstpt 12(%esp)
    .if \args == 2
        fstpt 24(%esp)
    .endif
        movl $\index, (%esp)
        call plrt_degree_entry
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

        .section .note.GNU-stack, "", @progbits
