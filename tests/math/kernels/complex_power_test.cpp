// Complex single and double powers z1 ** z2 against GNU MPFR: each part from e^(z2·ln z1) by the
// real formulas at 512 bits, over random bases and exponents of every magnitude whose results
// lie in the format's range; each part's largest error in units of its last place printed next
// to glibc's cpowf and cpow on the same operands and held to 2 ulp. Then the special operands
// with their conditions and results, the exact powers of bases on an axis or a diagonal, and
// the entries and the services.
#include <complex>

#include "accuracy.h"

extern "C" {
_Complex float cpowf(_Complex float, _Complex float);
_Complex double cpow(_Complex double, _Complex double);
}

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261228);

long double unit() { return static_cast<long double>(rng() >> 11) * 0x1p-53L; }
long double symmetric(long double r) { return (unit() * 2 - 1) * r; }

struct Power {
    int depth;
    long double re, im;
    std::vector<int> messages;
    uint16_t control_after;
    uint16_t status;
};

template <class F>
Power power(F a, F b, F c, F d, uint16_t cw = kThreadCW) {
    Args args = Args{}.add(slot(a)).add(slot(b)).add(slot(c)).add(slot(d));
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(cw, K(sizeof(F) == 4 ? zar2math_kernel_ZARTTXPT : zar2math_kernel_ZARTEXPE),
                            args.bytes, args.size);
    return {o.depth, o.values[0], o.values[1], SignalRecorder::messages(), o.control_after, o.status};
}

constexpr mpfr_prec_t kPrec = 512;

