// The extra-precision logarithm and argument routines against GNU MPFR at 256 bits: the sum of
// head and tail over random operands of every kind the complex power kernels pass (parts of
// every size, moduli next to one, ratios next to the table points), its largest relative error
// printed and held below 2^-118, the head the sum rounded to extended; the documented operands
// with their exact pairs; two values on the x87 stack and the control word unchanged after
// every call; and the exceptions of the operands no caller passes.
#include "accuracy.h"

extern "C" {
void zar2math_kernel_EXTLN();
void zar2math_kernel_EXTATN();
void zar2math_kernel_CREXTLN();
void zar2math_kernel_SPEXTLN();
}

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

int between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double unit() { return static_cast<long double>(rng() >> 11) * 0x1p-53L; }
// A value with a random 64-bit significand, random sign when asked, and binary exponent e.
long double random_at(int e, bool sign = true) {
    const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
    return std::ldexp(sign && (rng() & 1) ? -m : m, e);
}

struct Pair {
    int depth;
    long double head, tail;
    uint16_t control_after;
};

// One call: x on top of the x87 stack, y below it.
Pair call(void (*routine)(), long double x, long double y, uint16_t cw = kThreadCW) {
    Outcome o = call_register_form(cw, K(routine), {x, y}, 0);
    return {o.depth, o.values[0], o.values[1], o.control_after};
}

// The exact results: ln sqrt(x² + y²), ln x, and the argument of x + iy with y = -0 taken as +0.
void exact_log_modulus(long double x, long double y, mpfr_ptr r) {
    Mp mx, my;
    mpfr_set_ld(mx, x, MPFR_RNDN);
    mpfr_set_ld(my, y, MPFR_RNDN);
    mpfr_hypot(r, mx, my, MPFR_RNDN);
    mpfr_log(r, r, MPFR_RNDN);
}
void exact_log(long double x, mpfr_ptr r) {
    mpfr_set_ld(r, x, MPFR_RNDN);
    mpfr_log(r, r, MPFR_RNDN);
}
void exact_argument(long double x, long double y, mpfr_ptr r) {
    Mp mx, my;
    mpfr_set_ld(mx, x, MPFR_RNDN);
    mpfr_set_ld(my, y == 0 ? 0.0L : y, MPFR_RNDN);
    mpfr_atan2(r, my, mx, MPFR_RNDN);
}

// log2 of |head + tail - exact| / |exact| (-inf when exact), and whether the head is the sum
// rounded to extended.
struct Error {
    double log2_relative;
    bool normalised;
};
// Relative to max(|exact|, floor): a floor of 1 measures a result below 1 by its absolute error.
Error error_of(const Pair& p, mpfr_ptr exact, double floor = 0) {
    Mp sum, d;
    mpfr_set_ld(sum, p.head, MPFR_RNDN);
    Mp t;
    mpfr_set_ld(t, p.tail, MPFR_RNDN);
    mpfr_add(sum, sum, t, MPFR_RNDN);
    Mp rounded(64);
    mpfr_set(rounded, sum, MPFR_RNDN);
    const bool normalised = mpfr_get_ld(rounded, MPFR_RNDN) == p.head;
    mpfr_sub(d, sum, exact, MPFR_RNDN);
    if (mpfr_zero_p(d))
        return {-INFINITY, normalised};
    if (mpfr_zero_p(exact))
        return {INFINITY, normalised};
    if (floor > 0 && mpfr_cmpabs_ui(exact, 1) < 0)
        mpfr_div_d(d, d, floor, MPFR_RNDN);
    else
        mpfr_div(d, d, exact, MPFR_RNDN);
    long e = 0;
    const double m = std::fabs(mpfr_get_d_2exp(&e, d, MPFR_RNDN));
    return {std::log2(m) + static_cast<double>(e), normalised};
}

constexpr double kBound = -118;   // log2 of the relative error the pairs are held to

