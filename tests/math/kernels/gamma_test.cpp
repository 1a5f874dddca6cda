// Gamma and log-gamma kernels against GNU MPFR: random positive operands over each kernel's range
// (the recurrences below 10, Stirling's form above, up to the overflow bound; log-gamma also near
// its zeros at 1 and 2 and far out), the largest error in units of the last place printed per
// kernel next to glibc's tgammaf, tgamma, lgammaf and lgamma for the same operands, and held to
// it; the special operands with the conditions they raise, and the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261231);

long double unit() { return static_cast<long double>(rng()) * 0x1p-64L; }

// A quarter of every magnitude from 2^-30 to 1, a quarter in [1, 10), a quarter from 10 to top, a
// quarter (log-gamma) within 1/32 of 1 or 2, or (gamma) in [1, top).
template <class F>
F operand(int i, long double top, bool log_gamma) {
    long double x;
    switch (i % 4) {
    case 0:
        x = std::ldexp(0.5L + unit() / 2, -static_cast<int>(rng() % 30));
        break;
    case 1:
        x = 1 + 9 * unit();
        break;
    case 2:
        x = log_gamma ? std::exp2(std::log2(10.0L) + unit() * (std::log2(top) - std::log2(10.0L)))
                      : 10 + (top - 10) * unit();
        break;
    default:
        x = log_gamma ? 1 + (rng() & 1) + (unit() - 0.5L) / 16 : 1 + (top - 1) * unit();
    }
    return static_cast<F>(x);
}

float (*volatile glibc_s[2])(float) = {tgammaf, lgammaf};
double (*volatile glibc_d[2])(double) = {tgamma, lgamma};

