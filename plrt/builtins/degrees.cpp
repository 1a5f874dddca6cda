// The math library's radian entries of the degree built-ins (float_math.S), found by name at the
// first call of each built-in, so that a program that calls none of them does not load the
// library.
#include <atomic>

#include "builtins/math_library.h"
#include "control/raise.h"
#include "rt/abi.h"

namespace {

constexpr const char* kRadianEntries[] = {"_ZARTDSIN", "_ZARTDCOS", "_ZARTSSIN", "_ZARTSCOS",
                                          "_ZARTDATN", "_ZARTDAT2", "_ZARTSATN", "_ZARTSAT2"};
constexpr int kEntryCount = sizeof kRadianEntries / sizeof kRadianEntries[0];

constexpr uint8_t kFamilyOther = 199;
constexpr uint8_t kSubcodeOther = 4;

}  // namespace

extern "C" {

// Read by the shells without a lock: a word is written once, whole, and every thread that finds
// it still 0 looks the entry up itself.
RT_MODULE_LOCAL void* plrt_degree_entries[kEntryCount];

// The radian entry of the given index, kept for later calls; 0 after ERROR when the library or
// the entry cannot be had (not kept, so a later call tries again).
RT_MODULE_LOCAL void* plrt_degree_entry(int index) {
    if (index < 0 || index >= kEntryCount)
        return nullptr;
    void* entry = nullptr;
    if (!plrt::builtins::math_library_entries(&kRadianEntries[index], 1, &entry)) {
        plrt::raise_condition(plrt::kCondError, kFamilyOther, kSubcodeOther);
        return nullptr;
    }
    std::atomic_ref<void*>(plrt_degree_entries[index]).store(entry, std::memory_order_release);
    return entry;
}

}  // extern "C"
