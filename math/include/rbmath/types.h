// Operand types of the math functions as C++ sees them in the callable services and in the
// kernel calling form. An extended (Q) value is 10 bytes; in argument lists and complex
// operands it occupies a 16-byte slot.
#pragma once

#include "rt/abi.h"

struct MathQSlot {
    long double value;     // the first 10 bytes are the x87 extended value
    uint8_t padding[16 - sizeof(long double)];
};
RT_LAYOUT_SIZE(MathQSlot, 16);

struct MathComplexS {
    float re, im;
};
RT_LAYOUT_SIZE(MathComplexS, 8);

struct MathComplexD {
    double re, im;
};
RT_LAYOUT_SIZE(MathComplexD, 16);

struct MathComplexQ {
    MathQSlot re, im;
};
RT_LAYOUT_SIZE(MathComplexQ, 32);
