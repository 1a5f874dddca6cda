// Complex sine, cosine, tangent and hyperbolic tangent kernels of the single and double complex
// types against GNU MPFR by the real formulas at 512 bits:
//
//     sin(x + iy) = sin x cosh y + i cos x sinh y,   cos(x + iy) = cos x cosh y - i sin x sinh y,
//     tanh(h + ic) = (sinh h cosh h + i sin c cos c)/(sinh² h + cos² c),
//     tan(x + iy) = Im tanh(y + ix) + i Re tanh(y + ix),
//
// over random operands (circular parts below 10, next to multiples of pi/2, up to 2^31 and up to
// 2^62; hyperbolic parts tiny, below 1, across the whole range and beyond the overflow or
// underflow limit), each part's largest error in units of its own last place printed next to
// glibc's for the same operands; then the special operands with their conditions, the
// symmetries, and the entries and services.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "accuracy.h"
#include "simple_cases.h"

extern "C" {
__complex__ float csinf(__complex__ float);
__complex__ float ccosf(__complex__ float);
__complex__ float ctanf(__complex__ float);
__complex__ float ctanhf(__complex__ float);
__complex__ double csin(__complex__ double);
__complex__ double ccos(__complex__ double);
__complex__ double ctan(__complex__ double);
__complex__ double ctanh(__complex__ double);
}

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261231);

enum Fn { kSin, kCos, kTan, kTanh };
const char* const kFnName[] = {"SIN", "COS", "TAN", "TNH"};

void (*const kKernels[2][4])() = {
    {zar2math_kernel_ZARTTSIN, zar2math_kernel_ZARTTCOS, zar2math_kernel_ZARTTTAN, zar2math_kernel_ZARTTTNH},
    {zar2math_kernel_ZARTESIN, zar2math_kernel_ZARTECOS, zar2math_kernel_ZARTETAN, zar2math_kernel_ZARTETNH}};
__complex__ float (*volatile glibc_cf[4])(__complex__ float) = {csinf, ccosf, ctanf, ctanhf};
__complex__ double (*volatile glibc_cd[4])(__complex__ double) = {csin, ccos, ctan, ctanh};

double uniform(double lo, double hi) { return lo + (hi - lo) * std::ldexp(static_cast<double>(rng() >> 11), -53); }
double random_sign(double v) { return (rng() & 1) ? -v : v; }

// The exact parts of f(x + iy).
void exact_parts(Fn f, long double x, long double y, mpfr_ptr re, mpfr_ptr im) {
    Mp a(512), b(512), s(1024), c(1024), sh(1024), ch(1024), d(1024);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_set_ld(b, y, MPFR_RNDN);
    if (f == kTan)
        mpfr_swap(a, b);                         // h = y, c = x
    mpfr_sin_cos(s, c, f == kSin || f == kCos ? a : b, MPFR_RNDN);
    mpfr_sinh_cosh(sh, ch, f == kSin || f == kCos ? b : a, MPFR_RNDN);
    switch (f) {
    case kSin:
        mpfr_mul(re, s, ch, MPFR_RNDN);
        mpfr_mul(im, c, sh, MPFR_RNDN);
        break;
    case kCos:
        mpfr_mul(re, c, ch, MPFR_RNDN);
        mpfr_mul(im, s, sh, MPFR_RNDN);
        mpfr_neg(im, im, MPFR_RNDN);
        break;
    default: {
        Mp t(1024);
        mpfr_sqr(d, sh, MPFR_RNDN);
        mpfr_sqr(t, c, MPFR_RNDN);
        mpfr_add(d, d, t, MPFR_RNDN);            // sinh² h + cos² c, no cancellation
        mpfr_mul(sh, sh, ch, MPFR_RNDN);
        mpfr_mul(s, s, c, MPFR_RNDN);
        mpfr_ptr hyperbolic = f == kTanh ? re : im, circular = f == kTanh ? im : re;
        mpfr_div(hyperbolic, sh, d, MPFR_RNDN);
        mpfr_div(circular, s, d, MPFR_RNDN);
    }
    }
}

// A circular part: below 10 (the hardware pair kept), next to multiples of pi/2, tiny, up to
// 2^31 (the pieces of pi/2) and up to 2^62 (the partial remainder).
double circular_operand(int i) {
    switch (i % 6) {
    case 0:
    case 1: return uniform(-10, 10);
    case 2:
        return random_sign(static_cast<double>(rng() % 1000000) * 1.5707963267948966 +
                           std::ldexp(uniform(-1, 1), -static_cast<int>(rng() % 40)));
    case 3: return random_sign(std::exp2(uniform(-60, -1)));
    case 4: return random_sign(std::exp2(uniform(-1, 31)));
    default: return random_sign(std::exp2(uniform(31, 62)));
    }
}

