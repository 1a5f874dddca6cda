// The complex extended power z1 ** z2 against GNU MPFR: each part from e^(z2·ln z1) by the real
// formulas at 512 bits, over random bases and exponents of every magnitude whose results lie in
// the extended range; each part's largest error in units of its last place printed next to
// glibc's cpowl on the same operands and held to a few units. Then the special operands with
// their conditions and results, and the entry and the service.
#include <cmath>
#include <complex>
#include <random>

#include "accuracy.h"

extern "C" __complex__ long double cpowl(__complex__ long double, __complex__ long double);

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261229);

long double unit() { return static_cast<long double>(rng() >> 1) * 0x1p-63L; }
long double symmetric(long double r) { return (unit() * 2 - 1) * r; }

struct Power {
    int depth;
    long double re, im;
    std::vector<int> messages;
    uint16_t control_after;
};

Power power(const Slot& a, const Slot& b, const Slot& c, const Slot& d, uint16_t cw = kThreadCW) {
    Args args = Args{}.add(a).add(b).add(c).add(d);
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(cw, K(zar2math_kernel_ZARTRXPR), args.bytes, args.size);
    return {o.depth, o.values[0], o.values[1], SignalRecorder::messages(), o.control_after};
}
Power power(long double a, long double b, long double c, long double d, uint16_t cw = kThreadCW) {
    return power(slot(a), slot(b), slot(c), slot(d), cw);
}

constexpr mpfr_prec_t kPrec = 640;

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
// range; bases whose parts lie far apart in magnitude; tiny exponents. u stays within the
// extended range most of the time; the caller drops the rest.
void operands(int i, long double& a, long double& b, long double& c, long double& d) {
    constexpr long double range = 11000;
    long double lm = symmetric(11000);   // ln|z1|
    long double angle = symmetric(3.14159265358979323846L);
    switch (i % 7) {
    case 0:
        c = symmetric(8);
        d = symmetric(3);
        lm = symmetric(range / 10);
        break;
    case 1:
        d = 0;
        c = symmetric(range) / std::max(std::fabs(lm), 1.0L);
        if (rng() % 4 == 0)
            c = std::round(c);
        break;
    case 2:
        lm = symmetric(1) * std::exp2(-static_cast<int>(rng() % 60));
        c = symmetric(range) / std::fabs(lm);
        d = symmetric(2);
        break;
    case 3:
        lm = symmetric(1) * std::exp2(-static_cast<int>(rng() % 40));
        c = symmetric(1);
        d = symmetric(1) * std::exp2(static_cast<int>(rng() % 50));
        break;
    case 4:
        c = symmetric(range) / std::max(std::fabs(lm), 1.0L);
        d = symmetric(1) * std::exp2(static_cast<int>(rng() % 20));
        break;
    case 5:   // one part some 2^k below the other, k up to 2000
        lm = symmetric(range / 4);
        angle = std::ldexp(symmetric(1), -static_cast<int>(rng() % 2000));
        if (rng() & 1)
            angle = 3.14159265358979323846L / 2 - angle;
        if (rng() & 1)
            angle = -angle;
        c = symmetric(4);
        d = symmetric(4);
        break;
    default:
        c = symmetric(1) * std::exp2(-static_cast<int>(rng() % 100));
        d = symmetric(1) * std::exp2(-static_cast<int>(rng() % 100));
        break;
    }
    const long double m = std::exp(lm);
    a = m * std::cos(angle);
    b = m * std::sin(angle);
    if (i % 7 == 5 && std::fabs(angle) > 1) {   // cos of the angle next to π/2 from its complement
        const long double rest = 3.14159265358979323846L / 2 - std::fabs(angle);
        a = m * std::sin(rest);
    }
    switch (i % 16) {
    case 7: b = 0; a = (rng() & 1) ? -m : m; break;
    case 11: a = 0; b = (rng() & 1) ? -m : m; break;
    case 13: a = m; b = (rng() & 1) ? -m : m; break;
    default: break;
    }
}

std::complex<long double> glibc_power(long double a, long double b, long double c, long double d) {
    __complex__ long double z, w, r;
    __real__ z = a;
    __imag__ z = b;
    __real__ w = c;
    __imag__ w = d;
    load_control_word(kLibraryCW);
    r = cpowl(z, w);
    return {__real__ r, __imag__ r};
}

