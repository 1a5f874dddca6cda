// The entries of the decimal engine and its binary path.
//
// KVAPDBCD: the entry of compiled code. Its single argument, on the stack, is the address of a
// decimal program; the caller pops it (cdecl). Compiled code lays the program right behind the
// call and jumps around it, but the program may lie anywhere:
//
//         pushl   $1f                  the program's address
//         call    KVAPDBCD
//         jmp     2f                   around the program
//   1:    .byte   ...program...        (ends with its end code 0x00 or 0x21)
//   2:    leal    4(%esp), %esp        pops the argument and keeps the flags
//         je / jl / jg ...
//
// Frame-relative operands are addressed from the caller's frame base (EBP as it stands at the
// call). The entry returns to its caller with the program's value in EAX and the zero and sign
// flags set from it (test), so the caller branches on the value directly. EBX, ESI, EDI and
// EBP are preserved; ECX, EDX, the other flags and XMM0-XMM6 are not.
//
// KVAPDMNP: the same entry for the library's own programs, with the same argument and result.
//
// The binary path: most instructions are an add, subtract, multiply, divide, compare or move on
// plain packed operands of up to 31 digits. Such an instruction runs here, on magnitudes in limbs
// of eight digits (base 10^8, the least significant first) with the same rules of signs, scaling,
// rounding, truncation and digit loss as the packed path; adds and subtracts into a target of
// shift 0, and compares, run on the packed digits themselves, eight to a word. Anything else
// (other opcodes, indexed operands, other kinds, longer operands, shifts outside -7..7 for the
// target and 0..7 for the operands, a target of precision 0, invalid data, a zero divisor) is
// left before anything is written, and the rest of the program runs with the packed path's work
// buffers (decimal_resume, decimal_program.cpp). decimal_binary_step is the same step for the
// program loop of C++ (decimal_run).
//
// An instruction is decoded once: operation (a table on the opcode), descriptors and addresses;
// with SSSE3, adds, subtracts, multiplies, divides and compares read both operands in the same
// piece straight into the lanes of their limbs or words (.Lvector_step), two short ones into
// one register (vector_pair).
// Packed digits convert to a limb eight at a time: one big-endian word of nibbles, shifted by the
// sign nibble, whose digit pairs, quadruples and halves fold in three steps; a limb goes back as
// two quadruples of a table of the packed forms of 0-9999. Where the processor has SSSE3 (asked
// with CPUID at the first run, decimal_binary_path.cpp, and kept in the run), a field is read
// whole into a vector register and converts to all its limbs or words at once (scaled by the
// operand's shift in the register while its digits with the shift fit it), and a result's
// limbs go back to packed digits all at once (.Lload_vector, .Lwrite_vector); both ways read
// and write only the field's own bytes. The store checks a result of four limbs or fewer against
// the target's precision in the same register, every limb against its bound at once
// (decimal_loss_bounds), on its way to that write. Products add their limb products
// column by column in 64 bits and split each column at 10^8 by one divl (its high word lies
// below 10^8, so the quotient fits a word); a divisor below 2^32
// divides limb by limb. With SSSE3 (and so SSE2), a dividend of up to three limbs by a divisor
// of two divides here by a double-precision estimate of the quotient made exact in 64-bit
// integers (.Ldivide_estimate); every other longer divisor goes to decimal_long_divide
// (decimal_binary_path.cpp: a dividend of two or three limbs by a divisor of two in binary
// words, the others by Knuth's algorithm D on limbs). A division into a target of shift s that
// ends its program divides by the divisor times 10^s at once where the product stays within the
// division's reach (.Lscaled_divide, .Lscaled_estimate), rounding from the remainder, instead of
// scaling the quotient in the store. With SSSE3, sums of packed digits of up to four words run
// in one register, and are checked against the target's precision and cut to it there
// (.Ldigits_add_vector); compares, and the sums' choice of the larger magnitude, take the words
// of the reads in one piece from the registers (.Lcompare_lanes, .Ldigits_add_lanes).
//
// The code keeps a standard frame (EBP), so that a fault on an operand's address finds the
// chain of frames as it expects.

        .set    BASE, 100000000
        .set    RECIPROCAL, 2882303762          // ceil(2^58 / 10^8)

// The run (struct Light, decimal_run.h, which checks these offsets).
        .set    RUN_FRAME, 0
        .set    RUN_STATUS, 4
        .set    RUN_VECTOR, 5
        .set    RUN_SIGN, 8
        .set    RUN_PENDING, 12
        .set    RUN_REM_NEGATIVE, 13
        .set    RUN_DIV_NEGATIVE, 14
        .set    RUN_REMAINDER, 16       // Magnitude: count, then the limbs
        .set    RUN_DIVISOR, 104

// Operations (the table below).
        .set    OP_ADD, 1
        .set    OP_SUB, 2
        .set    OP_MUL, 3
        .set    OP_DIV, 4
        .set    OP_CMP, 5
        .set    OP_MOVE, 6
        .set    OP_THREE, 0x10
        .set    OP_DIGITS_UNSHIFTED, 0x20       // on packed digits into a target of shift 0
        .set    OP_DIGITS, 0x40                 // on packed digits
        .set    OP_VECTOR, 0x80                 // read in one piece with SSSE3 (.Lvector_step)

// The step's frame, below the saved EBX, ESI and EDI.
        .set    GOT, -16                // the global offset table, base of the tables
        .set    OPER, -20
        .set    MODE, -24
        .set    TARGET, -28             // operand 1's address
        .set    NEXT, -32               // the next instruction
        .set    LNEG, -36               // signs: 1 negative
        .set    RNEG, -40
        .set    LN, -44                 // limbs held by each value
        .set    RN, -48
        .set    VN, -52                 // of the value to store
        .set    VNEG, -56
        .set    T1, -60                 // scratch
        .set    T2, -64
        .set    T3, -68
        .set    T4, -72
        .set    T5, -76
        .set    REMN, -80
        .set    DIGITS, -84             // not 0: the values are packed digits, not limbs
        .set    VPTR, -88               // the words of a packed result
        .set    PC, -92                 // the instruction
        .set    RUNP, -96               // the run
        .set    FLAGS, -100             // bit 0: in an entry's loop over the program; bit 1: its
                                        // run not laid yet (lay_run); bit 7: SSSE3
        .set    SCALED, -104            // a division by D * 10^s at once: the row of s - 1, else -1
        .set    FRAMEV, -108            // the frame base of frame-relative operands
        .set    DIVN, -112              // the right operand's own limbs, where a division's
                                        // search for its divisor's top limb starts
        .set    LEFT, -192              // 20 limbs each
        .set    RIGHT, -272
        .set    VALUE, -368             // 24 limbs: a product and a rounding or scaling
        .set    REM, -448               // 20 limbs
        .set    FRAME_BYTES, 452        // below the saved registers; a call from here is 16-byte aligned
        .set    RUN, -640               // an entry's own run, below the step's frame
        .set    ENTRY_FRAME_BYTES, 628

// Reciprocals, for n / 10^k with k from 1 to 8 and n below 2^28 (every limb): the high word of
// n * factor shifted right by shift, factor = ceil(2^(28 + l) / 10^k) with 2^l the power of two
// at or above 10^k. A row: factor, shift, 10^k, 10^(8 - k).
        .section .rodata
        .p2align 4
        .type   decimal_powers, @object
decimal_powers:
        .long   0, 0, 1, 100000000
        .long   0x1999999a, 0, 10, 10000000
        .long   0x147ae148, 3, 100, 1000000
        .long   0x10624dd3, 6, 1000, 100000
        .long   0x1a36e2ec, 10, 10000, 10000
        .long   0x14f8b589, 13, 100000, 1000
        .long   0x10c6f7a1, 16, 1000000, 100
        .long   0x1ad7f29b, 20, 10000000, 10
        .long   0x15798ee3, 23, 100000000, 1
        .size   decimal_powers, . - decimal_powers
        .set    POW_FACTOR, 0
        .set    POW_SHIFT, 4
        .set    POW_TEN, 8
        .set    POW_REST, 12

// The vector loads' constants. For a field of b bytes (4 to 16), row b - 1 of the turns: the
// field's last h bytes and then its first h (h is 4 below 8 bytes, else 8) turned round into
// the field's b bytes from the last, zeros above (a comparison is -1 when true); the quad turns
// the same for 4 to 8 bytes with h 4 (the last 4 and the first 4 cover 8 bytes too); the sign
// nibble cleared; the low nibble of each byte; nines; the factors of digit pairs and of
// quadruples; the signs of a field's last byte (0 positive, 1 negative, 2 not a sign).
        .macro  turn_row b, h
        .set    j, 0
        .rept   16
        .byte   -(j < \h) * (\h - 1 - j) - ((j >= \h) & (j < \b)) * (\h + \b - 1 - j) - (j >= \b) * 0x80
        .set    j, j + 1
        .endr
        .endm
        .p2align 4
decimal_turns:
        .set    b, 1
        .rept   16
        .if     b < 4
        .fill   16, 1, 0x80
        .else
        .set    h, 4 + 4 * (b >= 8) * -1
        turn_row b, h
        .endif
        .set    b, b + 1
        .endr
decimal_quad_turns:                             // rows 4 to 8 bytes: the base is row 4
        .set    b, 4
        .rept   5
        turn_row b, 4
        .set    b, b + 1
        .endr
decimal_no_sign:
        .byte   0xF0
        .fill   15, 1, 0xFF
decimal_pair_no_sign:
        .byte   0xF0
        .fill   7, 1, 0xFF
        .byte   0xF0
        .fill   7, 1, 0xFF
decimal_nibbles:
        .fill   16, 1, 0x0F
decimal_nines:
        .fill   16, 1, 9
decimal_hundreds:
        .rept   8
        .byte   1, 100
        .endr
decimal_ten_thousands:
        .rept   4
        .short  1, 10000
        .endr
decimal_write_turns:
        .set    b, 1
        .rept   16
        .set    j, 0
        .rept   16
        .byte   -(j < b) * (b - 1 - j) - (j >= b) * 0x80
        .set    j, j + 1
        .endr
        .set    b, b + 1
        .endr
decimal_last_turn:
        .byte   7, 6, 5, 4, 3, 2, 1, 0, 3, 2, 1, 0, 0x80, 0x80, 0x80, 0x80
decimal_lanes:
        .long   -1, 0, 0, 0
        .long   -1, -1, 0, 0
        .long   -1, -1, -1, 0
        .long   -1, -1, -1, -1
decimal_by_ten_thousand:
        .long   0xD1B71759, 0xD1B71759, 0xD1B71759, 0xD1B71759
decimal_ten_thousand_words:
        .rept   4
        .short  10000, 0
        .endr
decimal_by_hundred:
        .fill   8, 2, 5243
decimal_by_ten:
        .fill   8, 2, 6554
decimal_six_words:
        .fill   8, 2, 6
// The sum of packed digits in a register: 6 for every nibble, the complement of the other word
// (nines, and one more on the first digit), the top bit of every nibble (where the carry-out
// vector shows a nibble's carry out).
decimal_sixes:
        .fill   16, 1, 0x66
decimal_complement:
        .long   0x999999A0, 0x99999999, 0x99999999, 0x99999999
decimal_carry_outs:
        .fill   16, 1, 0x88
// A field's last byte to the sign of its low nibble.
decimal_signs:
        .set    q, 0
        .rept   256
        .byte   (((q & 15) < 10) & 2) | ((((q & 15) == 11) | ((q & 15) == 13)) & 1)
        .set    q, q + 1
        .endr
// Row p (0 to 31): the nibbles 0 to p of 32, those of the sign and of the low p digits.
        .p2align 4
decimal_digit_masks:
        .set    p, 0
        .rept   32
        .set    j, 0
        .rept   16
        .byte   (((2 * j) <= p) & 0x0F) | (((2 * j + 1) <= p) & 0xF0)
        .set    j, j + 1
        .endr
        .set    p, p + 1
        .endr
// Row p (0 to 31): the largest value of each limb that loses no digit of a target of p digits:
// 10^(p mod 8) - 1 for limb p / 8, 0 above it, and below it more than any limb holds.
        .p2align 4
decimal_loss_bounds:
        .set    p, 0
        .rept   32
        .set    bound, 1
        .rept   p % 8
        .set    bound, bound * 10
        .endr
        .set    j, 0
        .rept   4
        .long   -(j < p / 8) * 0x7FFFFFFF - (j == p / 8) * (bound - 1)   // a comparison is -1 when true
        .set    j, j + 1
        .endr
        .set    p, p + 1
        .endr
// The doubles of the division's estimate: 10^8, 10^16 (both exact), 1/2 and 2^52.
        .p2align 3
decimal_double_base:
        .double 1.0e8
decimal_double_base2:
        .double 1.0e16
decimal_double_half:
        .double 0.5
decimal_double_two52:
        .double 4503599627370496.0

// What the step does with each opcode (0 not its own), whether on packed digits, and whether
// its operands are read in one piece with SSSE3.
        .type   decimal_operations, @object
decimal_operations:
        .fill   0x81, 1, 0
        .byte   OP_ADD | OP_DIGITS_UNSHIFTED | OP_VECTOR, OP_SUB | OP_DIGITS_UNSHIFTED | OP_VECTOR
        .byte   OP_MUL | OP_VECTOR, OP_DIV | OP_VECTOR
        .byte   OP_CMP | OP_DIGITS | OP_VECTOR, 0, 0, OP_MOVE               // 0x81-0x88
        .fill   0xC1 - 0x89, 1, 0
        .byte   OP_ADD | OP_THREE | OP_DIGITS_UNSHIFTED | OP_VECTOR
        .byte   OP_SUB | OP_THREE | OP_DIGITS_UNSHIFTED | OP_VECTOR
        .byte   OP_MUL | OP_THREE | OP_VECTOR, OP_DIV | OP_THREE | OP_VECTOR
        .fill   256 - 0xC5, 1, 0
        .size   decimal_operations, . - decimal_operations

// 0-9999 to its four packed digits.
        .p2align 4
        .type   decimal_quadruples, @object
decimal_quadruples:
        .set    q, 0
        .rept   10000
        .short  ((q / 1000) << 12) | (((q / 100) % 10) << 8) | (((q / 10) % 10) << 4) | (q % 10)
        .set    q, q + 1
        .endr
        .size   decimal_quadruples, . - decimal_quadruples

        .text

// Jumps to reject when a nibble of the word in reg is above 9 (clobbers EBX): adding 6 to every
// nibble carries out of a nibble only from one above 9, and out of the word only from its top
// nibble.
        .macro  check_digits reg, reject
        movl    \reg, %ebx
        addl    $0x66666666, %ebx
        jc      \reject
        xorl    \reg, %ebx
        xorl    $0x66666666, %ebx
        testl   $0x11111110, %ebx
        jnz     \reject
        .endm

