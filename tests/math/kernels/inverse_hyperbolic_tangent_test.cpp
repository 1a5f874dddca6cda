// Inverse hyperbolic tangent kernels against GNU MPFR: random operands over (-1, 1), crowded
// toward 0 and toward ±1 where the series and the logarithm take over, the largest error in units
// of the last place printed per kernel next to glibc's atanhf, atanh and atanhl for the same
// operands, and held to it; the special operands with the conditions they raise, and the entries
// and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

// All random operands come from this one generator with a fixed seed. A full run repeats exactly,
// but a test run by itself gets other operands than after the tests before it.
std::mt19937_64 rng(20261229);

// The 64-bit significand of the x87 format holds each random integer exactly, so the result lies
// in [0, 1) and is at most 1 - 2^-64.
long double unit() { return static_cast<long double>(rng()) * 0x1p-64L; }

// A third anywhere in (-1, 1), a third of every magnitude down to the format's denormals, a
// third within 2^-1 to 2^-60 of ±1.
template <class F>
F operand(int i, int min_exp) {
    long double x;
    switch (i % 3) {
    case 0:
        x = unit();
        break;
    case 1:
        // The factor runs from 0.5 up to 1 and the exponent from 0 down to min_exp + 1. With
        // min_exp = -149 the smallest magnitude is 0.5 * 2^-148 = 2^-149, the smallest float
        // denormal.
        x = std::ldexp(0.5L + unit() / 2, -static_cast<int>(rng() % static_cast<uint64_t>(-min_exp)));
        break;
    default:
        // The distance from 1 is between about 2^-61 and 2^-1, with every power of two equally
        // likely, so operands crowd toward the pole instead of spreading evenly.
        x = 1 - std::ldexp(0.5L + unit() / 2, -1 - static_cast<int>(rng() % 60));
    }
    F f = static_cast<F>(x);
    // Narrowing can round up to 1: a float operand less than 2^-25 away from 1 becomes 1.0f. That
    // is the pole, which raises a condition and belongs to the special table, so 0.5 takes its
    // place.
    if (!(f < 1))
        f = static_cast<F>(0.5);
    return (rng() & 1) ? -f : f;
}

// The volatile pointers must be loaded at each call, which keeps the compiler from folding the
// call or replacing it with its own builtin: the library's function is what gets measured.
float (*volatile glibc_atanhf)(float) = atanhf;
double (*volatile glibc_atanh)(double) = atanh;
long double (*volatile glibc_atanhl)(long double) = atanhl;

