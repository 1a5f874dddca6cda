// Rounding and scaling kernels: the special operands and the conditions they raise; ceiling and
// floor under every rounding mode the caller may set; random operands against GNU MPFR with the
// largest error printed next to glibc's (ceil, floor, frexp, ldexp, modf, hypotl) for the same
// operands; the register-form entries with their integer and pointer arguments.
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "simple_cases.h"

namespace {

using namespace mathtest;

// The fixed seed makes a full run repeatable. All random tests draw from this one generator in
// turn, so running a subset of them, or adding a draw to one, changes the operands of those that
// follow.
std::mt19937_64 rng(20261229);

// Each test body runs with a recorder in place. Conditions are read back through the static
// SignalRecorder::tokens, which run_case clears before its call, while the random loops rely on
// range_condition to clear it.
struct RoundingScaling : ::testing::Test {
    SignalRecorder recorder;
};

const long double kInf = INFINITY;

TEST_F(RoundingScaling, CeilingAndFloor) {
    // Results are compared with the sign of a zero, so CEL(-0.5) must be -0 and not +0. The large
    // operands sit at the edge of their precision: doubles from 2^52 on are all integers, so 2^52
    // + 1 must come back unchanged, while at 2^62 the 64-bit significand still holds one fraction
    // bit, so 2^62 + 0.5 must go up to 2^62 + 1. Infinities raise 2022, and NaNs and the unnormal
    // image raise 2069.
    run_cases({
        {"D CEL -0.5", zar2math_kernel_ZAR2DCEL, one(D(-0.5)), gives(-0.0L)},
        {"D FLR -0.5", zar2math_kernel_ZAR2DFLR, one(D(-0.5)), gives(-1)},
        {"S CEL least denormal", zar2math_kernel_ZAR2SCEL, one(S(kSDenormal)), gives(1)},
        {"S FLR -least denormal", zar2math_kernel_ZAR2SFLR, one(S(-kSDenormal)), gives(-1)},
        {"D CEL 2^52 + 1", zar2math_kernel_ZAR2DCEL, one(D(4503599627370497.0)), gives(4503599627370497.0L)},
        {"Q CEL 2^62 + 0.5", zar2math_kernel_ZAR2QCEL, one(Q(std::ldexp(1.0L, 62) + 0.5L)),
         gives(std::ldexp(1.0L, 62) + 1)},
        {"Q FLR -0", zar2math_kernel_ZAR2QFLR, one(Q(-0.0L)), gives(-0.0L)},
        {"S CEL +inf", zar2math_kernel_ZAR2SCEL, one(S(INFINITY)), raises(2022, NAN)},
        {"D FLR -inf", zar2math_kernel_ZAR2DFLR, one(D(-INFINITY)), raises(2022, NAN)},
        {"Q CEL -inf", zar2math_kernel_ZAR2QCEL, one(Q(-kInf)), raises(2022, NAN)},
        {"S FLR NaN", zar2math_kernel_ZAR2SFLR, one(s_bits(0x7FC00000)), raises(2069, NAN)},
        {"D CEL NaN", zar2math_kernel_ZAR2DCEL, one(d_bits(0x7FF0000000000001ull)), raises(2069, NAN)},
        {"Q FLR NaN", zar2math_kernel_ZAR2QFLR, one(Q(kQNaN)), raises(2069, NAN)},
        {"Q CEL unnormal", zar2math_kernel_ZAR2QCEL, one(Q(kQUnnormal)), raises(2069, NAN)},
    });
}

TEST_F(RoundingScaling, FractionExponentAndScale) {
    // 77 is a marker that none of the expected exponents equals, so a kernel that fails to store
    // is noticed.
    int32_t e = 77;
    Outcome o = run_case({"D FXP 8", zar2math_kernel_ZAR2DFXP, pointer_arg(D(8), &e), gives(0.5)});
    // 8 is 0.5 * 2^4: the fraction lies in [0.5, 1), so the exponent is one more than that of the
    // leading bit.
    EXPECT_EQ(e, 4);
    // The marker is set again because a zero operand must still store an exponent, namely 0.
    e = 77;
    run_case({"D FXP -0", zar2math_kernel_ZAR2DFXP, pointer_arg(D(-0.0), &e), gives(-0.0L)});
    EXPECT_EQ(e, 0);
    run_case({"S FXP least denormal", zar2math_kernel_ZAR2SFXP, pointer_arg(S(kSDenormal), &e), gives(0.5)});
    // The least single denormal is 2^-149 = 0.5 * 2^-148, so the fraction is normalised even
    // though the operand is not.
    EXPECT_EQ(e, -148);
    // This operand is below the least normal extended value, 2^-16382, yet exact as a denormal. -3
    // * 2^-16400 is -0.75 * 2^-16398.
    run_case({"Q FXP -3 2^-16400", zar2math_kernel_ZAR2QFXP, pointer_arg(Q(-3 * std::ldexp(1.0L, -16400)), &e),
              gives(-0.75)});
    EXPECT_EQ(e, -16398);
    // Infinite operands must raise their condition without touching the caller's exponent, so the
    // marker has to survive both calls.
    e = 77;
    run_case({"D FXP +inf", zar2math_kernel_ZAR2DFXP, pointer_arg(D(INFINITY), &e), raises(2022, NAN)});
    run_case({"Q FXP -inf", zar2math_kernel_ZAR2QFXP, pointer_arg(Q(-kInf), &e), raises(2022, NAN)});
    EXPECT_EQ(e, 77);
    run_case({"S FXP NaN", zar2math_kernel_ZAR2SFXP, pointer_arg(s_bits(0x7FC00000), &e), raises(2069, NAN)});
    (void)o;

    // An infinity is passed through with its sign although it raises 2095, whereas overflow and
    // underflow leave a NaN. 2^-1075 is half the least double denormal, so the result cannot be
    // held even as a denormal. The same scale of 200 overflows single and fits extended, and 2^31
    // - 1 checks the greatest integer argument.
    run_cases({
        {"D LXP (1, 3)", zar2math_kernel_ZAR2DLXP, with_int(D(1), 3), gives(8)},
        {"S LXP (1, 200) overflows", zar2math_kernel_ZAR2SLXP, with_int(S(1), 200), raises(2023, NAN)},
        {"Q LXP (1, 200)", zar2math_kernel_ZAR2QLXP, with_int(Q(1), 200), gives(std::ldexp(1.0L, 200))},
        {"D LXP (+inf, 5)", zar2math_kernel_ZAR2DLXP, with_int(D(INFINITY), 5), raises(2095, kInf)},
        {"D LXP (-inf, -5)", zar2math_kernel_ZAR2DLXP, with_int(D(-INFINITY), -5), raises(2095, -kInf)},
        {"D LXP (1, -1075) underflows", zar2math_kernel_ZAR2DLXP, with_int(D(1), -1075), raises(2041, NAN)},
        {"D LXP (NaN, 1)", zar2math_kernel_ZAR2DLXP, with_int(d_bits(0x7FF8000000000000ull), 1), raises(2070, NAN)},
        {"Q LXP (1, 2^31 - 1) overflows", zar2math_kernel_ZAR2QLXP, with_int(Q(1), 0x7FFFFFFF), raises(2023, NAN)},
        {"Q LXP (-0, 100)", zar2math_kernel_ZAR2QLXP, with_int(Q(-0.0L), 100), gives(-0.0L)},
        {"S LXP (3, -2)", zar2math_kernel_ZAR2SLXP, with_int(S(3), -2), gives(0.75)},
    });
}

TEST_F(RoundingScaling, IntegerAndFraction) {
    // The fraction is left on the x87 stack and the integer part is stored through the pointer.
    // The starting 99 shows up a missing store.
    double t = 99;
    run_case({"D MDF -2.75", zar2math_kernel_ZAR2DMDF, pointer_arg(D(-2.75), &t), gives(-0.75)});
    EXPECT_TRUE(same_value(t, -2.0));
    // The two parts of -0 differ in sign: the fraction is +0 and the integer part is -0, which is
    // why the stored value goes through same_value and not a plain comparison.
    run_case({"D MDF -0", zar2math_kernel_ZAR2DMDF, pointer_arg(D(-0.0), &t), gives(0.0L)});
    EXPECT_TRUE(same_value(t, -0.0));
    float ts = 99;
    // The fraction of the least denormal is the operand itself, 2^-149, which is below single's
    // normal range and so raises 2058 though nothing is lost.
    run_case({"S MDF denormal underflows", zar2math_kernel_ZAR2SMDF, pointer_arg(S(kSDenormal), &ts),
              raises(2058, NAN)});
    run_case({"S MDF +inf", zar2math_kernel_ZAR2SMDF, pointer_arg(S(INFINITY), &ts), raises(2022, NAN)});
    MathQSlot tq;
    // The slot is filled with a pattern first so that the bytes behind the 10-byte extended value
    // can be checked after the store.
    std::memset(&tq, 0xA5, sizeof tq);
    run_case({"Q MDF 1e15 + 0.25", zar2math_kernel_ZAR2QMDF, pointer_arg(Q(1000000000000000.25L), &tq),
              gives(0.25)});
    EXPECT_EQ(tq.value, 1000000000000000.0L);
    // Bytes 10 to 15 of the slot are padding that the store must leave alone. A kernel writing a
    // full 16 bytes would overwrite the pattern here.
    const unsigned char* pad = reinterpret_cast<const unsigned char*>(&tq) + 10;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pad[i], 0xA5) << i;
    // The extended fraction of a denormal is an exact result below the normal range: underflow.
    run_case({"Q MDF denormal", zar2math_kernel_ZAR2QMDF, pointer_arg(Q(kQDenormal), &tq), raises(2058, NAN)});
    // The integer part, +0, must be stored even though the call raised underflow.
    EXPECT_TRUE(same_value(tq.value, 0.0L));
    run_case({"D MDF NaN", zar2math_kernel_ZAR2DMDF, pointer_arg(d_bits(0x7FF8000000000000ull), &t),
              raises(2069, NAN)});
}

