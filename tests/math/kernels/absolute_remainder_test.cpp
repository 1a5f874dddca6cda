// Absolute value, remainder, truncation and imaginary-part kernels: the special operands and the
// conditions they raise; random operands against GNU MPFR with the largest error printed next to
// glibc's (fabs, fmod, trunc; hypot for the complex moduli) for the same operands; the remainder
// against fmodl on hard cases (huge quotients, denormal divisors); truncation under every
// rounding mode; the register forms and the callable services.
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "simple_cases.h"

namespace {

using namespace mathtest;

// One engine with a fixed seed feeds every random operand, so a full run repeats the same
// sequence. Each draw moves the shared state on, so running a subset of the tests, or adding a
// draw, changes the operands the later tests see.
std::mt19937_64 rng(20261227);

// GoogleTest builds a new fixture for each test, so a recorder exists while the body runs. The
// bodies read its findings through the static tokens and messages(), which is why the free
// function templates below can use them without a fixture.
struct AbsRemainder : ::testing::Test {
    SignalRecorder recorder;
};

const long double kInf = INFINITY;

// Each row names a kernel, its operand slots and either the expected value or the message number
// with the value expected beside it. An infinite operand expects 2095 together with positive
// infinity, while NaN and denormal operands expect NaN beside 2069 and 2058.
TEST_F(AbsRemainder, RealAbsoluteValue) {
    // Two rows test bit patterns that are easy to misclassify. 0xFFF0000000000001 has the high
    // word of minus infinity and is a NaN only through its lowest bit. The pseudo-denormal has a
    // zero exponent field but its integer bit set, so it is worth 2^-16382 and must come back as
    // an ordinary value, not as a denormal.
    run_cases({
        {"S ABS -3", zar2math_kernel_ZARTSABS, one(S(-3)), gives(3)},
        {"S ABS -0", zar2math_kernel_ZARTSABS, one(S(-0.0f)), gives(0.0L)},
        {"S ABS -inf", zar2math_kernel_ZARTSABS, one(S(-INFINITY)), raises(2095, kInf)},
        {"S ABS NaN", zar2math_kernel_ZARTSABS, one(s_bits(0xFFC00000)), raises(2069, NAN)},
        {"S ABS denormal", zar2math_kernel_ZARTSABS, one(S(-kSDenormal)), raises(2058, NAN)},
        {"S ABS least normal", zar2math_kernel_ZARTSABS, one(S(-FLT_MIN)), gives(FLT_MIN)},
        {"D ABS -2.5", zar2math_kernel_ZARTDABS, one(D(-2.5)), gives(2.5)},
        {"D ABS +inf", zar2math_kernel_ZARTDABS, one(D(INFINITY)), raises(2095, kInf)},
        {"D ABS NaN low word", zar2math_kernel_ZARTDABS, one(d_bits(0xFFF0000000000001ull)), raises(2069, NAN)},
        {"D ABS denormal", zar2math_kernel_ZARTDABS, one(D(-kDDenormal)), raises(2058, NAN)},
        {"D ABS max", zar2math_kernel_ZARTDABS, one(D(-DBL_MAX)), gives(DBL_MAX)},
        {"Q ABS -7", zar2math_kernel_ZARTQABS, one(Q(-7)), gives(7)},
        {"Q ABS -0", zar2math_kernel_ZARTQABS, one(Q(-0.0L)), gives(0.0L)},
        {"Q ABS -inf", zar2math_kernel_ZARTQABS, one(Q(-kInf)), raises(2095, kInf)},
        {"Q ABS NaN", zar2math_kernel_ZARTQABS, one(Q(kQNaN)), raises(2069, NAN)},
        {"Q ABS unnormal", zar2math_kernel_ZARTQABS, one(Q(kQUnnormal)), raises(2069, NAN)},
        {"Q ABS denormal", zar2math_kernel_ZARTQABS, one(Q(-kQDenormal)), raises(2058, NAN)},
        {"Q ABS pseudo-denormal", zar2math_kernel_ZARTQABS, one(ext_bits(0x8000000000000000ull, 0x8000)),
         gives(std::ldexp(1.0L, -16382))},
        {"Q ABS max", zar2math_kernel_ZARTQABS, one(Q(-kQMax)), gives(kQMax)},
    });
}

TEST_F(AbsRemainder, ComplexModulus) {
    // Scaling by a power of two leaves the significand of the root unchanged, so this one extended
    // value serves all the expected moduli of equal parts.
    const long double r2 = std::sqrt(2.0L);
    // The large and small pairs have moduli that fit although their squares do not: 2^-10000
    // squared is 2^-20000, far below the extended range. At the top, 2^16383 times 1.414 stays
    // under 2^16384 and is a result, while 1.5 times 1.414 is 2.12, which passes the limit and
    // raises 2094. A NaN outranks an infinity in the other part, and 2073 or 2074 tells which part
    // held it.
    run_cases({
        {"T ABS (3, 4)", zar2math_kernel_ZARTTABS, two(S(3), S(-4)), gives(5)},
        {"T ABS (3e38, 3e38) overflows", zar2math_kernel_ZARTTABS, two(S(3e38f), S(3e38f)), raises(2094, NAN)},
        {"T ABS (+inf, 1)", zar2math_kernel_ZARTTABS, two(S(INFINITY), S(1)), raises(2095, kInf)},
        {"T ABS (1, -inf)", zar2math_kernel_ZARTTABS, two(S(1), S(-INFINITY)), raises(2095, kInf)},
        {"T ABS (NaN, 1)", zar2math_kernel_ZARTTABS, two(s_bits(0x7FC00000), S(1)), raises(2073, NAN)},
        {"T ABS (1, NaN)", zar2math_kernel_ZARTTABS, two(S(1), s_bits(0x7FC00000)), raises(2074, NAN)},
        {"T ABS (denormal, 0) underflows", zar2math_kernel_ZARTTABS, two(S(kSDenormal), S(0)), raises(2065, NAN)},
        {"E ABS (-5, 12)", zar2math_kernel_ZARTEABS, two(D(-5), D(12)), gives(13)},
        {"E ABS (max, max) overflows", zar2math_kernel_ZARTEABS, two(D(DBL_MAX), D(DBL_MAX)), raises(2094, NAN)},
        {"E ABS (-inf, NaN)", zar2math_kernel_ZARTEABS, two(D(-INFINITY), d_bits(0x7FF8000000000000ull)),
         raises(2074, NAN)},
        {"E ABS (2^-1000, 2^-1000)", zar2math_kernel_ZARTEABS, two(D(std::ldexp(1.0, -1000)), D(std::ldexp(1.0, -1000))),
         gives(std::ldexp(std::sqrt(2.0L), -1000))},
        {"R ABS (1.5 2^16383, 1.5 2^16383)", zar2math_kernel_ZARTRABS,
         two(Q(std::ldexp(1.5L, 16383)), Q(std::ldexp(1.5L, 16383))), raises(2094, NAN)},
        {"R ABS (2^16383, 2^16383)", zar2math_kernel_ZARTRABS,
         two(Q(std::ldexp(1.0L, 16383)), Q(std::ldexp(1.0L, 16383))), gives(std::ldexp(r2, 16383))},
        {"R ABS (2^-10000, 2^-10000)", zar2math_kernel_ZARTRABS,
         two(Q(std::ldexp(1.0L, -10000)), Q(std::ldexp(1.0L, -10000))), gives(std::ldexp(r2, -10000))},
        {"R ABS (0, 0)", zar2math_kernel_ZARTRABS, two(Q(0), Q(-0.0L)), gives(0.0L)},
        {"R ABS (-0, -5)", zar2math_kernel_ZARTRABS, two(Q(-0.0L), Q(-5)), gives(5)},
        {"R ABS (3, -4)", zar2math_kernel_ZARTRABS, two(Q(3), Q(-4)), gives(5)},
        {"R ABS (+inf, NaN)", zar2math_kernel_ZARTRABS, two(Q(kInf), Q(kQNaN)), raises(2074, NAN)},
        {"R ABS (NaN, 1)", zar2math_kernel_ZARTRABS, two(Q(kQNaN), Q(1)), raises(2073, NAN)},
        {"R ABS (-inf, 1)", zar2math_kernel_ZARTRABS, two(Q(-kInf), Q(1)), raises(2095, kInf)},
        {"R ABS (denormal, denormal)", zar2math_kernel_ZARTRABS, two(Q(kQDenormal), Q(0)), raises(2065, NAN)},
        {"R ABS (2^-16000, 2^-16000)", zar2math_kernel_ZARTRABS,
         two(Q(std::ldexp(1.0L, -16000)), Q(std::ldexp(1.0L, -16000))), gives(std::ldexp(r2, -16000))},
    });
}

// The remainder takes the sign of the dividend, never of the divisor: (-7, 2) gives -1, (7, -2)
// gives 1, and an exact division of -4 gives -0. A zero divisor and an infinite dividend share
// message 2053, while an infinite divisor returns the dividend.
TEST_F(AbsRemainder, RemainderAndTruncation) {
    // The double nearest 1e30 is 1000000000000000019884624838656, which leaves 1 on division by 3,
    // so that row expects an exact answer despite a quotient far wider than a significand. A
    // denormal operand raises 2059 in MOD, but INT turns it into a zero of the same sign without a
    // condition.
    run_cases({
        {"S MOD (-7, 2)", zar2math_kernel_ZARTSMOD, two(S(-7), S(2)), gives(-1)},
        {"S MOD (7, -2)", zar2math_kernel_ZARTSMOD, two(S(7), S(-2)), gives(1)},
        {"S MOD (-4, 2)", zar2math_kernel_ZARTSMOD, two(S(-4), S(2)), gives(-0.0L)},
        {"D MOD (1e30, 3)", zar2math_kernel_ZARTDMOD, two(D(1e30), D(3)), gives(1)},
        {"D MOD (1, 0)", zar2math_kernel_ZARTDMOD, two(D(1), D(0)), raises(2053, NAN)},
        {"D MOD (inf, 1)", zar2math_kernel_ZARTDMOD, two(D(INFINITY), D(1)), raises(2053, NAN)},
        {"D MOD (5, inf)", zar2math_kernel_ZARTDMOD, two(D(5), D(INFINITY)), gives(5)},
        {"D MOD (NaN, 1)", zar2math_kernel_ZARTDMOD, two(d_bits(0x7FF8000000000000ull), D(1)), raises(2070, NAN)},
        {"D MOD (1, NaN)", zar2math_kernel_ZARTDMOD, two(D(1), d_bits(0x7FF8000000000000ull)), raises(2071, NAN)},
        {"D MOD (denormal, 1) underflows", zar2math_kernel_ZARTDMOD, two(D(kDDenormal), D(1)), raises(2059, NAN)},
        {"S MOD (denormal, 1) underflows", zar2math_kernel_ZARTSMOD, two(S(kSDenormal), S(1)), raises(2059, NAN)},
        {"Q MOD (-7, 2)", zar2math_kernel_ZARTQMOD, two(Q(-7), Q(2)), gives(-1)},
        {"Q MOD (NaN, 1)", zar2math_kernel_ZARTQMOD, two(Q(kQNaN), Q(1)), raises(2070, NAN)},
        {"Q MOD (unnormal, 1)", zar2math_kernel_ZARTQMOD, two(Q(kQUnnormal), Q(1)), raises(2070, NAN)},
        {"Q MOD (1, 0)", zar2math_kernel_ZARTQMOD, two(Q(1), Q(0)), raises(2053, NAN)},
        {"Q MOD (denormal, 1)", zar2math_kernel_ZARTQMOD, two(Q(kQDenormal), Q(1)), raises(2059, NAN)},
        {"S INT -2.7", zar2math_kernel_ZARTSINT, one(S(-2.7f)), gives(-2)},
        {"S INT -0.5", zar2math_kernel_ZARTSINT, one(S(-0.5f)), gives(-0.0L)},
        {"D INT 2^52 + 0.5", zar2math_kernel_ZARTDINT, one(D(4503599627370496.5)), gives(4503599627370496.0L)},
        {"D INT +inf", zar2math_kernel_ZARTDINT, one(D(INFINITY)), raises(2022, NAN)},
        {"D INT NaN", zar2math_kernel_ZARTDINT, one(d_bits(0x7FF4000000000000ull)), raises(2069, NAN)},
        {"D INT denormal", zar2math_kernel_ZARTDINT, one(D(-kDDenormal)), gives(-0.0L)},
        {"Q INT -inf", zar2math_kernel_ZARTQINT, one(Q(-kInf)), raises(2022, NAN)},
        {"Q INT -(1e15 + 0.75)", zar2math_kernel_ZARTQINT, one(Q(-1000000000000000.75L)),
         gives(-1000000000000000.0L)},
        {"Q INT NaN", zar2math_kernel_ZARTQINT, one(Q(kQNaN)), raises(2069, NAN)},
        {"Q INT unnormal", zar2math_kernel_ZARTQINT, one(Q(kQUnnormal)), raises(2069, NAN)},
    });
}

// The result is the second slot with its sign kept, -0 included. The first part still matters: a
// NaN there raises 2073 even when the imaginary part is good, and NaNs in both parts raise 2075.
// An infinite first part is ignored, whereas an infinite imaginary part raises 2095 with its own
// sign.
TEST_F(AbsRemainder, ImaginaryPart) {
    run_cases({
        {"T IMG (3, 4)", zar2math_kernel_ZARTTIMG, two(S(3), S(4)), gives(4)},
        {"T IMG (inf, -2)", zar2math_kernel_ZARTTIMG, two(S(INFINITY), S(-2)), gives(-2)},
        {"T IMG (NaN, 1)", zar2math_kernel_ZARTTIMG, two(s_bits(0x7FC00000), S(1)), raises(2073, NAN)},
        {"T IMG (1, NaN)", zar2math_kernel_ZARTTIMG, two(S(1), s_bits(0x7FC00000)), raises(2074, NAN)},
        {"T IMG (1, -inf)", zar2math_kernel_ZARTTIMG, two(S(1), S(-INFINITY)), raises(2095, -kInf)},
        {"T IMG (1, denormal)", zar2math_kernel_ZARTTIMG, two(S(1), S(kSDenormal)), raises(2063, NAN)},
        {"E IMG (3, -0)", zar2math_kernel_ZARTEIMG, two(D(3), D(-0.0)), gives(-0.0L)},
        {"E IMG (1, denormal)", zar2math_kernel_ZARTEIMG, two(D(1), D(kDDenormal)), raises(2063, NAN)},
        {"E IMG (1, +inf)", zar2math_kernel_ZARTEIMG, two(D(1), D(INFINITY)), raises(2095, kInf)},
        {"R IMG (3, 0)", zar2math_kernel_ZARTRIMG, two(Q(3), Q(0)), gives(0.0L)},
        {"R IMG (3, -2)", zar2math_kernel_ZARTRIMG, two(Q(3), Q(-2)), gives(-2)},
        {"R IMG (3, denormal)", zar2math_kernel_ZARTRIMG, two(Q(3), Q(kQDenormal)), raises(2063, NAN)},
        {"R IMG (NaN, 1)", zar2math_kernel_ZARTRIMG, two(Q(kQNaN), Q(1)), raises(2073, NAN)},
        {"R IMG (1, NaN)", zar2math_kernel_ZARTRIMG, two(Q(1), Q(kQNaN)), raises(2074, NAN)},
        {"R IMG (NaN, unnormal)", zar2math_kernel_ZARTRIMG, two(Q(kQNaN), Q(kQUnnormal)), raises(2075, NAN)},
        {"R IMG (inf, -inf)", zar2math_kernel_ZARTRIMG, two(Q(kInf), Q(-kInf)), raises(2095, -kInf)},
    });
}

// ---------------------------------------------------------------------------------------------
// Random operands: the error of each kernel's stored result against MPFR, and of glibc's.

using Exact1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Exact2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

int exact_abs(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t m) { return mpfr_abs(r, a, m); }
// mpfr_trunc takes no rounding mode, so the wrapper drops the third argument to fit the Exact1
// signature.
int exact_trunc(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t) { return mpfr_trunc(r, a); }

// In this group the pointers themselves are volatile, so each call has to load its target again.
// The compiler therefore cannot fold the call or replace it with inline instructions, and the
// figures compared are those of the library function.
float (*volatile glibc_fabsf)(float) = fabsf;
double (*volatile glibc_fabs)(double) = fabs;
long double (*volatile glibc_fabsl)(long double) = fabsl;
float (*volatile glibc_fmodf)(float, float) = fmodf;
double (*volatile glibc_fmod)(double, double) = fmod;
long double (*volatile glibc_fmodl)(long double, long double) = fmodl;
float (*volatile glibc_truncf)(float) = truncf;
double (*volatile glibc_trunc)(double) = trunc;
long double (*volatile glibc_truncl)(long double) = truncl;
float (*volatile glibc_hypotf)(float, float) = hypotf;
double (*volatile glibc_hypot)(double, double) = hypot;
long double (*volatile glibc_hypotl)(long double, long double) = hypotl;

// A result below its format's normal range may raise the message underflow, one beyond the
// format the message overflow; no other operand raises a condition.
template <class F, class Glibc>
void measure(const char* name, void (*kernel)(), int operands, Exact1 e1, Exact2 e2, Glibc glibc, int underflow,
             int overflow = 0) {
    // Precision and least exponent of the stored format set the size of a unit in the last place
    // for both error figures below.
    constexpr int p = Format<F>::p;
    constexpr long emin = Format<F>::emin;
    Worst worst;
    int counted = 0;
    for (int i = 0; i < operand_count(); ++i) {
        // Both operands are drawn even for a one-operand kernel, which then ignores b. The index
        // for b advances at about a quarter of the pace, so the two do not run in step: i = 8
        // gives 2 and i = 9 gives 3.
        F a = random_real<F>(rng, i), b = random_real<F>(rng, i / 4 + (i & 1));
        // e2 is set only for MOD, where a zero divisor would raise 2053, which is not one of the
        // range messages accepted below. The modulus has no e2 and keeps its zeros.
        if (e2 && b == 0)   // no zero divisor
            b = F(3);
        Args args = operands == 1 ? one(slot(a)) : two(slot(a), slot(b));
        Outcome o = call_kernel(kThreadCW, K(kernel), args.bytes, args.size);
        // A failed ASSERT returns from this function only, so the calling test still goes on to
        // measure the next width.
        ASSERT_EQ(o.depth, 1);
        // The kernel may change the rounding or masks while it works, but must hand back the
        // control word it was called with.
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp ma, mb, ex;
        set_mp(ma, a);
        set_mp(mb, b);
        // At most one of the two function pointers is set. With both null the exact value is the
        // hypotenuse, which is how the modulus tests select it.
        if (e1)
            e1(ex, ma, MPFR_RNDN);
        else if (e2)
            e2(ex, ma, mb, MPFR_RNDN);
        else
            mpfr_hypot(ex, ma, mb, MPFR_RNDN);
        // A condition is accepted only if the exact value justifies it for this format. Such an
        // operand leaves no result to measure, so it is left out of the count and of the worst
        // error.
        if (!SignalRecorder::tokens.empty()) {
            ASSERT_TRUE(range_condition<F>(ex, underflow, overflow)) << hex(a) << " " << hex(b);
            continue;
        }
        ++counted;
        // The kernel answers in an x87 register with extended precision. Storing through a
        // volatile F forces the rounding to the target width, so the error is that of the value a
        // program would keep. The glibc result is stored in the same way to make the comparison
        // fair.
        volatile F stored = static_cast<F>(o.values[0]);
        const double e = ulps(stored, ex, p, emin);
        volatile F lib = glibc(a, b);
        worst.note(e, ulps(lib, ex, p, emin), hex(a) + " " + hex(b));
    }
    // The limit is not fixed here: report returns it along with printing the line, and the
    // kernel's own worst error must not exceed it.
    const double bound = worst.report(name, Format<F>::letter, counted);
    EXPECT_LE(worst.ours, bound);
}

TEST_F(AbsRemainder, AbsoluteValueAgainstMpfrAndGlibc) {
    // The lambda captures nothing and only drops the second argument, because measure calls every
    // library function with two operands.
    measure<float>("ABS", zar2math_kernel_ZARTSABS, 1, exact_abs, nullptr,
                   [](float a, float) { return glibc_fabsf(a); }, 2058);
    measure<double>("ABS", zar2math_kernel_ZARTDABS, 1, exact_abs, nullptr,
                    [](double a, double) { return glibc_fabs(a); }, 2058);
    measure<long double>("ABS", zar2math_kernel_ZARTQABS, 1, exact_abs, nullptr,
                         [](long double a, long double) { return glibc_fabsl(a); }, 2058);
}

TEST_F(AbsRemainder, RemainderAgainstMpfrAndGlibc) {
    // A remainder is never larger than its dividend, so only an underflow message is passed and
    // overflow keeps its default of 0.
    measure<float>("MOD", zar2math_kernel_ZARTSMOD, 2, nullptr, mpfr_fmod, glibc_fmodf, 2059);
    measure<double>("MOD", zar2math_kernel_ZARTDMOD, 2, nullptr, mpfr_fmod, glibc_fmod, 2059);
    measure<long double>("MOD", zar2math_kernel_ZARTQMOD, 2, nullptr, mpfr_fmod, glibc_fmodl, 2059);
}

TEST_F(AbsRemainder, TruncationAgainstMpfrAndGlibc) {
    // A truncated value is either zero or at least 1 in magnitude, so it can neither fall into the
    // denormal range nor outgrow its operand. No range message applies, hence the 0.
    measure<float>("INT", zar2math_kernel_ZARTSINT, 1, exact_trunc, nullptr,
                   [](float a, float) { return glibc_truncf(a); }, 0);
    measure<double>("INT", zar2math_kernel_ZARTDINT, 1, exact_trunc, nullptr,
                    [](double a, double) { return glibc_trunc(a); }, 0);
    measure<long double>("INT", zar2math_kernel_ZARTQINT, 1, exact_trunc, nullptr,
                         [](long double a, long double) { return glibc_truncl(a); }, 0);
}

// The moduli are held to glibc's hypotenuse of the same width (T and E: hypotf, hypot; R: hypotl,
// within 2 units of the extended format where hypotl is worse).
TEST_F(AbsRemainder, ModulusAgainstMpfrAndGlibc) {
    // Two finite parts can have a modulus beyond the format, so these are the calls that also pass
    // an overflow message. Both exact-function pointers are null, which makes measure use
    // mpfr_hypot.
    measure<float>("ABS(T)", zar2math_kernel_ZARTTABS, 2, nullptr, nullptr, glibc_hypotf, 2065, 2094);
    measure<double>("ABS(E)", zar2math_kernel_ZARTEABS, 2, nullptr, nullptr, glibc_hypot, 2065, 2094);
    measure<long double>("ABS(R)", zar2math_kernel_ZARTRABS, 2, nullptr, nullptr, glibc_hypotl, 2065, 2094);
}

// MOD against fmodl on the cases the partial remainder loops longest on (quotients up to 2^32000)
// and on denormal divisors and dividends: the same bits.
TEST_F(AbsRemainder, RemainderMatchesFmodlOnHardCases) {
    struct Pair {
        long double x, y;
    };
    // The partial remainder instruction lowers the exponent difference by at most 63 per pass, so
    // a quotient near 2^32000 needs more than 500 passes. The pair 2^64 and 1 + 2^-63 has the
    // quotient 2^64 - 2 and leaves exactly 2^-62, so an error in any quotient bit would swamp the
    // answer.
    const Pair q_cases[] = {
        {kQMax, kQDenormal},
        {kQMax, 3},
        {-kQMax, std::ldexp(1.0L, -16382)},
        {std::ldexp(1.0L, 16000), 0.1L},
        {1e4000L, 7},
        {-1e4000L, -1e-4000L},
        {std::ldexp(1.0L, -16382), kQDenormal * 3},
        {kQDenormal * 1000, kQDenormal * 7},
        {from_bits(0xFFFFFFFFFFFFFFFFull, 0x7FFE), from_bits(0xFFFFFFFFFFFFFFFFull, 0x0001)},
        {12345.678L, std::ldexp(1.0L, -16440)},
        {std::ldexp(1.0L, 64), std::nextafter(1.0L, 2.0L)},
        {M_PIl * 1e300L, M_PIl},
    };
    for (const Pair& c : q_cases) {
        SCOPED_TRACE(hex(c.x) + " " + hex(c.y));
        const long double want = glibc_fmodl(c.x, c.y);
        // The thread's control word with underflow masked: a remainder may be denormal here.
        Outcome o = call_kernel(kUnderflowMaskedCW, K(zar2math_kernel_ZARTQMOD), two(Q(c.x), Q(c.y)).bytes, 32);
        ASSERT_EQ(o.depth, 1);
        EXPECT_TRUE(same_value(o.values[0], want)) << hex(o.values[0]) << " for " << hex(want);
    }
    const Pair d_cases[] = {
        {DBL_MAX, kDDenormal}, {DBL_MAX, 3}, {-DBL_MAX, DBL_MIN}, {1e308, 1e-308}, {1e300, 0.1},
        {DBL_MIN, kDDenormal * 3}, {kDDenormal * 1000, kDDenormal * 7}, {12345.678, 5e-324},
        {std::ldexp(1.0, 1023), std::nextafter(1.0, 2.0)},
    };
    for (const Pair& c : d_cases) {
        // The table shares the long double Pair, so the operands are narrowed first. The kernel
        // and glibc then work on the same two doubles.
        const double x = static_cast<double>(c.x), y = static_cast<double>(c.y);
        SCOPED_TRACE(hex(x) + " " + hex(y));
        const double want = glibc_fmod(x, y);
        Outcome o = call_kernel(kUnderflowMaskedCW, K(zar2math_kernel_ZARTDMOD), two(D(x), D(y)).bytes, 16);
        ASSERT_EQ(o.depth, 1);
        EXPECT_TRUE(same_value(static_cast<double>(o.values[0]), want)) << hex(o.values[0]) << " for " << hex(want);
        EXPECT_TRUE(same_value(o.values[0], want));   // exact: nothing rounded in the extended result
    }
    // One check covers both loops: with underflow masked, even denormal operands must pass without
    // a message, though the same kind of operand raises 2059 in the table of
    // RemainderAndTruncation.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// INT truncates toward zero whatever rounding mode the caller has set, and leaves that mode set.
TEST_F(AbsRemainder, TruncationUnderEveryRoundingMode) {
    // The list mixes signs, ties, a value just under 1 and one already whole. 1e18 + 0.5 keeps its
    // half in the extended format, which has four fraction bits left at that size, but loses it in
    // float and double.
    const long double values[] = {-2.7L, 2.7L, -2.5L, 0.5L, -0.5L, 1e18L + 0.5L, -3.0L, 0.999L};
    // Fractions on both sides of zero expose a kernel that rounds in the caller's mode: rounding
    // down would turn -2.7 into -3, and rounding up would turn 2.7 into 3.
    for (const RoundingMode& m : kRoundingModes) {
        for (long double v : values) {
            SCOPED_TRACE(std::string(m.name) + " " + hex(v));
            // The expected value is taken from the operand after narrowing, not from v. For 1e18 +
            // 0.5 the float is 999999984306749440, and truncating v itself would expect
            // 1000000000000000000.
            run_case({"S INT", zar2math_kernel_ZARTSINT, one(S(static_cast<float>(v))),
                      gives(std::trunc(static_cast<long double>(static_cast<float>(v)))), m.cw});
            run_case({"D INT", zar2math_kernel_ZARTDINT, one(D(static_cast<double>(v))),
                      gives(std::trunc(static_cast<long double>(static_cast<double>(v)))), m.cw});
            run_case({"Q INT", zar2math_kernel_ZARTQINT, one(Q(v)), gives(std::trunc(v)), m.cw});
        }
    }
}

// The ABS and MOD entries compute the result themselves where no condition can arise: over
// operands of every class and exponent (extended values beyond the slot format arrive as its
// infinities and zeros), each entry leaves what its kernel leaves for the operand as its slot
// holds it, condition included.
template <class F>
void entry_agrees_with_kernel(void (*entry)(), void (*kernel)(), int operands) {
    // Several of these change class when narrowed: 1e-310 is a denormal as a double but zero as a
    // float, and 1e4000 becomes infinity in both.
    const long double specials[] = {0.0L, -0.0L, 1.0L, -3.5L, kInf, -kInf, kQNaN, kQUnnormal, kQDenormal, 1e-40L, 1e-310L,
                                    1e-4000L, 1e4000L, kQMax, std::ldexp(1.0L, -100), std::ldexp(1.0L, -1000),
                                    std::ldexp(1.0L, -16300), static_cast<long double>(FLT_MAX), DBL_MAX};
    constexpr int n = std::size(specials);
    // Bytes per operand in the argument list: 4 for float and 8 for double, while a 12-byte long
    // double occupies a 16-byte slot.
    const int w = sizeof(F) == 12 ? 16 : static_cast<int>(sizeof(F));
    for (int i = 0; i < operand_count() / 4; ++i) {
        long double v[2];
        for (int k = 0; k < 2; ++k) {
            // One draw in eight takes a special value, three take a random extended value that may
            // not fit F, and the remaining four take a value that F holds exactly.
            const int pick = static_cast<int>(rng() % 8);
            v[k] = pick == 0   ? specials[rng() % n]
                   : pick < 4 ? random_real<long double>(rng, static_cast<int>(rng()))
                              : static_cast<long double>(random_real<F>(rng, static_cast<int>(rng())));
        }
        // The kernel gets these narrowed copies while the entry gets v in full precision. A float
        // entry handed 1e4000 must therefore act as if it had stored the operand and found
        // infinity.
        const F a = static_cast<F>(v[0]), b = static_cast<F>(v[1]);   // what the slots hold
        SignalRecorder::tokens.clear();
        Args args = operands == 1 ? one(slot(a)) : two(slot(a), slot(b));
        Outcome k = call_kernel(kThreadCW, K(kernel), args.bytes, args.size);
        // The messages are copied because the recorder is cleared before the entry runs. Without
        // the copy and the second clear, the two runs could not be told apart.
        const std::vector<int> km = SignalRecorder::messages();
        SignalRecorder::tokens.clear();
        Outcome e = call_register_form(kThreadCW, K(entry), std::vector<long double>(v, v + operands), operands * w);
        SCOPED_TRACE(hex(v[0]) + " " + hex(v[1]));
        // Messages are compared first, then the stack depth, then the value, so a shortcut in the
        // entry that skips a condition is reported as such and not as a wrong number.
        ASSERT_EQ(SignalRecorder::messages(), km);
        ASSERT_EQ(e.depth, k.depth);
        ASSERT_TRUE(same_value(e.values[0], k.values[0])) << hex(e.values[0]) << " for " << hex(k.values[0]);
        ASSERT_EQ(e.control_after, kThreadCW);
    }
}

TEST_F(AbsRemainder, EntriesAgreeWithTheirKernels) {
    entry_agrees_with_kernel<float>(_ZARTSABS, zar2math_kernel_ZARTSABS, 1);
    entry_agrees_with_kernel<double>(_ZARTDABS, zar2math_kernel_ZARTDABS, 1);
    entry_agrees_with_kernel<long double>(_ZARTQABS, zar2math_kernel_ZARTQABS, 1);
    // Unlike measure, this function leaves zero divisors in, so the entries must also match their
    // kernels on 2053.
    entry_agrees_with_kernel<float>(_ZARTSMOD, zar2math_kernel_ZARTSMOD, 2);
    entry_agrees_with_kernel<double>(_ZARTDMOD, zar2math_kernel_ZARTDMOD, 2);
    entry_agrees_with_kernel<long double>(_ZARTQMOD, zar2math_kernel_ZARTQMOD, 2);
}

// The entries and services: the register forms take the operand from the x87 stack; the complex
// ABS and IMG services store one real value of the part width; MOD with a zero divisor reports
// through the feedback code and leaves the result untouched.
TEST_F(AbsRemainder, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDABS), {-2.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 2.5L);
    // The parts are listed real first. The 8 bytes here are two 4-byte parts, while the same
    // figure in the call above is a single double.
    o = call_register_form(kThreadCW, K(_ZARTTABS), {3.0L, 4.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 5.0L);
    o = call_register_form(kThreadCW, K(_ZARTQMOD), {-7.0L, 2.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -1.0L);
    o = call_register_form(kThreadCW, K(_ZARTRIMG), {1.0L, -3.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -3.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    ConditionToken fc;
    // The services are called directly, without a helper that takes a control word, so the test
    // loads the thread's word itself. It must load the library's word again before the checks, so
    // that the test framework does not run under the thread's settings.
    load_control_word(kThreadCW);
    MathComplexS t{3, 4};
    // The -1 values are markers: the first must be overwritten by the modulus and the second must
    // survive.
    float parts[2] = {-1, -1};
    ZARSTABS(&t, &fc, parts);
    MathComplexQ r{};
    r.re.value = 2;
    r.im.value = -8;
    MathQSlot img[2];
    // The fill pattern makes every byte of the slot recognisable, so a store wider than the
    // 10-byte extended value shows up in the padding.
    std::memset(img, 0xA5, sizeof img);
    ZARSRIMG(&r, &fc, &img[0].value);
    double x = 7, zero = 0, rem = 42;
    // The feedback code is shared by the three calls and read only after this last one, so the
    // checks on it below concern MOD alone. The 42 in rem is there to show that a failed call
    // stores nothing.
    ZARSDMOD(&x, &zero, &fc, &rem);
    load_control_word(kLibraryCW);
    EXPECT_EQ(parts[0], 5.0f);
    EXPECT_EQ(parts[1], -1.0f);   // one value stored
    EXPECT_EQ(img[0].value, -8.0L);
    // An x87 extended value fills the first 10 bytes of its 16-byte slot, which leaves bytes 10 to
    // 15 to check.
    const unsigned char* pad = reinterpret_cast<const unsigned char*>(&img[0]) + 10;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pad[i], 0xA5) << i;   // 10 bytes written
    EXPECT_EQ(fc.value2, 2053);
    // The first insert of the message names the service that was called, not the kernel that
    // detected the zero divisor.
    EXPECT_EQ(token_inserts(fc)[0], "ZARSDMOD");
    EXPECT_EQ(rem, 42.0);
}

}  // namespace