// A hyperbolic part: tiny, below 1, across the range up to a little beyond where a part of the
// result leaves the format (the sine and cosine overflow, the tangents' circular part
// underflows), and zero now and then.
template <class F>
double hyperbolic_operand(Fn f, int i) {
    const bool tangent = f == kTan || f == kTanh;
    const double limit = sizeof(F) == 4 ? (tangent ? 48 : 90) : (tangent ? 375 : 711);
    switch (i % 7) {
    case 0: return random_sign(std::exp2(uniform(-60, -1)));
    case 1:
    case 2: return uniform(-1, 1);
    case 3: return uniform(-25, 25);
    case 4: return uniform(-limit, limit);
    case 5: return i % 5 == 0 ? 0.0 : uniform(-limit, limit);
    default: return random_sign(uniform(limit - 8, limit + 2));
    }
}

template <class F>
bool beyond_format(mpfr_ptr e) {
    const long emax = sizeof(F) == 4 ? 128 : 1024;
    return !mpfr_zero_p(e) && (mpfr_get_exp(e) < Format<F>::emin || mpfr_get_exp(e) > emax);
}

template <class F>
void glibc_parts(Fn f, const F ab[2], F out[2]) {
    if constexpr (sizeof(F) == 4)
        glibc_complex(glibc_cf[f], ab, out);
    else
        glibc_complex(glibc_cd[f], ab, out);
}

// Each part's largest error over the random operands, printed next to glibc's for the same
// operands (2 to 3.7 ulp) and held to 0.75 ulp; an operand whose call raises a condition must
// have a part beyond the format.
template <class F>
void measure(Fn f) {
    using Fm = Format<F>;
    const long emax = sizeof(F) == 4 ? 128 : 1024;
    Worst w[2];
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const double circular = circular_operand(i), hyperbolic = hyperbolic_operand<F>(f, i);
        const bool circular_first = f != kTanh;   // TNH takes h = x
        const F ab[2] = {static_cast<F>(circular_first ? circular : hyperbolic),
                         static_cast<F>(circular_first ? hyperbolic : circular)};
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(kKernels[sizeof(F) == 8][f]), ab, sizeof ab);
        ASSERT_EQ(o.control_after, kThreadCW);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        Mp re, im;
        exact_parts(f, ab[0], ab[1], re, im);
        if (!SignalRecorder::tokens.empty()) {
            ASSERT_TRUE(beyond_format<F>(re) || beyond_format<F>(im))
                << kFnName[f] << " (" << hex(ab[0]) << ", " << hex(ab[1]) << "): " << SignalRecorder::tokens[0].value2;
            continue;
        }
        ++measured;
        F lib[2];
        glibc_parts(f, ab, lib);
        const F parts[2] = {static_cast<F>(o.values[0]), static_cast<F>(o.values[1])};
        mpfr_ptr const exact[2] = {re, im};
        for (int k = 0; k < 2; ++k) {
            if (mpfr_zero_p(exact[k])) {
                EXPECT_EQ(parts[k], 0) << hex(ab[0]) << " " << hex(ab[1]);
                continue;
            }
            if (mpfr_get_exp(exact[k]) < Fm::emin || mpfr_get_exp(exact[k]) >= emax)
                continue;
            w[k].note(ulps(parts[k], exact[k], Fm::p, Fm::emin), ulps(lib[k], exact[k], Fm::p, Fm::emin),
                      "(" + hex(ab[0]) + ", " + hex(ab[1]) + ")");
        }
    }
    const char type = Fm::letter == 'S' ? 'T' : 'E';
    const char* part_names[2] = {"real part", "imaginary part"};
    for (int k = 0; k < 2; ++k) {
        std::printf("%c%s %s: largest error %.4f ulp (at %s), glibc %.4f ulp, %d of %d operands measured\n", type,
                    kFnName[f], part_names[k], w[k].ours, w[k].at.c_str(), w[k].glibc, measured, operand_count());
        EXPECT_LE(w[k].ours, 0.75) << kFnName[f] << " " << part_names[k] << " at " << w[k].at;
    }
    EXPECT_GT(measured, operand_count() * 3 / 4);
}

