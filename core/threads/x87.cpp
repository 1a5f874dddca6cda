// _zar2387: the x87 set-up of every run-time thread (x87::thread_setup): the unit reinitialised,
// then the thread's control word 0x0362, under which invalid operation, zero divide, overflow
// and underflow trap; denormal and precision stay masked; 64-bit precision, round to nearest.
#include "rbcore/services.h"
#include "rt/x87.h"

void _zar2387() { x87::thread_setup(); }
