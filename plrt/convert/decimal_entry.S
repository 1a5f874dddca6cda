// The entries of the decimal engine.
//
// KVAPDBCD: the entry of compiled code. Compiled code calls it with no arguments and lays the
// decimal program right behind the call instruction:
//
//         call    KVAPDBCD
//         .byte   ...program...        (ends with its end code 0x00 or 0x21)
//         <execution continues here>
//
// The program is read at the return address; frame-relative operands are addressed from the
// caller's frame base (EBP as it stands at the call). The entry returns past the program's end
// code with the program's value in EAX and the zero and sign flags set from it (test), so the
// caller branches on the value directly (je, jl, jg). EBX, ESI, EDI and EBP are preserved; the
// other registers and flags are not. It returns by a jump to the address past the program: a
// return instruction to an address other than the one called from would be mispredicted.
//
// KVAPDMNP: the same for callers in the library, with the program, the frame base and where to
// put the address past the program as arguments:
//
//      int32_t KVAPDMNP(const uint8_t* program, uint8_t* frame, const uint8_t** next)
//
// Both run a program of one add, subtract, multiply or divide and its end code, on plain short
// packed operands, here; every other program goes to the interpreter, decimal_interpret
// (decimal_engine.cpp), and so does any case met here that these lines leave out, before
// anything is stored. The arithmetic is the interpreter's binary path on limbs of nine digits,
// with its rules of signs, scaling, rounding, truncation and digit loss, and its tables.
//
// Taken here: opcodes 0x81-0x84 and 0xC1-0xC4 with mode 0 or the rounding bit alone, followed
// by end code 0x00 or 0x21; packed operands with plain records (frame-relative or absolute);
// the loaded ones of precision 15 at most with a shift of 0 to 9; the target of precision 1 to
// 31 with a shift of -9 to 9; a result below 10^18. A product needs a factor below 10^9 and a
// quotient a divisor below 2^32. Invalid packed data and a zero divisor go to the interpreter,
// which raises what they raise.

                                        // KVAPDMNP's arguments
#define NEXT            16(%ebp)
                                        // -4, -8, -12: the caller's %ebx, %esi, %edi
#define PROGRAM         -16(%ebp)
#define FRAME           -20(%ebp)       // the frame base of frame-relative operands
#define ENTRY           -24(%ebp)       // 0 KVAPDMNP, 1 KVAPDBCD
#define END             -28(%ebp)       // the end code's address
#define OPERATION       -32(%ebp)       // 0 add, 1 subtract, 2 multiply, 3 divide
#define RIGHT_LOW       -36(%ebp)       // the right operand: low and high limbs, 1 if negative
#define RIGHT_HIGH      -40(%ebp)
#define RIGHT_NEGATIVE  -44(%ebp)
#define NEGATIVE        -60(%ebp)       // the result's sign, 1 if negative
#define VALUE           -64(%ebp)       // the value of the run
#define TARGET          -68(%ebp)       // the target's descriptor
#define SCRATCH         -72(%ebp)
#define SCRATCH2        -76(%ebp)
#define SCRATCH3        -80(%ebp)
#define WORDS_AT        -96             // the stored nibbles, four words from the least
#define WORDS           WORDS_AT(%ebp)  // significant, the sign first
#define LOCALS          84              // below the saved registers

#define BILLION         1000000000
#define QUADS(index)    decimal_quad_values@GOTOFF(%ebx,index,2)

// The ninth digit of the limb in %ecx to %esi, its eight other digits packed to %eax; uses
// %edx. limb / 10^8 and limb / 10^4 are independent multiplications.
.macro  PACK9
        movl    $0x55E63B89, %eax
        mull    %ecx
        shrl    $25, %edx               // limb / 10^8
        movl    %edx, %esi
        movl    $0xD1B71759, %eax
        mull    %ecx
        shrl    $13, %edx               // limb / 10^4
        imull   $10000, %edx, %eax
        subl    %eax, %ecx              // the lower four digits
        imull   $10000, %esi, %eax
        subl    %eax, %edx              // the four above them
        PACK4
.endm
// The eight digits of %ecx (below 10^8) packed to %eax; uses %edx.
.macro  PACK8
        movl    $0xD1B71759, %eax
        mull    %ecx
        shrl    $13, %edx               // the upper four digits: / 10^4
        imull   $10000, %edx, %eax
        subl    %eax, %ecx
        PACK4