// e^u·(cos v, sin v) with u = c·L - d·θ, v = c·θ + d·L, L = ln|z1|, θ = arg z1 (b = -0 taken as
// +0), and e^u.
void exact_power(long double a, long double b, long double c, long double d, mpfr_ptr real, mpfr_ptr imag,
                 mpfr_ptr modulus) {
    Mp A(kPrec), B(kPrec), C(kPrec), D(kPrec), L(kPrec), T(kPrec), u(kPrec), v(kPrec), t(kPrec);
    mpfr_set_ld(A, a, MPFR_RNDN);
    mpfr_set_ld(B, b == 0 ? 0.0L : b, MPFR_RNDN);
    mpfr_set_ld(C, c, MPFR_RNDN);
    mpfr_set_ld(D, d, MPFR_RNDN);
    mpfr_hypot(L, A, B, MPFR_RNDN);
    mpfr_log(L, L, MPFR_RNDN);
    mpfr_atan2(T, B, A, MPFR_RNDN);
    mpfr_mul(u, C, L, MPFR_RNDN);
    mpfr_mul(t, D, T, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    mpfr_mul(v, C, T, MPFR_RNDN);
    mpfr_mul(t, D, L, MPFR_RNDN);
    mpfr_add(v, v, t, MPFR_RNDN);
    mpfr_exp(modulus, u, MPFR_RNDN);
    mpfr_cos(t, v, MPFR_RNDN);
    mpfr_mul(real, modulus, t, MPFR_RNDN);
    mpfr_sin(t, v, MPFR_RNDN);
    mpfr_mul(imag, modulus, t, MPFR_RNDN);
}

// Operands by turns: small exponents on bases of every magnitude; real exponents, integral a
// quarter of the time, on real, imaginary and diagonal bases as well; large real or imaginary
// exponents on bases near the unit circle, or far from it with the result's logarithm kept in
// range; tiny exponents. The exponent's parts are drawn so that u stays within the format's
// range most of the time; the caller drops the rest.
template <class F>
void operands(int i, F& a, F& b, F& c, F& d) {
    constexpr long double range = sizeof(F) == 4 ? 80 : 700;
    long double lm = symmetric(sizeof(F) == 4 ? 60 : 600);   // ln|z1|
    const long double angle = symmetric(3.14159265358979323846L);
    switch (i % 6) {
    case 0:
        c = static_cast<F>(symmetric(8));
        d = static_cast<F>(symmetric(3));
        lm = symmetric(range / 10);
        break;
    case 1:
        d = 0;
        c = static_cast<F>(symmetric(range) / std::max(std::fabs(lm), 1.0L));
        if (rng() % 4 == 0)
            c = std::round(c);
        break;
    case 2:
        lm = symmetric(1) * std::exp2(-static_cast<int>(rng() % 40));
        c = static_cast<F>(symmetric(range) / std::fabs(lm));
        d = static_cast<F>(symmetric(2));
        break;
    case 3:
        lm = symmetric(1) * std::exp2(-static_cast<int>(rng() % 30));
        c = static_cast<F>(symmetric(1));
        d = static_cast<F>(symmetric(1) * std::exp2(static_cast<int>(rng() % 40)));
        break;
    case 4:
        c = static_cast<F>(symmetric(range) / std::max(std::fabs(lm), 1.0L));
        d = static_cast<F>(symmetric(1) * std::exp2(static_cast<int>(rng() % 20)));
        break;
    default:
        c = static_cast<F>(symmetric(1) * std::exp2(-static_cast<int>(rng() % 60)));
        d = static_cast<F>(symmetric(1) * std::exp2(-static_cast<int>(rng() % 60)));
        break;
    }
    const long double m = std::exp(lm);
    a = static_cast<F>(m * std::cos(angle));
    b = static_cast<F>(m * std::sin(angle));
    switch (i % 16) {
    case 7: b = 0; a = static_cast<F>((rng() & 1) ? -m : m); break;
    case 11: a = 0; b = static_cast<F>((rng() & 1) ? -m : m); break;
    case 13: a = static_cast<F>(m); b = static_cast<F>((rng() & 1) ? -m : m); break;
    default: break;
    }
}

template <class F>
using CType = std::conditional_t<sizeof(F) == 4, _Complex float, _Complex double>;

template <class F>
std::complex<F> glibc_power(F a, F b, F c, F d) {
    CType<F> z, w, r;
    __real__ z = a;
    __imag__ z = b;
    __real__ w = c;
    __imag__ w = d;
    load_control_word(kLibraryCW);
    if constexpr (sizeof(F) == 4)
        r = cpowf(z, w);
    else
        r = cpow(z, w);
    return {__real__ r, __imag__ r};
}

template <class F>
void measure(double bound) {
    using Fm = Format<F>;
    constexpr char type = sizeof(F) == 4 ? 'T' : 'E';
    const double max = static_cast<double>(std::numeric_limits<F>::max());
    Worst w[2];
    int measured = 0, tiny = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F a, b, c, d;
        operands(i, a, b, c, d);
        if (a == 0 && b == 0)
            continue;
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        exact_power(a, b, c, d, real, imag, modulus);
        const double mod = mpfr_get_d(modulus, MPFR_RNDN);
        if (!(mod < max / 2) || !(mod > std::numeric_limits<F>::min() * 0x1p80))
            continue;
        mpfr_ptr exact[2] = {real, imag};
        bool in_range = true;
        for (auto* e : exact) {
            const double v = std::fabs(mpfr_get_d(e, MPFR_RNDN));
            in_range = in_range && (v >= std::numeric_limits<F>::min() || v < mod * 0x1p-70);
        }
        if (!in_range)   // a part below the normal range underflows: a condition, tested apart
            continue;
        // |v| at 2^63 and beyond is a condition, tested apart.
        if (std::fabs(static_cast<double>(c) * std::atan2(static_cast<double>(b), static_cast<double>(a)) +
                      static_cast<double>(d) * std::log(std::hypot(static_cast<double>(a), static_cast<double>(b)))) >
            0x1p62)
            continue;
        const Power r = power(a, b, c, d);
        const std::string at = "(" + hex(a) + ", " + hex(b) + ")**(" + hex(c) + ", " + hex(d) + ")";
        ASSERT_TRUE(r.messages.empty()) << at << ": " << r.messages[0];
        ASSERT_EQ(r.depth, 2) << at;
        ASSERT_EQ(r.control_after, kThreadCW);
        const std::complex<F> lib = glibc_power(a, b, c, d);
        const long double got[2] = {static_cast<F>(r.re), static_cast<F>(r.im)};
        const long double theirs[2] = {lib.real(), lib.imag()};
        ++measured;
        for (int k = 0; k < 2; ++k) {
            // A part that is zero or nearly so beside the modulus is held to the modulus: the
            // direction's error, a few units of the modulus's last place of extended at most.
            if (std::fabs(mpfr_get_d(exact[k], MPFR_RNDN)) < mod * 0x1p-70) {
                ++tiny;
                EXPECT_LE(std::fabs(static_cast<double>(got[k])), mod * 0x1p-60) << at << " part " << k;
                continue;
            }
            w[k].note(ulps(got[k], exact[k], Fm::p, Fm::emin), ulps(theirs[k], exact[k], Fm::p, Fm::emin), at);
        }
    }
    const char* names[2] = {"XPT real part", "XPT imaginary part"};
    for (int k = 0; k < 2; ++k) {
        w[k].report(names[k], type, measured);
        EXPECT_LE(w[k].ours, bound) << names[k] << " at " << w[k].at;
    }
    std::printf("%cXPT: %d parts zero or next to it held to the modulus\n", type, tiny);
    EXPECT_GT(measured, operand_count() / 2);
}

