// The complex extended tangent and hyperbolic tangent against GNU MPFR: tanh(x + iy) =
// (sinh 2x + i sin 2y)/(cosh 2x + cos 2y) and tan(x + iy) = i·conj(tanh(y + ix)), evaluated at 512
// bits over random operands of every magnitude (the hyperbolic part split below 2^-34, in the
// series, the middle and the large forms, up to the limit near 5999; the circular part tiny,
// unreduced, next to multiples of pi/4, up to 2^31, 2^63 and 2^64), the largest error per part in
// units of the last extended place printed next to glibc's ctanhl and ctanl on the same operands;
// then the special operands with their conditions, the symmetries, the entries and the services.
#include <mpfr.h>

#include <cmath>
#include <random>
#include <utility>

#include "accuracy.h"

extern "C" __complex__ long double ctanl(__complex__ long double);
extern "C" __complex__ long double ctanhl(__complex__ long double);

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

enum Fn { kTanh, kTan };
const char* const kFnName[] = {"TNH", "TAN"};
void (*const kKernel[])() = {zar2math_kernel_ZARTRTNH, zar2math_kernel_ZARTRTAN};
__complex__ long double (*volatile glibc_fn[2])(__complex__ long double) = {ctanhl, ctanl};

long double between(long double lo, long double hi) {
    return lo + (hi - lo) * std::ldexp(static_cast<long double>(rng() >> 1), -63);
}
long double signed_at_random(long double v) { return (rng() & 1) ? -v : v; }

// The hyperbolic part h, through every form.
long double hyperbolic_part(int i) {
    switch (i % 8) {
    case 0: return signed_at_random(std::ldexp(between(1, 2), -35 - static_cast<int>(rng() % 16300)));
    case 1: return signed_at_random(std::ldexp(between(1, 2), -35 - static_cast<int>(rng() % 80)));
    case 2: return signed_at_random(between(0, 0.703125L));
    case 3: return signed_at_random(std::exp2(between(-34, -0.5L)));
    case 4: return signed_at_random(between(0.703125L, 12.5L));
    case 5: return signed_at_random(between(12.5L, 25));
    case 6: return signed_at_random(between(25, 5999));
    default: return signed_at_random(between(0, 3));
    }
}
// The circular part c.
long double circular_part(int i) {
    switch (i % 8) {
    case 0: return signed_at_random(std::ldexp(between(1, 2), -34 - static_cast<int>(rng() % 200)));
    case 1:
    case 2: return between(-10, 10);
    case 3:
        // Next to a multiple of pi/4: a pole or a zero of the tangent of c or of 2c.
        return signed_at_random(static_cast<long double>(rng() % 100000) * 0.78539816339744830962L +
                                std::ldexp(between(-1, 1), -static_cast<int>(rng() % 64)));
    case 4: return signed_at_random(std::exp2(between(-33, 31)));
    case 5: return signed_at_random(std::exp2(between(31, 63)));
    case 6: return signed_at_random(std::exp2(between(63, 63.999L)));
    default: return signed_at_random(between(0, 2));
    }
}

// The exact parts of f(x + iy): w = tanh(h + ic) with D = cosh 2h + cos 2c.
void exact_tangent(Fn f, long double x, long double y, mpfr_ptr re, mpfr_ptr im) {
    Mp h(512), c(512), sh(512), ch(512), s(512), co(512);
    mpfr_set_ld(h, f == kTanh ? x : y, MPFR_RNDN);
    mpfr_set_ld(c, f == kTanh ? y : x, MPFR_RNDN);
    mpfr_mul_2ui(h, h, 1, MPFR_RNDN);
    mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
    if (mpfr_zero_p(h) || mpfr_get_exp(h) < -600) {
        mpfr_set(sh, h, MPFR_RNDN);   // sinh 2h - 2h and cosh 2h - 1 are below 2^-1200 of them
        mpfr_set_ui(ch, 1, MPFR_RNDN);
    } else {
        mpfr_sinh_cosh(sh, ch, h, MPFR_RNDN);
    }
    mpfr_sin_cos(s, co, c, MPFR_RNDN);
    mpfr_add(ch, ch, co, MPFR_RNDN);
    mpfr_div(f == kTanh ? re : im, sh, ch, MPFR_RNDN);
    mpfr_div(f == kTanh ? im : re, s, ch, MPFR_RNDN);
}

Outcome call(Fn f, long double a, long double b) {
    return call_kernel(kThreadCW, K(kKernel[f]), two(slot(a), slot(b)).bytes, 32);
}

struct ComplexTangentExtended : ::testing::Test {
    SignalRecorder recorder;
};

