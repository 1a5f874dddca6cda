// The complex extended arctangent against GNU MPFR: random z of every magnitude, with parts of
// similar size, z near +-i and z near the unit circle (where 1 - x^2 - y^2 cancels), both parts'
// largest errors in units of the last place printed next to glibc's catanl for the same
// operands and held to a few units; the special operands with their conditions; the entry and
// the service.
#include <complex>

#include "accuracy.h"
#include "rbmath/types.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20270315);

long double unit() { return static_cast<long double>(rng() | 1ull << 63) * 0x1p-64L; }   // [0.5, 1)

// A fifth with both exponents anywhere in +-8000, a fifth with exponents within 40 of each
// other around 2^-60 to 2^60, a fifth near +-i (x below 2^-1 to 2^-120, y within 2^-1 to 2^-64
// of 1), a fifth near the unit circle, a fifth in [0, 4) squared.
void operands(int i, long double z[2]) {
    switch (i % 5) {
    case 0:
        z[0] = std::ldexp(unit(), static_cast<int>(rng() % 16001) - 8000);
        z[1] = std::ldexp(unit(), static_cast<int>(rng() % 16001) - 8000);
        break;
    case 1: {
        const int e = static_cast<int>(rng() % 121) - 60;
        z[0] = std::ldexp(unit(), e);
        z[1] = std::ldexp(unit(), e + static_cast<int>(rng() % 81) - 40);
        break;
    }
    case 2:
        z[0] = std::ldexp(unit(), -static_cast<int>(rng() % 120));
        z[1] = 1 + std::ldexp(unit(), -1 - static_cast<int>(rng() % 64)) * ((rng() & 1) ? -1 : 1);
        break;
    case 3: {
        const long double t = unit() * 6.28318530717958647692L;
        const long double d = std::ldexp(unit(), -1 - static_cast<int>(rng() % 64)) * ((rng() & 1) ? -1 : 1);
        z[0] = cosl(t) * (1 + d);
        z[1] = sinl(t) * (1 + d);
        break;
    }
    default:
        z[0] = 4 * unit() * static_cast<long double>(rng() & 1);
        z[1] = 4 * unit();
    }
    for (int k = 0; k < 2; ++k)
        if (rng() & 1)
            z[k] = -z[k];
}

// A tenth with both exponents anywhere in the format's range, denormals included; the rest with
// one part's exponent anywhere and the other's within 80 binades of 0, 1024 or -1024 (where the
// scalings of the method change), or with one part within 2^-40 of 1.
void whole_range_operands(int i, long double z[2]) {
    auto anywhere = [] { return std::ldexp(unit(), static_cast<int>(rng() % 32828) - 16444); };
    auto near = [](int e) { return std::ldexp(unit(), e + static_cast<int>(rng() % 161) - 80); };
    const int k = static_cast<int>(rng() & 1);
    switch (i % 5) {
    case 0:
        if (i % 10 == 0) {
            z[0] = anywhere();
            z[1] = anywhere();
            break;
        }
        [[fallthrough]];
    case 1:
        z[k] = anywhere();
        z[1 - k] = near(0);
        break;
    case 2:
        z[k] = anywhere();
        z[1 - k] = near(1024);
        break;
    case 3:
        z[k] = anywhere();
        z[1 - k] = near(-1024);
        break;
    default:
        z[k] = anywhere();
        z[1 - k] = 1 + std::ldexp(unit(), -40 - static_cast<int>(rng() % 25)) * ((rng() & 1) ? -1 : 1);
    }
    for (int j = 0; j < 2; ++j)
        if (rng() & 1)
            z[j] = -z[j];
}

