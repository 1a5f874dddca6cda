// Error function kernels against GNU MPFR: random operands over every range of the kernels (and
// around their bounds and the extended kernels' interval bounds), the largest error in units of
// the last place printed per kernel next to glibc's erff, erf, erfl, erfcf, erfc and erfcl for
// the same operands, and held to it; the special operands with the conditions they raise, and
// the entries and services.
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

// The bounds of the extended kernels' intervals: the series' end, the 37 top words (exponent and
// first 16 significand bits of the bound), 7 (ERF's end) and 107 (ERC's underflow).
const uint32_t kTopWords[] = {
    0x3FFE924E, 0x3FFEA8D5, 0x3FFEBDE0, 0x3FFED1C4, 0x3FFEE495, 0x3FFEF674, 0x3FFF83C3, 0x3FFF8BF5,
    0x3FFF93CD, 0x3FFF9B5E, 0x3FFFA2AD, 0x3FFFA9BA, 0x3FFFB097, 0x3FFFB73B, 0x3FFFBDB2, 0x3FFFC3F8,
    0x3FFFCA16, 0x3FFFD00D, 0x3FFFD5E3, 0x3FFFDB8F, 0x3FFFE120, 0x3FFFE694, 0x3FFFEBEB, 0x3FFFF127,
    0x3FFFF646, 0x3FFFFB4D, 0x40008000, 0x400097D9, 0x4000B43D, 0x4000D5EF, 0x4000FDEF, 0x400196B4,
    0x4001B2E3, 0x4001D456, 0x4001FC0B, 0x40029596, 0x4002B000, 0x4001E000, 0x4005D600,
};

long double from_top(uint32_t top) { return std::ldexp(static_cast<long double>(top & 0xFFFF), (top >> 16) - 16383 - 15); }

// Extended operands of either sign: a sixth of every magnitude down to 2^-16000, a sixth within
// 2^-40 of an interval bound (the bound itself among them), the rest spread over [0, top].
long double operand_q(int i, long double top) {
    long double x;
    switch (i % 6) {
    case 0:
        x = std::ldexp(0.5L + unit() / 2, -static_cast<int>(rng() % 16000));
        break;
    case 1: {
        const size_t n = sizeof kTopWords / sizeof kTopWords[0];
        x = rng() % 8 == 0 ? 0.47693627620446987L : from_top(kTopWords[rng() % n]);
        if (rng() % 4)
            x += std::ldexp(unit() - 0.5L, -40);
        break;
    }
    default:
        x = unit() * top;
    }
    return (rng() & 1) ? -x : x;
}

