/*
 * The exported tables of the file routines, laid as compiled code and the library read them:
 * PLITABS (stream defaults and tab stops, preceded by its eyecatcher), PLIDDT (the default
 * file definitions of SYSPRINT, SYSIN and PLIDUMP, positions 1-based from its first byte) and
 * PLITRML (defaults of terminal files and dialogs, texts at 80-byte intervals from position 81).
 */
    .section .rodata
    .balign 4
    .ascii "KVABSTAB"
    .globl PLITABS
    .type PLITABS, @object
PLITABS:
    .short 14, 60, 120, 0, 0, 0, 0, 5, 25, 49, 73, 97, 121
    .size PLITABS, . - PLITABS

    .balign 4
    .ascii "KVAPODDT"
    .globl PLIDDT
    .type PLIDDT, @object
PLIDDT:
    .long 3, 17, 22, 39
    .asciz "CON:"
    .asciz "CON:,RECSIZE(80)"
    .asciz "STDERR:"
    .size PLIDDT, . - PLIDDT

    .balign 4
    .globl PLITRML
    .type PLITRML, @object
PLITRML:
    .short 81, 80, 120, 256, 81, 161, 241, 321, 401, 481
    .short 64, 224, 8, 90, 850
    .short 0, 0, 0, 0, 0, 0, 0, 0, 0
    .short 0, 64, 224, 91, 90, 850, 100, -3, 0
.macro plitrml_text position, text
    .fill (\position - 1) - (. - PLITRML), 1, 0
    .short .Lend\@ - .Lstart\@
.Lstart\@:
    .ascii "\text"
.Lend\@:
.endm
    plitrml_text 81, "OK"
    plitrml_text 161, "CANCEL"
    plitrml_text 241, "Please provide program input"
    plitrml_text 321, "Program Information Request"
    plitrml_text 401, "Program Information Display"
    plitrml_text 481, "Courier"
    .size PLITRML, . - PLITRML

    .section .note.GNU-stack, "", @progbits
