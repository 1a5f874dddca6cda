// The single and double complex arctangents against GNU MPFR: random z of many magnitudes, z near
// +-i (where 1 + w cancels and the double form takes its exact denominator) and near the unit
// circle, both parts' largest errors in units of the last place printed next to glibc's catanf
// and catan for the same operands and held to them; the special operands with their conditions;
// the entries and services.
#include <complex>

#include "accuracy.h"

namespace {

using namespace mathtest;

// The state is shared by both accuracy tests, so the operands of the double test depend on whether
// the single test ran first in the same process.
std::mt19937_64 rng(20270101);

// Keeping the top 53 of the 64 bits makes the conversion to double exact; the result is a multiple
// of 2^-53 in [0, 1), zero included.
double unit() { return std::ldexp(static_cast<double>(rng() >> 11), -53); }

// A quarter of magnitudes 2^-30 to 2^30 each, a quarter near +-i (x below 2^-10, y within 2^-1 to
// 2^-40 of +-1), a quarter near the unit circle, a quarter in the unit square.
template <class F>
void operands(int i, F z[2]) {
    double x, y;
    switch (i % 4) {
    case 0:
        x = std::ldexp(0.5 + unit() / 2, static_cast<int>(rng() % 61) - 30);
        y = std::ldexp(0.5 + unit() / 2, static_cast<int>(rng() % 61) - 30);
        break;
    // x stays at 2^-40 or more, so even when y rounds to 1 in single precision the operand is not
    // the pole itself.
    case 1:
        x = std::ldexp(0.5 + unit() / 2, -10 - static_cast<int>(rng() % 30));
        y = 1 + std::ldexp(unit() - 0.5, -static_cast<int>(rng() % 40));
        break;
    case 2: {
        // d moves the radius to 1 + d, which leaves 1 - x^2 - y^2 near -2d: the smaller d, the
        // more leading bits cancel.
        const double t = unit() * 6.283185307179586, d = std::ldexp(unit() - 0.5, -static_cast<int>(rng() % 50));
        x = std::cos(t) * (1 + d);
        y = std::sin(t) * (1 + d);
        break;
    }
    default:
        x = unit();
        y = unit();
    }
    // Rounding to F happens here, before the kernel, MPFR and glibc see the operand, so all three
    // work on the same z.
    z[0] = static_cast<F>((rng() & 1) ? -x : x);
    z[1] = static_cast<F>((rng() & 1) ? -y : y);
}

// Needs finite z other than +-i. At 1024 bits the squares and sums are exact for the magnitudes
// operands() makes, so only the last few operations round.
void exact(long double x, long double y, mpfr_ptr re, mpfr_ptr im) {
    Mp a(1024), b(1024), s(1024), t(1024), u(1024);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_set_ld(b, y, MPFR_RNDN);
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_sqr(t, b, MPFR_RNDN);
    mpfr_ui_sub(u, 1, s, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);   // 1 - x^2 - y^2, exact
    mpfr_mul_2ui(s, a, 1, MPFR_RNDN);
    // atan2 rather than a quotient keeps the right branch outside the unit circle, where u is
    // negative, and on it: for z = (1, 0) it takes (2, 0), giving pi/2, halved to pi/4.
    mpfr_atan2(re, s, u, MPFR_RNDN);
    mpfr_div_2ui(re, re, 1, MPFR_RNDN);
    // s was overwritten with 2x for atan2, so the square is formed again.
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_add_ui(t, b, 1, MPFR_RNDN);
    mpfr_sqr(t, t, MPFR_RNDN);
    mpfr_add(t, t, s, MPFR_RNDN);   // x^2 + (1 + y)^2
    mpfr_sub_ui(u, b, 1, MPFR_RNDN);
    mpfr_sqr(u, u, MPFR_RNDN);
    mpfr_add(u, u, s, MPFR_RNDN);   // x^2 + (1 - y)^2
    mpfr_div(t, t, u, MPFR_RNDN);
    // A quarter of the log of the ratio: for z = (0, 0.5) it is 2.25 / 0.25 = 9, and ln 9 / 4 =
    // 0.5493. A negative y gives a ratio below 1 and so a negative result.
    mpfr_log(im, t, MPFR_RNDN);
    mpfr_div_2ui(im, im, 2, MPFR_RNDN);
}

template <class F>
void measure(void (*kernel)(), char type) {
    using Fm = Format<F>;
    Worst w[2];
    for (int i = 0; i < operand_count(); ++i) {
        F z[2];
        operands(i, z);
        // The token list is static and outlives each call; without clearing, a condition from an
        // earlier operand would fail the check below.
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(kernel), z, sizeof z);
        ASSERT_EQ(o.depth, 2);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact(z[0], z[1], re, im);
        mpfr_ptr parts[2] = {re, im};
        bool normal = true;
        // A zero has no MPFR exponent, so it is tested first and counts as normal. The comparison
        // is strict: a part whose exponent equals emin is skipped too.
        for (auto* p : parts)
            normal = normal && (mpfr_zero_p(p) || mpfr_get_exp(p) > Fm::emin);
        if (!normal) {
            SignalRecorder::tokens.clear();   // a part below the normal range: its underflow
            continue;
        }
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(z[0]) << " " << hex(z[1]);
        const std::complex<F> g = std::atan(std::complex<F>(z[0], z[1]));
        const F lib[2] = {g.real(), g.imag()};
        for (int k = 0; k < 2; ++k) {
            // The store through volatile rounds the kernel's result to F and drops any extra
            // precision, so it is measured in the same format as glibc's.
            volatile F got = static_cast<F>(o.values[k]);
            w[k].note(ulps(got, parts[k], Fm::p, Fm::emin), ulps(lib[k], parts[k], Fm::p, Fm::emin),
                      hex(z[0]) + (k ? " (imaginary) " : " (real) ") + hex(z[1]));
        }
    }
    for (int k = 0; k < 2; ++k) {
        // The limit comes from report() for each part separately, so a good real part cannot hide
        // a poor imaginary one.
        const double bound = w[k].report(k ? "ATN imaginary" : "ATN real", type, operand_count());
        EXPECT_LE(w[k].ours, bound) << "at " << w[k].at;
    }
}

