// Complex multiply kernels against GNU MPFR: random operands whose parts lie over the whole
// range of their format (products far beyond it whose part is back within it, and parts that
// cancel), each part's largest error in units of its format's last place printed and held to
// the bound of the kernel's method; the special operands with the conditions they raise, and
// the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

// A value with a random significand and sign and the binary exponent e.
long double random_at(int e) {
    const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
    return std::ldexp((rng() & 1) ? -m : m, e);
}
int random_between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }

// The exact ac - bd and ad + bc, rounded at 256 bits (far below a part's last place).
void exact_product(long double a, long double b, long double c, long double d, mpfr_ptr re, mpfr_ptr im) {
    Mp ma, mb, mc, md;
    mpfr_set_ld(ma, a, MPFR_RNDN);
    mpfr_set_ld(mb, b, MPFR_RNDN);
    mpfr_set_ld(mc, c, MPFR_RNDN);
    mpfr_set_ld(md, d, MPFR_RNDN);
    mpfr_fmms(re, ma, mc, mb, md, MPFR_RNDN);
    mpfr_fmma(im, ma, md, mb, mc, MPFR_RNDN);
}

// Operands (a, b, c, d) of a format with exponents [emin, emax): a fifth with every part's
// exponent anywhere in the range and the products' within it, so that a·c or b·d alone often
// lies far outside the format; a fifth the same with the real part cancelling (c near b·d/a),
// a fifth with the imaginary part cancelling (d near -b·c/a); a fifth with parts of any size
// (most results then leave the range and are not measured); a fifth near 1.
template <class F>
void operands(int i, int emin, int emax, F out[4]) {
    long double v[4];
    const int lo = emin + 2, hi = emax - 2;
    const int t = random_between(lo / 2 + 4, hi / 2 - 4) * 2 / 2;
    switch (i % 5) {
    case 0:
    case 1:
    case 2: {
        const int ea = random_between(lo, hi), eb = random_between(lo, hi);
        v[0] = random_at(ea);
        v[1] = random_at(eb);
        v[2] = random_at(std::clamp(t - ea, lo, hi));
        v[3] = random_at(std::clamp(t - eb + random_between(-30, 30), lo, hi));
        const F a = static_cast<F>(v[0]), b = static_cast<F>(v[1]);
        if (i % 5 == 1) {   // c close to b·d/a, some bits off
            const F c = static_cast<F>(static_cast<long double>(b) * static_cast<F>(v[3]) / a);
            v[2] = std::ldexp(static_cast<long double>(c), 0) + c * std::ldexp(1.0L, -random_between(20, 70)) *
                                                                     static_cast<long double>((rng() & 1) ? 1 : -1);
        } else if (i % 5 == 2) {   // d close to -b·c/a
            const F c = static_cast<F>(v[2]);
            const F d = static_cast<F>(-static_cast<long double>(b) * c / a);
            v[3] = d + d * std::ldexp(1.0L, -random_between(20, 70)) * static_cast<long double>((rng() & 1) ? 1 : -1);
        }
        break;
    }
    case 3:
        for (auto& x : v)
            x = random_at(random_between(lo, hi));
        break;
    default:
        for (auto& x : v)
            x = random_at(random_between(-4, 4));
    }
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<F>(v[k]);
}

template <class F>
void measure(void (*kernel)(), char type, double bound) {
    measure_complex_parts<F>(kernel, type, "MLT", "x", bound, operands<F>, exact_product);
}

class ComplexMultiply : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

// The single kernel's products are exact in extended precision: each part is rounded twice,
// to 64 bits and to 24, within half an ulp and 2^-40 of it.
TEST_F(ComplexMultiply, ShortPartsRoundedOnce) { measure<float>(zar2math_kernel_ZARTTMLT, 'T', 0.5 + 0x1p-30); }
// The double kernel's products are rounded to 64 bits and corrected when their difference
// cancels: each part within 0.5 + 1001·2^-12 ulp at most, far less in practice.
TEST_F(ComplexMultiply, LongPartsWithinTheCompensatedBound) {
    measure<double>(zar2math_kernel_ZARTEMLT, 'E', 0.5 + 1001 * 0x1p-12);
}

