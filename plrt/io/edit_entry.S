// KVABSEDA and KVABSEDB, the EDIT item drivers: shells (area_retry_shell.inc) that own the
// item's CONVERSION retry point and lend their bodies (edit_input_body and edit_output_body,
// plrt/io/edit_drivers.cpp) an area of their own frame, which holds the item's private copy of
// its format item and its field (or the address of a field too long for it).
#include "area_retry_shell.inc"

        .text
        AREA_RETRY_SHELL KVABSEDA, edit_input_body, 1664
        AREA_RETRY_SHELL KVABSEDB, edit_output_body, 1664

        .section .note.GNU-stack, "", @progbits