TEST_F(RoundingScaling, Hypotenuse) {
    // Scaling by a power of two is exact here, so ldexp of the rounded root gives the correctly
    // rounded expected value at every exponent used below.
    const long double r2 = std::sqrt(2.0L);
    auto hpt = [](long double x, long double y) { return two(Q(x), Q(y)); };
    // The extreme pairs have results in range while their squares are not: 2^9000 squared is
    // 2^18000, beyond the extended limit near 2^16384, and 2^-9000 squared vanishes below it. The
    // infinite result is positive whatever the operand's sign. The NaN cases tell the operands
    // apart, 2070 for the first and 2071 for the second, and a NaN wins over an infinity.
    run_cases({
        {"HPT (3, 4)", zar2math_kernel_ZAR2QHPT, hpt(3, 4), gives(5)},
        {"HPT (1, 0.75)", zar2math_kernel_ZAR2QHPT, hpt(1, 0.75L), gives(1.25)},
        {"HPT (-3, 4)", zar2math_kernel_ZAR2QHPT, hpt(-3, 4), gives(5)},
        {"HPT (0, 0)", zar2math_kernel_ZAR2QHPT, hpt(-0.0L, 0), gives(0.0L)},
        {"HPT (2^9000, 2^9000)", zar2math_kernel_ZAR2QHPT, hpt(std::ldexp(1.0L, 9000), std::ldexp(1.0L, 9000)),
         gives(std::ldexp(r2, 9000))},
        {"HPT (2^-9000, 2^-9000)", zar2math_kernel_ZAR2QHPT, hpt(std::ldexp(1.0L, -9000), std::ldexp(1.0L, -9000)),
         gives(std::ldexp(r2, -9000))},
        {"HPT (max, max)", zar2math_kernel_ZAR2QHPT, hpt(kQMax, kQMax), raises(2023, NAN)},
        {"HPT (2^6000, 1)", zar2math_kernel_ZAR2QHPT, hpt(std::ldexp(1.0L, 6000), 1), gives(std::ldexp(1.0L, 6000))},
        {"HPT (+inf, 1)", zar2math_kernel_ZAR2QHPT, hpt(kInf, 1), raises(2095, kInf)},
        {"HPT (1, -inf)", zar2math_kernel_ZAR2QHPT, hpt(1, -kInf), raises(2095, kInf)},
        {"HPT (+inf, NaN)", zar2math_kernel_ZAR2QHPT, hpt(kInf, kQNaN), raises(2071, NAN)},
        // A NaN beside a value that is not negligible: invalid operation, never a rescaled overflow.
        {"HPT (NaN, 2^16380)", zar2math_kernel_ZAR2QHPT, hpt(kQNaN, std::ldexp(1.0L, 16380)), raises(2070, NAN)},
        {"HPT (NaN, 1)", zar2math_kernel_ZAR2QHPT, hpt(kQNaN, 1), raises(2070, NAN)},
        {"HPT (denormal, 0)", zar2math_kernel_ZAR2QHPT, hpt(kQDenormal, 0), raises(2062, NAN)},
        {"HPT (2^-16000, 0)", zar2math_kernel_ZAR2QHPT, hpt(std::ldexp(1.0L, -16000), 0),
         gives(std::ldexp(1.0L, -16000))},
        {"HPT (2^-16382, 2^-16382)", zar2math_kernel_ZAR2QHPT,
         hpt(std::ldexp(1.0L, -16382), std::ldexp(1.0L, -16382)), gives(std::ldexp(r2, -16382))},
    });
}

