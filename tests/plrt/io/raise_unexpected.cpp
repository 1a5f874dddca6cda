// The director raises ERROR only when it cannot make a reply window; these tests never reach
// that, and the PL/I library's condition machinery is not linked into them: a raise fails the
// test that caused it.
#include <gtest/gtest.h>

#include "plrt/control/raise.h"

namespace plrt {

void raise_condition(uint8_t code, uint8_t family, uint8_t subcode) {
    ADD_FAILURE() << "condition raised: code " << int(code) << ", family " << int(family) << ", subcode "
                  << int(subcode);
}

}  // namespace plrt
