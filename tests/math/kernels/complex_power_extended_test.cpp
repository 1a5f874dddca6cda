// The complex extended power z1 ** z2 against GNU MPFR: each part from e^(z2·ln z1) by the real
// formulas at 640 bits, over random bases and exponents of every magnitude whose results lie in
// the extended range; each part's largest error in units of its last place printed next to
// glibc's cpowl on the same operands and held to 3 units (the largest, some 1.8 over 10^6
// operands, comes where |v| nears 2^55 and c multiplies the argument's last bits into the
// direction, next to a zero of the part). Then the special operands with their conditions and results, and the entry and
// the service.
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

// The special operands: (what, a, b, c, d, message, result kind, real, imaginary). kExact: both
// parts as given, the signs of zeros included; kNear: within 2 units of MPFR's value, however
// small beside the modulus (no case lies where v cancels next to a multiple of π/2, which the
// random operands hold to the modulus), a part that is zero there (or zero but for MPFR's π)
// within 2^-100 of the modulus; kNone: only the condition.
enum Check { kNone, kExact, kNear };
struct Case {
    const char* what;
    Slot a, b, c, d;
    int message;
    Check check;
    long double real, imag;
};

const long double kInf = INFINITY;
const Slot kNaN = ext_bits(0xC000000000000000ull, 0x7FFF);
const Slot kUnnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
Slot e(long double x) { return slot(x); }

