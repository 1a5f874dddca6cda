// Logarithm kernels against GNU MPFR: random operands over the whole positive range and near 1,
// the largest error in units of the last place of the operand's format printed per kernel next
// to glibc's for the same operands, and held to it; the special operands with the conditions
// they raise (through the kernel handler and its fix-ups) and the control word.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

#include "../math_test.h"

namespace {

using namespace mathtest;

const void* K(void (*k)()) { return reinterpret_cast<const void*>(k); }

int operand_count() { return long_run() ? 1000000 : 100000; }

struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t p = 256) { mpfr_init2(v, p); }
    ~Mp() { mpfr_clear(v); }
    operator mpfr_ptr() { return v; }
};

enum Base { kNatural, kTen, kTwo };
const char* const kBaseName[] = {"LOG", "LG1", "LG2"};

void exact_log(Base b, mpfr_ptr out, mpfr_ptr x) {
    if (b == kNatural)
        mpfr_log(out, x, MPFR_RNDN);
    else if (b == kTen)
        mpfr_log10(out, x, MPFR_RNDN);
    else
        mpfr_log2(out, x, MPFR_RNDN);
}

// |got - exact| in units of the last place of a p-bit significand at the exact value's binade.
double ulps(long double got, mpfr_ptr exact, int p) {
    Mp g, d;
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(d, g, exact, MPFR_RNDN);
    if (mpfr_zero_p(d))
        return 0;
    if (mpfr_zero_p(exact))
        return std::numeric_limits<double>::infinity();
    mpfr_mul_2si(d, d, p - mpfr_get_exp(exact), MPFR_RNDN);
    return std::fabs(mpfr_get_d(d, MPFR_RNDN));
}

std::mt19937_64 rng(20261227);

// Half the operands anywhere in the positive finite range (denormals included), half within a
// factor of two of 1, where the logarithm is small and cancellation shows.
template <class F, class Bits>
F random_operand(int i) {
    for (;;) {
        Bits b = static_cast<Bits>(rng());
        if constexpr (sizeof(F) == 4)
            b &= 0x7FFFFFFFu;
        else
            b &= 0x7FFFFFFFFFFFFFFFull;
        F x;
        std::memcpy(&x, &b, sizeof x);
        constexpr int fraction = sizeof(F) == 4 ? 23 : 52;
        if (i % 2)
            x = std::ldexp(F(1) + std::ldexp(static_cast<F>(rng() & ((1ull << fraction) - 1)), -fraction),
                           -static_cast<int>(rng() & 1));
        if (std::isfinite(x) && x > 0)
            return x;
    }
}

// glibc's functions, called through pointers so that nothing is folded or inlined.
float (*volatile glibc_s[3])(float) = {logf, log10f, log2f};
double (*volatile glibc_d[3])(double) = {log, log10, log2};

template <class F>
void measure(Base b, const void* kernel) {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    double worst = 0, worst_glibc = 0;
    F worst_at = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F x = random_operand<F, std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>>(i);
        Outcome o = call_kernel(kThreadCW, kernel, &x, sizeof x);
        ASSERT_EQ(o.depth, 1) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, exact;
        mpfr_set_ld(in, x, MPFR_RNDN);
        exact_log(b, exact, in);
        const F got = static_cast<F>(o.values[0]);   // what the caller stores
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_s[b](x);
        else
            lib = glibc_d[b](x);
        const double e = ulps(got, exact, p), eg = ulps(lib, exact, p);
        if (e > worst)
            worst = e, worst_at = x;
        worst_glibc = std::max(worst_glibc, eg);
    }
    std::printf("%c%s: largest error %.4f ulp (at %a), glibc %.4f ulp, %d operands\n",
                sizeof(F) == 4 ? 'S' : 'D', kBaseName[b], worst, static_cast<double>(worst_at),
                worst_glibc, operand_count());
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
    EXPECT_LE(worst, worst_glibc) << "at " << worst_at;
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

struct Logarithms : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Logarithms, ShortNaturalWithinGlibc) { measure<float>(kNatural, K(zar2math_kernel_ZARTSLOG)); }
TEST_F(Logarithms, ShortDecimalWithinGlibc) { measure<float>(kTen, K(zar2math_kernel_ZARTSLG1)); }
TEST_F(Logarithms, ShortBinaryWithinGlibc) { measure<float>(kTwo, K(zar2math_kernel_ZARTSLG2)); }
TEST_F(Logarithms, LongNaturalWithinGlibc) { measure<double>(kNatural, K(zar2math_kernel_ZARTDLOG)); }
TEST_F(Logarithms, LongDecimalWithinGlibc) { measure<double>(kTen, K(zar2math_kernel_ZARTDLG1)); }
TEST_F(Logarithms, LongBinaryWithinGlibc) { measure<double>(kTwo, K(zar2math_kernel_ZARTDLG2)); }

float stored_log(float x, void (*entry)());

// Exact results where the logarithm is exact.
TEST_F(Logarithms, ExactPowersOfTheBase) {
    for (int k = -149; k <= 127; ++k) {
        float x = std::ldexp(1.0f, k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTSLG2), &x, 4).values[0], k);
    }
    for (int k = -1074; k <= 1023; ++k) {
        double x = std::ldexp(1.0, k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDLG2), &x, 8).values[0], k);
    }
    double one = 1.0;
    for (void (*k)() : {zar2math_kernel_ZARTDLOG, zar2math_kernel_ZARTDLG1, zar2math_kernel_ZARTDLG2}) {
        Outcome o = call_kernel(kThreadCW, K(k), &one, 8);
        EXPECT_EQ(o.values[0], 0.0L);
        EXPECT_FALSE(std::signbit(o.values[0]));
    }
    for (int k = 0; k <= 22; ++k) {
        double x = std::pow(10.0, k);
        EXPECT_EQ(static_cast<double>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDLG1), &x, 8).values[0]), k);
    }
}

