// The T and E entries of four parts (complex multiply, divide and power) and the R multiply and
// divide: under a control word of 64-bit precision that masks the precision and denormal-operand
// exceptions they check their parts by compares and, for the multiply and divide, compute the
// result themselves; under any other they store the parts one by one and call the kernel. Both
// paths must give the same result: each row of the table goes through the entry under the thread's
// control word (0x0362) and under the same word with the denormal-operand exception unmasked
// (0x0360), which takes the general path, and the results' bits, the exception flags, the x87 stack
// depth and the conditions must agree. The rows hold ordinary parts, parts at and beyond the bounds
// of the check, zeros, infinities, quiet and signalling NaNs, an unsupported encoding, extended
// values the slot must round, results beyond the format and cancelling parts; none involves a
// denormal, on which the second control word would trap.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "../math_test.h"

namespace {

using namespace mathtest;

struct Entry {
    const char* name;
    void (*entry)();
    int width;   // of a part's slot
};

const Entry kEntries[] = {
    {"TMLT", _ZARTTMLT, 4}, {"TDVD", _ZARTTDVD, 4}, {"TXPT", _ZARTTXPT, 4},
    {"EMLT", _ZARTEMLT, 8}, {"EDVD", _ZARTEDVD, 8}, {"EXPE", _ZARTEXPE, 8},
    {"RMLT", _ZARTRMLT, 16}, {"RDVD", _ZARTRDVD, 16},
};

struct Row {
    const char* what;
    long double a, b, c, d;
};

std::string bits(long double x) {
    uint64_t m;
    uint16_t e;
    std::memcpy(&m, &x, 8);
    std::memcpy(&e, reinterpret_cast<char*>(&x) + 8, 2);
    char s[32];
    std::snprintf(s, sizeof s, "%04x:%016llx", e, static_cast<unsigned long long>(m));
    return s;
}

struct Seen {
    Outcome o;
    std::vector<int> messages;
};

Seen run(uint16_t cw, const Entry& e, const Row& r) {
    SignalRecorder recorder;
    Seen s;
    s.o = call_register_form(cw, reinterpret_cast<const void*>(e.entry), {r.a, r.b, r.c, r.d}, 4 * e.width);
    s.messages = SignalRecorder::messages();
    return s;
}

// The entry under `cw` (which masks the precision and denormal-operand exceptions) and under the
// same word with the denormal-operand exception unmasked, which takes the general path: the
// results' bits, the exception flags, the x87 stack depth, the conditions and the control word
// after must agree.
void expect_paths_agree(uint16_t cw, const Entry& e, const Row& r) {
    const uint16_t general_cw = cw & ~0x02;
    const Seen fast = run(cw, e, r);
    const Seen general = run(general_cw, e, r);
    ASSERT_EQ(fast.o.depth, general.o.depth);
    for (int k = 0; k < fast.o.depth; ++k)
        EXPECT_EQ(bits(fast.o.values[k]), bits(general.o.values[k])) << k;
    EXPECT_EQ(fast.o.status & 0x3F, general.o.status & 0x3F);
    EXPECT_EQ(fast.messages, general.messages);
    EXPECT_EQ(fast.o.control_after, cw);
    EXPECT_EQ(general.o.control_after, general_cw);
}

TEST(FourPartEntries, FastAndGeneralPathsAgree) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double qnan = std::numeric_limits<long double>::quiet_NaN();
    const long double snan = from_bits(0xA000000000000000ull, 0x7FFF);
    const long double unnormal = from_bits(0x4000000000000000ull, 0x3FFF);
    const Row common[] = {
        {"ordinary", 1.5L, -2.25L, 0.75L, 3.5L},
        {"ordinary negative", -3.0L, 0.125L, -5.5L, -0.0625L},
        {"rounded through the slot", 1 + 0x1p-40L, 1 - 0x1p-45L, 3 + 0x1p-60L, -0.1L},
        {"equal parts", 1.0L, 1.0L, 1.0L, 1.0L},
        {"zero part", 0.0L, 1.0L, 2.0L, 3.0L},
        {"negative zero part", 2.0L, -0.0L, 3.0L, 4.0L},
        {"zero divisor", 1.0L, 1.0L, 0.0L, 0.0L},
        {"infinite real part", inf, 0.0L, 2.0L, 0.0L},
        {"infinite imaginary part", 1.0L, inf, 2.0L, 0.0L},
        {"quiet NaN", 1.0L, qnan, 2.0L, 3.0L},
        {"signalling NaN", 1.0L, 2.0L, snan, 3.0L},
        {"signalling NaN real part", snan, 2.0L, 3.0L, 4.0L},
        {"signalling NaN imaginary part", 1.0L, snan, 3.0L, 4.0L},
        {"signalling NaN last part", 1.0L, 2.0L, 3.0L, snan},
        {"unsupported encoding", unnormal, 2.0L, 3.0L, 4.0L},
    };
    const Row single_rows[] = {
        {"least normal part", 0x1p-126L, 1.0L, 1.0L, 1.0L},
        {"part at the upper bound", 0x1p127L, 1.0L, 1.0L, 1.0L},
        {"part beyond the single range", 0x1p200L, 1.0L, 1.0L, 1.0L},
        {"part below the single range", 0x1p-200L, 1.0L, 1.0L, 1.0L},
        {"large products", 1e30L, 1e30L, 1e30L, -1e30L},
        {"small products", 1e-30L, 1e-30L, -1e-30L, 1e-30L},
        {"result near the largest single", 0x1.fp63L, 0.0625L, 0x1.fp63L, 0.5L},
        {"cancelling numerator", 3.0L, 0x1.555556p-2L, 0x1.555556p-2L, -3.0L},
        // Parts far apart in magnitude, each within the single range: beyond its window the
        // divide computes itself and compares each part with the single bounds before its probe.
        {"parts near the top of the range", 0x1.fffffep127L, -0x1.fffffep127L, 0x1p112L, 0x1.8p112L},
        {"parts near the bottom of the range", 0x1p-126L, 0x1.8p-126L, 0x1p-110L, -0x1.fffffep-96L},
        {"a part 72 orders below the larger divisor part", 0x1p-72L, -1.0L, 1.0L, 0.5L},
        {"a part 73 orders below it", 1.0L, 0x1.fffffep-73L, -0.5L, 1.0L},
        {"a part 56 orders above it", 0x1p56L, 1.0L, 1.0L, 0.5L},
        {"a part 56 orders above it, its significand below it", 0x1p56L, -1.0L, 0x1.8p0L, 1.0L},
        {"a part 57 orders above it, its significand below it", 1.0L, 0x1p57L, 1.0L, -0x1.8p0L},
        {"a real divisor", 3.0L, -2.0L, 0.5L, 0.0L},
        {"an imaginary divisor", 3.0L, -2.0L, 0.0L, 0x1.8p-50L},
        {"a divisor part far below the other", 1.0L, 0x1p-70L, 0x1p-126L, -1.0L},
        {"cancelling at the window's bottom", 0x1p-72L * (1 + 0x1p-23L), -0x1p-72L, 0x1p-70L, 0x1p-70L},
        {"a real dividend", 5.0L, 0.0L, 2.0L, -1.0L},
        {"a divisor at 2^-55", 0x1p-70L, 1.0L, 0x1p-55L, 0x1p-56L},
        {"a divisor just above 2^-55", 0x1p-70L, 1.0L, 0x1.000002p-55L, 0x1p-56L},
        {"a divisor below 2^-55", 0x1p-70L, 1.0L, 0x1.fffffep-56L, 0x1p-56L},
        // A zero part beside a small divisor, where the product with the smaller divisor part
        // is all that is left of a numerator: the quotient underflows.
        {"a zero part beside a small divisor", 0.0L, 0x1p-126L, 0x1p-60L, 0x1p-126L},
        {"zero c, a huge d and a tiny part", 0x1p-120L, 0.0L, 0.0L, 0x1.8p120L},
        {"zero c, huge parts", 0x1p120L, -0x1p121L, 0.0L, 0x1.8p120L},
        {"a part 16 orders below c", 0x1p-16L, -0x1.8p-16L, 1.0L, 0x1.fffffep0L},
        {"a part 17 orders below c", 0x1.fffffep-17L, 1.0L, 1.0L, 1.0L},
        {"a part 15 orders above c", 0x1.fffffep15L, 0x1p15L, 1.0L, -0x1.fffffep15L},
        {"a part 16 orders above c", 0x1p16L, 1.0L, 1.0L, 1.0L},
        {"quotient beyond the range", 0x1p100L, 1.0L, 0x1p-40L, 0.0L},
        {"quotient below the range", 0x1p-100L, 0.0L, 0x1p40L, 0.0L},
        // Within the divide's window [2^-38, 2^38) no part of the quotient leaves the single
        // range: its least, about 2^-124, where a numerator cancels to one unit of its products
        // with the parts at the window's corners.
        {"the window's least real part", 0xfffffep-61L, 0xfffffdp-61L, 0xfffffep14L, -0xffffffp14L},
        {"the window's least imaginary part", 0xfffffdp-61L, 0xfffffep-61L, 0xfffffep14L, 0xffffffp14L},
        // The same three binary orders lower or two higher, beyond the window: a part of the
        // quotient falls below the single range.
        {"a dividend just below the window, its real part below the range", 0xfffffep-64L, 0xfffffdp-64L,
         0xfffffep14L, -0xffffffp14L},
        {"a divisor just above the window, its imaginary part below the range", 0xfffffdp-61L, 0xfffffep-61L,
         0xfffffep17L, 0xffffffp17L},
        // Beyond the window, the divisor held on the x87 stack: each probe's compare sends a part
        // beyond the range to the kernel.
        {"beyond the window, the imaginary part beyond the range", 0x1p100L, 1.0L, 0x1p-40L, 0x1p-41L},
        {"beyond the window, the real part beyond the range", 0x1p100L, 0x1p100L, 0x1p-40L, 0x1p-40L},
        {"beyond the window, the imaginary part below the range", 0x1p-100L, 0x1p-101L, 0x1p40L, 0x1p41L},
        {"beyond the window, the real part below the range", 0x1p-100L, 0x1p-100L, 0x1p40L, 0x1p40L},
    };
    const Row double_rows[] = {
        {"least normal part", 0x1p-1022L, 1.0L, 1.0L, 1.0L},
        {"part below the double range", 0x1p-1100L, 1.0L, 1.0L, 1.0L},
        {"part below the upper bound", 0x1.fffffffffffffp1022L, 1.0L, 0.5L, 0.25L},
        {"part at the upper bound", 0x1p1023L, 1.0L, 1.0L, 1.0L},
        {"part beyond the double range", 0x1p1100L, 1.0L, 1.0L, 1.0L},
        {"large products", 1e300L, 1e300L, 1e300L, -1e300L},
        {"small products", 1e-300L, 1e-300L, -1e-300L, 1e-300L},
        {"real part cancels", 1 + 0x1p-30L, 1.0L, 1 - 0x1p-30L, 1.0L},
        {"imaginary part cancels", 0x1.8000000000001p0L, 0x1.7ffffffffffffp0L, 0x1.7ffffffffffffp0L,
         -0x1.8000000000001p0L},
        {"real numerator cancels", 1 + 0x1p-30L, 1.0L, 1 - 0x1p-30L, -1.0L},
        {"imaginary numerator cancels", 1 + 0x1p-30L, 1.0L, 1.0L, 1 - 0x1p-30L},
        {"products beyond the double range", 0x1p600L, 1.0L, 0x1p600L, 1.0L},
        {"result below the double range", 0x1p-600L, 0.0L, 0x1p-600L, 0.0L},
        {"quotient below the double range", 0x1p-600L, 0.0L, 0x1p600L, 0.0L},
        {"parts far apart", 0x1p1000L, 0x1p-1000L, -0x1p-1000L, 0x1p1000L},
        {"divisor with a zero part", 1.0L, 2.0L, 0.0L, 3.0L},
        {"cancelling with a part below 2^-970", 0x1p-971L * (1 + 0x1p-30L), 0x1p-971L, 1 - 0x1p-30L, 1.0L},
        {"cancelling with a part at 2^1022", 0x1p1022L, 3.0L, 3 * (1 + 0x1p-40L), 0x1p1022L},
    };
    const long double u = 0x1p-63L;
    const Row extended_rows[] = {
        {"part at the lower bound", 0x1p-500L, 1.0L, 1.0L, 1.0L},
        {"part below the lower bound", 0x1.fffffffffffffffep-501L, 1.0L, 1.0L, 1.0L},
        {"part below the upper bound", 0x1.fffffffffffffffep499L, 1 + u, -3.0L, 0x1p-499L},
        {"part at the upper bound", 1.0L, 1.0L, 1.0L, -0x1p500L},
        {"parts beyond the double range", 0x1p5000L, 0x1p-5000L, 0x1p-5000L, 0x1p5000L},
        {"real part cancels", 1 + 0x1p-32L, 1.0L, 1 - 0x1p-32L, 1.0L},
        {"products off by 2^-62", 1 + u, 1 - u, 1 - u, 1 + u},
        {"imaginary part cancels", 3.0L, 1 / 3.0L, 1 / 3.0L, -3.0L},
        // Beyond the range the entries move each part by its own power of two.
        {"far parts, cancelling", 0x1p6000L * (1 + 0x1p-32L), 0x1p6000L, 0x1p-7000L * (1 - 0x1p-32L), 0x1p-7000L},
        {"far parts, a product just below the top", 0x1p16000L, 1.0L, 0x1.fffffffffffffffep383L, 1.0L},
        {"far parts, products beyond the top", 0x1p16000L, 1.0L, 0x1p384L, 0x1p-200L},
        {"far parts, products below the range", 0x1p-16000L, 0x1p-16000L, 0x1p-383L, 0x1p-383L},
        {"far parts, a zero part", 0.0L, 0x1p6000L, 0x1p-7000L, 3.0L},
        // Parts within the range beside far ones stay as they are; a part whose products lie in
        // the same step of 2^1000 is summed without the powers, also where it cancels.
        {"far and near parts, the real part in its step", 0x1p16000L * (1 + 3 * u), 3.0L, -0x1p-16000L * (1 + 5 * u),
         5.0L},
        {"far and near parts, the real part cancelling in its step", 0x1p9000L * (1 + 0x1p-32L), 1.0L,
         0x1p-9000L * (1 - 0x1p-32L), 1.0L},
        {"far and near parts, the imaginary part cancelling in its step", 0x1p9000L * (1 + 0x1p-32L), -1.0L,
         1 - 0x1p-32L, 0x1p-9000L},
        // Each part's products 200 binary orders apart: the multiply takes the larger one
        // straight from the parts where it is a normal number however it rounds.
        {"far products apart, a*d and a*c up to the top", 0x1.fffffffffffffffep16000L, 0x1p-9000L, 0x1p-6000L,
         0x1.fffffffffffffffep381L},
        {"far products apart, b*c and b*d up to the top", 0x1p-9000L, 0x1.fffffffffffffffep16000L,
         0x1.fffffffffffffffep381L, 0x1p-6000L},
        {"far products apart, one a binade higher", 0x1p16000L, 0x1p-9000L, 0x1p-6000L, 0x1p382L},
        {"far products apart, one beyond the top", 0x1p16000L, 0x1p-9000L, 0x1p-6000L, 0x1.8p383L},
        {"far products apart, at the least normal", 0x1p-16000L, 0x1p-16000L, 0x1p-8000L, 0x1p-382L},
        {"far products apart, one below the normal range", 0x1p-16000L, 0x1p-16000L, 0x1p-8000L, 0x1.8p-383L},
        // A divisor part 200 binary orders or more above the other, beyond the dividend's parts'
        // distance: the divide takes (a/c, b/c) or (b/d, -a/d), each one division, where both
        // are normal numbers however they round.
        {"far divisor parts apart, by c", 0x1p9000L, -0x1.8p8990L, 0x1p5000L, 0x1p4700L},
        {"far divisor parts apart, by d", 0x1p-9000L, -0x1p-9100L, -0x1p-6000L, 0x1.8p-5000L},
        {"far divisor parts apart, 200 orders beyond the dividend's", 1.0L, 0x1p-10L, 0x1p6000L, 0x1p5790L},
        {"far divisor parts apart, 199 orders beyond the dividend's", 1.0L, 0x1p-10L, 0x1p6000L, 0x1p5791L},
        {"far divisor parts apart, a quotient at the least normal", 0x1p-8000L, 0x1p-8000L, 0x1p8381L, 0x1p8000L},
        {"far divisor parts apart, a quotient below the normal range", 0x1p-8001L, 0x1p-8001L, 0x1.8p8381L,
         0x1p8000L},
        {"far divisor parts apart, a quotient near the top", 0x1.fffffffffffffffep16000L, 0x1p15990L, 0x1p-382L,
         0x1p-800L},
        {"far divisor parts apart, a quotient just beyond the check", 0x1p16000L, 0x1p15990L, 0x1.8p-383L, 0x1p-800L},
        {"far divisor parts apart, a quotient beyond the top", 0x1p16000L, 0x1p15990L, 0x1p-384L, 0x1p-800L},
        {"far products apart, the real one a binade higher", 0x1p16000L, 0x1p-9000L, 0x1p382L, 0x1p-6000L},
        // Products in different steps: the one in the lower step alone moved by its power, the
        // first or the second of its part, also where the part cancels.
        {"far and near parts, the imaginary part's second product higher", 3.0L, 0x1p16000L * (1 + 3 * u), 5.0L,
         -0x1p-16000L},
        {"neighbouring steps, the imaginary part cancelling, its second product lower", 0x1p600L * (1 + 0x1p-32L),
         -0x1p-600L, 0x1p1200L, 1.0L},
        {"neighbouring steps, the imaginary part cancelling, its first product lower", 0x1p-600L,
         0x1p600L * (1 + 0x1p-32L), 1.0L, -0x1p1200L},
        {"neighbouring steps, the real part cancelling, its second product lower", 0x1p600L * (1 + 0x1p-32L),
         0x1p-600L, 1.0L, 0x1p1200L},
        {"neighbouring steps, the real part cancelling, its first product lower", 0x1p-600L,
         0x1p600L * (1 + 0x1p-32L), 0x1p1200L, 1.0L},
    };
    int compared = 0;
    for (const Entry& e : kEntries) {
        std::vector<Row> rows(std::begin(common), std::end(common));
        if (e.width == 4)
            rows.insert(rows.end(), std::begin(single_rows), std::end(single_rows));
        else if (e.width == 16)
            rows.insert(rows.end(), std::begin(extended_rows), std::end(extended_rows));
        else
            rows.insert(rows.end(), std::begin(double_rows), std::end(double_rows));
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(e.name) + " " + r.what);
            expect_paths_agree(kThreadCW, e, r);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 8 * 15 + 3 * 40 + 3 * 18 + 2 * 37);
}