.endm
// The quadruples %edx (upper) and %ecx packed to %eax.
.macro  PACK4
        movzwl  decimal_quadruples@GOTOFF(%ebx,%edx,2), %eax
        shll    $16, %eax
        movzwl  decimal_quadruples@GOTOFF(%ebx,%ecx,2), %ecx
        orl     %ecx, %eax
.endm

// A group of four digits: the bytes at offset of the field at %esi, through the table.
.macro  PAIR offset, reg
        movzwl  \offset(%esi), \reg
        movzwl  QUADS(\reg), \reg
.endm
// A group of two digits: the first byte of the field.
.macro  FIRST reg
        movzbl  (%esi), \reg
        shll    $8, \reg
        movzwl  QUADS(\reg), \reg
.endm

// SCALE: the value in %eax (low limb) and %edx (high limb) times 10^s, s = %edi from 1 to 9,
// below 10^18 or to .Lgeneral. The low limb's digits above the last 9 - s join the high limb:
// low / 10^(9 - s) through its reciprocal. Uses %esi and %edi; keeps %ecx.
.macro  SCALE
        movl    %edi, %esi
        negl    %esi                    // below 10^(18 - s)
        cmpl    decimal_short_pow10@GOTOFF+148(%ebx,%esi,8), %edx
        jne     1f
        cmpl    decimal_short_pow10@GOTOFF+144(%ebx,%esi,8), %eax
1:      jae     .Lgeneral
        cmpl    $9, %edi
        je      2f
        pushl   %ecx
        movl    %eax, %esi
        imull   decimal_pow10@GOTOFF(%ebx,%edi,4), %edx
        pushl   %edx                    // the high limb times 10^s
        negl    %edi
        mull    decimal_limb_divisors@GOTOFF+72(%ebx,%edi,8)
        movl    decimal_limb_divisors@GOTOFF+76(%ebx,%edi,8), %ecx
        shrl    %cl, %edx               // low / 10^(9 - s)
        popl    %eax
        addl    %edx, %eax              // the high limb
        imull   decimal_pow10@GOTOFF+36(%ebx,%edi,4), %edx
        subl    %edx, %esi              // low mod 10^(9 - s)
        negl    %edi
        imull   decimal_pow10@GOTOFF(%ebx,%edi,4), %esi
        movl    %eax, %edx
        movl    %esi, %eax              // the low limb
        popl    %ecx
        jmp     .Lscaled\@
2:      movl    %eax, %edx              // times 10^9: the low limb becomes the high one
        xorl    %eax, %eax
.Lscaled\@:
.endm


// DECODE: the packed field at %esi of descriptor %eax (precision 15 at most): the value in
// %eax (low limb) and %edx (high limb), 1 in %ecx for a negative sign. Uses %esi and %edi.
// Not valid packed data: to .Lgeneral. The digits go four at a time through the table, from
// the end: digits 1-4, 5-8, 9-12 and 13-14; then digit 0 and the sign from the last byte; the
// groups or-ed (0x8000: a nibble not a digit).
.macro  DECODE
        andl    $0x38, %eax             // (bytes - 1) * 8: precision / 2
        cmpl    $0x38, %eax
        jne     .Lsized\@
        // Eight bytes: the low limb as digits 5-8 times 10^5, digits 1-4 times 10 and digit 0,
        // the multiplication beside the rest.
        movzbl  7(%esi), %ecx
        movzwl  decimal_sign_bytes@GOTOFF(%ebx,%ecx,2), %ecx
        PAIR    5, %eax
        PAIR    3, %edx
        movl    %eax, %edi
        orl     %edx, %edi
        orl     %ecx, %edi
        imull   $100000, %edx, %edx
        leal    (%eax,%eax,4), %eax
        leal    (%edx,%eax,2), %eax
        movl    %ecx, %edx
        andl    $0x0F, %edx
        addl    %edx, %eax              // the low limb
        shrl    $4, %ecx                // 1: negative (an invalid byte is in %edi)
        PAIR    1, %edx
        FIRST   %esi
        orl     %edx, %edi
        orl     %esi, %edi
        testl   $0x8000, %edi
        jnz     .Lgeneral
        imull   $10000, %esi, %esi
        addl    %esi, %edx              // the high limb
        jmp     .Ldecoded\@
