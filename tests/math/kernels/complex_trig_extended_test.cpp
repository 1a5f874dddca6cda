// The complex extended sine and cosine against GNU MPFR: sin z = sin x cosh y + i cos x sinh y
// and cos z = cos x cosh y - i sin x sinh y evaluated at high precision over random operands of
// every magnitude (x tiny, unreduced, next to multiples of pi/2, up to 2^31 and up to 2^64; y
// tiny, in the series, in each exponential form and up to the overflow limit), the largest
// error per part in units of the last extended place printed next to glibc's csinl and ccosl;
// then the special operands with the conditions they raise, and the entries and services.
#include <mpfr.h>

#include <cmath>
#include <random>
#include <utility>

#include "accuracy.h"

extern "C" __complex__ long double csinl(__complex__ long double);
extern "C" __complex__ long double ccosl(__complex__ long double);

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

enum Fn { kSin, kCos };
const char* const kFnName[] = {"SIN", "COS"};
void (*const kKernel[])() = {zar2math_kernel_ZARTRSIN, zar2math_kernel_ZARTRCOS};
__complex__ long double (*volatile glibc_fn[2])(__complex__ long double) = {csinl, ccosl};

long double between(long double lo, long double hi) {
    return lo + (hi - lo) * std::ldexp(static_cast<long double>(rng() >> 1), -63);
}
long double signed_at_random(long double v) { return (rng() & 1) ? -v : v; }

// The real part: the argument of the sine and cosine factors.
long double trig_part(int i) {
    switch (i % 7) {
    case 0: return signed_at_random(std::ldexp(between(1, 2), -34 - static_cast<int>(rng() % 7900)));
    case 1:
    case 2: return between(-10, 10);
    case 3:
        return signed_at_random(static_cast<long double>(rng() % 1000000) * 1.5707963267948966192L +
                                std::ldexp(between(-1, 1), -static_cast<int>(rng() % 60)));
    case 4: return signed_at_random(std::exp2(between(-33, 31)));
    default: return signed_at_random(std::exp2(between(31, 63.99L)));
    }
}
// The imaginary part: the argument of the hyperbolic factors.
long double hyperbolic_part(int i) {
    switch (i % 6) {
    case 0: return signed_at_random(std::ldexp(between(1, 2), -static_cast<int>(rng() % 200)));
    case 1: return signed_at_random(between(0, 0.703125L));
    case 2: return signed_at_random(between(0.703125L, 1.75L));
    case 3: return signed_at_random(between(1.75L, 25));
    case 4: return signed_at_random(between(25, 11360));
    default: return signed_at_random(between(0, 40));
    }
}

void exact_trig(Fn f, long double a, long double b, mpfr_ptr re, mpfr_ptr im) {
    Mp x, y, sh, ch, sn, c;
    mpfr_set_ld(x, a, MPFR_RNDN);
    mpfr_set_ld(y, b, MPFR_RNDN);
    mpfr_sin_cos(sn, c, x, MPFR_RNDN);
    mpfr_sinh_cosh(sh, ch, y, MPFR_RNDN);
    mpfr_mul(re, f == kSin ? sn : c, ch, MPFR_RNDN);
    mpfr_mul(im, f == kSin ? c : sn, sh, MPFR_RNDN);
    if (f == kCos)
        mpfr_neg(im, im, MPFR_RNDN);
}

Outcome call(Fn f, long double a, long double b) {
    return call_kernel(kThreadCW, K(kKernel[f]), two(slot(a), slot(b)).bytes, 32);
}

struct ComplexTrigExtended : ::testing::Test {
    SignalRecorder recorder;
};

void measure(Fn f) {
    Worst w;
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const long double ab[2] = {trig_part(i / 6), hyperbolic_part(i)};
        SignalRecorder::tokens.clear();
        Outcome o = call(f, ab[0], ab[1]);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact_trig(f, ab[0], ab[1], re, im);
        mpfr_ptr const exact[2] = {re, im};
        bool normal = true;
        for (mpfr_ptr e : exact)
            normal = normal && mpfr_regular_p(e) && mpfr_get_exp(e) > -16381 && mpfr_get_exp(e) < 16384;
        if (!normal)
            continue;   // a part beyond the range raises its condition
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(ab[0]) << " " << hex(ab[1]) << ": "
                                                    << SignalRecorder::tokens[0].value2;
        ++measured;
        long double lib[2];
        glibc_complex(glibc_fn[f], ab, lib);
        const long double parts[2] = {o.values[0], o.values[1]};
        note_complex(w, parts, lib, exact, ab, 16384);
    }
    w.report(kFnName[f], 'R', measured);
    EXPECT_LE(w.ours, 2.0) << "at " << w.at;
    EXPECT_GT(measured, operand_count() / 2);
}