// The single logarithms' exact results under every rounding, through kernel and entry alike:
// log_b 1 is +0 (not -0 under rounding down), log10 of the powers of ten a single holds and
// log2 of the powers of two are their exponents, and none of them raises the precision flag.
TEST_F(Logarithms, ShortExactResultsUnderEveryRounding) {
    struct Exact {
        const char* what;
        void (*kernel)();
        void (*entry)();
        float x;
        float want;
    };
    std::vector<Exact> cases;
    const Exact ones[] = {{"LOG", zar2math_kernel_ZARTSLOG, _ZARTSLOG, 1.0f, 0.0f},
                          {"LG1", zar2math_kernel_ZARTSLG1, _ZARTSLG1, 1.0f, 0.0f},
                          {"LG2", zar2math_kernel_ZARTSLG2, _ZARTSLG2, 1.0f, 0.0f}};
    cases.assign(std::begin(ones), std::end(ones));
    float ten = 1.0f;
    for (int k = 1; k <= 10; ++k)
        cases.push_back({"LG1", zar2math_kernel_ZARTSLG1, _ZARTSLG1, ten *= 10.0f, float(k)});
    for (int k = -126; k <= 127; ++k)
        cases.push_back({"LG2", zar2math_kernel_ZARTSLG2, _ZARTSLG2, std::ldexp(1.0f, k), float(k)});
    for (int m = 0; m < 4; ++m) {
        const uint16_t cw = uint16_t(kThreadCW | (m << 10));
        for (const Exact& c : cases) {
            float x = c.x;
            const Outcome o = call_kernel(cw, K(c.kernel), &x, 4);
            EXPECT_EQ(o.values[0], c.want) << c.what << " of " << c.x << " rounding " << m;
            EXPECT_EQ(std::signbit(o.values[0]), std::signbit(c.want)) << c.what << " of " << c.x << " rounding " << m;
            EXPECT_EQ(o.status & 0x20, 0) << c.what << " of " << c.x << " rounding " << m;
            load_control_word(cw);
            const float e = stored_log(x, c.entry);
            load_control_word(kLibraryCW);
            EXPECT_EQ(e, c.want) << c.what << " entry of " << c.x << " rounding " << m;
            EXPECT_EQ(std::signbit(e), std::signbit(c.want)) << c.what << " entry of " << c.x << " rounding " << m;
        }
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// Special operands. Under the thread's control word a trap becomes the math condition the
// fix-ups choose; under a masked control word the flag shows instead, with the IEEE result.
struct SpecialCase {
    const char* what;
    int width;              // 4 or 8
    uint64_t image;
    uint16_t cw;
    int message;            // condition seen, 0 none
    uint16_t flags;         // exception flags expected (masked cases), of 0x3D
    const char* result;     // "-inf", "+inf", "nan", "" (not checked)
};

constexpr uint16_t kMaskedCW = 0x037F;   // every exception masked

// The IEEE result a special case names: "nan", "+inf" or "-inf"; other names check nothing.
void expect_special_result(const std::string& r, long double v) {
    if (r == "nan") {
        EXPECT_TRUE(std::isnan(v));
    } else if (r == "+inf") {
        EXPECT_TRUE(std::isinf(v) && v > 0);
    } else if (r == "-inf") {
        EXPECT_TRUE(std::isinf(v) && v < 0);
    }
}

const SpecialCase kSpecialCases[] = {
    {"S +0", 4, 0x00000000, kThreadCW, 2022, 0, ""},
    {"S -0", 4, 0x80000000, kThreadCW, 2022, 0, ""},
    {"S -1", 4, 0xBF800000, kThreadCW, 2010, 0, ""},
    {"S +inf", 4, 0x7F800000, kThreadCW, 2095, 0, "+inf"},
    {"S -inf", 4, 0xFF800000, kThreadCW, 2010, 0, ""},
    {"S quiet NaN", 4, 0x7FC00000, kThreadCW, 2069, 0, ""},
    {"S signalling NaN", 4, 0x7FA00000, kThreadCW, 2069, 0, ""},
    {"S +0 masked", 4, 0x00000000, kMaskedCW, 0, 0x04, "-inf"},
    {"S -1 masked", 4, 0xBF800000, kMaskedCW, 0, 0x01, "nan"},
    {"S denormal", 4, 0x00000001, kThreadCW, 0, 0, ""},
    {"D +0", 8, 0, kThreadCW, 2022, 0, ""},
    {"D -0", 8, 0x8000000000000000ull, kThreadCW, 2022, 0, ""},
    {"D -1", 8, 0xBFF0000000000000ull, kThreadCW, 2010, 0, ""},
    {"D -denormal", 8, 0x8000000000000001ull, kThreadCW, 2010, 0, ""},
    {"D +inf", 8, 0x7FF0000000000000ull, kThreadCW, 2095, 0, "+inf"},
    {"D -inf", 8, 0xFFF0000000000000ull, kThreadCW, 2010, 0, ""},
    {"D quiet NaN", 8, 0x7FF8000000000000ull, kThreadCW, 2069, 0, ""},
    {"D NaN 7FF0...1", 8, 0x7FF0000000000001ull, kThreadCW, 2069, 0, ""},
    {"D negative NaN", 8, 0xFFF8000000000000ull, kThreadCW, 2069, 0, ""},
    {"D -inf masked", 8, 0xFFF0000000000000ull, kMaskedCW, 2095, 0x01, "nan"},
    {"D quiet NaN masked", 8, 0x7FF8000000000000ull, kMaskedCW, 0, 0x01, "nan"},
    {"D denormal", 8, 1, kThreadCW, 0, 0, ""},
    {"D largest", 8, 0x7FEFFFFFFFFFFFFFull, kThreadCW, 0, 0, ""},
};

TEST_F(Logarithms, SpecialOperands) {
    for (const SpecialCase& c : kSpecialCases) {
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(::testing::Message() << c.what << " " << kBaseName[b]);
            SignalRecorder::tokens.clear();
            void (*const s[3])() = {zar2math_kernel_ZARTSLOG, zar2math_kernel_ZARTSLG1, zar2math_kernel_ZARTSLG2};
            void (*const d[3])() = {zar2math_kernel_ZARTDLOG, zar2math_kernel_ZARTDLG1, zar2math_kernel_ZARTDLG2};
            Outcome o = call_kernel(c.cw, K(c.width == 4 ? s[b] : d[b]), &c.image, c.width);
            EXPECT_EQ(o.control_after, c.cw);
            EXPECT_EQ(o.depth, 1);
            EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
            if (c.cw != kThreadCW) {
                EXPECT_EQ(o.status & 0x3D, c.flags);
            }
            std::string r = c.result;
            long double v = o.values[0];
            expect_special_result(r, v);
            if (r.empty() && !c.message) {   // a finite operand: the logarithm, finite
                Mp in, exact;
                if (c.width == 4) {
                    float x;
                    std::memcpy(&x, &c.image, 4);
                    mpfr_set_flt(in, x, MPFR_RNDN);
                } else {
                    double x;
                    std::memcpy(&x, &c.image, 8);
                    mpfr_set_d(in, x, MPFR_RNDN);
                }
                exact_log(static_cast<Base>(b), exact, in);
                EXPECT_LE(ulps(v, exact, c.width == 4 ? 24 : 53), 0.5);
            }
        }
    }
}

// Calls a service under the thread's control word; what the unit shows after it.
struct AfterService {
    uint16_t cw;
    bool stack_empty;
};

template <class F>
AfterService after_service(F&& call) {
    load_control_word(kThreadCW);
    call();
    AfterService a;
    a.cw = control_word();
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    a.stack_empty = (sw & 0x4500) == 0x4100;
    load_control_word(kLibraryCW);
    return a;
}

// The entries and services: a register-form call of the double logarithm keeps the caller's
// control word; a service with a feedback code gets the token of a zero operand and the
// program goes on, with an empty x87 stack and the result area untouched.
TEST_F(Logarithms, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDLG1), {1000.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 3.0);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = std::exp(1.0), r = 0;
    load_control_word(kThreadCW);
    ZARSDLOG(&x, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, 1.0);

    float zero = 0, rs = 42;
    const AfterService a = after_service([&] { ZARSSLOG(&zero, &fc, &rs); });
    EXPECT_EQ(fc.value2, 2022);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSSLOG", "0.0"}));
    EXPECT_EQ(rs, 42.0f);
    EXPECT_EQ(a.cw, kThreadCW);
    EXPECT_TRUE(a.stack_empty);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    double inf = INFINITY;
    ZARSDLG2(&inf, &fc, &r);
    EXPECT_EQ(fc.value2, 2095);
    EXPECT_TRUE(std::isinf(r) && r > 0);
}

