// Routines laid as compiled code lays them: EBP frames, decimal programs right behind the call
// of KVAPDBCD with a jump around them (tests/kit/decimal.inc). Called from
// decimal_engine_test.cpp (cdecl).
#include "kit/decimal.inc"

        .macro  enter_frame
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $64, %esp               // locals from EBP-76 to EBP-13
        .endm

        .macro  leave_frame
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .endm

// Copies 8 bytes from (src) to dst.
        .macro  copy8 src, dst
        movl    0(\src), %eax
        movl    %eax, \dst
        movl    4(\src), %eax
        movl    %eax, 4+\dst
        .endm

// The 8-byte operands at the argument pointers at EBP+ia and EBP+ib into the frame copies A
// (EBP-32) and B (EBP-24).
        .macro  frame_in ia, ib
        movl    \ia(%ebp), %esi
        copy8   %esi, -32(%ebp)
        movl    \ib(%ebp), %esi
        copy8   %esi, -24(%ebp)
        .endm

// The frame copy A back to the argument pointer at EBP+ia; keeps EAX.
        .macro  frame_out ia
        movl    %eax, %ebx
        movl    \ia(%ebp), %edi
        leal    -32(%ebp), %esi
        copy8   %esi, 0(%edi)
        movl    %ebx, %eax
        .endm

// The flags as they stand to the pointer argument at EBP+iflags.
        .macro  store_flags iflags
        pushfl
        popl    %ecx
        movl    \iflags(%ebp), %edx
        movl    %ecx, (%edx)
        .endm

        .text

// int32_t dec_fx_frame_add(uint8_t a[8], const uint8_t b[8], uint32_t* eflags)
// A := A + B on FIXED DECIMAL (15) copies in the frame (EBP-32 and EBP-24); end code 0x21.
        .globl  dec_fx_frame_add
dec_fx_frame_add:
        enter_frame
        frame_in 8, 12
        dec_call
        dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 1)
        dec_plain -32
        dec_plain -24
        dec_end_loss
        store_flags 16
        frame_out 8
        leave_frame

// int32_t dec_fx_frame_compare(const uint8_t a[8], const uint8_t b[8], uint32_t* eflags)
// Compares frame copies of A and B: -1 when A > B, 0 when equal, 1 when A < B.
        .globl  dec_fx_frame_compare
dec_fx_frame_compare:
        enter_frame
        frame_in 8, 12
        dec_call
        dec_2   DEC_COMPARE, 0, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 1)
        dec_plain -32
        dec_plain -24
        dec_end
        store_flags 16
        leave_frame

// int32_t dec_fx_absolute(void)
// Z := X * Y (X packed 5, Y zoned 4); Z := Z + B (B FIXED BINARY (31)); sign flags of Z into
// the three flag bytes. All operands at absolute addresses in the static area that the test maps
// at DEC_ABS_AREA, so the program's address words need no relocation.
        .set    DEC_ABS_AREA, 0x0F000000
        .set    dec_abs_x, DEC_ABS_AREA         // packed 5
        .set    dec_abs_y, DEC_ABS_AREA + 4     // zoned 4
        .set    dec_abs_b, DEC_ABS_AREA + 8     // FIXED BINARY (31)
        .set    dec_abs_z, DEC_ABS_AREA + 12    // packed 9
        .set    dec_abs_flags, DEC_ABS_AREA + 20
        .globl  dec_fx_absolute
dec_fx_absolute:
        enter_frame
        dec_call
        dec_3   DEC_MUL3, 0, DEC_DESC(DEC_PACKED, 9, 0, 0), DEC_DESC(DEC_ZONED, 4, 0, 0), DEC_DESC(DEC_PACKED, 5, 0, 0)
        dec_plain dec_abs_z
        dec_plain dec_abs_y
        dec_plain dec_abs_x
        dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 9, 0, 0), DEC_DESC(DEC_BINARY, 9, 0, 0)
        dec_plain dec_abs_z
        dec_plain dec_abs_b
        dec_sign_flags 1, 2, 3, dec_abs_flags-1
        dec_end
        leave_frame

// int32_t dec_fx_pointer_add(uint8_t* a, const uint8_t* b)
// *a := *a + *b (packed 5), both reached through the argument words at EBP+8 and EBP+12.
        .globl  dec_fx_pointer_add
dec_fx_pointer_add:
        enter_frame
        dec_call
        dec_2   DEC_ADD2, DEC_I1|DEC_I2, DEC_DESC(DEC_PACKED, 5, 0, 1), DEC_DESC(DEC_PACKED, 5, 0, 1)
        dec_plain 8
        dec_plain 12
        dec_end_loss
        leave_frame

// int32_t dec_fx_pointer_divide(uint8_t* q, const uint8_t* a, const uint8_t* b, uint8_t* rem,
//                               uint8_t* mod)
// q := a / b, rem := remainder, mod := modulus, all packed 7 through pointers; the value is the
// sign of the modulus.
        .globl  dec_fx_pointer_divide
dec_fx_pointer_divide:
        enter_frame
        dec_call
        dec_3   DEC_DIV3, DEC_I1|DEC_I2|DEC_I3, DEC_DESC(DEC_PACKED, 7, 0, 1), DEC_DESC(DEC_PACKED, 7, 0, 1), DEC_DESC(DEC_PACKED, 7, 0, 1)
        dec_plain 8
        dec_plain 16
        dec_plain 12
        dec_1   DEC_REM, DEC_I1, DEC_DESC(DEC_PACKED, 7, 0, 1)
        dec_plain 20
        dec_1   DEC_MOD, DEC_I1, DEC_DESC(DEC_PACKED, 7, 0, 1)
        dec_plain 24
        dec_end
        leave_frame