// Ceiling and floor round up and down whatever rounding mode the caller has set, and leave that
// mode set: the rounding field is replaced, not ORed into (ORed into round-down, up would be
// chop, and CEL(0.5) would be 0).
TEST_F(RoundingScaling, CeilingAndFloorUnderEveryRoundingMode) {
    // The list holds ties, integers of both signs and values near the precision limits. 1e18 + 0.5
    // keeps its half only in extended, and -1e15 - 0.25 keeps its quarter in double but not in
    // single. 2^-140 is a denormal in single, and its ceiling must still be 1.
    const long double values[] = {0.5L, -0.5L, 1.5L, -1.5L, 2.5L, -2.5L, 0.25L, -0.75L, 7.0L, -7.0L,
                                  1e18L + 0.5L, -1e15L - 0.25L, std::ldexp(1.0L, -140), -std::ldexp(1.0L, -140)};
    for (const RoundingMode& m : kRoundingModes) {
        for (long double v : values) {
            SCOPED_TRACE(std::string(m.name) + " " + hex(v));
            // The expected values are taken from the operand after narrowing, since narrowing may
            // already have dropped the fraction. Widening back to long double is exact, so the
            // reference calls add no rounding.
            const float s = static_cast<float>(v);
            const double d = static_cast<double>(v);
            // The control word given last is the one loaded for the call and also the one run_case
            // expects to find afterwards.
            run_case({"S CEL", zar2math_kernel_ZAR2SCEL, one(S(s)), gives(std::ceil(static_cast<long double>(s))), m.cw});
            run_case({"S FLR", zar2math_kernel_ZAR2SFLR, one(S(s)), gives(std::floor(static_cast<long double>(s))), m.cw});
            run_case({"D CEL", zar2math_kernel_ZAR2DCEL, one(D(d)), gives(std::ceil(static_cast<long double>(d))), m.cw});
            run_case({"D FLR", zar2math_kernel_ZAR2DFLR, one(D(d)), gives(std::floor(static_cast<long double>(d))), m.cw});
            run_case({"Q CEL", zar2math_kernel_ZAR2QCEL, one(Q(v)), gives(std::ceil(v)), m.cw});
            run_case({"Q FLR", zar2math_kernel_ZAR2QFLR, one(Q(v)), gives(std::floor(v)), m.cw});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Random operands against MPFR and glibc.

float (*volatile glibc_ceilf)(float) = ceilf;
// A call through a volatile pointer must load the pointer at run time, so the compiler cannot
// replace the library function by a built-in or a constant and the comparison is with glibc
// itself.
double (*volatile glibc_ceil)(double) = ceil;
long double (*volatile glibc_ceill)(long double) = ceill;
float (*volatile glibc_floorf)(float) = floorf;
double (*volatile glibc_floor)(double) = floor;
long double (*volatile glibc_floorl)(long double) = floorl;
float (*volatile glibc_frexpf)(float, int*) = frexpf;
double (*volatile glibc_frexp)(double, int*) = frexp;
long double (*volatile glibc_frexpl)(long double, int*) = frexpl;
float (*volatile glibc_ldexpf)(float, int) = ldexpf;
double (*volatile glibc_ldexp)(double, int) = ldexp;
long double (*volatile glibc_ldexpl)(long double, int) = ldexpl;
float (*volatile glibc_modff)(float, float*) = modff;
double (*volatile glibc_modf)(double, double*) = modf;
long double (*volatile glibc_modfl)(long double, long double*) = modfl;
long double (*volatile glibc_hypotl)(long double, long double) = hypotl;

// Only the three specialisations are defined, so a measure on another type fails to compile. They
// give the library functions one name for all formats.
template <class F>
struct Glibc;
template <>
struct Glibc<float> {
    static float ceil(float x) { return glibc_ceilf(x); }
    static float floor(float x) { return glibc_floorf(x); }
    static float frexp(float x, int* e) { return glibc_frexpf(x, e); }
    static float ldexp(float x, int n) { return glibc_ldexpf(x, n); }
    static float modf(float x, float* i) { return glibc_modff(x, i); }
};
template <>
struct Glibc<double> {
    static double ceil(double x) { return glibc_ceil(x); }
    static double floor(double x) { return glibc_floor(x); }
    static double frexp(double x, int* e) { return glibc_frexp(x, e); }
    static double ldexp(double x, int n) { return glibc_ldexp(x, n); }
    static double modf(double x, double* i) { return glibc_modf(x, i); }
};
template <>
struct Glibc<long double> {
    static long double ceil(long double x) { return glibc_ceill(x); }
    static long double floor(long double x) { return glibc_floorl(x); }
    static long double frexp(long double x, int* e) { return glibc_frexpl(x, e); }
    static long double ldexp(long double x, int n) { return glibc_ldexpl(x, n); }
    static long double modf(long double x, long double* i) { return glibc_modfl(x, i); }
};

template <class F>
struct Kernels {
    // The untyped signatures only carry addresses; the arguments are laid out by call_kernel's
    // caller. The order of the members must match the initialiser lists in kernels().
    void (*cel)(), (*flr)(), (*fxp)(), (*lxp)(), (*mdf)();
};
template <class F>
Kernels<F> kernels() {
    // The format is chosen by size, and the last branch takes the 12-byte long double of 32-bit
    // x86.
    if constexpr (sizeof(F) == 4)
        return {zar2math_kernel_ZAR2SCEL, zar2math_kernel_ZAR2SFLR, zar2math_kernel_ZAR2SFXP, zar2math_kernel_ZAR2SLXP,
                zar2math_kernel_ZAR2SMDF};
    else if constexpr (sizeof(F) == 8)
        return {zar2math_kernel_ZAR2DCEL, zar2math_kernel_ZAR2DFLR, zar2math_kernel_ZAR2DFXP, zar2math_kernel_ZAR2DLXP,
                zar2math_kernel_ZAR2DMDF};
    else
        return {zar2math_kernel_ZAR2QCEL, zar2math_kernel_ZAR2QFLR, zar2math_kernel_ZAR2QFXP, zar2math_kernel_ZAR2QLXP,
                zar2math_kernel_ZAR2QMDF};
}

// The values index kFnName, so both lists must keep the same order.
enum Fn { kCel, kFlr, kFxp, kLxp, kMdf };
const char* const kFnName[] = {"CEL", "FLR", "FXP", "LXP", "MDF"};

// The error of each result against MPFR, and of glibc's; the exponent of FXP and the integer
// part of MDF must be those of MPFR exactly. A result below its format's normal range may raise
// underflow (LXP 2041, MDF 2058), one beyond it overflow (LXP 2023).
template <class F>
void measure(Fn f) {
    constexpr int p = Format<F>::p;
    constexpr long emin = Format<F>::emin;
    // Exponents follow MPFR's convention of a significand in [0.5, 1), so the greatest finite
    // single has exponent 128, not 127.
    constexpr int32_t emax = sizeof(F) == 4 ? 128 : sizeof(F) == 8 ? 1024 : 16384;
    const Kernels<F> k = kernels<F>();
    void (*const kernel)() = f == kCel ? k.cel : f == kFlr ? k.flr : f == kFxp ? k.fxp : f == kLxp ? k.lxp : k.mdf;
    Worst worst;
    int counted = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const F x = random_real<F>(rng, i);
        // The scale runs past both ends of the format so that LXP meets overflow and underflow
        // too. For single it is rng() % 456 - 228, which is -228 to 227.
        const int32_t n = static_cast<int32_t>(rng() % (2 * emax + 200)) - static_cast<int32_t>(emax + 100);
        int32_t e = 0;
        F part{};
        // An extended integer part needs the wider slot, so it is received here and copied to part
        // after the call.
        MathQSlot qpart{};
        void* where = sizeof(F) == 12 ? static_cast<void*>(&qpart) : static_cast<void*>(&part);
        const Args args = f == kLxp ? with_int(slot(x), n)
                          : (f == kFxp || f == kMdf) ? pointer_arg(slot(x), f == kFxp ? static_cast<void*>(&e) : where)
                                                     : one(slot(x));
        Outcome o = call_kernel(kThreadCW, K(kernel), args.bytes, args.size);
        // A failed ASSERT returns from this function only, so the calling test still goes on to
        // the next format.
        ASSERT_EQ(o.depth, 1);
        ASSERT_EQ(o.control_after, kThreadCW);
        if constexpr (sizeof(F) == 12)
            part = qpart.value;
        Mp mx, ex, ip;
        set_mp(mx, x);
        long exact_e = 0;
        switch (f) {
        case kCel: mpfr_ceil(ex, mx); break;
        case kFlr: mpfr_floor(ex, mx); break;
        case kFxp: mpfr_frexp(&exact_e, ex, mx, MPFR_RNDN); break;
        // The scaling is done on the exact value in MPFR's far wider exponent range, so ex stays
        // meaningful where the format overflows or underflows.
        case kLxp: mpfr_mul_2si(ex, mx, n, MPFR_RNDN); break;
        case kMdf: mpfr_modf(ip, ex, mx, MPFR_RNDN); break;
        }
        if (!SignalRecorder::tokens.empty()) {
            // CEL, FLR and FXP pass 0 for both messages, so a condition from them is a failure.
            // For single, 1 scaled by 200 has exponent 201, above 128, and 2023 is accepted.
            // range_condition also empties the recorder, without which the next operand would
            // appear to have raised this condition.
            ASSERT_TRUE(range_condition<F>(ex, f == kLxp ? 2041 : f == kMdf ? 2058 : 0, f == kLxp ? 2023 : 0))
                << hex(x) << " " << n;
            continue;
        }
        ++counted;
        // The volatile store narrows the x87 value to the format, so excess precision cannot
        // flatter the result. The library's value is stored the same way to keep the two errors
        // comparable.
        volatile F stored = static_cast<F>(o.values[0]);
        int ge = 0;
        F gpart{};
        volatile F lib = f == kCel   ? Glibc<F>::ceil(x)
                         : f == kFlr ? Glibc<F>::floor(x)
                         : f == kFxp ? Glibc<F>::frexp(x, &ge)
                         : f == kLxp ? Glibc<F>::ldexp(x, n)
                                     : Glibc<F>::modf(x, &gpart);
        if (f == kFxp) {
            ASSERT_EQ(e, static_cast<int32_t>(exact_e)) << hex(x);
        }
        if (f == kMdf) {
            Mp gi;
            set_mp(gi, part);
            ASSERT_EQ(mpfr_cmp(gi, ip), 0) << hex(x);
            // mpfr_cmp treats -0 and +0 as equal, so the sign is checked apart: the integer part
            // of -0.25 must be -0.
            ASSERT_EQ(std::signbit(part), std::signbit(x)) << hex(x);
        }
        worst.note(ulps(stored, ex, p, emin), ulps(lib, ex, p, emin), hex(x) + " " + std::to_string(n));
    }
    const double bound = worst.report(kFnName[f], Format<F>::letter, counted);
    // Only the kernel's error is judged; glibc's is recorded beside it.
    EXPECT_LE(worst.ours, bound);
}

TEST_F(RoundingScaling, CeilingAgainstMpfrAndGlibc) {
    measure<float>(kCel);
    measure<double>(kCel);
    measure<long double>(kCel);
}
TEST_F(RoundingScaling, FloorAgainstMpfrAndGlibc) {
    measure<float>(kFlr);
    measure<double>(kFlr);
    measure<long double>(kFlr);
}
TEST_F(RoundingScaling, FractionExponentAgainstMpfrAndGlibc) {
    measure<float>(kFxp);
    measure<double>(kFxp);
    measure<long double>(kFxp);
}
TEST_F(RoundingScaling, ScaleAgainstMpfrAndGlibc) {
    measure<float>(kLxp);
    measure<double>(kLxp);
    measure<long double>(kLxp);
}
TEST_F(RoundingScaling, IntegerFractionAgainstMpfrAndGlibc) {
    measure<float>(kMdf);
    measure<double>(kMdf);
    measure<long double>(kMdf);
}

// The hypotenuse against MPFR, over operands of every exponent and pairs of close exponents,
// held to hypotl's largest error on the same operands (2 units of the extended format where
// hypotl's is worse).
TEST_F(RoundingScaling, HypotenuseAgainstMpfrAndGlibc) {
    Worst worst;
    int counted = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const long double x = random_real<long double>(rng, i);
        // Even turns scale x by 1.000 to 1.999, so neither operand is negligible. Odd turns draw y
        // independently, and i / 2 steps it through the four operand kinds: turn 1 uses kind 0,
        // turn 3 kind 1, turn 5 kind 2 and turn 7 kind 3. With i itself, y would always be of the
        // same kind as x.
        const long double y = i % 2 ? random_real<long double>(rng, i / 2) : x * (1 + (rng() % 1000) * 1e-3L);
        // The 32 bytes are two extended slots of 16 bytes each.
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZAR2QHPT), two(Q(x), Q(y)).bytes, 32);
        ASSERT_EQ(o.depth, 1);
        Mp mx, my, ex;
        set_mp(mx, x);
        set_mp(my, y);
        mpfr_hypot(ex, mx, my, MPFR_RNDN);
        if (!SignalRecorder::tokens.empty()) {
            ASSERT_TRUE(range_condition<long double>(ex, 2062, 2023)) << hex(x) << " " << hex(y);
            continue;
        }
        ++counted;
        // The least normal extended value is 2^-16382 = 0.5 * 2^-16381, hence -16381 as the least
        // exponent.
        worst.note(ulps(o.values[0], ex, 64, -16381), ulps(glibc_hypotl(x, y), ex, 64, -16381), hex(x) + " " + hex(y));
    }
    const double bound = worst.report("HPT", 'Q', counted);
    EXPECT_LE(worst.ours, bound);
}