// Cancellation cases where the textbook formula in extended precision loses the part entirely:
// the compensated path finds the cancelling part within an ulp of extended, and both parts go
// back within the double-rounding bound of double.
TEST_F(ComplexMultiply, LongCancellingPartsFound) {
    struct Case {
        double a, b, c, d;
        int cancelling;   // 0 real, 1 imaginary
    } cases[] = {
        {1 + 0x1p-30, 1, 1 - 0x1p-30, 1, 0},
        {1, 1 + 0x1p-30, 1, 1 - 0x1p-30, 0},
        {1 + 0x1p-52, 1 - 0x1p-53, 1 - 0x1p-53, 1 + 0x1p-52, 0},
        {0x1.fffffffffffffp0, 0x1.ffffffffffffep0, 0x1.fffffffffffffp0, 0x1.0000000000001p1, 0},
        {0x1.8000000000001p0, 0x1.7ffffffffffffp0, 0x1.7ffffffffffffp0, -0x1.8000000000001p0, 1},
        {3, 0x1.5555555555555p-2, 0x1.5555555555555p-2, -3, 1},
    };
    for (const auto& c : cases) {
        const double abcd[4] = {c.a, c.b, c.c, c.d};
        Mp re, im;
        exact_product(c.a, c.b, c.c, c.d, re, im);
        mpfr_ptr exact[2] = {re, im};
        SCOPED_TRACE(hex(c.a) + " " + hex(c.b) + " " + hex(c.c) + " " + hex(c.d));
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTEMLT), abcd, sizeof abcd);
        ASSERT_EQ(o.depth, 2);
        ASSERT_TRUE(SignalRecorder::tokens.empty());
        for (int k = 0; k < 2; ++k) {
            if (mpfr_zero_p(exact[k])) {
                EXPECT_EQ(o.values[k], 0) << k;
                continue;
            }
            EXPECT_LE(ulps(static_cast<double>(o.values[k]), exact[k], 53, -1021), 0.5 + 0x1p-11) << k;
            if (k == c.cancelling) {
                EXPECT_LE(ulps(o.values[k], exact[k], 64, -16381), 1.0) << hex(o.values[k]);
            }
        }
    }
    // The first case as the documented one.
    const double first[4] = {1 + 0x1p-30, 1, 1 - 0x1p-30, 1};
    Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTEMLT), first, sizeof first);
    EXPECT_EQ(o.values[0], -0x1p-60L);
    EXPECT_EQ(o.values[1], 2.0L);
}

// The special operands: (kernel, a, b, c, d, control word, message, result checked, result).
struct Case {
    const char* what;
    void (*kernel)();
    double a, b, c, d;
    uint16_t cw;
    int message;
    bool check;
    long double re, im;
    int invalid;   // 1 when the x87 invalid-operation flag must be set under the masked word
};