void measure_q(void (*kernel)(), bool complement) {
    using Fm = Format<long double>;
    Worst w;
    const int count = complement ? operand_count() / 3 : operand_count();
    for (int i = 0; i < count; ++i) {
        long double x = operand_q(i, complement ? 106.5L : 7.2L);
        if (complement && x > 106.5L)
            x = 106.5L;
        const Slot s = slot(x);
        Outcome o = call_kernel(kThreadCW, K(kernel), s.bytes, s.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        if (!SignalRecorder::tokens.empty()) {   // a result below the normal range: not measured
            SignalRecorder::tokens.clear();
            continue;
        }
        Mp in(64), exact(128);
        set_mp(in, x);
        complement ? mpfr_erfc(exact, in, MPFR_RNDN) : mpfr_erf(exact, in, MPFR_RNDN);
        const long double lib = complement ? erfcl(x) : erfl(x);
        w.note(ulps(o.values[0], exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report(complement ? "ERC" : "ERF", 'Q', count);
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct ErrorFunction : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(ErrorFunction, ExtendedWithinGlibc) { measure_q(zar2math_kernel_ZARTQERF, false); }
TEST_F(ErrorFunction, ExtendedComplementWithinGlibc) { measure_q(zar2math_kernel_ZARTQERC, true); }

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
    {"ERF Q +0", zar2math_kernel_ZARTQERF, one(slot(0.0L)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"ERF Q -0", zar2math_kernel_ZARTQERF, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"ERF Q 7", zar2math_kernel_ZARTQERF, one(slot(7.0L)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERF Q -1e4000", zar2math_kernel_ZARTQERF, one(slot(-1e4000L)), kThreadCW, 0, -1, Want::kValue, -1.0L},
    {"ERF Q +inf", zar2math_kernel_ZARTQERF, one(ext_bits(1ull << 63, 0x7FFF)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERF Q -inf", zar2math_kernel_ZARTQERF, one(ext_bits(1ull << 63, 0xFFFF)), kThreadCW, 0, -1, Want::kValue, -1.0L},
    {"ERF Q NaN", zar2math_kernel_ZARTQERF, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"ERF Q NaN masked", zar2math_kernel_ZARTQERF, one(ext_bits(0xC000000000000000ull, 0xFFFF)), kMaskedCW, 0, 0x01,
     Want::kNaN, 0},
    {"ERF Q unnormal", zar2math_kernel_ZARTQERF, one(ext_bits(0x4000000000000000ull, 0x3FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"ERF Q denormal underflows", zar2math_kernel_ZARTQERF, one(ext_bits(3, 0)), kThreadCW, 2059, -1, Want::kAny, 0},
    {"ERF Q smallest normal", zar2math_kernel_ZARTQERF, one(ext_bits(1ull << 63, 1)), kThreadCW, 0, -1, Want::kAny, 0},
    {"ERC Q -7", zar2math_kernel_ZARTQERC, one(slot(-7.0L)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC Q -200", zar2math_kernel_ZARTQERC, one(slot(-200.0L)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC Q -inf", zar2math_kernel_ZARTQERC, one(ext_bits(1ull << 63, 0xFFFF)), kThreadCW, 0, -1, Want::kValue, 2.0L},
    {"ERC Q +inf", zar2math_kernel_ZARTQERC, one(ext_bits(1ull << 63, 0x7FFF)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"ERC Q 200 underflows", zar2math_kernel_ZARTQERC, one(slot(200.0L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC Q 107 underflows", zar2math_kernel_ZARTQERC, one(slot(107.0L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC Q 106.6 underflows", zar2math_kernel_ZARTQERC, one(slot(106.6L)), kThreadCW, 2011, -1, Want::kAny, 0},
    {"ERC Q 200 masked", zar2math_kernel_ZARTQERC, one(slot(200.0L)), kMaskedCW, 0, 0x30, Want::kValue, 0.0L},
    {"ERC Q +0", zar2math_kernel_ZARTQERC, one(slot(0.0L)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC Q -0", zar2math_kernel_ZARTQERC, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC Q denormal", zar2math_kernel_ZARTQERC, one(ext_bits(1, 0x8000)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC Q 2^-2056", zar2math_kernel_ZARTQERC, one(slot(0x1p-2056L)), kThreadCW, 0, -1, Want::kValue, 1.0L},
    {"ERC Q NaN", zar2math_kernel_ZARTQERC, one(ext_bits(0xC000000000000001ull, 0xFFFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"ERC Q NaN masked", zar2math_kernel_ZARTQERC, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kMaskedCW, 0, 0x01,
     Want::kNaN, 0},
    {"ERC Q pseudo-infinity", zar2math_kernel_ZARTQERC, one(ext_bits(0, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
};

// The extended kernels under the directed rounding modes: the reductions of e^(-X²) round as the
// caller's mode does, which moves the exponential table's row up to 45 from zero; every row stays
// within the table and the results within three units of MPFR's value.
TEST_F(ErrorFunction, ExtendedUnderDirectedRounding) {
    const uint16_t modes[] = {0x0762, 0x0B62, 0x0F62};
    double worst = 0;
    for (uint16_t cw : modes) {
        for (int i = 0; i < 3000; ++i) {
            const long double x = 0.4L + unit() * 106;
            const bool complement = i % 2 || x >= 7;
            const Slot s = slot(x);
            Outcome o = call_kernel(cw, K(complement ? zar2math_kernel_ZARTQERC : zar2math_kernel_ZARTQERF), s.bytes, 16);
            ASSERT_EQ(o.control_after, cw);
            if (!SignalRecorder::tokens.empty()) {
                SignalRecorder::tokens.clear();
                continue;
            }
            Mp in(64), exact(128);
            set_mp(in, x);
            complement ? mpfr_erfc(exact, in, MPFR_RNDN) : mpfr_erf(exact, in, MPFR_RNDN);
            worst = std::max(worst, ulps(o.values[0], exact, 64, -16381));
            ASSERT_LE(ulps(o.values[0], exact, 64, -16381), 3.0) << hex(x) << " under " << cw;
        }
    }
    std::printf("Q ERF/ERC under directed rounding: largest error %.4f ulp\n", worst);
}

// The documented cases of the extended kernels (ERC Q of 0.4 by the series and of 0.5 by the first
// near interval, ERF Q of 1e-20 by K·x with no partial product underflowing, the smallest
// normal operand) and the last operands of ERC before the results leave the normal range: within
// one unit of MPFR, no condition.
TEST_F(ErrorFunction, ExtendedEdges) {
    const long double points[] = {0.4L, 0.5L, 1e-20L, -1e-20L, 0x1p-16382L, 0x1p-50L, 0x1.fffffffffffffffep-51L,
                                  2.0L, 6.99L, -6.5L, 10.99L, 11.0L, 106.5L, -106.5L, 0x1p-2055L, 1e-300L};
    for (long double p : points) {
        for (int complement = 0; complement < 2; ++complement) {
            const Slot s = slot(p);
            Outcome o = call_kernel(kThreadCW, K(complement ? zar2math_kernel_ZARTQERC : zar2math_kernel_ZARTQERF),
                                    s.bytes, 16);
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(p) << " " << complement;
            SignalRecorder::tokens.clear();
            Mp in(64), exact(128);
            set_mp(in, p);
            complement ? mpfr_erfc(exact, in, MPFR_RNDN) : mpfr_erf(exact, in, MPFR_RNDN);
            EXPECT_LE(ulps(o.values[0], exact, 64, -16381), 1.0) << hex(p) << " " << complement;
        }
    }
}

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

// The short kernels under the directed rounding modes, where the integer k of e^(-X²) rounds
// as the caller's mode does and the rest r reaches ln2/32: results over every range within
// 0.5 + 2^-10 units of MPFR's value once rounded to single.
TEST_F(ErrorFunction, ShortUnderDirectedRounding) {
    double worst = 0;
    for (const uint16_t cw : {uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62)})
        for (int i = 0; i < 6000; ++i) {
            const bool complement = i % 2;
            const float x = static_cast<float>(unit() * (complement ? 9.1L : 6.6L));
            Outcome o = call_kernel(cw, K(complement ? zar2math_kernel_ZARTSERC : zar2math_kernel_ZARTSERF), &x, 4);
            ASSERT_EQ(o.control_after, cw);
            ASSERT_TRUE(SignalRecorder::tokens.empty()) << x;
            Mp in, exact;
            set_mp(in, x);
            complement ? mpfr_erfc(exact, in, MPFR_RNDN) : mpfr_erf(exact, in, MPFR_RNDN);
            const double e = ulps(static_cast<float>(o.values[0]), exact, 24, -125);
            worst = std::max(worst, e);
            ASSERT_LE(e, 0.5 + 0x1p-10) << x << " under " << cw;
        }
    std::printf("S ERF/ERC under directed rounding: largest error %.4f ulp\n", worst);
}

// The S entries compute the result of an operand that cannot raise a condition themselves, by
// the kernels' code: over single images of every kind (NaNs, infinities, denormals, huge values),
// the bounds of the ranges and of the entries' own range (ERC's 9.125 and 10, where the results
// leave the single's range), register values that are no single, and under the caller's
// rounding modes and exception masks, each entry's result is the kernel's of the slot to the
// last bit of the extended value, with the kernel's conditions, one value on the x87 stack and
// the control word kept; register values the slot cannot hold and signalling NaNs among them.
TEST_F(ErrorFunction, ShortEntriesComputeAsTheirKernels) {
    std::vector<long double> xs = {1.0L, 0x1.000002p0L, 2.0L, 3.0L, 0x1.a66666p2L, 0x1.a66668p2L, 9.125L, 0x1.240002p3L,
                                   9.2L, 10.0L, 0x1.400002p3L, -10.0L, -0x1.400002p3L, 0x1p-126L, -0x1p-126L,
                                   0x1.fffffcp-127L, 0.0L, -0.0L, 0x1.fffffep127L, 3.0000002L, 1e-30L, -8.5L};
    // Register values below and beyond the single's range, signalling NaNs and an unsupported
    // encoding, which the entry's ordinary path rounds into the slot with the exceptions masked.
    xs.insert(xs.end(), {0x1p-140L, -0x1p-200L, 0x1.fffffffp-127L, 0x1p200L, -0x1p200L});
    for (const uint16_t top : {0x7FFF, 0xFFFF})
        for (const uint64_t sig : {0xA000000000000000ull, 0x0000000000000001ull}) {
            long double nan = 0;
            std::memcpy(&nan, &sig, 8);
            std::memcpy(reinterpret_cast<char*>(&nan) + 8, &top, 2);
            xs.push_back(nan);
        }
    std::mt19937_64 images(30);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t image = static_cast<uint32_t>(images());
        float x;
        std::memcpy(&x, &image, 4);
        xs.push_back(x);
        const long double y = (images() >> 11) * 0x1p-53L * 11 * ((images() & 1) ? -1 : 1);
        xs.push_back(static_cast<float>(y));
        xs.push_back(i % 4 ? static_cast<long double>(static_cast<float>(y)) : y);   // no single
    }
    const uint16_t modes[] = {kThreadCW, uint16_t(kThreadCW | 0x0400), uint16_t(kThreadCW | 0x0800),
                              uint16_t(kThreadCW | 0x0C00), kMaskedCW, uint16_t(kThreadCW & ~0x02)};
    for (const uint16_t cw : modes)
        for (int complement = 0; complement < 2; ++complement) {
            const void* entry = complement ? K(_ZARTSERC) : K(_ZARTSERF);
            const void* kernel = complement ? K(zar2math_kernel_ZARTSERC) : K(zar2math_kernel_ZARTSERF);
            for (const long double x : xs) {
                float slot;   // rounded as the entry rounds it, in the caller's mode, nothing raised
                load_control_word(cw | 0x3F);
                asm volatile("fsts %0" : "=m"(slot) : "t"(x));
                load_control_word(kLibraryCW);
                SCOPED_TRACE(::testing::Message() << (complement ? "ERC " : "ERF ") << hex(x) << " control word "
                                                  << std::hex << cw);
                SignalRecorder::tokens.clear();
                const Outcome want = call_kernel(cw, kernel, &slot, 4);
                const std::vector<int> kernel_tokens = SignalRecorder::messages();
                SignalRecorder::tokens.clear();
                const Outcome got = call_register_form(cw, entry, {x}, 4);
                ASSERT_EQ(SignalRecorder::messages(), kernel_tokens);
                ASSERT_EQ(got.depth, want.depth);
                ASSERT_EQ(got.control_after, cw);
                if (want.depth == 1 && std::isnan(want.values[0])) {
                    EXPECT_TRUE(std::isnan(got.values[0]));
                } else if (want.depth == 1) {
                    ASSERT_EQ(std::memcmp(&got.values[0], &want.values[0], 10), 0)
                        << hex(got.values[0]) << " " << hex(want.values[0]);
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
    // The extended forms, their register-form entries and services, with the underflow of ERC Q
    // reported in the feedback code.
    const Slot half = slot(0.5L);
    const long double erf_half = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQERF), half.bytes, 16).values[0];
    o = call_register_form(kThreadCW, K(_ZARTQERF), {0.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], erf_half);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTQERC), {-7.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 2.0L);
    long double xq = 300, rq = 42;
    load_control_word(kThreadCW);
    ZARSQERC(&xq, &fc, &rq);
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2011);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    xq = 0.5L;
    load_control_word(kThreadCW);
    ZARSQERF(&xq, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rq, erf_half);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
