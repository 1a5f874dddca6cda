// Complex extended multiply and divide: the parts of random operands of every magnitude against
// GNU MPFR (each part's largest error printed and held to its bound), a table of cancelling
// and scaled operands against exact rationals (tests/math/kernels/complex_exact.py), the
// classification of NaN, infinite and zero parts with their tokens, and the entries and
// services.
#include <unistd.h>

#include <sstream>

#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261231);

long double random_at(int e) {
    const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
    return std::ldexp((rng() & 1) ? -m : m, e);
}
int random_between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double nudged(long double x, int lo = 20, int hi = 70) {   // x moved by a relative 2^-lo .. 2^-hi
    return x + x * std::ldexp(1.0L, -random_between(lo, hi)) * ((rng() & 1) ? 1 : -1);
}

void set4(mpfr_ptr m[4], const long double v[4]) {
    for (int k = 0; k < 4; ++k)
        mpfr_set_ld(m[k], v[k], MPFR_RNDN);
}

// Exact parts rounded once at 256 bits.
void exact_product(long double a, long double b, long double c, long double d, mpfr_ptr re, mpfr_ptr im) {
    Mp ma(64), mb(64), mc(64), md(64);
    mpfr_ptr m[4] = {ma, mb, mc, md};
    const long double v[4] = {a, b, c, d};
    set4(m, v);
    mpfr_fmms(re, ma, mc, mb, md, MPFR_RNDN);
    mpfr_fmma(im, ma, md, mb, mc, MPFR_RNDN);
}
void exact_quotient(long double a, long double b, long double c, long double d, mpfr_ptr re, mpfr_ptr im) {
    Mp ma(64), mb(64), mc(64), md(64), nr(512), ni(512), den(512);
    mpfr_ptr m[4] = {ma, mb, mc, md};
    const long double v[4] = {a, b, c, d};
    set4(m, v);
    mpfr_fmma(nr, ma, mc, mb, md, MPFR_RNDN);
    mpfr_fmms(ni, mb, mc, ma, md, MPFR_RNDN);
    mpfr_fmma(den, mc, mc, md, md, MPFR_RNDN);
    mpfr_div(re, nr, den, MPFR_RNDN);
    mpfr_div(im, ni, den, MPFR_RNDN);
}

// Multiply operands: three fifths with the products' exponents within the range (parts
// anywhere), one of them with the real part cancelling and one with the imaginary; a fifth with
// parts of any size; a fifth with the exponents of a part's two products 60 to 75 orders apart
// (the negligibility bound of the scaled path).
void product_operands(int i, int emin, int emax, long double v[4]) {
    const int lo = emin + 2, hi = emax - 2;
    switch (i % 5) {
    case 0:
    case 1:
    case 2: {
        const int t = random_between(lo / 2 + 4, hi / 2 - 4);
        const int ea = random_between(lo, hi), eb = random_between(lo, hi);
        v[0] = random_at(ea);
        v[1] = random_at(eb);
        v[2] = random_at(std::clamp(t - ea, lo, hi));
        v[3] = random_at(std::clamp(t - eb + random_between(-30, 30), lo, hi));
        if (i % 5 == 1)
            v[2] = nudged(v[1] * v[3] / v[0]);
        else if (i % 5 == 2)
            v[3] = nudged(-v[1] * v[2] / v[0]);
        break;
    }
    case 3:
        for (int k = 0; k < 4; ++k)
            v[k] = random_at(random_between(lo, hi));
        break;
    default: {
        const int e = random_between(-8100, 8100);
        v[0] = random_at(e);
        v[1] = random_at(random_between(-4, 4));
        v[2] = random_at(random_between(-4, 4));
        v[3] = random_at(-e + random_between(-80, 80));
    }
    }
}