class ComplexTrig : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

TEST_F(ComplexTrig, ShortSineWithinGlibc) { measure<float>(kSin); }
TEST_F(ComplexTrig, ShortCosineWithinGlibc) { measure<float>(kCos); }
TEST_F(ComplexTrig, LongSineWithinGlibc) { measure<double>(kSin); }
TEST_F(ComplexTrig, LongCosineWithinGlibc) { measure<double>(kCos); }
TEST_F(ComplexTrig, ShortTangentWithinGlibc) { measure<float>(kTan); }
TEST_F(ComplexTrig, ShortHyperbolicTangentWithinGlibc) { measure<float>(kTanh); }
TEST_F(ComplexTrig, LongTangentWithinGlibc) { measure<double>(kTan); }
TEST_F(ComplexTrig, LongHyperbolicTangentWithinGlibc) { measure<double>(kTanh); }

// One call and what it must leave: the condition's message (0 none) and, where it returns, both
// parts: exactly with the sign of a zero (tolerance 0) or within tol units of the last place of
// the operands' format.
struct Case {
    const char* what;
    Fn f;
    bool single;
    double a, b;
    int message;
    double re, im;
    double tol_re = 0, tol_im = 0;
    uint16_t cw = kThreadCW;
};

constexpr double kInf = INFINITY;
const double kNaN = NAN;

const Case kCases[] = {
    // Sine and cosine.
    {"E SIN (1, 0): (sin 1, +0)", kSin, false, 1, 0, 0, 0.8414709848078965, 0, 1},
    {"E SIN (0, 0.1): the small form of sinh", kSin, false, 0, 0.1, 0, 0, 0.10016675001984403},
    {"E SIN (-0, -0)", kSin, false, -0.0, -0.0, 0, -0.0, -0.0},
    {"E COS (pi, 0): reduced, -1", kCos, false, 3.141592653589793, 0, 0, -1, -0.0},
    {"E COS (0, 0)", kCos, false, 0, 0, 0, 1, -0.0},
    {"E COS (0, 1): (cosh 1, -0)", kCos, false, 0, 1, 0, 1.5430806348152437, -0.0, 1},
    {"T COS (0, 89): just below the single range", kCos, true, 0, 89, 0, 2.2448064e38, -0.0, 1},
    {"E SIN (2^63, 0)", kSin, false, 0x1p63, 0, 2019, 0, 0},
    {"T SIN (-2^63, 1)", kSin, true, -0x1p63, 1, 2019, 0, 0},
    {"E COS (2^63, NaN): the NaN first", kCos, false, 0x1p63, kNaN, 2074, 0, 0},
    {"E SIN (1, 12000) overflows", kSin, false, 1, 12000, 2036, 0, 0},
    {"E SIN (1, -12000) overflows, no underflow of 1/e^|y|", kSin, false, 1, -12000, 2036, 0, 0},
    {"E COS (1, 11355.5) overflows", kCos, false, 1, 11355.5, 2036, 0, 0},
    {"T SIN (1, 100) overflows", kSin, true, 1, 100, 2036, 0, 0},
    {"T COS (0, 89.5) overflows", kCos, true, 0, 89.5, 2036, 0, 0},
    {"E SIN (0, denormal): the imaginary part underflows", kSin, false, 0, 0x1p-1070, 2037, 0, 0},
    {"E COS (+inf, 1)", kCos, false, kInf, 1, 2031, 0, 0},
    {"E SIN (NaN, 1)", kSin, false, kNaN, 1, 2073, 0, 0},
    {"E SIN (1, NaN)", kSin, false, 1, kNaN, 2074, 0, 0},
    {"T COS (NaN, NaN)", kCos, true, kNaN, kNaN, 2075, 0, 0},
    {"E SIN (1, -inf)", kSin, false, 1, -kInf, 2031, 0, 0},
    {"E SIN (1, +inf), invalid masked: NaN parts", kSin, false, 1, kInf, 0, kNaN, kNaN, 0, 0, kInvalidMaskedCW},
    // Tangent and hyperbolic tangent.
    {"T TNH (+inf, 0)", kTanh, true, kInf, 0, 0, 1, 0},
    {"E TNH (-inf, -0)", kTanh, false, -kInf, -0.0, 0, -1, -0.0},
    {"T TNH (+inf, 1)", kTanh, true, kInf, 1, 2030, 0, 0},
    {"T TNH (1, 2^63)", kTanh, true, 1, 0x1p63, 2015, 0, 0},
    {"T TNH (10, 1)", kTanh, true, 10, 1, 0, 1, 3.7484034e-09, 0, 1},
    {"E TNH (21, 1): beyond L", kTanh, false, 21, 1, 0, 1, 1.0456051600798202e-18, 0, 1},
    {"E TNH (6000, -0): no underflow of a zero part", kTanh, false, 6000, -0.0, 0, 1, -0.0},
    {"E TNH (6000, 1): the imaginary part underflows", kTanh, false, 6000, 1, 2061, 0, 0},
    {"E TNH (0.3, 1e10): the partial remainder", kTanh, false, 0.3, 1e10, 0, 0.37228134615581876, -0.4977964791569425,
     1, 1},
    {"T TNH (0.3, 1e10): the x87 pair", kTanh, true, 0.3, 1e10, 0, 0.37228137f, -0.49779648f, 1, 1},
    {"E TNH (0, 0)", kTanh, false, 0, 0, 0, 0, 0},
    {"E TNH (-0, 0)", kTanh, false, -0.0, 0, 0, -0.0, 0},
    {"E TNH (NaN, 1)", kTanh, false, kNaN, 1, 2073, 0, 0},
    {"E TNH (30, NaN)", kTanh, false, 30, kNaN, 2074, 0, 0},
    {"E TNH (NaN, 2^63): the NaN first", kTanh, false, kNaN, 0x1p63, 2073, 0, 0},
    {"T TAN (0, +inf)", kTan, true, 0, kInf, 0, 0, 1},
    {"E TAN (-0, -inf)", kTan, false, -0.0, -kInf, 0, -0.0, -1},
    {"T TAN (1, +inf): invalid operation", kTan, true, 1, kInf, 2031, 0, 0},
    {"T TAN (2^63, 1)", kTan, true, 0x1p63, 1, 2019, 0, 0},
    {"E TAN (0, -0)", kTan, false, 0, -0.0, 0, 0, -0.0},
    {"E TAN (pi/2, 0): next to the pole", kTan, false, 1.5707963267948966, 0, 0, 1.633123935319537e16, 0, 1},
    {"E TAN (1, 6000): the real part underflows", kTan, false, 1, 6000, 2061, 0, 0},
    {"E TAN (NaN, 0)", kTan, false, kNaN, 0, 2073, 0, 0},
    {"E TAN (0, NaN)", kTan, false, 0, kNaN, 2074, 0, 0},
};

