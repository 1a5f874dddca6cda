// KVABSLIA, the entry of LIST-directed input: a shell (area_retry_shell.inc) that owns the
// item's CONVERSION retry point and lends its body (list_input_body, plrt/io/list_input.cpp) an
// area of its own frame, which holds the item.
#include "area_retry_shell.inc"

        .text
        AREA_RETRY_SHELL KVABSLIA, list_input_body, 4160

        .section .note.GNU-stack, "", @progbits