// The real part 1/2 atan2(2x, 1 - x^2 - y^2) with the denominator exact (at the default
// precision the squares of parts within 2^+-8200, which span fewer than 33200 bits), the
// imaginary part 1/4 ln(1 + w) with w = 4y / (x^2 + (1 - y)^2), at 256 bits.
void exact(const long double z[2], mpfr_ptr re, mpfr_ptr im, mpfr_prec_t precision = 33400) {
    Mp x, y, s(precision), t(precision), u(precision);
    mpfr_set_ld(x, z[0], MPFR_RNDN);
    mpfr_set_ld(y, z[1], MPFR_RNDN);
    mpfr_sqr(s, x, MPFR_RNDN);
    mpfr_sqr(t, y, MPFR_RNDN);
    mpfr_ui_sub(u, 1, s, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    Mp x2;
    mpfr_mul_2ui(x2, x, 1, MPFR_RNDN);
    mpfr_atan2(re, x2, u, MPFR_RNDN);
    mpfr_div_2ui(re, re, 1, MPFR_RNDN);
    // The imaginary part is odd in y: taken for |y|, where w is not negative and 1 + w does not
    // cancel (for y near -1 it would, below the 512 bits of w).
    Mp d(512), w(512);
    mpfr_abs(y, y, MPFR_RNDN);
    mpfr_ui_sub(d, 1, y, MPFR_RNDN);
    mpfr_sqr(d, d, MPFR_RNDN);
    mpfr_sqr(w, x, MPFR_RNDN);
    mpfr_add(d, d, w, MPFR_RNDN);
    mpfr_mul_2ui(w, y, 2, MPFR_RNDN);
    mpfr_div(w, w, d, MPFR_RNDN);
    mpfr_log1p(im, w, MPFR_RNDN);
    mpfr_div_2ui(im, im, 2, MPFR_RNDN);
    if (std::signbit(z[1]))
        mpfr_neg(im, im, MPFR_RNDN);
}

Outcome run(long double x, long double y) {
    MathComplexQ q{};
    q.re.value = x;
    q.im.value = y;
    return call_kernel(kThreadCW, K(zar2math_kernel_ZARTRATN), &q, 32);
}

struct ComplexArctangentExtended : ::testing::Test {
    SignalRecorder recorder;
};

// Both parts of the kernel against MPFR for count operands from make, the largest errors
// printed next to catanl's and held to bound; a part below the normal range must raise
// underflow (none is required of a part within a unit of the least normal value that rounds up
// to it).
void check_parts(const char* title, int count, void (*make)(int, long double[2]), mpfr_prec_t precision,
                 double bound) {
    Worst w[2];
    for (int i = 0; i < count; ++i) {
        long double z[2];
        make(i, z);
        SignalRecorder::tokens.clear();
        Outcome o = run(z[0], z[1]);
        ASSERT_EQ(o.depth, 2) << hex(z[0]) << " " << hex(z[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact(z, re, im, precision);
        mpfr_ptr parts[2] = {re, im};
        bool normal = true, border = false;
        for (auto* p : parts) {
            normal = normal && (mpfr_zero_p(p) || mpfr_get_exp(p) > -16381);
            border = border || (mpfr_regular_p(p) && mpfr_get_exp(p) == -16381);
        }
        if (!normal) {
            if (!border || !SignalRecorder::tokens.empty()) {
                EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2061}) << hex(z[0]) << " " << hex(z[1]);
            }
            continue;
        }
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(z[0]) << " " << hex(z[1]);
        const std::complex<long double> g = std::atan(std::complex<long double>(z[0], z[1]));
        const long double lib[2] = {g.real(), g.imag()};
        for (int k = 0; k < 2; ++k)
            w[k].note(ulps(o.values[k], parts[k], 64, -16381), ulps(lib[k], parts[k], 64, -16381),
                      hex(z[0]) + (k ? " (imaginary) " : " (real) ") + hex(z[1]));
    }
    for (int k = 0; k < 2; ++k) {
        const std::string name = std::string(title) + (k ? " imaginary" : " real");
        w[k].report(name.c_str(), 'R', count);
        EXPECT_LE(w[k].ours, bound) << "at " << w[k].at;
    }
}

TEST_F(ComplexArctangentExtended, PartsWithinAFewUnits) {
    check_parts("ATN", operand_count(), operands, 33400, 1.0);
}

// Parts of any magnitude the format holds, where the squares span twice the exponent range.
TEST_F(ComplexArctangentExtended, PartsOfEveryMagnitude) {
    check_parts("ATN (every magnitude)", operand_count() / 10, whole_range_operands, 66200, 1.0);
}

TEST_F(ComplexArctangentExtended, SpecialOperands) {
    const long double kP = 1.57079632679489661926L;
    const Slot inf = ext_bits(0x8000000000000000ull, 0x7FFF), minus_inf = ext_bits(0x8000000000000000ull, 0xFFFF);
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    const Slot zero = slot(0.0L), minus_zero = slot(-0.0L);
    struct Case {
        const char* what;
        Args args;
        int message;
        long double re, im;   // with no message: the parts for an infinite x, else their signs
    } const cases[] = {
        {"(NaN, 1)", two(nan, slot(1.0L)), 2073, 0, 0},
        {"(unnormal, inf)", two(unnormal, inf), 2073, 0, 0},
        {"(1, NaN)", two(slot(1.0L), nan), 2074, 0, 0},
        {"(inf, unnormal)", two(inf, unnormal), 2074, 0, 0},
        {"(NaN, NaN)", two(nan, nan), 2075, 0, 0},
        {"(1, inf)", two(slot(1.0L), inf), 2030, 0, 0},
        {"(inf, 1)", two(inf, slot(1.0L)), 2030, 0, 0},
        {"(inf, -0)", two(inf, minus_zero), 2030, 0, 0},
        {"(inf, -inf)", two(inf, minus_inf), 2030, 0, 0},
        {"(inf, +0)", two(inf, zero), 0, kP, 0.0L},
        {"(-inf, +0)", two(minus_inf, zero), 0, -kP, 0.0L},
        {"(0, 1) divides by zero", two(zero, slot(1.0L)), 2018, 0, 0},
        {"(-0, -1) divides by zero", two(minus_zero, slot(-1.0L)), 2018, 0, 0},
        {"(0, 0)", two(zero, zero), 0, 0.0L, 0.0L},
        {"(-0, -0)", two(minus_zero, minus_zero), 0, -0.0L, -0.0L},
        {"(0, 0.5)", two(zero, slot(0.5L)), 0, 0.0L, 0.549306144334054845697622618461262852L},
        {"(0, 2)", two(zero, slot(2.0L)), 0, kP, 0.549306144334054845697622618461262852L},
        {"(-0, -2)", two(minus_zero, slot(-2.0L)), 0, -kP, -0.549306144334054845697622618461262852L},
        {"(0, 100)", two(zero, slot(100.0L)), 0, kP, 0.0100003333533347620158210457580060L},
        {"(1, 0)", two(slot(1.0L), zero), 0, 0.785398163397448309615660845819875721L, 0.0L},
        {"(2^-16440, 0.5)", two(slot(0x1p-16440L), slot(0.5L)), 2061, 0, 0},   // the real part underflows
        {"(2^-16440, 2)", two(slot(0x1p-16440L), slot(2.0L)), 0, kP, 0.549306144334054845697622618461262852L},
        {"(2^16000, 2^-16000)", two(slot(0x1p16000L), slot(0x1p-16000L)), 2061, 0, 0},
        {"(1, 2^16000)", two(slot(1.0L), slot(0x1p16000L)), 0, kP, 0x1p-16000L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRATN), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(o.depth, 2);   // the result, or the condition's fix-up: both parts
        if (c.message)
            continue;
        long double z[2];
        std::memcpy(&z[0], c.args.bytes, 10);
        std::memcpy(&z[1], c.args.bytes + 16, 10);
        Mp exact_parts[2];
        if (!std::isinf(z[0]))
            exact(z, exact_parts[0], exact_parts[1]);
        const long double want[2] = {c.re, c.im};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(std::signbit(o.values[k]), std::signbit(want[k])) << k;
            if (std::isinf(z[0]))
                EXPECT_EQ(o.values[k], want[k]) << k;
            else
                EXPECT_LE(ulps(o.values[k], exact_parts[k], 64, -16381), 1.0) << k << " " << hex(o.values[k]);
        }
    }
}

