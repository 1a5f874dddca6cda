// Complex single and double integer powers against GNU MPFR (each part from the polar form at
// 512 bits): random bases and exponents whose results lie in the format's range, each part's
// largest error in units of its last place printed next to glibc's cpowf and cpow on the same
// operands and held to 2 ulp; the special operands with their conditions and results; exact
// powers; the entries and the services.
#include <complex>

#include "accuracy.h"

extern "C" {
_Complex float cpowf(_Complex float, _Complex float);
_Complex double cpow(_Complex double, _Complex double);
}

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

int between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double unit() { return static_cast<long double>(rng() >> 11) * 0x1p-53L; }

struct Power {
    int depth;
    long double re, im;
    std::vector<int> messages;
    uint16_t control_after;
};

template <class F>
Power power(F re, F im, int32_t n, uint16_t cw = kThreadCW) {
    Args a = Args{}.add(slot(re)).add(slot(im)).add_int(n);
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(cw, K(sizeof(F) == 4 ? zar2math_kernel_ZARTTXPI : zar2math_kernel_ZARTEXPI), a.bytes,
                            a.size);
    return {o.depth, o.values[0], o.values[1], SignalRecorder::messages(), o.control_after};
}

constexpr mpfr_prec_t kPrec = 512;

// (re + im·i)^n by the polar form: |z|^n·(cos nθ, sin nθ), and |z|^n.
void exact_power(long double re, long double im, int32_t n, mpfr_ptr real, mpfr_ptr imag, mpfr_ptr modulus) {
    Mp a(kPrec), b(kPrec), t(kPrec), phi(kPrec);
    mpfr_set_ld(a, re, MPFR_RNDN);
    mpfr_set_ld(b, im, MPFR_RNDN);
    mpfr_hypot(t, a, b, MPFR_RNDN);
    mpfr_log(t, t, MPFR_RNDN);
    mpfr_mul_si(t, t, n, MPFR_RNDN);
    mpfr_exp(modulus, t, MPFR_RNDN);
    mpfr_atan2(phi, b, a, MPFR_RNDN);
    mpfr_mul_si(phi, phi, n, MPFR_RNDN);
    mpfr_cos(t, phi, MPFR_RNDN);
    mpfr_mul(real, modulus, t, MPFR_RNDN);
    mpfr_sin(t, phi, MPFR_RNDN);
    mpfr_mul(imag, modulus, t, MPFR_RNDN);
}

// A base whose n-th power has a modulus of about 2^L, L within the format's range, at a random
// angle; n small, moderate, large or near the 32-bit limit by turns; every eighth base real or
// imaginary.
template <class F>
void operands(int i, F& re, F& im, int32_t& n) {
    constexpr int range = sizeof(F) == 4 ? 120 : 1000;
    switch (i % 4) {
    case 0: n = between(-12, 12); break;
    case 1: n = between(13, 1000); break;
    case 2: n = between(1000, 1 << 20); break;
    default: n = between(1 << 20, 0x7FFFFFFF); break;
    }
    if (rng() & 1)
        n = -n;
    const long double L = (unit() * 2 - 1) * range;
    const long double m = n == 0 ? std::ldexp(1.0L, between(-range, range)) : std::exp2(L / n);
    const long double angle = (unit() * 2 - 1) * 3.14159265358979323846L;
    re = static_cast<F>(m * std::cos(angle));
    im = static_cast<F>(m * std::sin(angle));
    if (i % 8 == 5) {
        im = 0;
        re = static_cast<F>((rng() & 1) ? -m : m);
    } else if (i % 8 == 6) {
        re = 0;
        im = static_cast<F>((rng() & 1) ? -m : m);
    }
}

template <class F>
using CType = std::conditional_t<sizeof(F) == 4, _Complex float, _Complex double>;

