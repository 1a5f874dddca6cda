/* The catch-all trailer of RBCORE: outermost, the core's own dispatch code, standard frame, no
   handler; its name is ZARMAINPIT. */
#include "zarstart/catchall.inc"
        ZAR_CATCHALL_TRAILER 0x00008211, ZAR, ZARMAINPIT