.Lsized\@:
        // Fewer bytes, through the table of lengths: digits 1-8 to %eax, the high limb to
        // %edx, the last byte to %ecx, the groups or-ed in %edi; then digit 0 and the sign.
        shrl    $3, %eax
        movl    .Lfields\@\()@GOTOFF(%ebx,%eax,4), %ecx
        addl    %ebx, %ecx
        jmp     *%ecx
.Lfield7\@:
        PAIR    4, %eax
        PAIR    2, %edx
        movl    %eax, %edi
        orl     %edx, %edi
        imull   $10000, %edx, %edx
        addl    %edx, %eax
        PAIR    0, %edx
        orl     %edx, %edi
        movzbl  6(%esi), %ecx
        jmp     .Ldigits\@
.Lfield6\@:
        PAIR    3, %eax
        PAIR    1, %edx
        movl    %eax, %edi
        orl     %edx, %edi
        imull   $10000, %edx, %edx
        addl    %edx, %eax
        FIRST   %edx
        orl     %edx, %edi
        movzbl  5(%esi), %ecx
        jmp     .Ldigits\@
.Lfield5\@:
        PAIR    2, %eax
        PAIR    0, %edx
        movl    %eax, %edi
        orl     %edx, %edi
        imull   $10000, %edx, %edx
        addl    %edx, %eax
        xorl    %edx, %edx
        movzbl  4(%esi), %ecx
        jmp     .Ldigits\@
.Lfield4\@:
        PAIR    1, %eax
        FIRST   %edx
        movl    %eax, %edi
        orl     %edx, %edi
        imull   $10000, %edx, %edx
        addl    %edx, %eax
        xorl    %edx, %edx
        movzbl  3(%esi), %ecx
        jmp     .Ldigits\@
.Lfield3\@:
        PAIR    0, %eax
        movl    %eax, %edi
        xorl    %edx, %edx
        movzbl  2(%esi), %ecx
        jmp     .Ldigits\@
.Lfield2\@:
        FIRST   %eax
        movl    %eax, %edi
        xorl    %edx, %edx
        movzbl  1(%esi), %ecx
        jmp     .Ldigits\@
.Lfield1\@:
        xorl    %eax, %eax
        xorl    %edx, %edx
        xorl    %edi, %edi
        movzbl  (%esi), %ecx
.Ldigits\@:
        movzwl  decimal_sign_bytes@GOTOFF(%ebx,%ecx,2), %ecx
        orl     %ecx, %edi
        testl   $0x8000, %edi
        jnz     .Lgeneral
        movl    %ecx, %edi
        andl    $0x0F, %edi
        shrl    $4, %ecx                // 1: negative
        leal    (%eax,%eax,4), %eax
        leal    (%edi,%eax,2), %eax     // the low limb: digits 1-8 times 10 and digit 0
.Ldecoded\@:
        .pushsection .rodata
        .p2align 2
.Lfields\@:
        .long   .Lfield1\@\()@GOTOFF, .Lfield2\@\()@GOTOFF, .Lfield3\@\()@GOTOFF, .Lfield4\@\()@GOTOFF
        .long   .Lfield5\@\()@GOTOFF, .Lfield6\@\()@GOTOFF, .Lfield7\@\()@GOTOFF
        .long   0                       // eight bytes: above
        .popsection
.endm

// LOAD: the operand of descriptor %eax and record (%edx): its value scaled by its shift in %eax
// (low limb) and %edx (high limb), and 1 in %ecx for a negative sign. Uses %esi and %edi. Not
// a packed operand of precision 15 at most with a shift of 0 to 9, not valid packed data, or
// 10^18 and up once scaled: to .Lgeneral. Laid out where it is used, with a copy of the
// decoding for a shifted operand: calls and returns would cost more here than the lines they
// save.
.macro  LOAD
        movl    %eax, %ecx
        andl    $0xC3, %ecx
        cmpl    $0x01, %ecx
        jne     .Lgeneral
        movl    (%edx), %esi            // the address word
        testl   $0x8000, %eax
        jz      1f
        addl    FRAME, %esi
1:      testl   $0x7F00, %eax
        jnz     .Lshift\@
        DECODE
        jmp     .Lloaded\@