// The multiplies and divides first try a window of magnitudes where they compute the result
// straight from the stored parts ([2^-32, 2^32) for TMLT, [2^-38, 2^38) TDVD, [2^-256, 2^256)
// EMLT, [2^-128, 2^128) EDVD, below the format's largest number under the top; [2^-500, 2^500)
// for RMLT and RDVD, which compute on the x87 stack); any part beyond it sends all four to the
// full check (R: to the far path, which sends what it cannot take to the kernel). Each part in
// turn takes the values at and around the window's edges (among them an extended value the
// slot rounds up to the top under some rounding directions) and every other class a part can
// have, the other three within the window; then each also with an earlier part beyond the
// window (all but the T multiply compare the later parts before they leave, and must leave at a
// NaN before any other x87 instruction).
// All under every rounding direction, two precisions and a word that masks every exception;
// the entry must agree with its general path, and the slots it is given hold a NaN's bytes,
// so that a slot read before it is written shows.
TEST(FourPartEntries, WindowEdgesAndClassesAgreeWithTheGeneralPath) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const struct {
        Entry entry;
        int lo, hi;
    } windows[] = {
        {{"TMLT", _ZARTTMLT, 4}, -32, 32},
        {{"TDVD", _ZARTTDVD, 4}, -38, 38},
        {{"EMLT", _ZARTEMLT, 8}, -256, 256},
        {{"EDVD", _ZARTEDVD, 8}, -128, 128},
        {{"RMLT", _ZARTRMLT, 16}, -500, 500},
        {{"RDVD", _ZARTRDVD, 16}, -500, 500},
    };
    const uint16_t words[] = {0x0362, 0x0762, 0x0B62, 0x0F62, 0x0062, 0x0262, 0x037F, 0x0B7F};
    const long double ordinary[4] = {1.5L, -0.75L, 0x1.4p-3L, 0x1.ap5L};
    for (const auto& w : windows) {
        const bool extended = w.entry.width == 16;
        const int digits = w.entry.width == 4 ? 24 : extended ? 64 : 53;
        const long double top = std::ldexp(1.0L, w.hi), bottom = std::ldexp(1.0L, w.lo);
        const long double largest = top - std::ldexp(1.0L, w.hi - digits);
        const long double least = w.entry.width == 4 ? 0x1p-126L : extended ? 0x1p-16382L : 0x1p-1022L;
        const long double upper = w.entry.width == 4 ? 0x1p127L : extended ? 0x1p16383L : 0x1p1023L;
        const struct {
            const char* what;
            long double v;
            bool nearest_only;   // its slot holds a denormal under the other directions
            bool slot;          // a value about a slot's format: not for the extended parts
            bool far;           // beyond the extended window: for the extended parts alone
        } values[] = {
            {"the window's bottom", bottom, false, false, false},
            {"the window's bottom, negative", -bottom, false, false, false},
            {"just below the bottom", bottom * (1 - 0x1p-64L), false, false, false},
            {"the format's largest below the top", largest, false, false, false},
            {"the format's largest below the top, negative", -largest, false, false, false},
            {"between that and the top", largest + std::ldexp(1.0L, w.hi - 63), false, false, false},
            {"just below the top", -top * (1 - 0x1p-64L), false, false, false},
            {"the window's top", top, false, false, false},
            {"a value the slot rounds", 1 + 0x1p-40L, false, false, false},
            {"zero", 0.0L, false, false, false},
            {"negative zero", -0.0L, false, false, false},
            {"the format's least normal", least, false, false, false},
            // The bounds of the full check, against which the T divide counts its parts once
            // a part lies beyond the window.
            {"just below the format's least normal", -least * (1 - 0x1p-64L), true, true, false},
            {"just below the full check's top", upper * (1 - 0x1p-64L), false, false, false},
            {"the full check's top", -upper, false, false, false},
            {"beyond the format", w.entry.width == 4 ? 0x1p200L : 0x1p1100L, false, true, false},
            // Not under rounding upward, where its slot holds a denormal, on which the general
            // path's word traps.
            {"below the format's least denormal", w.entry.width == 4 ? 0x1p-200L : 0x1p-1100L, false, true, false},
            // Far beyond the extended window, each part moved by its own power of two.
            {"far above the window", -0x1.8p5000L, false, false, true},
            {"far below the window", 0x1p-5000L * (1 + 0x1p-63L), false, false, true},
            {"infinity", -inf, false, false, false},
            {"quiet NaN", std::numeric_limits<long double>::quiet_NaN(), false, false, false},
            {"signalling NaN", from_bits(0xA000000000000000ull, 0x7FFF), false, false, false},
            {"unsupported encoding", from_bits(0x4000000000000000ull, 0x3FFF), false, false, false},
        };
        // beyond < 0: no part beyond the window; else that part (before k) twice the top.
        for (uint16_t cw : words)
            for (int k = 0; k < 4; ++k)
                for (int beyond = -1; beyond < k; ++beyond)
                    for (const auto& v : values) {
                        if (extended ? v.slot : v.far)
                            continue;
                        if (v.v > 0 && v.v < (w.entry.width == 4 ? 0x1p-149L : 0x1p-1074L) &&
                            (cw & 0x0C00) == 0x0800)
                            continue;
                        if (v.nearest_only && (cw & 0x0C00) != 0)
                            continue;
                        long double p[4] = {ordinary[0], ordinary[1], ordinary[2], ordinary[3]};
                        p[k] = v.v;
                        if (beyond >= 0)
                            p[beyond] = -2 * top;
                        char trace[160];
                        std::snprintf(trace, sizeof trace, "%s cw %04x part %d: %s, part %d beyond", w.entry.name,
                                      cw, k, v.what, beyond);
                        SCOPED_TRACE(trace);
                        expect_paths_agree(cw, w.entry, Row{v.what, p[0], p[1], p[2], p[3]});
                    }
    }
}