template <class F>
void measure(void (*kernel)(), bool log_gamma, long double top) {
    using Fm = Format<F>;
    Worst w;
    // MPFR's log-gamma takes long: half as many operands.
    const int count = log_gamma ? operand_count() / 2 : operand_count();
    for (int i = 0; i < count; ++i) {
        const F x = operand<F>(i, top, log_gamma);
        const Slot s = slot(x);
        Outcome o = call_kernel(kThreadCW, K(kernel), s.bytes, s.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        Mp in, exact;
        set_mp(in, x);
        if (log_gamma)
            mpfr_lngamma(exact, in, MPFR_RNDN);
        else
            mpfr_gamma(exact, in, MPFR_RNDN);
        const F got = static_cast<F>(o.values[0]);
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_s[log_gamma](x);
        else
            lib = glibc_d[log_gamma](x);
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report(log_gamma ? "LGM" : "GMA", Fm::letter, count);
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct Gamma : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Gamma, ShortWithinGlibc) { measure<float>(zar2math_kernel_ZARTSGMA, false, 35.0L); }
TEST_F(Gamma, LongWithinGlibc) { measure<double>(zar2math_kernel_ZARTDGMA, false, 171.6L); }
TEST_F(Gamma, ShortLogWithinGlibc) { measure<float>(zar2math_kernel_ZARTSLGM, true, 1e36L); }
TEST_F(Gamma, LongLogWithinGlibc) { measure<double>(zar2math_kernel_ZARTDLGM, true, 1e300L); }

// The extended gamma: a sixth of every magnitude from 2^-80 to 1/2 (below and above 2^-66), a
// sixth within 2^-30 of an interval bound, a third in [1/2, 8) (the anchored polynomials), a
// third from 8 to 1755.5 (Stirling's form, up to the overflow bound).
TEST_F(Gamma, ExtendedWithinGlibc) {
    static const long double bounds[] = {0.5L, 0.75L, 1, 1.5L, 2.25L, 3, 3.75L, 4.5L, 5.25L, 6, 7, 8};
    using Fm = Format<long double>;
    Worst w;
    const int count = operand_count();
    for (int i = 0; i < count; ++i) {
        long double x;
        switch (i % 6) {
        case 0:
            x = std::ldexp(0.5L + unit() / 2, -1 - static_cast<int>(rng() % 80));
            break;
        case 1:
            x = bounds[rng() % 12] + std::ldexp(unit() - 0.5L, -30);
            break;
        case 2:
        case 3:
            x = 0.5L + 7.5L * unit();
            break;
        default:
            x = 8 + 1747.5L * unit();
        }
        const Slot s = slot(x);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQGMA), s.bytes, 16);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        Mp in(64), exact(128);
        set_mp(in, x);
        mpfr_gamma(exact, in, MPFR_RNDN);
        w.note(ulps(o.values[0], exact, Fm::p, Fm::emin), ulps(tgammal(x), exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report("GMA", 'Q', count);
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

// The extended log-gamma: a sixth of every magnitude from 2^-16000 to 1/2, a sixth within 1/16 of
// its zeros at 1 and 2 (and within 2^-40 of them), a third in [1/2, 17) (the anchored
// polynomials), a third of every magnitude from 17 to 10^4900 (Stirling's form).
TEST_F(Gamma, ExtendedLogWithinGlibc) {
    using Fm = Format<long double>;
    Worst w;
    const int count = operand_count() / 2;
    for (int i = 0; i < count; ++i) {
        long double x;
        switch (i % 6) {
        case 0:
            x = std::ldexp(0.5L + unit() / 2, -1 - static_cast<int>(rng() % 16000));
            break;
        case 1:
            x = 1 + (rng() & 1) + std::ldexp(unit() - 0.5L, rng() % 2 ? -4 : -40);
            break;
        case 2:
        case 3:
            x = 0.5L + 16.5L * unit();
            break;
        default:
            x = std::exp2(std::log2(17.0L) + unit() * (16276 - std::log2(17.0L)));
        }
        const Slot s = slot(x);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQLGM), s.bytes, 16);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        Mp in(64), exact(128);
        set_mp(in, x);
        mpfr_lngamma(exact, in, MPFR_RNDN);
        w.note(ulps(o.values[0], exact, Fm::p, Fm::emin), ulps(lgammal(x), exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report("LGM", 'Q', count);
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

const Special kSpecials[] = {
    {"GMA S 1", zar2math_kernel_ZARTSGMA, one(slot(1.0f)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"GMA S 2", zar2math_kernel_ZARTSGMA, one(slot(2.0f)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"GMA S 3", zar2math_kernel_ZARTSGMA, one(slot(3.0f)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"GMA D 4", zar2math_kernel_ZARTDGMA, one(slot(4.0)), kThreadCW, 0, -1, Want::kValue, 6.0L},
    {"GMA S -0.5", zar2math_kernel_ZARTSGMA, one(slot(-0.5f)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA S +0", zar2math_kernel_ZARTSGMA, one(slot(0.0f)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA D -0", zar2math_kernel_ZARTDGMA, one(slot(-0.0)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA D -inf", zar2math_kernel_ZARTDGMA, one(d_bits(0xFFF0000000000000ull)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA S +inf", zar2math_kernel_ZARTSGMA, one(s_bits(0x7F800000)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"GMA D +inf", zar2math_kernel_ZARTDGMA, one(d_bits(0x7FF0000000000000ull)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"GMA S NaN", zar2math_kernel_ZARTSGMA, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"GMA D NaN masked", zar2math_kernel_ZARTDGMA, one(d_bits(0x7FF8000000000000ull)), kMaskedCW, 0, 0x01, Want::kNaN,
     0},
    {"GMA S 35.1 overflows", zar2math_kernel_ZARTSGMA, one(slot(35.1f)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"GMA D 171.7 overflows", zar2math_kernel_ZARTDGMA, one(slot(171.7)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"GMA D 1e300 overflows", zar2math_kernel_ZARTDGMA, one(slot(1e300)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"LGM S 1", zar2math_kernel_ZARTSLGM, one(slot(1.0f)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM S 2", zar2math_kernel_ZARTSLGM, one(slot(2.0f)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM D 1", zar2math_kernel_ZARTDLGM, one(slot(1.0)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM D 2", zar2math_kernel_ZARTDLGM, one(slot(2.0)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM S -1", zar2math_kernel_ZARTSLGM, one(slot(-1.0f)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"LGM D +0", zar2math_kernel_ZARTDLGM, one(slot(0.0)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"LGM S +inf", zar2math_kernel_ZARTSLGM, one(s_bits(0x7F800000)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"LGM D NaN", zar2math_kernel_ZARTDLGM, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"LGM S largest overflows", zar2math_kernel_ZARTSLGM, one(s_bits(0x7F7FFFFF)), kThreadCW, 2011, -1, Want::kAny,
     0},
    {"GMA Q -2.5", zar2math_kernel_ZARTQGMA, one(slot(-2.5L)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA Q -0", zar2math_kernel_ZARTQGMA, one(ext_bits(0, 0x8000)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA Q -inf", zar2math_kernel_ZARTQGMA, one(ext_bits(1ull << 63, 0xFFFF)), kThreadCW, 2012, -1, Want::kAny, 0},
    {"GMA Q +0 divides by zero", zar2math_kernel_ZARTQGMA, one(slot(0.0L)), kThreadCW, 2040, -1, Want::kAny, 0},
    {"GMA Q +0 masked", zar2math_kernel_ZARTQGMA, one(slot(0.0L)), kMaskedCW, 0, 0x04, Want::kValue, INFINITY},
    {"GMA Q denormal overflows", zar2math_kernel_ZARTQGMA, one(ext_bits(5, 0)), kThreadCW, 2091, -1, Want::kAny, 0},
    {"GMA Q +inf", zar2math_kernel_ZARTQGMA, one(ext_bits(1ull << 63, 0x7FFF)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"GMA Q NaN", zar2math_kernel_ZARTQGMA, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"GMA Q negative NaN", zar2math_kernel_ZARTQGMA, one(ext_bits(0xC000000000000001ull, 0xFFFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"GMA Q NaN masked", zar2math_kernel_ZARTQGMA, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kMaskedCW, 0, 0x01,
     Want::kNaN, 0},
    {"GMA Q pseudo-infinity", zar2math_kernel_ZARTQGMA, one(ext_bits(0, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"GMA Q unnormal", zar2math_kernel_ZARTQGMA, one(ext_bits(0x4000000000000000ull, 0x4000)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"GMA Q 1755.6", zar2math_kernel_ZARTQGMA, one(slot(1755.6L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"GMA Q 1755.5625", zar2math_kernel_ZARTQGMA, one(slot(1755.5625L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"GMA Q 1755.55 overflows", zar2math_kernel_ZARTQGMA, one(slot(1755.55L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"GMA Q 1e4000", zar2math_kernel_ZARTQGMA, one(slot(1e4000L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"LGM Q 1", zar2math_kernel_ZARTQLGM, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM Q 2", zar2math_kernel_ZARTQLGM, one(slot(2.0L)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"LGM Q -1", zar2math_kernel_ZARTQLGM, one(slot(-1.0L)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"LGM Q -1 masked", zar2math_kernel_ZARTQLGM, one(slot(-1.0L)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"LGM Q -inf", zar2math_kernel_ZARTQLGM, one(ext_bits(1ull << 63, 0xFFFF)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"LGM Q +0", zar2math_kernel_ZARTQLGM, one(slot(0.0L)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"LGM Q -0", zar2math_kernel_ZARTQLGM, one(ext_bits(0, 0x8000)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"LGM Q +0 masked", zar2math_kernel_ZARTQLGM, one(slot(0.0L)), kMaskedCW, 0, 0x04, Want::kValue, INFINITY},
    {"LGM Q +inf", zar2math_kernel_ZARTQLGM, one(ext_bits(1ull << 63, 0x7FFF)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"LGM Q NaN", zar2math_kernel_ZARTQLGM, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"LGM Q negative NaN", zar2math_kernel_ZARTQLGM, one(ext_bits(0xC000000000000000ull, 0xFFFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"LGM Q pseudo-infinity", zar2math_kernel_ZARTQLGM, one(ext_bits(0, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"LGM Q largest overflows", zar2math_kernel_ZARTQLGM, one(ext_bits(~0ull, 0x7FFE)), kThreadCW, 2011, -1,
     Want::kAny, 0},
};

// The documented cases of the extended gamma (1e-30 gives about 1e30, the integers their
// factorials, 1/2 gives √π) and the ends of its ranges: within one unit of MPFR, no condition.
TEST_F(Gamma, ExtendedEdges) {
    const long double points[] = {1e-30L, 0x1p-66L, 0x1.fffffffffffffffep-67L, 0x1p-16382L * 4, 0.5L,
                                  0x1.fffffffffffffffep-2L, 1, 2, 3, 4, 5, 6, 7, 7.99L, 8, 8.0001L, 100, 1755.5L,
                                  1755.54L};
    for (long double p : points) {
        const Slot s = slot(p);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQGMA), s.bytes, 16);
        EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(p);
        SignalRecorder::tokens.clear();
        Mp in(64), exact(128);
        set_mp(in, p);
        mpfr_gamma(exact, in, MPFR_RNDN);
        EXPECT_LE(ulps(o.values[0], exact, 64, -16381), 1.0) << hex(p);
        if (p == std::floor(p) && p < 9) {
            EXPECT_EQ(o.values[0], std::tgamma(static_cast<double>(p))) << hex(p);
        }
    }
    // The extended log-gamma of a denormal (1e-4940 gives about 11374.8 by -ln x), below and
    // above 2^-63, next to its zeros, at its range ends and of huge operands.
    const long double log_points[] = {1e-4940L, 0x1p-16382L, 0x1p-64L, 0x1p-63L, 0.49L, 0.5L, 1 + 0x1p-60L,
                                      1 - 0x1p-60L, 2 + 0x1p-60L, 2 - 0x1p-60L, 1.01L, 16.99L, 17, 0x1p64L,
                                      0x1.fffffffffffffffep63L, 1e4000L, 1e4927L};
    for (long double p : log_points) {
        const Slot s = slot(p);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQLGM), s.bytes, 16);
        EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(p);
        SignalRecorder::tokens.clear();
        Mp in(64), exact(128);
        set_mp(in, p);
        mpfr_lngamma(exact, in, MPFR_RNDN);
        EXPECT_LE(ulps(o.values[0], exact, 64, -16381), 1.0) << hex(p);
    }
    const Slot tiny = slot(1e-4940L);
    EXPECT_NEAR(static_cast<double>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTQLGM), tiny.bytes, 16).values[0]),
                11374.8, 0.1);
}

// The short log-gamma at the bounds of its rows (eight to a binade from 1/2 to 10, the rows of
// ln Γ(1 + x) below 1/2 at 1/8, 1/4 and 3/8, Stirling's form from 10) and on either side of
// each, and of denormal operands (ln x by FYL2X): within 0.5 + 2^-10 units of MPFR's value.
TEST_F(Gamma, ShortLogRowBounds) {
    std::vector<float> xs = {0x1p-149f, 0x1.8p-140f, 0x1.fffffcp-127f, 0x1p-126f, 0.125f, 0.25f, 0.375f, 10.0f};
    for (float lo = 0.5f; lo < 16; lo *= 2)
        for (int j = 0; j < 8 && lo + j * lo / 8 <= 10; ++j)
            xs.push_back(lo + j * lo / 8);
    double worst = 0;
    for (const float b : std::vector<float>(xs))
        for (const float x : {std::nextafter(b, 0.0f), b, std::nextafter(b, 100.0f)}) {
            if (x == 0)
                continue;
            Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTSLGM), &x, 4);
            ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
            Mp in, exact;
            set_mp(in, x);
            mpfr_lngamma(exact, in, MPFR_RNDN);
            const double e = ulps(static_cast<float>(o.values[0]), exact, 24, -125);
            worst = std::max(worst, e);
            EXPECT_LE(e, 0.5 + 0x1p-10) << hex(x);
        }
    std::printf("S LGM at its row bounds: largest error %.4f ulp\n", worst);
}

TEST_F(Gamma, SpecialOperands) {
    for (const Special& c : kSpecials)
        run_special(c);
    // GMA S of 0.5 is √π by the upward recurrence; 9.999 by the downward one and 10 by Stirling's
    // form; LGM S of 1.01 by the form near 1 (about -0.005690): correctly rounded.
    struct Point {
        void (*kernel)();
        float x;
        bool log;
    } points[] = {{zar2math_kernel_ZARTSGMA, 0.5f, false}, {zar2math_kernel_ZARTSGMA, 9.999f, false},
                  {zar2math_kernel_ZARTSGMA, 10.0f, false}, {zar2math_kernel_ZARTSLGM, 1.01f, true},
                  {zar2math_kernel_ZARTSLGM, 1.99f, true}};
    for (const Point& p : points) {
        Mp in, exact;
        set_mp(in, p.x);
        p.log ? mpfr_lngamma(exact, in, MPFR_RNDN) : mpfr_gamma(exact, in, MPFR_RNDN);
        EXPECT_EQ(static_cast<float>(call_kernel(kThreadCW, K(p.kernel), &p.x, 4).values[0]),
                  mpfr_get_flt(exact, MPFR_RNDN))
            << p.x;
    }
    const float x = 1.01f;
    EXPECT_NEAR(static_cast<double>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTSLGM), &x, 4).values[0]), -0.005690,
                1e-6);
}

// The register forms and the services.
TEST_F(Gamma, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDGMA), {5.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 24.0);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTSLGM), {3.0L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), static_cast<float>(M_LN2));
    ConditionToken fc;
    double x = -2, r = 42;
    load_control_word(kThreadCW);
    ZARSDGMA(&x, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2012);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    EXPECT_EQ(r, 42);
    float xs = 200, rs = 0;
    load_control_word(kThreadCW);
    ZARSSGMA(&xs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2011);
    xs = 6;
    load_control_word(kThreadCW);
    ZARSSLGM(&xs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs, logf(120.0f));
    // The extended form: its entry, and its service with the refused operand 1755.6 reported in
    // the feedback code and the result left alone.
    o = call_register_form(kThreadCW, K(_ZARTQGMA), {2.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    const Slot s = slot(2.5L);
    EXPECT_EQ(o.values[0], call_kernel(kThreadCW, K(zar2math_kernel_ZARTQGMA), s.bytes, 16).values[0]);
    EXPECT_EQ(o.control_after, kThreadCW);
    long double xq = 1755.6L, rq = 42;
    load_control_word(kThreadCW);
    ZARSQGMA(&xq, &fc, &rq);
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2011);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    EXPECT_EQ(rq, 42);
    xq = 5;
    load_control_word(kThreadCW);
    ZARSQGMA(&xq, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rq, 24.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