void measure(Fn f) {
    Worst w[2];
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        long double ab[2] = {hyperbolic_part(i), circular_part(i / 8)};
        if (f == kTan)
            std::swap(ab[0], ab[1]);
        SignalRecorder::tokens.clear();
        Outcome o = call(f, ab[0], ab[1]);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact_tangent(f, ab[0], ab[1], re, im);
        mpfr_ptr const exact[2] = {re, im};
        bool normal = true;
        for (mpfr_ptr e : exact)
            normal = normal && (mpfr_zero_p(e) || mpfr_get_exp(e) > -16381);
        if (!normal)
            continue;   // a part below the normal range underflows in the last scaling
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(ab[0]) << " " << hex(ab[1]) << ": "
                                                    << SignalRecorder::tokens[0].value2;
        ++measured;
        long double lib[2];
        glibc_complex(glibc_fn[f], ab, lib);
        for (int k = 0; k < 2; ++k) {
            if (mpfr_zero_p(exact[k])) {
                EXPECT_EQ(o.values[k], 0) << hex(ab[0]) << " " << hex(ab[1]);
                continue;
            }
            w[k].note(ulps(o.values[k], exact[k], 64, -16381), ulps(lib[k], exact[k], 64, -16381),
                      hex(ab[0]) + " " + hex(ab[1]));
        }
    }
    const char* const part_name[2] = {" real part", " imaginary part"};
    for (int k = 0; k < 2; ++k) {
        const std::string name = std::string(kFnName[f]) + part_name[k];
        w[k].report(name.c_str(), 'R', measured);
        EXPECT_LE(w[k].ours, 2.0) << name << " at " << w[k].at;
    }
    EXPECT_GT(measured, operand_count() * 8 / 10);
}

TEST_F(ComplexTangentExtended, HyperbolicTangentWithinTwoUnits) { measure(kTanh); }
TEST_F(ComplexTangentExtended, TangentWithinTwoUnits) { measure(kTan); }

// Invalid and infinite parts, the limits of both parts, zero parts and their signs.
TEST_F(ComplexTangentExtended, Conditions) {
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
        {"TNH (NaN, NaN)", kTanh, two(nan, nan), 2075, false, 0, 0},
        {"TAN (1, NaN)", kTan, two(one, nan), 2074, false, 0, 0},
        {"TNH (NaN, 1)", kTanh, two(nan, one), 2073, false, 0, 0},
        {"TAN (unnormal, +inf)", kTan, two(unnormal, slot(inf)), 2073, false, 0, 0},
        {"TNH (-inf, 0)", kTanh, two(slot(-inf), slot(0.0L)), 0, true, -1, 0.0L},
        {"TNH (+inf, -0)", kTanh, two(slot(inf), slot(-0.0L)), 0, true, 1, -0.0L},
        {"TNH (+inf, 1)", kTanh, two(slot(inf), one), 2030, false, 0, 0},
        {"TNH (-inf, +inf)", kTanh, two(slot(-inf), slot(inf)), 2030, false, 0, 0},
        {"TNH (6000, -0)", kTanh, two(slot(6000.0L), slot(-0.0L)), 0, true, 1, -0.0L},
        {"TNH (-1e4000, 0)", kTanh, two(slot(-1e4000L), slot(0.0L)), 0, true, -1, 0.0L},
        {"TNH (6000, 1)", kTanh, two(slot(6000.0L), one), 2029, false, 0, 0},
        {"TNH (-6000, +inf)", kTanh, two(slot(-6000.0L), slot(inf)), 2029, false, 0, 0},
        {"TNH (1, 2^64)", kTanh, two(one, slot(0x1p64L)), 2015, false, 0, 0},
        {"TNH (0.5, -inf)", kTanh, two(slot(0.5L), slot(-inf)), 2015, false, 0, 0},
        {"TNH (2^-40, 2^64): the split form", kTanh, two(slot(0x1p-40L), slot(0x1p64L)), 2015, false, 0, 0},
        {"TAN (0, +inf)", kTan, two(slot(0.0L), slot(inf)), 0, true, 0.0L, 1},
        {"TAN (-0, -inf)", kTan, two(slot(-0.0L), slot(-inf)), 0, true, -0.0L, -1},
        {"TAN (1, +inf)", kTan, two(one, slot(inf)), 2031, false, 0, 0},
        {"TAN (1, 6000)", kTan, two(one, slot(6000.0L)), 2028, false, 0, 0},
        {"TAN (2^64, 1)", kTan, two(slot(0x1p64L), one), 2019, false, 0, 0},
        {"TAN (+inf, 0)", kTan, two(slot(inf), slot(0.0L)), 2019, false, 0, 0},
        {"TNH (0, 0)", kTanh, two(slot(0.0L), slot(0.0L)), 0, true, 0.0L, 0.0L},
        {"TNH (-0, -0)", kTanh, two(slot(-0.0L), slot(-0.0L)), 0, true, -0.0L, -0.0L},
        {"TAN (-0, 0)", kTan, two(slot(-0.0L), slot(0.0L)), 0, true, -0.0L, 0.0L},
        {"TNH (30, 1): exactly 1", kTanh, two(slot(30.0L), one), 0, false, 0, 0},
        {"TNH (2^-16440, 0): tiny", kTanh, two(slot(0x1p-16440L), slot(0.0L)), 2061, false, 0, 0},
        {"TNH (2^-16000, -2^-16000)", kTanh, two(slot(0x1p-16000L), slot(-0x1p-16000L)), 0, true, 0x1p-16000L,
         -0x1p-16000L},
        {"TNH (2^-40, 0)", kTanh, two(slot(0x1p-40L), slot(0.0L)), 0, true, 0x1p-40L, 0.0L},
        {"TNH (5800, 1): the imaginary part underflows", kTanh, two(slot(5800.0L), one), 2061, false, 0, 0},
        {"TNH (5800, 0)", kTanh, two(slot(5800.0L), slot(0.0L)), 0, true, 1, 0.0L},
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
    EXPECT_EQ(call(kTanh, 30, 1).values[0], 1.0L);
    EXPECT_EQ(call(kTan, 1, -30).values[1], -1.0L);
}