// EDX not zero unless every lane of XMM0 is, and the flags from it (XMM1): the value's sign for
// .Lfinish_sign, which the vector writes reach with EDX as it is.
        .macro  vector_nonzero
        pxor    %xmm1, %xmm1
        pcmpeqd %xmm0, %xmm1
        pmovmskb %xmm1, %edx
        xorl    $0xFFFF, %edx
        .endm

// Starts the read of a packed field (descriptor in EAX, field at EDX, limbs or words to EDI):
// the descriptor into T1 and EDI into T2, the field's bytes into ECX, its last word (all of it
// when shorter than four bytes) into EAX as a big-endian value, and into ESI the end of what
// is still to read. Clobbers EBX.
        .macro  first_word
        movl    %eax, T1(%ebp)
        movl    %edi, T2(%ebp)
        shrl    $3, %eax
        andl    $0x0F, %eax                     // p / 2
        leal    1(%eax), %ecx                   // bytes
        leal    (%edx,%ecx), %esi               // the field's end
        cmpl    $4, %ecx
        jb      1f
        movl    -4(%esi), %eax
        bswap   %eax
        subl    $4, %esi
        jmp     3f
1:      movzbl  -1(%esi), %eax
        cmpl    $1, %ecx
        je      2f
        movzbl  -2(%esi), %ebx
        shll    $8, %ebx
        orl     %ebx, %eax
        cmpl    $2, %ecx
        je      2f
        movzbl  (%edx), %ebx
        shll    $16, %ebx
        orl     %ebx, %eax
2:      movl    %edx, %esi
3:
        .endm

// The low ECX bytes (1 to 3) of EAX, as a big-endian value, into the bytes before the cursor.
        .macro  head_bytes cursor
        movb    %al, -1(\cursor)
        cmpl    $1, %ecx
        je      1f
        movb    %ah, -2(\cursor)
        cmpl    $2, %ecx
        je      1f
        shrl    $16, %eax
        movb    %al, -3(\cursor)
1:
        .endm

// The OR of the count limbs (or words) at where, an operand indexed by ESI, into acc
// (clobbers ESI).
        .macro  or_limbs count, where, acc
        movl    \count, %esi
        xorl    \acc, \acc
1:      decl    %esi
        js      2f
        orl     \where, \acc
        jmp     1b
2:
        .endm

// With ECX words or more in the field (else to 1f): the whole word at from(%esi), checked,
// into to(%edi). Clobbers EAX, EBX.
        .macro  whole_word words, from, to
        cmpl    $\words, %ecx
        jb      1f
        movl    \from(%esi), %eax
        bswap   %eax
        check_digits %eax, .Lload_reject
        movl    %eax, \to(%edi)
        .endm

// The digit positions of the operand whose descriptor is in T1, with its shift (0 to 7), into
// reg.
        .macro  digits_with_shift reg
        movl    T1(%ebp), \reg
        shrl    $2, \reg
        andl    $0x1F, \reg
        orl     $1, \reg
        movzbl  T1+1(%ebp), %ebx
        andl    $7, %ebx
        addl    %ebx, \reg
        .endm

// The sign nibble of EAX into T3 (1 negative: 0xB and 0xD), or to .Lload_reject when it is not
// 0xA-0xF (clobbers ECX).
        .macro  sign_nibble
        movl    %eax, %ecx
        andl    $0x0F, %ecx
        cmpl    $0x0A, %ecx
        jb      .Lload_reject
        subl    $0x0B, %ecx
        testl   $-3, %ecx
        sete    %cl
        movzbl  %cl, %ecx
        movl    %ecx, T3(%ebp)
        .endm

// The order of the words in XMM0 (the left operand's) and XMM6 (the right one's), zeros above
// both, lane by lane: into differ the lanes whose words differ (ZF when none), into larger those
// where the right word is the larger, unsigned (the lanes' top bits flipped first). Clobbers
// XMM1-XMM3.
        .macro  lanes_order differ, larger
        pcmpeqd %xmm2, %xmm2
        pslld   $31, %xmm2                      // the top bit of every lane
        movdqa  %xmm0, %xmm1
        pcmpeqd %xmm6, %xmm1
        movmskps %xmm1, \differ                 // the words that agree
        movdqa  %xmm0, %xmm3
        pxor    %xmm2, %xmm3
        pxor    %xmm6, %xmm2
        pcmpgtd %xmm3, %xmm2
        movmskps %xmm2, \larger
        xorl    $15, \differ
        .endm

// After the compare of the first words of LEFT and RIGHT that differ (the flags): ESI the
// larger magnitude, EDI the other, EAX the larger one's sign (LNEG, or ECX for the right one).
// Clobbers EBX.
        .macro  larger_first
        leal    LEFT(%ebp), %esi
        leal    RIGHT(%ebp), %edi
        movl    LNEG(%ebp), %eax
        movl    %esi, %ebx
        cmovb   %edi, %esi
        cmovb   %ebx, %edi
        cmovb   %ecx, %eax
        .endm

// EBX:ECX (high:low, below 2^57) split at 10^8: the quotient into EDX, the remainder into ECX
// (clobbers EAX and EDI). The high word is below 2^25, so below 10^8, and the quotient fits one
// word: a single divl.
        .macro  split_base
        movl    %ecx, %eax
        movl    %ebx, %edx
        movl    $BASE, %edi
        divl    %edi
        movl    %edx, %ecx
        movl    %eax, %edx
        .endm

// EDI:ESI, the estimate's quotient q (below 2^49), to the value's two low limbs, without a
// division (clobbers EAX, EBX, ECX and EDX): q times R = ceil(2^58 / 10^8), over 2^58, exceeds
// q / 10^8 by less than 2^49 * 0.49 / 2^58, so its integer part is the high limb h or h + 1,
// and q less that times 10^8 (-10^8 to 10^8, exact in the low word) is negative for h + 1.
        .macro  estimate_limbs
        movl    %esi, %eax
        movl    $RECIPROCAL, %ecx
        mull    %ecx
        movl    %edx, %ebx                      // the high word of q's low word times R
        movl    %edi, %eax
        mull    %ecx
        addl    %ebx, %eax
        adcl    $0, %edx
        shrdl   $26, %edx, %eax                 // h or h + 1
        imull   $BASE, %eax, %ebx
        movl    %esi, %ecx
        subl    %ebx, %ecx                      // the low limb, or it less 10^8
        movl    %ecx, %ebx
        sarl    $31, %ebx                       // -1 for h + 1
        addl    %ebx, %eax
        andl    $BASE, %ebx
        addl    %ebx, %ecx
        movl    %ecx, VALUE(%ebp)
        movl    %eax, VALUE+4(%ebp)
        .endm

// The estimate's quotient has three limbs (the top one 0), VN from LN (clobbers EAX).
        .macro  quotient_count
        movl    $0, VALUE+8(%ebp)
        movl    LN(%ebp), %eax
        movl    %eax, VN(%ebp)
        .endm

// EAX, eight packed digits, to their value (clobbers EBX): pairs, quadruples, then the whole.
        .macro  digits_value
        movl    %eax, %ebx
        shrl    $4, %ebx
        andl    $0x0F0F0F0F, %ebx
        leal    (%ebx,%ebx,2), %ebx
        addl    %ebx, %ebx
        subl    %ebx, %eax
        movl    %eax, %ebx
        shrl    $8, %ebx
        andl    $0x00FF00FF, %ebx
        imull   $156, %ebx, %ebx
        subl    %ebx, %eax
        movl    %eax, %ebx
        shrl    $16, %ebx
        imull   $55536, %ebx, %ebx
        subl    %ebx, %eax
        .endm

// EAX, a limb, to its eight packed digits (clobbers EBX and EDX): the two quadruples of the
// table (x / 10000 is the high word of x * 0xD1B71759 shifted right by 13).
        .macro  limb_digits
        movl    %eax, %ebx
        movl    $0xD1B71759, %edx
        mull    %edx
        shrl    $13, %edx
        imull   $10000, %edx, %eax
        subl    %eax, %ebx
        movl    GOT(%ebp), %eax
        movzwl  decimal_quadruples@GOTOFF(%eax,%ebx,2), %ebx
        movzwl  decimal_quadruples@GOTOFF(%eax,%edx,2), %eax
        shll    $16, %eax
        orl     %ebx, %eax
        .endm

// ECX: the target's shift s less one (0 to 6) when the division divides by the divisor times
// 10^s at once: a shift s from 1 to 7, by an instruction that ends the program (so that no
// division record is laid). Else to no. Clobbers EDX.
        .macro  scaled_shift no
        movzbl  MODE+3(%ebp), %ecx              // the target's shift, in bits 8-14 of its descriptor
        andl    $0x7F, %ecx
        decl    %ecx
        cmpl    $7, %ecx
        jae     \no
        movl    NEXT(%ebp), %edx
        cmpb    $0, (%edx)                      // end code 0 first: compiled code's common end
        je      9f
        cmpb    $0x21, (%edx)
        jne     \no
9:
        .endm

// The address of the plain operand k (1-3) whose descriptor is in EAX and whose record is at
// disp(%esi), into EDX: frame-relative by bit 15, through the pointer there by the mode's bit
// k + 3 (bit k + 11 of MODE). Operand 1 (k 1) takes its descriptor from the high half of EAX,
// the first word of the instruction as decode_target reads it, and its mode bit from there.
        .macro  operand_address k, disp
        movl    \disp(%esi), %edx
        .if     \k == 1
        testl   %eax, %eax
        jns     1f
        .else
        testl   $0x8000, %eax
        jz      1f
        .endif
        addl    FRAMEV(%ebp), %edx
        .if     \k == 1
1:      testl   $(0x0800 << \k), %eax
        .else
1:      testl   $(0x0800 << \k), MODE(%ebp)
        .endif
        jz      2f
        movl    (%edx), %edx
2:
        .endm

// The mode and the target of the instruction at ESI (operation in EDX): to reject with an
// indexed operand or a target that is not packed of precision 1-31 and shift -7..7; else the
// instruction's first word (opcode, mode in bits 8-15, operand 1's descriptor in the high half)
// into MODE and left in EAX, the operation with the bits keep into OPER and operand 1's address
// into TARGET (clobbers EDX). With digits 1, into ECX and DIGITS the digits' bits of the
// operation (OP_DIGITS_UNSHIFTED for adds and subtracts into a target of shift 0, OP_DIGITS for
// compares: they run on the packed digits); with digits 0 the whole entry of the table into ECX.
        .macro  decode_target reject, keep, digits=1
        movl    (%esi), %eax                    // an instruction of this step has 16 bytes or more
        movl    %eax, MODE(%ebp)
        leal    0x06FF0000(%eax), %ecx          // the shift + 7 (0..14 for -7..7) in bits 24-30,
        andl    $0x7F830700, %ecx               // with precision 32 and up, the kind less one (not
        roll    $8, %ecx                        // 0 unless packed) turned to the top, and the
        cmpl    $0x0E, %ecx                     // index bits (an indexed operand) in bits 16-18
        ja      \reject
        testl   $0x7C0000, %eax                 // precision 0
        jz      \reject
        movl    %edx, %ecx
        .if     \digits
        andl    $OP_DIGITS|OP_DIGITS_UNSHIFTED, %ecx
        testl   $0x7F000000, %eax
        jz      1f
        andl    $OP_DIGITS, %ecx                // OP_DIGITS_UNSHIFTED only when the shift is 0
1:      movl    %ecx, DIGITS(%ebp)
        .endif
        andl    $\keep, %edx
        movl    %edx, OPER(%ebp)
        operand_address 1, 8
        movl    %edx, TARGET(%ebp)
        .endm

// The run into ECX. An entry lays its run in its own frame only when something reads it (a
// program that goes on after an instruction, a division record, the rest of a program on the
// packed path): the first time, its address into RUNP and its status, last sign and pending
// division cleared (bit 1 of FLAGS, which decimal_binary_step never sets).
        .macro  lay_run
        testb   $2, FLAGS(%ebp)
        jz      .Llaid\@
        leal    RUN(%ebp), %ecx
        movl    %ecx, RUNP(%ebp)
        movb    $0, RUN_STATUS(%ecx)
        movl    $0, RUN_SIGN(%ecx)
        movb    $0, RUN_PENDING(%ecx)
        andb    $0xFD, FLAGS(%ebp)
.Llaid\@:
        movl    RUNP(%ebp), %ecx
        .endm

// EBX, ESI and EDI as the caller left them, and the frame left (the entries' and the step's
// epilogue before their return).
        .macro  restore_and_leave
        movl    -12(%ebp), %edi
        movl    -8(%ebp), %esi
        movl    -4(%ebp), %ebx
        leave
        .endm

// The target's precision p (1 to 31) into EAX and T1, from its descriptor in MODE (bits 2-7 of
// its low byte, none of 32 and up once decode_target has taken the instruction).
        .macro  target_precision
        movzbl  MODE+2(%ebp), %eax
        shrl    $2, %eax
        movl    %eax, T1(%ebp)
        .endm

// The global offset table into EBX: a call to the next instruction and a pop, with no routine
// to return from.
        .macro  got_base
        call    9f
9:      popl    %ebx
        addl    $_GLOBAL_OFFSET_TABLE_+(. - 9b), %ebx
        .endm

// decimal_binary_step(pc, run) for the program loop of C++: one instruction in a frame of its
// own.
        .globl  decimal_binary_step
        .hidden decimal_binary_step
        .type   decimal_binary_step, @function
        .p2align 4
decimal_binary_step:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $FRAME_BYTES, %esp
        got_base
        movl    %ebx, GOT(%ebp)
        movl    8(%ebp), %esi
        movl    %esi, PC(%ebp)
        movl    12(%ebp), %eax
        movl    %eax, RUNP(%ebp)
        movl    RUN_FRAME(%eax), %ecx
        movl    %ecx, FRAMEV(%ebp)
        movzbl  RUN_VECTOR(%eax), %ecx
        shll    $7, %ecx
        movl    %ecx, FLAGS(%ebp)
        jmp     .Lstep
        .size   decimal_binary_step, . - decimal_binary_step

// KVAPDBCD and KVAPDMNP: a run (struct Light) in the entry's frame; the program's instructions
// one after the other through the step below, in this frame, until an end code (the value: 2
// for 0x21 after a loss of digits, else the sign of the last result) or an instruction the step
// does not take, from which decimal_resume runs the rest. The entry runs on into the step; the
// step's code lies within the entry's symbol.
        .globl  KVAPDBCD
        .type   KVAPDBCD, @function
        .globl  KVAPDMNP
        .type   KVAPDMNP, @function
        .hidden decimal_resume
        .hidden decimal_entry_flags
        .hidden decimal_ask_entry_flags
        .p2align 4