class ComplexPower : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

TEST_F(ComplexPower, ShortPartsWithinTwoUlp) { measure<float>(2.0); }
TEST_F(ComplexPower, LongPartsWithinTwoUlp) { measure<double>(2.0); }

// The special operands of both widths: (a, b, c, d, control word, message, result checked,
// result). Messages 2052 and 2094 are those of the zero divide and overflow exceptions, 2076
// to 2090 those of the invalid operation on a NaN part, 2051 that on an infinite one.
struct Case {
    const char* what;
    double a, b, c, d;
    uint16_t cw;
    int message;
    bool check;
    long double real, imag;
};

const double kInf = INFINITY;
constexpr uint16_t kZeroDivideMaskedCW = kThreadCW | 0x4;
const Case kCases[] = {
    {"0**2", 0, 0, 2, 0, kThreadCW, 0, true, 0, 0},
    {"0**(inf)", 0, 0, kInf, 0, kThreadCW, 0, true, 0, 0},
    {"-0**(0.5-0i)", -0.0, -0.0, 0.5, -0.0, kThreadCW, 0, true, 0, 0},
    {"0**0", 0, 0, 0, 0, kThreadCW, 2052, false, 0, 0},
    {"0**0 zero divide masked", 0, 0, 0, 0, kZeroDivideMaskedCW, 2051, false, 0, 0},
    {"0**-1", 0, 0, -1, 0, kThreadCW, 2052, false, 0, 0},
    {"0**(1+1i)", 0, 0, 1, 1, kThreadCW, 2052, false, 0, 0},
    {"0**(1+1i) zero divide masked", 0, 0, 1, 1, kZeroDivideMaskedCW, 2051, false, 0, 0},
    {"2**inf", 2, 0, kInf, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"0.5**inf", 0.5, 0, kInf, 0, kThreadCW, 0, true, 0, 0},
    {"0.5**-inf", 0.5, 0, -kInf, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"2**-inf", 2, 0, -kInf, 0, kThreadCW, 0, true, 0, 0},
    {"1.0000001**inf", 1.0000001, 0, kInf, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"inf**inf", kInf, 0, kInf, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"1**inf", 1, 0, kInf, 0, kThreadCW, 2051, false, 0, 0},
    {"-2**inf", -2, 0, kInf, 0, kThreadCW, 2051, false, 0, 0},
    {"(2+1i)**inf", 2, 1, kInf, 0, kThreadCW, 2051, false, 0, 0},
    {"(2-0i)**inf", 2, -0.0, kInf, 0, kThreadCW, 2051, false, 0, 0},
    {"2**(inf-0i)", 2, 0, kInf, -0.0, kThreadCW, 2051, false, 0, 0},
    {"2**(1+inf i)", 2, 0, 1, kInf, kThreadCW, 2051, false, 0, 0},
    {"inf**1", kInf, 0, 1, 0, kThreadCW, 2051, false, 0, 0},
    {"(1+inf i)**(1+1i)", 1, kInf, 1, 1, kThreadCW, 2051, false, 0, 0},
    {"NaN**1", NAN, 0, 1, 0, kThreadCW, 2076, false, 0, 0},
    {"(1+NaN i)**1", 1, NAN, 1, 0, kThreadCW, 2078, false, 0, 0},
    {"2**NaN", 2, 0, NAN, 0, kThreadCW, 2077, false, 0, 0},
    {"2**(1+NaN i)", 2, 0, 1, NAN, kThreadCW, 2079, false, 0, 0},
    {"0**NaN", 0, 0, NAN, 0, kThreadCW, 2077, false, 0, 0},
    {"2**(0+1e20i)", 2, 0, 0, 1e20, kThreadCW, 2050, false, 0, 0},
    {"2**20000", 2, 0, 20000, 0, kThreadCW, 2094, false, 0, 0},
    {"0.5**20000", 0.5, 0, 20000, 0, kThreadCW, 2061, false, 0, 0},
    {"1**(3+4i)", 1, 0, 3, 4, kThreadCW, 0, true, 1, 0},
    {"1**(1e30-1e30i)", 1, 0, 1e30, -1e30, kThreadCW, 0, true, 1, 0},
    {"2**3", 2, 0, 3, 0, kThreadCW, 0, true, 8, 0},
    {"4**0.5", 4, 0, 0.5, 0, kThreadCW, 0, true, 2, 0},
    {"i**2", 0, 1, 2, 0, kThreadCW, 0, true, -1, -0.0L},
    {"i**1000", 0, 1, 1000, 0, kThreadCW, 0, true, 1, 0},
    {"i**-1", 0, 1, -1, 0, kThreadCW, 0, true, 0, -1},
    {"(-i)**3", 0, -1, 3, 0, kThreadCW, 0, true, -0.0L, 1},
    {"-1**0.5", -1, 0, 0.5, 0, kThreadCW, 0, true, -0.0L, 1},
    {"(-1-0i)**0.5", -1, -0.0, 0.5, 0, kThreadCW, 0, true, -0.0L, 1},
    {"-4**1.5", -4, 0, 1.5, 0, kThreadCW, 0, true, 0, -8},
    {"(1+1i)**4", 1, 1, 4, 0, kThreadCW, 0, true, -4, -0.0L},
    {"(1+1i)**2", 1, 1, 2, 0, kThreadCW, 0, true, -0.0L, 2},
    {"(-2-2i)**2", -2, -2, 2, 0, kThreadCW, 0, true, -0.0L, 8},
};

