// The complex extended logarithm against GNU MPFR: random z of every magnitude, with parts of
// similar size, one part dominating, and z near the unit circle (|z| within 2^-1 to 2^-64 of 1),
// both parts' largest errors in units of the last place printed next to glibc's clogl for the
// same operands and held to it (2 units where glibc is worse); the special operands with their
// conditions; the entry and the service.
#include <complex>

#include "accuracy.h"
#include "rbmath/types.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261231);

long double unit() { return static_cast<long double>(rng() | 1ull << 63) * 0x1p-64L; }   // [0.5, 1)

// A third with both exponents anywhere in +-8000, a third with exponents within 40 of each
// other, a third near the unit circle: re = cos t, im = sin t scaled by 1 + d, d tiny.
void operands(int i, long double z[2]) {
    switch (i % 3) {
    case 0:
        z[0] = std::ldexp(unit(), static_cast<int>(rng() % 16001) - 8000);
        z[1] = std::ldexp(unit(), static_cast<int>(rng() % 16001) - 8000);
        break;
    case 1: {
        const int e = static_cast<int>(rng() % 2001) - 1000;
        z[0] = std::ldexp(unit(), e);
        z[1] = std::ldexp(unit(), e + static_cast<int>(rng() % 81) - 40);
        break;
    }
    default: {
        const long double t = unit() * 6.28318530717958647692L;
        const long double d = std::ldexp(unit(), -1 - static_cast<int>(rng() % 64)) * ((rng() & 1) ? -1 : 1);
        z[0] = cosl(t) * (1 + d);
        z[1] = sinl(t) * (1 + d);
    }
    }
    for (int k = 0; k < 2; ++k)
        if (rng() & 1)
            z[k] = -z[k];
}

// glibc's clogl, through the library's complex logarithm.
std::complex<long double> glibc_clogl(std::complex<long double> z) { return std::log(z); }

// ln|z| and arg z at 256 bits.
void exact(const long double z[2], mpfr_ptr ln, mpfr_ptr arg) {
    Mp re, im, m(1024);
    mpfr_set_ld(re, z[0], MPFR_RNDN);
    mpfr_set_ld(im, z[1], MPFR_RNDN);
    mpfr_sqr(m, re, MPFR_RNDN);
    Mp s(1024);
    mpfr_sqr(s, im, MPFR_RNDN);
    mpfr_add(m, m, s, MPFR_RNDN);   // exact at 1024 bits for the exponents used here
    mpfr_log(ln, m, MPFR_RNDN);
    mpfr_div_2ui(ln, ln, 1, MPFR_RNDN);
    mpfr_atan2(arg, im, re, MPFR_RNDN);
}

struct ComplexLogarithmExtended : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(ComplexLogarithmExtended, PartsWithinGlibc) {
    Worst w[2];
    for (int i = 0; i < operand_count(); ++i) {
        long double z[2];
        operands(i, z);
        MathComplexQ q{};
        q.re.value = z[0];
        q.im.value = z[1];
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRLOG), &q, 32);
        ASSERT_EQ(o.depth, 2) << hex(z[0]) << " " << hex(z[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(z[0]) << " " << hex(z[1]);
        Mp ln, arg;
        exact(z, ln, arg);
        const std::complex<long double> g = glibc_clogl({z[0], z[1]});
        mpfr_ptr parts[2] = {ln, arg};
        const long double lib[2] = {g.real(), g.imag()};
        for (int k = 0; k < 2; ++k) {
            if (!mpfr_regular_p(parts[k]) || mpfr_get_exp(parts[k]) < -16381)
                continue;
            w[k].note(ulps(o.values[k], parts[k], 64, -16381), ulps(lib[k], parts[k], 64, -16381),
                      hex(z[0]) + (k ? " (arg) " : " (ln) ") + hex(z[1]));
        }
    }
    for (int k = 0; k < 2; ++k) {
        const double bound = w[k].report(k ? "LOG arg" : "LOG ln", 'R', operand_count());
        EXPECT_LE(w[k].ours, std::max(bound, 2.0)) << "at " << w[k].at;
    }
    EXPECT_LE(w[0].ours, 0.6) << "at " << w[0].at;   // ln|z| rounded once, or nearly
}