template <class F>
std::complex<F> glibc_power(F re, F im, int32_t n) {
    CType<F> z, e, r;
    __real__ z = re;
    __imag__ z = im;
    __real__ e = static_cast<F>(n);
    __imag__ e = 0;
    if constexpr (sizeof(F) == 4)
        r = cpowf(z, e);
    else
        r = cpow(z, e);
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
        F re, im;
        int32_t n;
        operands(i, re, im, n);
        if (re == 0 && im == 0)
            continue;
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        exact_power(re, im, n, real, imag, modulus);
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
        const Power r = power(re, im, n);
        const std::string at = "(" + hex(re) + ", " + hex(im) + ")**" + std::to_string(n);
        ASSERT_TRUE(r.messages.empty()) << at << ": " << r.messages[0];
        ASSERT_EQ(r.depth, 2) << at;
        ASSERT_EQ(r.control_after, kThreadCW);
        const std::complex<F> lib = glibc_power(re, im, n);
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
    const char* names[2] = {"XPI real part", "XPI imaginary part"};
    for (int k = 0; k < 2; ++k) {
        w[k].report(names[k], type, measured);
        EXPECT_LE(w[k].ours, bound) << names[k] << " at " << w[k].at;
    }
    std::printf("%cXPI: %d parts zero or next to it held to the modulus\n", type, tiny);
    EXPECT_GT(measured, operand_count() / 2);
}

class ComplexIntegerPower : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

TEST_F(ComplexIntegerPower, ShortPartsWithinTwoUlp) { measure<float>(2.0); }
TEST_F(ComplexIntegerPower, LongPartsWithinTwoUlp) { measure<double>(2.0); }

// The complex double powers that go by pairs of doubles: bases at random angles off the axes
// and diagonals with |n·log2|z|| up to 850, exponents a half up to 64 and a half up to 2^20.
// Each part is the exact one rounded to extended (and inverted there for n < 0), within half a
// unit of its last place and a few 2^-11; the entry gives the same bits. Then powers whose direction comes out next to an axis,
// (cos, sin)(π/2n + δ) ** n, where one part is too small beside the other for the pairs and the
// polar form takes over: that part within 2 ulp, or held to the modulus when it is next to zero.
TEST_F(ComplexIntegerPower, LongPartsByPairsWithinHalfUlp) {
    Worst w[2];
    for (int i = 0; i < operand_count() / 4; ++i) {
        int32_t n = i % 2 ? between(2, 64) : between(65, 1 << 20);
        if (rng() & 1)
            n = -n;
        const long double m = std::exp2((unit() * 2 - 1) * 850 / n);
        const long double angle = (unit() * 2 - 1) * 3.14159265358979323846L;
        const double re = static_cast<double>(m * std::cos(angle)), im = static_cast<double>(m * std::sin(angle));
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        exact_power(re, im, n, real, imag, modulus);
        const Power r = power(re, im, n);
        const std::string at = "(" + hex(re) + ", " + hex(im) + ")**" + std::to_string(n);
        ASSERT_TRUE(r.messages.empty()) << at;
        ASSERT_EQ(r.depth, 2) << at;
        const Outcome e = call_register_form(kThreadCW, K(_ZARTEXPI), {re, im}, 20, n);
        ASSERT_EQ(e.depth, 2) << at;
        EXPECT_EQ(e.values[0], r.re) << at;
        EXPECT_EQ(e.values[1], r.im) << at;
        const long double got[2] = {static_cast<double>(r.re), static_cast<double>(r.im)};
        mpfr_ptr exact[2] = {real, imag};
        const double mod = mpfr_get_d(modulus, MPFR_RNDN);
        for (int k = 0; k < 2; ++k) {
            if (std::fabs(mpfr_get_d(exact[k], MPFR_RNDN)) < mod * std::abs(n) * 0x1p-40)
                continue;   // next to an axis: the polar form's, measured below
            w[k].note(ulps(got[k], exact[k], 53, -1021), 0, at);
        }
    }
    std::printf("EXPI by pairs: largest error real %.6f ulp (at %s), imaginary %.6f ulp (at %s)\n", w[0].ours,
                w[0].at.c_str(), w[1].ours, w[1].at.c_str());
    EXPECT_LE(w[0].ours, 0.5 + 0x1p-8);   // the inverse of n < 0 and the sum rounded in extended first
    EXPECT_LE(w[1].ours, 0.5 + 0x1p-8);

    for (int32_t n : {3, -5, 64, 1000, -77777, 1 << 20}) {
        for (long double delta : {0.0L, 0x1p-60L, -0x1p-45L, 0x1p-30L}) {
            const long double angle = 3.14159265358979323846L / (2 * n) + delta;
            const double re = static_cast<double>(std::cos(angle)), im = static_cast<double>(std::sin(angle));
            Mp real(kPrec), imag(kPrec), modulus(kPrec);
            exact_power(re, im, n, real, imag, modulus);
            const Power r = power(re, im, n);
            const std::string at = "(" + hex(re) + ", " + hex(im) + ")**" + std::to_string(n);
            ASSERT_EQ(r.depth, 2) << at;
            const long double got[2] = {static_cast<double>(r.re), static_cast<double>(r.im)};
            mpfr_ptr exact[2] = {real, imag};
            const double mod = mpfr_get_d(modulus, MPFR_RNDN);
            for (int k = 0; k < 2; ++k) {
                if (std::fabs(mpfr_get_d(exact[k], MPFR_RNDN)) < mod * 0x1p-70)
                    EXPECT_LE(std::fabs(static_cast<double>(got[k])), mod * 0x1p-60) << at << " part " << k;
                else
                    EXPECT_LE(ulps(got[k], exact[k], 53, -1021), 2.0) << at << " part " << k;
            }
        }
    }
}