struct Largest {
    double worst = -INFINITY;
    std::string at;
    int count = 0;
    double floor = 0;
    void note(const Pair& p, mpfr_ptr exact, long double x, long double y) {
        ASSERT_EQ(p.depth, 2) << hex(x) << " " << hex(y);
        ASSERT_EQ(p.control_after, kThreadCW);
        const Error e = error_of(p, exact, floor);
        ASSERT_TRUE(e.normalised) << hex(x) << " " << hex(y) << ": " << hex(p.head) << " " << hex(p.tail);
        ++count;
        if (e.log2_relative > worst) {
            worst = e.log2_relative;
            at = "(" + hex(x) + ", " + hex(y) + ")";
        }
    }
    void report(const char* name, double bound = kBound) {
        std::printf("%s: largest relative error 2^%.2f (at %s), %d operands\n", name, worst, at.c_str(), count);
        ::testing::Test::RecordProperty("worst_log2_relative", std::to_string(worst));
        EXPECT_LE(worst, bound) << name << " at " << at;
    }
};

// A point near the unit circle: modulus 1 + d with d = ±2^-k, k up to 70, at a random angle;
// the parts rounded to double (or single when asked).
void near_unit_circle(long double& x, long double& y, bool single) {
    const long double angle = unit() * 6.283185307179586L;
    const long double d = std::ldexp((rng() & 1) ? 1.0L : -1.0L, -between(1, 70)) * (1 + unit());
    x = std::cos(angle) * (1 + d);
    y = std::sin(angle) * (1 + d);
    if (single) {
        x = static_cast<float>(x);
        y = static_cast<float>(y);
    } else {
        x = static_cast<double>(x);
        y = static_cast<double>(y);
    }
}

// Parts of a complex single or double: half with independent exponents over the format's
// whole range (denormals included), a quarter near the unit circle, an eighth with one part
// zero, the rest with parts of nearly equal magnitude.
void complex_parts(int i, long double& x, long double& y) {
    const bool single = (i & 1) != 0;
    const int lo = single ? -149 : -1074, hi = single ? 127 : 1023;
    auto round = [&](long double v) {
        return single ? static_cast<long double>(static_cast<float>(v)) : static_cast<long double>(static_cast<double>(v));
    };
    switch ((i >> 1) % 8) {
    case 0:
    case 1:
    case 2:
    case 3:
        x = round(random_at(between(lo, hi)));
        y = round(random_at(between(lo, hi)));
        break;
    case 4:
    case 5:
        near_unit_circle(x, y, single);
        break;
    case 6:
        x = round(random_at(between(lo, hi)));
        y = 0;
        if (rng() & 1)
            std::swap(x, y);
        break;
    default: {
        const int e = between(lo + 60, hi);
        x = round(random_at(e));
        y = round(x * (1 + std::ldexp(unit() - 0.5L, -between(0, 60))));
    }
    }
}

mpfr_prec_t kPrec = 256;

TEST(ExtraPrecision, LogarithmOfTheModulusOfSingleAndDoubleParts) {
    Largest w;
    for (int i = 0; i < operand_count(); ++i) {
        long double x, y;
        complex_parts(i, x, y);
        if ((x == 0 && y == 0) || !std::isfinite(x) || !std::isfinite(y))
            continue;   // the callers screen zero and infinite operands
        Mp exact(kPrec);
        exact_log_modulus(x, y, exact);
        w.note(call(zar2math_kernel_EXTLN, x, y), exact, x, y);
        if (HasFatalFailure())
            return;
    }
    w.report("_EXTLN");
}

// Notes the argument of x + iy in w; false after a fatal failure.
bool note_argument(Largest& w, long double x, long double y) {
    Mp exact(kPrec);
    exact_argument(x, y, exact);
    w.note(call(zar2math_kernel_EXTATN, x, y), exact, x, y);
    return !::testing::Test::HasFatalFailure();
}

