/*
 * The catch-all procedure trailer of this library: the start-up routine appends one pair over the
 * library's whole executable segment, ending at this trailer, after the pairs of the routines
 * that have trailers of their own (the first matching pair wins). The trailer lies in relocated
 * read-only data (RELRO), which the link places after every code section: the pair covers all code.
 * Flags: outermost, standard frame, no handler.
 */
        .section .data.rel.ro.zar_catchall, "aw", @progbits
        .balign 4
        .globl  zar_module_catchall_trailer
        .hidden zar_module_catchall_trailer
        .type   zar_module_catchall_trailer, @object
zar_module_catchall_trailer:
        .long   0                       /* handler: none */
        .long   0x00008201
        .ascii  "ZAR\0"                  /* eyecatcher */
        .long   0                       /* argument bytes */
        .long   .Lcatchall_name
        .long   0                       /* frame size */
        .size   zar_module_catchall_trailer, . - zar_module_catchall_trailer
.Lcatchall_name:
        .asciz  "RBMATH"

        .section .note.GNU-stack, "", @progbits
