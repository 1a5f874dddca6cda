// The complex extended inverse hyperbolic tangent against GNU MPFR: random z of every magnitude,
// with parts of similar size, z near +-1, z near the unit circle (where 1 - a^2 - b^2 cancels),
// tiny and denormal parts beside ordinary ones, both parts' largest errors in units of the last
// place printed next to glibc's catanhl for the same operands and held; the special operands with
// their conditions; the seams of the methods; the entry and the service.
#include <complex>

#include "accuracy.h"
#include "rbmath/types.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20270401);

long double unit() { return static_cast<long double>(rng() | 1ull << 63) * 0x1p-64L; }   // [0.5, 1)
int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// A sixth with both exponents anywhere in +-16000, a sixth with exponents within 40 of each
// other around 2^-60 to 2^60, a sixth near +-1 (a within 2^-1 to 2^-64 of 1, b below 2^-1 to
// 2^-140, a few exactly 1), a sixth near the unit circle, a sixth in [0, 4) (a zero part now and
// then), a sixth with one part below 2^-40 or denormal and the other ordinary.
void operands(int i, long double z[2]) {
    switch (i % 6) {
    case 0:
        z[0] = std::ldexp(unit(), below(32001) - 16000);
        z[1] = std::ldexp(unit(), below(32001) - 16000);
        break;
    case 1: {
        const int e = below(121) - 60;
        z[0] = std::ldexp(unit(), e);
        z[1] = std::ldexp(unit(), e + below(81) - 40);
        break;
    }
    case 2:
        z[0] = below(8) ? 1 + std::ldexp(unit(), -1 - below(64)) * ((rng() & 1) ? -1 : 1) : 1;
        z[1] = std::ldexp(unit(), -1 - below(140));
        break;
    case 3: {
        const long double t = unit() * 6.28318530717958647692L;
        const long double d = std::ldexp(unit(), -1 - below(64)) * ((rng() & 1) ? -1 : 1);
        z[0] = cosl(t) * (1 + d);
        z[1] = sinl(t) * (1 + d);
        break;
    }
    case 4:
        z[0] = 4 * unit() * static_cast<long double>(below(8) != 0);
        z[1] = 4 * unit() * static_cast<long double>(below(8) != 0);
        break;
    default: {
        const int k = static_cast<int>(rng() & 1);
        z[k] = std::ldexp(unit(), -41 - below(16405));
        z[1 - k] = std::ldexp(unit(), below(20) - 10);
    }
    }
    for (int k = 0; k < 2; ++k)
        if (rng() & 1)
            z[k] = -z[k];
}

// The real part 1/4 log1p(4|a| / ((1 - |a|)^2 + b^2)) and the imaginary part
// 1/2 atan2(2|b|, (1 - a^2) - b^2), with the signs of a and b; the squares and their sums at
// 33400 bits (exact for parts within 2^+-8200, within 2^-33000 of the largest term otherwise, so
// that a cancellation near the unit circle keeps 256 bits), the rest at 256.
void exact(const long double z[2], mpfr_ptr re, mpfr_ptr im) {
    Mp a, b, s(33400), t(33400), u(33400);
    mpfr_set_ld(a, std::fabs(z[0]), MPFR_RNDN);
    mpfr_set_ld(b, std::fabs(z[1]), MPFR_RNDN);
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_sqr(t, b, MPFR_RNDN);
    mpfr_ui_sub(u, 1, s, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    Mp b2;
    mpfr_mul_2ui(b2, b, 1, MPFR_RNDN);
    mpfr_atan2(im, b2, u, MPFR_RNDN);
    mpfr_div_2ui(im, im, 1, MPFR_RNDN);
    mpfr_ui_sub(u, 1, a, MPFR_RNDN);
    mpfr_sqr(u, u, MPFR_RNDN);
    mpfr_add(u, u, t, MPFR_RNDN);
    Mp w;
    mpfr_mul_2ui(w, a, 2, MPFR_RNDN);
    mpfr_div(w, w, u, MPFR_RNDN);
    mpfr_log1p(re, w, MPFR_RNDN);
    mpfr_div_2ui(re, re, 2, MPFR_RNDN);
    if (std::signbit(z[0]))
        mpfr_neg(re, re, MPFR_RNDN);
    if (std::signbit(z[1]))
        mpfr_neg(im, im, MPFR_RNDN);
}

Outcome run(long double a, long double b) {
    MathComplexQ q{};
    q.re.value = a;
    q.im.value = b;
    return call_kernel(kThreadCW, K(zar2math_kernel_ZARTRATH), &q, 32);
}

// Parts of the exact result that lie below the normal range (or round into it from below).
bool below_normal(mpfr_ptr p) { return !mpfr_zero_p(p) && mpfr_get_exp(p) <= -16381; }

struct ComplexInverseHyperbolicTangentExtended : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(ComplexInverseHyperbolicTangentExtended, PartsWithin1Point3Units) {
    Worst w[2];
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        long double z[2];
        operands(i, z);
        SignalRecorder::tokens.clear();
        Outcome o = run(z[0], z[1]);
        ASSERT_EQ(o.depth, 2) << hex(z[0]) << " " << hex(z[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact(z, re, im);
        mpfr_ptr parts[2] = {re, im};
        if (below_normal(re) || below_normal(im)) {
            // A part below the normal range: its underflow, or none where the kernel's part is
            // the operand itself (both parts below 2^-40) or rounds up to the least normal value.
            if (!SignalRecorder::tokens.empty()) {
                EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2061}) << hex(z[0]) << " " << hex(z[1]);
            }
            continue;
        }
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(z[0]) << " " << hex(z[1]);
        ++measured;
        const std::complex<long double> g = std::atanh(std::complex<long double>(z[0], z[1]));
        const long double lib[2] = {g.real(), g.imag()};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(std::signbit(o.values[k]), std::signbit(z[k])) << hex(z[0]) << " " << hex(z[1]);
            w[k].note(ulps(o.values[k], parts[k], 64, -16381), ulps(lib[k], parts[k], 64, -16381),
                      hex(z[0]) + (k ? " (imaginary) " : " (real) ") + hex(z[1]));
        }
    }
    for (int k = 0; k < 2; ++k) {
        w[k].report(k ? "ATH imaginary" : "ATH real", 'R', operand_count());
        EXPECT_LE(w[k].ours, 1.3) << "at " << w[k].at;
    }
    EXPECT_GT(measured, operand_count() * 3 / 4);
}

