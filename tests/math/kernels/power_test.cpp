// Power kernels against GNU MPFR: x ** n with a 32-bit integer exponent (XPI) and x ** y with
// an exponent of the base's type (XPS, XPD, XPQ). Random operands over the whole range whose
// result is a normal number of the format: small exponents (repeated squaring), exponents up
// to the limits of the squaring path and far beyond (the logarithm path), negative bases; the
// largest error in units of the last place printed per kernel next to glibc's powf, pow and
// powl for the same operands, and held to it; the special operands with the conditions they
// raise, the IEEE results under a masked control word, and the entries and services.
#include "accuracy.h"

// The library's answers on the fused multiply-add (math/kernels/fused_multiply.inc) and on SSE2
// (math/kernels/sse_doubles.inc): -1 unknown.
extern "C" int8_t zar2math_fused_multiply;
extern "C" int8_t zar2math_sse_doubles;

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261229);

long double uniform(long double lo, long double hi) {
    return lo + (hi - lo) * (static_cast<long double>(rng()) * 0x1p-64L);
}

// An exponent n: a third small (-40 .. 40), a third within the squaring limits (-512 .. 1024),
// a third beyond them (up to 2^24, both signs).
int32_t exponent(int i) {
    switch (i % 3) {
    case 0:
        return static_cast<int32_t>(rng() % 81) - 40;
    case 1:
        return static_cast<int32_t>(rng() % 1537) - 512;
    default: {
        int32_t n = 1025 + static_cast<int32_t>(rng() % (1u << (11 + rng() % 13)));
        return (rng() & 1) ? n : -n;
    }
    }
}

// A base whose n-th power lies in the normal range: 2^(T/n) for a target binade T, with every
// significand bit random, and either sign.
template <class F>
F base_for(int32_t n) {
    using Fm = Format<F>;
    const long emax = sizeof(F) == 4 ? 127 : sizeof(F) == 8 ? 1023 : 16383;
    const long double t = uniform(Fm::emin + 1, emax - 1);
    F x = static_cast<F>(std::exp2(n == 0 ? uniform(-10, 10) : t / n));
    if (rng() & 1)
        x = -x;
    return x;
}

float (*volatile glibc_powf)(float, float) = powf;
double (*volatile glibc_pow)(double, double) = pow;
long double (*volatile glibc_powl)(long double, long double) = powl;

template <class F>
F glibc_power(F x, F y) {
    if constexpr (sizeof(F) == 4)
        return glibc_powf(x, y);
    else if constexpr (sizeof(F) == 8)
        return glibc_pow(x, y);
    else
        return glibc_powl(x, y);
}

// True when the exact value is a normal number of the format.
template <class F>
bool normal_result(mpfr_ptr exact) {
    if (!mpfr_regular_p(exact))
        return false;
    const long emax = sizeof(F) == 4 ? 128 : sizeof(F) == 8 ? 1024 : 16384;
    return mpfr_get_exp(exact) >= Format<F>::emin && mpfr_get_exp(exact) < emax;
}

template <class F>
void measure_xpi(void (*kernel)()) {
    using Fm = Format<F>;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        const int32_t n = exponent(i);
        const F x = base_for<F>(n);
        Mp in, exact;
        set_mp(in, x);
        mpfr_pow_si(exact, in, n, MPFR_RNDN);
        if (!normal_result<F>(exact)) {
            --i;
            continue;
        }
        const Args a = with_int(slot(x), n);
        Outcome o = call_kernel(kThreadCW, K(kernel), a.bytes, a.size);
        ASSERT_EQ(o.depth, 1) << hex(x) << " ** " << n;
        ASSERT_EQ(o.control_after, kThreadCW);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x) << " ** " << n;
        const F got = static_cast<F>(o.values[0]);
        const F lib = glibc_power<F>(x, static_cast<F>(n));
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x) + " ** " + std::to_string(n));
    }
    const double bound = w.report("XPI", Fm::letter, operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct Powers : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Powers, ShortIntegerWithinGlibc) { measure_xpi<float>(zar2math_kernel_ZARTSXPI); }
TEST_F(Powers, LongIntegerWithinGlibc) { measure_xpi<double>(zar2math_kernel_ZARTDXPI); }
TEST_F(Powers, ExtendedIntegerWithinGlibc) { measure_xpi<long double>(zar2math_kernel_ZARTQXPI); }

