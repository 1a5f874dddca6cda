// The conversion tables _KVAPCRUX (native) and _KVAPHRUX (host): 16 rows (source type code)
// of 16 cells (target type code), 4 bytes each, one data area with the host table right after
// the native one. A zero cell has no conversion; the cells not yet filled belong to entries
// still to come.
        .section .data.rel.ro, "aw"
        .p2align 4
        .globl  _KVAPCRUX
        .type   _KVAPCRUX, @object
        .globl  _KVAPHRUX
        .type   _KVAPHRUX, @object
_KVAPCRUX:
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPCACA, 0, _KVAPCACA, 0, _KVAPCACA, 0, 0, 0   // row 0
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPCACA, 0, _KVAPCACA, 0, _KVAPCACA, 0, 0, 0   // row 1
        .long   0, 0, _KVAPCYFF, 0, 0, 0, 0, 0, _KVAPCACA, 0, _KVAPCACA, 0, _KVAPCACA, 0, 0, 0   // row 2
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 3
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 4
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPCACA, 0, _KVAPCACA, 0, _KVAPCACA, 0, 0, 0   // row 5
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 6
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPCACA, 0, _KVAPCACA, 0, _KVAPCACA, 0, 0, 0   // row 7
        .long   _KVAPCCAA, _KVAPCCAA, _KVAPCCAA, 0, 0, _KVAPCCAA, 0, _KVAPCCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 8
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 9
        .long   _KVAPCCAA, _KVAPCCAA, _KVAPCCAA, 0, 0, _KVAPCCAA, 0, _KVAPCCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 10
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 11
        .long   _KVAPCCAA, _KVAPCCAA, _KVAPCCAA, 0, 0, _KVAPCCAA, 0, _KVAPCCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 12
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 13
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 14
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 15
_KVAPHRUX:
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPHACA, 0, _KVAPHACA, 0, _KVAPHACA, 0, 0, 0   // row 0
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPHACA, 0, _KVAPHACA, 0, _KVAPHACA, 0, 0, 0   // row 1
        .long   0, 0, _KVAPHYFF, 0, 0, 0, 0, 0, _KVAPHACA, 0, _KVAPHACA, 0, _KVAPHACA, 0, 0, 0   // row 2
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 3
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 4
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPHACA, 0, _KVAPHACA, 0, _KVAPHACA, 0, 0, 0   // row 5
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 6
        .long   0, 0, 0, 0, 0, 0, 0, 0, _KVAPHACA, 0, _KVAPHACA, 0, _KVAPHACA, 0, 0, 0   // row 7
        .long   _KVAPHCAA, _KVAPHCAA, _KVAPHCAA, 0, 0, _KVAPHCAA, 0, _KVAPHCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 8
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 9
        .long   _KVAPHCAA, _KVAPHCAA, _KVAPHCAA, 0, 0, _KVAPHCAA, 0, _KVAPHCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 10
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 11
        .long   _KVAPHCAA, _KVAPHCAA, _KVAPHCAA, 0, 0, _KVAPHCAA, 0, _KVAPHCAA, 0, 0, 0, 0, 0, 0, 0, 0   // row 12
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 13
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 14
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   // row 15
        .size   _KVAPCRUX, 1024
        .size   _KVAPHRUX, 1024

        .section .note.GNU-stack, "", @progbits
