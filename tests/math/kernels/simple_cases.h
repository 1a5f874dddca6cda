// The case tables of the exact kernels (absolute value, remainder, truncation, rounding and
// scaling, conjugate and the simple real functions): one call in the kernel calling form under a
// control word, and what it must leave: the condition's message, the values on the x87 stack
// (exactly, with the sign of a zero) or EAX, and the caller's control word unchanged. The rounding
// modes of the x87 control word, and the operand images the tables are written in.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "accuracy.h"

namespace mathtest {

// The thread's control word under each rounding mode.
struct RoundingMode {
    const char* name;
    uint16_t cw;
};
inline constexpr RoundingMode kRoundingModes[] = {
    {"nearest", 0x0362}, {"down", 0x0762}, {"up", 0x0B62}, {"chop", 0x0F62}};

inline bool same_value(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// What a call must leave. NaN results are given as NAN; values are compared with their sign.
struct Leaves {
    int message = 0;                       // the condition's message number, 0 none
    std::vector<long double> values;       // the x87 stack, top first
};

inline Leaves gives(std::vector<long double> v) { return Leaves{0, std::move(v)}; }
inline Leaves gives(long double v) { return Leaves{0, {v}}; }
inline Leaves raises(int message, std::vector<long double> v) { return Leaves{message, std::move(v)}; }
inline Leaves raises(int message, long double v) { return Leaves{message, {v}}; }

struct KernelCase {
    const char* what;
    void (*kernel)();
    Args args;
    Leaves want;
    uint16_t cw = kThreadCW;
};

// Runs one case; the outcome for further checks (EAX, stores through pointers).
inline Outcome run_case(const KernelCase& c) {
    SCOPED_TRACE(c.what);
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(c.cw, K(c.kernel), c.args.bytes, c.args.size);
    EXPECT_EQ(o.control_after, c.cw);
    EXPECT_EQ(SignalRecorder::messages(), c.want.message ? std::vector<int>{c.want.message} : std::vector<int>{});
    for (const ConditionToken& t : SignalRecorder::tokens)
        EXPECT_EQ(t.severity(), 2);
    EXPECT_EQ(o.depth, static_cast<int>(c.want.values.size()));
    for (size_t i = 0; i < c.want.values.size() && i < static_cast<size_t>(o.depth); ++i)
        EXPECT_TRUE(same_value(o.values[i], c.want.values[i]))
            << "value " << i << ": " << hex(o.values[i]) << " for " << hex(c.want.values[i]);
    return o;
}

inline void run_cases(const std::vector<KernelCase>& cases) {
    for (const KernelCase& c : cases)
        run_case(c);
}

// Operand slots from values and images.
inline Slot S(float x) { return slot(x); }
inline Slot D(double x) { return slot(x); }
inline Slot Q(long double x) { return slot(x); }
inline Args pointer_arg(Slot x, const void* p) {
    return Args{}.add(x).add_int(static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)));
}

inline float s_of(uint32_t b) {
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}
inline double d_of(uint64_t b) {
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

inline const float kSDenormal = s_of(1);                     // 2^-149
inline const double kDDenormal = d_of(1);                     // 2^-1074
inline const long double kQDenormal = from_bits(1, 0);        // 2^-16445
inline const long double kQNaN = from_bits(0xC000000000000000ull, 0x7FFF);
inline const long double kQUnnormal = from_bits(0x4000000000000000ull, 0x3FFF);
inline const long double kQMax = from_bits(0xFFFFFFFFFFFFFFFFull, 0x7FFE);

// After a random operand raised a condition: it must be one, and either the message underflow for
// an exact result below the format's normal range or the message overflow (0: none allowed) for
// one beyond the format. Clears the recorder.
template <class F>
::testing::AssertionResult range_condition(mpfr_ptr exact, int underflow, int overflow) {
    constexpr long emax = sizeof(F) == 4 ? 128 : sizeof(F) == 8 ? 1024 : 16384;
    const std::vector<int> m = SignalRecorder::messages();
    SignalRecorder::tokens.clear();
    if (m.size() != 1)
        return ::testing::AssertionFailure() << m.size() << " conditions";
    if (overflow && m[0] == overflow && mpfr_get_exp(exact) > emax)
        return ::testing::AssertionSuccess();
    if (underflow && m[0] == underflow && (mpfr_zero_p(exact) || mpfr_get_exp(exact) < Format<F>::emin))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message " << m[0];
}

// Random operands of a real format, by turns: any finite image (zeros and denormals included),
// magnitudes 2^-20 .. 2^20, multiples of 1/4 up to 1000 (integers and ties), and magnitudes
// around 2^(p-1), where the last fraction bits go.
template <class F>
F random_real(std::mt19937_64& rng, int i) {
    constexpr int p = Format<F>::p;
    const F sign = (rng() & 1) ? F(-1) : F(1);
    const long double u = std::ldexp(static_cast<long double>(rng() >> 11), -53);
    switch (i % 4) {
    case 0:
        for (;;) {
            F x;
            if constexpr (sizeof(F) == 4) {
                uint32_t b = static_cast<uint32_t>(rng());
                std::memcpy(&x, &b, 4);
            } else if constexpr (sizeof(F) == 8) {
                uint64_t b = rng();
                std::memcpy(&x, &b, 8);
            } else {
                uint16_t e = static_cast<uint16_t>(rng() % 0xFFFF);
                uint64_t m = rng();
                if (e & 0x7FFF)
                    m |= 1ull << 63;
                else
                    m &= ~(1ull << 63);
                x = from_bits(m, e);
            }
            if (std::isfinite(x))
                return x;
        }
    case 1:
        return sign * static_cast<F>(std::ldexp(1 + u, static_cast<int>(rng() % 41) - 20));
    case 2:
        return sign * static_cast<F>(static_cast<long double>(rng() % 4001) / 4);
    default:
        return sign * static_cast<F>(std::ldexp(1 + u, p - 3 + static_cast<int>(rng() % 5)));
    }
}

}  // namespace mathtest