const Case kCases[] = {
    // A base of 1, and a base on an axis of the unit circle.
    {"1**(3+4i)", e(1), e(0), e(3), e(4), 0, kExact, 1, 0},
    {"(1-0i)**(1e4000-1e4000i)", e(1), e(-0.0L), e(1e4000L), e(-1e4000L), 0, kExact, 1, 0},
    {"1**(0.5+2^-16440i)", e(1), e(0), e(0.5), e(0x1p-16440L), 0, kExact, 1, 0},
    {"(1+2^-140i)**2^200", e(1), e(0x1p-140L), e(0x1p200L), e(0), 2050, kNone, 0, 0},
    {"(1+2^-140i)**(0+2^160i)", e(1), e(0x1p-140L), e(0), e(0x1p160L), 2061, kNone, 0, 0},
    {"(1+2^-140i)**(0-2^160i)", e(1), e(0x1p-140L), e(0), e(-0x1p160L), 2094, kNone, 0, 0},
    {"(1+2^-140i)**2^100", e(1), e(0x1p-140L), e(0x1p100L), e(0), 0, kNear, 0, 0},
    {"(1+2^-140i)**(2^-100+2^130i)", e(1), e(0x1p-140L), e(0x1p-100L), e(0x1p130L), 0, kNear, 0, 0},
    {"-1**0.5", e(-1), e(0), e(0.5), e(0), 0, kExact, -0.0L, 1},
    {"(-1-0i)**0.5", e(-1), e(-0.0L), e(0.5), e(0), 0, kExact, -0.0L, 1},
    {"(-1-2^-200i)**0.5", e(-1), e(-0x1p-200L), e(0.5), e(0), 0, kExact, 0, -1},
    {"-1**2^56", e(-1), e(0), e(0x1p56L), e(0), 2050, kNone, 0, 0},
    {"-1**(0+16384i)", e(-1), e(0), e(0), e(16384), 2061, kNone, 0, 0},
    {"(-1-2^-131i)**(0+16384i)", e(-1), e(-0x1p-131L), e(0), e(16384), 2094, kNone, 0, 0},
    {"-1**(0.25+3000i)", e(-1), e(0), e(0.25), e(3000), 0, kNear, 0, 0},
    {"-1**2^-80", e(-1), e(0), e(0x1p-80L), e(0), 0, kNear, 0, 0},
    {"(2^-9000-1i)**(3+0.5i)", e(0x1p-9000L), e(-1), e(3), e(0.5), 0, kNear, 0, 0},
    {"-1**(2^-16000+2^-16000i)", e(-1), e(0), e(0x1p-16000L), e(0x1p-16000L), 0, kNear, 0, 0},
    {"(1+2^-200i)**1", e(1), e(0x1p-200L), e(1), e(0), 0, kExact, 1, 0x1p-200L},
    {"(1-2^-16000i)**(2+2^-100i)", e(1), e(-0x1p-16000L), e(2), e(0x1p-100L), 0, kNear, 0, 0},
    {"i**2", e(0), e(1), e(2), e(0), 0, kExact, -1, -0.0L},
    {"i**1000", e(0), e(1), e(1000), e(0), 0, kNear, 1, 0},
    {"(-i)**3", e(0), e(-1), e(3), e(0), 0, kNear, 0, 1},
    {"(2^-200-i)**(1/3)", e(0x1p-200L), e(-1), e(1.0L / 3), e(0), 0, kNear, 0, 0},
    // Zero bases.
    {"0**2", e(0), e(0), e(2), e(0), 0, kExact, 0, 0},
    {"(-0-0i)**(0.5-0i)", e(-0.0L), e(-0.0L), e(0.5), e(-0.0L), 0, kExact, 0, 0},
    {"0**2^-16440", e(0), e(0), e(0x1p-16440L), e(0), 0, kExact, 0, 0},
    {"0**0", e(0), e(0), e(0), e(0), 2052, kNone, 0, 0},
    {"0**-1", e(0), e(0), e(-1), e(0), 2052, kNone, 0, 0},
    {"0**(1+1i)", e(0), e(0), e(1), e(1), 2052, kNone, 0, 0},
    // Infinite parts.
    {"2**inf", e(2), e(0), e(kInf), e(0), 2095, kExact, kInf, 0},
    {"0.5**inf", e(0.5), e(0), e(kInf), e(0), 0, kExact, 0, 0},
    {"0.5**-inf", e(0.5), e(0), e(-kInf), e(0), 2095, kExact, kInf, 0},
    {"2**-inf", e(2), e(0), e(-kInf), e(0), 0, kExact, 0, 0},
    {"(1+2^-63)**inf", e(1 + 0x1p-63L), e(0), e(kInf), e(0), 2095, kExact, kInf, 0},
    {"1**inf", e(1), e(0), e(kInf), e(0), 2051, kNone, 0, 0},
    {"0**inf", e(0), e(0), e(kInf), e(0), 2051, kNone, 0, 0},
    {"-2**inf", e(-2), e(0), e(kInf), e(0), 2051, kNone, 0, 0},
    {"(2-0i)**inf", e(2), e(-0.0L), e(kInf), e(0), 2051, kNone, 0, 0},
    {"2**(inf-0i)", e(2), e(0), e(kInf), e(-0.0L), 2051, kNone, 0, 0},
    {"(2+1i)**inf", e(2), e(1), e(kInf), e(0), 2051, kNone, 0, 0},
    {"2**(1+inf i)", e(2), e(0), e(1), e(kInf), 2051, kNone, 0, 0},
    {"inf**1", e(kInf), e(0), e(1), e(0), 2051, kNone, 0, 0},
    {"inf**inf", e(kInf), e(0), e(kInf), e(0), 2051, kNone, 0, 0},
    // Invalid parts: the token of the set (8·a + 4·b + 2·c + d).
    {"(NaN+1i)**(NaN+1i)", kNaN, e(1), kNaN, e(1), 2082, kNone, 0, 0},
    {"2**(1+NaN i)", e(2), e(0), e(1), kNaN, 2079, kNone, 0, 0},
    {"2**NaN", e(2), e(0), kNaN, e(0), 2077, kNone, 0, 0},
    {"2**(NaN+NaN i)", e(2), e(0), kNaN, kNaN, 2081, kNone, 0, 0},
    {"(1+NaN i)**1", e(1), kNaN, e(1), e(0), 2078, kNone, 0, 0},
    {"(1+NaN i)**(1+NaN i)", e(1), kNaN, e(1), kNaN, 2083, kNone, 0, 0},
    {"(1+NaN i)**NaN", e(1), kNaN, kNaN, e(0), 2085, kNone, 0, 0},
    {"(1+NaN i)**(NaN+NaN i)", e(1), kNaN, kNaN, kNaN, 2086, kNone, 0, 0},
    {"NaN**1", kNaN, e(0), e(1), e(0), 2076, kNone, 0, 0},
    {"NaN**(1+NaN i)", kNaN, e(0), e(1), kNaN, 2084, kNone, 0, 0},
    {"NaN**(NaN+NaN i)", kNaN, e(0), kNaN, kNaN, 2087, kNone, 0, 0},
    {"(NaN+NaN i)**1", kNaN, kNaN, e(1), e(0), 2080, kNone, 0, 0},
    {"(NaN+NaN i)**(1+NaN i)", kNaN, kNaN, e(1), kNaN, 2088, kNone, 0, 0},
    {"(NaN+NaN i)**NaN", kNaN, kNaN, kNaN, e(0), 2089, kNone, 0, 0},
    {"(NaN+NaN i)**(NaN+NaN i)", kNaN, kNaN, kNaN, kNaN, 2090, kNone, 0, 0},
    {"unnormal**inf", kUnnormal, e(0), e(kInf), e(0), 2076, kNone, 0, 0},
    {"(inf+NaN i)**1", e(kInf), kNaN, e(1), e(0), 2078, kNone, 0, 0},
    // The exponent's size and the modulus's range.
    {"2**2^210", e(2), e(0), e(0x1p210L), e(0), 2092, kNone, 0, 0},
    {"2**(0+2^210i)", e(2), e(0), e(0), e(0x1p210L), 2093, kNone, 0, 0},
    {"2**(2^210+2^210i)", e(2), e(0), e(0x1p210L), e(0x1p210L), 2092, kNone, 0, 0},
    {"2**20000", e(2), e(0), e(20000), e(0), 2094, kNone, 0, 0},
    {"0.5**20000", e(0.5), e(0), e(20000), e(0), 2061, kNone, 0, 0},
    {"2**16384.3 overflows in the scaling", e(2), e(0), e(16384.3L), e(0), 2094, kNone, 0, 0},
    {"2**-16383.5 underflows in the scaling", e(2), e(0), e(-16383.5L), e(0), 2061, kNone, 0, 0},
    {"2**16383.5", e(2), e(0), e(16383.5L), e(0), 0, kNear, 0, 0},
    {"2**-16381.5", e(2), e(0), e(-16381.5L), e(0), 0, kNear, 0, 0},
    {"2**(0+2^60i)", e(2), e(0), e(0), e(0x1p60L), 2050, kNone, 0, 0},
    {"(2^-16000+2^16000i)**(0.5+0.25i)", e(0x1p-16000L), e(0x1p16000L), e(0.5), e(0.25), 0, kNear, 0, 0},
    {"(2^16000+2^-16000i)**(1+2^-100i)", e(0x1p16000L), e(0x1p-16000L), e(1), e(0x1p-100L), 0, kNear, 0, 0},
    {"(-2^200-2^-200i)**0.5", e(-0x1p200L), e(-0x1p-200L), e(0.5), e(0), 0, kNear, 0, 0},
    {"(1-15·2^-64)**(-1.0e22)", e(1 - 15 * 0x1p-64L), e(0), e(-1.0e22L), e(0), 0, kNear, 0, 0},
    {"2^-16440**0.5", e(0x1p-16440L), e(0), e(0.5), e(0), 0, kNear, 0, 0},
    {"(-2^-16440+2^-16441i)**(0.25+0.5i)", e(-0x1p-16440L), e(0x1p-16441L), e(0.25), e(0.5), 0, kNear, 0, 0},
    {"(max+max i)**(0.5-0.25i)", e(0x1.fffffffffffffffep16383L), e(0x1.fffffffffffffffep16383L), e(0.5), e(-0.25),
     0, kNear, 0, 0},
    {"(2^-300+1i)**(1e10+0.5i)", e(0x1p-300L), e(1), e(1e10L), e(0.5), 0, kNear, 0, 0},
    // Exact results.
    {"2**3", e(2), e(0), e(3), e(0), 0, kExact, 8, 0},
    {"4**0.5", e(4), e(0), e(0.5), e(0), 0, kExact, 2, 0},
    {"-4**1.5", e(-4), e(0), e(1.5), e(0), 0, kNear, 0, -8},
    {"(1+1i)**4", e(1), e(1), e(4), e(0), 0, kNear, -4, 0},
};