// The extended powers of moderate exponents that go by pairs of doubles (|n| up to 1024, every
// partial power within 2^±960), through the kernel and through the register-form entry, which
// computes them itself: bases at every angle of the significand, half negative, exponents a half
// up to 64 and a half up to 1024, and bases right at and beyond the edge of the screen. On the
// pairs the result is the exact power rounded once, within 0.5 ulp plus the pairs' own error;
// beyond the screen it is the logarithm path's, within the kernel's bound. The entry and the kernel
// agree bit for bit, keep the control word and leave one value on the stack.
TEST_F(Powers, ExtendedIntegerByPairs) {
    Worst pairs, beyond;
    for (int i = 0; i < operand_count() / 4; ++i) {
        int32_t n = static_cast<int32_t>(i % 2 ? rng() % 129 : rng() % 2049) - (i % 2 ? 64 : 1024);
        if (n == 0 || n == 1 || n == -1)
            n = 3;
        const int32_t a = n < 0 ? -n : n;
        // |x| in [2^e, 2^(e + 1)) with |n|·(|e| + 1) at most 960, or up to twice that one in eight.
        const long limit = 960 / a * (i % 8 == 5 ? 2 : 1);
        const long e = static_cast<long>(rng() % (2 * limit + 1)) - limit;
        long double x = std::ldexp(1.0L + static_cast<long double>(rng()) * 0x1p-64L, static_cast<int>(e - 1));
        if (rng() & 1)
            x = -x;
        Mp in, exact;
        set_mp(in, x);
        mpfr_pow_si(exact, in, n, MPFR_RNDN);
        if (!normal_result<long double>(exact))
            continue;
        const Args args = with_int(slot(x), n);
        const Outcome k = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQXPI), args.bytes, args.size);
        const Outcome r = call_register_form(kThreadCW, K(_ZARTQXPI), {x}, 20, n);
        ASSERT_EQ(k.depth, 1);
        ASSERT_EQ(r.depth, 1);
        ASSERT_EQ(r.control_after, kThreadCW);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x) << " ** " << n;
        if (a >= 3) {
            EXPECT_EQ(std::memcmp(&k.values[0], &r.values[0], 10), 0)
                << hex(x) << " ** " << n << ": kernel " << hex(k.values[0]) << ", entry " << hex(r.values[0]);
        }
        const double err = std::max(ulps(k.values[0], exact, 64, -16381), ulps(r.values[0], exact, 64, -16381));
        const long ee = std::ilogb(x);
        (a * (std::labs(ee) + 1) <= 960 ? pairs : beyond).note(err, 0, hex(x) + " ** " + std::to_string(n));
    }
    std::printf("QXPI by pairs: largest error %.6f ulp (at %s); beyond the screen %.4f ulp (at %s)\n", pairs.ours,
                pairs.at.c_str(), beyond.ours, beyond.at.c_str());
    EXPECT_LE(pairs.ours, 0.5 + 0x1p-20);
    EXPECT_LE(beyond.ours, 2.0);

    // Control words: the entry computes by pairs only when the precision exception is masked;
    // otherwise the kernel raises it, as it does on the logarithm path.
    for (uint16_t cw : {uint16_t(0x037F), uint16_t(0x0F62), uint16_t(0x0262), uint16_t(0x035D)}) {
        const Outcome r = call_register_form(cw, K(_ZARTQXPI), {-1.1L}, 20, 7);
        EXPECT_EQ(r.control_after, cw);
        EXPECT_EQ(r.depth, 1);
        const Args args = with_int(slot(-1.1L), 7);
        const Outcome k = call_kernel(cw, K(zar2math_kernel_ZARTQXPI), args.bytes, args.size);
        EXPECT_EQ(std::memcmp(&k.values[0], &r.values[0], 10), 0) << std::hex << cw;
    }
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>({3050, 3050}));   // 0x035D: inexact, both ways
    SignalRecorder::tokens.clear();
    // Operands the entry leaves to the kernel: an unnormal, a denormal and a NaN base, each with
    // its condition, and an exponent past the pairs' range.
    const Outcome u = call_register_form(kThreadCW, K(_ZARTQXPI), {from_bits(0x4000000000000000ull, 0x3FFF)}, 20, 3);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>({2070}));
    SignalRecorder::tokens.clear();
    const Outcome d = call_register_form(kThreadCW, K(_ZARTQXPI), {from_bits(0x4000000000000000ull, 0)}, 20, 3);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>({2041}));
    SignalRecorder::tokens.clear();
    call_register_form(kThreadCW, K(_ZARTQXPI), {from_bits(0xC000000000000000ull, 0x7FFF)}, 20, 5);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>({2070}));
    SignalRecorder::tokens.clear();
    const Outcome w = call_register_form(kThreadCW, K(_ZARTQXPI), {1.0000001L}, 20, 1025);
    EXPECT_EQ(w.depth, 1);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
    (void)u;
    (void)d;
}

// The processor's answer on the fused multiply-add is asked at the first call that needs it:
// with the answer unknown the first call asks and computes by pairs (here the processor has
// the instruction, or the answer is no), and with the answer no the kernel, the entry and the
// complex double kernel take their logarithm and polar paths, within their bounds.
TEST_F(Powers, FusedMultiplyAnswerUnknownOrNo) {
    const int8_t kept = zar2math_fused_multiply;
    for (int8_t answer : {int8_t(-1), int8_t(0), int8_t(-1)}) {
        for (int32_t n : {3, -7, 40, -1000}) {
            const long double x = -1.0625L + 0x1p-40L;
            Mp in, exact;
            set_mp(in, x);
            mpfr_pow_si(exact, in, n, MPFR_RNDN);
            zar2math_fused_multiply = answer;
            const Args a = with_int(slot(x), n);
            const Outcome k = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQXPI), a.bytes, a.size);
            if (n != -1000) {   // beyond the pairs' range nothing asks
                EXPECT_NE(zar2math_fused_multiply, -1) << n;
            }
            zar2math_fused_multiply = answer;
            const Outcome r = call_register_form(kThreadCW, K(_ZARTQXPI), {x}, 20, n);
            ASSERT_EQ(k.depth, 1);
            ASSERT_EQ(r.depth, 1);
            const double bound = zar2math_fused_multiply == 1 ? 0.5 + 0x1p-20 : 2.0;
            EXPECT_LE(ulps(k.values[0], exact, 64, -16381), bound) << n << " answer " << int(answer);
            EXPECT_LE(ulps(r.values[0], exact, 64, -16381), bound) << n << " answer " << int(answer);

            // The complex double power of 0.6 + 0.7i.
            Mp re(512), im(512), t(512), phi(512), c(512);
            mpfr_set_d(re, 0.6, MPFR_RNDN);
            mpfr_set_d(im, 0.7, MPFR_RNDN);
            mpfr_hypot(t, re, im, MPFR_RNDN);
            mpfr_pow_si(t, t, n, MPFR_RNDN);
            mpfr_atan2(phi, im, re, MPFR_RNDN);
            mpfr_mul_si(phi, phi, n, MPFR_RNDN);
            mpfr_cos(c, phi, MPFR_RNDN);
            mpfr_mul(c, c, t, MPFR_RNDN);
            zar2math_fused_multiply = answer;
            const Outcome z = call_register_form(kThreadCW, K(_ZARTEXPI), {0.6L, 0.7L}, 20, n);
            ASSERT_EQ(z.depth, 2);
            EXPECT_LE(ulps(static_cast<double>(z.values[0]), c, 53, -1021), 2.0) << n << " answer " << int(answer);
        }
    }
    zar2math_fused_multiply = kept;
    // An SSE control register that rounds otherwise or unmasks an exception keeps the pairs out:
    // no SSE exception traps, and the results are the other paths'.
    uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    for (uint32_t changed : {mxcsr | 0x6000, mxcsr & ~0x1000u, mxcsr & ~0x0800u}) {
        asm volatile("ldmxcsr %0" : : "m"(changed));
        const Outcome r = call_register_form(kThreadCW, K(_ZARTQXPI), {1.5L}, 20, 7);
        const Outcome z = call_register_form(kThreadCW, K(_ZARTEXPI), {0.6L, 0.7L}, 20, 9);
        asm volatile("ldmxcsr %0" : : "m"(mxcsr));
        EXPECT_EQ(r.depth, 1);
        EXPECT_LE(std::fabs(r.values[0] - 17.0859375L), 17.0859375L * 0x1p-62L) << std::hex << changed;
        EXPECT_EQ(z.depth, 2);
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// Exact powers: every power of two, small integral powers, and the paths of the extended kernel.
TEST_F(Powers, ExactIntegerPowers) {
    for (int k = -126; k <= 127; ++k) {
        const Args a = with_int(slot(2.0f), k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTSXPI), a.bytes, a.size).values[0], std::ldexp(1.0L, k));
    }
    for (int k = -1022; k <= 1023; ++k) {
        const Args a = with_int(slot(2.0), k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDXPI), a.bytes, a.size).values[0], std::ldexp(1.0L, k));
    }
    for (int k : {-16382, -5000, -1025, -3, 3, 1025, 5000, 16383}) {
        const Args a = with_int(slot(2.0L), k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTQXPI), a.bytes, a.size).values[0], std::ldexp(1.0L, k))
            << k;
    }
    for (int n = 0; n <= 39; ++n) {   // 3^n is exact in 64 bits up to n = 40
        const Args a = with_int(slot(-3.0L), n);
        long double p = 1;
        for (int i = 0; i < n; ++i)
            p *= -3;
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTQXPI), a.bytes, a.size).values[0], p) << n;
    }
    SignalRecorder::tokens.clear();
}