TEST_F(ComplexInverseHyperbolicTangentExtended, SpecialOperands) {
    const long double kHalfPi = 1.57079632679489661926L, kQuarterPi = 0.785398163397448309615660845819875721L;
    const long double kAth2 = 0.549306144334054845697622618461262852L;
    const Slot inf = ext_bits(0x8000000000000000ull, 0x7FFF), minus_inf = ext_bits(0x8000000000000000ull, 0xFFFF);
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    const Slot zero = slot(0.0L), minus_zero = slot(-0.0L), one = slot(1.0L), minus_one = slot(-1.0L);
    enum Check { kExact, kNear };
    struct Case {
        const char* what;
        Args args;
        int message;
        Check check;
        long double re, im;   // kExact: the parts to the bit; kNear: their signs (within 1 ulp)
    } const cases[] = {
        {"(NaN, 1)", two(nan, one), 2073, kExact, 0, 0},
        {"(NaN, inf)", two(nan, inf), 2073, kExact, 0, 0},
        {"(unnormal, 0)", two(unnormal, zero), 2073, kExact, 0, 0},
        {"(1, NaN)", two(one, nan), 2074, kExact, 0, 0},
        {"(-inf, unnormal)", two(minus_inf, unnormal), 2074, kExact, 0, 0},
        {"(NaN, NaN)", two(nan, nan), 2075, kExact, 0, 0},
        {"(0.5, inf)", two(slot(0.5L), inf), 2031, kExact, 0, 0},
        {"(inf, 1)", two(inf, one), 2031, kExact, 0, 0},
        {"(-inf, 0)", two(minus_inf, zero), 2031, kExact, 0, 0},
        {"(inf, -inf)", two(inf, minus_inf), 2031, kExact, 0, 0},
        {"(1, 0)", two(one, zero), 2095, kExact, INFINITY, 0.0L},
        {"(1, -0)", two(one, minus_zero), 2095, kExact, INFINITY, -0.0L},
        {"(-1, 0)", two(minus_one, zero), 2095, kExact, -INFINITY, 0.0L},
        {"(-1, -0)", two(minus_one, minus_zero), 2095, kExact, -INFINITY, -0.0L},
        {"(0, 0)", two(zero, zero), 0, kExact, 0.0L, 0.0L},
        {"(-0, -0)", two(minus_zero, minus_zero), 0, kExact, -0.0L, -0.0L},
        {"(0, 1)", two(zero, one), 0, kExact, 0.0L, kQuarterPi},
        {"(-0, -1)", two(minus_zero, minus_one), 0, kExact, -0.0L, -kQuarterPi},
        {"(0.5, 0)", two(slot(0.5L), zero), 0, kExact, kAth2, 0.0L},
        {"(2, 0)", two(slot(2.0L), zero), 0, kNear, kAth2, kHalfPi},
        {"(-2, -0)", two(slot(-2.0L), minus_zero), 0, kNear, -kAth2, -kHalfPi},
        {"(0, 2^-16440)", two(zero, slot(0x1p-16440L)), 0, kExact, 0.0L, 0x1p-16440L},
        {"(2^-16440, -2^-16440)", two(slot(0x1p-16440L), slot(-0x1p-16440L)), 0, kExact, 0x1p-16440L,
         -0x1p-16440L},
        {"(2^-16440, 0.5)", two(slot(0x1p-16440L), slot(0.5L)), 2061, kExact, 0, 0},   // the real part underflows
        {"(0.5, 2^-16440)", two(slot(0.5L), slot(0x1p-16440L)), 2061, kExact, 0, 0},   // the imaginary part
        {"(2, 2^-16440)", two(slot(2.0L), slot(0x1p-16440L)), 0, kNear, kAth2, kHalfPi},
        {"(1, 2^16000)", two(one, slot(0x1p16000L)), 2061, kExact, 0, 0},
        {"(2^16380, 1)", two(slot(0x1p16380L), one), 0, kNear, 0x1p-16380L, kHalfPi},
        {"(2^16000, 2^-16000)", two(slot(0x1p16000L), slot(0x1p-16000L)), 0, kNear, 0x1p-16000L, kHalfPi},
        {"(1, 2^-16000)", two(one, slot(0x1p-16000L)), 0, kNear, 1, kQuarterPi},
        {"(-1, -2^-100)", two(minus_one, slot(-0x1p-100L)), 0, kNear, -1, -kQuarterPi},
        {"(0, 2^70)", two(zero, slot(0x1p70L)), 0, kNear, 0.0L, kHalfPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRATH), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(o.depth, 2);   // the result, or the condition's fix-up: both parts
        if (c.message && c.message != 2095)
            continue;
        const long double want[2] = {c.re, c.im};
        long double z[2];
        std::memcpy(&z[0], c.args.bytes, 10);
        std::memcpy(&z[1], c.args.bytes + 16, 10);
        Mp exact_parts[2];
        if (c.check == kNear)
            exact(z, exact_parts[0], exact_parts[1]);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(std::signbit(o.values[k]), std::signbit(want[k])) << k;
            if (c.check == kExact)
                EXPECT_EQ(o.values[k], want[k]) << k << " " << hex(o.values[k]);
            else
                EXPECT_LE(ulps(o.values[k], exact_parts[k], 64, -16381), 1.0) << k << " " << hex(o.values[k]);
        }
    }
}