// The R entries' far path moves each part back by 2^(1000·k) only where it stays a normal
// number or zero, else the kernel answers. At the ends of its powers, k = 16 and k = -16, a
// part whose value before the move lies about 2^384 or 2^-382 lands at the format's top or its
// least normal: each row sweeps one operand over the units about that edge, so that some
// results stay within the format and the others overflow or underflow, through the larger
// products alone and through summed parts. Both paths must agree on every one.
TEST(FourPartEntries, FarPartsMovedBackToTheFormatsEdgesAgreeWithTheGeneralPath) {
    const Entry mlt{"RMLT", _ZARTRMLT, 16}, dvd{"RDVD", _ZARTRDVD, 16};
    const long double big = 0x1p16000L, small = 0x1p-16000L, top = 2 - 0x1p-63L;
    const struct {
        const char* what;
        const Entry& entry;
        long double a, b, c, d;   // c is swept about its value
        long double dk;           // where not zero, d is c·dk
    } rows[] = {
        // a·c alone: a real component near 2^16384 (k = 16), an imaginary one of 2.5.
        {"multiply, the larger products, to the top", mlt, big * top, small * 1.5L, 0x1p383L, small * 1.25L, 0},
        // b = -a·2^-20, d = c·2^-20: the imaginary component exactly zero, the real one a·c·(1 + 2^-40)
        // summed from two products of one step of 2^1000.
        {"multiply, summed, to the top", mlt, big * top, -big * top * 0x1p-20L, 0x1p383L * (1 - 0x1p-40L), 0,
         0x1p-20L},
        // a·c alone: real and imaginary components near 2^-16382 (k = -16).
        {"multiply, the larger products, to the least normal", mlt, small, small * 1.5L, 0x1p-382L, small, 0},
        {"multiply, summed, to the least normal", mlt, small, -small * 0x1p-20L, 0x1p-382L * (1 - 0x1p-40L), 0,
         0x1p-20L},
        // (c·a + d·b)/(c² + d²): the real quotient about 2^16384 (k = 16).
        {"divide, summed, to the top", dvd, big * top, small * 1.5L, 0x1p-384L * top, small * 1.25L, 0},
        // d = c·2^-30, b = a·2^30: the real quotient 2a/(c·(1 + 2^-60)) about 2^-16382, each sum
        // of one step.
        {"divide, summed, to the least normal", dvd, small * 1.5L, small * 1.5L * 0x1p30L, 0x1p383L * 1.5L, 0,
         0x1p-30L},
    };
    for (const auto& r : rows) {
        int within = 0, beyond = 0;
        for (int u = -24; u <= 24; ++u) {
            const long double c = r.c + u * std::ldexp(std::fabs(r.c), -63);
            char trace[160];
            std::snprintf(trace, sizeof trace, "%s, c moved by %d units", r.what, u);
            SCOPED_TRACE(trace);
            const Row row{r.what, r.a, r.b, c, r.dk != 0 ? c * r.dk : r.d};
            expect_paths_agree(0x0362, r.entry, row);
            ++(run(0x0362, r.entry, row).messages.empty() ? within : beyond);
        }
        // The sweep crosses the edge.
        EXPECT_GT(within, 0) << r.what;
        EXPECT_GT(beyond, 0) << r.what;
    }
}