// The special operands of both widths: (re, im, n, message, result checked, result).
struct Case {
    const char* what;
    double re, im;
    int32_t n;
    int message;
    bool check;
    long double real, imag;
};

const double kInf = INFINITY;
const Case kCases[] = {
    {"(1+0i)**5", 1, 0, 5, 0, true, 1, 0},
    {"(0+1i)**2", 0, 1, 2, 0, true, -1, -0.0L},
    {"(0+1i)**4", 0, 1, 4, 0, true, 1, 0},
    {"(0-1i)**3", 0, -1, 3, 0, true, -0.0L, 1},
    {"(1+1i)**8", 1, 1, 8, 0, true, 16, 0},
    {"(1+2i)**2", 1, 2, 2, 0, true, -3, 4},
    {"(-2+0i)**3", -2, 0, 3, 0, true, -8, -0.0L},
    {"(2+0i)**-1", 2, 0, -1, 0, true, 0.5, 0},
    {"(-1-0i)**3", -1, -0.0, 3, 0, true, -1, -0.0L},
    {"(3+3i)**-2", 3, 3, -2, 0, true, 0, -1.0L / 18},
    {"(-3+3i)**3", -3, 3, 3, 0, true, 54, 54},
    {"(1-1i)**-1", 1, -1, -1, 0, true, 0.5, 0.5},
    {"(0+0i)**3", 0, 0, 3, 0, true, 0, 0},
    {"(-0-0i)**1", -0.0, -0.0, 1, 0, true, 0, 0},
    {"(0+0i)**0", 0, 0, 0, 2048, false, 0, 0},
    {"(0+0i)**-2", 0, 0, -2, 2048, false, 0, 0},
    {"(inf-0i)**2", kInf, -0.0, 2, 2049, false, 0, 0},
    {"(inf+1i)**2", kInf, 1, 2, 2049, false, 0, 0},
    {"(inf+0i)**0", kInf, 0, 0, 2049, false, 0, 0},
    {"(1+inf i)**2", 1, kInf, 2, 2049, false, 0, 0},
    {"(1-inf i)**-1", 1, -kInf, -1, 2049, false, 0, 0},
    {"(inf+0i)**2", kInf, 0, 2, 2095, true, INFINITY, 0},
    {"(-inf+0i)**3", -kInf, 0, 3, 2095, true, -INFINITY, 0},
    {"(-inf+0i)**2", -kInf, 0, 2, 2095, true, INFINITY, 0},
    {"(inf+0i)**-2", kInf, 0, -2, 0, true, 0, 0},
    {"(-inf+0i)**-3", -kInf, 0, -3, 0, true, -0.0L, 0},
    {"(NaN+1i)**2", NAN, 1, 2, 2073, false, 0, 0},
    {"(1+NaN i)**2", 1, NAN, 2, 2074, false, 0, 0},
    {"(NaN+NaN i)**0", NAN, NAN, 0, 2075, false, 0, 0},
};