.Lshift\@:
        movl    %eax, %edi
        shrl    $8, %edi
        andl    $0x7F, %edi             // the shift (a negative one is 0x40 and up)
        cmpl    $9, %edi
        ja      .Lgeneral
        pushl   %edi
        DECODE
        popl    %edi
        SCALE
.Lloaded\@:
.endm

        .text
        .globl  KVAPDBCD
        .type   KVAPDBCD, @function
        .globl  KVAPDMNP
        .type   KVAPDMNP, @function
        .hidden decimal_interpret
        .p2align 4
KVAPDMNP:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $LOCALS, %esp
        movl    $0, ENTRY
        movl    12(%ebp), %eax
        movl    8(%ebp), %esi
        jmp     .Lrun
        .p2align 4
KVAPDBCD:
        movl    (%esp), %eax            // the program: the return address
        pushl   %ebp
        movl    %ebp, %ecx              // the caller's frame base
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $LOCALS, %esp
        movl    %eax, %esi
        movl    %ecx, %eax
        movl    $1, ENTRY
.Lrun:
        movl    %eax, FRAME
        movl    %esi, PROGRAM
        testb   $0xF7, 1(%esi)          // the mode: the rounding bit alone
        jnz     .Lgeneral
        movzbl  (%esi), %eax
        leal    -0xC1(%eax), %ecx
        cmpl    $3, %ecx
        ja      1f
        leal    20(%esi), %edi          // three operands: the left one is operand 3
        movzwl  6(%esi), %eax
        leal    16(%esi), %edx
        jmp     2f
1:      leal    -0x81(%eax), %ecx
        cmpl    $3, %ecx
        ja      .Lgeneral
        leal    16(%esi), %edi          // two: the left one is operand 1, the target
        movzwl  2(%esi), %eax
        leal    8(%esi), %edx
2:      movl    %ecx, OPERATION
        movl    %edi, END
        cmpb    $0x21, (%edi)
        je      3f
        cmpb    $0x00, (%edi)
        jne     .Lgeneral
3:      call    4f
4:      popl    %ebx
        addl    $_GLOBAL_OFFSET_TABLE_ + (. - 4b), %ebx
        // The right operand (operand 2) first, then the left one, kept in %eax, %edx, %ecx:
        // the one a division waits for.
        pushl   %eax                    // the left operand's descriptor and record
        pushl   %edx
        movzwl  4(%esi), %eax
        leal    12(%esi), %edx
        LOAD
        movl    %eax, RIGHT_LOW
        movl    %edx, RIGHT_HIGH
        movl    %ecx, RIGHT_NEGATIVE
        popl    %edx
        popl    %eax
        LOAD
        movl    OPERATION, %esi
        cmpl    $2, %esi
        je      .Lmultiply
        ja      .Ldivide

        // Add, subtract: left plus right, the right operand's sign turned for a subtraction.
        movl    RIGHT_NEGATIVE, %edi
        xorl    %esi, %edi
        cmpl    %ecx, %edi
        jne     .Lopposite
        movl    %ecx, NEGATIVE          // the same signs: the magnitudes add
        addl    RIGHT_LOW, %eax
        addl    RIGHT_HIGH, %edx
        cmpl    $BILLION, %eax
        jb      1f
        subl    $BILLION, %eax
        incl    %edx
1:      cmpl    $BILLION, %edx
        jb      .Lstore
        jmp     .Lgeneral               // 10^18 or more
.Lopposite:
        // The larger magnitude less the smaller, with its sign; equal ones give +0.
        cmpl    RIGHT_HIGH, %edx
        jne     1f
        cmpl    RIGHT_LOW, %eax
1:      ja      2f
        jb      3f
        xorl    %eax, %eax
        xorl    %edx, %edx
        movl    %eax, NEGATIVE
        jmp     .Lstore
2:      movl    %ecx, NEGATIVE          // the left one is larger
        subl    RIGHT_HIGH, %edx
        subl    RIGHT_LOW, %eax
        jae     .Lstore
        addl    $BILLION, %eax
        decl    %edx
        jmp     .Lstore
3:      movl    %edi, NEGATIVE          // the right one
        movl    %eax, %esi
        movl    %edx, %edi
        movl    RIGHT_LOW, %eax
        movl    RIGHT_HIGH, %edx
        subl    %edi, %edx
        subl    %esi, %eax
        jae     .Lstore
        addl    $BILLION, %eax
        decl    %edx
        jmp     .Lstore