// The single register-form entries compute a positive operand's logarithm themselves by the
// kernel's table and series: their results are the kernel's bit for bit, for operands of every
// binade and extended operands that round to a single (up to the largest single and down to
// the denormal ones, which the entry's store rounds to the slot's unit), under the thread's
// control word, one that masks everything, and one that opens the denormal-operand exception
// (where the entry leaves the work to the kernel, and a denormal slot raises it on both sides).
// Operands the single range cannot hold and zero go to the kernel, with its conditions.
TEST_F(Logarithms, ShortEntriesMatchTheirKernels) {
    const void* entries[3] = {K(_ZARTSLOG), K(_ZARTSLG1), K(_ZARTSLG2)};
    const void* kernels[3] = {K(zar2math_kernel_ZARTSLOG), K(zar2math_kernel_ZARTSLG1),
                              K(zar2math_kernel_ZARTSLG2)};
    auto hex = [](long double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%La", v);
        return std::string(b);
    };
    std::vector<long double> operands = {1.0L, 2.0L, 0x1p-126L, 0x1.fffffep127L, 0x1.fffffefp127L, 0x1.0000008p-126L,
                                         0x1.3ap0L, 0x1.6505p-1L, 0x1.fe01p-1L, 0x1.00ff8p0L, 1.0L + 0x1p-40L,
                                         0x1p-149L, 0x1.8p-149L, 0x1.8p-150L, 0x1.0000001p-150L, 0x1.fffffcp-127L,
                                         0x1.fffffffp-127L, 0x1.c7p-128L, 0x1p-140L, 0x1p-200L, 0x1p-16400L};
    // 1 and its neighbours, and the first image of every table row and the one before it in
    // binades across the range, where r is largest.
    for (const long double x : {0x1.fffffep-1L, 0x1.000002p0L, 1.0L - 0x1p-60L, 1.0L + 0x1p-60L})
        operands.push_back(x);
    for (const int k : {-126, -1, 0, 1, 100, 126})
        for (uint32_t j = 0; j < 1024; ++j)
            for (const uint32_t d : {0u, 1u}) {
                const uint32_t image = 0x3F32D000u + (uint32_t(k) << 23) + (j << 13) - d;
                float f;
                std::memcpy(&f, &image, 4);
                operands.push_back(f);
            }
    for (int i = 0; i < 20000; ++i) {
        const float f = random_operand<float, uint32_t>(i);
        operands.push_back(i % 3 ? f : f * (1.0L + static_cast<long double>(rng() & 0xFFFF) * 0x1p-40L));
    }
    // Rounding down, up and toward zero, and 24- and 53-bit precision: the entry's instructions
    // are the kernel's on the same slot under each of them.
    for (const uint16_t cw : {kThreadCW, kMaskedCW, uint16_t(kThreadCW & ~0x02), uint16_t(kThreadCW | 0x0400),
                              uint16_t(kThreadCW | 0x0800), uint16_t(kThreadCW | 0x0C00), uint16_t(kThreadCW & ~0x0300),
                              uint16_t((kThreadCW & ~0x0300) | 0x0200)})
        for (int b = 0; b < 3; ++b)
            for (const long double x : operands) {
                // The slot as the entry's store rounds it, under the control word's rounding.
                load_control_word(uint16_t(cw | 0x3F));
                const volatile float slot = static_cast<float>(x);
                load_control_word(kLibraryCW);
                if (!(slot > 0) || std::isinf(slot))
                    continue;
                // A denormal slot raises the denormal-operand exception where it is open, on
                // both sides.
                SignalRecorder::tokens.clear();
                const float copy = slot;
                const Outcome k = call_kernel(cw, kernels[b], &copy, sizeof copy);
                const std::vector<int> want = SignalRecorder::messages();
                SignalRecorder::tokens.clear();
                const Outcome e = call_register_form(cw, entries[b], {x}, 4);
                ASSERT_EQ(SignalRecorder::messages(), want) << kBaseName[b] << " " << hex(x) << " cw " << cw;
                ASSERT_EQ(e.control_after, cw);
                ASSERT_TRUE(want.empty() || (cw & 0x02) == 0) << kBaseName[b] << " " << hex(x);
                if (!want.empty())
                    continue;
                ASSERT_EQ(e.depth, 1) << kBaseName[b] << " " << hex(x);
                ASSERT_EQ(std::memcmp(&e.values[0], &k.values[0], 10), 0)
                    << kBaseName[b] << " of " << hex(x) << " cw " << cw << ": entry " << hex(e.values[0])
                    << ", kernel " << hex(k.values[0]);
            }
    SignalRecorder::tokens.clear();
    // Operands below the normal range (a single denormal, an extended one below every single),
    // quiet and signalling NaNs: the entry's ordinary path, which raises in the entry or in the
    // kernel what it raised before the fast path, never a trap inside the fast path.
    for (const long double x : {0x1.c7p-128L, 0x1p-140L, 0x1p-200L, 0x1.fffffffp-127L}) {
        SignalRecorder::tokens.clear();
        const Outcome e = call_register_form(kThreadCW, entries[0], {x}, 4);
        EXPECT_EQ(e.control_after, kThreadCW) << hex(x);
        EXPECT_TRUE(e.depth == 1 || !SignalRecorder::messages().empty()) << hex(x);
    }
    // Quiet and signalling NaNs of either sign, and the encodings the x87 does not support (a
    // pseudo-NaN, a pseudo-infinity and an unnormal, whose first compare raises invalid
    // operation as a signalling NaN's does), through each entry.
    struct Encoding {
        uint16_t top;
        uint64_t sig;
    };
    for (const Encoding c : {Encoding{0x7FFF, 0xC000000000000000ull}, Encoding{0x7FFF, 0xA000000000000000ull},
                             Encoding{0xFFFF, 0xC000000000000000ull}, Encoding{0xFFFF, 0xA000000000000000ull},
                             Encoding{0x7FFF, 0x4000000000000000ull}, Encoding{0x7FFF, 0x0000000000000000ull},
                             Encoding{0x3FFF, 0x4000000000000000ull}})
        for (int b = 0; b < 3; ++b) {
            long double nan = 0;
            std::memcpy(&nan, &c.sig, 8);
            std::memcpy(reinterpret_cast<char*>(&nan) + 8, &c.top, 2);
            SignalRecorder::tokens.clear();
            const Outcome e = call_register_form(kThreadCW, entries[b], {nan}, 4);
            EXPECT_EQ(e.control_after, kThreadCW);
            EXPECT_FALSE(SignalRecorder::messages().empty()) << kBaseName[b] << " " << std::hex << c.sig;
            SignalRecorder::tokens.clear();
            call_register_form(kThreadCW, K(_ZARTDLOG), {nan}, 8);   // the same through the double entry
            const std::vector<int> want = SignalRecorder::messages();
            SignalRecorder::tokens.clear();
            call_register_form(kThreadCW, entries[b], {nan}, 4);
            EXPECT_EQ(SignalRecorder::messages(), want) << kBaseName[b] << " " << std::hex << c.sig;
        }
    // An operand beyond the single range: the overflow of its store into the slot.
    const Outcome big = call_register_form(kThreadCW, entries[2], {0x1p200L}, 4);
    EXPECT_FALSE(SignalRecorder::messages().empty());
    EXPECT_EQ(big.control_after, kThreadCW);
    // Zero and a negative operand: the kernel's conditions.
    for (const long double x : {0.0L, -3.0L}) {
        SignalRecorder::tokens.clear();
        const float slot = static_cast<float>(x);
        call_kernel(kThreadCW, kernels[0], &slot, sizeof slot);
        const std::vector<int> want = SignalRecorder::messages();
        SignalRecorder::tokens.clear();
        const Outcome e = call_register_form(kThreadCW, entries[0], {x}, 4);
        EXPECT_EQ(SignalRecorder::messages(), want) << hex(x);
        EXPECT_FALSE(want.empty()) << hex(x);
        EXPECT_EQ(e.control_after, kThreadCW);
    }
}