TEST(ExtraPrecision, ArgumentOfSingleAndDoubleParts) {
    Largest w;
    for (int i = 0; i < operand_count(); ++i) {
        long double x, y;
        if (i % 4 == 3) {
            // A ratio next to a table point tan(3k degrees) or a threshold between two.
            const long double angle = (between(0, 30) * 1.5L + std::ldexp(unit() - 0.5L, -between(10, 60))) *
                                      3.14159265358979323846L / 180;
            x = static_cast<double>(std::cos(angle));
            y = static_cast<double>(std::sin(angle));
            if (rng() & 1)
                x = -x;
            if (rng() & 1)
                y = -y;
        } else {
            complex_parts(i, x, y);
        }
        if ((x == 0 && y == 0) || !std::isfinite(x) || !std::isfinite(y))
            continue;   // the callers screen zero and infinite operands
        if (!note_argument(w, x, y))
            return;
    }
    w.report("_EXTATN");
}

// The extended caller's operands: u >= v >= 0 anywhere in the extended range, their binary
// orders less than 300 apart, or next to the unit circle.
TEST(ExtraPrecision, LogarithmOfTheModulusOfExtendedMagnitudes) {
    Largest w;
    for (int i = 0; i < operand_count(); ++i) {
        long double u, v;
        if (i % 4 == 3) {
            near_unit_circle(u, v, false);
            u = std::fabs(u);
            v = std::fabs(v);
            if (i % 8 == 7) {   // full extended parts
                u = u * (1 + std::ldexp(unit(), -60));
                v = v * (1 + std::ldexp(unit(), -60));
            }
        } else {
            const int e = between(-16380, 16380);
            u = random_at(e, false);
            const int f = std::max(e - between(0, 299), -16382);
            v = (i % 16 == 5) ? 0.0L : random_at(f, false);
        }
        if (v > u)
            std::swap(u, v);
        Mp exact(kPrec);
        exact_log_modulus(u, v, exact);
        w.note(call(zar2math_kernel_CREXTLN, u, v), exact, u, v);
        if (HasFatalFailure())
            return;
    }
    w.report("_CREXTLN");
}

// Away from one, u = m·2^e and v = v'·2^e with m² + v'² below 2, from 2 to 4 and from 4 on take
// R - 1, (R - 2)/2 and (R - 4)/4 with the squares' pair kept on the stack through the choice:
// parts of one binary order, each way over operands of its own, held to the pairs' bound.
TEST(ExtraPrecision, LogarithmOfTheModulusByEachWayOfTheSquares) {
    Largest ways[3];
    const char* names[3] = {"_CREXTLN, m² + v'² < 2", "_CREXTLN, 2 <= m² + v'² < 4", "_CREXTLN, m² + v'² >= 4"};
    for (int i = 0; i < 3000; ++i) {
        int e = between(-16000, 16000);
        if (e == 0 || e == -1)
            e = 2;
        const long double m = random_at(0, false), vm = m * unit();
        const long double r = m * m + vm * vm;
        const int way = r < 2 ? 0 : r < 4 ? 1 : 2;
        const long double u = std::ldexp(m, e), v = std::ldexp(vm, e);
        Mp exact(kPrec);
        exact_log_modulus(u, v, exact);
        ways[way].note(call(zar2math_kernel_CREXTLN, u, v), exact, u, v);
        if (HasFatalFailure())
            return;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(ways[k].count, 300) << names[k];
        ways[k].report(names[k]);
    }
}

// m - 1 of an u just below 1 is next to one, and ln m cancels against -ln 2: the pair is then
// held to its absolute error.
TEST(ExtraPrecision, LogarithmOfTheLargerMagnitude) {
    Largest w;
    w.floor = 1;
    for (int i = 0; i < operand_count(); ++i) {
        const long double u = (i % 4 == 0) ? 1 + std::ldexp(unit() - 0.5L, -between(1, 63))
                                           : random_at(between(-16382, 16383), false);
        const long double v = random_at(between(-16382, 16383));
        Mp exact(kPrec);
        exact_log(u, exact);
        w.note(call(zar2math_kernel_SPEXTLN, u, v), exact, u, v);
        if (HasFatalFailure())
            return;
    }
    w.report("_SPEXTLN");
}