bool within(long double got, double want, double tol, bool single) {
    if (std::isnan(want))
        return std::isnan(got);
    if (tol == 0) {
        const long double g = single ? static_cast<float>(got) : static_cast<double>(got);
        return g == want && std::signbit(g) == std::signbit(want);
    }
    const double ulp = single ? std::ldexp(1.0, std::ilogb(static_cast<float>(want)) - 23)
                              : std::ldexp(1.0, std::ilogb(want) - 52);
    return std::fabs(static_cast<double>(got) - want) <= tol * ulp;
}

TEST_F(ComplexTrig, SpecialOperands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o;
        void (*kernel)() = kKernels[!c.single][c.f];
        if (c.single) {
            const float ab[2] = {static_cast<float>(c.a), static_cast<float>(c.b)};
            o = call_kernel(c.cw, K(kernel), ab, sizeof ab);
        } else {
            const double ab[2] = {c.a, c.b};
            o = call_kernel(c.cw, K(kernel), ab, sizeof ab);
        }
        EXPECT_EQ(o.control_after, c.cw);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        for (const ConditionToken& t : SignalRecorder::tokens)
            EXPECT_EQ(t.severity(), 2);
        ASSERT_EQ(o.depth, 2);
        if (c.message)
            continue;
        EXPECT_TRUE(within(o.values[0], c.re, c.tol_re, c.single)) << hex(o.values[0]);
        EXPECT_TRUE(within(o.values[1], c.im, c.tol_im, c.single)) << hex(o.values[1]);
    }
}

