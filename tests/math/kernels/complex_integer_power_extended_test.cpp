// Complex extended integer power against GNU MPFR: random bases of every magnitude and exponents
// of every size whose results lie in the extended range, each part from the polar form
// |z|^n·(cos nθ, sin nθ) at 640 bits, its largest error in units of the last place printed
// next to glibc's cpowl on the same operands and held to a unit; exact powers by repeated
// multiplication for small n; the special operands with their conditions and results; the
// ranges of the modulus; the entry and the service.
#include <complex>

#include "accuracy.h"

extern "C" _Complex long double cpowl(_Complex long double, _Complex long double);

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

int between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double unit() { return static_cast<long double>(rng() >> 1) * 0x1p-63L; }

struct Power {
    int depth;
    long double re, im;
    std::vector<int> messages;
    uint16_t control_after;
};

Power power(Slot re, Slot im, int32_t n, uint16_t cw = kThreadCW) {
    Args a = Args{}.add(re).add(im).add_int(n);
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(cw, K(zar2math_kernel_ZARTRXPI), a.bytes, a.size);
    return {o.depth, o.values[0], o.values[1], SignalRecorder::messages(), o.control_after};
}
Power power(long double re, long double im, int32_t n, uint16_t cw = kThreadCW) {
    return power(slot(re), slot(im), n, cw);
}

constexpr mpfr_prec_t kPrec = 640;

// (re + im·i)^n by the polar form; |z|^n in modulus. The direction is taken as
// arg z = s1·(j·π/2 + s2·θ') with θ' = atan(B/A) in [0, π/4] (A, B the larger and the smaller
// part's magnitude), so that n·arg z = s1·((n·j)·π/2 + s2·n·θ') keeps its relative precision
// for parts any distance apart (a direction next to π would otherwise need as many bits as the
// parts are binades apart) and a base on an axis has its zero part exactly zero.
void polar_power(long double re, long double im, int32_t n, mpfr_ptr real, mpfr_ptr imag, mpfr_ptr modulus) {
    Mp a(kPrec), b(kPrec), t(kPrec), phi(kPrec), c(kPrec), s(kPrec);
    mpfr_set_ld(a, std::fabs(re), MPFR_RNDN);
    mpfr_set_ld(b, std::fabs(im), MPFR_RNDN);
    mpfr_hypot(t, a, b, MPFR_RNDN);
    mpfr_log2(t, t, MPFR_RNDN);
    mpfr_mul_si(t, t, n, MPFR_RNDN);
    mpfr_exp2(modulus, t, MPFR_RNDN);
    const bool swap = std::fabs(im) > std::fabs(re), re_negative = std::signbit(re);
    const int j = swap ? 1 : re_negative ? 2 : 0;
    const bool s2_negative = swap != re_negative;
    if (swap)
        mpfr_atan2(phi, a, b, MPFR_RNDN);
    else
        mpfr_atan2(phi, b, a, MPFR_RNDN);
    mpfr_mul_si(phi, phi, s2_negative ? -n : n, MPFR_RNDN);
    mpfr_sin_cos(s, c, phi, MPFR_RNDN);
    const long q = ((static_cast<long long>(n) * j) % 4 + 4) % 4;
    for (long k = 0; k < q; ++k) {   // times i
        mpfr_swap(c, s);
        mpfr_neg(c, c, MPFR_RNDN);
    }
    if (std::signbit(im) && im != 0)
        mpfr_neg(s, s, MPFR_RNDN);
    mpfr_mul(real, modulus, c, MPFR_RNDN);
    mpfr_mul(imag, modulus, s, MPFR_RNDN);
}

