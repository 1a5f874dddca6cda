/*
 * The trailer of ft_middle_cxx (fault_middle.cpp), laid right after its code in the section the
 * routine lies in (this object is linked after that one), and its range pair: a standard frame,
 * no saved registers a trailer could describe, no handler.
 */
#include "kit/kit.inc"

        .section ft_cxx_code, "ax", @progbits
        .balign 4, 0x90
        .globl  ft_cxx_trailer
        .hidden ft_cxx_trailer
ft_cxx_trailer:
        .long   0, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER
        .ascii  "KVA\0"
        .long   0, .Lft_cxx_name, 0
.Lft_cxx_name:
        .asciz  "ft_middle_cxx"

        .section zar_ranges, "aw", @progbits
        .balign 4
        .long   ft_middle_cxx, ft_cxx_trailer

        .section .note.GNU-stack, "", @progbits