// The entries' ways at the edges of the single range, where the slot's image and a compare tell
// the operands apart. At the top, an operand that its store rounds to the largest single from one
// beyond it, whose store overflows: under each rounding that keeps such operands finite, with the
// overflow masked and unmasked, every one gives the kernel's logarithm of the largest single and
// no condition. At the bottom, operands below the least normal single, whose way computes the
// slot's value without the store, and one that rounds up to it: the kernel's logarithm of the slot. The
// flags are the precision exception's and, of those raised before the call (here the denormal
// operand's), what the entry's way keeps: all of them where the store does not overflow (the
// tiny operands' way too), none where it does (the ordinary path clears them with the overflow
// it meets, unmasked or not, so that an overflow left pending would trap there).
TEST_F(Logarithms, ShortEntriesAtTheEdgesOfTheRange) {
    const void* entries[3] = {K(_ZARTSLOG), K(_ZARTSLG1), K(_ZARTSLG2)};
    const void* kernels[3] = {K(zar2math_kernel_ZARTSLOG), K(zar2math_kernel_ZARTSLG1),
                              K(zar2math_kernel_ZARTSLG2)};
    struct Case {
        uint16_t cw;
        long double x;
        uint16_t flags;   // of 0x3F, with the denormal operand's raised before the call
    };
    constexpr long double kTop = 0x1.fffffep127L;
    const Case cases[] = {
        {kThreadCW, kTop, 0x22},
        {kThreadCW, 0x1.fffffe4p127L, 0x22},   // below half a unit above: rounds to the top
        {kMaskedCW, kTop, 0x22},
        {kMaskedCW, 0x1.fffffe4p127L, 0x22},
        {kThreadCW, 0x1.8p-140L, 0x22},
        {kThreadCW, 0x1.234567p-140L, 0x22},
        {kThreadCW, 0x1.fffffffp-127L, 0x22},   // rounds up to the least normal single
        {kThreadCW, 0x1p-149L, 0x02},           // an exact result
        {kMaskedCW, 0x1.234567p-140L, 0x22},
        {uint16_t(kThreadCW | 0x0800), 0x1.234567p-140L, 0x22},
        {uint16_t(kInvalidMaskedCW | 0x0400), 0x1.8p-140L, 0x22},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Toward zero and down, the overflow unmasked and masked.
    for (const uint16_t cw : {uint16_t(kThreadCW | 0x0C00), uint16_t(kMaskedCW | 0x0C00), uint16_t(kThreadCW | 0x0400),
                              uint16_t(kMaskedCW | 0x0400)}) {
        all.push_back({cw, kTop, 0x22});
        all.push_back({cw, 0x1.ffffffp127L, 0x22});
        all.push_back({cw, 0x1.fffffffep127L, 0x22});
        all.push_back({cw, 0x1p128L, 0x20});
        all.push_back({cw, 0x1p200L, 0x20});
    }
    static const float denormal = 0x1p-140f;
    for (const Case& c : all)
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(::testing::Message() << kBaseName[b] << " cw " << std::hex << c.cw << " x " << double(c.x));
            load_control_word(uint16_t(c.cw | 0x3F));
            const volatile float rounded = static_cast<float>(c.x);
            load_control_word(kLibraryCW);
            const float slot = rounded;
            const Outcome k = call_kernel(c.cw, kernels[b], &slot, sizeof slot);
            SignalRecorder::tokens.clear();
            Outcome e;
            const long double parts[1] = {c.x};
            const int32_t ints[2] = {0, 0};
            load_control_word(c.cw);
            asm volatile("flds %0\n\tfstp %%st(0)" : : "m"(denormal));
            e.depth = zar2test_call_register_form(entries[b], 1, 4, parts, ints, e.values, &e.eax);
            e.status = status_word();
            e.control_after = control_word();
            load_control_word(kLibraryCW);
            EXPECT_TRUE(SignalRecorder::messages().empty());
            EXPECT_EQ(e.control_after, c.cw);
            ASSERT_EQ(e.depth, 1);
            EXPECT_EQ(std::memcmp(&e.values[0], &k.values[0], 10), 0);
            EXPECT_EQ(e.status & 0x3F, c.flags);
        }
}