// Parts below the format's normal range, whose stores into the slots would raise underflow: a
// denormal number of the format goes into its slot as its image, and the kernel is called with
// the slots, as the general path calls it; a part with bits beyond the format takes the general
// path, which rounds it as the conversion does. Either way the entry gives the kernel's
// result, flags and conditions on the rounded parts.
TEST(FourPartEntries, PartsBelowTheNormalRangeReachTheKernel) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double qnan = std::numeric_limits<long double>::quiet_NaN();
    const Row single_rows[] = {
        {"denormal part", 0x1p-130L, 1.0L, 1.0L, 1.0L},
        {"least denormal part", 1.0L, 0x1p-149L, -2.0L, 0.5L},
        {"denormal parts of both signs", -0x1.8p-140L, 3.0L, 0x1.fffffcp-127L, -0x1p-127L},
        {"denormal parts times large ones", 0x1.8p-135L, -0x1.4p-140L, 0x1p120L, 0x1.cp110L},
        {"denormal part times a zero", 0x1.2p-130L, 0.0L, -0x1p100L, 0.0L},
        {"denormal divisor", 0x1p-100L, -0x1.4p-135L, 0x1p-140L, -0x1.8p-145L},
        {"bits beyond the format", 0x1p-130L * (1 + 0x1p-30L), 1.0L, 1.0L, 1.0L},
        {"below the least denormal", 0x1p-160L, 1.0L, 1.0L, 1.0L},
        {"denormal part and a NaN", 0x1p-130L, 1.0L, 1.0L, qnan},
        {"denormal part and an infinite one", 0x1p-130L, 1.0L, inf, 0.0L},
    };
    const Row double_rows[] = {
        {"denormal part", 0x1p-1030L, 1.0L, 1.0L, 1.0L},
        {"least denormal part", 1.0L, 0x1p-1074L, -2.0L, 0.5L},
        {"denormal parts of both signs", -0x1.8p-1040L, 3.0L, 0x1.fffffffffffffp-1023L, -0x1p-1060L},
        {"denormal parts times large ones", 0x1.8p-1030L, -0x1.4p-1040L, 0x1p1000L, 0x1.cp990L},
        {"denormal part times a zero", 0x1.2p-1060L, 0.0L, -0x1p1000L, 0.0L},
        {"denormal divisor", 0x1p-1000L, -0x1.4p-1035L, 0x1p-1040L, -0x1.4p-1050L},
        {"cancelling with a denormal part", 0x1p-1030L * (1 + 0x1p-30L), 0x1p-1030L, 1 - 0x1p-30L, 1.0L},
        {"bits beyond the format", 0x1p-1030L * (1 + 0x1p-50L), 1.0L, 1.0L, 1.0L},
        {"below the least denormal", 0x1p-1100L, 1.0L, 1.0L, 1.0L},
        {"denormal part and an infinite one", 0x1p-1030L, 1.0L, inf, 0.0L},
    };
    struct Pair {
        const char* name;
        void (*entry)();
        void (*kernel)();
        int width;
    } pairs[] = {
        {"TMLT", _ZARTTMLT, zar2math_kernel_ZARTTMLT, 4},
        {"TDVD", _ZARTTDVD, zar2math_kernel_ZARTTDVD, 4},
        {"EMLT", _ZARTEMLT, zar2math_kernel_ZARTEMLT, 8},
        {"EDVD", _ZARTEDVD, zar2math_kernel_ZARTEDVD, 8},
    };
    for (const Pair& p : pairs) {
        for (const Row& r : (p.width == 4 ? std::vector<Row>(std::begin(single_rows), std::end(single_rows))
                                          : std::vector<Row>(std::begin(double_rows), std::end(double_rows)))) {
            SCOPED_TRACE(std::string(p.name) + " " + r.what);
            const long double v[4] = {r.a, r.b, r.c, r.d};
            unsigned char slots[32] = {};
            for (int k = 0; k < 4; ++k) {
                if (p.width == 4) {
                    const float f = static_cast<float>(v[k]);
                    std::memcpy(slots + 4 * k, &f, 4);
                } else {
                    const double d = static_cast<double>(v[k]);
                    std::memcpy(slots + 8 * k, &d, 8);
                }
            }
            const Seen entry = run(kThreadCW, Entry{p.name, p.entry, p.width}, r);
            SignalRecorder recorder;
            const Outcome kernel = call_kernel(kThreadCW, reinterpret_cast<const void*>(p.kernel), slots, 4 * p.width);
            ASSERT_EQ(entry.o.depth, kernel.depth);
            for (int k = 0; k < kernel.depth; ++k)
                EXPECT_EQ(bits(entry.o.values[k]), bits(kernel.values[k])) << k;
            EXPECT_EQ(entry.o.status & 0x3F, kernel.status & 0x3F);
            EXPECT_EQ(entry.messages, SignalRecorder::messages());
            EXPECT_EQ(entry.o.control_after, kThreadCW);
        }
    }
}