// Divide operands: three fifths with the quotient within the range (one with the real
// numerator cancelling, one with the imaginary), a fifth with any parts, a fifth with the
// divisor's parts 30 to 40 orders apart (the scaled path's negligibility of the denominator).
void quotient_operands(int i, int emin, int emax, long double v[4]) {
    const int lo = emin / 2 + 2, hi = emax / 2 - 2;
    switch (i % 5) {
    case 0:
    case 1:
    case 2: {
        const int ec = random_between(lo, hi), t = random_between(emin / 2 + 30, emax / 2 - 30);
        v[2] = random_at(ec);
        v[3] = random_at(std::clamp(ec + random_between(-80, 80), lo, hi));
        v[0] = random_at(std::clamp(ec + t, emin + 2, emax - 2));
        v[1] = random_at(std::clamp(ec + t + random_between(-80, 80), emin + 2, emax - 2));
        if (i % 5 == 1)
            v[0] = nudged(-v[1] * v[3] / v[2]);
        else if (i % 5 == 2)
            v[0] = nudged(v[1] * v[2] / v[3]);
        break;
    }
    case 3:
        for (int k = 0; k < 4; ++k)
            v[k] = random_at(random_between(emin + 2, emax - 2));
        break;
    default: {
        const int e = random_between(-9000, 9000);
        v[2] = random_at(e);
        v[3] = random_at(e + random_between(-40, 40));
        v[0] = random_at(e + random_between(-75, 75));
        v[1] = random_at(e + random_between(-75, 75));
    }
    }
}

class ComplexExtended : public ::testing::Test {
protected:
    SignalRecorder recorder;
};

// Both parts of the product within a unit: rounded once from exact products, but where the
// scaled path drops a product 67 binary orders below the other, which can add up to half a unit.
TEST_F(ComplexExtended, ProductPartsWithinAUnit) {
    measure_complex_parts<long double>(zar2math_kernel_ZARTRMLT, 'R', "MLT", "x", 1.0, product_operands, exact_product);
}
// The quotient's parts within a little more than half a unit (the remainder correction).
TEST_F(ComplexExtended, QuotientPartsNearlyRoundedOnce) {
    measure_complex_parts<long double>(zar2math_kernel_ZARTRDVD, 'R', "DVD", "/", 0.52, quotient_operands,
                                       exact_quotient);
}

Slot ext(long double x) { return slot(x); }
Args four(long double a, long double b, long double c, long double d) {
    return Args{}.add(ext(a)).add(ext(b)).add(ext(c)).add(ext(d));
}
Args four(Slot a, Slot b, Slot c, Slot d) { return Args{}.add(a).add(b).add(c).add(d); }

std::string image(long double x) {
    unsigned char b[10];
    std::memcpy(b, &x, 10);
    char s[21];
    std::snprintf(s, sizeof s, "%02X%02X", b[9], b[8]);
    for (int k = 7; k >= 0; --k)
        std::snprintf(s + 4 + 2 * (7 - k), 3, "%02X", b[k]);
    return s;
}

// The error of each part against the exact rationals, and whether it is the exact part
// rounded to nearest, for lines "MLT|DVD a b c d re im".
struct Exact {
    double err[2];
    bool rounded[2];
};
std::vector<Exact> exact_errors(const std::string& lines) {
    char path[] = "/tmp/complex_exact_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
    const std::string cmd = std::string("python3 ") + RT_SOURCE_DIR +
                            "/tests/math/kernels/complex_exact.py < " + path;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    unlink(path);
    std::vector<Exact> r;
    std::istringstream in(out);
    Exact e;
    int r0, r1;
    while (in >> e.err[0] >> r0 >> e.err[1] >> r1) {
        e.rounded[0] = r0;
        e.rounded[1] = r1;
        r.push_back(e);
    }
    return r;
}

struct Quad {
    long double a, b, c, d;
};

// Whether the operands are finite and both exact parts zero or normal extended values.
template <class Exact>
bool measurable(const long double v[4], Exact exact) {
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(v[k]))
            return false;
    Mp re, im;
    exact(v[0], v[1], v[2], v[3], re, im);
    for (mpfr_ptr e : {static_cast<mpfr_ptr>(re), static_cast<mpfr_ptr>(im)})
        if (!mpfr_zero_p(e) && (mpfr_get_exp(e) <= -16381 || mpfr_get_exp(e) >= 16384))
            return false;
    return true;
}