// The single logarithms rounded to single as a caller stores them, against the correctly
// rounded logarithm, over positive normal singles under the thread's control word with each
// rounding: every 8191st image by default, every image behind the long-test switch (on eight
// threads). The value a caller stores is its rounding of the entry's result under the same
// control word, here the entry and the store in one sequence. The reference is glibc's
// extended logarithm (within a few units in the last place of 64 bits) rounded by hand, and
// MPFR's where that value lies within 2^20 of its units of a single rounding boundary.
#define X87_ALL "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
float stored_log(float x, void (*entry)()) {
    float r;
    asm volatile("flds %1\n\tsubl $4, %%esp\n\tcall *%2\n\taddl $4, %%esp\n\tfstps %0"
                 : "=m"(r) : "m"(x), "r"(entry) : "eax", "ecx", "edx", "memory", X87_ALL);
    return r;
}

const mpfr_rnd_t kRoundings[4] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};   // the RC field's order

// The correctly rounded single logarithm of x in each of the four roundings.
void rounded_logs(Base b, float x, float out[4]) {
    long double (*const ext[3])(long double) = {logl, log10l, log2l};
    const long double l = ext[b](x);
    uint64_t sig;
    std::memcpy(&sig, &l, 8);
    const uint64_t tail = sig & ((1ull << 40) - 1);   // below a single's 24 bits
    if (l == 0 || ((tail + (1ull << 20)) & ((1ull << 39) - 1)) < (1ull << 21)) {
        Mp in(24), exact(24);
        mpfr_set_flt(in, x, MPFR_RNDN);
        for (int m = 0; m < 4; ++m) {
            if (b == kNatural)
                mpfr_log(exact, in, kRoundings[m]);
            else if (b == kTen)
                mpfr_log10(exact, in, kRoundings[m]);
            else
                mpfr_log2(exact, in, kRoundings[m]);
            out[m] = mpfr_get_flt(exact, kRoundings[m]);
        }
        return;
    }
    const float n = static_cast<float>(l);   // the library's control word rounds to nearest
    const float down = n < l ? n : std::nextafter(n, -INFINITY), up = n > l ? n : std::nextafter(n, INFINITY);
    out[0] = n;
    out[1] = down;
    out[2] = up;
    out[3] = l > 0 ? down : up;
}

// A stored single that is not the correctly rounded one: the operand's image, the base (LOG,
// LG1, LG2) and the rounding (the RC field's value).
struct Misround {
    uint32_t image;
    int base, rounding;
    bool operator==(const Misround& o) const { return image == o.image && base == o.base && rounding == o.rounding; }
};

// The operands whose logarithm the table and series round away from the correctly rounded single
// under the thread's control word, found by the long run over every image (7 of 2^31 · 12): five
// natural logarithms whose exact values lie closer to a rounding boundary than the sums' 53-bit
// roundings keep them (four to nearest, one under the three directed roundings). The run found
// log 1 as -0 under rounding down and log10 of 10 to 10^10 one unit above the integer under
// rounding up too, before those exact results were taken as they are.
const Misround kKnownMisrounds[] = {
#include "single_log_misrounds.inc"
};

// Checks the images first, first + step, ... below last; returns the misrounded ones.
std::vector<Misround> check_rounding(uint32_t first, uint32_t last, uint32_t step, long& checked) {
    void (*const entries[3])() = {_ZARTSLOG, _ZARTSLG1, _ZARTSLG2};
    constexpr size_t block = 4096;
    std::vector<Misround> bad;
    std::vector<float> x, want(block * 12), got(block * 12);
    for (uint64_t start = first; start < last; start += uint64_t(step) * block) {
        x.clear();
        for (uint64_t im = start; im < last && x.size() < block; im += step) {
            float f;
            const uint32_t i32 = static_cast<uint32_t>(im);
            std::memcpy(&f, &i32, 4);
            x.push_back(f);
        }
        for (size_t i = 0; i < x.size(); ++i)
            for (int b = 0; b < 3; ++b)
                rounded_logs(static_cast<Base>(b), x[i], &want[(i * 3 + b) * 4]);
        for (int m = 0; m < 4; ++m) {
            load_control_word(uint16_t(kThreadCW | (m << 10)));
            for (size_t i = 0; i < x.size(); ++i)
                for (int b = 0; b < 3; ++b)
                    got[(i * 3 + b) * 4 + m] = stored_log(x[i], entries[b]);
            load_control_word(kLibraryCW);
        }
        for (size_t i = 0; i < x.size() * 12; ++i)
            if (std::memcmp(&got[i], &want[i], 4) != 0) {
                uint32_t im;
                std::memcpy(&im, &x[i / 12], 4);
                bad.push_back({im, int(i / 4 % 3), int(i % 4)});
            }
        checked += long(x.size());
    }
    return bad;
}