// The register-form entries: the integer argument of LXP and the pointer of FXP and MDF arrive in
// EAX; the operand from the x87 stack.
TEST_F(RoundingScaling, RegisterFormEntries) {
    // The last number matches the size of the arguments in the kernel calling form: 8 for a
    // double, 4 for a single and 16 for an extended value, plus 4 for an integer or pointer.
    Outcome o = call_register_form(kThreadCW, K(_ZAR2DCEL), {-0.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_TRUE(same_value(o.values[0], -0.0L));
    o = call_register_form(kThreadCW, K(_ZAR2SFLR), {2.5L}, 4);
    EXPECT_EQ(o.values[0], 2.0L);
    // 3 * 2^4 is 48, and the 12 bytes are the double and the integer.
    o = call_register_form(kThreadCW, K(_ZAR2DLXP), {3.0L}, 12, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 48.0L);
    int32_t e = 0;
    // The address is passed as a 32-bit integer, which holds a whole pointer only on a 32-bit
    // target. -96 is -0.75 * 2^7.
    o = call_register_form(kThreadCW, K(_ZAR2QFXP), {-96.0L}, 20, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&e)));
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -0.75L);
    EXPECT_EQ(e, 7);
    float t = 0;
    o = call_register_form(kThreadCW, K(_ZAR2SMDF), {-5.25L}, 8, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&t)));
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -0.25L);
    EXPECT_EQ(t, -5.0f);
    o = call_register_form(kThreadCW, K(_ZAR2QHPT), {5.0L, 12.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 13.0L);
    // This check has to come before the next call, which raises a condition on purpose.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
    // A condition through the entry resumes in its caller with one value.
    o = call_register_form(kThreadCW, K(_ZAR2DFLR), {-kInf}, 8);
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2022});
    EXPECT_EQ(o.control_after, kThreadCW);
}

}  // namespace