// Bases by turns: a modulus whose n-th power is about 2^L (L anywhere in the extended range) at
// a random angle, with n small, moderate, large or near the 32-bit limit; a base next to the
// unit circle with a huge n; parts far apart (up to beyond the range of their ratio); a base
// of a tiny or a huge modulus with a small n; and every eighth base real or imaginary.
void operands(int i, long double& re, long double& im, int32_t& n) {
    switch (i % 5) {
    case 0: n = between(1, 12); break;
    case 1: n = between(13, 1000); break;
    case 2: n = between(1000, 1 << 20); break;
    case 3: n = between(1 << 20, 0x7FFFFFFF); break;
    default: n = between(1, 4); break;
    }
    if (rng() & 1)
        n = -n;
    const long double angle = (unit() * 2 - 1) * 3.14159265358979323846264338327950288L;
    long double m;
    switch (i % 7) {
    case 0:
    case 1:
    case 2: m = std::exp2((unit() * 2 - 1) * 16000 / n); break;
    case 3: m = 1 + (unit() * 2 - 1) * std::ldexp(1.0L, -between(20, 62)); break;
    case 4: m = std::ldexp(1 + unit(), between(-16440, 16380) / std::abs(n)); break;
    default: m = std::ldexp(1 + unit(), between(-20, 20)); break;
    }
    re = m * std::cos(angle);
    im = m * std::sin(angle);
    if (i % 11 == 4) {   // parts far apart
        const int e = between(60, 16000);
        const int ea = between(-16300 + e, 16300);
        re = std::ldexp(re < 0 ? -1 - unit() : 1 + unit(), ea);
        im = std::ldexp(im < 0 ? -1 - unit() : 1 + unit(), ea - e);
        if (rng() & 1)
            std::swap(re, im);
    }
    if (i % 8 == 5) {
        im = (rng() & 1) ? 0.0L : -0.0L;
        re = (rng() & 1) ? -m : m;
    } else if (i % 8 == 6) {
        re = 0;
        im = (rng() & 1) ? -m : m;
    }
}

// A part whose exact value lies in the normal range is measured in units of its last place;
// one far below the modulus (|part| < |z|^n·2^-40, where n·θ is that close to a multiple of π/2)
// is held to the modulus: n times the error of the direction, some 2^-90·|z|^n at most.
constexpr long kFarBelow = 40;

TEST(ComplexIntegerPowerExtended, PartsWithinAUnit) {
    SignalRecorder recorder;
    Worst w[2];
    int measured = 0, near_axis = 0;
    double worst_near = 0;
    for (int i = 0; i < operand_count(); ++i) {
        long double re, im;
        int32_t n;
        operands(i, re, im, n);
        if (re == 0 && im == 0)
            continue;
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        polar_power(re, im, n, real, imag, modulus);
        if (!mpfr_regular_p(modulus) || mpfr_get_exp(modulus) > 16383 || mpfr_get_exp(modulus) < -16300)
            continue;
        mpfr_ptr exact[2] = {real, imag};
        // Each part zero or a normal number; the oracle's zero part of a power of a diagonal
        // base is the rounding of a multiple of π/4.
        const bool diagonal = std::fabs(re) == std::fabs(im);
        bool in_range = true;
        for (auto* e : exact)
            in_range = in_range && (mpfr_zero_p(e) || mpfr_get_exp(e) > -16381 ||
                                    (diagonal && mpfr_get_exp(e) < mpfr_get_exp(modulus) - 600));
        if (!in_range)   // a part below the normal range underflows: a condition, tested apart
            continue;
        const Power r = power(re, im, n);
        const std::string at = "(" + hex(re) + ", " + hex(im) + ")**" + std::to_string(n);
        ASSERT_TRUE(r.messages.empty()) << at << ": " << r.messages[0];
        ASSERT_EQ(r.depth, 2) << at;
        ASSERT_EQ(r.control_after, kThreadCW) << at;
        _Complex long double z, e;
        __real__ z = re;
        __imag__ z = im;
        __real__ e = n;
        __imag__ e = 0;
        const _Complex long double lib = cpowl(z, e);
        const long double got[2] = {r.re, r.im}, theirs[2] = {__real__ lib, __imag__ lib};
        ++measured;
        for (int k = 0; k < 2; ++k) {
            if (mpfr_zero_p(exact[k]) || mpfr_get_exp(exact[k]) < mpfr_get_exp(modulus) - kFarBelow) {
                ++near_axis;
                Mp d(kPrec);
                mpfr_set_ld(d, got[k], MPFR_RNDN);
                mpfr_sub(d, d, exact[k], MPFR_RNDN);
                mpfr_div(d, d, modulus, MPFR_RNDN);
                const double rel = std::fabs(mpfr_get_d(d, MPFR_RNDN));
                worst_near = std::max(worst_near, rel);
                EXPECT_LE(rel, 0x1p-80) << at << " part " << k;
                continue;
            }
            w[k].note(ulps(got[k], exact[k], 64, -16381), ulps(theirs[k], exact[k], 64, -16381), at);
        }
    }
    const char* names[2] = {"XPI real part", "XPI imaginary part"};
    for (int k = 0; k < 2; ++k) {
        w[k].report(names[k], 'R', measured);
        EXPECT_LE(w[k].ours, 1.0) << names[k] << " at " << w[k].at;
    }
    std::printf("RXPI: %d parts far below the modulus, largest error %.3g of the modulus\n", near_axis, worst_near);
    EXPECT_GT(measured, operand_count() / 2);
}