TEST_F(ComplexIntegerPower, SpecialOperands) {
    for (const Case& c : kCases) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << c.what << " width " << width);
            const Power r = width == 4 ? power(static_cast<float>(c.re), static_cast<float>(c.im), c.n)
                                       : power(c.re, c.im, c.n);
            EXPECT_EQ(r.control_after, kThreadCW);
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

// Results beyond the format overflow or underflow in the kernel's store of the part, or in
// the extended scaling of the modulus: ZAR2094 and ZAR2061, one condition each.
TEST_F(ComplexIntegerPower, OverflowAndUnderflow) {
    struct Range {
        double re, im;
        int32_t n;
        int message_single, message_double;
    } cases[] = {
        {2, 0, 200, 2094, 0},
        {2, 0, 1100, 2094, 2094},
        {0.5, 0, 200, 2061, 0},
        {0.5, 0, 1100, 2061, 2061},
        {1.5, 1.5, 0x7FFFFFFF, 2094, 2094},
        {0.75, 0.5, -0x7FFFFFFF, 2094, 2094},
        {0.75, 0.5, 0x7FFFFFFF, 2061, 2061},
        {1, 1e-30, 0x7FFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.re << " " << c.im << " ** " << c.n);
        const Power s = power(static_cast<float>(c.re), static_cast<float>(c.im), c.n);
        EXPECT_EQ(s.messages, c.message_single ? std::vector<int>{c.message_single} : std::vector<int>{});
        EXPECT_EQ(s.depth, 2);
        const Power d = power(c.re, c.im, c.n);
        EXPECT_EQ(d.messages, c.message_double ? std::vector<int>{c.message_double} : std::vector<int>{});
        EXPECT_EQ(d.depth, 2);
    }
}

// Register-form entries keep the caller's control word and hand back two parts; the services
// give a condition's token through the feedback code, leave the result area alone, and leave
// the x87 stack empty.
TEST_F(ComplexIntegerPower, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTEXPI), {3.0L, 4.0L}, 20, 3);
    EXPECT_EQ(o.control_after, kThreadCW);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<double>(o.values[0]), -117.0);
    EXPECT_EQ(static_cast<double>(o.values[1]), 44.0);
    o = call_register_form(kThreadCW, K(_ZARTTXPI), {0.0L, 2.0L}, 12, -2);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<float>(o.values[0]), -0.25f);
    EXPECT_EQ(static_cast<float>(o.values[1]), 0.0f);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    const MathComplexS zero{0, 0};
    MathComplexS rs{42, 43};
    const int32_t minus_one = -1, three = 3;
    load_control_word(kThreadCW);
    ZARSTXPI(&zero, &minus_one, &fc, &rs);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_EQ((sw & 0x4500), 0x4100) << "x87 stack not empty";
    EXPECT_EQ(fc.value2, 2048);
    EXPECT_EQ(rs.re, 42.0f);
    EXPECT_EQ(rs.im, 43.0f);

    const MathComplexD z{1, 2};
    MathComplexD rd{};
    load_control_word(kThreadCW);
    ZARSEXPI(&z, &three, &fc, &rd);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rd.re, -11.0);
    EXPECT_EQ(rd.im, -2.0);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
