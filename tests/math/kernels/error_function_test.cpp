// Error function kernels against GNU MPFR: random operands over every range of the kernels (and
// around their bounds), the largest error in units of the last place printed per kernel next to
// glibc's erff, erf, erfcf and erfc for the same operands, and held to it; the special operands
// with the conditions they raise, and the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261230);

long double unit() { return static_cast<long double>(rng()) * 0x1p-64L; }

// Operands of either sign: a fifth of every magnitude down to 2^-60, the rest spread over
// [0, top] (ERF 6.6, ERC up to where the result underflows), every fifth within 2^-20 of a range
// bound.
template <class F>
F operand(int i, long double top) {
    static const long double bounds[] = {1, 2, 3, 6.6L, 8};
    long double x;
    switch (i % 5) {
    case 0:
        x = std::ldexp(0.5L + unit() / 2, -static_cast<int>(rng() % 60));
        break;
    case 1:
        x = bounds[rng() % 5] + std::ldexp(unit() - 0.5L, -20);
        break;
    default:
        x = unit() * top;
    }
    F f = static_cast<F>(x);
    return (rng() & 1) ? -f : f;
}

float (*volatile glibc_s[2])(float) = {erff, erfcf};
double (*volatile glibc_d[2])(double) = {erf, erfc};

template <class F>
void measure(void (*kernel)(), bool complement) {
    using Fm = Format<F>;
    const long double top = complement ? (sizeof(F) == 4 ? 9.1L : 26.5L) : 6.7L;
    Worst w;
    // MPFR's erfc takes long on large operands: a third as many of them.
    const int count = complement ? operand_count() / 3 : operand_count();
    for (int i = 0; i < count; ++i) {
        const F x = operand<F>(i, top);
        const Slot s = slot(x);
        Outcome o = call_kernel(kThreadCW, K(kernel), s.bytes, s.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        if (!SignalRecorder::tokens.empty()) {   // a result below the normal range: not measured
            SignalRecorder::tokens.clear();
            continue;
        }
        Mp in(64), exact(100);
        set_mp(in, x);
        if (complement)
            mpfr_erfc(exact, in, MPFR_RNDN);
        else
            mpfr_erf(exact, in, MPFR_RNDN);
        const F got = static_cast<F>(o.values[0]);
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_s[complement](x);
        else
            lib = glibc_d[complement](x);
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report(complement ? "ERC" : "ERF", Fm::letter, count);
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct ErrorFunction : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(ErrorFunction, ShortWithinGlibc) { measure<float>(zar2math_kernel_ZARTSERF, false); }
TEST_F(ErrorFunction, LongWithinGlibc) { measure<double>(zar2math_kernel_ZARTDERF, false); }
TEST_F(ErrorFunction, ShortComplementWithinGlibc) { measure<float>(zar2math_kernel_ZARTSERC, true); }
TEST_F(ErrorFunction, LongComplementWithinGlibc) { measure<double>(zar2math_kernel_ZARTDERC, true); }

const Special kSpecials[] = {
    {"ERF S +0", zar2math_kernel_ZARTSERF, one(slot(0.0f)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"ERF S -0", zar2math_kernel_ZARTSERF, one(slot(-0.0f)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"ERF S +inf", zar2math_kernel_ZARTSERF, one(s_bits(0x7F800000)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERF S -inf", zar2math_kernel_ZARTSERF, one(s_bits(0xFF800000)), kThreadCW, 0, -1, Want::kValue, -1.0L},
    {"ERF S NaN", zar2math_kernel_ZARTSERF, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"ERF S NaN masked", zar2math_kernel_ZARTSERF, one(s_bits(0x7FC00000)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"ERF S denormal underflows", zar2math_kernel_ZARTSERF, one(s_bits(3)), kThreadCW, 2059, -1, Want::kAny, 0},
    {"ERF D 6.7", zar2math_kernel_ZARTDERF, one(slot(6.7)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERF D 1e300", zar2math_kernel_ZARTDERF, one(slot(-1e300)), kThreadCW, 0, -1, Want::kValue, -1.0L},
    {"ERF D NaN 7FF0...1", zar2math_kernel_ZARTDERF, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"ERF D denormal underflows", zar2math_kernel_ZARTDERF, one(d_bits(1)), kThreadCW, 2059, -1, Want::kAny, 0},
    {"ERC S -11", zar2math_kernel_ZARTSERC, one(slot(-11.0f)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC S -inf", zar2math_kernel_ZARTSERC, one(s_bits(0xFF800000)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC S +inf", zar2math_kernel_ZARTSERC, one(s_bits(0x7F800000)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"ERC S 10 underflows", zar2math_kernel_ZARTSERC, one(slot(10.0f)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC S 1e30 underflows", zar2math_kernel_ZARTSERC, one(slot(1e30f)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC S +0", zar2math_kernel_ZARTSERC, one(slot(0.0f)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC S denormal", zar2math_kernel_ZARTSERC, one(s_bits(1)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC S NaN", zar2math_kernel_ZARTSERC, one(s_bits(0xFFC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"ERC D 27 underflows", zar2math_kernel_ZARTDERC, one(slot(27.0)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC D 27 masked", zar2math_kernel_ZARTDERC, one(slot(27.0)), kMaskedCW, 0, -1, Want::kAny, 0},
    {"ERC D -10.5", zar2math_kernel_ZARTDERC, one(slot(-10.5)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC D +inf", zar2math_kernel_ZARTDERC, one(d_bits(0x7FF0000000000000ull)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"ERC D NaN 7FF0...1", zar2math_kernel_ZARTDERC, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1,
     Want::kAny, 0},
};

TEST_F(ErrorFunction, SpecialOperands) {
    for (const Special& c : kSpecials)
        run_special(c);
    // Both sides of the range bounds, the documented edge cases among them (ERF S of 1.0 by the series and
    // of 1.0000001 by Q, ERF D of -6.5, ERC S of -9 by T): within one unit of MPFR's value.
    const double points[] = {1.0, 1.0000001, 2.0, 3.0, 6.5, -6.5, 6.6, 8.0, -9.0, -8.5, 0.4, 0.5, 26.5, -26.5};
    for (double p : points) {
        for (int k = 0; k < 4; ++k) {
            const bool complement = k & 1, single = k & 2;
            void (*kernel)() = single ? (complement ? zar2math_kernel_ZARTSERC : zar2math_kernel_ZARTSERF)
                                      : (complement ? zar2math_kernel_ZARTDERC : zar2math_kernel_ZARTDERF);
            const float s = static_cast<float>(p);
            Mp in, exact;
            if (single)
                set_mp(in, s);
            else
                set_mp(in, p);
            complement ? mpfr_erfc(exact, in, MPFR_RNDN) : mpfr_erf(exact, in, MPFR_RNDN);
            Outcome o = single ? call_kernel(kMaskedCW, K(kernel), &s, 4) : call_kernel(kMaskedCW, K(kernel), &p, 8);
            const double e = single ? ulps(static_cast<float>(o.values[0]), exact, 24, -125)
                                    : ulps(static_cast<double>(o.values[0]), exact, 53, -1021);
            if (mpfr_cmp_d(exact, single ? 1e-37 : 1e-307) > 0) {
                EXPECT_LE(e, 1.0) << p << " kernel " << k;
            }
        }
    }
    SignalRecorder::tokens.clear();
}

// The register forms and the services.
TEST_F(ErrorFunction, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDERF), {0.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), erf(0.5));
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTSERC), {-1.0L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), erfcf(-1.0f));
    ConditionToken fc;
    double x = 30, r = 42;
    load_control_word(kThreadCW);
    ZARSDERC(&x, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2011);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    float xs = 2, rs = 0;
    load_control_word(kThreadCW);
    ZARSSERF(&xs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs, erff(2.0f));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