// The operands of each form and the hard points, within two units of each part: the split real
// part, the dropped sh², the series, the middle form, the large form with 1 - v, the 2y of the
// extended number nearest 3pi/4 (reduced in the third stage), poles of tan c next to a tiny h,
// and 2y beyond 2^64.
TEST_F(ComplexTangentExtended, FormsAndHardPoints) {
    const long double near_3pi_4 = 2.35619449019234492884698253745962716L;
    const long double near_pi_2 = 1.57079632679489661923132169163975144L;
    const std::pair<long double, long double> points[] = {
        {0x1p-40L, 1},         {0x1p-110L, 1},         {0.7L, 1},       {1, 1},
        {13, 1},               {24.9L, -2},            {1, near_3pi_4}, {-1, -near_3pi_4},
        {0x1p-40L, near_pi_2}, {0x1p-110L, near_pi_2}, {0, near_pi_2},  {0.3L, 1e10L},
        {2, 0x1.8p63L},        {0x1p-20L, 0x1.fp63L},  {20, 0x1p62L},   {5000, 3},
    };
    for (auto [x, y] : points) {
        for (Fn f : {kTanh, kTan}) {
            const long double a = f == kTanh ? x : y, b = f == kTanh ? y : x;
            SignalRecorder::tokens.clear();
            Outcome o = call(f, a, b);
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << hex(a) << " " << hex(b);
            Mp re, im;
            exact_tangent(f, a, b, re, im);
            EXPECT_LE(ulps(o.values[0], re, 64, -16381), 2.0) << kFnName[f] << " " << hex(a) << " " << hex(b);
            EXPECT_LE(ulps(o.values[1], im, 64, -16381), 2.0) << kFnName[f] << " " << hex(a) << " " << hex(b);
        }
    }
}

// TNH is odd in both parts; TAN(x, y) is TNH(y, x) with its parts exchanged, bit for bit.
TEST_F(ComplexTangentExtended, Symmetries) {
    for (int i = 0; i < 4000; ++i) {
        const long double x = hyperbolic_part(i), y = circular_part(i / 8);
        if (std::fabs(x) > 5600)
            continue;   // the imaginary part underflows
        Outcome t1 = call(kTanh, x, y), t2 = call(kTanh, -x, -y), t3 = call(kTan, y, x);
        EXPECT_TRUE(t1.values[0] == -t2.values[0] && t1.values[1] == -t2.values[1]) << hex(x) << " " << hex(y);
        EXPECT_TRUE(t1.values[0] == t3.values[1] && t1.values[1] == t3.values[0]) << hex(x) << " " << hex(y);
        Outcome c1 = call(kTanh, x, -y);
        EXPECT_TRUE(t1.values[0] == c1.values[0] && t1.values[1] == -c1.values[1]) << hex(x) << " " << hex(y);
    }
}

TEST_F(ComplexTangentExtended, EntriesAndServices) {
    const Outcome k = call(kTan, 0.5L, 2.0L);
    Outcome o = call_register_form(kThreadCW, K(_ZARTRTAN), {0.5L, 2.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], k.values[0]);
    EXPECT_EQ(o.values[1], k.values[1]);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTRTNH), {-INFINITY, 0.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], -1.0L);
    EXPECT_EQ(o.values[1], 0.0L);

    ConditionToken fc;
    MathComplexQ z{}, r{};
    z.re.value = 2;
    z.im.value = 0.5L;
    load_control_word(kThreadCW);
    ZARSRTNH(&z, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, k.values[1]);
    EXPECT_EQ(r.im.value, k.values[0]);
    z.re.value = 1;
    z.im.value = INFINITY;
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRTAN(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2031);
    EXPECT_EQ(r.re.value, 42);
    z.re.value = 6000;
    z.im.value = 1;
    load_control_word(kThreadCW);
    ZARSRTNH(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2029);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
