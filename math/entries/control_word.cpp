// _ZAR2M87 and _ZAR2S87: a program's access to the x87 control and status words. Arguments by
// reference; neither service signals a condition.
#include <cstring>

#include "rbmath/services.h"
#include "rt/x87.h"

extern "C" {

void _ZAR2M87(const uint16_t* new_word, const uint16_t* mask, uint16_t* old, ConditionToken* feedback) {
    const uint16_t current = x87::control_word();
    *old = current;
    x87::clear_and_set_control_word(static_cast<uint16_t>((current & ~*mask) | (*new_word & *mask)));
    if (feedback)
        std::memset(feedback, 0, sizeof *feedback);
}

void _ZAR2S87(uint16_t* status, ConditionToken* feedback) {
    *status = x87::status_word();
    if (feedback)
        std::memset(feedback, 0, sizeof *feedback);
}

}  // extern "C"