// The parts of a call without a condition, bit for bit.
template <class F>
bool call_parts(Fn f, F a, F b, long double out[2]) {
    const F ab[2] = {a, b};
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(kThreadCW, K(kKernels[sizeof(F) == 8][f]), ab, sizeof ab);
    out[0] = o.values[0];
    out[1] = o.values[1];
    return o.depth == 2 && SignalRecorder::tokens.empty();
}

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// TAN(x, y) is (Im, Re) of TNH(y, x); the sine and the tangents are odd, the cosine even, to the
// last bit of the extended parts.
template <class F>
void symmetries() {
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const F x = static_cast<F>(circular_operand(i)), y = static_cast<F>(hyperbolic_operand<F>(kTan, i));
        long double tan[2], tnh[2];
        if (!call_parts(kTan, x, y, tan) || !call_parts(kTanh, y, x, tnh))
            continue;
        ASSERT_TRUE(same_bits(tan[0], tnh[1]) && same_bits(tan[1], tnh[0])) << hex(x) << " " << hex(y);
        ++checked;
        for (Fn f : {kSin, kCos, kTan, kTanh}) {
            long double p[2], m[2];
            if (!call_parts(f, x, y, p) || !call_parts(f, static_cast<F>(-x), static_cast<F>(-y), m))
                continue;
            const long double s = f == kCos ? 1 : -1;
            ASSERT_TRUE(same_bits(m[0], s * p[0]) && same_bits(m[1], s * p[1]))
                << kFnName[f] << " " << hex(x) << " " << hex(y);
        }
    }
    EXPECT_GT(checked, 15000);
}

TEST_F(ComplexTrig, ShortSymmetries) { symmetries<float>(); }
TEST_F(ComplexTrig, LongSymmetries) { symmetries<double>(); }

// Under every rounding mode of the caller's control word (which the reductions' roundings to
// integers and every operation follow) each kernel keeps the control word, leaves its two parts
// and stays within 2 ulp.
template <class F>
void under_rounding_modes() {
    using Fm = Format<F>;
    for (const RoundingMode& m : kRoundingModes)
        for (Fn f : {kSin, kCos, kTan, kTanh}) {
            double worst = 0;
            std::string at;
            for (int i = 0; i < 3000; ++i) {
                const double circular = circular_operand(i), hyperbolic = uniform(-20, 20);
                const F ab[2] = {static_cast<F>(f == kTanh ? hyperbolic : circular),
                                 static_cast<F>(f == kTanh ? circular : hyperbolic)};
                SignalRecorder::tokens.clear();
                Outcome o = call_kernel(m.cw, K(kKernels[sizeof(F) == 8][f]), ab, sizeof ab);
                ASSERT_EQ(o.control_after, m.cw);
                ASSERT_EQ(o.depth, 2);
                if (!SignalRecorder::tokens.empty())
                    continue;
                Mp re, im;
                exact_parts(f, ab[0], ab[1], re, im);
                mpfr_ptr const exact[2] = {re, im};
                for (int k = 0; k < 2; ++k) {
                    if (!mpfr_regular_p(exact[k]) || mpfr_get_exp(exact[k]) < Fm::emin)
                        continue;
                    const double e = ulps(static_cast<F>(o.values[k]), exact[k], Fm::p, Fm::emin);
                    if (e > worst) {
                        worst = e;
                        at = "(" + hex(ab[0]) + ", " + hex(ab[1]) + ")";
                    }
                }
            }
            EXPECT_LE(worst, 2.0) << kFnName[f] << " rounding " << m.name << " at " << at;
        }
}

TEST_F(ComplexTrig, ShortUnderEveryRoundingMode) { under_rounding_modes<float>(); }
TEST_F(ComplexTrig, LongUnderEveryRoundingMode) { under_rounding_modes<double>(); }