const Special kIntegerSpecials[] = {
    {"D 2 ** 1023", zar2math_kernel_ZARTDXPI, with_int(slot(2.0), 1023), kThreadCW, 0, -1, Want::kValue, 0x1p1023L},
    {"D 2 ** 1024 overflows", zar2math_kernel_ZARTDXPI, with_int(slot(2.0), 1024), kThreadCW, 2023, -1, Want::kAny, 0},
    {"D 2 ** 1024 masked", zar2math_kernel_ZARTDXPI, with_int(slot(2.0), 1024), kMaskedCW, 0, 0x28, Want::kAny, 0},
    {"D -2 ** 3", zar2math_kernel_ZARTDXPI, with_int(slot(-2.0), 3), kThreadCW, 0, -1, Want::kValue, -8},
    {"D 0 ** 0", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), 0), kThreadCW, 2004, -1, Want::kAny, 0},
    {"D 0 ** -1 zero divide", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), -1), kThreadCW, 2004, -1, Want::kAny, 0},
    {"D 0 ** -1 masked", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), -1), kMaskedCW, 0, 0x04, Want::kValue,
     INFINITY},
    {"D 0 ** -600", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), -600), kThreadCW, 2004, -1, Want::kAny, 0},
    {"D 0 ** 600", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), 600), kThreadCW, 0, -1, Want::kValue, 0},
    {"D 0 ** 2000", zar2math_kernel_ZARTDXPI, with_int(slot(0.0), 2000), kThreadCW, 0, -1, Want::kValue, 0},
    {"D inf ** 0", zar2math_kernel_ZARTDXPI, with_int(slot(double(INFINITY)), 0), kThreadCW, 2043, -1, Want::kAny, 0},
    {"D -inf ** 3", zar2math_kernel_ZARTDXPI, with_int(slot(-double(INFINITY)), 3), kThreadCW, 2095, -1, Want::kValue,
     -INFINITY},
    {"D -inf ** 4", zar2math_kernel_ZARTDXPI, with_int(slot(-double(INFINITY)), 4), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"D -inf ** -3", zar2math_kernel_ZARTDXPI, with_int(slot(-double(INFINITY)), -3), kThreadCW, 0, -1, Want::kValue,
     -0.0L},
    {"D NaN ** 2", zar2math_kernel_ZARTDXPI, with_int(d_bits(0x7FF8000000000000ull), 2), kThreadCW, 2070, -1,
     Want::kAny, 0},
    {"D NaN ** 0 masked", zar2math_kernel_ZARTDXPI, with_int(d_bits(0x7FF8000000000000ull), 0), kMaskedCW, 0, 0x01,
     Want::kNaN, 0},
    {"D -1 ** 2000001", zar2math_kernel_ZARTDXPI, with_int(slot(-1.0), 2000001), kThreadCW, 0, -1, Want::kValue, -1},
    {"D 1e-300 ** 2 underflows", zar2math_kernel_ZARTDXPI, with_int(slot(1e-300), 2), kThreadCW, 2041, -1, Want::kAny,
     0},
    {"D 10 ** 2^31-1 overflows", zar2math_kernel_ZARTDXPI, with_int(slot(10.0), 0x7FFFFFFF), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"D 10 ** -2^31 underflows", zar2math_kernel_ZARTDXPI, with_int(slot(10.0), INT32_MIN), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"D denormal ** -1 overflows", zar2math_kernel_ZARTDXPI, with_int(d_bits(1), -1), kThreadCW, 2023, -1, Want::kAny,
     0},
    {"S 2 ** -2", zar2math_kernel_ZARTSXPI, with_int(slot(2.0f), -2), kThreadCW, 0, -1, Want::kValue, 0.25},
    {"S 1.0000001 ** 2000", zar2math_kernel_ZARTSXPI, with_int(slot(1.0000001f), 2000), kThreadCW, 0, -1, Want::kAny,
     0},
    {"S 2 ** 128 overflows", zar2math_kernel_ZARTSXPI, with_int(slot(2.0f), 128), kThreadCW, 2023, -1, Want::kAny, 0},
    {"S inf ** -2", zar2math_kernel_ZARTSXPI, with_int(slot(float(INFINITY)), -2), kThreadCW, 0, -1, Want::kValue, 0},
    {"S signalling NaN", zar2math_kernel_ZARTSXPI, with_int(s_bits(0x7FA00000), 5), kThreadCW, 2070, -1, Want::kAny,
     0},
    {"Q x ** 1", zar2math_kernel_ZARTQXPI, with_int(slot(-1.25L), 1), kThreadCW, 0, -1, Want::kValue, -1.25L},
    {"Q denormal ** 1", zar2math_kernel_ZARTQXPI, with_int(ext_bits(1, 0), 1), kThreadCW, 2066, -1, Want::kAny, 0},
    {"Q -3 ** 2", zar2math_kernel_ZARTQXPI, with_int(slot(-3.0L), 2), kThreadCW, 0, -1, Want::kValue, 9},
    {"Q -2 ** -1", zar2math_kernel_ZARTQXPI, with_int(slot(-2.0L), -1), kThreadCW, 0, -1, Want::kValue, -0.5L},
    {"Q 2 ** 16385 overflows", zar2math_kernel_ZARTQXPI, with_int(slot(2.0L), 16385), kThreadCW, 2023, -1, Want::kAny,
     0},
    {"Q 2 ** 16385 masked", zar2math_kernel_ZARTQXPI, with_int(slot(2.0L), 16385), kMaskedCW, 0, 0x28, Want::kValue,
     INFINITY},
    {"Q 2 ** -16446 underflows", zar2math_kernel_ZARTQXPI, with_int(slot(2.0L), -16446), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"Q 0 ** 5", zar2math_kernel_ZARTQXPI, with_int(slot(0.0L), 5), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q -0 ** 5", zar2math_kernel_ZARTQXPI, with_int(slot(-0.0L), 5), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q 0 ** -5", zar2math_kernel_ZARTQXPI, with_int(slot(0.0L), -5), kThreadCW, 2004, -1, Want::kAny, 0},
    {"Q 0 ** 0", zar2math_kernel_ZARTQXPI, with_int(slot(0.0L), 0), kThreadCW, 2004, -1, Want::kAny, 0},
    {"Q 7 ** 0", zar2math_kernel_ZARTQXPI, with_int(slot(7.0L), 0), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q inf ** 0", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x8000000000000000ull, 0x7FFF), 0), kThreadCW, 2043, -1,
     Want::kAny, 0},
    {"Q -inf ** 3", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x8000000000000000ull, 0xFFFF), 3), kThreadCW, 2095,
     -1, Want::kValue, -INFINITY},
    {"Q -inf ** -3", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x8000000000000000ull, 0xFFFF), -3), kThreadCW, 0,
     -1, Want::kValue, -0.0L},
    {"Q quiet NaN", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0xC000000000000000ull, 0x7FFF), 3), kThreadCW, 2070,
     -1, Want::kAny, 0},
    {"Q quiet NaN masked", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0xC000000000000000ull, 0x7FFF), 3), kMaskedCW,
     0, 0x01, Want::kNaN, 0},
    {"Q unnormal", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x4000000000000000ull, 0x3FFF), 3), kThreadCW, 2070, -1,
     Want::kAny, 0},
    {"Q unnormal masked", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x4000000000000000ull, 0x3FFF), 1), kMaskedCW, 0,
     0x01, Want::kNaN, 0},
    {"Q denormal ** -2 overflows", zar2math_kernel_ZARTQXPI, with_int(ext_bits(1, 0), -2), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"Q denormal ** 3 underflows", zar2math_kernel_ZARTQXPI, with_int(ext_bits(0x4000000000000000ull, 0), 3),
     kThreadCW, 2041, -1, Want::kAny, 0},
    {"Q 10 ** 2^31-1 overflows", zar2math_kernel_ZARTQXPI, with_int(slot(10.0L), 0x7FFFFFFF), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"Q 10 ** -2^31 underflows", zar2math_kernel_ZARTQXPI, with_int(slot(10.0L), INT32_MIN), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"Q -1 ** -2^31", zar2math_kernel_ZARTQXPI, with_int(slot(-1.0L), INT32_MIN), kThreadCW, 0, -1, Want::kValue, 1},
};

