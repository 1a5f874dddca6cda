// Shared pieces of the math unit tests: the call thunks of x87_calls.S, the x87 control word
// around a call, and the recorder that replaces the math signal seam's default.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "math/entries.h"
#include "math/internal.h"
#include "math/services.h"

extern "C" {
int zar2test_call_kernel(const void* kernel, const void* args, int bytes, long double* out, uint32_t* eax_out);
int zar2test_call_register_form(const void* entry, int nparts, int slot_bytes, const long double* parts,
                                const int32_t ints[2], long double* out, uint32_t* eax_out);
int zar2test_pop_helper(void* destination, int size, int maximum, int n, const long double* values,
                        long double* left);
int zar2test_float_compare(const void* operand, int size, const long double* x, int* depth);
}

namespace mathtest {

// The run time's thread control word, and variants that mask one or more exceptions.
inline constexpr uint16_t kThreadCW = 0x0362;
inline constexpr uint16_t kInvalidMaskedCW = 0x0363;
inline constexpr uint16_t kUnderflowMaskedCW = 0x0372;
inline constexpr uint16_t kLibraryCW = 0x037F;   // what glibc and MPFR are called under

inline uint16_t control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
inline void load_control_word(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
inline uint16_t status_word() {
    uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}

// One call under a control word: the x87 values it left (top first), EAX, the status word and
// the control word right after the call. The library's control word is back on return.
struct Outcome {
    int depth = 0;
    long double values[8] = {};
    uint32_t eax = 0;
    uint16_t status = 0;
    uint16_t control_after = 0;
};

template <class F>
Outcome under(uint16_t cw, F&& call) {
    Outcome o;
    load_control_word(cw);
    o.depth = call(o.values, &o.eax);
    o.status = status_word();
    o.control_after = control_word();
    load_control_word(kLibraryCW);
    return o;
}

// Kernel calling form: the argument bytes by value.
inline Outcome call_kernel(uint16_t cw, const void* kernel, const void* args, int bytes) {
    return under(cw, [&](long double* out, uint32_t* eax) {
        return zar2test_call_kernel(kernel, args, bytes, out, eax);
    });
}

// Register form: parts[0] on top of the x87 stack, slot_bytes reserved for the entry.
inline Outcome call_register_form(uint16_t cw, const void* entry, std::vector<long double> parts,
                                  int slot_bytes, int32_t int0 = 0, int32_t int1 = 0) {
    int32_t ints[2] = {int0, int1};
    return under(cw, [&](long double* out, uint32_t* eax) {
        return zar2test_call_register_form(entry, static_cast<int>(parts.size()), slot_bytes,
                                           parts.data(), ints, out, eax);
    });
}

// Records the tokens that kernels signal; the seam then resumes in the kernel's caller.
struct SignalRecorder {
    static inline std::vector<ConditionToken> tokens;
    static void record(const ConditionToken& t) { tokens.push_back(t); }
    Zar2MathSignalHook previous;
    SignalRecorder() : previous(zar2math_set_signal_hook(record)) { tokens.clear(); }
    ~SignalRecorder() { zar2math_set_signal_hook(previous); }
    // Message numbers signalled so far.
    static std::vector<int> messages() {
        std::vector<int> m;
        for (auto& t : tokens)
            m.push_back(t.value2);
        return m;
    }
};

inline bool long_run() {
    const char* v = std::getenv("RT_LONG_TESTS");
    return v && std::strcmp(v, "1") == 0;
}

inline long double from_bits(uint64_t significand, uint16_t sign_exponent) {
    long double v = 0;
    std::memcpy(&v, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &sign_exponent, 2);
    return v;
}

}  // namespace mathtest