// ln|z| at the seams of its methods: 2^-5 from the unit circle, where the modulus's square
// stops being taken as a head and a tail, 2^-40 from it, within which the extra-precision
// logarithm takes over, 2^+-8000, beyond which the squares would leave the range, and 2^-5
// from 1 for a larger part alone; each within 0.6 ulp for all four signs.
TEST_F(ComplexLogarithmExtended, ModulusAtTheSeams) {
    const long double cases[][2] = {
        {1.0155L, 0},           {1.0157L, 0},            {0.9844L, 0},
        {0.9843L, 0},           {3, 4},                  {0.6L, 0.7L},
        {0x1p8000L, 0x1p7990L}, {0x1p8001L, 0x1p7990L},  {0x1.fffffffffffffffep7999L, 0x1p7999L},
        {0x1p-8000L, 0x1p-8010L}, {0x1p-8001L, 0x1p-8010L}, {0x1p-7990L, 0x1p-8001L},
        {1e-5L, 2},             {2, 1e-5L},              {0.5L, 0x1p-60L},
        {0.6L * (1 + 0x1p-41L), 0.8L * (1 + 0x1p-41L)},    {0.6L * (1 + 0x1.1p-41L), 0.8L * (1 + 0x1.1p-41L)},
        {0.6L * (1 - 0x1p-41L), 0.8L * (1 - 0x1p-41L)},    {0.6L * (1 - 0x1.1p-41L), 0.8L * (1 - 0x1.1p-41L)},
        {0.6L * (1 + 0x1p-30L), 0.8L * (1 + 0x1p-30L)},    {0.6L * (1 - 0x1p-52L), 0.8L * (1 - 0x1p-52L)},
        // Parts 65 binades or more apart: ln A, 2^-5 from 1 and beyond.
        {1.0313L, 0x1p-70L},    {1.03L, 0x1p-70L},       {0.9687L, 0x1p-70L},
        {0.9688L, 0x1p-70L},    {0x1p16000L, 1},         {0x1p-16000L, 0x1p-16070L},
        {3, 0x1p-100L},         {0x1.fffffffffffffffep16383L, 0x1p16000L},
    };
    for (const auto& c : cases) {
        for (int s = 0; s < 4; ++s) {
            const long double z[2] = {(s & 1) ? -c[0] : c[0], (s & 2) ? -c[1] : c[1]};
            MathComplexQ q{};
            q.re.value = z[0];
            q.im.value = z[1];
            SignalRecorder::tokens.clear();
            Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRLOG), &q, 32);
            ASSERT_EQ(o.depth, 2);
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(z[0]) << " " << hex(z[1]);
            Mp ln, arg;
            exact(z, ln, arg);
            EXPECT_LE(ulps(o.values[0], ln, 64, -16381), 0.6) << hex(z[0]) << " " << hex(z[1]);
        }
    }
}

// ln|z| binade by binade of the distance from the unit circle, |z| = 1 + d with |d| from 2^-1
// down to 2^-46, where each of its methods and the seams between them (about 2^-5, 2^-7, 2^-40
// of s from 1) take over, and closely from 2^-5 to 33/1024 above and below the circle (s - 1
// of either sign), where ln s is still below 2^-5 above it and the core's table reached 0.62
// ulp: within 0.6 ulp everywhere.
TEST_F(ComplexLogarithmExtended, ModulusInEveryBinadeNearTheCircle) {
    std::mt19937_64 r(20261228);
    auto unit = [&r] { return static_cast<long double>(r() | 1ull << 63) * 0x1p-64L; };   // [0.5, 1)
    auto check = [&](long double modulus, Worst& w) {
        const long double t = unit() * 6.28318530717958647692L;
        const long double z[2] = {cosl(t) * modulus, sinl(t) * modulus};
        MathComplexQ q{};
        q.re.value = z[0];
        q.im.value = z[1];
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRLOG), &q, 32);
        ASSERT_EQ(o.depth, 2);
        Mp ln, arg;
        exact(z, ln, arg);
        w.note(ulps(o.values[0], ln, 64, -16381), 0, hex(z[0]) + " " + hex(z[1]));
    };
    for (int k = 1; k <= 46; ++k) {
        Worst w;
        for (int i = 0; i < 1000; ++i)
            check(1 + std::ldexp(unit(), -k) * ((i & 1) ? -1 : 1), w);
        EXPECT_LE(w.ours, 0.6) << "|d| in [2^-" << k + 1 << ", 2^-" << k << ") at " << w.at;
    }
    Worst w;
    for (int i = 0; i < 20000; ++i) {
        const long double u = 0x1p-5L + (unit() - 0.5L) * 0x1p-9L;   // [2^-5, 33/1024)
        check(sqrtl(1 + ((i & 1) ? -u : u)), w);
    }
    EXPECT_LE(w.ours, 0.6) << "s - 1 within [2^-5, 33/1024) at " << w.at;
}

