// The decimal side of decimal_bench: one compiled-code routine that runs the mix n times on
// frame copies of its fields, one KVAPDBCD call per operation, as compiled code would.
//
// void bench_decimal_mix(uint32_t n, uint8_t* fields)
// fields: A packed 15 (scale 2) at 0, C packed 15 (2) at 8, G packed 15 (2) at 16,
//         D packed 21 (4) at 24, E packed 15 (2) at 36; 44 bytes.
//   G := A + C;  D := A * C;  E := A / C rounded (A loaded with shift 3, E stored with shift 1).
#include "kit/decimal.inc"

#define P15(shift) DEC_DESC(DEC_PACKED, 15, shift, 1)
#define P21 DEC_DESC(DEC_PACKED, 21, 0, 1)

        .text
        .globl  bench_decimal_mix
        .type   bench_decimal_mix, @function
bench_decimal_mix:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $52, %esp               // fields at EBP-64 .. EBP-21
        movl    12(%ebp), %esi
        leal    -64(%ebp), %edi
        movl    $44, %ecx
        cld
        rep movsb
        movl    8(%ebp), %ebx
1:      testl   %ebx, %ebx
        jz      2f
        dec_call
        dec_3   DEC_ADD3, 0, P15(0), P15(0), P15(0)
        dec_plain -48                   // G
        dec_plain -56                   // C
        dec_plain -64                   // A
        dec_end
        dec_call
        dec_3   DEC_MUL3, 0, P21, P15(0), P15(0)
        dec_plain -40                   // D
        dec_plain -56
        dec_plain -64
        dec_end
        dec_call
        dec_3   DEC_DIV3, DEC_ROUND, P15(1), P15(0), P15(3)
        dec_plain -28                   // E
        dec_plain -56
        dec_plain -64
        dec_end
        decl    %ebx
        jmp     1b
2:      leal    -64(%ebp), %esi
        movl    12(%ebp), %edi
        movl    $44, %ecx
        rep movsb
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   bench_decimal_mix, . - bench_decimal_mix

        .section .note.GNU-stack, "", @progbits