const double kInf = INFINITY;
const Case kCases[] = {
    {"T (1,2)(3,-4)", zar2math_kernel_ZARTTMLT, 1, 2, 3, -4, kThreadCW, 0, true, 11, 2, 0},
    {"E (1,2)(3,4)", zar2math_kernel_ZARTEMLT, 1, 2, 3, 4, kThreadCW, 0, true, -5, 10, 0},
    {"T (inf,0)(2,0)", zar2math_kernel_ZARTTMLT, kInf, 0, 2, 0, kThreadCW, 2095, true, INFINITY, 0, 0},
    {"E (inf,0)(2,0)", zar2math_kernel_ZARTEMLT, kInf, 0, 2, 0, kThreadCW, 2095, true, INFINITY, 0, 0},
    {"E (-inf,0)(2,-0)", zar2math_kernel_ZARTEMLT, -kInf, 0, 2, -0.0, kThreadCW, 2095, true, -INFINITY, 0, 0},
    {"T (2,0)(-inf,0)", zar2math_kernel_ZARTTMLT, 2, 0, -kInf, 0, kThreadCW, 2095, true, -INFINITY, 0, 0},
    {"E (2,0)(inf,0)", zar2math_kernel_ZARTEMLT, 2, 0, kInf, 0, kThreadCW, 2095, true, INFINITY, 0, 0},
    {"T (inf,0)(0,0)", zar2math_kernel_ZARTTMLT, kInf, 0, 0, 0, kThreadCW, 2046, false, 0, 0, 0},
    {"E (inf,0)(0,0)", zar2math_kernel_ZARTEMLT, kInf, 0, 0, 0, kThreadCW, 2046, false, 0, 0, 0},
    {"E (0,0)(inf,0)", zar2math_kernel_ZARTEMLT, 0, 0, kInf, 0, kThreadCW, 2046, false, 0, 0, 0},
    {"T (inf,1)(2,0)", zar2math_kernel_ZARTTMLT, kInf, 1, 2, 0, kThreadCW, 2047, false, 0, 0, 0},
    {"E (inf,1)(2,0)", zar2math_kernel_ZARTEMLT, kInf, 1, 2, 0, kThreadCW, 2047, false, 0, 0, 0},
    {"T (1,inf)(2,0)", zar2math_kernel_ZARTTMLT, 1, kInf, 2, 0, kThreadCW, 2047, false, 0, 0, 0},
    {"E (1,inf)(2,0)", zar2math_kernel_ZARTEMLT, 1, kInf, 2, 0, kThreadCW, 2047, false, 0, 0, 0},
    {"E (1,0)(2,-inf)", zar2math_kernel_ZARTEMLT, 1, 0, 2, -kInf, kThreadCW, 2047, false, 0, 0, 0},
    {"E (inf,0)(2,1e-300)", zar2math_kernel_ZARTEMLT, kInf, 0, 2, 1e-300, kThreadCW, 2047, false, 0, 0, 0},
    // The first infinite part in the screening order decides, and a NaN screened before it
    // raises invalid-operation first (E: b, d, a, c; T: b, c, d, a).
    {"E (NaN,0)(inf,0)", zar2math_kernel_ZARTEMLT, NAN, 0, kInf, 0, kThreadCW, 2076, false, 0, 0, 0},
    {"E (inf,0)(NaN,0) masked", zar2math_kernel_ZARTEMLT, kInf, 0, NAN, 0, kInvalidMaskedCW, 2095, false, 0, 0, 0},
    {"T (NaN,0)(inf,0)", zar2math_kernel_ZARTTMLT, NAN, 0, kInf, 0, kThreadCW, 2095, false, 0, 0, 0},
    {"T (inf,0)(NaN,0)", zar2math_kernel_ZARTTMLT, kInf, 0, NAN, 0, kThreadCW, 2077, false, 0, 0, 0},
    {"E (1,NaN)(1,1)", zar2math_kernel_ZARTEMLT, 1, NAN, 1, 1, kThreadCW, 2078, false, 0, 0, 0},
    {"E (1,NaN)(1,1) masked", zar2math_kernel_ZARTEMLT, 1, NAN, 1, 1, kInvalidMaskedCW, 0, false, 0, 0, 1},
    {"T (1,1)(1,NaN) masked", zar2math_kernel_ZARTTMLT, 1, 1, 1, NAN, kInvalidMaskedCW, 0, false, 0, 0, 1},
    // Parts beyond the format: the probe store in the format's width raises the exception.
    {"T (2^100,0)(2^100,0)", zar2math_kernel_ZARTTMLT, 0x1p100, 0, 0x1p100, 0, kThreadCW, 2094, false, 0, 0, 0},
    {"E (2^600,0)(0,2^600)", zar2math_kernel_ZARTEMLT, 0x1p600, 0, 0, 0x1p600, kThreadCW, 2094, false, 0, 0, 0},
    {"E (2^-600,0)(2^-600,0)", zar2math_kernel_ZARTEMLT, 0x1p-600, 0, 0x1p-600, 0, kThreadCW, 2061, false, 0, 0, 0},
    // Products beyond the format whose parts are within it.
    {"T (2^100,2^-100)(2^-100,-2^-100)", zar2math_kernel_ZARTTMLT, 0x1p100, 0x1p-100, 0x1p-100, -0x1p-100,
     kThreadCW, 0, true, 1, -1, 0},
    {"E (2^1000,1)(2^-1000,-1)", zar2math_kernel_ZARTEMLT, 0x1p1000, 1, 0x1p-1000, -1, kThreadCW, 0, true, 2,
     -0x1p1000L + 0x1p-1000L, 0},
};

