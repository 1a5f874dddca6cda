// The decimal side of decimal_bench: one compiled-code routine that runs the mix of
// decimal_mix.cob over rows of fields, one KVAPDBCD call per operation, as compiled code would
// for fields reached through pointers (the operands are indirect through frame cells).
//
// void bench_decimal_mix(uint32_t passes, uint8_t* rows, uint32_t count, uint32_t mask)
// Each pass runs every class whose bit (1 << (class - 1)) is in mask over every row of 257
// bytes, in the order and with the fields of decimal_mix.cob (offsets below).
#include "kit/decimal.inc"

#define ROW_BYTES 257
#define P(precision, shift) DEC_DESC(DEC_PACKED, precision, shift, 1)

// Cells of the operands' addresses in the frame.
#define CELL_A  -16
#define CELL_B  -20
#define CELL_R  -24
#define MASK    20(%ebp)

// The addresses of the fields at offa and offb of the row at %esi into the cells A and B, when
// the class bit is in the mask (else to .Lskip of the calling macro, label).
        .macro  cells bit, offa, offb, skip
        testl   $\bit, MASK
        jz      \skip
        leal    \offa(%esi), %eax
        movl    %eax, CELL_A(%ebp)
        leal    \offb(%esi), %eax
        movl    %eax, CELL_B(%ebp)
        .endm

// R := A (op) B for class bit: the operands' addresses into the cells, then the program
// (operand 1 the result, operand 2 the right operand B, operand 3 the left one A).
        .macro  three bit, opcode, mode, pr, sr, offr, pb, sb, offb, pa, sa, offa
        cells   \bit, \offa, \offb, .Lskip\@
        leal    \offr(%esi), %eax
        movl    %eax, CELL_R(%ebp)
        dec_call
        dec_3   \opcode, DEC_I1|DEC_I2|DEC_I3|\mode, P(\pr, \sr), P(\pb, 0 + \sb), P(\pa, 0 + \sa)
        dec_plain CELL_R
        dec_plain CELL_B
        dec_plain CELL_A
        dec_end
.Lskip\@:
        .endm

// The order of A and B of precision p into the flag byte: 'G' when A > B, 'E' when equal, 'L'
// when A < B.
        .macro  compare bit, p, offa, offb, offf
        cells   \bit, \offa, \offb, .Lskip\@
        dec_call
        dec_2   DEC_COMPARE, DEC_I1|DEC_I2, P(\p, 0), P(\p, 0)
        dec_plain CELL_A
        dec_plain CELL_B
        dec_end
        je      .Lequal\@
        jl      .Lgreater\@
        movb    $'L', \offf(%esi)
        jmp     .Lskip\@
.Lequal\@:
        movb    $'E', \offf(%esi)
        jmp     .Lskip\@
.Lgreater\@:
        movb    $'G', \offf(%esi)
.Lskip\@:
        .endm

        .text
        .globl  bench_decimal_mix
        .type   bench_decimal_mix, @function
bench_decimal_mix:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $16, %esp
        movl    8(%ebp), %ebx
1:      testl   %ebx, %ebx
        jz      4f
        movl    12(%ebp), %esi
        movl    16(%ebp), %edi
2:      testl   %edi, %edi
        jz      3f
        //      bit  opcode     mode       R          B           A
        three   1,   DEC_ADD3,  0,         10, 0, 10, 9, 0, 5,    9, 0, 0        // short add
        three   2,   DEC_SUB3,  0,         28, 0, 44, 27, 0, 30,  27, 0, 16      // long subtract
        three   4,   DEC_MUL3,  0,         12, 0, 66, 5, 0, 63,   7, 0, 59       // short multiply
        three   8,   DEC_MUL3,  0,         22, 0, 85, 11, 0, 79,  11, 0, 73      // 11-digit factors
        three   16,  DEC_MUL3,  0,         28, 0, 112, 13, 0, 105, 15, 0, 97     // long multiply
        three   32,  DEC_DIV3,  DEC_ROUND, 9, 1, 135, 5, 0, 132,  9, 3, 127      // short divide
        three   64,  DEC_DIV3,  DEC_ROUND, 13, 1, 157, 13, 0, 150, 19, 5, 140    // wide divisor
        three   128, DEC_DIV3,  DEC_ROUND, 23, 1, 180, 7, 0, 176, 23, 3, 164     // long divide
        compare 256, 13, 192, 199, 206                                          // short compare
        compare 512, 27, 207, 221, 235                                          // long compare
        three   1024, DEC_ADD3, 0,         18, 0, 247, 3, 2, 245, 17, 0, 236     // scales differ
        addl    $ROW_BYTES, %esi
        decl    %edi
        jmp     2b
3:      decl    %ebx
        jmp     1b
4:      leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   bench_decimal_mix, . - bench_decimal_mix

        .section .note.GNU-stack, "", @progbits