KVAPDBCD:
KVAPDMNP:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $ENTRY_FRAME_BYTES, %esp
        got_base
        movl    %ebx, GOT(%ebp)
        movl    0(%ebp), %eax                   // the caller's frame base
        movl    %eax, FRAMEV(%ebp)
        // The entry's flags as the first run left them (0 until the processor is asked); the
        // run is laid only when the program does not end with its first instruction.
        // Flags 0 read nothing in one piece, so that the first instruction goes on to the
        // reads one at a time, where they are asked for first.
        movzbl  decimal_entry_flags@GOTOFF(%ebx), %eax
.Lflags_known:
        movl    %eax, FLAGS(%ebp)
        movl    8(%ebp), %esi                   // the program
        // The first instruction straight to the step: an end code is not its own, and the
        // program loop of C++ ends the program there.
        movl    %esi, PC(%ebp)
        movzbl  (%esi), %ecx
        movzbl  decimal_operations@GOTOFF(%ebx,%ecx), %edx
        testb   %dl, %al
        js      .Lvector_step
        testl   %eax, %eax
        jz      .Lask_flags
        jmp     .Lstep_known
.Lstep:
        // EBX: the global offset table; ESI: the instruction. Bit 7 of the operation and of
        // FLAGS: read in one piece.
        movzbl  (%esi), %eax
        movzbl  decimal_operations@GOTOFF(%ebx,%eax), %edx
        testb   %dl, FLAGS(%ebp)
        js      .Lvector_step
.Lstep_known:
        testl   %edx, %edx
        jz      .Lreject
.Lstep_decoded:
        // EDX: the operation (the table's entry).
        decode_target .Lreject, OP_THREE|0x0F
        // The right operand: operand 2.
        movzwl  4(%esi), %eax
        operand_address 2, 12
        leal    RIGHT(%ebp), %edi
        call    .Lload
        jc      .Lreject
        movl    %eax, RN(%ebp)
        movl    %eax, DIVN(%ebp)
        movl    %ecx, RNEG(%ebp)
        // The left operand: operand 3, or operand 1 in the two-operand forms (none for a move).
        movl    PC(%ebp), %esi
        movl    OPER(%ebp), %eax
        testl   $OP_THREE, %eax
        jnz     .Lthree
        leal    16(%esi), %ecx
        movl    %ecx, NEXT(%ebp)
        cmpl    $OP_MOVE, %eax
        je      .Lmove
        movzwl  2(%esi), %eax
        movl    TARGET(%ebp), %edx
        jmp     .Lload_left
.Lthree:
        leal    20(%esi), %ecx
        movl    %ecx, NEXT(%ebp)
        andl    $0x0F, OPER(%ebp)
        movzwl  6(%esi), %eax
        operand_address 3, 16
.Lload_left:
        leal    LEFT(%ebp), %edi
        call    .Lload
        jc      .Lreject
        movl    %eax, LN(%ebp)
        movl    %ecx, LNEG(%ebp)
        // Both with the same limbs: zeros on top of the shorter.
        movl    RN(%ebp), %edx
        cmpl    %edx, %eax
        je      2f
        jb      1f
        leal    RIGHT(%ebp), %edi               // the right one is shorter
        movl    %eax, RN(%ebp)
        xchgl   %eax, %edx
        jmp     3f
1:      leal    LEFT(%ebp), %edi
        movl    %edx, LN(%ebp)
3:      movl    $0, (%edi,%eax,4)
        incl    %eax
        cmpl    %edx, %eax
        jb      3b
2:
.Loperands_read:
        movl    OPER(%ebp), %eax
        cmpl    $OP_MUL, %eax
        je      .Lmultiply
        cmpl    $OP_DIV, %eax
        je      .Ldivide
        cmpl    $OP_CMP, %eax
        je      .Lcompare
        cmpl    $0, DIGITS(%ebp)
        jne     .Ldigits_add

// Add and subtract: the magnitudes add when the signs (the right one flipped for a subtract)
// agree, else the smaller goes from the larger and the result takes the larger's sign. EAX:
// the operation.
.Lsum_limbs:
        movl    RNEG(%ebp), %ecx
        cmpl    $OP_SUB, %eax
        jne     1f
        xorl    $1, %ecx
1:      movl    LN(%ebp), %edx                  // limbs of both
        cmpl    LNEG(%ebp), %ecx
        jne     .Ldiffer
        movl    %ecx, VNEG(%ebp)
        leal    1(%edx), %eax
        movl    %eax, VN(%ebp)
        xorl    %ecx, %ecx                      // carry
        xorl    %esi, %esi                      // limb
1:      movl    LEFT(%ebp,%esi,4), %eax
        addl    RIGHT(%ebp,%esi,4), %eax
        addl    %ecx, %eax
        xorl    %ecx, %ecx
        cmpl    $BASE, %eax
        jb      2f
        subl    $BASE, %eax
        incl    %ecx
2:      movl    %eax, VALUE(%ebp,%esi,4)
        incl    %esi
        cmpl    %edx, %esi
        jb      1b
        movl    %ecx, VALUE(%ebp,%esi,4)
        jmp     .Lstore

.Ldiffer:
        // Which magnitude is larger, from the top limb down.
        movl    %edx, %esi
1:      decl    %esi
        js      .Lzero
        movl    LEFT(%ebp,%esi,4), %eax
        cmpl    RIGHT(%ebp,%esi,4), %eax
        je      1b
        movl    %edx, VN(%ebp)
        larger_first
        movl    %eax, VNEG(%ebp)
        shll    $2, %edx
        movl    %edx, T1(%ebp)
        // VALUE = (ESI) - (EDI).
        xorl    %ecx, %ecx                      // borrow
        xorl    %ebx, %ebx                      // offset
3:      movl    (%esi,%ebx), %eax
        subl    (%edi,%ebx), %eax
        subl    %ecx, %eax
        cltd
        movl    %edx, %ecx
        andl    $BASE, %edx
        addl    %edx, %eax
        negl    %ecx
        movl    %eax, VALUE(%ebp,%ebx)
        addl    $4, %ebx
        cmpl    T1(%ebp), %ebx
        jb      3b
        jmp     .Lstore
.Lzero:
        // Equal magnitudes of different signs: +0.
        movl    $0, VALUE(%ebp)
        movl    $1, VN(%ebp)
        movl    $0, VNEG(%ebp)
        jmp     .Lstore

// Compare: the program's value is the sign of right - left.
.Lcompare_equal:
        // Equal magnitudes: 0, unless the signs differ on values that are not zero.
        xorl    %eax, %eax
        movl    RNEG(%ebp), %ecx
        cmpl    LNEG(%ebp), %ecx
        je      .Lcompared
        or_limbs LN(%ebp), "LEFT(%ebp,%esi,4)", %edx
        testl   %edx, %edx
        jnz     .Lcompare_signs                 // the signs differ: EAX does not matter
        jmp     .Lcompared
.Lcompare:
        movl    LN(%ebp), %esi
1:      decl    %esi
        js      .Lcompare_equal
        movl    RIGHT(%ebp,%esi,4), %eax
        cmpl    LEFT(%ebp,%esi,4), %eax
        je      1b
        seta    %al                             // 1: the right magnitude larger, else -1
        movzbl  %al, %eax
        leal    -1(%eax,%eax), %eax
.Lcompare_signs:
        // Different signs (not both zero): the right one's sign alone decides. Then a negative
        // right one turns the order round.
        movl    RNEG(%ebp), %ecx
        movl    $1, %edx
        cmpl    LNEG(%ebp), %ecx
        cmovne  %edx, %eax
        negl    %ecx
        xorl    %ecx, %eax
        subl    %ecx, %eax
.Lcompared:
        // As .Lfinish_sign ends, with no loss of digits (the status as it is).
        movl    NEXT(%ebp), %esi
        testb   $1, FLAGS(%ebp)
        jz      1f
        cmpb    $0, (%esi)
        je      .Lend_value
1:      movl    $0, T4(%ebp)
        jmp     .Lfinish_stored

// The same compare on the words in the registers, as the reads in one piece leave them (the
// left words in XMM0, the right ones in XMM6, zeros above both): the top word that differs,
// from the lanes' masks of equal words and of a larger right word (unsigned, by the lanes' top
// bits flipped), decides, with no read of the words the reads have just stored and no branch on
// the data.
.Lcompare_lanes:
        lanes_order %edx, %ecx
        movdqa  %xmm0, %xmm3
        por     %xmm6, %xmm3
        pxor    %xmm1, %xmm1
        pcmpeqd %xmm1, %xmm3
        movmskps %xmm3, %esi                    // 15: both magnitudes zero
        xorl    %eax, %eax
        bsrl    %edx, %edx                      // the top word that differs (ZF: none)
        setnz   %bl
        btl     %edx, %ecx
        setc    %al
        leal    -1(%eax,%eax), %eax             // 1: the right magnitude larger, else -1
        movzbl  %bl, %ebx
        negl    %ebx
        andl    %ebx, %eax                      // 0: equal magnitudes
        // Different signs, not both zero: the right one's sign alone decides; then a negative
        // right one turns the order round (as .Lcompare_signs).
        movl    RNEG(%ebp), %ecx
        movl    LNEG(%ebp), %edx
        xorl    %ecx, %edx
        cmpl    $15, %esi
        sbbl    %esi, %esi                      // -1: not both zero
        andl    %esi, %edx
        movl    $1, %esi
        testl   %edx, %edx
        cmovnz  %esi, %eax
        negl    %ecx
        xorl    %ecx, %eax
        subl    %ecx, %eax
        jmp     .Lcompared

// Move: the right operand is the value.
.Lmove:
        movl    RN(%ebp), %ecx
        movl    %ecx, VN(%ebp)
        movl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
1:      decl    %ecx
        js      .Lstore
        movl    RIGHT(%ebp,%ecx,4), %eax
        movl    %eax, VALUE(%ebp,%ecx,4)
        jmp     1b

// Multiply: the limb products of each column summed in 64 bits (below 10^17), then one
// division by the base a column; the quotient carries into the next column.
.Lmultiply:
        movl    LN(%ebp), %eax
        cmpl    $2, %eax
        je      .Lmultiply_two
        cmpl    $1, %eax
        je      .Lmultiply_one
        leal    (%eax,%eax), %edx
        movl    %edx, VN(%ebp)
        decl    %eax
        movl    %eax, T1(%ebp)                  // n - 1
        decl    %edx
        movl    %edx, T2(%ebp)                  // columns
        xorl    %ecx, %ecx                      // the column's sum, low word: the carry
        xorl    %esi, %esi                      // column
.Lcolumn:
        xorl    %ebx, %ebx                      // high word
        movl    %esi, %edi                      // the first left limb: column - (n - 1), or 0
        subl    T1(%ebp), %edi
        jns     1f
        xorl    %edi, %edi
1:      movl    %esi, %eax                      // the last: column, or n - 1
        cmpl    T1(%ebp), %eax
        jbe     2f
        movl    T1(%ebp), %eax
2:      movl    %eax, T3(%ebp)
3:      movl    %esi, %edx
        subl    %edi, %edx
        movl    RIGHT(%ebp,%edx,4), %eax
        mull    LEFT(%ebp,%edi,4)
        addl    %eax, %ecx
        adcl    %edx, %ebx
        incl    %edi
        cmpl    T3(%ebp), %edi
        jbe     3b
        split_base
        movl    %ecx, VALUE(%ebp,%esi,4)
        movl    %edx, %ecx                      // the carry into the next column
        incl    %esi
        cmpl    T2(%ebp), %esi
        jb      .Lcolumn
        movl    %ecx, VALUE(%ebp,%esi,4)
.Lproduct:
        movl    LNEG(%ebp), %eax
        xorl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
        jmp     .Lsigned

// One limb by one, and two by two, column by column as above: each column's sum in EDX:EAX
// (below 2^55, so its high word lies below 10^8) split at 10^8 by one divl, the quotient the
// carry into the next column.
.Lmultiply_one:
        movl    $BASE, %esi
        movl    LEFT(%ebp), %eax
        mull    RIGHT(%ebp)
        divl    %esi
        movl    %edx, VALUE(%ebp)
        movl    %eax, VALUE+4(%ebp)
        movl    $2, VN(%ebp)
        testb   $0x80, FLAGS(%ebp)
        jz      .Lproduct
        movd    %edx, %xmm0
        movd    %eax, %xmm1
        punpckldq %xmm1, %xmm0
        jmp     .Lproduct_lanes
.Lmultiply_two:
        movl    $BASE, %esi
        movl    LEFT(%ebp), %eax
        mull    RIGHT(%ebp)
        divl    %esi
        movl    %edx, VALUE(%ebp)
        movl    %eax, %ecx                      // the carry
        xorl    %edi, %edi
        movl    LEFT(%ebp), %eax
        mull    RIGHT+4(%ebp)
        addl    %eax, %ecx
        adcl    %edx, %edi
        movl    LEFT+4(%ebp), %eax
        mull    RIGHT(%ebp)
        addl    %ecx, %eax
        adcl    %edi, %edx
        divl    %esi
        movl    %edx, VALUE+4(%ebp)
        movl    %eax, %ecx
        movl    LEFT+4(%ebp), %eax
        mull    RIGHT+4(%ebp)
        addl    %ecx, %eax
        adcl    $0, %edx
        divl    %esi
        movl    %edx, VALUE+8(%ebp)
        movl    %eax, VALUE+12(%ebp)
        movl    $4, VN(%ebp)
        testb   $0x80, FLAGS(%ebp)
        jz      .Lproduct
        movd    VALUE(%ebp), %xmm0
        movd    VALUE+4(%ebp), %xmm1
        punpckldq %xmm1, %xmm0
        movd    %edx, %xmm2
        movd    %eax, %xmm3
        punpckldq %xmm3, %xmm2
        punpcklqdq %xmm2, %xmm0
        jmp     .Lproduct_lanes

// A product of one or two limbs by one or two with SSSE3 (laid in VALUE too) in the lanes of
// XMM0, zeros above: into a target of shift 0, checked against the target's precision there and
// on to the write with no read of the limbs just laid; else on as the others.
.Lproduct_lanes:
        movl    LNEG(%ebp), %eax
        xorl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
        testb   $0x7F, MODE+3(%ebp)             // the target's shift
        jnz     .Lsigned
        target_precision
        movl    $0, T4(%ebp)                    // lost
        movl    GOT(%ebp), %ebx
        vector_nonzero
        jnz     .Lcheck_loss_lanes
        movl    $0, VNEG(%ebp)                  // a product of zero is +0
        jmp     .Lcheck_loss_lanes

