// Complex divide kernels against GNU MPFR: random operands whose parts lie over the whole range
// of their format (products far beyond it, numerators that cancel), each part's largest error
// in units of its format's last place printed and held to the bound of the kernel's method; the
// special operands with the conditions they raise, and the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261229);

long double random_at(int e) {
    const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
    return std::ldexp((rng() & 1) ? -m : m, e);
}
int random_between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double nudged(long double x) {   // x moved by a random relative amount 2^-20 .. 2^-70
    return x + x * std::ldexp(1.0L, -random_between(20, 70)) * ((rng() & 1) ? 1 : -1);
}

// The exact quotient's parts, at 256 bits.
void exact_quotient(long double a, long double b, long double c, long double d, mpfr_ptr re, mpfr_ptr im) {
    Mp ma(64), mb(64), mc(64), md(64), den;
    mpfr_set_ld(ma, a, MPFR_RNDN);
    mpfr_set_ld(mb, b, MPFR_RNDN);
    mpfr_set_ld(mc, c, MPFR_RNDN);
    mpfr_set_ld(md, d, MPFR_RNDN);
    Mp nr(4400), ni(4400), dd(4400);
    mpfr_fmma(nr, ma, mc, mb, md, MPFR_RNDN);
    mpfr_fmms(ni, mb, mc, ma, md, MPFR_RNDN);
    mpfr_fmma(dd, mc, mc, md, md, MPFR_RNDN);
    mpfr_div(re, nr, dd, MPFR_RNDN);
    mpfr_div(im, ni, dd, MPFR_RNDN);
}