// int32_t dec_fx_subscript_block(uint8_t* array, int32_t i, uint8_t* out)
// out := array(i); array(i) := array(i) + 1, for an array of ten packed 5 elements with lower
// bound 1 (not stored), checked, reached through a bounds block in the frame (EBP-24: base,
// EBP-20: upper bound 10); the FIXED BINARY (31) subscript is the argument at EBP+12.
        .globl  dec_fx_subscript_block
dec_fx_subscript_block:
        enter_frame
        movl    8(%ebp), %eax
        movl    %eax, -24(%ebp)
        movl    $10, -20(%ebp)
        dec_call
        dec_2   DEC_MOVE, DEC_I1|DEC_X2|DEC_I2, DEC_DESC(DEC_PACKED, 5, 0, 1), DEC_DESC(DEC_PACKED, 5, 0, 1)
        dec_plain 16
        dec_indexed_indirect DEC_DESC(DEC_BINARY, 9, 0, 1), 0, DEC_LOWER_ONE|DEC_CHECK, 12, -24
        dec_1   DEC_INC1, DEC_X1|DEC_I1, DEC_DESC(DEC_PACKED, 5, 0, 1)
        dec_indexed_indirect DEC_DESC(DEC_BINARY, 9, 0, 1), 0, DEC_LOWER_ONE|DEC_CHECK, 12, -24
        dec_end
        leave_frame

// int32_t dec_fx_subscript_frame(const uint8_t* source, const uint8_t* subscript, uint8_t* out)
// out := array(subscript) for a copy in the frame (EBP-48) of ten packed 5 elements with the
// bounds 3 to 12 stored in the record, checked; the subscript is packed 3, reached through the
// pointer argument at EBP+12.
        .globl  dec_fx_subscript_frame
dec_fx_subscript_frame:
        enter_frame
        movl    8(%ebp), %esi
        leal    -48(%ebp), %edi
        movl    $30, %ecx
        cld
        rep movsb
        dec_call
        dec_2   DEC_MOVE, DEC_I1|DEC_X2, DEC_DESC(DEC_PACKED, 5, 0, 1), DEC_DESC(DEC_PACKED, 5, 0, 1)
        dec_plain 16
        dec_indexed DEC_DESC(DEC_PACKED, 3, 0, 1), DEC_SUBSCRIPT_POINTER, DEC_CHECK, 12, -48, 12, 3
        dec_end
        leave_frame

// int32_t dec_fx_overflow(uint8_t* target, const uint8_t* source, const uint8_t* mask)
// Loads the status mask from *mask, then target (packed 3) := source (packed 5); end code 0x21.
        .globl  dec_fx_overflow
dec_fx_overflow:
        enter_frame
        dec_call
        dec_1   DEC_SET_MASK, DEC_I1, DEC_DESC(DEC_PACKED, 1, 0, 1)
        dec_plain 16
        dec_2   DEC_MOVE, DEC_I1|DEC_I2, DEC_DESC(DEC_PACKED, 3, 0, 1), DEC_DESC(DEC_PACKED, 5, 0, 1)
        dec_plain 8
        dec_plain 12
        dec_end_loss
        leave_frame

// int32_t dec_fx_unknown_opcode(void): a program whose only instruction is the opcode 0x8A.
        .globl  dec_fx_unknown_opcode
dec_fx_unknown_opcode:
        enter_frame
        dec_call
        .byte   0x8A
        dec_end
        movl    $77, %eax
        leave_frame

// int32_t dec_fx_laid_out(uint8_t a[8], const uint8_t b[8], uint32_t registers[3])
// A := A - B on FIXED DECIMAL (15) frame copies, the call laid out by hand as compiled code lays
// it: the program's address pushed, the call, a jump around the program that lies behind it,
// the argument popped; then a branch on the flags the entry left: 10 when the value is zero,
// 20 when it is negative, 30 when it is positive. EBX, ESI and EDI hold marks across the call;
// registers gets what they hold after it.
        .globl  dec_fx_laid_out
dec_fx_laid_out:
        enter_frame
        frame_in 8, 12
        movl    $0x11111111, %ebx
        movl    $0x22222222, %esi
        movl    $0x33333333, %edi
        pushl   $1f
        call    KVAPDBCD
        jmp     2f
1:      .byte   0x82, 0                 // subtract, mode 0
        .short  DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 1), 0
        .long   -32, -24
        .byte   0x00
2:      leal    4(%esp), %esp
        je      3f
        jl      4f
        movl    $30, %eax
        jmp     5f
3:      movl    $10, %eax
        jmp     5f
4:      movl    $20, %eax
5:      movl    16(%ebp), %edx
        movl    %ebx, 0(%edx)
        movl    %esi, 4(%edx)
        movl    %edi, 8(%edx)
        frame_out 8
        leave_frame

// int32_t dec_fx_elsewhere(int32_t (*entry)(const uint8_t*), const uint8_t* program,
//                          uint8_t a[8], const uint8_t b[8], uint32_t* eflags)
// Runs the program at program, wherever it lies, through entry (KVAPDBCD or KVAPDMNP), on frame
// copies of A (EBP-32) and B (EBP-24), packed 15; A is copied back and the flags after the call
// stored at eflags.
        .globl  dec_fx_elsewhere
dec_fx_elsewhere:
        enter_frame
        frame_in 16, 20
        pushl   12(%ebp)
        call    *8(%ebp)
        leal    4(%esp), %esp
        store_flags 24
        frame_out 16
        leave_frame

        .section .note.GNU-stack, "", @progbits