// Divide: a divisor below 2^32 one limb of the dividend at a time, one of two limbs into a
// dividend of up to three by the estimate below (with SSSE3), any other by decimal_long_divide.
// The remainder goes to REM for the division record.
.Ldivide:
        // The divisor's top limb that is not zero, from its own limbs down (a search from the
        // larger count would go through the zeros above it, as many as the dividend's limbs
        // vary, and miss its end as often).
        movl    DIVN(%ebp), %ecx
1:      movl    RIGHT-4(%ebp,%ecx,4), %eax
        testl   %eax, %eax
        jnz     2f
        decl    %ecx
        jnz     1b
        jmp     .Lreject                        // zero: ZERODIVIDE on the packed path
2:      cmpl    $1, %ecx
        je      3f
        cmpl    $2, %ecx
        jne     .Llong_divide
        cmpl    $42, %eax
        jae     .Llong_divide
        imull   $BASE, %eax, %eax
        addl    RIGHT(%ebp), %eax
        jmp     4f
3:      movl    RIGHT(%ebp), %eax
4:      movl    %eax, T1(%ebp)                  // the divisor
        movl    LN(%ebp), %esi
        movl    %esi, VN(%ebp)
        // Into a target of shift s from 1 to 7, by an instruction that ends the program (no
        // division record), with D * 10^s below 2^32: divided by D * 10^s at once, which is the
        // quotient the store's scaling would leave (.Lscaled_divide).
        scaled_shift 1f
        jmp     .Lscaled_divide
1:      movl    T1(%ebp), %eax
.Ldivide_limbs:
        // A top limb below the divisor is what remains before the next one, with a quotient
        // limb of 0 (the dividend's top limbs are mostly short, or zeros on top).
        movl    LEFT-4(%ebp,%esi,4), %ecx
        movl    $0, VALUE-4(%ebp,%esi,4)
        xorl    %edx, %edx                      // what remains
        cmpl    %eax, %ecx
        cmovb   %ecx, %edx
        sbbl    $0, %esi
        movl    $BASE, %ecx
        decl    %esi
        js      6f
5:      movl    %edx, %eax
        mull    %ecx
        addl    LEFT(%ebp,%esi,4), %eax
        adcl    $0, %edx
        divl    T1(%ebp)
        movl    %eax, VALUE(%ebp,%esi,4)
        decl    %esi
        jns     5b
6:      movl    %edx, %ebx                      // the remainder split at 10^8
        movl    %edx, %eax
        movl    $RECIPROCAL, %edx
        mull    %edx
        shrl    $26, %edx
        imull   $BASE, %edx, %eax
        subl    %eax, %ebx
        movl    %ebx, REM(%ebp)
        movl    %edx, REM+4(%ebp)
        movl    $2, REMN(%ebp)
        jmp     .Ldivided

// The quotient of a divisor D below 2^32 (in T1; ECX s - 1, s the target's shift from 1 to 7)
// by D' = D * 10^s, when that is below 2^32: the dividend X is q * D' + r, and q is the value
// that the store's scaling leaves of X / D (its low s digits, the digits dropped, are r / D).
// So rounding adds one when r is D' / 2 or more (the first digit dropped 5 or more), and every
// position goes when q is 0 and r is below D * 10^s for an odd s, D * 10^(s - 1) for an even one
// (the store's rule); the rest is the store's (.Lrounding).
.Lscaled_divide:
        movl    GOT(%ebp), %ebx
        leal    decimal_powers@GOTOFF(%ebx), %ebx
        shll    $4, %ecx                        // the row of s - 1
        movl    T1(%ebp), %eax
        mull    POW_TEN+16(%ebx,%ecx)
        testl   %edx, %edx
        jnz     1f
        movl    %eax, T2(%ebp)                  // D'
        orl     $16, %ecx                       // the row of s for an odd s, of s - 1 for an even one
        movl    T1(%ebp), %eax
        mull    POW_TEN(%ebx,%ecx)
        movl    %eax, T3(%ebp)                  // the bound of r when every position goes
        // As the divisor's division above, by D'; EDI the OR of the quotient's limbs.
        movl    LEFT-4(%ebp,%esi,4), %ecx
        movl    $0, VALUE-4(%ebp,%esi,4)
        xorl    %edx, %edx
        cmpl    T2(%ebp), %ecx
        cmovb   %ecx, %edx
        sbbl    $0, %esi
        movl    $BASE, %ecx
        xorl    %edi, %edi
        decl    %esi
        js      3f
2:      movl    %edx, %eax
        mull    %ecx
        addl    LEFT(%ebp,%esi,4), %eax
        adcl    $0, %edx
        divl    T2(%ebp)
        movl    %eax, VALUE(%ebp,%esi,4)
        orl     %eax, %edi
        decl    %esi
        jns     2b
3:      movl    T2(%ebp), %eax
        subl    %edx, %eax
        cmpl    %edx, %eax                      // D' - r at most r: r at least D' / 2
        setbe   %al
        movzbl  %al, %eax
        movl    MODE(%ebp), %ecx
        shrl    $11, %ecx
        andl    %ecx, %eax
        movl    %eax, T5(%ebp)                  // 1: rounding adds one
        xorl    %eax, %eax
        cmpl    T3(%ebp), %edx
        setb    %al
        xorl    %ecx, %ecx
        testl   %edi, %edi
        cmovnz  %ecx, %eax
        movl    %eax, T3(%ebp)                  // 1: every position goes
        movl    LNEG(%ebp), %eax
        xorl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
        jmp     .Lrounding
1:      movl    T1(%ebp), %eax                  // D' passes 2^32: limb by limb by D, then the store
        jmp     .Ldivide_limbs

// The same for the estimate's quotient q (EDI:ESI) by D' (T1, T2) of a divisor of two limbs,
// with its remainder r (EDX:EAX) in 64 bits: rounding adds one when 2r - D' is not negative,
// and every position goes when q is 0 and, for an even s, 10r is below D' too (q's limbs are
// laid).
.Lscaled_estimate:
        orl     %esi, %edi
        cmpl    $1, %edi                        // carry: q is 0 (a quarter of quotients or more)
        sbbl    %edi, %edi
        negl    %edi
        movl    %edi, T3(%ebp)                  // 1: every position goes, for an odd s
        testl   $16, SCALED(%ebp)               // the row of s - 1 odd: an even s
        jnz     2f
1:      addl    %eax, %eax
        adcl    %edx, %edx                      // 2r
        subl    T1(%ebp), %eax
        sbbl    T2(%ebp), %edx
        notl    %edx
        shrl    $31, %edx                       // 1: 2r at least D'
        movl    MODE(%ebp), %eax
        shrl    $11, %eax
        andl    %eax, %edx
        movl    %edx, T5(%ebp)                  // 1: rounding adds one
        quotient_count
        movl    LNEG(%ebp), %eax
        xorl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
        jmp     .Lrounding
2:      movl    %eax, %esi
        movl    %edx, %edi
        shldl   $2, %esi, %edi
        shll    $2, %esi
        addl    %eax, %esi
        adcl    %edx, %edi                      // 5r
        addl    %esi, %esi
        adcl    %edi, %edi                      // 10r
        subl    T1(%ebp), %esi
        sbbl    T2(%ebp), %edi
        sbbl    %esi, %esi
        negl    %esi
        andl    %esi, T3(%ebp)                  // and 10r below D'
        jmp     1b
.Llong_divide:
        movl    %ecx, REMN(%ebp)
        // A dividend of up to three limbs (zeros on top aside) by a divisor of two, where the
        // processor has SSE2: by the estimate below instead.
        cmpl    $2, %ecx
        jne     2f
        testb   $0x80, FLAGS(%ebp)
        jz      2f
        movl    LN(%ebp), %eax
1:      cmpl    $3, %eax
        jbe     .Ldivide_estimate
        cmpl    $0, LEFT-4(%ebp,%eax,4)
        jne     2f
        movl    $0, VALUE-4(%ebp,%eax,4)        // a quotient limb of zero
        decl    %eax
        jmp     1b
2:      leal    REM(%ebp), %eax
        pushl   %eax
        leal    VALUE(%ebp), %eax
        pushl   %eax
        pushl   %ecx
        leal    RIGHT(%ebp), %eax
        pushl   %eax
        pushl   LN(%ebp)
        leal    LEFT(%ebp), %eax
        pushl   %eax
        call    decimal_long_divide
        addl    $24, %esp
        movl    LN(%ebp), %eax
        movl    %eax, VN(%ebp)
        jmp     .Ldivided

// The dividend X of two or three limbs (below 10^24) by the divisor D of two (2^32 to 10^16),
// with SSE2: the quotient Q (below 2^48) estimated in double precision from the limbs, then made
// exact in 64-bit integers. Each of X, D and X / D in doubles is within a few units of the 53rd
// bit of the true value, so X / D in doubles lies within 1/4 of the true quotient (below 2^48);
// less 1/2, held at 0 or more and rounded to an integer (by the addition of 2^52) in any
// direction, it is Q - 1, Q or Q + 1 and not negative, and under rounding to nearest Q unless
// X / D lies within the doubles' few units of an integer, which is rare (rounded without the
// 1/2 it would be Q + 1 as often as not, and the branch below would guess wrong that often).
// The remainder X - estimate * D, which lies within -D..2D and so is exact modulo 2^64, shows
// which (negative: one too many; D or more: one too few). The loops of the correction run at
// most once each. The estimate goes to limbs while it is checked, so that the split waits for
// nothing; each correction moves the limbs with it.
// EAX: the dividend's limbs without the zeros on top (2 or 3).
.Ldivide_estimate:
        movl    %eax, T5(%ebp)
        movl    $-1, SCALED(%ebp)
        scaled_shift 1f
        shll    $4, %ecx
        movl    %ecx, SCALED(%ebp)
1:
        // X modulo 2^64 into T3 (low) and T4 (high).
        movl    LEFT+4(%ebp), %eax
        movl    $BASE, %ecx
        mull    %ecx
        addl    LEFT(%ebp), %eax
        adcl    $0, %edx
        movl    %eax, %ebx
        movl    %edx, %ecx
        movl    GOT(%ebp), %esi
        pxor    %xmm0, %xmm0
        cmpl    $3, T5(%ebp)
        jb      1f
        movl    LEFT+8(%ebp), %eax
        cvtsi2sd %eax, %xmm0
        mulsd   decimal_double_base2@GOTOFF(%esi), %xmm0
        imull   $0x002386F2, %eax, %edi         // 10^16 = 0x002386F2 6FC10000
        addl    %edi, %ecx
        movl    $0x6FC10000, %edx
        mull    %edx
        addl    %eax, %ebx
        adcl    %edx, %ecx
1:      movl    %ebx, T3(%ebp)
        movl    %ecx, T4(%ebp)
        // D in binary into T1 (low) and T2 (high); D' = D * 10^s instead where the division is
        // by it at once (.Lscaled_estimate), when that is below 10^16.
        movl    RIGHT+4(%ebp), %eax
        movl    $BASE, %ecx
        mull    %ecx
        addl    RIGHT(%ebp), %eax
        adcl    $0, %edx
        movl    SCALED(%ebp), %ecx
        testl   %ecx, %ecx
        js      2f
        // D' below 10^16: D's top limb below 10^(8 - s) (the row of s addressed straight from
        // the global offset table in ESI).
        movl    RIGHT+4(%ebp), %edi
        cmpl    decimal_powers@GOTOFF+16+POW_REST(%esi,%ecx), %edi
        jae     1f
        movl    %edx, %edi
        imull   decimal_powers@GOTOFF+16+POW_TEN(%esi,%ecx), %edi       // times 10^s
        mull    decimal_powers@GOTOFF+16+POW_TEN(%esi,%ecx)
        addl    %edi, %edx
        jmp     2f
1:      movl    $-1, SCALED(%ebp)               // D' passes 10^16: by D, then the store
2:      movl    %eax, T1(%ebp)
        movl    %edx, T2(%ebp)
        // The estimate, into EDI:ESI.
        cvtsi2sd LEFT+4(%ebp), %xmm1
        mulsd   decimal_double_base@GOTOFF(%esi), %xmm1
        addsd   %xmm1, %xmm0
        cvtsi2sd LEFT(%ebp), %xmm1
        addsd   %xmm1, %xmm0
        cvtsi2sd RIGHT+4(%ebp), %xmm2
        mulsd   decimal_double_base@GOTOFF(%esi), %xmm2
        cvtsi2sd RIGHT(%ebp), %xmm1
        addsd   %xmm1, %xmm2
        movl    SCALED(%ebp), %ecx
        testl   %ecx, %ecx
        js      1f
        cvtsi2sd decimal_powers@GOTOFF+16+POW_TEN(%esi,%ecx), %xmm1
        mulsd   %xmm1, %xmm2                    // D'
1:      divsd   %xmm2, %xmm0
        subsd   decimal_double_half@GOTOFF(%esi), %xmm0
        pxor    %xmm1, %xmm1
        maxsd   %xmm1, %xmm0                    // not below 0
        addsd   decimal_double_two52@GOTOFF(%esi), %xmm0
        movd    %xmm0, %esi
        psrlq   $32, %xmm0
        movd    %xmm0, %edi
        andl    $0x000FFFFF, %edi
        // Its limbs, beside its check (which mostly finds it right and leaves them).
        estimate_limbs
        // The estimate times D modulo 2^64 into ECX:EBX, and X less it into EDX:EAX.
        movl    %esi, %eax
        mull    T1(%ebp)
        movl    %eax, %ebx
        movl    %edx, %ecx
        movl    %esi, %eax
        imull   T2(%ebp), %eax
        addl    %eax, %ecx
        movl    %edi, %eax
        imull   T1(%ebp), %eax
        addl    %eax, %ecx
        movl    T3(%ebp), %eax
        movl    T4(%ebp), %edx
        subl    %ebx, %eax
        sbbl    %ecx, %edx
2:      testl   %edx, %edx                      // negative: the estimate one too many
        jns     3f
        addl    T1(%ebp), %eax
        adcl    T2(%ebp), %edx
        subl    $1, %esi
        sbbl    $0, %edi
        subl    $1, VALUE(%ebp)                 // and its limbs, with a borrow from the high one
        jns     2b
        movl    $BASE-1, VALUE(%ebp)
        decl    VALUE+4(%ebp)
        jmp     2b