TEST_F(ComplexMultiply, SpecialOperands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o;
        const bool single = c.kernel == zar2math_kernel_ZARTTMLT;
        if (single) {
            const float abcd[4] = {static_cast<float>(c.a), static_cast<float>(c.b), static_cast<float>(c.c),
                                   static_cast<float>(c.d)};
            o = call_kernel(c.cw, K(c.kernel), abcd, sizeof abcd);
        } else {
            const double abcd[4] = {c.a, c.b, c.c, c.d};
            o = call_kernel(c.cw, K(c.kernel), abcd, sizeof abcd);
        }
        EXPECT_EQ(o.control_after, c.cw);
        if (c.message) {
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u) << o.depth;
            EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << SignalRecorder::tokens[0].value2;
            EXPECT_EQ(o.depth, 2);
        }
        if (c.invalid) {
            EXPECT_TRUE(o.status & 1);
            EXPECT_TRUE(std::isnan(o.values[0]) || std::isnan(o.values[1]));
        }
        if (c.check) {
            const long double want[2] = {c.re, c.im};
            for (int k = 0; k < 2; ++k) {
                const long double got = single ? static_cast<float>(o.values[k]) : static_cast<double>(o.values[k]);
                const long double w = single ? static_cast<float>(want[k]) : static_cast<double>(want[k]);
                EXPECT_TRUE(got == w && std::signbit(got) == std::signbit(w)) << k << ": " << hex(o.values[k]);
            }
        }
    }
}

TEST_F(ComplexMultiply, EntriesAndServices) {
    // Register form: (a, b) then (c, d), the real part on top, both parts back.
    Outcome o = call_register_form(kThreadCW, K(_ZARTEMLT), {1.0L, 2.0L, 3.0L, 4.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], -5.0L);
    EXPECT_EQ(o.values[1], 10.0L);
    o = call_register_form(kThreadCW, K(_ZARTTMLT), {1.0L, 2.0L, 3.0L, -4.0L}, 16);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 11.0L);
    EXPECT_EQ(o.values[1], 2.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    ConditionToken fc{};
    MathComplexD x{1, 2}, y{3, 4}, r{};
    load_control_word(kThreadCW);
    ZARSEMLT(&x, &y, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re, -5);
    EXPECT_EQ(r.im, 10);
    x = {INFINITY, 1};
    r = {42, 42};
    load_control_word(kThreadCW);
    ZARSEMLT(&x, &y, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2047);
    EXPECT_EQ(r.re, 42);
    MathComplexS xs{INFINITY, 0}, ys{2, 0}, rs{};
    load_control_word(kThreadCW);
    ZARSTMLT(&xs, &ys, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);
    xs = {1, 2};
    ys = {3, -4};
    load_control_word(kThreadCW);
    ZARSTMLT(&xs, &ys, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs.re, 11);
    EXPECT_EQ(rs.im, 2);
}

}  // namespace