.Lmultiply:
        // A factor y below 10^9 times the other, x: x_low * y, then x_high * y and the carry.
        xorl    RIGHT_NEGATIVE, %ecx
        movl    %ecx, NEGATIVE
        cmpl    $0, RIGHT_HIGH
        jne     1f
        movl    RIGHT_LOW, %edi         // y: the right one
        movl    %edx, %ecx
        jmp     2f
1:      testl   %edx, %edx
        jnz     .Lgeneral               // both factors 10^9 or more
        movl    %eax, %edi              // y: the left one
        movl    RIGHT_LOW, %eax
        movl    RIGHT_HIGH, %ecx
2:      mull    %edi
        movl    $BILLION, %esi
        divl    %esi                    // the carry in %eax, the low limb in %edx
        movl    %eax, %esi
        movl    %ecx, %eax
        movl    %edx, %ecx
        mull    %edi
        addl    %esi, %eax
        adcl    $0, %edx
        jnz     .Lgeneral
        cmpl    $BILLION, %eax
        jae     .Lgeneral               // 10^18 or more
        movl    %eax, %edx
        movl    %ecx, %eax
        orl     %edx, %ecx
        jnz     .Lstore
        movl    %ecx, NEGATIVE          // a zero product is +0
        jmp     .Lstore

.Ldivide:
        // A divisor y below 2^32 and not zero; the quotient limb by limb: x_high / y, then
        // (its remainder * 10^9 + x_low) / y, below 10^9.
        xorl    RIGHT_NEGATIVE, %ecx
        movl    %ecx, NEGATIVE
        movl    %eax, %esi              // the dividend's limbs
        movl    %edx, %edi
        movl    RIGHT_HIGH, %eax
        movl    $BILLION, %ecx
        mull    %ecx
        addl    RIGHT_LOW, %eax
        adcl    $0, %edx
        jnz     .Lgeneral
        testl   %eax, %eax
        jz      .Lgeneral               // zero: the interpreter raises ZERODIVIDE
        xchgl   %eax, %edi              // y in %edi
        xorl    %edx, %edx
        divl    %edi
        movl    %eax, SCRATCH           // the high limb of the quotient
        movl    %edx, %eax
        mull    %ecx
        addl    %esi, %eax
        adcl    $0, %edx
        divl    %edi
        movl    SCRATCH, %edx
        movl    %eax, %esi
        orl     %edx, %esi
        jnz     .Lstore
        movl    %esi, NEGATIVE          // a zero quotient is +0

.Lstore:
        // The result in %eax (low limb) and %edx (high limb), its sign in NEGATIVE, into
        // operand 1: packed, precision 1 to 31, shift -9 to 9.
        movl    PROGRAM, %esi
        movzwl  2(%esi), %edi
        movl    %edi, %ecx
        andl    $0x83, %ecx
        cmpl    $0x01, %ecx
        jne     .Lgeneral
        testl   $0x7C, %edi
        jz      .Lgeneral
        movl    %edi, TARGET
        testl   $0x7F00, %edi
        jnz     .Lscaled

.Lcut:
        // %edi the target's descriptor. Significant digits beyond its precision p are lost:
        // the low p digits are kept, and a value cut to zero is +0. Below 10^18, precision 18
        // and up loses none.
        movl    %edi, %ecx
        shrl    $2, %ecx
        andl    $0x1F, %ecx
        cmpl    $18, %ecx
        jae     .Lsign
        cmpl    decimal_short_pow10@GOTOFF+4(%ebx,%ecx,8), %edx
        jne     1f
        cmpl    decimal_short_pow10@GOTOFF(%ebx,%ecx,8), %eax
1:      jae     .Llost
.Lsign: // The value of the run: the sign of the value stored.
        movl    %eax, %ecx
        orl     %edx, %ecx
        jz      1f
        movl    $1, %ecx
        subl    NEGATIVE, %ecx
        subl    NEGATIVE, %ecx          // 1 - 2 * negative
1:      movl    %ecx, VALUE

