// Shared pieces of the math unit tests: the call thunks of x87_calls.S, the x87 control word
// around a call, and the recorder of the conditions that reach the thunks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "math/math_internal.h"
#include "math_kernels.h"
#include "rbmath/entries.h"
#include "rbmath/services.h"

extern "C" {
int zar2test_call_kernel(const void* kernel, const void* args, int bytes, long double* out, uint32_t* eax_out);
int zar2test_call_register_form(const void* entry, int nparts, int slot_bytes, const long double* parts,
                                const int32_t ints[2], long double* out, uint32_t* eax_out, int fill = 0xFF);
int zar2test_pop_helper(void* destination, int size, int maximum, int n, const long double* values,
                        long double* left);
int zar2test_float_compare(const void* operand, int size, const long double* x, int* depth);
void zar2test_call_service(const void* service, const void* const args[4]);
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

// As under, with the exception flags `flags` standing before the call (laid into the status word
// through the x87 environment, which no instruction raises them by).
template <class F>
Outcome under_flags(uint16_t cw, uint16_t flags, F&& call) {
    return under(cw, [&](long double* out, uint32_t* eax) {
        unsigned char env[28];
        uint16_t sw;
        asm volatile("fnstenv %0" : "=m"(env));
        std::memcpy(&sw, env + 4, 2);
        sw = static_cast<uint16_t>(sw | flags);
        std::memcpy(env + 4, &sw, 2);
        asm volatile("fldenv %0" : : "m"(env));
        return call(out, eax);
    });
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

// What the recorder (the handler in the trailers of the call thunks) saw of a condition that
// reached the thunk's frame: it answers "resume", so the call returns into the thunk.
struct Recorded {
    int cause = 0;
    ConditionToken token{};            // the current token
    ConditionToken initial{};          // as signalled
    bool has_data = false;
    MathQualifyingData data{};
    std::vector<std::string> inserts;  // of the current token
    uint32_t resume_address = 0;
};

// Sets up the process, the thread's exception handler and a module over the procedure ranges
// the test program lays (kernels, entries, services, thunks), once.
void setup_conditions();

// Records the conditions that reach the thunks' frames.
struct SignalRecorder {
    static inline std::vector<ConditionToken> tokens;
    static inline std::vector<Recorded> conditions;
    SignalRecorder() {
        setup_conditions();
        tokens.clear();
        conditions.clear();
    }
    // Message numbers of the conditions so far.
    static std::vector<int> messages() {
        std::vector<int> m;
        for (auto& t : tokens)
            m.push_back(t.value2);
        return m;
    }
};

// The inserts of a token (ZARGMI), trailing blanks removed.
std::vector<std::string> token_inserts(const ConditionToken& token);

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