3:      movl    %eax, %ebx                      // D or more: one too few
        movl    %edx, %ecx
        subl    T1(%ebp), %ebx
        sbbl    T2(%ebp), %ecx
        jb      4f
        movl    %ebx, %eax
        movl    %ecx, %edx
        addl    $1, %esi
        adcl    $0, %edi
        incl    VALUE(%ebp)                     // and its limbs, with a carry into the high one
        cmpl    $BASE, VALUE(%ebp)
        jb      3b
        movl    $0, VALUE(%ebp)
        incl    VALUE+4(%ebp)
        jmp     3b
4:      // The remainder (below 10^16) and the quotient (below 2^48) back to limbs; a division
        // by D' rounds from its remainder as it is, in the registers.
        cmpl    $0, SCALED(%ebp)
        jge     .Lscaled_estimate
        movl    %eax, %ecx
        movl    %edx, %ebx
        split_base
        movl    %ecx, REM(%ebp)
        movl    %edx, REM+4(%ebp)
        quotient_count
.Ldivided:
        // The division record, laid only if a remainder or modulus asks for it: not when the
        // program ends right after the division, as compiled code's divisions mostly do (and
        // those that divide by D * 10^s at once come here only then). Laid before the store,
        // which changes none of what it takes.
        movl    NEXT(%ebp), %eax
        movzbl  (%eax), %eax
        testl   %eax, %eax
        jz      6f
        cmpl    $0x21, %eax
        je      6f
        lay_run
        movb    $1, RUN_PENDING(%ecx)
        movl    RNEG(%ebp), %eax
        movb    %al, RUN_DIV_NEGATIVE(%ecx)
        movl    REMN(%ebp), %esi
        movl    %esi, RUN_REMAINDER(%ecx)
        xorl    %edx, %edx
5:      decl    %esi
        js      5f
        movl    REM(%ebp,%esi,4), %eax
        movl    %eax, RUN_REMAINDER+4(%ecx,%esi,4)
        orl     %eax, %edx
        jmp     5b
5:      negl    %edx
        sbbl    %edx, %edx
        andl    LNEG(%ebp), %edx
        movb    %dl, RUN_REM_NEGATIVE(%ecx)
        movl    LN(%ebp), %esi                  // both operands hold the same limbs
        movl    %esi, RUN_DIVISOR(%ecx)
7:      decl    %esi
        js      6f
        movl    RIGHT(%ebp,%esi,4), %eax
        movl    %eax, RUN_DIVISOR+4(%ecx,%esi,4)
        jmp     7b
6:      movl    LNEG(%ebp), %eax
        xorl    RNEG(%ebp), %eax
        movl    %eax, VNEG(%ebp)
.Lsigned:
        // A product or quotient of zero is +0: its limbs from the lowest, which is rarely zero
        // in any other.
        movl    VN(%ebp), %ecx
        xorl    %esi, %esi
1:      cmpl    $0, VALUE(%ebp,%esi,4)
        jne     .Lstore
        incl    %esi
        cmpl    %ecx, %esi
        jb      1b
        movl    $0, VNEG(%ebp)

// The store into operand 1 (the rules of STORE_TO_OBJ_ADDRESS): the value scaled by the
// target's shift, rounded when the mode asks, checked against the target's precision and cut
// to it, then written.
.Lstore:
        movzbl  MODE+3(%ebp), %ecx              // the target's shift
        andl    $0x7F, %ecx
        jz      .Lcheck_loss
        cmpl    $8, %ecx
        jae     .Lraise

        // A shift s of 1 to 7 drops s digits. Before: whether every position goes (the value
        // below 10^s for an odd s, 10^(s - 1) for an even one).
        movl    %ecx, T1(%ebp)
        movl    VN(%ebp), %esi
        xorl    %eax, %eax
1:      decl    %esi
        jz      2f
        orl     VALUE(%ebp,%esi,4), %eax
        jz      1b                              // on down while the limbs are zero
2:      movl    GOT(%ebp), %ebx
        leal    decimal_powers@GOTOFF(%ebx), %ebx
        xorl    %edi, %edi                      // all: 1 when every position goes
        testl   %eax, %eax
        jnz     3f
        movl    %ecx, %edx
        andl    $1, %edx
        leal    -1(%ecx,%edx), %edx
        shll    $4, %edx
        movl    VALUE(%ebp), %eax
        cmpl    POW_TEN(%ebx,%edx), %eax
        jae     3f
        incl    %edi
3:      movl    %edi, T3(%ebp)
        // Each limb divided by 10^s, the rest of the next one moving in on top.
        shll    $4, %ecx
        addl    %ecx, %ebx                      // the row of s
        movl    POW_SHIFT(%ebx), %ecx
        movl    VALUE(%ebp), %eax
        movl    %eax, %edi
        mull    POW_FACTOR(%ebx)
        shrl    %cl, %edx
        movl    %edx, VALUE(%ebp)
        imull   POW_TEN(%ebx), %edx
        subl    %edx, %edi                      // the digits dropped
        movl    POW_TEN(%ebx), %eax
        shrl    $1, %eax
        xorl    %edx, %edx
        cmpl    %eax, %edi                      // the first of them 5 or more
        setae   %dl
        movl    MODE(%ebp), %eax
        shrl    $11, %eax
        andl    %eax, %edx
        movl    %edx, T5(%ebp)                  // 1: rounding adds one
        movl    $1, %esi
4:      cmpl    VN(%ebp), %esi
        jae     5f
        movl    VALUE(%ebp,%esi,4), %eax
        movl    %eax, %edi
        mull    POW_FACTOR(%ebx)
        shrl    %cl, %edx
        movl    %edx, VALUE(%ebp,%esi,4)
        imull   POW_TEN(%ebx), %edx
        subl    %edx, %edi
        imull   POW_REST(%ebx), %edi
        addl    %edi, VALUE-4(%ebp,%esi,4)
        incl    %esi
        jmp     4b
5:      // Rounding adds one to the magnitude (a digit went, so the limbs hold it); otherwise a
        // value whose positions all went is +0.
.Lrounding:
        movl    T5(%ebp), %edx
        movl    VALUE(%ebp), %eax
        addl    %edx, %eax
        cmpl    $BASE, %eax
        jae     7f
        movl    %eax, VALUE(%ebp)
6:      xorl    $1, %edx
        andl    T3(%ebp), %edx                  // every position went, no rounding
        xorl    $1, %edx
        andl    %edx, VNEG(%ebp)                // on to .Lcheck_loss (the carry and the raise lie apart)
        .subsection 1
7:      movl    $0, VALUE(%ebp)
        movl    $1, %esi
8:      movl    VALUE(%ebp,%esi,4), %eax
        incl    %eax
        cmpl    $BASE, %eax
        jb      9f
        movl    $0, VALUE(%ebp,%esi,4)
        incl    %esi
        jmp     8b
9:      movl    %eax, VALUE(%ebp,%esi,4)
        jmp     6b

.Lraise:
        // A shift of -t (t from 1 to 7) appends t zero digits.
        subl    $120, %ecx                      // 8 - t
        leal    VALUE(%ebp), %esi
        movl    VN(%ebp), %eax
        call    .Lscale
        movl    %eax, VN(%ebp)
        jmp     .Lcheck_loss
        .subsection 0

.Lcheck_loss:
        // Lost when the value reaches 10^p: a limb above limb a = p / 8 not zero, or limb a at
        // 10^(p mod 8) or more.
        target_precision
        movl    $0, T4(%ebp)                    // lost
        // With SSSE3 and four limbs or fewer: all of them against their bounds for p at once,
        // and when none passes its bound, on to the write with the limbs in the lanes.
        testb   $0x80, FLAGS(%ebp)
        jz      .Lcheck_loss_limbs
        movl    VN(%ebp), %ecx
        cmpl    $4, %ecx
        ja      .Lcheck_loss_limbs
        movl    GOT(%ebp), %ebx
        shll    $4, %ecx
        // The limbs a word at a time: the steps before wrote them so, and one read of all four
        // would wait for those writes to reach the cache instead of taking them from the stores.
        movd    VALUE(%ebp), %xmm0
        movd    VALUE+4(%ebp), %xmm1
        movd    VALUE+8(%ebp), %xmm2
        movd    VALUE+12(%ebp), %xmm3
        punpckldq %xmm1, %xmm0
        punpckldq %xmm3, %xmm2
        punpcklqdq %xmm2, %xmm0
        pand    decimal_lanes-16@GOTOFF(%ebx,%ecx), %xmm0
.Lcheck_loss_lanes:                             // XMM0: the limbs, zeros above; EAX: p
        movl    %eax, %ecx
        shll    $4, %ecx
        movdqa  %xmm0, %xmm1
        pcmpgtd decimal_loss_bounds@GOTOFF(%ebx,%ecx), %xmm1
        pmovmskb %xmm1, %ecx
        testl   %ecx, %ecx
        jnz     .Lcheck_loss_limbs              // lost: the limbs cut one at a time
        vector_nonzero
        jmp     .Lwrite_lanes
.Lcheck_loss_limbs:
        movl    %eax, %ecx
        shrl    $3, %ecx                        // a
        cmpl    VN(%ebp), %ecx
        jae     .Lwrite
        movl    VN(%ebp), %esi
        xorl    %edx, %edx
1:      decl    %esi
        cmpl    %ecx, %esi
        jbe     2f
        orl     VALUE(%ebp,%esi,4), %edx
        jz      1b                              // on down while the limbs are zero
2:      andl    $7, %eax
        shll    $4, %eax
        addl    GOT(%ebp), %eax
        movl    decimal_powers@GOTOFF+POW_TEN(%eax), %edi      // 10^(p mod 8)
        testl   %edx, %edx
        jnz     3f
        cmpl    %edi, VALUE(%ebp,%ecx,4)
        jb      .Lwrite
3:      // Digits lost: the value cut to its low p digits, +0 if nothing is left.
        movl    $1, T4(%ebp)
        movl    VALUE(%ebp,%ecx,4), %eax
        xorl    %edx, %edx
        divl    %edi
        movl    %edx, VALUE(%ebp,%ecx,4)
        leal    1(%ecx), %eax
        movl    %eax, VN(%ebp)
        xorl    %edx, %edx
4:      orl     VALUE(%ebp,%ecx,4), %edx
        decl    %ecx
        jns     4b
        testl   %edx, %edx
        jnz     .Lwrite
        movl    $0, VNEG(%ebp)

.Lwrite:
        // The limbs from the last byte back: each as eight packed digits, a nibble up, under the
        // nibble that the one before left over (the sign nibble first); whole words, then the
        // bytes before them. With SSSE3 all of them at once (.Lwrite_vector).
        testb   $0x80, FLAGS(%ebp)
        jnz     .Lwrite_vector
        movl    T1(%ebp), %ecx
        shrl    $1, %ecx
        incl    %ecx                            // bytes
        movl    TARGET(%ebp), %edi
        movl    %edi, T2(%ebp)
        addl    %ecx, %edi
        movl    VNEG(%ebp), %eax
        orl     $0x0C, %eax
        movl    %eax, T3(%ebp)                  // the nibble carried over
        xorl    %esi, %esi
        movl    %esi, T5(%ebp)                  // the OR of the limbs written: zero or not
1:      xorl    %eax, %eax
        cmpl    VN(%ebp), %esi
        jae     2f
        movl    VALUE(%ebp,%esi,4), %eax
        orl     %eax, T5(%ebp)
2:      incl    %esi
        limb_digits
        movl    %eax, %edx
        shll    $4, %eax
        orl     T3(%ebp), %eax
        shrl    $28, %edx
        movl    %edx, T3(%ebp)
        movl    %edi, %ecx
        subl    T2(%ebp), %ecx                  // bytes still to write
        cmpl    $4, %ecx
        jb      3f
        subl    $4, %edi
        bswap   %eax
        movl    %eax, (%edi)
        cmpl    T2(%ebp), %edi
        ja      1b
        jmp     .Lwritten
3:      head_bytes %edi
.Lwritten:
        // The value's limbs are all written (the store left none above the target's digits):
        // their OR says whether it is zero.
        movl    T5(%ebp), %edx
.Lfinish_sign:
        // The last result's sign from EDX, not zero unless the value is zero, and the value's
        // sign.
        movl    VNEG(%ebp), %eax
        negl    %eax                            // -1 negative
        orl     $1, %eax                        // 1 positive
        testl   %edx, %edx
        cmovz   %edx, %eax                      // 0 zero (a zero quotient is common)
        movl    NEXT(%ebp), %esi
        // EAX: the last result's sign; ESI: the next instruction. In an entry's loop, end code
        // 0 next ends the run with this sign at once (nothing reads the run after it); else
        // the loss flag (T4) into the status byte and the sign into the run.
        testb   $1, FLAGS(%ebp)
        jz      .Lfinish_stored
        cmpb    $0, (%esi)
        je      .Lend_value
.Lfinish_stored:
        lay_run
        movl    T4(%ebp), %edx
        orb     %dl, RUN_STATUS(%ecx)
        movl    %eax, RUN_SIGN(%ecx)
        testb   $1, FLAGS(%ebp)
        jz      .Lstep_return
        movl    GOT(%ebp), %ebx
        jmp     .Lnext

.Lreject:
        testb   $1, FLAGS(%ebp)
        jnz     .Lentry_rest
        xorl    %eax, %eax
        jmp     1f
.Lstep_return:
        movl    %esi, %eax
1:      restore_and_leave
        ret

.Lnext:
        movl    %esi, PC(%ebp)
        movzbl  (%esi), %eax
        testl   %eax, %eax
        jz      .Lend_sign
        cmpl    $0x21, %eax
        jne     .Lstep
        testb   $1, RUN+RUN_STATUS(%ebp)        // 0x21: 2 when digits were lost
        jz      .Lend_sign
        movl    $2, %eax
        jmp     3f
.Lentry_rest:
        // The instruction at PC and the rest of the program with the packed path's buffers; the
        // run's frame base and vector_loads from FRAMEV and FLAGS.
        lay_run
        movl    FRAMEV(%ebp), %eax
        movl    %eax, RUN+RUN_FRAME(%ebp)
        movzbl  FLAGS(%ebp), %eax
        shrl    $7, %eax
        movb    %al, RUN+RUN_VECTOR(%ebp)
        pushl   RUNP(%ebp)
        pushl   PC(%ebp)
        call    decimal_resume
        jmp     3f
.Lend_sign:
        movl    RUN+RUN_SIGN(%ebp), %eax
.Lend_value:
3:      restore_and_leave
        testl   %eax, %eax
        ret
.Lask_flags:
        subl    $8, %esp                        // the first run asks the processor
        call    decimal_ask_entry_flags         // the flags, kept for the runs after
        addl    $8, %esp
        jmp     .Lflags_known