// Runs the kernel on every operand set and checks its parts against the exact rationals: each
// within bound, and, where `rounded` holds, the part is the exact one correctly rounded.
void against_exact(const char* op, void (*kernel)(), const std::vector<Quad>& sets, double bound,
                   bool rounded = false) {
    std::string lines;
    std::vector<Outcome> outs;
    for (const Quad& q : sets) {
        SignalRecorder::tokens.clear();
        const Args a = four(q.a, q.b, q.c, q.d);
        Outcome o = call_kernel(kThreadCW, K(kernel), a.bytes, a.size);
        EXPECT_EQ(o.depth, 2) << hex(q.a) << " " << hex(q.b) << " " << hex(q.c) << " " << hex(q.d);
        EXPECT_TRUE(SignalRecorder::tokens.empty()) << SignalRecorder::tokens[0].value2 << " for " << hex(q.a) << " "
                                                    << hex(q.b) << " " << hex(q.c) << " " << hex(q.d);
        EXPECT_EQ(o.control_after, kThreadCW);
        outs.push_back(o);
        lines += std::string(op) + " " + image(q.a) + " " + image(q.b) + " " + image(q.c) + " " + image(q.d) + " " +
                 image(o.values[0]) + " " + image(o.values[1]) + "\n";
    }
    const std::vector<Exact> ex = exact_errors(lines);
    ASSERT_EQ(ex.size(), sets.size()) << "python3 complex_exact.py";
    double worst[2] = {0, 0};
    for (size_t i = 0; i < sets.size(); ++i) {
        const Quad& q = sets[i];
        for (int k = 0; k < 2; ++k) {
            worst[k] = std::max(worst[k], ex[i].err[k]);
            EXPECT_LE(ex[i].err[k], bound) << op << " part " << k << ": (" << hex(q.a) << ", " << hex(q.b) << ") ("
                                           << hex(q.c) << ", " << hex(q.d) << ") gave " << hex(outs[i].values[k]);
            if (rounded) {
                EXPECT_TRUE(ex[i].rounded[k]) << op << " part " << k << ": (" << hex(q.a) << ", " << hex(q.b)
                                              << ") (" << hex(q.c) << ", " << hex(q.d) << ")";
            }
        }
    }
    std::printf("R%s against exact rationals: largest error real %.4f, imaginary %.4f ulp over %zu sets\n", op,
                worst[0], worst[1], sets.size());
}

// Cancellation cases of the product, the direct and scaled paths and their boundaries, and
// random operands, against exact rationals.
TEST_F(ComplexExtended, ProductAgainstExactRationals) {
    const long double u = 0x1p-63L;
    std::vector<Quad> sets = {
        {1 + 0x1p-32L, 1, 1 - 0x1p-32L, 1},              // real part -2^-64
        {1, 1 + 0x1p-32L, 1, 1 - 0x1p-32L},
        {1 + u, 1 - u, 1 - u, 1 + u},                    // real part 0 from products off by 2^-62
        {1 + u, 1 + 2 * u, 1 + 3 * u, -(1 + u)},
        {3, 1 / 3.0L, 1 / 3.0L, -3},                     // imaginary part 1/9 rounded twice
        {0x1.fffffffffffffffep0L, 0x1.fffffffffffffffcp0L, 0x1.fffffffffffffffep0L, 0x1.0000000000000002p1L},
        {0x1p8000L, 0x1p-8000L, 0x1p-8000L, -0x1p8000L},  // exponent fields at the direct path's ends
        {0x1.fffffffffffffffep499L, 0x1p-500L, 0x1p-500L, -0x1.fffffffffffffffep499L},   // the stack path's
        {0x1p500L, 1 + u, 1 - u, 0x1p-500L},             // just beyond it
        {0x1p8001L, 1 + u, 1 - u, 0x1p-8001L},           // just beyond: scaled
        {0x1p9000L, 1, 0x1p-9000L, 1},                   // the imaginary part a·d alone
        // Cancelling parts whose products lie in neighbouring steps of 2^1000: the lower one moved.
        {0x1p600L * (1 + 0x1p-32L), -0x1p-600L, 0x1p1200L, 1},
        {0x1p-600L, 0x1p600L * (1 + 0x1p-32L), 1, -0x1p1200L},
        {0x1p600L * (1 + 0x1p-32L), 0x1p-600L, 1, 0x1p1200L},
        {0x1p-600L, 0x1p600L * (1 + 0x1p-32L), 0x1p1200L, 1},
        {0x1p66L, 1 + u, 1 - u, 1},                      // products 66, 67 and 68 orders apart
        {0x1p67L, 1 + u, 1 - u, 1},
        {0x1p68L, 1 + u, 1 - u, 1},
        {0x1p-16000L, 0x1p-16000L, 0x1p15990L, 0x1p15990L},
        {0x1p-16440L, 1, 0x1p16000L, 0x1p-100L},         // a denormal part
        {0, 3, 5, 7},
        {1, 1, 1, -1},
    };
    for (int i = 0; i < 200; ++i) {   // cancelling to the last bits
        const long double a = random_at(random_between(-100, 100)), b = random_at(random_between(-100, 100));
        const long double d = random_at(random_between(-100, 100));
        sets.push_back({a, b, nudged(b * d / a, 60, 66), d});
        sets.push_back({a, b, d, nudged(-b * d / a, 60, 66)});
    }
    // Both products kept: each part is the exact one correctly rounded.
    against_exact("MLT", zar2math_kernel_ZARTRMLT, sets, 0.5 + 0x1p-20, true);
    // Parts about 1/500 of their products (2^-7 .. 2^-11), on both sides of the bound below which
    // the exact products replace the sums of the halves' products: within 2^-16 of a rounding.
    std::vector<Quad> near;
    for (int i = 0; i < 400; ++i) {
        const long double a = random_at(random_between(-100, 100)), b = random_at(random_between(-100, 100));
        const long double d = random_at(random_between(-100, 100));
        near.push_back({a, b, nudged(b * d / a, 7, 11), d});
        near.push_back({a, b, d, nudged(-b * d / a, 7, 11)});
    }
    against_exact("MLT", zar2math_kernel_ZARTRMLT, near, 0.5 + 0x1p-16);
    // Random operands of every magnitude, the scaled path's dropped products among them.
    std::vector<Quad> random;
    for (int i = 0; i < 400; ++i) {
        long double v[4];
        product_operands(i, -16381, 16384, v);
        if (measurable(v, exact_product))
            random.push_back({v[0], v[1], v[2], v[3]});
    }
    // And within [2^-500, 2^500), where the parts stay on the x87 stack, around its ends too.
    for (int i = 0; i < 400; ++i) {
        long double v[4];
        product_operands(i, -502, 504, v);
        random.push_back({v[0], v[1], v[2], v[3]});
    }
    against_exact("MLT", zar2math_kernel_ZARTRMLT, random, 1.0);
}