TEST_F(Powers, IntegerSpecialOperands) {
    for (const Special& c : kIntegerSpecials)
        run_special(c);
}

// Real powers: a quarter of the exponents small integers (-40 .. 40), a quarter integers up to
// 2^20 (beyond the squaring limit), half not integral with magnitudes from 2^-20 to 2^20; bases
// whose power lies in the normal range, negative ones for the integral exponents.
uint32_t sse_control() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
void load_sse_control(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

// kernel_sse, when not 0, is the SSE control register of the kernel's calls (glibc's keep the
// caller's).
template <class F>
void measure_real(void (*kernel)(), const char* name, uint32_t kernel_sse = 0) {
    using Fm = Format<F>;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        F y;
        bool integral = true;
        switch (i % 4) {
        case 0:
            y = static_cast<F>(static_cast<int32_t>(rng() % 81) - 40);
            break;
        case 1:
            y = static_cast<F>(static_cast<int32_t>(rng() % (1u << 21)) - (1 << 20));
            break;
        default:
            y = static_cast<F>(std::exp2(uniform(-20, 20)) * ((rng() & 1) ? 1 : -1));
            integral = false;
        }
        if (y == 0)
            y = 1;
        const long emax = sizeof(F) == 4 ? 127 : sizeof(F) == 8 ? 1023 : 16383;
        F x = static_cast<F>(std::exp2(uniform(Fm::emin + 1, emax - 1) / static_cast<long double>(y)));
        if (integral && (rng() & 1))
            x = -x;
        Mp in, iy, exact;
        set_mp(in, x);
        set_mp(iy, y);
        mpfr_pow(exact, in, iy, MPFR_RNDN);
        if (!normal_result<F>(exact) || x == 0) {
            --i;
            continue;
        }
        const Args a = two(slot(x), slot(y));
        const uint32_t sse = sse_control();
        if (kernel_sse)
            load_sse_control(kernel_sse);
        Outcome o = call_kernel(kThreadCW, K(kernel), a.bytes, a.size);
        load_sse_control(sse);
        ASSERT_EQ(o.depth, 1) << hex(x) << " ** " << hex(y);
        ASSERT_EQ(o.control_after, kThreadCW);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x) << " ** " << hex(y);
        const F got = static_cast<F>(o.values[0]);
        const F lib = glibc_power<F>(x, y);
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x) + " ** " + hex(y));
    }
    const double bound = w.report(name, Fm::letter, operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

// The SSE control registers under which the single real power keeps its doubles (the one a
// program starts with, and the same with every exception flag set) and three under which it
// takes the x87 way (another rounding, the precision exception unmasked, denormals as zero),
// with the processor answer each way takes.
struct SseWay {
    uint32_t control;
    bool doubles;
};
std::vector<SseWay> sse_ways() {
    const uint32_t m = sse_control();
    return {{m, true}, {m | 0x3F, true}, {m | 0x6000, false}, {m & ~0x1000u, false}, {m | 0x40, false}};
}

TEST_F(Powers, ShortRealWithinGlibc) {
    ASSERT_EQ(sse_control() & 0xFFC0, 0x1F80u);
    measure_real<float>(zar2math_kernel_ZARTSXPS, "XPS");
    // The x87 way, under an SSE control register that unmasks the precision exception (which
    // would trap in the doubles), within the same bound.
    measure_real<float>(zar2math_kernel_ZARTSXPS, "XPS (x87)", sse_control() & ~0x1000u);
}
TEST_F(Powers, LongRealWithinGlibc) { measure_real<double>(zar2math_kernel_ZARTDXPD, "XPD"); }
TEST_F(Powers, ExtendedRealWithinGlibc) { measure_real<long double>(zar2math_kernel_ZARTQXPQ, "XPQ"); }

// The single register-form entry computes the power of a positive base and an exponent in
// the single range itself, by the kernel's repeated squaring (integral exponents up to 63) or
// its logarithm and power of two, in doubles or on the x87: its result and exception flags are
// the kernel's bit for bit, for integral and other exponents of every magnitude, extended
// operands that round to singles (bases below the least normal single among them) and results
// up to the edges of the single range, under the thread's control word, one that masks
// everything and one that opens the denormal-operand exception (where the entry leaves the
// work to the kernel), and under SSE control registers and a processor answer that take the
// doubles or not. Where the kernel raises a condition, the entry raises the same ones.
TEST_F(Powers, ShortEntryMatchesItsKernel) {
    std::vector<std::pair<long double, long double>> operands = {
        {2.0L, 10.0L}, {3.0L, 5.0L}, {2.0L, 127.0L}, {2.0L, 128.0L}, {2.0L, -126.0L}, {2.0L, -127.0L},
        {0x1p-126L, 1.0L}, {0x1.fffffep127L, 1.0L}, {0x1.fffffep127L, -1.0L}, {0x1p-126L, -1.0L},
        {10.0L, 63.0L}, {10.0L, 64.0L}, {1.5L, -63.0L}, {0x1.000002p0L, 1e6L}, {2.0L, 124.99L},
        {2.0L, 125.0L}, {2.0L, -124.99L}, {2.0L, -125.01L}, {7.0L, 0x1p-126L}, {7.0L, 0x1.fffffep127L},
        {1.0L, 0x1.fffffep127L}, {9.0L, 0.5L}, {0x1.3p-70L, 1.7L}, {2.0L, 0x1.fffffefp127L},
        // Bases below the least normal single: rounding up to it, to the least denormal, to zero.
        {0x1.fffffffp-127L, 0.5L}, {0x1p-149L, 0.25L}, {0x1.8p-150L, -0.3L}, {0x1p-151L, 0.5L},
        {0x1.234p-140L, 2.0L}, {0x1.234p-140L, -0.75L}, {0x1p-144L, 0.5L},
        // Exponents at the edges of the entry's integral test from the image: the last fraction
        // bit set at each end of 1 to 64, just below 1, just beyond 64; exact powers of a
        // fractional exponent, whose way raises the precision exception as the kernel's does.
        {1.5L, 0x1.000002p0L}, {1.5L, -0x1.000002p0L}, {1.5L, 0x1.fffffep5L}, {1.5L, 0x1.000002p5L},
        {1.5L, -0x1.000002p5L}, {1.5L, 0x1.fffffep-1L}, {1.5L, 31.5L}, {1.5L, -33.0L}, {1.5L, 62.0L},
        {3.0L, 0x1.000004p6L}, {3.0L, 65.5L}, {1.25L, -64.0L}, {1.0001L, 0x1.fffffep22L},
        {1.0001L, -0x1p23L}, {4.0L, 0.5L}, {4.0L, -0.5L}, {16.0L, 0.25L}, {1.0L, 0.5L}, {1.0L, 64.5L},
        // Exponents at the ends of the test of their slots' images: the least normal single,
        // a value below it that rounds to it, denormal singles (whose stores raise underflow
        // and fail the image), and a value beyond the largest single that rounds to it.
        {1.5L, 0x1p-126L}, {1.5L, -0x1p-126L}, {1.5L, 0x1.ffffffffp-127L}, {1.5L, 0x1p-140L},
        {1.5L, -0x1.8p-145L}, {0.75L, 0x1.234p-130L}, {1.0L, 0x1.fffffe8p127L}, {1.0L, -0x1.fffffe8p127L}};
    for (int i = 0; i < 20000; ++i) {
        long double y;
        switch (i % 4) {
        case 0:
            y = static_cast<int32_t>(rng() % 127) - 63;
            break;
        case 1:
            y = static_cast<int32_t>(rng() % 4001) - 2000;
            break;
        default:
            y = static_cast<float>(std::exp2(uniform(-20, 20)) * ((rng() & 1) ? 1 : -1));
        }
        if (y == 0)
            y = 0.75L;
        // Most results within the single range, some beyond it either way.
        long double x = static_cast<float>(std::exp2(uniform(-140, 140) / y));
        if (!(x >= 0x1p-126L) || std::isinf(static_cast<float>(x)))
            x = 1.25L;
        if (i % 5 == 0)
            x *= 1.0L + static_cast<long double>(rng() & 0xFFFF) * 0x1p-40L;
        if (i % 10 == 7)   // a base below the least normal single, beyond a single's bits
            x = std::exp2(uniform(-150, -126));
        operands.push_back({x, y});
    }
    // Each SSE way under the processor's answer; the x87 way where the answer is no; and the
    // entry meeting an answer not yet asked, which its kernel asks (in its frame) and keeps,
    // taking the doubles or not by the register. The SSE control register is left as it was.
    const uint32_t sse = sse_control();
    SignalRecorder::tokens.clear();
    call_register_form(kThreadCW, K(_ZARTSXPS), {2.0L, 0.5L}, 8);   // the processor asked
    const int8_t kept = zar2math_sse_doubles;
    ASSERT_NE(kept, -1);
    struct Answered {
        SseWay way;
        int8_t answer;
    };
    std::vector<Answered> ways;
    for (const SseWay& way : sse_ways())
        ways.push_back({way, kept});
    ways.push_back({{sse, false}, 0});
    ways.push_back({{sse, true}, -1});
    ways.push_back({{sse & ~0x1000u, false}, -1});
    int asked = 0;
    for (const auto& [way, answer] : ways)
        for (const uint16_t cw : {kThreadCW, kMaskedCW, uint16_t(kThreadCW & ~0x02)})
            for (const auto& [x, y] : operands) {
                const float xs = static_cast<float>(x), ys = static_cast<float>(y);
                if (!(xs > 0) || std::isinf(xs) || std::isinf(ys))
                    continue;
                const char* say = way.doubles ? (answer < 0 ? "doubles, asked" : "doubles") : "x87";
                zar2math_sse_doubles = answer == 0 ? 0 : kept;
                load_sse_control(way.control);
                SignalRecorder::tokens.clear();
                const Args a = two(slot(xs), slot(ys));
                const Outcome k = call_kernel(cw, K(zar2math_kernel_ZARTSXPS), a.bytes, a.size);
                const std::vector<int> want = SignalRecorder::messages();
                SignalRecorder::tokens.clear();
                zar2math_sse_doubles = answer;
                const Outcome e = call_register_form(cw, K(_ZARTSXPS), {x, y}, 8);
                const uint32_t after = sse_control();
                const int8_t known = zar2math_sse_doubles;
                load_sse_control(sse);
                zar2math_sse_doubles = kept;
                ASSERT_EQ(after & ~0x3Fu, way.control & ~0x3Fu) << say;
                if (answer < 0) {
                    ASSERT_TRUE(known == -1 || known == kept) << hex(x) << " ** " << hex(y) << " " << say;
                    asked += known == kept;
                }
                ASSERT_EQ(SignalRecorder::messages(), want) << hex(x) << " ** " << hex(y) << " cw " << cw << " " << say;
                ASSERT_EQ(e.control_after, cw);
                if (!want.empty())
                    continue;
                ASSERT_EQ(e.depth, 1) << hex(x) << " ** " << hex(y);
                ASSERT_EQ(std::memcmp(&e.values[0], &k.values[0], 10), 0)
                    << hex(x) << " ** " << hex(y) << " cw " << cw << " " << say << ": entry " << hex(e.values[0])
                    << ", kernel " << hex(k.values[0]);
                // The flags of the logarithm's way on operands that are singles (the entry's
                // squarings take squares beyond the kernel's, and its rounding of an operand
                // into its slot, which can raise the precision exception where the kernel's
                // own operations do not).
                if (ys != std::nearbyint(ys) && x == xs && y == ys) {
                    ASSERT_EQ(e.status & 0x3D, k.status & 0x3D) << hex(x) << " ** " << hex(y) << " cw " << cw << " " << say;
                }
            }
    EXPECT_GT(asked, 0);
    // Operands the fast way does not take: zero, infinite, negative and tiny bases and
    // exponents, NaNs, and an operand beyond the single range; the entry raises what its
    // ordinary path raises, the conditions of the kernel on the operands' slots.
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const std::pair<long double, long double> others[] = {
        {0.0L, 2.0L}, {0.0L, -2.0L}, {0.0L, 0.5L}, {-8.0L, 1.0L / 3}, {-2.0L, 3.0L}, {INFINITY, 2.0L},
        {2.0L, INFINITY}, {0.5L, -INFINITY}, {0x1p-140L, 0.5L}, {0x1p-140L, 2.0L}, {4.0L, 0x1p-140L},
        {nan, 2.0L}, {2.0L, nan}, {0x1p200L, 0.5L}, {2.0L, 0x1p200L}};
    for (const auto& [x, y] : others) {
        SignalRecorder::tokens.clear();
        const Outcome e = call_register_form(kThreadCW, K(_ZARTSXPS), {x, y}, 8);
        EXPECT_EQ(e.control_after, kThreadCW) << hex(x) << " ** " << hex(y);
        EXPECT_TRUE(e.depth == 1 || !SignalRecorder::messages().empty()) << hex(x) << " ** " << hex(y);
    }
    // Signalling NaNs and an unsupported encoding in either place: invalid operation, raised
    // on the ordinary path, never a trap inside the fast one.
    for (const uint64_t sig : {0xA000000000000000ull, 0x4000000000000000ull})
        for (int place = 0; place < 2; ++place) {
            long double bad = 0;
            const uint16_t top = 0x7FFF;
            std::memcpy(&bad, &sig, 8);
            std::memcpy(reinterpret_cast<char*>(&bad) + 8, &top, 2);
            SignalRecorder::tokens.clear();
            const Outcome e = call_register_form(kThreadCW, K(_ZARTSXPS), place ? std::vector<long double>{2.0L, bad}
                                                                                 : std::vector<long double>{bad, 2.0L}, 8);
            EXPECT_EQ(e.control_after, kThreadCW);
            EXPECT_FALSE(SignalRecorder::messages().empty()) << std::hex << sig << " in place " << place;
        }
    SignalRecorder::tokens.clear();
    call_register_form(kThreadCW, K(_ZARTSXPS), {-8.0L, 1.0L / 3}, 8);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2068});
    SignalRecorder::tokens.clear();
}