class ComplexPowerExtended : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

TEST_F(ComplexPowerExtended, PartsWithinThreeUnits) {
    using Fm = Format<long double>;
    Worst w[2];
    int measured = 0, tiny = 0;
    for (int i = 0; i < operand_count(); ++i) {
        long double a, b, c, d;
        operands(i, a, b, c, d);
        if (a == 0 && b == 0)
            continue;
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        exact_power(a, b, c, d, real, imag, modulus);
        if (!mpfr_regular_p(modulus) || mpfr_get_exp(modulus) > 16380 || mpfr_get_exp(modulus) < -16300)
            continue;   // beyond the range: a condition, tested apart
        mpfr_ptr exact[2] = {real, imag};
        bool in_range = true;
        for (auto* e : exact)
            in_range = in_range && (mpfr_zero_p(e) || mpfr_get_exp(e) > Fm::emin ||
                                    mpfr_get_exp(e) < mpfr_get_exp(modulus) - 70);
        if (!in_range)   // a part below the normal range underflows: a condition, tested apart
            continue;
        const Power r = power(a, b, c, d);
        const std::string at = "(" + hex(a) + ", " + hex(b) + ")**(" + hex(c) + ", " + hex(d) + ")";
        if (!r.messages.empty() && r.messages[0] == 2050)
            continue;   // |v| beyond 2^55, tested apart
        ASSERT_TRUE(r.messages.empty()) << at << ": " << r.messages[0];
        ASSERT_EQ(r.depth, 2) << at;
        ASSERT_EQ(r.control_after, kThreadCW);
        const std::complex<long double> lib = glibc_power(a, b, c, d);
        const long double got[2] = {r.re, r.im};
        const long double theirs[2] = {lib.real(), lib.imag()};
        ++measured;
        for (int k = 0; k < 2; ++k) {
            // A part that is zero or nearly so beside the modulus is held to the modulus: the
            // direction's error, a few units of the modulus's last place at most.
            if (mpfr_zero_p(exact[k]) || mpfr_get_exp(exact[k]) < mpfr_get_exp(modulus) - 70) {
                ++tiny;
                Mp g;
                mpfr_set_ld(g, got[k], MPFR_RNDN);
                mpfr_abs(g, g, MPFR_RNDN);
                EXPECT_TRUE(mpfr_zero_p(g) || mpfr_get_exp(g) < mpfr_get_exp(modulus) - 60) << at << " part " << k;
                continue;
            }
            w[k].note(ulps(got[k], exact[k], Fm::p, Fm::emin), ulps(theirs[k], exact[k], Fm::p, Fm::emin), at);
        }
    }
    const char* names[2] = {"XPR real part", "XPR imaginary part"};
    for (int k = 0; k < 2; ++k) {
        w[k].report(names[k], 'R', measured);
        EXPECT_LE(w[k].ours, 3.0) << names[k] << " at " << w[k].at;
    }
    std::printf("RXPR: %d parts zero or next to it held to the modulus\n", tiny);
    EXPECT_GT(measured, operand_count() / 2);
}

}  // namespace
namespace {
TEST(XprDebug, One) {
    mathtest::SignalRecorder rec;
    struct { long double a, b, c, d; } cs[] = {
        {0xf.ffffffffffffff1p-4L, 0, -0x8.9a4b4d3c5b20b48p+70L, 0},
        {0xf.ffffffffffffff1p-4L, 0, -0x8.9a4b4d3c5b20b48p+50L, 0},
        {2, 0, 11000.3L, 0}, {2, 0, 5000.3L, 0}, {2, 0, 50.3L, 0}, {2, 0, 0.3L, 0}, {3, 0, -1000.7L, 0},
        {1.5L, 0.25L, 3.3L, 0.7L}};
    for (auto& x : cs) {
        Power r = power(x.a, x.b, x.c, x.d);
        Mp re(kPrec), im(kPrec), mo(kPrec);
        exact_power(x.a, x.b, x.c, x.d, re, im, mo);
        std::printf("got %La %La exact %La %La ulps %g %g\n", r.re, r.im, mpfr_get_ld(re, MPFR_RNDN),
                    mpfr_get_ld(im, MPFR_RNDN), mathtest::ulps(r.re, re, 64, -16381), mathtest::ulps(r.im, im, 64, -16381));
    }
}
}