// The fast path's result is the kernel's on the parts as stored: the multiply's and divide's
// parts of random operands over the ranges the check lets through, called through the entry
// and straight through the kernel with the rounded parts; for E and R, a quarter each with the
// real and the imaginary part (the divide's numerators) cancelling.
TEST(FourPartEntries, FastPathIsTheKernel) {
    std::mt19937_64 rng(20261227);
    auto part = [&](int lo, int hi) {
        const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
        const int e = lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1));
        return std::ldexp((rng() & 1) ? -m : m, e);
    };
    // Moved by a relative 2^-20 .. 2^-60, or 2^-7 .. 2^-11 with `near`: the R parts then lie about
    // the 1/500 of their products below which the sums of the halves' products give way to the
    // exact products.
    auto nudged = [&](long double x, bool near = false) {
        const int lo = near ? 7 : 20, span = near ? 5 : 41;
        return x + x * std::ldexp(1.0L, -lo - static_cast<int>(rng() % span)) * ((rng() & 1) ? 1 : -1);
    };
    struct Pair {
        void (*entry)();
        void (*kernel)();
        int width, lo, hi;
        bool divide, cancels;
    } pairs[] = {
        {_ZARTTMLT, zar2math_kernel_ZARTTMLT, 4, -60, 60, false, false},
        {_ZARTTDVD, zar2math_kernel_ZARTTDVD, 4, -60, 60, true, false},
        {_ZARTEMLT, zar2math_kernel_ZARTEMLT, 8, -600, 600, false, true},
        {_ZARTEDVD, zar2math_kernel_ZARTEDVD, 8, -600, 600, true, true},
        {_ZARTRMLT, zar2math_kernel_ZARTRMLT, 16, -520, 520, false, true},
        {_ZARTRDVD, zar2math_kernel_ZARTRDVD, 16, -520, 520, true, true},
    };
    for (const Pair& p : pairs) {
        for (int i = 0; i < (p.width == 16 ? 4000 : 2000); ++i) {
            long double v[4];
            unsigned char slots[64] = {};
            for (int k = 0; k < 4; ++k)
                v[k] = part(p.lo, p.hi);
            const bool near = i >= 2000;
            if (p.cancels && i % 4 == 1)   // ac - bd, ac + bd
                v[p.divide ? 0 : 2] = p.divide ? nudged(-v[1] * v[3] / v[2], near) : nudged(v[1] * v[3] / v[0], near);
            else if (p.cancels && i % 4 == 2)   // ad + bc, bc - ad
                v[p.divide ? 0 : 3] = p.divide ? nudged(v[1] * v[2] / v[3], near) : nudged(-v[1] * v[2] / v[0], near);
            for (int k = 0; k < 4; ++k) {
                if (p.width == 4) {
                    const float f = static_cast<float>(v[k]);
                    std::memcpy(slots + 4 * k, &f, 4);
                } else if (p.width == 16) {
                    std::memcpy(slots + 16 * k, &v[k], 10);
                } else {
                    const double d = static_cast<double>(v[k]);
                    std::memcpy(slots + 8 * k, &d, 8);
                }
            }
            SignalRecorder recorder;
            const Outcome entry =
                call_register_form(kThreadCW, reinterpret_cast<const void*>(p.entry), {v[0], v[1], v[2], v[3]},
                                   4 * p.width);
            const std::vector<int> entry_messages = SignalRecorder::messages();
            SignalRecorder again;
            const Outcome kernel = call_kernel(kThreadCW, reinterpret_cast<const void*>(p.kernel), slots, 4 * p.width);
            ASSERT_EQ(entry.depth, kernel.depth) << i;
            for (int k = 0; k < entry.depth; ++k)
                ASSERT_EQ(bits(entry.values[k]), bits(kernel.values[k])) << i << " part " << k;
            ASSERT_EQ(entry_messages, SignalRecorder::messages()) << i;
        }
    }
}