// Small exponents against the exact power (repeated multiplication at a precision that keeps
// every product exact, one division for a negative n), and the polar oracle against it.
TEST(ComplexIntegerPowerExtended, SmallPowersAgainstExactProducts) {
    SignalRecorder recorder;
    double worst = 0;
    std::string at;
    for (int i = 0; i < 20000; ++i) {
        const int32_t n = between(-6, 6);
        if (n == 0)
            continue;
        const long double re = std::ldexp((rng() & 1) ? -1 - unit() : 1 + unit(), between(-60, 60));
        const long double im = std::ldexp((rng() & 1) ? -1 - unit() : 1 + unit(), between(-60, 60));
        const mpfr_prec_t p = 64 * 7 + 64;
        Mp a(p), b(p), x(p), y(p), t(p), u(p);
        mpfr_set_ld(a, re, MPFR_RNDN);
        mpfr_set_ld(b, im, MPFR_RNDN);
        mpfr_set(x, a, MPFR_RNDN);
        mpfr_set(y, b, MPFR_RNDN);
        for (int k = 1; k < std::abs(n); ++k) {   // (x + yi)(a + bi), exact
            mpfr_fmms(t, x, a, y, b, MPFR_RNDN);
            mpfr_fmma(u, x, b, y, a, MPFR_RNDN);
            mpfr_set(x, t, MPFR_RNDN);
            mpfr_set(y, u, MPFR_RNDN);
        }
        Mp real(kPrec), imag(kPrec), den(kPrec);
        if (n > 0) {
            mpfr_set(real, x, MPFR_RNDN);
            mpfr_set(imag, y, MPFR_RNDN);
        } else {   // 1/(x + yi) = (x - yi)/(x² + y²)
            mpfr_fmma(den, x, x, y, y, MPFR_RNDN);
            mpfr_div(real, x, den, MPFR_RNDN);
            mpfr_div(imag, y, den, MPFR_RNDN);
            mpfr_neg(imag, imag, MPFR_RNDN);
        }
        Mp pr(kPrec), pi(kPrec), pm(kPrec);
        polar_power(re, im, n, pr, pi, pm);
        mpfr_ptr exact[2] = {real, imag}, polar[2] = {pr, pi};
        const Power r = power(re, im, n);
        ASSERT_TRUE(r.messages.empty());
        ASSERT_EQ(r.depth, 2);
        const long double got[2] = {r.re, r.im};
        for (int k = 0; k < 2; ++k) {
            Mp d(kPrec);
            mpfr_sub(d, polar[k], exact[k], MPFR_RNDN);
            mpfr_div(d, d, pm, MPFR_RNDN);
            ASSERT_LT(std::fabs(mpfr_get_d(d, MPFR_RNDN)), 0x1p-300) << "polar oracle";
            if (mpfr_get_exp(exact[k]) < mpfr_get_exp(pm) - kFarBelow)
                continue;
            const double e = ulps(got[k], exact[k], 64, -16381);
            if (e > worst) {
                worst = e;
                at = "(" + hex(re) + ", " + hex(im) + ")**" + std::to_string(n);
            }
        }
    }
    std::printf("RXPI small powers: largest error %.4f ulp (at %s)\n", worst, at.c_str());
    EXPECT_LE(worst, 1.0) << at;
}

// The special operands: (re, im, n, message, result checked, result).
struct Case {
    const char* what;
    Slot re, im;
    int32_t n;
    int message;
    bool check;
    long double real, imag;
};

