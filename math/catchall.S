/* The catch-all trailer of RBMATH: outermost, standard frame, no handler. */
#include "zarstart/catchall.inc"
        ZAR_CATCHALL_TRAILER 0x00008201, ZAR, RBMATH