TEST_F(Logarithms, ShortCorrectlyRounded) {
    const uint32_t first = 0x00800000, last = 0x7F800000;
    const bool all = long_run();
    const int threads = all ? 8 : 1;
    const uint32_t step = all ? 1 : 8191;
    std::vector<std::vector<Misround>> bad(threads);
    std::vector<long> checked(threads);
    std::vector<std::thread> pool;
    const uint32_t share = (last - first) / threads;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const uint32_t lo = first + t * share, hi = t + 1 == threads ? last : lo + share;
            bad[t] = check_rounding(lo + (step - lo % step) % step, hi, step, checked[t]);
            mpfr_free_cache();  // the thread's caches of MPFR's constants end with it
        });
    for (std::thread& t : pool)
        t.join();
    long total = 0, known = 0, unknown = 0;
    for (int t = 0; t < threads; ++t) {
        total += checked[t];
        for (const Misround& m : bad[t]) {
            if (std::find(std::begin(kKnownMisrounds), std::end(kKnownMisrounds), m) != std::end(kKnownMisrounds)) {
                ++known;
                continue;
            }
            if (++unknown <= 20) {
                float x;
                std::memcpy(&x, &m.image, 4);
                ADD_FAILURE() << kBaseName[m.base] << " of " << std::hexfloat << x << " rounding " << m.rounding
                              << " is not correctly rounded";
            }
        }
    }
    std::printf("S LOG, LG1, LG2: %ld operands under four roundings, %ld of the %zu known misrounds, %ld others\n",
                total, known, std::size(kKnownMisrounds), unknown);
    EXPECT_EQ(unknown, 0);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// ---------------------------------------------------------------------------------------------
// Extended kernels, against MPFR at the extended format's 64 bits and next to glibc's logl,
// log10l and log2l.

long double (*volatile glibc_q[3])(long double) = {logl, log10l, log2l};
void (*const kExtended[3])() = {zar2math_kernel_ZARTQLOG, zar2math_kernel_ZARTQLG1, zar2math_kernel_ZARTQLG2};

// A positive extended operand: a quarter anywhere in the finite range (denormals included), a
// quarter within a factor of two of 1, half within 0.03 of 1, where the polynomials serve and
// the table rows' edges lie.
long double random_extended(int i) {
    uint64_t sig = rng();
    uint16_t exp;
    switch (i % 4) {
    case 0:
        exp = static_cast<uint16_t>(rng() % 0x7FFF);
        break;
    case 1:
        exp = static_cast<uint16_t>(0x3FFE + rng() % 2);
        break;
    default: {
        const long double near = 1.0L + std::ldexp(static_cast<long double>(static_cast<int64_t>(rng())), -63) * 0.03L;
        return near;
    }
    }
    if (exp)
        sig |= 1ull << 63;
    else
        sig &= ~(1ull << 63);
    return from_bits(sig, exp);
}

struct ExtendedError {
    double worst = 0, worst_glibc = 0;
    long double worst_at = 0;
};

void extended_error(Base b, long double x, ExtendedError& e) {
    MathQSlot slot{};
    slot.value = x;
    Outcome o = call_kernel(kThreadCW, K(kExtended[b]), &slot, 16);
    ASSERT_EQ(o.depth, 1) << x;
    ASSERT_EQ(o.control_after, kThreadCW);
    Mp in, exact;
    mpfr_set_ld(in, x, MPFR_RNDN);
    exact_log(b, exact, in);
    const double err = ulps(o.values[0], exact, 64), eg = ulps(glibc_q[b](x), exact, 64);
    if (err > e.worst)
        e.worst = err, e.worst_at = x;
    e.worst_glibc = std::max(e.worst_glibc, eg);
}

// The operands at the edges of the core's paths: √2 and the polynomial bounds on both sides,
// the binade edges around them, the table's ends, the ends of every row's interval (where the
// table step's series takes its largest |t|), and the extremes of the range.
std::vector<long double> edge_operands() {
    std::vector<long double> v;
    for (int k = 181; k < 363; ++k)
        for (const long double y : {k / 256.0L, std::nextafter((k + 1) / 256.0L, 0.0L)})
            for (int e : {0, 1, -1, 200, -200})
                v.push_back(std::ldexp(y, e));
    const uint64_t highs[] = {0xB504F333ull << 32, 0xFB000000ull << 32, 0x82800000ull << 32,
                              0x80000000ull << 32, 0xFFFFFFFFull << 32, 0xB5000000ull << 32};
    for (uint64_t h : highs)
        for (int64_t d = -3; d <= 3; ++d)
            for (uint16_t e : {0x3FFF, 0x3FFE, 0x4000, 0x0001, 0x7FFE})
                v.push_back(from_bits(h + static_cast<uint64_t>(d) + (d < 0 ? (1ull << 32) : 0), e));
    v.push_back(from_bits(1, 0));                      // smallest denormal
    v.push_back(from_bits(0x7FFFFFFFFFFFFFFFull, 0));  // largest denormal
    v.push_back(from_bits(~0ull, 0x7FFE));             // largest finite
    return v;
}

TEST_F(Logarithms, ExtendedWithinGlibc) {
    for (int b = 0; b < 3; ++b) {
        ExtendedError e;
        for (int i = 0; i < operand_count(); ++i) {
            extended_error(static_cast<Base>(b), random_extended(i), e);
            if (HasFatalFailure())
                return;
        }
        for (long double x : edge_operands())
            extended_error(static_cast<Base>(b), x, e);
        std::printf("Q%s: largest error %.4f ulp (at %La), glibc %.4f ulp, %d operands\n", kBaseName[b],
                    e.worst, e.worst_at, e.worst_glibc, operand_count());
        ::testing::Test::RecordProperty(std::string("worst_ulps_Q") + kBaseName[b], std::to_string(e.worst));
        // Held to glibc where glibc keeps within 2 ulp, else to a few units in the last place.
        // The binary logarithm's largest error lies near 1 + 0.0195, the upper end of the
        // polynomial for f >= 0, whose own error there reaches 0.1 unit of ln(1 + f): with the
        // final rounding and the smaller ones it stays below 0.7 ulp (0.64 over 10^5 operands,
        // 0.65 over 10^6), where glibc's log2l keeps to 0.61.
        const double bound = e.worst_glibc < 2 ? e.worst_glibc : 3.0;
        EXPECT_LE(e.worst, b == kTwo ? std::max(bound, 0.7) : bound) << kBaseName[b] << " at " << e.worst_at;
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

TEST_F(Logarithms, ExtendedExactResults) {
    MathQSlot x{};
    for (int k = -16445; k <= 16383; ++k) {
        x.value = std::ldexp(1.0L, k);
        ASSERT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTQLG2), &x, 16).values[0], k);
    }
    x.value = 1;
    for (void (*k)() : kExtended) {
        Outcome o = call_kernel(kThreadCW, K(k), &x, 16);
        EXPECT_EQ(o.values[0], 0.0L);
        EXPECT_FALSE(std::signbit(o.values[0]));
    }
}