// The lanes of a vector write: the VN words at src (four at most) in XMM0, the lanes above them
// cleared, and EDX not zero unless every word is (EAX, EBX, XMM1).
        .macro  vector_lanes src
        movl    GOT(%ebp), %ebx
        movl    VN(%ebp), %eax
        cmpl    $4, %eax
        jbe     1f
        movl    $4, %eax
1:      shll    $4, %eax
        movdqu  \src, %xmm0
        pand    decimal_lanes-16@GOTOFF(%ebx,%eax), %xmm0
        vector_nonzero
        .endm

// The store's write with SSSE3: the value's limbs (four at most: the store left none above the
// target's digits) in the lanes of a register, each split into quadruples (x / 10000 is the high
// part of x * 0xD1B71759 shifted right by 45), each quadruple w into its four packed digits
// w + 6 (A + 16 B + 256 C) with A, B and C its tens, hundreds and thousands (w / 10 is the high
// word of w * 6554, w / 100 that of w * 5243 shifted right by 3, exact for every w below
// 10^4); the whole a nibble up under the sign, then written from the
// field's end within its bytes: the last 8 and the first 8 (overlapping) of a field of 8 bytes
// or more, the last 4 and the first 4 of one of 4 to 7, a shorter one byte by byte.
.Lwrite_vector:
        vector_lanes VALUE(%ebp)
.Lwrite_lanes:                                  // XMM0: the limbs, EBX: the global offset table
        movdqa  decimal_by_ten_thousand@GOTOFF(%ebx), %xmm3
        movdqa  %xmm0, %xmm1
        pmuludq %xmm3, %xmm1
        psrlq   $45, %xmm1                      // the quotients of lanes 0 and 2
        movdqa  %xmm0, %xmm2
        psrlq   $32, %xmm2
        pmuludq %xmm3, %xmm2
        psrlq   $45, %xmm2
        psllq   $32, %xmm2
        por     %xmm2, %xmm1                    // of all four
        movdqa  %xmm1, %xmm2
        pmaddwd decimal_ten_thousand_words@GOTOFF(%ebx), %xmm2
        psubd   %xmm2, %xmm0
        pslld   $16, %xmm1
        por     %xmm1, %xmm0                    // the quadruples, the last one first
        movdqa  %xmm0, %xmm1
        pmulhuw decimal_by_hundred@GOTOFF(%ebx), %xmm1
        psrlw   $3, %xmm1                       // B = w / 100
        movdqa  %xmm1, %xmm2
        pmulhuw decimal_by_ten@GOTOFF(%ebx), %xmm2      // C = B / 10 = w / 1000
        psllw   $4, %xmm2
        paddw   %xmm2, %xmm1
        psllw   $4, %xmm1                       // 16 B + 256 C
        movdqa  %xmm0, %xmm2
        pmulhuw decimal_by_ten@GOTOFF(%ebx), %xmm2      // A = w / 10
        paddw   %xmm2, %xmm1
        pmullw  decimal_six_words@GOTOFF(%ebx), %xmm1
        paddw   %xmm1, %xmm0                    // the packed digits, the last one in nibble 0
        movdqa  %xmm0, %xmm1
        psllq   $4, %xmm0
        psrlq   $60, %xmm1
        pslldq  $8, %xmm1
        por     %xmm1, %xmm0                    // a nibble up
.Ldigits_sign_vector:
        // The sign under the digits (the sums of packed digits come here with theirs).
        movl    VNEG(%ebp), %eax
        orl     $0x0C, %eax
        movd    %eax, %xmm1
        por     %xmm1, %xmm0
.Lwrite_field:                                  // EDX: not zero unless the value is
        movl    T1(%ebp), %ecx
        shrl    $1, %ecx                        // bytes - 1
        movl    TARGET(%ebp), %edi
        cmpl    $3, %ecx
        jb      3f
        movl    %ecx, %eax
        shll    $4, %eax
        movdqa  %xmm0, %xmm1
        pshufb  decimal_write_turns@GOTOFF(%ebx,%eax), %xmm1
        pshufb  decimal_last_turn@GOTOFF(%ebx), %xmm0
        cmpl    $7, %ecx
        jb      2f
        movq    %xmm0, -7(%edi,%ecx)
        movq    %xmm1, (%edi)
        jmp     .Lfinish_sign
2:      psrldq  $8, %xmm0
        movd    %xmm0, -3(%edi,%ecx)
        movd    %xmm1, (%edi)
        jmp     .Lfinish_sign
3:      movd    %xmm0, %eax
        leal    1(%edi,%ecx), %esi
        incl    %ecx
        head_bytes %esi
        jmp     .Lfinish_sign

// The store of packed digits with SSSE3: the words (four at most: the store left none above the
// target's digits) in the lanes of a register under the sign, written as the limbs' digits are.
.Ldigits_write_vector:
        vector_lanes (%edi)
        jmp     .Ldigits_sign_vector

// Adds one word of eight packed digits: EAX + EDX + the carry ECX (0 or 1) into EAX, the carry
// out into ECX (clobbers EBX, EDX). With 6 added to every nibble first, a nibble carries out
// exactly when its decimal sum does; the nibbles that did not carry get their 6 back. A nibble
// of EDX may be 10 (the complement's first digit below), as long as the sums stay below 32.
        .macro  add_digits
        addl    $0x66666666, %eax
        movl    %eax, %ebx
        xorl    %edx, %ebx
        addl    $-1, %ecx
        adcl    %edx, %eax
        setc    %cl
        movzbl  %cl, %ecx
        xorl    %eax, %ebx                      // the carries into each bit
        notl    %ebx
        andl    $0x11111110, %ebx               // nibbles 0-6 without a carry out
        shrl    $4, %ebx
        leal    -1(%ecx), %edx
        andl    $0x10000000, %edx               // nibble 7 without one
        orl     %edx, %ebx
        leal    (%ebx,%ebx,2), %ebx
        addl    %ebx, %ebx
        subl    %ebx, %eax
        .endm

// Add and subtract on packed digits, with the rules of the limbs above, without a branch on the
// signs: the larger magnitude (ESI) plus the other one (EDI), or plus its ten's complement (nines
// less each digit, and one more on the first digit: nibble 1, nibble 0 being the cleared sign)
// when the signs differ. The sum replaces the larger; it takes the larger one's sign. When the
// signs agree either one may come first (the left one does).
.Ldigits_add:
        movl    RNEG(%ebp), %ecx
        cmpl    $OP_SUB, %eax
        jne     1f
        xorl    $1, %ecx
1:      movl    %ecx, %eax
        xorl    LNEG(%ebp), %eax
        negl    %eax
        movl    %eax, T2(%ebp)                  // -1 when the magnitudes subtract
        movl    LN(%ebp), %edx
        testl   %eax, %eax
        jz      2f                              // a sum: either one first
        movl    %edx, %esi
1:      decl    %esi
        js      .Ldigits_zero                   // equal magnitudes of different signs: +0
        movl    LEFT(%ebp,%esi,4), %eax
        cmpl    RIGHT(%ebp,%esi,4), %eax
        je      1b
        larger_first
        jmp     3f
2:      leal    LEFT(%ebp), %esi
        leal    RIGHT(%ebp), %edi
        movl    LNEG(%ebp), %eax
3:      movl    %eax, VNEG(%ebp)
        cmpl    $4, %edx
        ja      1f
        testb   $0x80, FLAGS(%ebp)
        jnz     .Ldigits_add_vector
1:      movl    %esi, VPTR(%ebp)                // the words' sum, for .Ldigits_store
        movl    T2(%ebp), %eax
        leal    1(%edx,%eax), %eax              // a sum has a word more, for the carry
        movl    %eax, VN(%ebp)
        leal    (%esi,%edx,4), %eax
        movl    %eax, T1(%ebp)
        movl    $0x999999A0, %eax               // the complement of the first word
        xorl    %ecx, %ecx
4:      movl    (%edi), %edx
        subl    %edx, %eax
        xorl    %edx, %eax
        andl    T2(%ebp), %eax
        xorl    %eax, %edx                      // the other word, or its complement
        movl    (%esi), %eax
        add_digits
        movl    %eax, (%esi)
        addl    $4, %esi
        addl    $4, %edi
        movl    $0x99999999, %eax
        cmpl    T1(%ebp), %esi
        jb      4b
        movl    T2(%ebp), %eax
        notl    %eax
        andl    %eax, %ecx
        movl    %ecx, (%esi)                    // a sum's carry: digit 8n, nibble 0 of the next word
        jmp     .Ldigits_store

// The same sum of up to four words in one register (with SSSE3, and so SSE2): every nibble of
// the larger one 6 up, the other one (or its complement) added as a number of 128 bits (two
// quadwords, the low one's carry into the high one), then 6 taken back from every nibble that
// did not carry out (bit 4k + 3 of the carry-out vector of the whole sum, each bit's carry out
// (A & B) | ((A | B) & ~S), is nibble k's; nibble 31's is the carry out of the whole). The words
// above the n in ESI and EDI are cleared first; the carry lands in word n, as above.
.Ldigits_add_vector:
        movl    GOT(%ebp), %ebx
        movdqu  (%esi), %xmm0
        movdqu  (%edi), %xmm1
.Ldigits_add_registers:                         // XMM0 the larger, XMM1 the other; EDX: n
        movl    %edx, %eax
        shll    $4, %eax
        movdqa  decimal_lanes-16@GOTOFF(%ebx,%eax), %xmm4
        pand    %xmm4, %xmm0                    // A: the larger one
        pand    %xmm4, %xmm1
        movdqa  decimal_complement@GOTOFF(%ebx), %xmm2
        pand    %xmm4, %xmm2
        psubd   %xmm1, %xmm2                    // the complement (no nibble borrows)
        pxor    %xmm1, %xmm2
        movd    T2(%ebp), %xmm3
        pshufd  $0, %xmm3, %xmm3
        pand    %xmm3, %xmm2
        pxor    %xmm2, %xmm1                    // B: the other one or its complement
        pandn   %xmm3, %xmm4                    // the words from n on of a difference
        paddd   decimal_sixes@GOTOFF(%ebx), %xmm0
        movdqa  %xmm0, %xmm2
        paddq   %xmm1, %xmm2                    // S = A + B in each quadword
        movdqa  %xmm0, %xmm3
        pand    %xmm1, %xmm3                    // A & B
        movdqa  %xmm0, %xmm5
        por     %xmm1, %xmm5                    // A | B
        movdqa  %xmm2, %xmm6
        pandn   %xmm5, %xmm6
        por     %xmm3, %xmm6                    // the carry out of each bit of the quadwords' sums
        psrlq   $63, %xmm6
        pslldq  $8, %xmm6
        paddq   %xmm6, %xmm2                    // the low quadword's carry into the high one
        movdqa  %xmm2, %xmm6
        pandn   %xmm5, %xmm6
        por     %xmm3, %xmm6                    // the carry out of each bit of the whole sum
        movmskpd %xmm6, %ecx                    // bit 1: the carry out of the whole
        pandn   decimal_carry_outs@GOTOFF(%ebx), %xmm6  // bit 3 of every nibble without a carry out
        psrlq   $3, %xmm6                       // into its bit 0, within its quadword
        movdqa  %xmm6, %xmm1
        paddq   %xmm6, %xmm1
        paddq   %xmm1, %xmm6
        paddq   %xmm6, %xmm6
        psubq   %xmm6, %xmm2                    // their 6 back
        pandn   %xmm2, %xmm4                    // those cleared: its carry out of word n - 1 goes
        // The store of .Ldigits_store in the register: lost when a digit above p is not zero or a
        // sum of four words carried out of them (bit 1 of ECX), then cut to the low p digits.
        target_precision
        shll    $4, %eax
        movdqa  decimal_digit_masks@GOTOFF(%ebx,%eax), %xmm0
        pand    %xmm4, %xmm0                    // the digits kept
        pcmpeqb %xmm0, %xmm4
        pmovmskb %xmm4, %eax
        xorl    $0xFFFF, %eax                   // not zero: a digit above p
        andl    $2, %ecx
        movl    T2(%ebp), %edx
        notl    %edx
        andl    %edx, %ecx
        orl     %ecx, %eax
        xorl    %ecx, %ecx
        testl   %eax, %eax
        setnz   %cl
        movl    %ecx, T4(%ebp)                  // lost
        vector_nonzero
        jnz     .Ldigits_sign_vector
        notl    %ecx
        andl    %ecx, VNEG(%ebp)                // +0 when every digit was lost
        jmp     .Ldigits_sign_vector

// The same sum on the words in the registers, as the reads in one piece leave them (the left
// words in XMM0, the right ones in XMM6, zeros above both; EAX the operation): the larger
// magnitude from the lanes' masks, as .Lcompare_lanes finds it, both chosen in the registers,
// and on to the sum above, with no read of the words the reads have just stored.
.Ldigits_add_lanes:
        movl    RNEG(%ebp), %ecx
        cmpl    $OP_SUB, %eax
        jne     1f
        xorl    $1, %ecx
1:      movl    %ecx, %esi                      // the right one's sign as it adds
        xorl    LNEG(%ebp), %ecx
        negl    %ecx
        movl    %ecx, T2(%ebp)                  // -1 when the magnitudes subtract
        lanes_order %edx, %edi
        jnz     2f
        testl   %ecx, %ecx
        jnz     .Ldigits_zero                   // equal magnitudes of different signs: +0
2:      bsrl    %edx, %edx                      // the top one (none for a sum: either one first)
        btl     %edx, %edi
        sbbl    %edx, %edx                      // -1: the right magnitude larger
        andl    %ecx, %edx                      // and first, when they subtract
        movl    LNEG(%ebp), %eax
        testl   %edx, %edx
        cmovnz  %esi, %eax
        movl    %eax, VNEG(%ebp)                // the larger one's sign
        movd    %edx, %xmm2
        pshufd  $0, %xmm2, %xmm2
        movdqa  %xmm0, %xmm1
        pxor    %xmm6, %xmm1
        pand    %xmm2, %xmm1
        pxor    %xmm1, %xmm0                    // the larger one, or the left one of a sum
        pxor    %xmm6, %xmm1                    // the other
        movl    LN(%ebp), %edx
        movl    GOT(%ebp), %ebx
        jmp     .Ldigits_add_registers
.Ldigits_zero:
        movl    $0, VALUE(%ebp)
        movl    $1, VN(%ebp)
        movl    $0, VNEG(%ebp)
        leal    VALUE(%ebp), %eax
        movl    %eax, VPTR(%ebp)