// Parts within [2^-500, 2^500) stay on the x87 stack; normal parts beyond it are moved into it
// each by its own power of two and computed by the same sums (a multiply whose products lie 200
// orders apart as its larger products): scaling a and b by 2^k and c and d by 2^j scales every
// product, sum and quotient exactly, so that both paths must give the same bits (the product by
// 2^(k + j), the quotient by 2^(k - j)) on random and cancelling parts. The scalings put the
// products of a part in the same step of 2^1000 or in neighbouring ones; a and b far while c
// and d stay within the range, the result moved back by 2^9000; all four 9 steps out; and the
// parts scaled to the range's edge, each in step 0 or 1 by its own sign of exponent, so that
// either product of a part or numerator may be the one moved, or neither. The multiply's stack
// path forms its heads' products from the heads it keeps on the x87 stack, the scaled path from
// the stored halves: the same products, which this holds to the same bits.
void scaled_alike(bool divide, const long double v[4], int k, int j) {
    void (*kernel)() = divide ? zar2math_kernel_ZARTRDVD : zar2math_kernel_ZARTRMLT;
    const Args plain = four(v[0], v[1], v[2], v[3]);
    const Args scaled = four(std::ldexp(v[0], k), std::ldexp(v[1], k), std::ldexp(v[2], j), std::ldexp(v[3], j));
    const Outcome on_stack = call_kernel(kThreadCW, K(kernel), plain.bytes, plain.size);
    const Outcome in_memory = call_kernel(kThreadCW, K(kernel), scaled.bytes, scaled.size);
    ASSERT_EQ(on_stack.depth, 2);
    ASSERT_EQ(in_memory.depth, 2);
    for (int p = 0; p < 2; ++p)
        ASSERT_EQ(hex(std::ldexp(on_stack.values[p], divide ? k - j : k + j)), hex(in_memory.values[p]))
            << (divide ? "DVD" : "MLT") << " part " << p << ": (" << hex(v[0]) << ", " << hex(v[1]) << ") ("
            << hex(v[2]) << ", " << hex(v[3]) << ")";
}
TEST_F(ComplexExtended, StackPathIsTheMemoryPath) {
    const struct {
        int k, mlt_j, dvd_j;
    } scalings[] = {{1500, -1500, 1500}, {9000, 0, 0}, {9000, -9000, 9000}, {500, -500, 500}};
    for (const auto& scaling : scalings) {
        for (int i = 0; i < 4000; ++i) {
            const bool divide = i % 2;
            long double v[4];
            for (long double& x : v)
                x = random_at(random_between(-200, 200));
            // From 3000 on, parts about 1/500 of their products, where the sums give way to the exact
            // products.
            const int lo = i < 3000 ? 20 : 7, hi = i < 3000 ? 66 : 11;
            if (i % 6 < 2)
                v[divide ? 0 : 2] = nudged(divide ? -v[1] * v[3] / v[2] : v[1] * v[3] / v[0], lo, hi);
            else if (i % 6 < 4)
                v[divide ? 0 : 3] = nudged(divide ? v[1] * v[2] / v[3] : -v[1] * v[2] / v[0], lo, hi);
            ASSERT_NO_FATAL_FAILURE(scaled_alike(divide, v, scaling.k, divide ? scaling.dvd_j : scaling.mlt_j));
        }
        // Divisor parts 198 to 260 orders apart, the dividend's parts 0 to 60 orders: beyond the
        // range the divide takes one division a part where the distances differ by 200 or more,
        // the sums on either side of that bound.
        for (int i = 0; i < 1000; ++i) {
            const int ec = random_between(-100, 100), gap = random_between(198, 260), g = random_between(0, 60);
            const int ea = random_between(-150, 150), eb = ea + ((rng() & 1) ? g : -g);
            long double v[4] = {random_at(ea), random_at(eb), random_at(ec), random_at(ec - gap)};
            if (i % 2)
                std::swap(v[2], v[3]);
            ASSERT_NO_FATAL_FAILURE(scaled_alike(true, v, scaling.k, scaling.dvd_j));
        }
    }
}

