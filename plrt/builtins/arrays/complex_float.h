// The complex short, long and extended float multiplies of the array PRODs: the math library's
// register-form entries (_ZARTTMLT, _ZARTEMLT, _ZARTRMLT), found by name the first time a
// product needs one, and the assembly calls that hand them the accumulator and an element on the
// x87 stack.
#pragma once

#include <cstdint>

#include "rt/abi.h"

extern "C" {
// acc := acc x element through the entry, both parts stored in the element's format
// (vector_pairs.S); the element's imaginary part follows its real part at once.
RT_MODULE_LOCAL void plrt_complex_multiply_T(void* entry, float* acc, const uint8_t* element);
RT_MODULE_LOCAL void plrt_complex_multiply_E(void* entry, double* acc, const uint8_t* element);
// The extended accumulator is a pair of C long doubles; the element's parts are 16 bytes apart.
RT_MODULE_LOCAL void plrt_complex_multiply_R(void* entry, long double* acc, const uint8_t* element);
}

namespace plrt::arrays {

// A complex multiply of one part format. entry() answers null, after ERROR, when the math
// library or the entry cannot be found.
struct ComplexShortMultiply {
    using Value = float;
    static void* entry();
    static void multiply(void* e, float* acc, const uint8_t* element) { plrt_complex_multiply_T(e, acc, element); }
};
struct ComplexLongMultiply {
    using Value = double;
    static void* entry();
    static void multiply(void* e, double* acc, const uint8_t* element) { plrt_complex_multiply_E(e, acc, element); }
};
struct ComplexExtendedMultiply {
    using Value = long double;
    static void* entry();
    static void multiply(void* e, long double* acc, const uint8_t* element) {
        plrt_complex_multiply_R(e, acc, element);
    }
};

}  // namespace plrt::arrays