struct ComplexArctangent : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(ComplexArctangent, SinglePartsWithinGlibc) { measure<float>(zar2math_kernel_ZARTTATN, 'T'); }
TEST_F(ComplexArctangent, DoublePartsWithinGlibc) { measure<double>(zar2math_kernel_ZARTEATN, 'E'); }

TEST_F(ComplexArctangent, SpecialOperands) {
    const float kPs = 1.57079632679489661926f;
    const double kPd = 1.57079632679489661926;
    // width is the bytes per part and selects the kernel; message 0 means no condition is
    // expected. The operands are kept as doubles, and those of the T rows narrow to float without
    // change.
    struct Case {
        const char* what;
        int width;
        double x, y;
        int message;
        double re, im;   // checked when there is no message, with their signs
    } const cases[] = {
        {"T (+inf, -0)", 4, INFINITY, -0.0, 0, kPs, -0.0},
        {"T (-inf, 0)", 4, -INFINITY, 0.0, 0, -kPs, 0.0},
        {"T (inf, 1)", 4, INFINITY, 1, 2030, 0, 0},
        {"E (+inf, -0)", 8, INFINITY, -0.0, 0, kPd, -0.0},
        {"E (-inf, 2)", 8, -INFINITY, 2, 2030, 0, 0},
        {"E (0, 0)", 8, 0, 0, 0, 0, 0},
        {"E (-0, -0)", 8, -0.0, -0.0, 0, -0.0, -0.0},
        {"T (0, 1) divides by zero", 4, 0, 1, 2018, 0, 0},
        {"E (0, 1) divides by zero", 8, 0, 1, 2018, 0, 0},
        {"E (0, -1) divides by zero", 8, 0, -1, 2018, 0, 0},
        {"E (NaN, 1)", 8, NAN, 1, 2073, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        float s[2] = {static_cast<float>(c.x), static_cast<float>(c.y)};
        double d[2] = {c.x, c.y};
        Outcome o = c.width == 4 ? call_kernel(kThreadCW, K(zar2math_kernel_ZARTTATN), s, 8)
                                 : call_kernel(kThreadCW, K(zar2math_kernel_ZARTEATN), d, 16);
        EXPECT_EQ(o.control_after, kThreadCW);
        if (c.message) {
            // Exactly one condition must be signalled; the fatal check also guards the index on
            // the next line. The returned parts are not examined in this case.
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
            EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            ASSERT_EQ(o.depth, 2);
            // Narrowing to float first lets the single result equal kPs, which is pi/2 rounded to
            // float and then widened.
            const double re = c.width == 4 ? static_cast<float>(o.values[0]) : static_cast<double>(o.values[0]);
            const double im = c.width == 4 ? static_cast<float>(o.values[1]) : static_cast<double>(o.values[1]);
            // Signs are compared apart because -0.0 == 0.0 holds.
            EXPECT_TRUE(re == c.re && std::signbit(re) == std::signbit(c.re)) << re;
            EXPECT_TRUE(im == c.im && std::signbit(im) == std::signbit(c.im)) << im;
        }
    }
    // (0.0005, 0.9999): the exact denominator of the double form.
    double d[2] = {0.0005, 0.9999};
    Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTEATN), d, 16);
    Mp re, im;
    exact(d[0], d[1], re, im);
    // Half a unit is what rounding to nearest alone may cost, so both parts must be correctly
    // rounded here.
    EXPECT_LE(ulps(static_cast<double>(o.values[0]), re, 53, -1021), 0.5);
    EXPECT_LE(ulps(static_cast<double>(o.values[1]), im, 53, -1021), 0.5);
}

TEST_F(ComplexArctangent, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTEATN), {0.0L, 0.5L}, 16);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<double>(o.values[0]), 0.0);
    EXPECT_EQ(static_cast<double>(o.values[1]), 0.54930614433405489);
    EXPECT_EQ(o.control_after, kThreadCW);
    ConditionToken fc;
    // The filler ensures that the fields checked later were written by the service and are not
    // leftover zeros.
    std::memset(&fc, 0xEE, sizeof fc);
    // An infinite x with a nonzero y raises 2030; the 42 shows afterwards that the failing call
    // left the real part of the result alone.
    MathComplexS z{INFINITY, 1}, r{42, 43};
    load_control_word(kThreadCW);
    ZARSTATN(&z, &fc, &r);
    uint16_t sw;
    // fxam classifies the top x87 register and must run before other x87 code. Under mask 0x4500
    // (C3, C2, C0), 0x4100 means empty: the service left nothing on the stack.
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    // Read before the library's control word is loaded, which would replace the value being
    // checked.
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2030);
    EXPECT_EQ(r.re, 42.0f);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    MathComplexD zd{1, 0}, rd{};
    load_control_word(kThreadCW);
    ZARSEATN(&zd, &fc, &rd);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rd.re, M_PI / 4);
    EXPECT_EQ(rd.im, 0.0);
    // The 2030 of the first service call was delivered in fc alone and did not reach the recorder.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