TEST_F(ComplexPower, SpecialOperands) {
    for (const Case& c : kCases) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << c.what << " width " << width);
            const Power r = width == 4 ? power(static_cast<float>(c.a), static_cast<float>(c.b),
                                               static_cast<float>(c.c), static_cast<float>(c.d), c.cw)
                                       : power(c.a, c.b, c.c, c.d, c.cw);
            EXPECT_EQ(r.control_after, c.cw);
            EXPECT_EQ(r.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
            EXPECT_EQ(r.depth, 2);
            if (c.check) {
                // The parts as the caller stores them.
                const long double re = width == 4 ? static_cast<float>(r.re) : static_cast<double>(r.re);
                const long double im = width == 4 ? static_cast<float>(r.im) : static_cast<double>(r.im);
                const long double want_re = width == 4 ? static_cast<float>(c.real) : static_cast<double>(c.real);
                const long double want_im = width == 4 ? static_cast<float>(c.imag) : static_cast<double>(c.imag);
                EXPECT_TRUE(re == want_re && std::signbit(re) == std::signbit(want_re))
                    << hex(re) << " for " << hex(want_re);
                EXPECT_TRUE(im == want_im && std::signbit(im) == std::signbit(want_im))
                    << hex(im) << " for " << hex(want_im);
            }
        }
    }
}

// Results beyond the format overflow or underflow in the kernel's store of a part, or in the
// extended scaling of the modulus: ZAR2094 and ZAR2061, one condition each.
TEST_F(ComplexPower, PartsBeyondTheFormat) {
    struct Range {
        double a, b, c, d;
        int message_single, message_double;
    } cases[] = {
        {2, 0, 1, 1e-40, 2061, 0},   // the imaginary part alone
        {2, 0, 200, 0, 2094, 0},
        {2, 0, 1100, 0, 2094, 2094},
        {0.5, 0, 200, 0, 2061, 0},
        {0.5, 0, 1100, 0, 2061, 2061},
        {10, 10, 40, 0.5, 2094, 0},
        {2, 0, 0.5, 20000, 0, 0},    // a long imaginary exponent on the careful path
        {1.5, 0, 1, -3000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " ** " << c.c << " " << c.d);
        const Power s = power(static_cast<float>(c.a), static_cast<float>(c.b), static_cast<float>(c.c),
                              static_cast<float>(c.d));
        EXPECT_EQ(s.messages, c.message_single ? std::vector<int>{c.message_single} : std::vector<int>{});
        EXPECT_EQ(s.depth, 2);
        const Power d = power(c.a, c.b, c.c, c.d);
        EXPECT_EQ(d.messages, c.message_double ? std::vector<int>{c.message_double} : std::vector<int>{});
        EXPECT_EQ(d.depth, 2);
    }
}

