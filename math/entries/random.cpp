// ZARRAN0: uniform pseudo-random numbers from a caller-owned seed, one step of the
// multiplicative congruential generator seed' = seed * 950706376 mod (2^31 - 1) per call.
#include <cstdint>

#include "rbcore/ctval.h"
#include "rbcore/services.h"
#include "rbmath/services.h"
#include "rt/token.h"
#include "velmar/environment.h"
#include "velmar/velmar.h"

namespace {

constexpr uint64_t kMultiplier = 950706376;
constexpr uint64_t kModulus = 2147483647;   // 2^31 - 1, prime

// The seed taken from the time of day when the caller passes 0: hundredths of a second since
// local midnight, the minutes moved by the time-zone field, in 32 bits as unsigned. An unknown
// zone gives the seed 1 and the warning token.
uint32_t clock_seed(ConditionToken* token) {
    velmar::DateTime now{};
    if (velmar::query_date_time(&now) != velmar::kNoError)
        return 0;
    if (now.timezone == velmar::kTimezoneUndefined) {
        *token = _ZARCTVAL[ctv::ZAR2523];
        return 1;
    }
    return uint32_t(now.hours) * 360000u + uint32_t(int32_t(now.minutes) + now.timezone) * 6000u +
           uint32_t(now.seconds) * 100u + uint32_t(now.hundredths);
}

// next / (2^31 - 1) rounded once to a double. Under the 64-bit precision of the run time's
// control word the x87 quotient would be rounded to 64 bits and then again to 53 when stored,
// which now and then gives the neighbour of the nearest double; so the division runs under 53-bit
// precision (both operands are exact integers, the quotient lies in the normal range).
double scaled(uint32_t next) {
    static const int32_t modulus = int32_t(kModulus);
    const int32_t n = int32_t(next);
    uint16_t saved, pc53;
    double r;
    __asm__ volatile(
        "fnstcw %[saved]\n\t"
        "movzwl %[saved], %%eax\n\t"
        "andl $0xFCFF, %%eax\n\t"
        "orl $0x0200, %%eax\n\t"
        "movw %%ax, %[pc53]\n\t"
        "fldcw %[pc53]\n\t"
        "fildl %[n]\n\t"
        "fidivl %[m]\n\t"
        "fstpl %[r]\n\t"
        "fldcw %[saved]"
        : [r] "=m"(r), [saved] "=m"(saved), [pc53] "=m"(pc53)
        : [n] "m"(n), [m] "m"(modulus)
        : "eax", "st", "memory");
    return r;
}

}  // namespace

extern "C" void ZARRAN0(int32_t* seed, double* result, ConditionToken* feedback) {
    ConditionToken token = _ZARCTVAL[ctv::kSuccess];
    if (*seed < 0) {
        token = _ZARCTVAL[ctv::ZAR2524];
        *result = -1.0;
    } else {
        uint32_t start = *seed == 0 ? clock_seed(&token) : uint32_t(*seed);
        // A start that is a multiple of the modulus (the modulus itself, or a clock seed such as
        // exact midnight) would give 0 and then 0 for ever: the generator starts from 1 instead,
        // so that every result lies strictly between 0 and 1.
        uint64_t state = start % kModulus;
        if (state == 0)
            state = 1;
        const uint32_t next = uint32_t(state * kMultiplier % kModulus);
        *seed = int32_t(next);
        *result = scaled(next);
    }
    // With a feedback code the token goes there, success included; without one a failure or
    // the warning is signalled, after the seed and the result are stored.
    if (feedback || token.value2 != 0)
        _ZAR2RESULT(feedback, &token);
}
