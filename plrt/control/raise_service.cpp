// The library's raise routines (raise.h) and the conversion package's condition block: one of
// the library's service objects, kept apart so that a unit test may link a recorder of the
// raised conditions in its place.
#include "control/condition_block.h"
#include "control/conditions.h"
#include "control/raise.h"

namespace plrt {

void raise_condition(uint8_t code, uint8_t family, uint8_t subcode) {
    control::raise_codes(code, family, subcode);
}

// A condition of a file: the file is its qualifier and ONFILE is valid. The answer is KVABERRI's
// (1 when an ENDPAGE ON-unit ran).
int raise_file_condition(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier) {
    return static_cast<int>(control::raise_codes(code, family, subcode, 0, qualifier, kValidOnFile));
}

uint32_t signal_condition_block(PliConditionBlock*) { return KVABERRI(); }

void trap_zero_divide() {
    // idivl %ecx is the two bytes F7 F9, so a resume past the faulting instruction is exact.
    asm volatile("movl $1, %%eax\n\t"
                 "cltd\n\t"
                 "xorl %%ecx, %%ecx\n\t"
                 "idivl %%ecx"
                 ::: "eax", "ecx", "edx", "cc", "memory");
}

}  // namespace plrt

plrt::convert::PliConditionBlock* plrt::convert::current_condition_block() { return control::current_block(); }