// With invalid operation masked, the operands that raise it give a NaN part and the flag,
// through whichever path they take.
TEST_F(ComplexPower, InvalidMaskedGivesNaN) {
    const double ops[][4] = {{NAN, 0, 1, 0}, {1, NAN, 2, 1}, {2, 0, NAN, 0}, {2, 0, 1, NAN}, {0, 0, NAN, 0},
                             {INFINITY, 0, 1, 0}, {2, 0, 1, INFINITY}, {1, INFINITY, 1, 1}, {NAN, 1, 1000, 0}};
    for (const auto& o : ops) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << o[0] << " " << o[1] << " " << o[2] << " " << o[3] << " width "
                                              << width);
            const Power r = width == 4 ? power(static_cast<float>(o[0]), static_cast<float>(o[1]),
                                               static_cast<float>(o[2]), static_cast<float>(o[3]), kInvalidMaskedCW)
                                       : power(o[0], o[1], o[2], o[3], kInvalidMaskedCW);
            EXPECT_TRUE(r.messages.empty());
            EXPECT_EQ(r.depth, 2);
            EXPECT_EQ(r.control_after, kInvalidMaskedCW);
            EXPECT_EQ(r.status & 0x01, 0x01);
            EXPECT_TRUE(std::isnan(r.re) || std::isnan(r.im)) << hex(r.re) << " " << hex(r.im);
        }
    }
}

// A real exponent of a negative real base takes the direction π whatever the sign of the zero
// imaginary part, on the plain path as on the careful one, as the integer powers do.
TEST_F(ComplexPower, NegativeRealBaseTakesDirectionPi) {
    for (double c : {1.0 / 3, 0.25, 2.5, -0.75}) {
        for (double b : {0.0, -0.0}) {
            SCOPED_TRACE(::testing::Message() << "(-2, " << b << ")**" << c);
            const Power r = power(-2.0, b, c, 0.0);
            ASSERT_TRUE(r.messages.empty());
            const std::complex<double> want = std::polar(std::pow(2.0, c), c * M_PI);
            EXPECT_NEAR(static_cast<double>(r.re), want.real(), 1e-15 * std::abs(want));
            EXPECT_NEAR(static_cast<double>(r.im), want.imag(), 1e-15 * std::abs(want));
        }
    }
}

// Register-form entries keep the caller's control word and hand back two parts; the services
// give a condition's token through the feedback code, leave the result area alone, and leave
// the x87 stack empty.
TEST_F(ComplexPower, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTEXPE), {0.0L, 1.0L, 2.0L, 0.0L}, 32);
    EXPECT_EQ(o.control_after, kThreadCW);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<double>(o.values[0]), -1.0);
    EXPECT_EQ(static_cast<double>(o.values[1]), 0.0);
    o = call_register_form(kThreadCW, K(_ZARTTXPT), {4.0L, 0.0L, -0.5L, 0.0L}, 16);
    EXPECT_EQ(o.control_after, kThreadCW);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<float>(o.values[0]), 0.5f);
    EXPECT_EQ(static_cast<float>(o.values[1]), 0.0f);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    auto stack_empty = [] {
        uint16_t sw;
        asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
        return (sw & 0x4500) == 0x4100;
    };
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    const MathComplexS zero{0, 0}, minus_one{-1, 0};
    MathComplexS rs{42, 43};
    load_control_word(kThreadCW);
    ZARSTXPT(&zero, &minus_one, &fc, &rs);
    EXPECT_EQ(control_word(), kThreadCW);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2052);
    EXPECT_EQ(rs.re, 42.0f);
    EXPECT_EQ(rs.im, 43.0f);

    const MathComplexD two{2, 0}, infinite{INFINITY, 0}, i{0, 1}, three{3, 0};
    MathComplexD rd{};
    load_control_word(kThreadCW);
    ZARSEXPE(&two, &infinite, &fc, &rd);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);   // the limit is the result
    EXPECT_EQ(rd.re, INFINITY);
    EXPECT_TRUE(rd.im == 0 && !std::signbit(rd.im));
    load_control_word(kThreadCW);
    ZARSEXPE(&i, &three, &fc, &rd);
    EXPECT_EQ(control_word(), kThreadCW);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rd.re, 0.0);
    EXPECT_EQ(rd.im, -1.0);
    const MathComplexD far{0, 1e20};
    rd = {42, 43};
    load_control_word(kThreadCW);
    ZARSEXPE(&two, &far, &fc, &rd);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2050);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSEXPE", "2**63"}));
    EXPECT_EQ(rd.re, 42.0);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