// Operands at the seams of the methods, each held to the same bound as the random ones.
TEST_F(ComplexArctangentExtended, SeamsOfTheMethods) {
    const long double cases[][2] = {
        {0x1p-128L, 0.75L},           {0x1.fffffffffffffffep-129L, 0.75L}, {0x1p-129L, 1.5L},
        {0x1p-129L, 1 + 0x1p-63L},    {0x1p-129L, 1 - 0x1p-64L},            {0x1p-100L, 0x1p68L},
        {0x1p-100L, 0x1p-33L},        {0x1p-100L, 1 - 0x1p-40L},            {3, 0x1p39L},
        {0x1p40L, 1},                 {0x1p39L, 0x1p39L},                   {1, 0.267949192431122706472553658494127633L},
        {0.5L, 0.5L},                 {0.001L, 0.9999L},                    {1e-3000L, 1 + 0x1p-63L},
        {0.7L, 0.7L},                 {0.6L, 0.8L},                         {1e-30L, 3.7320508075688772935L},
        {1, 0x1p16380L},              {0x1p-16382L, 0x1p-16382L},           {0x1p8000L, 0x1p8000L},
        // The imaginary part's far and near cases, (Y - 33)^2 + X^2 = 1088, and w = 2^-126.
        {0, 65.9848450049413L},       {0, 65.9848450049414L},               {0, 0.0151549950586L},
        {0, 0.0151549950587L},        {20, 60},                             {10, 60},
        {0, 0x1p-128L},               {0, 0x1p-127L},                       {0x1p-41L, 0x1p-1100L},
        {0x1p-40L, 0x1p-1100L},       {3, 0x1p-1100L},
        // The scalings at 2^1024 and 2^-1024, and the exponent distance of 40 beyond 2^1024.
        {0x1p1024L, 3},               {3, 0x1p1024L},                       {0x1.fffffffffffffffep1023L, 3},
        {0x1p1023L, 0x1p1024L},       {0x1p1024L, 0x1p984L},                {0x1p1024L, 0x1p983L},
        {0x1p984L, 0x1p1024L},        {0x1p983L, 0x1p1024L},                {1, 0x1p1024L},
        {0x1p-1025L, 0x1p-1025L},     {0x1p-1024L, 0x1p-1025L},             {0x1p-1024L, 0.5L},
        {0x1p-1025L, 0.5L},           {0x1p-1025L, 1 - 0x1p-64L},           {0x1p-1025L, 0x1p-41L},
        {0x1p-1025L, 1},              {0x1p-1024L, 1},                      {0x1p-16445L, 1},
        {0x1p-16400L, 1},             {0x1p-1025L, 0x1p-1000L},
        // The real part's P from 2^66 on, and its quotient at the seams of the arctangent.
        {0x1p66L, 0.5L},              {0x1.fffffffffffffffep65L, 0.5L},     {0.5L, 0x1p66L},
        {0.5L, 0x1.fffffffffffffffep65L}, {0.414213562373095048802L, 0},    {0.0311983, 0},
        {0.0311982, 0},               {0.9395, 0},                          {1 - 0x1p-64L, 0},
        {1 + 0x1p-63L, 0},            {1 - 0x1p-64L, 0x1p-40L},             {0.6L, 0.8L},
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
        }
    }
}

TEST_F(ComplexArctangentExtended, EntryAndService) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRATN), {0.0L, 2.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 1.57079632679489661926L);
    EXPECT_EQ(o.values[1], 0.549306144334054845697622618461262852L);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexQ z{}, r{};
    z.im.value = -1;
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRATN(&z, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2018);
    EXPECT_EQ(r.re.value, 42);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    z.re.value = 1;
    z.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRATN(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, 0.785398163397448309615660845819875721L);
    EXPECT_EQ(r.im.value, 0);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
