// _ZAR2M87 and _ZAR2S87: a program's access to the x87 control and status words. Arguments by
// reference; neither service signals a condition.
#include <cstring>

#include "rbmath/services.h"

extern "C" {

void _ZAR2M87(const uint16_t* new_word, const uint16_t* mask, uint16_t* old, ConditionToken* feedback) {
    uint16_t current;
    asm volatile("fnstcw %0" : "=m"(current));
    uint16_t next = static_cast<uint16_t>((current & ~*mask) | (*new_word & *mask));
    *old = current;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(next));
    if (feedback)
        std::memset(feedback, 0, sizeof *feedback);
}

void _ZAR2S87(uint16_t* status, ConditionToken* feedback) {
    uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    *status = sw;
    if (feedback)
        std::memset(feedback, 0, sizeof *feedback);
}

}  // extern "C"