long double value_of(const Slot& s) {
    long double x = 0;
    std::memcpy(&x, s.bytes, 10);
    return x;
}

TEST_F(ComplexPowerExtended, SpecialOperands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Power r = power(c.a, c.b, c.c, c.d);
        EXPECT_EQ(r.control_after, kThreadCW);
        EXPECT_EQ(r.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(r.depth, 2);
        if (c.check == kExact) {
            EXPECT_TRUE(r.re == c.real && std::signbit(r.re) == std::signbit(c.real)) << hex(r.re);
            EXPECT_TRUE(r.im == c.imag && std::signbit(r.im) == std::signbit(c.imag)) << hex(r.im);
        } else if (c.check == kNear) {
            Mp re(kPrec), im(kPrec), modulus(kPrec);
            exact_power(value_of(c.a), value_of(c.b), value_of(c.c), value_of(c.d), re, im, modulus);
            mpfr_ptr exact[2] = {re, im};
            const long double got[2] = {r.re, r.im};
            for (int k = 0; k < 2; ++k) {
                if (mpfr_zero_p(exact[k]) || mpfr_get_exp(exact[k]) < mpfr_get_exp(modulus) - 200) {
                    Mp g;
                    mpfr_set_ld(g, got[k], MPFR_RNDN);
                    EXPECT_TRUE(mpfr_zero_p(g) || mpfr_get_exp(g) < mpfr_get_exp(modulus) - 100)
                        << "part " << k << " " << hex(got[k]);
                } else {
                    EXPECT_LE(ulps(got[k], exact[k], 64, -16381), 2.0) << "part " << k << " " << hex(got[k]);
                }
            }
        }
    }
}