// The extended power's operands: full extended parts in every octant, the larger in [1, 2), where
// c·θ carries θ's last bits into the direction of a power of some 2^50: held below 2^-127.5.
// And the operand of such a power whose argument lost 2^-127.5 when the table kept pi/2 +
// atan T as a pair alone (its rounding in the result's tail), held to 2^-131 of it.
TEST(ExtraPrecision, ArgumentOfExtendedParts) {
    Largest w;
    for (int i = 0; i < operand_count(); ++i) {
        long double x = random_at(0), y = random_at(between(-3, 0));
        if (rng() & 1)
            std::swap(x, y);
        if (!note_argument(w, x, y))
            return;
    }
    w.report("_EXTATN of extended parts", -127.5);
    const long double x = -0xa.d832b61c5a2681ap-4L, y = -0xb.c3a2569d7ca8661p-4L;
    const Pair r = call(zar2math_kernel_EXTATN, x, y);
    Mp exact(kPrec);
    exact_argument(x, y, exact);
    EXPECT_LE(error_of(r, exact).log2_relative, -131) << hex(r.head) << " " << hex(r.tail);
}

// The stored pair of a constant: head the value rounded to extended, tail the rest.
Pair stored(void (*set)(mpfr_ptr)) {
    Mp v(kPrec), h(kPrec);
    set(v);
    const long double head = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_set_ld(h, head, MPFR_RNDN);
    mpfr_sub(v, v, h, MPFR_RNDN);
    return {2, head, mpfr_get_ld(v, MPFR_RNDN), kThreadCW};
}
void ln2(mpfr_ptr v) { mpfr_const_log2(v, MPFR_RNDN); }
void pi(mpfr_ptr v) { mpfr_const_pi(v, MPFR_RNDN); }
void half_pi(mpfr_ptr v) {
    pi(v);
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
}
void quarter_pi(mpfr_ptr v) {
    pi(v);
    mpfr_div_2ui(v, v, 2, MPFR_RNDN);
}