// The quotient: cancelling numerators, exact quotients, both paths.
TEST_F(ComplexExtended, QuotientAgainstExactRationals) {
    const long double u = 0x1p-63L;
    std::vector<Quad> sets = {
        {1, 1, 1, 1},
        {3, 4, 3, 4},
        {1, 2, 3, 4},
        {1 + u, 1 - u, 1 - u, -(1 + u)},
        {-(1 - u), 1 + u, 1 + u, 1 - u},
        {0x1p4000L, 1, 1, 0x1p-4000L},                   // exponent fields at the direct path's ends
        {0x1p4001L, 1, 1, 0x1p-4001L},
        {1, 1, 0x1p5000L, 0x1p4965L},                    // denominator parts 35 orders apart
        {1, 1, 0x1p5000L, 0x1p4964L},
        {0x1p-16000L, 3, 0x1p16000L, 0x1p15999L},
        {0x1p-16440L, 1, 2, 0x1p-16000L},                // a denormal part
        {1, -0x1p-10L, 0x1p6000L, 0x1p5790L},            // divisor parts 200 orders apart beyond the
        {1, -0x1p-10L, 0x1p6000L, 0x1p5791L},            // dividend's: one division a part; 199
        {0x1p-10L, 1, -0x1p-5791L, 0x1p-6000L},
    };
    for (int i = 0; i < 400; ++i) {
        long double v[4];
        quotient_operands(i, -16381, 16384, v);
        if (!measurable(v, exact_quotient))
            continue;
        sets.push_back({v[0], v[1], v[2], v[3]});
    }
    against_exact("DVD", zar2math_kernel_ZARTRDVD, sets, 0.52);
    // Numerators about 1/500 of their products, on both sides of the bound of the exact products.
    std::vector<Quad> near;
    for (int i = 0; i < 400; ++i) {
        const long double b = random_at(random_between(-100, 100)), c = random_at(random_between(-100, 100));
        const long double d = random_at(random_between(-100, 100));
        near.push_back({nudged(-b * d / c, 7, 11), b, c, d});
        near.push_back({nudged(b * c / d, 7, 11), b, c, d});
    }
    against_exact("DVD", zar2math_kernel_ZARTRDVD, near, 0.5 + 0x1p-16);
    // Exact quotients come back exact.
    std::vector<Quad> exact;
    for (int i = 0; i < 100; ++i) {
        // 20-bit c and d at most 10 orders apart: the dividend's parts hold their sums exactly
        const int e = random_between(-5000, 5000);
        const long double c = std::ldexp(static_cast<long double>(rng() >> 44), e);
        const long double d = std::ldexp(static_cast<long double>(rng() >> 44), e + random_between(-10, 10));
        const long double p = static_cast<long double>(rng() >> 50), q = static_cast<long double>(rng() >> 50);
        exact.push_back({p * c - q * d, p * d + q * c, c, d});   // (p + qi)(c + di) / (c + di)
    }
    against_exact("DVD", zar2math_kernel_ZARTRDVD, exact, 0.0, true);
    // A divisor part 200 to 400 orders above the other and the dividend's parts at most 200 less
    // apart: the parts are (a/c, b/c) or (b/d, -a/d) for a relative 2^-197, each one division,
    // the exact part correctly rounded.
    std::vector<Quad> apart;
    for (int i = 0; i < 200; ++i) {
        const int e = random_between(-6000, 6000), gap = random_between(200, 400), g = random_between(0, gap - 200);
        const int ea = random_between(-6000, 6000), eb = ea + ((rng() & 1) ? g : -g);
        const long double large = random_at(e), small = random_at(e - gap), a = random_at(ea), b = random_at(eb);
        apart.push_back(i % 2 ? Quad{a, b, large, small} : Quad{a, b, small, large});
    }
    against_exact("DVD", zar2math_kernel_ZARTRDVD, apart, 0.5 + 0x1p-20, true);
    // Divisors at the ends of the stack path's range, where the reciprocal of c·c + d·d that the
    // path keeps as a double is largest (2^999) and least (2^-1001), with dividends of every sign
    // and, from 200 on, numerators that cancel.
    std::vector<Quad> edges;
    for (int i = 0; i < 400; ++i) {
        const bool low = i % 2;
        const int ec = low ? random_between(-500, -496) : random_between(495, 499);
        const long double c = random_at(ec), d = random_at(low ? random_between(-500, ec) : random_between(ec - 4, 499));
        const int ea = random_between(-100, 100);
        long double a = random_at(ea);
        const long double b = random_at(ea + random_between(-20, 20));
        if (i >= 200)
            a = nudged(i % 4 < 2 ? -b * d / c : b * c / d, 7, 66);
        edges.push_back(i >= 200 || i % 3 ? Quad{a, b, c, d} : Quad{a, b, d, c});
    }
    edges.push_back({1, 1, 0x1p-500L, 0x1p-500L});
    edges.push_back({3, -5, 0x1.fffffffffffffffep499L, -0x1.fffffffffffffffep499L});
    against_exact("DVD", zar2math_kernel_ZARTRDVD, edges, 0.52);
}