// The store of packed digits into a target of shift 0: lost when a digit at position p or above
// is not zero (nibble p + 1 on), then cut to the low p digits; the words written from the last
// byte back, the sign in nibble 0.
.Ldigits_store:
        target_precision
        movl    VPTR(%ebp), %edi
        leal    1(%eax), %ecx
        movl    %ecx, %edx
        shrl    $3, %edx                        // the word of nibble p + 1
        andl    $7, %ecx
        shll    $2, %ecx
        movl    $-1, %ebx
        shll    %cl, %ebx                       // its nibbles from p + 1 on
        movl    $0, T4(%ebp)
        cmpl    VN(%ebp), %edx
        jae     4f
        movl    VN(%ebp), %esi
        xorl    %eax, %eax
1:      decl    %esi
        cmpl    %edx, %esi
        jbe     2f
        orl     (%edi,%esi,4), %eax
        jmp     1b
2:      movl    (%edi,%edx,4), %ecx
        andl    %ebx, %ecx
        orl     %ecx, %eax
        jz      4f
        // Lost: the digits above p go, +0 if nothing is left.
        movl    $1, T4(%ebp)
        notl    %ebx
        andl    %ebx, (%edi,%edx,4)
        leal    1(%edx), %eax
        movl    %eax, VN(%ebp)
        xorl    %eax, %eax
3:      orl     (%edi,%edx,4), %eax
        decl    %edx
        jns     3b
        testl   %eax, %eax
        jnz     4f
        movl    $0, VNEG(%ebp)
4:      testb   $0x80, FLAGS(%ebp)
        jnz     .Ldigits_write_vector
        movl    T1(%ebp), %ecx
        shrl    $1, %ecx
        incl    %ecx                            // bytes
        movl    TARGET(%ebp), %edx
        leal    (%edx,%ecx), %esi               // the cursor, from the end
        movl    (%edi), %eax
        movl    %eax, T5(%ebp)                  // the OR of the words written: zero or not
        orl     VNEG(%ebp), %eax
        orl     $0x0C, %eax                     // the first word with the sign
        xorl    %ebx, %ebx                      // the word's index
5:      movl    %esi, %ecx
        subl    %edx, %ecx
        cmpl    $4, %ecx
        jb      6f
        subl    $4, %esi
        bswap   %eax
        movl    %eax, (%esi)
        cmpl    %edx, %esi
        jbe     7f
        incl    %ebx
        xorl    %eax, %eax
        cmpl    VN(%ebp), %ebx
        jae     5b
        movl    (%edi,%ebx,4), %eax
        orl     %eax, T5(%ebp)
        jmp     5b
6:      head_bytes %esi
        // The value's words are all written (the store left none above the target's digits).
7:      movl    T5(%ebp), %edx
        jmp     .Lfinish_sign


// The nibbles of the field in XMM0 split into the digits of its pairs (each byte's high nibble
// into XMM1, the next byte's low nibble into XMM2), to reject when one is above 9. With
// reject empty, the larger digit of each pair is only kept in XMM5 (for vector_operands' check).
        .macro  vector_pairs reject
        movdqa  %xmm0, %xmm1
        psrlw   $4, %xmm1
        pand    decimal_nibbles@GOTOFF(%ebx), %xmm1     // the low digit of each pair: each high nibble
        movdqa  %xmm0, %xmm2
        psrldq  $1, %xmm2
        pand    decimal_nibbles@GOTOFF(%ebx), %xmm2     // its high digit: the next byte's low nibble
        .ifb    \reject
        movdqa  %xmm1, %xmm5
        pmaxub  %xmm2, %xmm5
        .else
        movdqa  %xmm1, %xmm4
        pmaxub  %xmm2, %xmm4
        pcmpgtb decimal_nines@GOTOFF(%ebx), %xmm4
        pmovmskb %xmm4, %ecx
        testl   %ecx, %ecx
        jnz     \reject
        .endif
        .endm

// A packed field of 1 to 16 bytes read with SSSE3 within its bytes (EAX: bytes - 1, kept; EDX:
// the field): one of 8 bytes or more as its first and its last 8 (overlapping), one of 4 to 7 as
// its first and last 4, a shorter one byte by byte; turned round into one little-endian number
// of 32 nibbles in XMM0 with the sign nibble as nibble 0 and zeros above the field. Its sign (1
// negative) into sign, or to reject when the sign nibble is a digit (with reject empty, 2 into
// sign instead). Clobbers ECX, scratch (ESI unless named) and XMM1. The reads of 8 bytes and
// more and of 3 and fewer lie apart (.subsection 1), the others in line; with quads (a field of
// 8 bytes or fewer) 8 bytes are read as 4 to 7 are, by the quad turns.
        .macro  vector_field sign, reject, quads=0, scratch=%esi
        .if     \quads == 0
        cmpl    $7, %eax
        jae     5f
        .endif
        cmpl    $3, %eax
        jb      2f
        movd    -3(%edx,%eax), %xmm0            // 4 to 7 bytes (quads: to 8): the last 4 and the first 4
        movd    (%edx), %xmm1
        punpckldq %xmm1, %xmm0
7:      movl    %eax, %ecx
        shll    $4, %ecx
        .if     \quads
        pshufb  decimal_quad_turns-48@GOTOFF(%ebx,%ecx), %xmm0
        .else
        pshufb  decimal_turns@GOTOFF(%ebx,%ecx), %xmm0
        .endif
        movzbl  (%edx,%eax), %ecx               // the last byte, whose low nibble is the sign
4:      movzbl  decimal_signs@GOTOFF(%ebx,%ecx), %ecx
        .ifnb   \reject
        cmpl    $2, %ecx
        je      \reject
        .endif
        movl    %ecx, \sign
        .subsection 1
        .if     \quads == 0
5:      movq    -7(%edx,%eax), %xmm0            // 8 to 16: the last 8 and the first 8
        movq    (%edx), %xmm1
        punpcklqdq %xmm1, %xmm0
        jmp     7b
        .endif
2:      movzbl  (%edx,%eax), %ecx               // one to three bytes, as a big-endian number
        testl   %eax, %eax
        jz      3f
        movzbl  -1(%edx,%eax), \scratch
        shll    $8, \scratch
        orl     \scratch, %ecx
        cmpl    $1, %eax
        je      3f
        movzbl  (%edx), \scratch
        shll    $16, \scratch
        orl     \scratch, %ecx
3:      movd    %ecx, %xmm0
        movzbl  %cl, %ecx
        jmp     4b
        .subsection 0
        .endm

// The digits of XMM0 moved up by ECX bits (a multiple of 4, below 64) as one number of 128 bits
// (clobbers ECX, XMM1 and XMM2).
        .macro  vector_shift
        movdqa  %xmm0, %xmm1
        movd    %ecx, %xmm2
        psllq   %xmm2, %xmm0
        negl    %ecx
        addl    $64, %ecx
        movd    %ecx, %xmm2
        psrlq   %xmm2, %xmm1
        pslldq  $8, %xmm1                       // what the low half's shift carries out
        por     %xmm1, %xmm0
        .endm

// The operand whose descriptor is in T1, read by vector_field, scaled by its shift (1 to 7) in
// the register where its digits with the shift fit it (31 at most; else to long): the number
// moved up, the sign nibble cleared first, so that its limbs come out scaled; their count into
// EAX (clobbers ECX, ESI, XMM1 and XMM2).
        .macro  register_shift long
        movzbl  T1+1(%ebp), %ecx
        andl    $7, %ecx
        movl    T1(%ebp), %esi
        shrl    $2, %esi
        andl    $0x1F, %esi
        orl     $1, %esi
        addl    %ecx, %esi                      // the digits with the shift
        cmpl    $31, %esi
        ja      \long
        leal    7(%esi), %eax
        shrl    $3, %eax
        shll    $2, %ecx
        pand    decimal_no_sign@GOTOFF(%ebx), %xmm0
        vector_shift
        .endm

// The digit pairs of vector_pairs (XMM1 and XMM2) into the limbs of the field in the lanes of
// XMM1: each pair its value 0-99 in a byte, pairs of those 0-9999, and pairs of these a limb.
        .macro  pair_limbs
        paddb   %xmm2, %xmm2
        paddb   %xmm2, %xmm1
        psllw   $2, %xmm2
        paddb   %xmm2, %xmm1                    // the pairs: low digit + 10 high digit
        pmaddubsw decimal_hundreds@GOTOFF(%ebx), %xmm1
        pmaddwd decimal_ten_thousands@GOTOFF(%ebx), %xmm1
        .endm

// Loads a plain packed operand (descriptor in EAX, field at EDX) into the limbs at EDI, scaled
// by its shift; as its packed digits instead when DIGITS is set (words of eight digits from the
// end of the field, the sign nibble cleared, shifted by the operand's shift). Returns with CF
// clear, the limbs or words held in EAX and the sign in ECX (1 negative), or with CF set when
// the step cannot take it (another kind, precision 32 or more, a shift outside 0..7, invalid
// data). Clobbers EBX, EDX, ESI, EDI and T1-T5.
.Lload:
        movl    %eax, %ecx
        andl    $0x7883, %ecx                   // the kind, precision 32 and up, shift 8 and up
        cmpl    $1, %ecx
        jne     .Lload_reject
        testb   $0x80, FLAGS(%ebp)
        jnz     .Lload_vector
.Lload_words:
        // The field as big-endian words from its end: the last one (all of the field when it is
        // shorter), the whole ones before it, and the first one from the field's first bytes
        // alone; every nibble a digit but the sign.
        first_word
        cmpl    $0, DIGITS(%ebp)
        jne     1f
        cmpl    $5, %ecx
        jb      1f
        cmpl    $8, %ecx
        jbe     .Lload_two
1:      movl    %ecx, T4(%ebp)                  // bytes
        sign_nibble
        andl    $-16, %eax
        check_digits %eax, .Lload_reject
        movl    %eax, (%edi)
        movl    T4(%ebp), %ecx
        cmpl    $4, %ecx
        jbe     2f
        negl    %ecx
        shll    $3, %ecx                        // the shift right of the first word: 8 * (4w - bytes)
        movl    (%edx), %edx
        bswap   %edx
        shrl    %cl, %edx
        check_digits %edx, .Lload_reject
        movl    T4(%ebp), %ecx
        addl    $3, %ecx
        shrl    $2, %ecx                        // words
        movl    %edx, -4(%edi,%ecx,4)
        whole_word 3, -4, 4
        whole_word 4, -8, 8
1:      leal    (%edi,%ecx,4), %edi
        jmp     3f
2:      addl    $4, %edi
3:      cmpl    $0, DIGITS(%ebp)
        jne     .Lload_digits
        // Limb j: nibbles 8j + 1 to 8j + 8 counted from the sign, the high seven of word j and
        // the low one of word j + 1.
        movl    T2(%ebp), %esi
        movl    $0, (%edi)                      // no word above the last
4:      movl    (%esi), %eax
        shrl    $4, %eax
        movl    4(%esi), %ebx
        shll    $28, %ebx
        orl     %ebx, %eax
        digits_value
        movl    %eax, (%esi)
        addl    $4, %esi
        cmpl    %edi, %esi
        jb      4b
.Lload_scale:
        movl    %edi, %eax
        subl    T2(%ebp), %eax
        shrl    $2, %eax                        // limbs
.Lload_limbs:
        movl    T1(%ebp), %ecx
        shrl    $8, %ecx
        andl    $7, %ecx                        // the shift
        jz      5f
        negl    %ecx
        addl    $8, %ecx
        movl    T2(%ebp), %esi
        call    .Lscale
        // The limb the scaling added only when the digits with the shift need it.
        digits_with_shift %edx
        leal    -8(,%eax,8), %ecx
        cmpl    %edx, %ecx                      // CF: the digits pass the limbs before it
        adcl    $-1, %eax
5:      movl    T3(%ebp), %ecx
        clc
        ret
.Lload_digits:
        movl    T1(%ebp), %ecx
        shrl    $8, %ecx
        andl    $7, %ecx
        jz      8f
        // A shift of s: the words s nibbles up, one word more.
        shll    $2, %ecx
        movl    T2(%ebp), %esi
        xorl    %ebx, %ebx
7:      movl    (%esi), %eax
        movl    %eax, %edx
        shldl   %cl, %ebx, %edx
        movl    %edx, (%esi)
        movl    %eax, %ebx
        addl    $4, %esi
        cmpl    %edi, %esi
        jb      7b
        xorl    %edx, %edx
        shldl   %cl, %ebx, %edx
        movl    %edx, (%esi)
        addl    $4, %edi
8:      movl    %edi, %eax
        subl    T2(%ebp), %eax
        shrl    $2, %eax
        movl    T3(%ebp), %ecx
        clc
        ret
.Lload_two:
        // Limbs of five to eight bytes: two words, the first one from the field's first bytes
        // alone, straight into two limbs.
        negl    %ecx
        leal    64(,%ecx,8), %ecx               // 8 * (8 - bytes)
        movl    (%edx), %esi
        bswap   %esi
        shrl    %cl, %esi
        sign_nibble
        shrl    $4, %eax
        check_digits %eax, .Lload_reject
        check_digits %esi, .Lload_reject
        movl    %esi, %ebx
        shll    $28, %ebx
        orl     %ebx, %eax
        digits_value
        movl    %eax, (%edi)
        movl    %esi, %eax
        shrl    $4, %eax
        digits_value
        movl    %eax, 4(%edi)
        addl    $8, %edi
        jmp     .Lload_scale
.Lload_vector:
        // With SSSE3, the whole field at once (vector_field); its digits, paired from the sign
        // up (each byte's high nibble and the next byte's low one), are checked, then it splits
        // into words, or into limbs (pair_limbs).
        movl    %eax, T1(%ebp)
        movl    %edi, T2(%ebp)
        shrl    $3, %eax
        andl    $0x0F, %eax                     // bytes - 1
        movl    GOT(%ebp), %ebx
        vector_field T3(%ebp), .Lload_reject
        addl    $4, %eax
        shrl    $2, %eax                        // the words or limbs: bytes / 4, rounded up
        cmpl    $0, DIGITS(%ebp)
        jne     .Lload_vector_words
        testl   $0x0700, T1(%ebp)               // a shift
        jnz     .Lload_vector_shift
.Lload_vector_limbs:
        vector_pairs .Lload_reject
        pair_limbs
        movdqu  %xmm1, (%edi)
        movl    T3(%ebp), %ecx
        clc
        ret
.Lload_vector_words:
        vector_pairs .Lload_reject
        pand    decimal_no_sign@GOTOFF(%ebx), %xmm0
        movdqu  %xmm0, (%edi)
        leal    (%edi,%eax,4), %edi
        testl   $0x0700, T1(%ebp)
        jnz     .Lload_digits
        movl    T3(%ebp), %ecx
        clc
        ret
