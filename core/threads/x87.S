// _zar2387: the x87 set-up of every run-time thread. Waits for the unit, reinitialises it and
// clears bits 0, 2, 3 and 4 of the control word: invalid operation, zero divide, overflow and
// underflow trap; denormal and precision stay masked; 64-bit precision, round to nearest.
// FNINIT leaves 0x037F, so the result is 0x0362.
        .text
        .globl  _zar2387
        .type   _zar2387, @function
_zar2387:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp
        fwait
        fninit
        fnstcw  -4(%ebp)
        andw    $0xFFE2, -4(%ebp)
        fldcw   -4(%ebp)
        leave
        ret
        .size   _zar2387, . - _zar2387

        .section .note.GNU-stack, "", @progbits