// One special operand set: the kernel, the parts, the message (0 none), and for a result the
// parts (sign of zeros included) or NaN.
struct Case {
    const char* what;
    void (*kernel)();
    Args args;
    uint16_t cw;
    int message;
    bool check;
    long double re, im;
};

const long double kInf = INFINITY;
const Slot kNaN = ext_bits(0xC000000000000000ull, 0x7FFF);
const Slot kSNaN = ext_bits(0x8000000000000001ull, 0xFFFF);
const Slot kUnnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
const Slot kOne = ext(1.0L), kTwo = ext(2.0L), kZero = ext(0.0L), kInfS = ext(INFINITY);

#define MLT zar2math_kernel_ZARTRMLT
#define DVD zar2math_kernel_ZARTRDVD
const Case kCases[] = {
    {"(1,1)(1,-1)", MLT, four(1, 1, 1, -1), kThreadCW, 0, true, 2, 0},
    {"(0,3)(5,7)", MLT, four(0, 3, 5, 7), kThreadCW, 0, true, -21, 15},
    {"(2,0)(5,7)", MLT, four(2, 0, 5, 7), kThreadCW, 0, true, 10, 14},
    {"(2,3)(0,7)", MLT, four(2, 3, 0, 7), kThreadCW, 0, true, -21, 14},
    {"(2,3)(5,0)", MLT, four(2, 3, 5, 0), kThreadCW, 0, true, 10, 15},
    {"(2^9000,1)(2^-9000,1)", MLT, four(0x1p9000L, 1, 0x1p-9000L, 1), kThreadCW, 0, true, 0, 0x1p9000L},
    {"(2^9000,1)(2^9000,1)", MLT, four(0x1p9000L, 1, 0x1p9000L, 1), kThreadCW, 2094, false, 0, 0},
    {"(2^-9000,1)(2^-9000,0x1p-8000)", MLT, four(0x1p-9000L, 0x1p-8000L, 0x1p-9000L, 0x1p-8000L), kThreadCW, 2061,
     false, 0, 0},
    {"(inf,0)(2,0)", MLT, four(kInf, 0, 2, 0), kThreadCW, 2095, true, kInf, 0},
    {"(2,0)(-inf,0)", MLT, four(2, 0, -kInf, 0), kThreadCW, 2095, true, -kInf, 0},
    {"(inf,0)(0,0)", MLT, four(kInf, 0, 0, 0), kThreadCW, 2046, false, 0, 0},
    {"(0,0)(inf,0)", MLT, four(0, 0, kInf, 0), kThreadCW, 2046, false, 0, 0},
    {"(inf,1)(2,0)", MLT, four(kInf, 1, 2, 0), kThreadCW, 2047, false, 0, 0},
    {"(1,inf)(2,0)", MLT, four(1, kInf, 2, 0), kThreadCW, 2047, false, 0, 0},
    {"(1,0)(2,-inf)", MLT, four(1, 0, 2, -kInf), kThreadCW, 2047, false, 0, 0},
    {"(1,1)(inf,0)", MLT, four(1, 1, kInf, 0), kThreadCW, 2047, false, 0, 0},
    {"(1,inf)(1,NaN)", MLT, four(kOne, kInfS, kOne, kNaN), kThreadCW, 2079, false, 0, 0},
    {"(1,inf)(NaN,0)", MLT, four(kOne, kInfS, kNaN, kZero), kThreadCW, 2047, false, 0, 0},
    {"(inf,1)(NaN,0)", MLT, four(kInfS, kOne, kNaN, kZero), kThreadCW, 2077, false, 0, 0},
    {"(inf,0)(NaN,0)", MLT, four(kInfS, kZero, kNaN, kZero), kThreadCW, 2077, false, 0, 0},
    {"(sNaN,1)(1,1)", MLT, four(kSNaN, kOne, kOne, kOne), kThreadCW, 2076, false, 0, 0},
    {"(1,1)(unnormal,1)", MLT, four(kOne, kOne, kUnnormal, kOne), kThreadCW, 2077, false, 0, 0},
    {"(1,0)(0,0)", DVD, four(1, 0, 0, 0), kThreadCW, 2067, false, 0, 0},
    {"(0,1)(-0,0)", DVD, four(0, 1, -0.0L, 0), kThreadCW, 2067, false, 0, 0},
    {"(0,0)(0,0)", DVD, four(0, 0, 0, 0), kThreadCW, 2046, false, 0, 0},
    {"(1,1)(inf,0)", DVD, four(1, 1, kInf, 0), kThreadCW, 2047, false, 0, 0},
    {"(1,0)(inf,0)", DVD, four(1, 0, kInf, 0), kThreadCW, 0, true, 0, 0},
    {"(-1,0)(inf,0)", DVD, four(-1, 0, kInf, 0), kThreadCW, 0, true, -0.0L, 0},
    {"(inf,0)(2,0)", DVD, four(kInf, 0, 2, 0), kThreadCW, 2095, true, kInf, 0},
    {"(inf,0)(0,0)", DVD, four(kInf, 0, 0, 0), kThreadCW, 2046, false, 0, 0},
    {"(inf,0)(inf,0)", DVD, four(kInf, 0, kInf, 0), kThreadCW, 2046, false, 0, 0},
    {"(inf,0)(inf,1)", DVD, four(kInf, 0, kInf, 1), kThreadCW, 2047, false, 0, 0},
    {"(1,inf)(2,0)", DVD, four(1, kInf, 2, 0), kThreadCW, 2047, false, 0, 0},
    {"(1,0)(2,inf)", DVD, four(1, 0, 2, kInf), kThreadCW, 2047, false, 0, 0},
    {"(1,1)(1,NaN)", DVD, four(kOne, kOne, kOne, kNaN), kThreadCW, 2079, false, 0, 0},
    {"(NaN,1)(0,0)", DVD, four(kNaN, kOne, kZero, kZero), kThreadCW, 2076, false, 0, 0},
    {"(1,1)(1,1)", DVD, four(1, 1, 1, 1), kThreadCW, 0, true, 1, 0},
    {"(3,4)(3,4)", DVD, four(3, 4, 3, 4), kThreadCW, 0, true, 1, 0},
    {"(2^5000,0)(2^5000,0)", DVD, four(0x1p5000L, 0, 0x1p5000L, 0), kThreadCW, 0, true, 1, 0},
    {"(0,0)(2^5000,1)", DVD, four(0, 0, 0x1p5000L, 1), kThreadCW, 0, true, 0, 0},
    {"(6,4)(0,2)", DVD, four(6, 4, 0, 2), kThreadCW, 0, true, 2, -3},
    {"(2^16000,0)(2^-1000,0)", DVD, four(0x1p16000L, 0, 0x1p-1000L, 0), kThreadCW, 2094, false, 0, 0},
    {"(1,1)(2^16000,2^16000)", DVD, four(1, 1, 0x1p16000L, 0x1p16000L), kThreadCW, 0, true, 0x1p-16000L, 0},
    {"(1,1)(2^16383,2^16383)", DVD, four(1, 1, 0x1p16383L, 0x1p16383L), kThreadCW, 2061, false, 0, 0},
    {"(2^16000,2^16000)(2^-9000,2^-9000)", DVD, four(0x1p16000L, 0x1p16000L, 0x1p-9000L, 0x1p-9000L), kThreadCW,
     2094, false, 0, 0},
};