const long double kInf = INFINITY;
const Slot kNaN = ext_bits(0xC000000000000000ull, 0x7FFF);
const Slot kUnnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
const Slot kPseudoInf = ext_bits(0, 0x7FFF);
const Slot kDenormal = ext_bits(1, 0);
const Slot kPseudoDenormal = ext_bits(0x8000000000000000ull, 0);

TEST(ComplexIntegerPowerExtended, SpecialOperands) {
    SignalRecorder recorder;
    const Case cases[] = {
        {"(1+1i)**8", slot(1.0L), slot(1.0L), 8, 0, true, 16, 0},
        {"(1+1i)**-4", slot(1.0L), slot(1.0L), -4, 0, true, -0.25L, 0},
        {"(-2-2i)**2", slot(-2.0L), slot(-2.0L), 2, 0, true, 0, 8},
        {"(1+0i)**0", slot(1.0L), slot(0.0L), 0, 0, true, 1, 0},
        {"(NaN+NaN i)**0 screened first", kNaN, kNaN, 0, 2075, false, 0, 0},
        {"(1+0i)**5", slot(1.0L), slot(0.0L), 5, 0, true, 1, 0},
        {"(0+1i)**2", slot(0.0L), slot(1.0L), 2, 0, true, -1, 0},
        {"(0-1i)**3", slot(0.0L), slot(-1.0L), 3, 0, true, 0, 1},
        {"(0+2i)**-2", slot(0.0L), slot(2.0L), -2, 0, true, -0.25L, 0},
        {"(-2+0i)**3", slot(-2.0L), slot(0.0L), 3, 0, true, -8, 0},
        {"(-2-0i)**-1", slot(-2.0L), slot(-0.0L), -1, 0, true, -0.5L, 0},
        {"(2+0i)**16383", slot(2.0L), slot(0.0L), 16383, 0, true, 0x1p16383L, 0},
        {"(0+0i)**3", slot(0.0L), slot(0.0L), 3, 0, true, 0, 0},
        {"(-0-0i)**1", slot(-0.0L), slot(-0.0L), 1, 0, true, 0, 0},
        {"(0+0i)**0", slot(0.0L), slot(0.0L), 0, 2048, false, 0, 0},
        {"(0+0i)**-2", slot(0.0L), slot(-0.0L), -2, 2048, false, 0, 0},
        {"(inf+1i)**2", slot(kInf), slot(1.0L), 2, 2049, false, 0, 0},
        {"(inf+0i)**0", slot(kInf), slot(0.0L), 0, 2049, false, 0, 0},
        {"(inf+denormal i)**2", slot(kInf), kDenormal, 2, 2049, false, 0, 0},
        {"(1+inf i)**2", slot(1.0L), slot(kInf), 2, 2049, false, 0, 0},
        {"(NaN+inf i)**2", kNaN, slot(-kInf), 2, 2049, false, 0, 0},
        {"(inf+0i)**2", slot(kInf), slot(0.0L), 2, 2095, true, kInf, 0},
        {"(inf-0i)**2", slot(kInf), slot(-0.0L), 2, 2095, true, kInf, 0},
        {"(-inf+0i)**3", slot(-kInf), slot(0.0L), 3, 2095, true, -kInf, 0},
        {"(-inf+0i)**2", slot(-kInf), slot(0.0L), 2, 2095, true, kInf, 0},
        {"(inf+0i)**-2", slot(kInf), slot(0.0L), -2, 2095, true, 0, 0},
        {"(-inf+0i)**-3", slot(-kInf), slot(0.0L), -3, 2095, true, -0.0L, 0},
        {"(NaN+1i)**2", kNaN, slot(1.0L), 2, 2073, false, 0, 0},
        {"(unnormal+1i)**2", kUnnormal, slot(1.0L), 2, 2073, false, 0, 0},
        {"(1+NaN i)**2", slot(1.0L), kNaN, 2, 2074, false, 0, 0},
        {"(1+pseudo-inf i)**2", slot(1.0L), kPseudoInf, 2, 2074, false, 0, 0},
        {"(NaN+unnormal i)**1", kNaN, kUnnormal, 1, 2075, false, 0, 0},
        {"(2+0i)**2^30", slot(2.0L), slot(0.0L), 1 << 30, 2094, false, 0, 0},
        {"(0.5+0i)**2^30", slot(0.5L), slot(0.0L), 1 << 30, 2061, false, 0, 0},
        {"(2+2i)**-2^30", slot(2.0L), slot(2.0L), -(1 << 30), 2061, false, 0, 0},
        {"(2+0i)**16384 overflows in the scaling", slot(2.0L), slot(0.0L), 16384, 2094, false, 0, 0},
        {"(0.5+0i)**16446 underflows in the scaling", slot(0.5L), slot(0.0L), 16446, 2061, false, 0, 0},
        {"(pseudo-denormal+0i)**1", kPseudoDenormal, slot(0.0L), 1, 0, true, 0x1p-16382L, 0},
        {"(0+pseudo-denormal i)**-1", slot(0.0L), kPseudoDenormal, -1, 0, true, 0, -0x1p16382L},
        {"(denormal+0i)**-1", kDenormal, slot(0.0L), -1, 2094, false, 0, 0},
        {"(denormal-denormal i)**-1 overflows", ext_bits(3, 0), ext_bits(5, 0x8000), -1, 2094, false, 0, 0},
        {"(denormal+0i)**1 underflows", kDenormal, slot(0.0L), 1, 2061, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Power r = power(c.re, c.im, c.n);
        EXPECT_EQ(r.control_after, kThreadCW);
        EXPECT_EQ(r.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(r.depth, 2);
        if (c.check) {
            EXPECT_TRUE(r.re == c.real && std::signbit(r.re) == std::signbit(c.real))
                << hex(r.re) << " for " << hex(c.real);
            EXPECT_TRUE(r.im == c.imag && std::signbit(r.im) == std::signbit(c.imag))
                << hex(r.im) << " for " << hex(c.imag);
        }
    }
}

// Parts far apart: the sine of the direction is formed apart from its exponent, so that a part
// whose ratio to the other lies below the extended range still comes out, and a power in the
// direction of an axis or a diagonal has its zero parts exactly zero for any n.
TEST(ComplexIntegerPowerExtended, DirectionsAtTheEdges) {
    SignalRecorder recorder;
    struct Edge {
        long double re, im;
        int32_t n;
    } edges[] = {
        {0x1p8000L, 0x1p-8400L, 2},       // B/A = 2^-16400, imaginary part 2^-399
        {-0x1p8000L, 0x1.8p-8400L, 1},
        {0x1p-8400L, -0x1p8000L, 2},
        {0x1p-16000L, -0x1p-16300L, 1},
        {-0x1p-8000L, 0x1p-16000L, -1},   // 1/z: (-2^8000, -1)
        {0x1p16000L, 0x1p16000L, 1},
        {0x1.fp16383L, -0x1.fp16383L, 1},  // the diagonal at the top of the range: |z| beyond it
        {0x1p-100L, 0x3p-16440L, -1},     // a denormal part: 2^100 - 3·2^-16240 i
        {0x1p-16000L, 0x1.8p-16002L, -1},
        {0x1.0000000000002p0L, 0x1p-70L, 0x7FFFFFFF},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(hex(e.re) + " " + hex(e.im) + " ** " + std::to_string(e.n));
        const Power r = power(e.re, e.im, e.n);
        ASSERT_TRUE(r.messages.empty()) << r.messages[0];
        Mp real(kPrec), imag(kPrec), modulus(kPrec);
        polar_power(e.re, e.im, e.n, real, imag, modulus);
        EXPECT_LE(ulps(r.re, real, 64, -16381), 3.0) << hex(r.re);
        EXPECT_LE(ulps(r.im, imag, 64, -16381), 3.0) << hex(r.im);
    }
    for (int32_t n : {1, 2, 3, 5, 8, -7, 1000001, 0x7FFFFFFF, -0x7FFFFFFF - 1}) {
        SCOPED_TRACE(n);
        for (int d = 0; d < 8; ++d) {
            const long double c[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            const Power r = power(c[d][0], c[d][1], n);
            if (d % 2 && std::abs(static_cast<long long>(n)) > 32768) {   // |z|^n beyond the range
                EXPECT_EQ(r.messages, std::vector<int>{n > 0 ? 2094 : 2061}) << d;
                continue;
            }
            ASSERT_TRUE(r.messages.empty()) << d << ": " << r.messages[0];
            const long long e = ((static_cast<long long>(n) * d) % 8 + 8) % 8;
            if (e % 4 == 0) {   // an axis: one part ±|z|^n, the other exactly +0
                EXPECT_TRUE(r.im == 0 && !std::signbit(r.im)) << d << ": " << hex(r.im);
            } else if (e % 2 == 0) {
                EXPECT_TRUE(r.re == 0 && !std::signbit(r.re)) << d << ": " << hex(r.re);
            }
            if (std::abs(n) < 16000) {
                Mp real(kPrec), imag(kPrec), modulus(kPrec);
                polar_power(c[d][0], c[d][1], n, real, imag, modulus);
                if (!mpfr_zero_p(real) && mpfr_get_exp(real) > mpfr_get_exp(modulus) - 10) {
                    EXPECT_LE(ulps(r.re, real, 64, -16381), 1.0) << d;
                }
                if (!mpfr_zero_p(imag) && mpfr_get_exp(imag) > mpfr_get_exp(modulus) - 10) {
                    EXPECT_LE(ulps(r.im, imag, 64, -16381), 1.0) << d;
                }
            }
        }
    }
}

// Under a masked control word an overflow gives infinite parts and an underflow zeros, and the
// modulus's range checks still signal.
TEST(ComplexIntegerPowerExtended, MaskedRanges) {
    SignalRecorder recorder;
    Power r = power(1.5L, 1.5L, 40000, kMaskedCW);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(std::isinf(r.re) || std::isinf(r.im));
    r = power(0.75L, 0.5L, 0x7FFFFFFF, kMaskedCW);
    EXPECT_EQ(r.messages, std::vector<int>{2061});
}

TEST(ComplexIntegerPowerExtended, EntryAndService) {
    SignalRecorder recorder;
    Outcome o = call_register_form(kThreadCW, K(_ZARTRXPI), {3.0L, 4.0L}, 36, 3);
    EXPECT_EQ(o.control_after, kThreadCW);
    ASSERT_EQ(o.depth, 2);
    Mp real(kPrec), imag(kPrec), modulus(kPrec);
    polar_power(3, 4, 3, real, imag, modulus);
    EXPECT_LE(ulps(o.values[0], real, 64, -16381), 2.0) << hex(o.values[0]);   // -117
    EXPECT_LE(ulps(o.values[1], imag, 64, -16381), 2.0) << hex(o.values[1]);   // 44
    o = call_register_form(kThreadCW, K(_ZARTRXPI), {1.0L, 1.0L}, 36, 8);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 16.0L);
    EXPECT_EQ(o.values[1], 0.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    struct Svc {
        long double x[2];
        int32_t n;
        long double want[2];
        int message;
    } svcs[] = {
        {{1, 1}, 8, {16, 0}, 0},
        {{0, 2}, -2, {-0.25L, 0}, 0},
        {{0, 0}, -1, {42, 43}, 2048},
        {{2, 0}, 1 << 30, {42, 43}, 2094},
        {{kInf, 0}, 2, {kInf, 0}, 2095},
    };
    for (const Svc& s : svcs) {
        SCOPED_TRACE(s.n);
        MathComplexQ x{}, r{};
        std::memset(&r, 0xEE, sizeof r);
        x.re.value = s.x[0];
        x.im.value = s.x[1];
        r.re.value = 42;
        r.im.value = 43;
        ConditionToken fc;
        std::memset(&fc, 0xEE, sizeof fc);
        load_control_word(kThreadCW);
        ZARSRXPI(&x, &s.n, &fc, &r);
        uint16_t sw;
        asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
        const uint16_t cw = control_word();
        load_control_word(kLibraryCW);
        EXPECT_EQ(cw, kThreadCW);
        EXPECT_EQ((sw & 0x4500), 0x4100) << "x87 stack not empty";
        if (s.message) {
            EXPECT_EQ(fc.value2, s.message);
        } else {
            EXPECT_TRUE(fc.is_success());
        }
        EXPECT_EQ(r.re.value, s.want[0]);
        EXPECT_EQ(r.im.value, s.want[1]);
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
