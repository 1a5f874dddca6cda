// RANDOM and RANDOM(seed): the next number of the math library's uniform generator ZARRAN0 from
// the process-wide seed in KVAPPTCA. The library is loaded by name at the first call, so a
// program that never calls RANDOM does not load it.
#include <atomic>

#include "builtins/math_library.h"
#include "control/raise.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

using RandomService = void (*)(int32_t* seed, double* result, ConditionToken* feedback);

std::atomic<RandomService> g_random{nullptr};

constexpr uint8_t kFamilyRandom = 195;
constexpr uint8_t kFamilyOther = 199;
constexpr uint8_t kSubcodeOther = 4;
constexpr int16_t kMsgNoTimeZone = 2523;
constexpr int16_t kMsgBadSeed = 2524;

// ERROR for a failed call of the generator: its two messages have subcodes of their own, any
// other (and a library that cannot be had) family 199 subcode 4.
void raise_error(int16_t message) {
    if (message == kMsgNoTimeZone)
        raise_condition(kCondError, kFamilyRandom, 1);
    else if (message == kMsgBadSeed)
        raise_condition(kCondError, kFamilyRandom, 2);
    else
        raise_condition(kCondError, kFamilyOther, kSubcodeOther);
}

// The generator, or null (after ERROR) when the math library or its entry cannot be found. A
// found entry is kept; a failure is not, so a later call tries again.
RandomService service() {
    if (RandomService s = g_random.load(std::memory_order_acquire))
        return s;
    const char* name = "ZARRAN0";
    void* entry = nullptr;
    if (!math_library_entries(&name, 1, &entry)) {
        raise_error(0);
        return nullptr;
    }
    auto s = reinterpret_cast<RandomService>(entry);
    g_random.store(s, std::memory_order_release);
    return s;
}

// The seed word is shared by every thread and taken without a lock: two threads calling at once
// may draw from the same seed, but each reads and writes the whole word.
std::atomic_ref<uint32_t> seed_word() { return std::atomic_ref<uint32_t>(KVAPPTCA.random_seed); }

// One step of the generator from the seed word. After ERROR (an ON-unit that returns) the answer
// is whatever the generator left in the result, 0 when it was not reached.
double next() {
    RandomService random = service();
    if (!random)
        return 0.0;
    int32_t seed = int32_t(seed_word().load(std::memory_order_relaxed));
    double result = 0.0;
    ConditionToken feedback{};
    random(&seed, &result, &feedback);
    seed_word().store(uint32_t(seed), std::memory_order_relaxed);
    if (!feedback.is_success())
        raise_error(feedback.value2);
    return result;
}

}  // namespace
}  // namespace plrt::builtins

extern "C" {

double _KVAPBRN0() { return plrt::builtins::next(); }

double _KVAPBRN1(int32_t seed) {
    plrt::builtins::seed_word().store(uint32_t(seed), std::memory_order_relaxed);
    return plrt::builtins::next();
}

}  // extern "C"
