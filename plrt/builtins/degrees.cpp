// The math library's entries that the float math built-ins call (float_math.S): the radian
// entries of the degree built-ins and the remainder, scale and floor entries of MOD, SUCC, PRED
// and ROUND, found by name at the first call of each built-in, so that a program that calls none
// of them does not load the library.
#include <atomic>

#include "builtins/math_library.h"
#include "control/raise.h"
#include "rt/abi.h"

namespace {

// By index, as float_math.S names them.
constexpr const char* kMathEntries[] = {
    "_ZARTDSIN", "_ZARTDCOS", "_ZARTSSIN", "_ZARTSCOS", "_ZARTDATN", "_ZARTDAT2", "_ZARTSATN",
    "_ZARTSAT2", "_ZARTSMOD", "_ZARTDMOD", "_ZARTQMOD", "_ZAR2SLXP", "_ZAR2DLXP", "_ZAR2QLXP",
    "_ZAR2SFLR", "_ZAR2DFLR", "_ZAR2QFLR", "_ZARTDTAN", "_ZARTDCTN", "_ZARTSTAN", "_ZARTSCTN",
    "_ZARTQSIN", "_ZARTQCOS", "_ZARTQTAN", "_ZARTQCTN", "_ZARTQATN", "_ZARTQAT2"};
constexpr int kEntryCount = sizeof kMathEntries / sizeof kMathEntries[0];

constexpr uint8_t kFamilyOther = 199;
constexpr uint8_t kSubcodeOther = 4;

}  // namespace

extern "C" {

// Read by the shells without a lock: a word is written once, whole, and every thread that finds
// it still 0 looks the entry up itself.
RT_MODULE_LOCAL void* plrt_math_entries[kEntryCount];

// The math entry of the given index, kept for later calls; 0 after ERROR when the library or
// the entry cannot be had (not kept, so a later call tries again).
RT_MODULE_LOCAL void* plrt_math_entry(int index) {
    if (index < 0 || index >= kEntryCount)
        return nullptr;
    void* entry = nullptr;
    if (!plrt::builtins::math_library_entries(&kMathEntries[index], 1, &entry)) {
        plrt::raise_condition(plrt::kCondError, kFamilyOther, kSubcodeOther);
        return nullptr;
    }
    std::atomic_ref<void*>(plrt_math_entries[index]).store(entry, std::memory_order_release);
    return entry;
}

}  // extern "C"