.Lload_vector_shift:
        // A shift s into limbs, where the digits with it still fit the register (EAX their
        // count). Limbs whose digits pass the register are read and scaled a word at a time.
        register_shift .Lload_vector_long
        jmp     .Lload_vector_limbs
// Limbs whose digits pass the register.
.Lload_vector_long:
        movl    T1(%ebp), %eax
        movl    T2(%ebp), %edi
        jmp     .Lload_words
.Lload_reject:
        stc
        ret

// An operand read with SSSE3 for .Lvector_step as .Lload_vector reads it (descriptor in EAX,
// checked by vector_operands; field at EDX): a plain packed operand of 31 digits or fewer with a
// shift of 0 to 7, its limbs or (words 1, for the operations on packed digits) its words of
// packed digits into the four lanes at where, zeros above, their count into count (EAX, or a
// register it leaves alone, EDI) and its sign
// (1 negative, 2 not a sign) into sign. Limbs take a shift in the register while the digits with
// it fit there, words while they stay within four; anything else to .Lvector_general. Its
// digits are not checked here: the larger of each pair goes to XMM5 (checked in vector_operands). Clobbers
// EAX, ECX, ESI, T1 and XMM0-XMM5.
        .macro  vector_operand sign, where, count, words
        movl    %eax, T1(%ebp)
        shrl    $3, %eax
        andl    $0x0F, %eax                     // bytes - 1
        vector_field \sign
        addl    $4, %eax
        shrl    $2, %eax                        // bytes / 4, rounded up
        .ifnc   \count, %eax
        movl    %eax, \count
        .endif
        .if     \words == 0
        // Limbs: a shift moves the digits up in the register first, where they fit it.
        testl   $0x0700, T1(%ebp)
        jz      9f
        register_shift .Lvector_general
        .ifnc   \count, %eax
        movl    %eax, \count
        .endif
9:      vector_pairs
        pair_limbs
        movdqu  %xmm1, \where
        .else
        // Words: the sign nibble cleared; a shift moves them up, one word more.
        vector_pairs
        pand    decimal_no_sign@GOTOFF(%ebx), %xmm0
        testl   $0x0700, T1(%ebp)
        jz      11f
        movzbl  T1+1(%ebp), %ecx
        andl    $7, %ecx
        cmpl    $4, \count
        jae     .Lvector_general
        incl    \count
        shll    $2, %ecx
        vector_shift
11:     movdqu  %xmm0, \where
        .endif
        .endm

// The larger digit of each pair of both operands in XMM4 and their signs in LNEG and RNEG: on
// to the general way, which leaves the instruction, when a digit passes 9 or a sign nibble is a
// digit (clobbers EAX, ECX).
        .macro  vector_valid
        pcmpgtb decimal_nines@GOTOFF(%ebx), %xmm4
        pmovmskb %xmm4, %ecx
        movl    RNEG(%ebp), %eax
        orl     LNEG(%ebp), %eax
        andl    $2, %eax
        orl     %eax, %ecx
        jnz     .Lvector_general
        .endm

// One operand of 8 bytes or fewer for vector_pair (descriptor in EAX, field at EDX) into the low
// quadword of XMM0 as vector_field turns it, zeros above, its sign into sign and its limbs, or
// (words 1) its words, into count: those that its top nibble reaches. A shift s moves it up s
// nibbles within the quadword, the sign nibble cleared first; where its digits with the shift
// pass the quadword's 15 nibbles above the sign, to apart; with shifted 0 the operand's shift is
// known to be 0 and not looked at, and count takes its bytes less one instead (the pair's count
// comes from the larger). Clobbers EAX, ECX, scratch (ESI unless named: the count's register
// may be), T1 and XMM1.
        .macro  vector_quad sign, count, words, apart, shifted, scratch=%esi
        .if     \shifted
        movl    %eax, T1(%ebp)
        .endif
        shrl    $3, %eax
        andl    $0x0F, %eax                     // bytes - 1
        vector_field \sign, , 1, \scratch
        .if     \shifted
        movzbl  T1+1(%ebp), %ecx
        andl    $7, %ecx
        jnz     9f
        leal    4(%eax), \count
        shrl    $2, \count                      // bytes / 4, rounded up
8:
        .subsection 1
9:      leal    1(%ecx,%eax,2), \scratch        // the top nibble: 2 bytes - 1 + s
        cmpl    $15, \scratch
        ja      \apart
        .if     \words == 0
        leal    7(\scratch), \count
        shrl    $3, \count
        .else
        .ifnc   \scratch, \count
        movl    \scratch, \count
        .endif
        shrl    $3, \count
        incl    \count
        .endif
        pand    decimal_no_sign@GOTOFF(%ebx), %xmm0
        shll    $2, %ecx
        movd    %ecx, %xmm1
        psllq   %xmm1, %xmm0
        jmp     8b
        .subsection 0
        .else
        .ifnc   \count, %eax
        movl    %eax, \count                    // bytes - 1: vector_pair_reads counts from the larger
        .endif
        .endif
        .endm

// Both descriptors (EAX: both as one word) checked: packed, below 32 digits, a shift of 0 to 7.
        .macro  vector_descriptors
        andl    $0x78837883, %eax               // the kinds, precisions 32 and up, shifts 8 and up
        cmpl    $0x00010001, %eax
        jne     .Lvector_general
        .endm

// Both operands at once where each has 8 bytes or fewer (EAX: both descriptors as one word, not
// yet checked; else on to the reads apart once they are) and its digits with its shift lie
// within the 15 nibbles above its sign: each into a quadword of one register (the left one low),
// the digit pairs of both checked and their limbs, or (words 1) their words of packed digits,
// made at once; both get the larger count. Where neither has a shift, their reads do not look at
// it (vector_pair_reads with shifted 0); reload is the way on to the reads apart. ESI: the
// instruction, kept through the right operand's read (its scratch is EDI, its count's
// register); EAX: the word of operands 2 and 3 of a three-operand form, still whole where
// neither has a shift.
        .macro  vector_pair_reads words, three, reload, shifted
        .if     \three == 0 || \shifted
        movzwl  4(%esi), %eax                   // the right operand: operand 2
        .endif
        operand_address 2, 12
        vector_quad RNEG(%ebp), %edi, \words, \reload, \shifted, %edi
        movdqa  %xmm0, %xmm3
        .if     \three
        movzwl  6(%esi), %eax                   // the left one: operand 3
        operand_address 3, 16
        .else
        movzwl  2(%esi), %eax                   // the left one: operand 1
        movl    TARGET(%ebp), %edx
        .endif
        vector_quad LNEG(%ebp), %eax, \words, \reload, \shifted
        cmpl    %edi, %eax
        cmovb   %edi, %eax
        .if     \shifted == 0
        addl    $4, %eax
        shrl    $2, %eax                        // bytes / 4, rounded up
        movl    %eax, DIVN(%ebp)                // the larger: a search from there finds zeros first
        .else
        movl    %edi, DIVN(%ebp)
        .endif
        movl    %eax, LN(%ebp)                  // RN is read only on the general way
        punpcklqdq %xmm3, %xmm0
        // The pairs as vector_pairs makes them, within each quadword.
        movdqa  %xmm0, %xmm1
        psrlw   $4, %xmm1
        pand    decimal_nibbles@GOTOFF(%ebx), %xmm1
        movdqa  %xmm0, %xmm2
        psrlq   $8, %xmm2
        pand    decimal_nibbles@GOTOFF(%ebx), %xmm2
        movdqa  %xmm1, %xmm4
        pmaxub  %xmm2, %xmm4
        vector_valid
        .if     \words == 0
        pair_limbs
        movq    %xmm1, LEFT(%ebp)
        movhps  %xmm1, RIGHT(%ebp)
        .else
        // Whole registers, so that a sum's read of the words in one piece (.Ldigits_add_vector)
        // takes them straight from these stores; the words above the count are not read.
        pand    decimal_pair_no_sign@GOTOFF(%ebx), %xmm0
        movdqu  %xmm0, LEFT(%ebp)
        pshufd  $0x4E, %xmm0, %xmm6
        movdqu  %xmm6, RIGHT(%ebp)
        movq    %xmm0, %xmm0                    // the left words alone in XMM0, the right ones
        movq    %xmm6, %xmm6                    // in XMM6, for .Lcompare_lanes
        .endif
        jmp     .Lvector_counted\words
        .endm

        .macro  vector_pair words, three
        testl   $0x00C000C0, %eax               // a precision of 16 or more
        jnz     .Lvector_long\@
        // Both packed, below 32 digits and without a shift: one compare.
        movl    %eax, %ecx
        andl    $0x7F837F83, %ecx
        cmpl    $0x00010001, %ecx
        je      .Lvector_unshifted\@
        vector_descriptors                      // else a shift of 1 to 7 in either, or to the general way
        vector_pair_reads \words, \three, .Lvector_reload\@, 1
.Lvector_unshifted\@:
        vector_pair_reads \words, \three, .Lvector_reload\@, 0
.Lvector_reload\@:
        movl    PC(%ebp), %esi
        jmp     .Lvector_apart\@
.Lvector_long\@:
        vector_descriptors
.Lvector_apart\@:
        .endm

// The start of vector_operands for an instruction of `length` bytes whose first operand's
// number lies at `first`: the next instruction's address, both operands in one register where
// they fit (vector_pair; `three` for an instruction of three operands), else the right operand
// (operand 2) alone, kept in XMM4.
        .macro  vector_right words, length, first, three
        leal    \length(%esi), %ecx
        movl    %ecx, NEXT(%ebp)
        movl    \first(%esi), %eax
        vector_pair \words, \three
        movzwl  4(%esi), %eax                   // the right operand: operand 2
        operand_address 2, 12
        vector_operand RNEG(%ebp), RIGHT(%ebp), %edi, \words
        movdqa  %xmm5, %xmm4
        .if     \words
        movdqa  %xmm0, %xmm6                    // the right words, for .Lcompare_lanes
        .endif
        .endm

// Both operands of an add, subtract, multiply, divide or compare with SSSE3, as limbs or (words
// 1) as words of packed digits, then on to the operation: both descriptors
// checked at once (operands 2 and 3, or 1 and 2; vector_descriptors), both read in one register
// where they fit it (vector_pair), else one after the other (vector_operand), the digits and
// signs of both after both are read.
        .macro  vector_operands words
        testb   $0x40, (%esi)
        jz      .Lvector_two\@
        vector_right \words, 20, 4, 1
        movl    PC(%ebp), %esi                  // the left one: operand 3
        movzwl  6(%esi), %eax
        operand_address 3, 16
        jmp     .Lvector_left\@
.Lvector_two\@:
        vector_right \words, 16, 2, 0
        movl    PC(%ebp), %esi                  // the left one: operand 1
        movzwl  2(%esi), %eax
        movl    TARGET(%ebp), %edx
.Lvector_left\@:
        vector_operand LNEG(%ebp), LEFT(%ebp), %eax, \words
        movl    %edi, DIVN(%ebp)
        cmpl    %edi, %eax                      // both with the larger count: zeros lie above
        cmovb   %edi, %eax
        movl    %eax, LN(%ebp)
        // Every digit of both a digit and both signs valid (XMM4 and XMM5 the larger digits of
        // their pairs), else the general way, which leaves the instruction.
        pmaxub  %xmm5, %xmm4
        vector_valid
.Lvector_counted\words:
        // On to the operation: on packed digits a compare or a sum, on limbs a multiply, a
        // divide or the general way's sum.
        movl    OPER(%ebp), %eax
        .if     \words
        cmpl    $OP_CMP, %eax
        je      .Lcompare_lanes
        jmp     .Ldigits_add_lanes
        .else
        cmpl    $OP_MUL, %eax
        je      .Lmultiply
        cmpl    $OP_DIV, %eax
        je      .Ldivide
        jmp     .Lsum_limbs
        .endif
        .endm

// Adds, subtracts, multiplies, divides and compares with SSSE3 (EDX: the operation, ESI: the
// instruction): the same checks of the target as the general decoding, then both operands
// straight into the lanes of their limbs or words and on to the operation. Anything that the
// general way would read otherwise, or leave, goes to it (.Lstep_decoded) before anything is
// written.
.Lvector_step:
        decode_target .Lstep_decoded, 0x0F, 0   // DIGITS not read on this way
        // On packed digits: an add or subtract into a target of shift 0, or a compare.
        testb   $OP_DIGITS_UNSHIFTED, %cl
        jz      1f
        testl   $0x7F000000, %eax
        jz      .Lvector_words
        jmp     .Lvector_limbs
1:      testb   $OP_DIGITS, %cl
        jnz     .Lvector_words
.Lvector_limbs:
        vector_operands 0
.Lvector_words:
        vector_operands 1
.Lvector_general:
        movl    PC(%ebp), %esi
        movzbl  (%esi), %eax
        movzbl  decimal_operations@GOTOFF(%ebx,%eax), %edx
        jmp     .Lstep_decoded

// Multiplies the EAX limbs at ESI by 10^(8 - k) for ECX = k (1 to 7), one limb more: each limb
// split at 10^k, its low part raised, its high part carried into the next. Returns the limbs in
// EAX. Clobbers EBX, ECX, EDX, ESI, EDI, T4 and T5.
.Lscale:
        movl    %eax, T4(%ebp)
        leal    (%esi,%eax,4), %eax
        movl    %eax, T5(%ebp)                  // the end
        movl    GOT(%ebp), %ebx
        shll    $4, %ecx
        leal    decimal_powers@GOTOFF(%ebx,%ecx), %ebx
        movl    POW_SHIFT(%ebx), %ecx
        pushl   $0                              // the carry
1:      movl    (%esi), %eax
        movl    %eax, %edi
        mull    POW_FACTOR(%ebx)
        shrl    %cl, %edx
        movl    %edx, %eax
        imull   POW_TEN(%ebx), %eax
        subl    %eax, %edi
        imull   POW_REST(%ebx), %edi
        addl    (%esp), %edi
        movl    %edi, (%esi)
        movl    %edx, (%esp)
        addl    $4, %esi
        cmpl    T5(%ebp), %esi
        jb      1b
        popl    %eax
        movl    %eax, (%esi)
        movl    T4(%ebp), %eax
        incl    %eax
        ret

        .subsection 1                           // the size takes in the reads that lie apart
        .size   KVAPDBCD, . - KVAPDBCD
        .size   KVAPDMNP, . - KVAPDMNP
        .subsection 0

        .section .note.GNU-stack, "", @progbits