template <class F>
void measure(void (*kernel)(), int min_exp) {
    using Fm = Format<F>;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        const F x = operand<F>(i, min_exp);
        const Slot s = slot(x);
        // Denormal results underflow in the range probe of the short and long kernels: those
        // operands are the special table's.
        const uint16_t cw = std::fabs(x) < std::numeric_limits<F>::min() ? kMaskedCW : kThreadCW;
        // The control word chosen above is used for the call and compared afterwards, so a kernel
        // that changes it and doesn't restore it fails here.
        Outcome o = call_kernel(cw, K(kernel), s.bytes, s.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_EQ(o.control_after, cw);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        Mp in, exact;
        // MPFR gets x after its rounding to F, the same value that the kernel and glibc get. The
        // error therefore holds none of the rounding of the operand itself.
        set_mp(in, x);
        mpfr_atanh(exact, in, MPFR_RNDN);
        // The kernel leaves its result in an x87 register with 64 bits of precision. It is rounded
        // to F first, so that it is judged in the same format as the library's result.
        const F got = static_cast<F>(o.values[0]);
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_atanhf(x);
        else if constexpr (sizeof(F) == 8)
            lib = glibc_atanh(x);
        else
            lib = glibc_atanhl(x);
        // Both errors are noted with the operand in hex, so that a failure can be repeated from
        // the printed text alone.
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report("ATH", Fm::letter, operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct InverseHyperbolicTangent : ::testing::Test {
    SignalRecorder recorder;
};

// -149 and -1074 are the exponents of the smallest denormals of float and double, so the random
// magnitudes go down to them. Operands below the smallest normal number run under kMaskedCW.
TEST_F(InverseHyperbolicTangent, ShortWithinGlibc) { measure<float>(zar2math_kernel_ZARTSATH, -149); }
TEST_F(InverseHyperbolicTangent, LongWithinGlibc) { measure<double>(zar2math_kernel_ZARTDATH, -1074); }
// The extended kernel refuses denormal operands (ZAR2058): the random ones are normal.
TEST_F(InverseHyperbolicTangent, ExtendedWithinGlibc) { measure<long double>(zar2math_kernel_ZARTQATH, -16381); }

// The extended kernel in each of its ranges, the table's 46 intervals at both ends: within one
// unit of the last place of MPFR's value.
TEST_F(InverseHyperbolicTangent, ExtendedRangesAndTableIntervals) {
    // Range limits are taken with a neighbour on one side, such as 0.25 and the next value above
    // it, so that both branches at a limit are used. nextafterl(1.0L, 0) is 1 - 2^-64, the largest
    // operand below the pole.
    std::vector<long double> xs = {0x1p-33L, 0x1p-32L, 0.1L, 0.25L, nextafterl(0.25L, 1), 0.96875L,
                                   nextafterl(0.96875L, 0), nextafterl(1.0L, 0), 0.5L, 0.3L};
    // 46 intervals of 1/64 have 47 edges, hence <=: the last one is 0.25 + 46/64 = 0.96875.
    // Division by 64 is exact, so each edge is hit precisely, and the value just below it belongs
    // to the interval before.
    for (int i = 0; i <= 46; ++i) {
        const long double edge = 0.25L + i / 64.0L;
        xs.push_back(edge);
        xs.push_back(nextafterl(edge, 0));
    }
    double worst = 0;
    for (long double x : xs) {
        for (long double v : {x, -x}) {
            const Slot s = slot(v);
            Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQATH), s.bytes, 16);
            ASSERT_EQ(o.depth, 1);
            Mp in, exact;
            set_mp(in, v);
            mpfr_atanh(exact, in, MPFR_RNDN);
            // 64 bits and -16381 describe the extended format in MPFR's convention, with the
            // significand in [0.5, 1): the smallest normal number 2^-16382 is 0.5 * 2^-16381.
            const double e = ulps(o.values[0], exact, 64, -16381);
            // EXPECT lets the loop go on after a miss, so that all edges are reported and the
            // largest error is still printed.
            EXPECT_LE(e, 1.0) << hex(v);
            worst = std::max(worst, e);
        }
    }
    std::printf("QATH at the range and interval edges: largest error %.4f ulp\n", worst);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// At the pole, message 2095 comes together with an infinite result of the operand's sign, while
// for the other conditions any value is accepted. Under kMaskedCW the invalid operands give a NaN
// and no message. For 2^-40 the result is the operand itself: the next term of the series, x^3/3,
// is about 2^-81 of it and far below the 64 bits kept.
const Special kSpecials[] = {
    {"S +0", zar2math_kernel_ZARTSATH, one(slot(0.0f)), kThreadCW, 0, -1, Want::kValue, 0.0L},
    {"S -0", zar2math_kernel_ZARTSATH, one(slot(-0.0f)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"S 1", zar2math_kernel_ZARTSATH, one(slot(1.0f)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"S -1", zar2math_kernel_ZARTSATH, one(slot(-1.0f)), kThreadCW, 2095, -1, Want::kValue, -INFINITY},
    {"S 1.5", zar2math_kernel_ZARTSATH, one(slot(1.5f)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"S -inf", zar2math_kernel_ZARTSATH, one(s_bits(0xFF800000)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"S 1.5 masked", zar2math_kernel_ZARTSATH, one(slot(1.5f)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"S NaN", zar2math_kernel_ZARTSATH, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"S NaN masked", zar2math_kernel_ZARTSATH, one(s_bits(0x7FC00000)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"S denormal underflows", zar2math_kernel_ZARTSATH, one(s_bits(0x00000005)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"S denormal masked", zar2math_kernel_ZARTSATH, one(s_bits(0x00000005)), kMaskedCW, 0, -1, Want::kValue, 0x5p-149L},
    {"D 1", zar2math_kernel_ZARTDATH, one(slot(1.0)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"D -1", zar2math_kernel_ZARTDATH, one(slot(-1.0)), kThreadCW, 2095, -1, Want::kValue, -INFINITY},
    {"D next above 1", zar2math_kernel_ZARTDATH, one(d_bits(0x3FF0000000000001ull)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"D +inf", zar2math_kernel_ZARTDATH, one(d_bits(0x7FF0000000000000ull)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"D NaN 7FF0...1", zar2math_kernel_ZARTDATH, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D denormal underflows", zar2math_kernel_ZARTDATH, one(d_bits(1)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"D -0", zar2math_kernel_ZARTDATH, one(slot(-0.0)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q 2^-40", zar2math_kernel_ZARTQATH, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
    {"Q -2^-40", zar2math_kernel_ZARTQATH, one(slot(-0x1p-40L)), kThreadCW, 0, -1, Want::kValue, -0x1p-40L},
    {"Q -0", zar2math_kernel_ZARTQATH, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q denormal", zar2math_kernel_ZARTQATH, one(ext_bits(1, 0)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q denormal, high bits", zar2math_kernel_ZARTQATH, one(ext_bits(0x4000000000000000ull, 0x8000)), kThreadCW,
     2058, -1, Want::kAny, 0},
    {"Q 1", zar2math_kernel_ZARTQATH, one(slot(1.0L)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"Q -1", zar2math_kernel_ZARTQATH, one(slot(-1.0L)), kThreadCW, 2095, -1, Want::kValue, -INFINITY},
    {"Q 1.5", zar2math_kernel_ZARTQATH, one(slot(1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"Q next above 1", zar2math_kernel_ZARTQATH, one(slot(nextafterl(1.0L, 2))), kThreadCW, 2016, -1, Want::kAny, 0},
    {"Q -inf", zar2math_kernel_ZARTQATH, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 2016, -1,
     Want::kAny, 0},
    {"Q quiet NaN", zar2math_kernel_ZARTQATH, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"Q NaN masked", zar2math_kernel_ZARTQATH, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kMaskedCW, 0, 0x01,
     Want::kNaN, 0},
};

TEST_F(InverseHyperbolicTangent, SpecialOperands) {
    for (const Special& c : kSpecials)
        run_special(c);
    // 0.001 by the series, 0.5 (0.5493061) and 0.96875 by the logarithm, 0.3 from the table's
    // row 3: the short and long results correctly rounded, the extended within one unit.
    for (long double x : {0.001L, 0.5L, 0.3L, 0.96875L}) {
        Mp in, exact;
        // 0.001 and 0.3 have no exact binary form, so each format gets its own operand and its own
        // MPFR value; the value for x would not be the right answer for s or d.
        const float s = static_cast<float>(x);
        const double d = static_cast<double>(x);
        set_mp(in, s);
        mpfr_atanh(exact, in, MPFR_RNDN);
        // Equality with MPFR's value rounded to nearest demands the correctly rounded result,
        // stricter than the limit of one unit used for the extended kernel.
        EXPECT_EQ(static_cast<float>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTSATH), &s, 4).values[0]),
                  mpfr_get_flt(exact, MPFR_RNDN));
        set_mp(in, d);
        mpfr_atanh(exact, in, MPFR_RNDN);
        EXPECT_EQ(static_cast<double>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDATH), &d, 8).values[0]),
                  mpfr_get_d(exact, MPFR_RNDN));
        const Slot q = slot(x);
        set_mp(in, x);
        mpfr_atanh(exact, in, MPFR_RNDN);
        EXPECT_LE(ulps(call_kernel(kThreadCW, K(zar2math_kernel_ZARTQATH), q.bytes, 16).values[0], exact, 64, -16381),
                  1.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Complex single and double: each part's error in units of its own last place against MPFR's
// (1/4)·log1p(4a/((1 - a)² + b²)) and (1/2)·atan2(2b, (1 - a)(1 + a) - b²) at 256 bits, next to
// glibc's catanhf and catanh. Operands: a third in the unit square, a third with a near ±1 and
// b small (where 1 - a² - b² cancels), a third of any magnitude from 2^-30 to 2^30.

extern "C" __complex__ float catanhf(__complex__ float);
// Both functions are declared by hand with GNU's __complex__ types, and extern "C" makes the names
// link to the C library's functions. The volatile pointers below serve the same purpose as those
// for the real functions.
extern "C" __complex__ double catanh(__complex__ double);
__complex__ float (*volatile glibc_catanhf)(__complex__ float) = catanhf;
__complex__ double (*volatile glibc_catanh)(__complex__ double) = catanh;

long double signed_unit() { return (rng() & 1) ? -unit() : unit(); }

template <class F>
void complex_operand(int i, F ab[2]) {
    long double a, b;
    switch (i % 3) {
    case 0:
        a = signed_unit();
        b = signed_unit();
        break;
    case 1:
        // a is 1 minus a random fraction scaled by 2^0 to 2^-29, with a random sign, and b is
        // scaled likewise on its own. This brings the point close to the pole from many
        // directions.
        a = ((rng() & 1) ? -1 : 1) * (1 - std::ldexp(unit(), -static_cast<int>(rng() % 30)));
        b = std::ldexp(signed_unit(), -static_cast<int>(rng() % 30));
        break;
    default:
        // The cast to int comes before the subtraction, so the exponent really runs from -30 to
        // 29; in unsigned arithmetic a remainder below 30 would wrap around.
        a = std::ldexp(signed_unit(), static_cast<int>(rng() % 60) - 30);
        b = std::ldexp(signed_unit(), static_cast<int>(rng() % 60) - 30);
    }
    ab[0] = static_cast<F>(a);
    ab[1] = static_cast<F>(b);
    // Narrowing can turn a into exactly ±1, and with b = 0 that is the pole, where the exact
    // formula divides by 0. Moving b to 0.5 keeps the operand finite and measurable.
    if (std::fabs(ab[0]) == 1 && ab[1] == 0)
        ab[1] = static_cast<F>(0.5);
}

// The real part uses ((1 + a)² + b²) / ((1 - a)² + b²) = 1 + 4a / ((1 - a)² + b²), so log1p keeps
// its digits for a small a. With a = 0.5 and b = 0 the quotient is 8, and ln(9)/4 = 0.549306. re
// and im must not be the same variables as a and b: re is written before a is read again.
void exact_catanh(mpfr_ptr re, mpfr_ptr im, mpfr_ptr a, mpfr_ptr b) {
    Mp t, u, v;
    mpfr_ui_sub(t, 1, a, MPFR_RNDN);
    mpfr_sqr(t, t, MPFR_RNDN);
    mpfr_sqr(u, b, MPFR_RNDN);
    mpfr_add(t, t, u, MPFR_RNDN);          // (1 - a)² + b²
    mpfr_mul_2ui(v, a, 2, MPFR_RNDN);
    mpfr_div(v, v, t, MPFR_RNDN);
    mpfr_log1p(re, v, MPFR_RNDN);
    mpfr_div_2ui(re, re, 2, MPFR_RNDN);
    // t was overwritten by the denominator, so 1 - a is formed anew; u still holds b² and is used
    // again below.
    mpfr_ui_sub(t, 1, a, MPFR_RNDN);
    mpfr_add_ui(v, a, 1, MPFR_RNDN);
    mpfr_mul(t, t, v, MPFR_RNDN);
    mpfr_sub(t, t, u, MPFR_RNDN);          // (1 - a)(1 + a) - b²
    mpfr_mul_2ui(v, b, 1, MPFR_RNDN);
    // atan2 keeps the quadrant when the denominator is negative. For (2, 0) it is atan2(0, -3) =
    // π, halved to π/2, where the arctangent of the quotient would give 0.
    mpfr_atan2(im, v, t, MPFR_RNDN);
    mpfr_div_2ui(im, im, 1, MPFR_RNDN);
}

template <class F>
void measure_complex(void (*kernel)()) {
    using Fm = Format<F>;
    Worst re_w, im_w;
    for (int i = 0; i < operand_count(); ++i) {
        F ab[2];
        complex_operand(i, ab);
        Outcome o = call_kernel(kThreadCW, K(kernel), ab, sizeof ab);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        // The tokens must be cleared before going on; otherwise every later operand would find the
        // list filled and be skipped too.
        if (!SignalRecorder::tokens.empty()) {   // a part underflowed: not measured
            SignalRecorder::tokens.clear();
            continue;
        }
        Mp a, b, re, im;
        set_mp(a, ab[0]);
        set_mp(b, ab[1]);
        exact_catanh(re, im, a, b);
        F lib[2];
        if constexpr (sizeof(F) == 4) {
            __complex__ float z;
            // The parts are set directly rather than through a sum with an imaginary unit, so that
            // no arithmetic touches them and a zero keeps its sign.
            __real__ z = ab[0];
            __imag__ z = ab[1];
            z = glibc_catanhf(z);
            lib[0] = __real__ z;
            lib[1] = __imag__ z;
        } else {
            __complex__ double z;
            __real__ z = ab[0];
            __imag__ z = ab[1];
            z = glibc_catanh(z);
            lib[0] = __real__ z;
            lib[1] = __imag__ z;
        }
        const std::string at = hex(ab[0]) + " " + hex(ab[1]);
        // values[0] is the real part and values[1] the imaginary part. Each is measured against
        // its own exact value, so a tiny part can't hide its error behind a large one.
        re_w.note(ulps(static_cast<F>(o.values[0]), re, Fm::p, Fm::emin), ulps(lib[0], re, Fm::p, Fm::emin), at);
        im_w.note(ulps(static_cast<F>(o.values[1]), im, Fm::p, Fm::emin), ulps(lib[1], im, Fm::p, Fm::emin), at);
    }
    const char letter = sizeof(F) == 4 ? 'T' : 'E';
    const double re_bound = re_w.report("ATH real part", letter, operand_count());
    const double im_bound = im_w.report("ATH imaginary part", letter, operand_count());
    // The bound never falls below one unit of the last place: with a reported bound of 0.8 an
    // error of 0.9 passes, with 1.5 the limit is 1.5.
    EXPECT_LE(re_w.ours, std::max(re_bound, 1.0)) << "at " << re_w.at;
    EXPECT_LE(im_w.ours, std::max(im_bound, 1.0)) << "at " << im_w.at;
}

TEST_F(InverseHyperbolicTangent, ComplexShortWithinGlibc) { measure_complex<float>(zar2math_kernel_ZARTTATH); }
TEST_F(InverseHyperbolicTangent, ComplexLongWithinGlibc) { measure_complex<double>(zar2math_kernel_ZARTEATH); }

// The complex edge cases: a = ±1 with b = 0 (ZAR2095 with the infinite real part and b), an
// infinite b (ZAR2031), an infinite a (invalid operation, told as ZAR2031), NaN parts, (2, 0)
// with the imaginary part π/2, and E's exact denominator near a = 1.
TEST_F(InverseHyperbolicTangent, ComplexEdgeCases) {
    // The operands are kept as long double and narrowed for the kernel under test. The values in
    // the table survive this unchanged, including infinities, NaNs and the sign of a zero.
    struct Case {
        const char* what;
        void (*kernel)();
        long double a, b;
        int message;
    };
    const Case cases[] = {
        {"T (-1, 0)", zar2math_kernel_ZARTTATH, -1, 0, 2095},
        {"T (1, -0)", zar2math_kernel_ZARTTATH, 1, -0.0L, 2095},
        {"E (-1, 0)", zar2math_kernel_ZARTEATH, -1, 0, 2095},
        {"E (1, -0)", zar2math_kernel_ZARTEATH, 1, -0.0L, 2095},
        {"T (0.5, inf)", zar2math_kernel_ZARTTATH, 0.5L, INFINITY, 2031},
        {"E (1, -inf)", zar2math_kernel_ZARTEATH, 1, -INFINITY, 2031},
        {"T (inf, 1)", zar2math_kernel_ZARTTATH, INFINITY, 1, 2031},
        {"E (-inf, 0)", zar2math_kernel_ZARTEATH, -INFINITY, 0, 2031},
        {"T (NaN, 1)", zar2math_kernel_ZARTTATH, NAN, 1, 2073},
        {"E (1, NaN)", zar2math_kernel_ZARTEATH, 1, NAN, 2074},
        {"E (NaN, NaN)", zar2math_kernel_ZARTEATH, NAN, NAN, 2075},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o;
        // The kernel's address decides the operand format: two floats for ZARTTATH, two doubles
        // otherwise. A new row with another kernel would take the double branch.
        if (c.kernel == zar2math_kernel_ZARTTATH) {
            const float ab[2] = {static_cast<float>(c.a), static_cast<float>(c.b)};
            o = call_kernel(kThreadCW, K(c.kernel), ab, sizeof ab);
        } else {
            const double ab[2] = {static_cast<double>(c.a), static_cast<double>(c.b)};
            o = call_kernel(kThreadCW, K(c.kernel), ab, sizeof ab);
        }
        ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{c.message});
        // Two values must be on the x87 stack even after a condition.
        EXPECT_EQ(o.depth, 2);
        if (c.message == 2095) {
            // At the pole the real part takes the sign of a, and the imaginary part is b itself.
            // Because -0 == +0, the sign bit has to be compared separately: (1, -0) must give -0.
            EXPECT_TRUE(std::isinf(o.values[0]) && std::signbit(o.values[0]) == std::signbit(c.a));
            EXPECT_TRUE(o.values[1] == 0 && std::signbit(o.values[1]) == std::signbit(c.b));
        }
    }
    // The last row left its token behind. From here on no condition is expected, which the check
    // at the end of the test covers for the remaining calls.
    SignalRecorder::tokens.clear();
    const float two[2] = {2, 0};
    Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTTATH), two, sizeof two);
    // The real part at (2, 0) is ln(9/1)/4, the same number as atanh(0.5).
    EXPECT_EQ(static_cast<float>(o.values[0]), static_cast<float>(0.549306144334054845697622618L));
    EXPECT_EQ(static_cast<float>(o.values[1]), static_cast<float>(M_PI / 2));
    const double near_one[2] = {0.9999999, 1.0e-5};
    o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTEATH), near_one, sizeof near_one);
    Mp a, b, re, im;
    set_mp(a, near_one[0]);
    set_mp(b, near_one[1]);
    exact_catanh(re, im, a, b);
    // An error of at most half a unit means that the result is the double nearest to the exact
    // value; the exact operands are read back from the array, so the rounding of 0.9999999 plays
    // no part.
    EXPECT_LE(ulps(static_cast<double>(o.values[0]), re, 53, -1021), 0.5);
    EXPECT_LE(ulps(static_cast<double>(o.values[1]), im, 53, -1021), 0.5);
    // 1 - a² - b² cancels to nothing but its rounding errors: a = 1 - 2^-20, b² = 2^-19 - 2^-40.
    const double cancel[2] = {1 - 0x1p-20, std::sqrt(0x1p-19 - 0x1p-40)};
    o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTEATH), cancel, sizeof cancel);
    set_mp(a, cancel[0]);
    set_mp(b, cancel[1]);
    exact_catanh(re, im, a, b);
    // With the denominator near 0 the angle is close to π/2 and the imaginary part close to π/4.
    // Just this part is checked here, since it is the one that uses the cancelling difference.
    EXPECT_LE(ulps(static_cast<double>(o.values[1]), im, 53, -1021), 0.5);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// The register forms and the services: a result, ZAR2095 with its infinity, and a refusal in the
// feedback code with an empty x87 stack.
TEST_F(InverseHyperbolicTangent, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDATH), {0.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    // The result is narrowed to double before the comparison, as atanh returns no more than that.
    EXPECT_EQ(static_cast<double>(o.values[0]), atanh(0.5));
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTQATH), {-0.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -0.549306144334054845697622618461262852L);
    o = call_register_form(kThreadCW, K(_ZARTSATH), {0.25L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), atanhf(0.25f));

    ConditionToken fc;
    double x = 2, r = 42;
    load_control_word(kThreadCW);
    ZARSDATH(&x, &fc, &r);
    uint16_t sw;
    // fxam classifies the top of the x87 stack and fnstsw stores the status word. This has to come
    // straight after the service, before other code can use the stack.
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2016);
    // The mask selects C3 (0x4000), C2 (0x0400) and C0 (0x0100); C3 and C0 set with C2 clear is
    // the code for an empty register.
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    // A refused operand stores no result, so r keeps its start value.
    EXPECT_EQ(r, 42);
    float one = 1, rs = 0;
    load_control_word(kThreadCW);
    ZARSSATH(&one, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);
    // Unlike the refusal above, the pole stores its infinity and reports 2095 in the feedback code
    // as well.
    EXPECT_TRUE(std::isinf(rs) && rs > 0);
    long double q = 0.75L, rq = 0;
    load_control_word(kThreadCW);
    ZARSQATH(&q, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    // The expected value is ln(7)/2, as (1 + 0.75) / (1 - 0.75) = 7.
    EXPECT_EQ(rq, 0.972955074527656652552676371721589865L);
    q = 3;
    load_control_word(kThreadCW);
    ZARSQATH(&q, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2016);

    // Complex: the register form with the real part on top, the services with both parts.
    o = call_register_form(kThreadCW, K(_ZARTEATH), {2.0L, 0.0L}, 16);
    ASSERT_EQ(o.depth, 2);
    EXPECT_LE(std::fabs(o.values[0] - 0.549306144334054845697622618L), 0x1p-54L);   // within 1 ulp
    EXPECT_EQ(static_cast<double>(o.values[1]), M_PI / 2);
    MathComplexS z{0.5f, INFINITY}, rz{42, 42};
    load_control_word(kThreadCW);
    ZARSTATH(&z, &fc, &rz);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2031);
    // The refusal for an infinite b leaves the caller's result as it was, so 42 is still there.
    EXPECT_EQ(rz.re, 42);
    MathComplexD zd{0, 1}, rzd{};
    load_control_word(kThreadCW);
    ZARSEATH(&zd, &fc, &rzd);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    // For (0, 1) the quotient 4a / ((1 - a)² + b²) is 0, so the real part is exactly 0. The
    // imaginary part is atan2(2, 0)/2 = π/4.
    EXPECT_EQ(rzd.re, 0);
    EXPECT_EQ(rzd.im, M_PI / 4);
    // The services put their conditions into the feedback code, so the recorder must still be
    // empty after all these calls, the refused ones included.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