TEST_F(ComplexExtended, SpecialOperands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(c.cw, K(c.kernel), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, c.cw);
        if (c.message) {
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u) << o.depth;
            EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
            EXPECT_EQ(SignalRecorder::tokens[0].severity(), 2);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty()) << SignalRecorder::tokens[0].value2;
        }
        EXPECT_EQ(o.depth, 2);   // the condition resumes the caller with both parts
        if (c.check) {
            const long double want[2] = {c.re, c.im};
            for (int k = 0; k < 2; ++k) {
                EXPECT_TRUE(o.values[k] == want[k] && std::signbit(o.values[k]) == std::signbit(want[k]))
                    << k << ": " << hex(o.values[k]);
            }
        }
    }
}

// Every combination of invalid parts gives its own token (ZAR2076 to ZAR2090), whatever the
// finite other parts are, for both kernels. (An infinite b or d is found before a and c are
// classified: the table above.)
TEST_F(ComplexExtended, InvalidPartsTokens) {
    // 8a + 4b + 2c + d -> message
    const int message[16] = {0, 2079, 2077, 2081, 2078, 2083, 2085, 2086, 2076, 2084, 2082, 2087, 2080, 2088, 2089, 2090};
    const Slot invalid[3] = {kNaN, kSNaN, kUnnormal};
    const Slot valid[3] = {kOne, kTwo, kZero};
    for (void (*kernel)() : {MLT, DVD}) {
        for (int code = 1; code < 16; ++code) {
            for (int v = 0; v < 3; ++v) {
                Slot s[4];
                for (int k = 0; k < 4; ++k)
                    s[k] = (code >> (3 - k)) & 1 ? invalid[(k + v) % 3] : valid[(k + v) % 3];
                SignalRecorder::tokens.clear();
                const Args a = four(s[0], s[1], s[2], s[3]);
                Outcome o = call_kernel(kThreadCW, K(kernel), a.bytes, a.size);
                EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{message[code]})
                    << (kernel == MLT ? "MLT" : "DVD") << " code " << code << " variant " << v;
                EXPECT_EQ(o.depth, 2);
                EXPECT_EQ(o.control_after, kThreadCW);
            }
        }
    }
}