// With overflow or underflow masked, a modulus beyond the range in the final scaling gives the
// IEEE result and no condition; the explicit tests of |u| still signal.
TEST_F(ComplexPowerExtended, MaskedRangeGivesIEEEResults) {
    Power r = power(2.0L, 0.0L, 16384.3L, 0.0L, kThreadCW | 0x08);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.control_after, kThreadCW | 0x08);
    EXPECT_EQ(r.re, INFINITY);
    r = power(2.0L, 0.0L, -16383.5L, 0.0L, kThreadCW | 0x10);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.re > 0 && r.re < 0x1p-16382L) << hex(r.re);   // a denormal
    r = power(2.0L, 0.0L, 20000.0L, 0.0L, kThreadCW | 0x08);
    EXPECT_EQ(r.messages, std::vector<int>{2094});
}

// The entry keeps the caller's control word and hands back both parts; the service gives a
// condition's token through the feedback code and leaves the result area alone, and leaves the
// x87 stack empty.
TEST_F(ComplexPowerExtended, EntryAndService) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRXPR), {0.0L, 1.0L, 2.0L, 0.0L}, 64);
    EXPECT_EQ(o.control_after, kThreadCW);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], -1.0L);
    EXPECT_EQ(o.values[1], 0.0L);
    const Power k = power(1.5L, -0.25L, 2.5L, 0.75L);
    o = call_register_form(kThreadCW, K(_ZARTRXPR), {1.5L, -0.25L, 2.5L, 0.75L}, 64);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], k.re);
    EXPECT_EQ(o.values[1], k.im);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
    o = call_register_form(kThreadCW, K(_ZARTRXPR), {2.0L, 0.0L, 0x1p210L, 0.0L}, 64);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2092});
    EXPECT_EQ(o.control_after, kThreadCW);
    SignalRecorder::tokens.clear();

    auto stack_empty = [] {
        uint16_t sw;
        asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
        return (sw & 0x4500) == 0x4100;
    };
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexQ x{}, y{}, r{};
    std::memset(&r, 0xA5, sizeof r);
    x.re.value = 1.5L;
    x.im.value = -0.25L;
    y.re.value = 2.5L;
    y.im.value = 0.75L;
    load_control_word(kThreadCW);
    ZARSRXPR(&x, &y, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, k.re);
    EXPECT_EQ(r.im.value, k.im);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (int i : {10, 15, 26, 31})   // the padding of each part's slot stays as it was
        EXPECT_EQ(bytes[i], 0xA5) << i;

    y.re.value = 0x1p210L;
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRXPR(&x, &y, &fc, &r);
    EXPECT_TRUE(stack_empty());
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2092);
    EXPECT_EQ(r.re.value, 42);

    x.re.value = 2;
    x.im.value = 0;
    y.re.value = INFINITY;
    y.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRXPR(&x, &y, &fc, &r);
    EXPECT_TRUE(stack_empty());
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);   // the limit is the result
    EXPECT_EQ(r.re.value, INFINITY);
    EXPECT_TRUE(r.im.value == 0 && !std::signbit(r.im.value));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