// The R divide's entry beyond its stack range takes a denominator or numerator whose smaller term
// lies 3 or more steps of 2^1000 below the larger from the larger term alone; the kernel sums both.
// Over parts of exponents up to ±16300 and within ±300, whose sums' terms lie that far apart in
// most rows, with full significands and with short ones (at most 16 bits, whose tails are zero:
// the cross products a lone larger term leaves as the tail are then zero, where the kernel's tail
// is the smaller term's), and quotients exact but for the terms left out (whose sums are the only
// inexact operations of the kernel), both must give the same bits, flags and conditions.
TEST(FourPartEntries, FarDivideTermsStepsApartAreTheKernel) {
    std::mt19937_64 rng(20261228);
    auto part = [&](bool wide, bool short_significand) {
        const int e = wide ? static_cast<int>(rng() % 32601) - 16300 : static_cast<int>(rng() % 601) - 300;
        const long double m = short_significand ? static_cast<long double>(1 + rng() % 65536)
                                                : 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
        return std::ldexp((rng() & 1) ? -m : m, e);
    };
    int beyond = 0;
    for (int i = 0; i < 6000; ++i) {
        long double v[4];
        const unsigned shape = static_cast<unsigned>(rng());
        for (int k = 0; k < 4; ++k)
            v[k] = part(shape >> k & 1, i % 3 == 0 || (i % 3 == 1 && (shape >> (k + 4) & 1)));
        if (i % 5 == 0)
            v[1] = v[0];   // a numerator's terms of equal magnitude
        if (i % 10 == 9) {   // c = d, a power of two: the quotient exact but for the terms left out,
            v[2] = v[3] = std::ldexp(1.0L, static_cast<int>(rng() % 6001) - 3000);   // which alone
            v[1] = std::ldexp(1.0L, -std::ilogb(v[0]) - 3000);                         // raise inexact
        }
        unsigned char slots[64] = {};
        for (int k = 0; k < 4; ++k)
            std::memcpy(slots + 16 * k, &v[k], 10);
        SignalRecorder recorder;
        const Outcome entry = call_register_form(kThreadCW, reinterpret_cast<const void*>(_ZARTRDVD),
                                                 {v[0], v[1], v[2], v[3]}, 64);
        const std::vector<int> entry_messages = SignalRecorder::messages();
        beyond += entry_messages.empty() ? 0 : 1;
        SignalRecorder again;
        const Outcome kernel =
            call_kernel(kThreadCW, reinterpret_cast<const void*>(zar2math_kernel_ZARTRDVD), slots, 64);
        ASSERT_EQ(entry.depth, kernel.depth) << i;
        for (int k = 0; k < entry.depth; ++k)
            ASSERT_EQ(bits(entry.values[k]), bits(kernel.values[k])) << i << " part " << k;
        ASSERT_EQ(entry.status & 0x3F, kernel.status & 0x3F) << i;
        ASSERT_EQ(entry_messages, SignalRecorder::messages()) << i;
    }
    // Most quotients stay within the format.
    EXPECT_LT(beyond, 3000);
}

}  // namespace