TEST_F(ComplexExtended, EntriesAndServices) {
    // Register form: a on top, then b, c, d; the real part on top on return.
    Outcome o = call_register_form(kThreadCW, K(_ZARTRMLT), {1.0L, 2.0L, 3.0L, 4.0L}, 64);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], -5.0L);
    EXPECT_EQ(o.values[1], 10.0L);
    o = call_register_form(kThreadCW, K(_ZARTRDVD), {-5.0L, 10.0L, 3.0L, 4.0L}, 64);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 1.0L);
    EXPECT_EQ(o.values[1], 2.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    struct Svc {
        void (*service)(const MathComplexQ*, const MathComplexQ*, ConditionToken*, MathComplexQ*);
        long double x[2], y[2], want[2];
        int message;
    } svcs[] = {
        {ZARSRMLT, {1, 2}, {3, 4}, {-5, 10}, 0},
        {ZARSRMLT, {kInf, 1}, {3, 4}, {42, 42}, 2047},
        {ZARSRDVD, {-5, 10}, {3, 4}, {1, 2}, 0},
        {ZARSRDVD, {1, 0}, {0, 0}, {42, 42}, 2067},
    };
    for (const Svc& s : svcs) {
        MathComplexQ x{}, y{}, r{};
        x.re.value = s.x[0];
        x.im.value = s.x[1];
        y.re.value = s.y[0];
        y.im.value = s.y[1];
        r.re.value = r.im.value = 42;
        ConditionToken fc{};
        load_control_word(kThreadCW);
        s.service(&x, &y, &fc, &r);
        const uint16_t cw = control_word();
        load_control_word(kLibraryCW);
        EXPECT_EQ(cw, kThreadCW);
        if (s.message) {
            EXPECT_EQ(fc.value2, s.message);
        } else {
            EXPECT_TRUE(fc.is_success());
        }
        EXPECT_EQ(r.re.value, s.want[0]);
        EXPECT_EQ(r.im.value, s.want[1]);
    }
}

}  // namespace