.Lwrite:
        // The nibbles: the sign, the low limb from nibble 1, the high limb from nibble 10;
        // words in %edi, %eax, %edx from the least significant. The high limb first, so that
        // the low one ends the work.
        movl    %eax, %edi              // the low limb, aside
        xorl    %eax, %eax
        testl   %edx, %edx
        jz      1f
        movl    %edx, %ecx
        xorl    %esi, %esi
        cmpl    $100000000, %ecx
        jae     2f
        PACK8
        jmp     3f
2:      PACK9
3:      movl    %eax, %edx
        shrl    $24, %edx
        shll    $8, %esi
        orl     %esi, %edx              // the third word
        shll    $8, %eax                // the high limb's part of the second
1:      movl    %edi, %ecx
        movl    %eax, %edi
        movl    %edx, SCRATCH
        PACK9
        movl    %eax, %edx
        shll    $4, %edx
        orl     $0x0C, %edx
        orl     NEGATIVE, %edx          // the first word: 0x0C, or 0x0D for a negative value
        shrl    $28, %eax
        shll    $4, %esi
        orl     %esi, %eax
        orl     %edi, %eax              // the second
        movl    %edx, %edi
        movl    SCRATCH, %edx
1:      // Into the p / 2 + 1 bytes of the target: whole words from the end, the bytes before
        // them in one word at the start.
        movl    PROGRAM, %esi
        movl    8(%esi), %esi
        movl    TARGET, %ecx
        testl   $0x8000, %ecx
        jz      1f
        addl    FRAME, %esi
1:      shrl    $3, %ecx
        andl    $0x0F, %ecx
        incl    %ecx
        cmpl    $8, %ecx
        jb      .Lshort
        bswap   %edi
        movl    %edi, -4(%esi,%ecx)
        movl    %eax, %edi
        bswap   %edi
        movl    %edi, -8(%esi,%ecx)
        subl    $8, %ecx
        jz      .Ldone
        cmpl    $4, %ecx
        jae     1f
        shll    $3, %ecx                // 9 to 11 bytes: the start from the second and third
        shrl    %cl, %eax
        negl    %ecx
        shll    %cl, %edx
        orl     %edx, %eax
        bswap   %eax
        movl    %eax, (%esi)
        jmp     .Ldone
1:      movl    %edx, %edi              // 12 to 16: the third word, then the start from it
        bswap   %edi
        movl    %edi, -4(%esi,%ecx)
        subl    $4, %ecx
        shll    $3, %ecx
        shrl    %cl, %edx               // zero when the whole start is zeros (16 bytes)
        cmpl    $32, %ecx
        jb      2f
        xorl    %edx, %edx
2:      bswap   %edx
        movl    %edx, (%esi)
        jmp     .Ldone
.Lshort:
        cmpl    $4, %ecx
        jb      1f
        bswap   %edi                    // 4 to 7 bytes: the first word, the start from it
        movl    %edi, -4(%esi,%ecx)     // and the second
        bswap   %edi
        subl    $4, %ecx
        jz      .Ldone
        shll    $3, %ecx
        shrl    %cl, %edi
        negl    %ecx
        shll    %cl, %eax
        orl     %edi, %eax
        bswap   %eax
        movl    %eax, (%esi)
        jmp     .Ldone
1:      movl    %edi, %eax              // 1 to 3 bytes
        movb    %al, -1(%esi,%ecx)
        decl    %ecx
        jz      .Ldone
        movb    %ah, -1(%esi,%ecx)
        decl    %ecx
        jz      .Ldone
        shrl    $16, %eax
        movb    %al, (%esi)

.Ldone:
        movl    VALUE, %eax
        movl    END, %ecx
        incl    %ecx                    // past the program
        cmpl    $0, ENTRY
        je      1f
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        popl    %edx                    // the return address: the program
        testl   %eax, %eax
        jmp     *%ecx
1:      movl    NEXT, %edx
        testl   %edx, %edx
        jz      2f
        movl    %ecx, (%edx)
2:      leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

.Lgeneral:
        // The interpreter takes the program: KVAPDMNP's with the arguments as they came.
        cmpl    $0, ENTRY
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        je      decimal_interpret
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp                // -4(%ebp): the address past the program
        andl    $-16, %esp
        subl    $4, %esp
        leal    -4(%ebp), %eax
        pushl   %eax                    // next
        pushl   0(%ebp)                 // the caller's frame base
        pushl   4(%ebp)                 // the program: the return address
        call    decimal_interpret
        movl    -4(%ebp), %ecx
        leave
        popl    %edx
        testl   %eax, %eax
        jmp     *%ecx