// The reduction these kernels take from the complex exponential serves it and the complex
// hyperbolic sine and cosine too: (e^a cos b, e^a sin b), (sinh a cos b, cosh a sin b) and
// (cosh a cos b, sinh a sin b) stay within 2 ulp under every rounding mode, also where b lies
// next to a multiple of pi/2.
TEST_F(ComplexTrig, ExponentialReductionUnderEveryRoundingMode) {
    void (*const kernels[3])() = {zar2math_kernel_ZARTEEXP, zar2math_kernel_ZARTESNH, zar2math_kernel_ZARTECSH};
    const char* const names[3] = {"EXP", "SNH", "CSH"};
    for (const RoundingMode& m : kRoundingModes)
        for (int k = 0; k < 3; ++k) {
            double worst = 0;
            for (int i = 0; i < 3000; ++i) {
                const double ab[2] = {uniform(-20, 20), circular_operand(i)};
                SignalRecorder::tokens.clear();
                Outcome o = call_kernel(m.cw, K(kernels[k]), ab, sizeof ab);
                ASSERT_EQ(o.control_after, m.cw);
                ASSERT_EQ(o.depth, 2);
                if (!SignalRecorder::tokens.empty())
                    continue;
                Mp a(512), b(512), e(1024), o1(1024), s(1024), c(1024), re, im;
                mpfr_set_d(a, ab[0], MPFR_RNDN);
                mpfr_set_d(b, ab[1], MPFR_RNDN);
                mpfr_sin_cos(s, c, b, MPFR_RNDN);
                if (k == 0) {
                    mpfr_exp(e, a, MPFR_RNDN);
                    mpfr_set(o1, e, MPFR_RNDN);
                } else {
                    mpfr_sinh_cosh(k == 1 ? e : o1, k == 1 ? o1 : e, a, MPFR_RNDN);
                }
                mpfr_mul(re, c, e, MPFR_RNDN);
                mpfr_mul(im, s, o1, MPFR_RNDN);
                mpfr_ptr const exact[2] = {re, im};
                for (int p = 0; p < 2; ++p)
                    if (mpfr_regular_p(exact[p]) && mpfr_get_exp(exact[p]) >= Format<double>::emin)
                        worst = std::max(worst, ulps(static_cast<double>(o.values[p]), exact[p], 53, Format<double>::emin));
            }
            EXPECT_LE(worst, 2.0) << names[k] << " rounding " << m.name;
        }
}

// The register-form entries give the kernels' parts and keep the caller's control word; the
// services store both parts, or leave the result alone and give the condition as the feedback
// code.
TEST_F(ComplexTrig, EntriesAndServices) {
    void (*const entries[2][4])() = {{_ZARTTSIN, _ZARTTCOS, _ZARTTTAN, _ZARTTTNH},
                                     {_ZARTESIN, _ZARTECOS, _ZARTETAN, _ZARTETNH}};
    for (int e = 0; e < 2; ++e)
        for (Fn f : {kSin, kCos, kTan, kTanh}) {
            SCOPED_TRACE(kFnName[f]);
            long double want[2];
            if (e)
                ASSERT_TRUE(call_parts(f, 0.5, -1.25, want));
            else
                ASSERT_TRUE(call_parts(f, 0.5f, -1.25f, want));
            Outcome o = call_register_form(kThreadCW, K(entries[e][f]), {0.5L, -1.25L}, e ? 16 : 8);
            ASSERT_EQ(o.depth, 2);
            EXPECT_EQ(o.control_after, kThreadCW);
            EXPECT_TRUE(same_bits(o.values[0], want[0]) && same_bits(o.values[1], want[1]));
        }

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexD z{1, 2}, r{42, 42};
    load_control_word(kThreadCW);
    ZARSESIN(&z, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    __complex__ double zc;
    __real__ zc = 1;
    __imag__ zc = 2;
    const __complex__ double w = glibc_cd[kSin](zc);
    EXPECT_NEAR(r.re, __real__ w, 4e-16 * std::fabs(__real__ w));
    EXPECT_NEAR(r.im, __imag__ w, 4e-16 * std::fabs(__imag__ w));

    z = {0x1p63, 1};
    r = {42, 42};
    load_control_word(kThreadCW);
    ZARSETAN(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2019);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSETAN", "2**63"}));
    EXPECT_EQ(r.re, 42);
    EXPECT_EQ(r.im, 42);

    MathComplexS zs{INFINITY, 1}, rs{7, 7};
    load_control_word(kThreadCW);
    ZARSTTNH(&zs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2030);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSTTNH", "+/- infinity", "0.0"}));
    EXPECT_EQ(rs.re, 7);

    zs = {0, 100};
    load_control_word(kThreadCW);
    ZARSTCOS(&zs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2036);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSTCOS", "89.76", "89.41"}));

    z = {0.25, 0.5};
    load_control_word(kThreadCW);
    ZARSECOS(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    zs = {0.25f, 0.5f};
    load_control_word(kThreadCW);
    ZARSTTAN(&zs, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    long double want[2];
    ASSERT_TRUE(call_parts(kTan, 0.25f, 0.5f, want));
    EXPECT_EQ(rs.re, static_cast<float>(want[0]));
    EXPECT_EQ(rs.im, static_cast<float>(want[1]));
    ASSERT_TRUE(call_parts(kCos, 0.25, 0.5, want));
    EXPECT_EQ(r.re, static_cast<double>(want[0]));
    EXPECT_EQ(r.im, static_cast<double>(want[1]));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