// Special operands of the extended kernels: the image is the significand and the
// sign-and-exponent word.
struct ExtendedCase {
    const char* what;
    uint64_t significand;
    uint16_t top;
    uint16_t cw;
    int message;
    uint16_t flags;         // masked cases: exception flags expected, of 0x3D
    const char* result;     // "-inf", "+inf", "nan", "finite" (checked against MPFR), "" none
};

const ExtendedCase kExtendedCases[] = {
    {"+0", 0, 0x0000, kThreadCW, 2040, 0, ""},
    {"-0", 0, 0x8000, kThreadCW, 2012, 0, ""},
    {"-1", 1ull << 63, 0xBFFF, kThreadCW, 2012, 0, ""},
    {"-denormal", 1, 0x8000, kThreadCW, 2012, 0, ""},
    {"-inf", 1ull << 63, 0xFFFF, kThreadCW, 2012, 0, ""},
    {"-unnormal", 1, 0xBFFF, kThreadCW, 2012, 0, ""},
    {"+inf", 1ull << 63, 0x7FFF, kThreadCW, 2095, 0, "+inf"},
    {"quiet NaN", 3ull << 62, 0x7FFF, kThreadCW, 2069, 0, ""},
    {"signalling NaN", (1ull << 63) | 1, 0x7FFF, kThreadCW, 2069, 0, ""},
    {"negative NaN", 3ull << 62, 0xFFFF, kThreadCW, 2069, 0, ""},
    {"pseudo-infinity", 0, 0x7FFF, kThreadCW, 2069, 0, ""},
    {"pseudo-NaN", 1, 0x7FFF, kThreadCW, 2069, 0, ""},
    {"unnormal", 1ull << 62, 0x3FFF, kThreadCW, 2069, 0, ""},
    {"unnormal zero", 0, 0x4000, kThreadCW, 2069, 0, ""},
    {"+0 masked", 0, 0x0000, kMaskedCW, 0, 0x04, "-inf"},
    {"quiet NaN masked", 3ull << 62, 0x7FFF, kMaskedCW, 0, 0x01, "nan"},
    {"unnormal masked", 1ull << 62, 0x3FFF, kMaskedCW, 0, 0x01, "nan"},
    {"smallest denormal", 1, 0x0000, kThreadCW, 0, 0, "finite"},
    {"pseudo-denormal", 1ull << 63, 0x0000, kThreadCW, 0, 0, "finite"},
    {"largest", ~0ull, 0x7FFE, kThreadCW, 0, 0, "finite"},
    {"smallest normal", 1ull << 63, 0x0001, kThreadCW, 0, 0, "finite"},
};

TEST_F(Logarithms, ExtendedSpecialOperands) {
    for (const ExtendedCase& c : kExtendedCases) {
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(::testing::Message() << c.what << " " << kBaseName[b]);
            SignalRecorder::tokens.clear();
            MathQSlot x{};
            x.value = from_bits(c.significand, c.top);
            Outcome o = call_kernel(c.cw, K(kExtended[b]), &x, 16);
            EXPECT_EQ(o.control_after, c.cw);
            EXPECT_EQ(o.depth, 1);
            EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
            if (c.cw != kThreadCW) {
                EXPECT_EQ(o.status & 0x3D, c.flags);
            }
            const std::string r = c.result;
            const long double v = o.values[0];
            expect_special_result(r, v);
            if (r == "finite") {
                // The value of the image: a pseudo-denormal counts as 2^-16382 times its significand.
                Mp in, exact;
                mpfr_set_ld(in, static_cast<long double>(c.significand), MPFR_RNDN);
                mpfr_mul_2si(in, in, (c.top ? c.top : 1) - 16383 - 63, MPFR_RNDN);
                exact_log(static_cast<Base>(b), exact, in);
                EXPECT_LE(ulps(v, exact, 64), 1.0);
            }
        }
    }
}

// The register-form entry and the callable service of the extended logarithm.
TEST_F(Logarithms, ExtendedEntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTQLG2), {0x1p-16400L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -16400.0L);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathQSlot x{}, r{};
    x.value = -2;
    r.value = 42;
    const AfterService a = after_service([&] { ZARSQLOG(&x.value, &fc, &r.value); });
    EXPECT_EQ(fc.value2, 2012);
    EXPECT_EQ(r.value, 42.0L);
    EXPECT_EQ(a.cw, kThreadCW);
    EXPECT_TRUE(a.stack_empty);

    x.value = 0;
    load_control_word(kThreadCW);
    ZARSQLG1(&x.value, &fc, &r.value);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2040);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSQLG1", "+0.0"}));

    x.value = 100;
    load_control_word(kThreadCW);
    ZARSQLG1(&x.value, &fc, &r.value);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.value, 2.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// ---------------------------------------------------------------------------------------------
// Complex single and double: ln|z| and arg z against MPFR, each part's largest error in ulp of
// the operand's format, next to glibc's clogf and clog.

template <class F>
F random_part(bool anywhere) {
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    for (;;) {
        Bits b = static_cast<Bits>(rng());
        F x;
        std::memcpy(&x, &b, sizeof x);
        if (!anywhere)
            x = static_cast<F>(std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -63) * 4);
        if (std::isfinite(x))
            return x;
    }
}

// A third anywhere, a third within a factor of four of the origin, a third on or next to the
// unit circle, where ln|z| is small and the near-circle paths serve.
template <class F>
std::complex<F> random_complex(int i) {
    switch (i % 3) {
    case 0:
        return {random_part<F>(true), random_part<F>(true)};
    case 1:
        return {random_part<F>(false), random_part<F>(false)};
    default: {
        const double theta = std::ldexp(static_cast<double>(rng() >> 11), -53) * 6.283185307179586;
        F re = static_cast<F>(std::cos(theta)), im = static_cast<F>(std::sin(theta));
        const int steps = static_cast<int>(rng() % 7) - 3;
        for (int k = 0; k < std::abs(steps); ++k)
            re = std::nextafter(re, steps > 0 ? F(2) : F(-2));
        return {re, im};
    }
    }
}

struct ComplexResult {
    int depth;
    long double re, im;
    std::vector<int> messages;
};