TEST_F(ComplexTrigExtended, SineWithinTwoUnits) { measure(kSin); }
TEST_F(ComplexTrigExtended, CosineWithinTwoUnits) { measure(kCos); }

// Invalid and infinite parts, the range of the real part, tiny parts carried by their scales,
// the signs of zero parts and the overflow of a part.
TEST_F(ComplexTrigExtended, Conditions) {
    const long double inf = INFINITY;
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), one = slot(1.0L);
    const Slot unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    struct Case {
        const char* what;
        Fn f;
        Args args;
        int message;
        bool check;
        long double re, im;
    } const cases[] = {
        {"SIN (NaN, NaN)", kSin, two(nan, nan), 2075, false, 0, 0},
        {"COS (1, NaN)", kCos, two(one, nan), 2074, false, 0, 0},
        {"SIN (NaN, 1)", kSin, two(nan, one), 2073, false, 0, 0},
        {"COS (unnormal, 1)", kCos, two(unnormal, one), 2073, false, 0, 0},
        {"SIN (NaN, +inf)", kSin, two(nan, slot(inf)), 2073, false, 0, 0},
        {"COS (0, +inf)", kCos, two(slot(0.0L), slot(inf)), 2031, false, 0, 0},
        {"SIN (1, -inf)", kSin, two(one, slot(-inf)), 2031, false, 0, 0},
        {"COS (+inf, +inf)", kCos, two(slot(inf), slot(inf)), 2031, false, 0, 0},
        {"SIN (+inf, 0)", kSin, two(slot(inf), slot(0.0L)), 2019, false, 0, 0},
        {"COS (-inf, 1)", kCos, two(slot(-inf), one), 2019, false, 0, 0},
        {"SIN (2^64, 0)", kSin, two(slot(0x1p64L), slot(0.0L)), 2019, false, 0, 0},
        {"COS (-2^64, 70000)", kCos, two(slot(-0x1p64L), slot(70000.0L)), 2019, false, 0, 0},
        {"SIN (0, 0)", kSin, two(slot(0.0L), slot(0.0L)), 0, true, 0.0L, 0.0L},
        {"SIN (-0, -0)", kSin, two(slot(-0.0L), slot(-0.0L)), 0, true, -0.0L, -0.0L},
        {"COS (0, 0)", kCos, two(slot(0.0L), slot(0.0L)), 0, true, 1, -0.0L},
        {"COS (-0, 0)", kCos, two(slot(-0.0L), slot(0.0L)), 0, true, 1, 0.0L},
        {"COS (0, -0)", kCos, two(slot(0.0L), slot(-0.0L)), 0, true, 1, 0.0L},
        {"SIN (2^-40, 0)", kSin, two(slot(0x1p-40L), slot(0.0L)), 0, true, 0x1p-40L, 0.0L},
        {"SIN (0, -2^-40)", kSin, two(slot(0.0L), slot(-0x1p-40L)), 0, true, 0.0L, -0x1p-40L},
        {"SIN (2^-16000, 2^-16000)", kSin, two(slot(0x1p-16000L), slot(0x1p-16000L)), 0, true, 0x1p-16000L,
         0x1p-16000L},
        {"COS (2^-16000, 2^-16000) underflows", kCos, two(slot(0x1p-16000L), slot(0x1p-16000L)), 2029, false, 0, 0},
        {"SIN (1, 2^-16440) underflows", kSin, two(one, slot(0x1p-16440L)), 2037, false, 0, 0},
        {"COS (2^-16440, 0)", kCos, two(slot(0x1p-16440L), slot(0.0L)), 0, true, 1, -0.0L},
        {"SIN (1, 12000) overflows", kSin, two(one, slot(12000.0L)), 2036, false, 0, 0},
        {"COS (0.5, -70000) overflows", kCos, two(slot(0.5L), slot(-70000.0L)), 2036, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(kKernel[c.f]), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(o.depth, 2);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.check) {
            EXPECT_TRUE(o.values[0] == c.re && std::signbit(o.values[0]) == std::signbit(c.re)) << hex(o.values[0]);
            EXPECT_TRUE(o.values[1] == c.im && std::signbit(o.values[1]) == std::signbit(c.im)) << hex(o.values[1]);
        }
    }
    // No condition and both parts within two units: 2^63 (reduced, below the 2^64 limit), 1 + 30i
    // (through the scale 2^(N - 1), about 4.49e12 + 2.88e12i), the extended value nearest 5·pi/2,
    // and 2 - 0i, whose imaginary part is +0 (cos 2 is negative).
    const long double near = 7.85398163397448309615660845819875721L;
    for (auto [x, y] : {std::pair{0x1p63L, 0.0L}, std::pair{-0x1p63L, 2.0L}, std::pair{1.0L, 30.0L},
                        std::pair{near, 1.0L}, std::pair{2.0L, -0.0L}}) {
        for (Fn f : {kSin, kCos}) {
            SignalRecorder::tokens.clear();
            Outcome o = call(f, x, y);
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(x) << " " << hex(y);
            Mp re, im;
            exact_trig(f, x, y, re, im);
            EXPECT_LE(ulps(o.values[0], re, 64, -16381), 2.0) << kFnName[f] << " " << hex(x) << " " << hex(y);
            if (y == 0) {
                EXPECT_EQ(o.values[1], 0) << kFnName[f] << " " << hex(x);
                EXPECT_EQ(std::signbit(o.values[1]), mpfr_signbit(im) != 0) << kFnName[f] << " " << hex(x);
            } else {
                EXPECT_LE(ulps(o.values[1], im, 64, -16381), 2.0) << kFnName[f] << " " << hex(x) << " " << hex(y);
            }
        }
    }
    // A zero imaginary part gives a zero imaginary result with the sign of the exact product,
    // whatever the signs of the reduced argument's head and tail.
    for (int i = 0; i < 4000; ++i) {
        const long double x = trig_part(i), y = (i & 1) ? -0.0L : 0.0L;
        for (Fn f : {kSin, kCos}) {
            Outcome o = call(f, x, y);
            Mp re, im;
            exact_trig(f, x, y, re, im);
            EXPECT_TRUE(o.values[1] == 0 && std::signbit(o.values[1]) == (mpfr_signbit(im) != 0))
                << kFnName[f] << " " << hex(x) << " " << hex(y) << ": " << hex(o.values[1]);
        }
    }
    // Symmetries: SIN(-z) = -SIN(z), COS(-z) = COS(z), COS(conj z) = conj COS(z).
    for (int i = 0; i < 2000; ++i) {
        const long double x = trig_part(i), y = hyperbolic_part(i);
        if (std::fabs(y) > 11000)
            continue;
        Outcome s1 = call(kSin, x, y), s2 = call(kSin, -x, -y);
        EXPECT_TRUE(s1.values[0] == -s2.values[0] && s1.values[1] == -s2.values[1]) << hex(x) << " " << hex(y);
        Outcome c1 = call(kCos, x, y), c2 = call(kCos, -x, -y), c3 = call(kCos, x, -y);
        EXPECT_TRUE(c1.values[0] == c2.values[0] && c1.values[1] == c2.values[1]) << hex(x) << " " << hex(y);
        EXPECT_TRUE(c1.values[0] == c3.values[0] && c1.values[1] == -c3.values[1]) << hex(x) << " " << hex(y);
    }
}

TEST_F(ComplexTrigExtended, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRCOS), {0.0L, 0.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 1.0L);
    EXPECT_TRUE(o.values[1] == 0 && std::signbit(o.values[1]));
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTRSIN), {0.5L, 2.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    const Outcome k = call(kSin, 0.5L, 2.0L);
    EXPECT_EQ(o.values[0], k.values[0]);
    EXPECT_EQ(o.values[1], k.values[1]);

    ConditionToken fc;
    MathComplexQ z{}, r{};
    z.re.value = 0.5L;
    z.im.value = 2;
    load_control_word(kThreadCW);
    ZARSRSIN(&z, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, k.values[0]);
    EXPECT_EQ(r.im.value, k.values[1]);
    z.re.value = 1;
    z.im.value = INFINITY;
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRCOS(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2031);
    EXPECT_EQ(r.re.value, 42);
    z.re.value = 0x1p64L;
    z.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRSIN(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2019);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