TEST_F(ComplexLogarithmExtended, SpecialOperands) {
    const long double kP = 1.57079632679489661926L, kPi = 3.14159265358979323851L;
    const Slot inf = ext_bits(0x8000000000000000ull, 0x7FFF), minus_inf = ext_bits(0x8000000000000000ull, 0xFFFF);
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    const Slot zero = slot(0.0L), minus_zero = slot(-0.0L);
    struct Case {
        const char* what;
        Args args;
        int message;
        long double ln, arg;   // checked when there is no message
    } const cases[] = {
        {"(NaN, 1)", two(nan, slot(1.0L)), 2073, 0, 0},
        {"(unnormal, 1)", two(unnormal, slot(1.0L)), 2073, 0, 0},
        {"(1, NaN)", two(slot(1.0L), nan), 2074, 0, 0},
        {"(inf, NaN)", two(inf, nan), 2074, 0, 0},
        {"(NaN, NaN)", two(nan, nan), 2075, 0, 0},
        {"(1, inf)", two(slot(1.0L), inf), 2030, 0, 0},
        {"(NaN, -inf)", two(nan, minus_inf), 2030, 0, 0},
        {"(-inf, 0)", two(minus_inf, zero), 2030, 0, 0},
        {"(inf, 1)", two(inf, slot(1.0L)), 2030, 0, 0},
        {"(inf, -0)", two(inf, minus_zero), 2095, 0, 0},
        {"(0, 0) divides by zero", two(zero, zero), 2054, 0, 0},
        {"(1, 0)", two(slot(1.0L), zero), 0, 0, 0},
        {"(-1, -0)", two(slot(-1.0L), minus_zero), 0, 0, -kPi},
        {"(-1, 0)", two(slot(-1.0L), zero), 0, 0, kPi},
        {"(0, -2)", two(zero, slot(-2.0L)), 0, 0.693147180559945309417L, -kP},
        {"(1, 2^-70)", two(slot(1.0L), slot(0x1p-70L)), 0, 0x1p-141L, 0x1p-70L},
        {"(1, 2^-40)", two(slot(1.0L), slot(0x1p-40L)), 0, 0x1p-81L - 0x1p-162L, 0x1p-40L - 0x1p-120L / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRLOG), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.message == 2095) {
            ASSERT_EQ(o.depth, 2);
            EXPECT_EQ(o.values[0], INFINITY);
            EXPECT_TRUE(o.values[1] == 0 && !std::signbit(o.values[1]));
        } else if (!c.message) {
            ASSERT_EQ(o.depth, 2);
            EXPECT_EQ(o.values[0], c.ln) << hex(o.values[0]);
            EXPECT_TRUE(o.values[1] == c.arg && std::signbit(o.values[1]) == std::signbit(c.arg)) << hex(o.values[1]);
        } else {
            EXPECT_EQ(o.depth, 2);   // the condition's fix-up: both parts
        }
    }
}

TEST_F(ComplexLogarithmExtended, EntryAndService) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRLOG), {0.0L, 2.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 0.693147180559945309417L);
    EXPECT_EQ(o.values[1], 1.57079632679489661926L);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexQ z{}, r{};
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRLOG(&z, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2054);
    EXPECT_EQ(r.re.value, 42);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    z.re.value = -1;
    load_control_word(kThreadCW);
    ZARSRLOG(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, 0);
    EXPECT_EQ(r.im.value, 3.14159265358979323851L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