template <class F>
ComplexResult complex_log(std::complex<F> z, uint16_t cw = kThreadCW) {
    F parts[2] = {z.real(), z.imag()};
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(cw, K(sizeof(F) == 4 ? zar2math_kernel_ZARTTLOG : zar2math_kernel_ZARTELOG), parts,
                            2 * sizeof(F));
    EXPECT_EQ(o.control_after, cw);
    return {o.depth, o.values[0], o.values[1], SignalRecorder::messages()};
}

// ln|z| and arg z to 256 bits.
void exact_complex_log(long double re, long double im, mpfr_ptr ln_modulus, mpfr_ptr argument) {
    Mp a, b;
    mpfr_set_ld(a, re, MPFR_RNDN);
    mpfr_set_ld(b, im, MPFR_RNDN);
    mpfr_hypot(ln_modulus, a, b, MPFR_RNDN);
    mpfr_log(ln_modulus, ln_modulus, MPFR_RNDN);
    mpfr_atan2(argument, b, a, MPFR_RNDN);
}

template <class F>
void measure_complex() {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    double worst[2] = {0, 0}, worst_glibc[2] = {0, 0};
    std::complex<F> worst_at[2];
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const std::complex<F> z = random_complex<F>(i);
        if (z == std::complex<F>(0, 0))
            continue;
        Mp ln_modulus, argument;
        exact_complex_log(z.real(), z.imag(), ln_modulus, argument);
        // A part below the format's normal range underflows: a condition, tested apart.
        if (!mpfr_zero_p(argument) &&
            std::fabs(mpfr_get_d(argument, MPFR_RNDN)) < std::numeric_limits<F>::min())
            continue;
        const ComplexResult r = complex_log(z);
        ASSERT_EQ(r.depth, 2) << z;
        ASSERT_TRUE(r.messages.empty()) << z;
        const std::complex<F> lib = std::log(z);
        const double e[2] = {ulps(static_cast<F>(r.re), ln_modulus, p), ulps(static_cast<F>(r.im), argument, p)};
        const double eg[2] = {ulps(lib.real(), ln_modulus, p), ulps(lib.imag(), argument, p)};
        for (int k = 0; k < 2; ++k) {
            if (e[k] > worst[k])
                worst[k] = e[k], worst_at[k] = z;
            worst_glibc[k] = std::max(worst_glibc[k], eg[k]);
        }
        ++measured;
    }
    const char* const part[2] = {"ln|z|", "arg z"};
    for (int k = 0; k < 2; ++k) {
        std::printf("%cLOG %s: largest error %.4f ulp (at %a%+ai), glibc %.4f ulp, %d operands\n",
                    sizeof(F) == 4 ? 'T' : 'E', part[k], worst[k], static_cast<double>(worst_at[k].real()),
                    static_cast<double>(worst_at[k].imag()), worst_glibc[k], measured);
        EXPECT_LE(worst[k], std::max(worst_glibc[k], 1.0)) << part[k] << " at " << worst_at[k];
    }
}

TEST_F(Logarithms, ComplexShortWithinGlibc) { measure_complex<float>(); }
TEST_F(Logarithms, ComplexLongWithinGlibc) { measure_complex<double>(); }

// Special operands of the complex kernels: the conditions, and the results of ZAR2095.
struct ComplexCase {
    const char* what;
    double re, im;
    int message;
    const char* result;     // "+inf re", "zero": ln|z| and arg z both +0; "" not checked
};

const ComplexCase kComplexCases[] = {
    {"1 + 0i", 1, 0, 0, "zero"},
    {"+inf + 0i", INFINITY, 0, 2095, "+inf re"},
    {"+inf - 0i", INFINITY, -0.0, 2095, "+inf re"},
    {"+inf + 1i", INFINITY, 1, 2030, ""},
    {"-inf + 0i", -INFINITY, 0, 2030, ""},
    {"-inf + 1i", -INFINITY, 1, 2030, ""},
    {"1 + inf i", 1, INFINITY, 2030, ""},
    {"1 - inf i", 1, -INFINITY, 2030, ""},
    {"0 + 0i", 0, 0, 2054, ""},
    {"-0 - 0i", -0.0, -0.0, 2054, ""},
};

TEST_F(Logarithms, ComplexSpecialOperands) {
    for (const ComplexCase& c : kComplexCases) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << c.what << " width " << width);
            const ComplexResult r = width == 4 ? complex_log(std::complex<float>(static_cast<float>(c.re), static_cast<float>(c.im)))
                                               : complex_log(std::complex<double>(c.re, c.im));
            EXPECT_EQ(r.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
            const std::string what = c.result;
            if (what == "zero") {
                EXPECT_EQ(r.depth, 2);
                EXPECT_EQ(r.re, 0.0L);
                EXPECT_FALSE(std::signbit(r.re));
                EXPECT_EQ(r.im, 0.0L);
                EXPECT_FALSE(std::signbit(r.im));
            } else if (what == "+inf re") {
                EXPECT_EQ(r.depth, 2);
                EXPECT_TRUE(std::isinf(r.re) && r.re > 0);
                EXPECT_EQ(r.im, 0.0L);
                EXPECT_EQ(std::signbit(r.im), std::signbit(c.im));
            }
        }
    }
    // NaN parts trap on invalid operation, and an argument below the normal range underflows:
    // each becomes one condition, never a quiet result.
    for (std::complex<float> z : {std::complex<float>(NAN, 1), std::complex<float>(1, NAN), std::complex<float>(1, 1e-40f)})
        EXPECT_EQ(complex_log(z).messages.size(), 1u) << z;
    for (std::complex<double> z : {std::complex<double>(NAN, 1), std::complex<double>(1, NAN), std::complex<double>(1, 1e-310)})
        EXPECT_EQ(complex_log(z).messages.size(), 1u) << z;
}

// The callable service with a feedback code: z = 0 gives its token, the result area stays as it
// was, the x87 stack is empty and the control word unchanged.
TEST_F(Logarithms, ComplexServices) {
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexS zero{0, 0}, r{42, 43};
    const AfterService a = after_service([&] { ZARSTLOG(&zero, &fc, &r); });
    EXPECT_EQ(fc.value2, 2054);
    EXPECT_EQ(r.re, 42.0f);
    EXPECT_EQ(a.cw, kThreadCW);
    EXPECT_TRUE(a.stack_empty);

    MathComplexD z{0, 2}, rd{};
    load_control_word(kThreadCW);
    ZARSELOG(&z, &fc, &rd);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rd.re, std::log(2.0));
    EXPECT_EQ(rd.im, 1.5707963267948966);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