// Operands: three fifths with the dividend's and divisor's exponents anywhere and the quotient
// within the range (one of them with the real numerator cancelling, one with the imaginary);
// a fifth with parts of any size; a fifth near 1.
template <class F>
void operands(int i, int emin, int emax, F out[4]) {
    long double v[4];
    const int lo = emin / 2 + 2, hi = emax / 2 - 2;
    switch (i % 5) {
    case 0:
    case 1:
    case 2: {
        const int ec = random_between(lo, hi), t = random_between(emin / 2 + 30, emax / 2 - 30);
        v[2] = random_at(ec);
        v[3] = random_at(std::clamp(ec + random_between(-40, 40), lo, hi));
        v[0] = random_at(std::clamp(ec + t, emin + 2, emax - 2));
        v[1] = random_at(std::clamp(ec + t + random_between(-40, 40), emin + 2, emax - 2));
        const F b = static_cast<F>(v[1]), c = static_cast<F>(v[2]), d = static_cast<F>(v[3]);
        if (i % 5 == 1)   // a·c close to -b·d
            v[0] = nudged(static_cast<F>(-static_cast<long double>(b) * d / c));
        else if (i % 5 == 2)   // a·d close to b·c
            v[0] = nudged(static_cast<F>(static_cast<long double>(b) * c / d));
        break;
    }
    case 3:
        for (auto& x : v)
            x = random_at(random_between(emin + 2, emax - 2));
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
    measure_complex_parts<F>(kernel, type, "DVD", "/", bound, operands<F>, exact_quotient);
}

class ComplexDivide : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

// Single: numerators exact in extended, the denominator and the quotient rounded to 64 bits,
// then to 24: within half an ulp and a few 2^-40 of it.
TEST_F(ComplexDivide, ShortPartsWithinHalfAnUlp) { measure<float>(zar2math_kernel_ZARTTDVD, 'T', 0.5 + 0x1p-30); }
// Double: the numerators corrected when they cancel, three roundings to 64 bits and one to 53.
TEST_F(ComplexDivide, LongPartsWithinTheCompensatedBound) {
    measure<double>(zar2math_kernel_ZARTEDVD, 'E', 0.5 + 1001 * 0x1p-12);
}

struct Case {
    const char* what;
    void (*kernel)();
    double a, b, c, d;
    uint16_t cw;
    int message;
    bool check;
    long double re, im;
};

const double kInf = INFINITY;
const Case kCases[] = {
    {"E (1,2)/(3,4)", zar2math_kernel_ZARTEDVD, 1, 2, 3, 4, kThreadCW, 0, true, 0.44, 0.08},
    {"T (2,0)/(0,1)", zar2math_kernel_ZARTTDVD, 2, 0, 0, 1, kThreadCW, 0, true, 0, -2},
    {"T (inf,0)/(2,0)", zar2math_kernel_ZARTTDVD, kInf, 0, 2, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"E (inf,0)/(2,0)", zar2math_kernel_ZARTEDVD, kInf, 0, 2, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"E (inf,0)/(-2,0)", zar2math_kernel_ZARTEDVD, kInf, 0, -2, 0, kThreadCW, 2095, true, -INFINITY, 0},
    {"T (inf,0)/(0,0)", zar2math_kernel_ZARTTDVD, kInf, 0, 0, 0, kThreadCW, 2046, false, 0, 0},
    {"E (inf,0)/(0,0)", zar2math_kernel_ZARTEDVD, kInf, 0, 0, 0, kThreadCW, 2046, false, 0, 0},
    {"T (inf,0)/(inf,0)", zar2math_kernel_ZARTTDVD, kInf, 0, kInf, 0, kThreadCW, 2046, false, 0, 0},
    {"E (inf,0)/(inf,0)", zar2math_kernel_ZARTEDVD, kInf, 0, kInf, 0, kThreadCW, 2046, false, 0, 0},
    {"T (1,0)/(inf,0)", zar2math_kernel_ZARTTDVD, 1, 0, kInf, 0, kThreadCW, 0, true, 0, 0},
    {"E (-1,0)/(inf,0)", zar2math_kernel_ZARTEDVD, -1, 0, kInf, 0, kThreadCW, 0, true, -0.0L, 0},
    {"E (1,0)/(inf,1)", zar2math_kernel_ZARTEDVD, 1, 0, kInf, 1, kThreadCW, 2047, false, 0, 0},
    {"T (1,inf)/(2,0)", zar2math_kernel_ZARTTDVD, 1, kInf, 2, 0, kThreadCW, 2047, false, 0, 0},
    {"E (1,inf)/(2,0)", zar2math_kernel_ZARTEDVD, 1, kInf, 2, 0, kThreadCW, 2047, false, 0, 0},
    {"E (inf,1)/(2,0)", zar2math_kernel_ZARTEDVD, kInf, 1, 2, 0, kThreadCW, 2047, false, 0, 0},
    // An infinite d is left to the formula, whose invalid operation the fix-ups name.
    {"T (1,0)/(2,inf)", zar2math_kernel_ZARTTDVD, 1, 0, 2, kInf, kThreadCW, 2047, false, 0, 0},
    {"E (1,0)/(2,inf)", zar2math_kernel_ZARTEDVD, 1, 0, 2, kInf, kThreadCW, 2047, false, 0, 0},
    // Zero divisors: both numerators are 0, and 0/0 is an invalid operation.
    {"T (1,0)/(0,0)", zar2math_kernel_ZARTTDVD, 1, 0, 0, 0, kThreadCW, 2046, false, 0, 0},
    {"E (0,1)/(0,0)", zar2math_kernel_ZARTEDVD, 0, 1, 0, 0, kThreadCW, 2046, false, 0, 0},
    {"E (0,0)/(0,0)", zar2math_kernel_ZARTEDVD, 0, 0, 0, 0, kThreadCW, 2046, false, 0, 0},
    {"E (NaN,0)/(1,0)", zar2math_kernel_ZARTEDVD, NAN, 0, 1, 0, kThreadCW, 2076, false, 0, 0},
    {"T (1,0)/(1,NaN)", zar2math_kernel_ZARTTDVD, 1, 0, 1, NAN, kThreadCW, 2079, false, 0, 0},
    // Parts beyond the format; and divisors whose squares would leave it.
    {"T (2^100,0)/(2^-100,0)", zar2math_kernel_ZARTTDVD, 0x1p100, 0, 0x1p-100, 0, kThreadCW, 2094, false, 0, 0},
    {"E (2^-600,0)/(2^600,0)", zar2math_kernel_ZARTEDVD, 0x1p-600, 0, 0x1p600, 0, kThreadCW, 2061, false, 0, 0},
    {"E (2^1000,2^1000)/(2^1000,2^1000)", zar2math_kernel_ZARTEDVD, 0x1p1000, 0x1p1000, 0x1p1000, 0x1p1000,
     kThreadCW, 0, true, 1, 0},
    {"T (3,4)/(3,4)", zar2math_kernel_ZARTTDVD, 3, 4, 3, 4, kThreadCW, 0, true, 1, 0},
};

TEST_F(ComplexDivide, SpecialOperands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o;
        const bool single = c.kernel == zar2math_kernel_ZARTTDVD;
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

TEST_F(ComplexDivide, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTEDVD), {1.0L, 2.0L, 3.0L, 4.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<double>(o.values[0]), 0.44);
    EXPECT_EQ(static_cast<double>(o.values[1]), 0.08);
    o = call_register_form(kThreadCW, K(_ZARTTDVD), {2.0L, 0.0L, 0.0L, 1.0L}, 16);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 0.0L);
    EXPECT_EQ(o.values[1], -2.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    ConditionToken fc{};
    MathComplexD x{1, 2}, y{3, 4}, r{};
    load_control_word(kThreadCW);
    ZARSEDVD(&x, &y, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re, 0.44);
    EXPECT_EQ(r.im, 0.08);
    y = {0, 0};
    r = {42, 42};
    load_control_word(kThreadCW);
    ZARSEDVD(&x, &y, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2046);
    EXPECT_EQ(r.re, 42);
    MathComplexS xs{6, 0}, ys{0, 3}, rs{};
    load_control_word(kThreadCW);
    ZARSTDVD(&xs, &ys, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs.re, 0);
    EXPECT_EQ(rs.im, -2);
}

}  // namespace