const long double kInfQ = INFINITY;
const Special kRealSpecials[] = {
    {"D 2 ** 10", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(10.0)), kThreadCW, 0, -1, Want::kValue, 1024},
    {"D 2 ** -2", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(-2.0)), kThreadCW, 0, -1, Want::kValue, 0.25},
    {"D -2 ** 3", zar2math_kernel_ZARTDXPD, two(slot(-2.0), slot(3.0)), kThreadCW, 0, -1, Want::kValue, -8},
    {"D -1 ** 1025", zar2math_kernel_ZARTDXPD, two(slot(-1.0), slot(1025.0)), kThreadCW, 0, -1, Want::kValue, -1},
    {"D -1 ** 2^52+1", zar2math_kernel_ZARTDXPD, two(slot(-1.0), slot(0x1p52 + 1)), kThreadCW, 0, -1, Want::kValue, -1},
    {"D -8 ** 1/3", zar2math_kernel_ZARTDXPD, two(slot(-8.0), slot(1.0 / 3)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"D -8 ** 1/3 masked", zar2math_kernel_ZARTDXPD, two(slot(-8.0), slot(1.0 / 3)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"D 0 ** 0", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(0.0)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"D 0 ** -2 zero divide", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(-2.0)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"D 0 ** -0.5", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(-0.5)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"D 0 ** -2000", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(-2000.0)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"D 0 ** 0.5", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(0.5)), kThreadCW, 0, -1, Want::kValue, 0},
    {"D 0 ** inf", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(double(INFINITY))), kThreadCW, 0, -1, Want::kValue,
     0},
    {"D 0 ** -inf", zar2math_kernel_ZARTDXPD, two(slot(0.0), slot(-double(INFINITY))), kThreadCW, 2068, -1,
     Want::kAny, 0},
    {"D inf ** 0", zar2math_kernel_ZARTDXPD, two(slot(double(INFINITY)), slot(0.0)), kThreadCW, 2043, -1, Want::kAny,
     0},
    {"D 5 ** -0", zar2math_kernel_ZARTDXPD, two(slot(5.0), slot(-0.0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D 1 ** inf", zar2math_kernel_ZARTDXPD, two(slot(1.0), slot(double(INFINITY))), kThreadCW, 2045, -1, Want::kAny,
     0},
    {"D 0.5 ** -inf", zar2math_kernel_ZARTDXPD, two(slot(0.5), slot(-double(INFINITY))), kThreadCW, 2095, -1,
     Want::kValue, INFINITY},
    {"D 0.5 ** inf", zar2math_kernel_ZARTDXPD, two(slot(0.5), slot(double(INFINITY))), kThreadCW, 0, -1, Want::kValue,
     0},
    {"D 2 ** inf", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(double(INFINITY))), kThreadCW, 2095, -1,
     Want::kValue, INFINITY},
    {"D 2 ** -inf", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(-double(INFINITY))), kThreadCW, 0, -1, Want::kValue,
     0},
    {"D -2 ** inf", zar2math_kernel_ZARTDXPD, two(slot(-2.0), slot(double(INFINITY))), kThreadCW, 2068, -1,
     Want::kAny, 0},
    {"D inf ** inf", zar2math_kernel_ZARTDXPD, two(slot(double(INFINITY)), slot(double(INFINITY))), kThreadCW, 2044,
     -1, Want::kAny, 0},
    {"D -0 ** 3", zar2math_kernel_ZARTDXPD, two(slot(-0.0), slot(3.0)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"D -0 ** 1025", zar2math_kernel_ZARTDXPD, two(slot(-0.0), slot(1025.0)), kThreadCW, 0, -1, Want::kValue, 0},
    {"D -inf ** 3", zar2math_kernel_ZARTDXPD, two(slot(-double(INFINITY)), slot(3.0)), kThreadCW, 2095, -1,
     Want::kValue, -INFINITY},
    {"D -inf ** -3", zar2math_kernel_ZARTDXPD, two(slot(-double(INFINITY)), slot(-3.0)), kThreadCW, 0, -1,
     Want::kValue, -0.0L},
    {"D inf ** 0.5", zar2math_kernel_ZARTDXPD, two(slot(double(INFINITY)), slot(0.5)), kThreadCW, 2044, -1, Want::kAny,
     0},
    {"D NaN ** 2", zar2math_kernel_ZARTDXPD, two(d_bits(0x7FF8000000000000ull), slot(2.0)), kThreadCW, 2070, -1,
     Want::kAny, 0},
    {"D 2 ** NaN", zar2math_kernel_ZARTDXPD, two(slot(2.0), d_bits(0x7FF8000000000000ull)), kThreadCW, 2071, -1,
     Want::kAny, 0},
    {"D NaN ** NaN masked", zar2math_kernel_ZARTDXPD, two(d_bits(0x7FF8000000000000ull), d_bits(0x7FF4000000000000ull)),
     kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"D 10 ** 400 overflows", zar2math_kernel_ZARTDXPD, two(slot(10.0), slot(400.0)), kThreadCW, 2023, -1, Want::kAny,
     0},
    {"D 10 ** 400.5 overflows", zar2math_kernel_ZARTDXPD, two(slot(10.0), slot(400.5)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"D 10 ** -400.5 underflows", zar2math_kernel_ZARTDXPD, two(slot(10.0), slot(-400.5)), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"D 10 ** -400.5 masked", zar2math_kernel_ZARTDXPD, two(slot(10.0), slot(-400.5)), kMaskedCW, 0, 0x30, Want::kAny,
     0},
    {"D denormal ** 0.5", zar2math_kernel_ZARTDXPD, two(d_bits(4), slot(0.5)), kThreadCW, 0, -1, Want::kValue,
     0x1p-536L},
    {"D denormal ** 2 underflows", zar2math_kernel_ZARTDXPD, two(d_bits(4), slot(2.0)), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"D denormal ** -1 overflows", zar2math_kernel_ZARTDXPD, two(d_bits(1), slot(-1.0)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"D largest ** 1", zar2math_kernel_ZARTDXPD, two(d_bits(0x7FEFFFFFFFFFFFFFull), slot(1.0)), kThreadCW, 0, -1,
     Want::kValue, 0x1.fffffffffffffp1023L},
    {"D 2 ** 1023.5", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(1023.5)), kThreadCW, 0, -1, Want::kAny, 0},
    {"D 2 ** 1024.5 overflows", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(1024.5)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"D 2 ** -1022.5 underflows", zar2math_kernel_ZARTDXPD, two(slot(2.0), slot(-1022.5)), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"S denormal ** 0.5", zar2math_kernel_ZARTSXPS, two(s_bits(32), slot(0.5f)), kThreadCW, 0, -1, Want::kValue,
     0x1p-72L},
    {"S -8 ** 1/3", zar2math_kernel_ZARTSXPS, two(slot(-8.0f), slot(1.0f / 3)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"S 2 ** 0.5", zar2math_kernel_ZARTSXPS, two(slot(2.0f), slot(0.5f)), kThreadCW, 0, -1, Want::kAny, 0},
    {"S 3 ** 5", zar2math_kernel_ZARTSXPS, two(slot(3.0f), slot(5.0f)), kThreadCW, 0, -1, Want::kValue, 243},
    {"S 2 ** 128 overflows", zar2math_kernel_ZARTSXPS, two(slot(2.0f), slot(128.0f)), kThreadCW, 2023, -1, Want::kAny,
     0},
    {"Q 2 ** 2^-90", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(0x1p-90L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q 2 ** 2^90", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(0x1p90L)), kThreadCW, 2023, -1, Want::kAny, 0},
    {"Q 0.5 ** 2^90", zar2math_kernel_ZARTQXPQ, two(slot(0.5L), slot(0x1p90L)), kThreadCW, 2041, -1, Want::kAny, 0},
    {"Q 1 ** 2^90", zar2math_kernel_ZARTQXPQ, two(slot(1.0L), slot(0x1p90L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q -2 ** 0.5", zar2math_kernel_ZARTQXPQ, two(slot(-2.0L), slot(0.5L)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"Q -2 ** 3", zar2math_kernel_ZARTQXPQ, two(slot(-2.0L), slot(3.0L)), kThreadCW, 0, -1, Want::kValue, -8},
    {"Q 1.25 ** 3", zar2math_kernel_ZARTQXPQ, two(slot(1.25L), slot(3.0L)), kThreadCW, 0, -1, Want::kValue,
     1.953125L},
    {"Q -1 ** 2^63", zar2math_kernel_ZARTQXPQ, two(slot(-1.0L), slot(0x1p63L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q -2 ** 2^63 overflows", zar2math_kernel_ZARTQXPQ, two(slot(-2.0L), slot(0x1p63L)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"Q -inf ** 3", zar2math_kernel_ZARTQXPQ, two(slot(-kInfQ), slot(3.0L)), kThreadCW, 2095, -1, Want::kValue,
     -INFINITY},
    {"Q -inf ** -3", zar2math_kernel_ZARTQXPQ, two(slot(-kInfQ), slot(-3.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q inf ** 0", zar2math_kernel_ZARTQXPQ, two(slot(kInfQ), slot(0.0L)), kThreadCW, 2043, -1, Want::kAny, 0},
    {"Q inf ** 0.5", zar2math_kernel_ZARTQXPQ, two(slot(kInfQ), slot(0.5L)), kThreadCW, 2044, -1, Want::kAny, 0},
    {"Q 0 ** 0", zar2math_kernel_ZARTQXPQ, two(slot(0.0L), slot(0.0L)), kThreadCW, 2068, -1, Want::kAny, 0},
    {"Q 0 ** 3", zar2math_kernel_ZARTQXPQ, two(slot(-0.0L), slot(3.0L)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q 1 ** inf", zar2math_kernel_ZARTQXPQ, two(slot(1.0L), slot(kInfQ)), kThreadCW, 2045, -1, Want::kAny, 0},
    {"Q 2 ** inf", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(kInfQ)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"Q 2 ** -inf", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(-kInfQ)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q 0.5 ** -inf", zar2math_kernel_ZARTQXPQ, two(slot(0.5L), slot(-kInfQ)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"Q 0.5 ** inf", zar2math_kernel_ZARTQXPQ, two(slot(0.5L), slot(kInfQ)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q 2 ** 16384 overflows", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(16384.0L)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"Q 2 ** 16384 masked", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), slot(16384.0L)), kMaskedCW, 0, 0x28,
     Want::kValue, INFINITY},
    {"Q 3 ** -20000.5 underflows", zar2math_kernel_ZARTQXPQ, two(slot(3.0L), slot(-20000.5L)), kThreadCW, 2041, -1,
     Want::kAny, 0},
    {"Q 1e4000 ** 2^70 overflows", zar2math_kernel_ZARTQXPQ, two(slot(1e4000L), slot(0x1p70L)), kThreadCW, 2023, -1,
     Want::kAny, 0},
    {"Q NaN ** 2", zar2math_kernel_ZARTQXPQ, two(ext_bits(0xC000000000000000ull, 0x7FFF), slot(2.0L)), kThreadCW, 2070,
     -1, Want::kAny, 0},
    {"Q 2 ** NaN", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2071,
     -1, Want::kAny, 0},
    {"Q unnormal ** 2", zar2math_kernel_ZARTQXPQ, two(ext_bits(0x4000000000000000ull, 0x3FFF), slot(2.0L)), kThreadCW,
     2070, -1, Want::kAny, 0},
    {"Q 2 ** unnormal", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), ext_bits(0x4000000000000000ull, 0x3FFF)), kThreadCW,
     2071, -1, Want::kAny, 0},
    {"Q 2 ** NaN masked", zar2math_kernel_ZARTQXPQ, two(slot(2.0L), ext_bits(0xC000000000000000ull, 0x7FFF)),
     kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"Q denormal ** 0.5", zar2math_kernel_ZARTQXPQ, two(ext_bits(0x4000000000000000ull, 0), slot(0.5L)), kThreadCW, 0,
     -1, Want::kAny, 0},
    {"Q denormal ** 1.5 underflows", zar2math_kernel_ZARTQXPQ, two(ext_bits(0x4000000000000000ull, 0), slot(1.5L)),
     kThreadCW, 2041, -1, Want::kAny, 0},
};

TEST_F(Powers, RealSpecialOperands) {
    for (const Special& c : kRealSpecials)
        run_special(c);
}

// Other rounding modes and precisions: the table indexes of the extended kernels stay within
// their tables, the results stay close, and the control word comes back unchanged.
TEST_F(Powers, ExtendedUnderOtherControlWords) {
    const long double bases[] = {1.0000001L, 0.7L, 1.3L, 3.0L, 0.999L, 1e300L, 1e-300L};
    for (uint16_t cw : {uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62), uint16_t(0x0262), uint16_t(0x0062)}) {
        for (long double x : bases) {
            for (int32_t n : {3, -7, 1000, 77777}) {
                const Args a = with_int(slot(x), n);
                Outcome o = call_kernel(cw | 0x1D, K(zar2math_kernel_ZARTQXPI), a.bytes, a.size);
                EXPECT_EQ(o.control_after, cw | 0x1D);
                EXPECT_EQ(o.depth, 1);
                const Args b = two(slot(x), slot(static_cast<long double>(n) + 0.25L));
                o = call_kernel(cw | 0x1D, K(zar2math_kernel_ZARTQXPQ), b.bytes, b.size);
                EXPECT_EQ(o.control_after, cw | 0x1D);
                EXPECT_EQ(o.depth, 1);
                if ((cw & 0x0300) == 0x0300 && std::isfinite(o.values[0]) && o.values[0] != 0) {
                    Mp in, y, exact;
                    set_mp(in, x);
                    set_mp(y, static_cast<long double>(n) + 0.25L);
                    mpfr_pow(exact, in, y, MPFR_RNDN);
                    if (normal_result<long double>(exact)) {
                        EXPECT_LE(ulps(o.values[0], exact, 64, -16381), 4.0) << hex(x) << " " << n << " cw " << cw << " got " << hex(o.values[0]);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// The entries and services: the register form takes n in EAX and keeps the caller's control
// word; a service with a feedback code gets the token of 0 ** 0 or of an overflow and the
// program goes on with an empty x87 stack and its result untouched.
TEST_F(Powers, IntegerEntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDXPI), {1.5L}, 12, 3);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 3.375L);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTQXPI), {3.0L}, 20, -3);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 1.0L / 27);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 0, r = 42;
    int32_t n = 0;
    load_control_word(kThreadCW);
    ZARSDXPI(&x, &n, &fc, &r);
    const uint16_t cw = control_word();
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2004);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack

    long double q = 2, rq = 0;
    n = 20000;
    load_control_word(kThreadCW);
    ZARSQXPI(&q, &n, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2023);
    float s = 2, rs = 0;
    n = 10;
    load_control_word(kThreadCW);
    ZARSSXPI(&s, &n, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs, 1024.0f);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    // Real powers: (-8) ** (1/3) gets its token, 2 ** 0.5 its root.
    double b = -8, e = 1.0 / 3;
    r = 42;
    load_control_word(kThreadCW);
    ZARSDXPD(&b, &e, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2068);
    EXPECT_EQ(r, 42);
    long double qb = 2, qe = 0.5L;
    load_control_word(kThreadCW);
    ZARSQXPQ(&qb, &qe, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rq, sqrtl(2.0L));
    o = call_register_form(kThreadCW, K(_ZARTSXPS), {9.0L, 0.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), 3.0f);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