// Operands at the seams of the methods (the bands of 2^-40, 2^-80, 2^-100 and 2^70, s at 1/33,
// 2B and x 2^42 and 2^70 apart, a = 1 exactly), in every quadrant, each held to a unit.
TEST_F(ComplexInverseHyperbolicTangentExtended, SeamsOfTheMethods) {
    const long double cases[][2] = {
        {0x1p-40L, 0x1p-41L},          {0x1.fffffffffffffffep-41L, 0x1p-45L}, {0x1p-40L, 0},
        {0x1p-81L, 0.5L},              {0x1p-80L, 0.75L},                     {0x1p-101L, 0.5L},
        {0x1p-100L, 0.5L},             {0x1p69L, 0x1p69L},                    {0x1p70L, 3},
        {0x1.fffffffffffffffep69L, 1}, {3, 0x1p70L},                          {0.0166666L, 0.1L},
        {0.0151515L, 0},               {0.0153L, 0.01L},                      {65.9L, 0},
        {64, 8},                       {1, 1e-30L},                           {1, 0x1p-81L},
        {1, 0.25L},                    {1 - 0x1p-64L, 0x1p-100L},             {1 + 0x1p-63L, 0x1p-100L},
        {1 - 0x1p-64L, 0x1p-140L},     {1 + 0x1p-63L, 0x1p-16000L}, {0.6L, 0.8L},
        {0.75L, 0.6614378277661476476L}, {0.5L, 0x1p-60L},                    {3, 0x1p-60L},
        {0x1p-30L, 0x1p-30L},          {1e-3000L, 1e-3000L},                  {0.5L, 0.5L},
    };
    for (const auto& z : cases) {
        for (int s = 0; s < 4; ++s) {
            const long double zz[2] = {(s & 1) ? -z[0] : z[0], (s & 2) ? -z[1] : z[1]};
            SignalRecorder::tokens.clear();
            Outcome o = run(zz[0], zz[1]);
            ASSERT_EQ(o.depth, 2);
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(zz[0]) << " " << hex(zz[1]);
            Mp re, im;
            exact(zz, re, im);
            EXPECT_LE(ulps(o.values[0], re, 64, -16381), 1.0) << hex(zz[0]) << " " << hex(zz[1]);
            EXPECT_LE(ulps(o.values[1], im, 64, -16381), 1.0) << hex(zz[0]) << " " << hex(zz[1]);
            EXPECT_EQ(std::signbit(o.values[0]), std::signbit(zz[0]));
            EXPECT_EQ(std::signbit(o.values[1]), std::signbit(zz[1]));
        }
    }
}

TEST_F(ComplexInverseHyperbolicTangentExtended, EntryAndService) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRATH), {0.0L, 1.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 0);
    EXPECT_EQ(o.values[1], 0.785398163397448309615660845819875721L);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTRATH), {1.0L, -0.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_TRUE(std::isinf(o.values[0]) && o.values[0] > 0);
    EXPECT_TRUE(o.values[1] == 0 && std::signbit(o.values[1]));
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2095});
    SignalRecorder::tokens.clear();

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexQ z{}, r{};
    z.re.value = 0.5L;
    z.im.value = INFINITY;
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRATH(&z, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2031);
    EXPECT_EQ(r.re.value, 42);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    z.re.value = -1;
    z.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRATH(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);
    EXPECT_TRUE(std::isinf(r.re.value) && r.re.value < 0);
    z.re.value = 0.5L;
    z.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRATH(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, 0.549306144334054845697622618461262852L);
    EXPECT_EQ(r.im.value, 0);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