.Llost:
        // %ecx: the precision p, below 18. The value of the run is 2 under end code 0x21.
        cmpl    $9, %ecx
        jae     1f
        xorl    %edx, %edx
        divl    decimal_pow10@GOTOFF(%ebx,%ecx,4)
        movl    %edx, %eax
        xorl    %edx, %edx
        jmp     2f
1:      movl    %eax, %esi
        movl    %edx, %eax
        xorl    %edx, %edx
        divl    decimal_pow10@GOTOFF-36(%ebx,%ecx,4)
        movl    %esi, %eax
2:      movl    %eax, %esi
        orl     %edx, %esi
        jnz     1f
        movl    %esi, NEGATIVE          // cut to zero: +0
1:      movl    END, %esi
        cmpb    $0x21, (%esi)
        jne     .Lsign
        movl    $2, VALUE
        jmp     .Lwrite

.Lscaled:
        // %edi the target's descriptor, its shift s not zero.
        shrl    $8, %edi
        andl    $0x7F, %edi
        cmpl    $9, %edi
        jbe     .Ldrop
        subl    $0x80, %edi
        negl    %edi                    // scaled up by 10^-s
        cmpl    $9, %edi
        ja      .Lgeneral
        SCALE
        movl    TARGET, %edi
        jmp     .Lcut

.Ldrop:
        // s digits dropped: every position goes when the value is below 10^((s - 1) | 1),
        // and the value is +0 then unless rounded up.
        leal    -1(%edi), %ecx
        orl     $1, %ecx
        cmpl    decimal_short_pow10@GOTOFF+4(%ebx,%ecx,8), %edx
        jne     1f
        cmpl    decimal_short_pow10@GOTOFF(%ebx,%ecx,8), %eax
1:      sbbl    %ecx, %ecx
        movl    %ecx, SCRATCH2          // -1: every position dropped
        // The low limb / 10^s, and its remainder, which decides the rounding; the high limb
        // / 10^s, its remainder times 10^(9 - s) joining the low limb's quotient (10^9 is a
        // multiple of 10^s). Each division through its reciprocal (decimal_limb_divisors),
        // the low limb's first: the one a division's quotient waits for.
        movl    %edx, SCRATCH           // the high limb, aside
        movl    %eax, %esi
        movl    decimal_limb_divisors@GOTOFF+4(%ebx,%edi,8), %ecx
        mull    decimal_limb_divisors@GOTOFF(%ebx,%edi,8)
        shrl    %cl, %edx
        movl    %edx, %eax              // the low limb / 10^s
        imull   decimal_pow10@GOTOFF(%ebx,%edi,4), %edx
        subl    %edx, %esi              // its remainder
        pushl   %eax
        movl    SCRATCH, %eax
        mull    decimal_limb_divisors@GOTOFF(%ebx,%edi,8)
        shrl    %cl, %edx
        movl    %edx, SCRATCH3          // the high limb of the quotient
        movl    decimal_pow10@GOTOFF(%ebx,%edi,4), %ecx
        imull   %ecx, %edx
        negl    %edx
        addl    SCRATCH, %edx           // the high limb's remainder
        negl    %edi
        imull   decimal_pow10@GOTOFF+36(%ebx,%edi,4), %edx
        popl    %eax
        addl    %edx, %eax              // the low limb of the quotient
        movl    %esi, %edx              // the low limb's remainder
        movl    TARGET, %edi
        shrl    %ecx                    // 5 * 10^(s - 1): the digit dropped first is 5 or more
        cmpl    %ecx, %edx
        movl    SCRATCH3, %edx
        jb      1f
        movl    PROGRAM, %ecx
        testb   $0x08, 1(%ecx)
        jz      1f
        incl    %eax                    // rounded up
        cmpl    $BILLION, %eax
        jb      .Lcut
        xorl    %eax, %eax
        incl    %edx
        jmp     .Lcut
1:      cmpl    $0, SCRATCH2
        je      .Lcut
        movl    $0, NEGATIVE            // every position dropped: +0
        jmp     .Lcut

        .size   KVAPDBCD, . - KVAPDBCD
        .size   KVAPDMNP, . - KVAPDMNP

        .section .note.GNU-stack, "", @progbits
