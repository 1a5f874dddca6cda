// The condition handlers named in the trailers of the math kernels, of the register-form
// entries and of the callable services. They take part in the condition manager's dispatch of
// RBCORE; until the math conditions are built on it, each answers that its frame does not
// handle the condition (enablement: ask the next frame; handling: percolate), so a condition
// passes the math frames unchanged.
#include "math/internal.h"

namespace {

constexpr int32_t kCauseHandling = 1;
constexpr int32_t kCauseEnablement = 2;
constexpr int32_t kResultPercolate = 20;
constexpr int32_t kResultNotEnabledHere = 50;

void pass(const int32_t* cause, int32_t* result, bool handling_pass) {
    if (*cause == kCauseEnablement)
        *result = kResultNotEnabledHere;
    else if (handling_pass && *cause == kCauseHandling)
        *result = kResultPercolate;
}

}  // namespace

extern "C" {

void zar2math_kernel_handler(int32_t* cause, void*, int32_t* result, ConditionToken*) {
    pass(cause, result, false);
}

void zar2math_stub_handler(int32_t* cause, void*, int32_t* result, ConditionToken*) {
    pass(cause, result, false);
}

void zar2math_service_handler(int32_t* cause, void*, int32_t* result, ConditionToken*) {
    pass(cause, result, true);
}

}  // extern "C"