// The documented operands whose pairs are exact: (routine, x, y, expected head and tail).
TEST(ExtraPrecision, DocumentedOperandsGiveTheirExactPairs) {
    const Pair zero{2, 0, 0, kThreadCW};
    const Pair l2 = stored(ln2), p = stored(pi), hp = stored(half_pi), qp = stored(quarter_pi);
    const Pair half_l2{2, l2.head / 2, l2.tail / 2, kThreadCW};
    struct Case {
        const char* what;
        void (*routine)();
        long double x, y;
        Pair want;
    } cases[] = {
        {"_EXTLN (1, 0)", zar2math_kernel_EXTLN, 1, 0, zero},
        {"_EXTLN (0, 1)", zar2math_kernel_EXTLN, 0, 1, zero},
        {"_EXTLN (-1, -0)", zar2math_kernel_EXTLN, -1, -0.0L, zero},
        {"_EXTLN (2, 0)", zar2math_kernel_EXTLN, 2, 0, l2},
        {"_EXTLN (0, -2)", zar2math_kernel_EXTLN, 0, -2, l2},
        {"_EXTLN (1, 1): r = 2 takes the general path", zar2math_kernel_EXTLN, 1, 1, half_l2},
        {"_EXTATN (1, 0)", zar2math_kernel_EXTATN, 1, 0, zero},
        {"_EXTATN (-1, 0)", zar2math_kernel_EXTATN, -1, 0, p},
        {"_EXTATN (-1, -0) is +pi", zar2math_kernel_EXTATN, -1, -0.0L, p},
        {"_EXTATN (0, 1)", zar2math_kernel_EXTATN, 0, 1, hp},
        {"_EXTATN (-0, 1)", zar2math_kernel_EXTATN, -0.0L, 1, hp},
        {"_EXTATN (0, -1)", zar2math_kernel_EXTATN, 0, -1, {2, -hp.head, -hp.tail, kThreadCW}},
        {"_EXTATN (1, 1)", zar2math_kernel_EXTATN, 1, 1, qp},
        {"_EXTATN (3, 3)", zar2math_kernel_EXTATN, 3, 3, qp},
        {"_CREXTLN (1, 0)", zar2math_kernel_CREXTLN, 1, 0, zero},
        {"_SPEXTLN (1, 5)", zar2math_kernel_SPEXTLN, 1, 5, zero},
        {"_SPEXTLN (1, -2^-9000)", zar2math_kernel_SPEXTLN, 1, -0x1p-9000L, zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pair r = call(c.routine, c.x, c.y);
        EXPECT_EQ(r.depth, 2);
        EXPECT_EQ(r.control_after, kThreadCW);
        EXPECT_TRUE(r.head == c.want.head && std::signbit(r.head) == std::signbit(c.want.head))
            << hex(r.head) << " for " << hex(c.want.head);
        EXPECT_EQ(r.tail, c.want.tail) << hex(r.tail) << " for " << hex(c.want.tail);
    }
}

// The documented operands that hold a path or a range: each within the bound of the random runs.
TEST(ExtraPrecision, DocumentedOperandsOnTheirPaths) {
    struct Case {
        const char* what;
        void (*routine)();
        long double x, y;
        int sign;   // of the result: -1, +1, or 0 unchecked
    } cases[] = {
        {"_EXTLN (0.75, 0.66): near one, reflected", zar2math_kernel_EXTLN, 0.75L, 0.66L, -1},
        {"_EXTLN (0.5, 0.5): r = 0.5 exactly, near one", zar2math_kernel_EXTLN, 0.5L, 0.5L, -1},
        {"_EXTLN (0.6, 0.8)", zar2math_kernel_EXTLN, static_cast<double>(0.6), static_cast<double>(0.8), 0},
        {"_EXTLN (2^-1074, 0)", zar2math_kernel_EXTLN, 0x1p-1074L, 0, -1},
        {"_EXTLN (2^1023, 2^1023)", zar2math_kernel_EXTLN, 0x1p1023L, 0x1p1023L, 1},
        {"_EXTATN t at the threshold tan 1.5 degrees", zar2math_kernel_EXTATN, 1, 0.026185921569186928889L, 1},
        {"_EXTATN (-3, 1)", zar2math_kernel_EXTATN, -3, 1, 1},
        {"_EXTATN (-1, -3)", zar2math_kernel_EXTATN, -1, -3, -1},
        {"_EXTATN (2^-1074, 1)", zar2math_kernel_EXTATN, 0x1p-1074L, 1, 1},
        {"_CREXTLN (2, 0): general path", zar2math_kernel_CREXTLN, 2, 0, 1},
        {"_CREXTLN (2^5000, 2^4999)", zar2math_kernel_CREXTLN, 0x1p5000L, 0x1p4999L, 1},
        {"_CREXTLN (2^16383, 2^16383)", zar2math_kernel_CREXTLN, 0x1.fffffffffffffffep16383L,
         0x1.fffffffffffffffep16383L, 1},
        {"_CREXTLN (2^-16382, 2^-16382)", zar2math_kernel_CREXTLN, 0x1p-16382L, 0x1p-16382L, -1},
        {"_CREXTLN (0.75, 0.66)", zar2math_kernel_CREXTLN, 0.75L, 0.66L, -1},
        {"_CREXTLN (1, 2^-40)", zar2math_kernel_CREXTLN, 1, 0x1p-40L, 1},
        {"_CREXTLN (sqrt 2 as a single, 0)", zar2math_kernel_CREXTLN, 1.41421353816986083984375L, 0, 1},
        {"_SPEXTLN (2^-16382, 1)", zar2math_kernel_SPEXTLN, 0x1p-16382L, 1, -1},
        {"_SPEXTLN (2^16383, 0)", zar2math_kernel_SPEXTLN, 0x1p16383L, 0, 1},
        {"_SPEXTLN (2^-1, 0)", zar2math_kernel_SPEXTLN, 0.5L, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pair r = call(c.routine, c.x, c.y);
        ASSERT_EQ(r.depth, 2);
        EXPECT_EQ(r.control_after, kThreadCW);
        Mp exact(kPrec);
        if (c.routine == zar2math_kernel_EXTATN) {
            exact_argument(c.x, c.y, exact);
        } else if (c.routine == zar2math_kernel_SPEXTLN) {
            exact_log(c.x, exact);
        } else {
            exact_log_modulus(c.x, c.y, exact);
        }
        const Error e = error_of(r, exact);
        EXPECT_TRUE(e.normalised);
        EXPECT_LE(e.log2_relative, kBound) << hex(r.head) << " " << hex(r.tail);
        if (c.sign) {
            EXPECT_EQ(std::signbit(r.head), c.sign < 0) << hex(r.head);
        }
    }
    // (2^e, v) gives e·ln 2 from the three-part constant.
    for (int e : {-16382, -1, 1, 2, 7, 1000, 16383}) {
        const Pair r = call(zar2math_kernel_SPEXTLN, std::ldexp(1.0L, e), 3);
        Mp exact(kPrec);
        mpfr_const_log2(exact, MPFR_RNDN);
        mpfr_mul_si(exact, exact, e, MPFR_RNDN);
        EXPECT_LE(error_of(r, exact).log2_relative, -125) << e;
    }
}

// (0, 0), which no caller passes: the logarithm extracts the exponent of zero (zero divide),
// the argument divides zero by zero (invalid operation). Under a control word that masks them
// the flags say so; the stack still holds two values. Under the thread's control word the
// exception traps inside the routine, whose handler lets it go on without math qualifying data
// to the caller's frame (here the test's, which resumes it, so that the exceptions of the
// operations after it trap too: only the first is the routine's own).
TEST(ExtraPrecision, OperandsNoCallerPassesRaiseTheirExceptions) {
    struct Case {
        void (*routine)();
        int flag;
        int message;   // of the hardware exception's token
    } cases[] = {{zar2math_kernel_EXTLN, 0x04, 3215}, {zar2math_kernel_EXTATN, 0x01, 3219}};
    for (const auto& c : cases) {
        Outcome o = call_register_form(kMaskedCW, K(c.routine), {0.0L, 0.0L}, 0);
        EXPECT_EQ(o.depth, 2);
        EXPECT_TRUE(o.status & c.flag) << o.status;
        EXPECT_EQ(o.control_after, kMaskedCW);
    }
    // A NaN operand, which no caller passes either, gives a NaN pair under the masked word and
    // reads nothing outside the routines' tables.
    for (void (*routine)() : {zar2math_kernel_EXTLN, zar2math_kernel_EXTATN, zar2math_kernel_CREXTLN,
                              zar2math_kernel_SPEXTLN}) {
        Outcome o = call_register_form(kMaskedCW, K(routine), {NAN, 0.5L}, 0);
        EXPECT_EQ(o.depth, 2);
        EXPECT_TRUE(std::isnan(o.values[0]) && std::isnan(o.values[1]));
    }
    SignalRecorder recorder;
    for (const auto& c : cases) {
        SignalRecorder::tokens.clear();
        call_register_form(kThreadCW, K(c.routine), {0.0L, 0.0L}, 0);
        ASSERT_FALSE(SignalRecorder::tokens.empty());
        EXPECT_EQ(SignalRecorder::conditions[0].has_data, false);
        EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
    }
}

}  // namespace
