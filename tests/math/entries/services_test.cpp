// The register-form entries and callable services of the square roots, and the x87 helpers:
// argument stores, exact extended passing, result stores, feedback codes, the control word.
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

#include "../math_test.h"

namespace {

using namespace mathtest;

const void* E(void (*e)()) { return reinterpret_cast<const void*>(e); }

// The entries leave the kernel's result for their caller and the caller's control word intact,
// also when the stores into the slots had to round.
TEST(MathRegisterForm, OneValueEntries) {
    struct { const void* entry; int slot; long double x; long double root; } cases[] = {
        {E(_ZARTSSQT), 4, 2.25L, 1.5L},
        {E(_ZARTDSQT), 8, 6.25L, 2.5L},
        {E(_ZARTQSQT), 16, 0x1p-16000L, 0x1p-8000L},
    };
    for (auto& c : cases) {
        for (uint16_t cw : {kThreadCW, uint16_t(0x0F62), uint16_t(0x0062)}) {
            Outcome o = call_register_form(cw, c.entry, {c.x}, c.slot);
            ASSERT_EQ(o.depth, 1);
            EXPECT_EQ(o.values[0], c.root);
            EXPECT_EQ(o.control_after, cw);
            EXPECT_EQ(o.status & 0x3F & ~0x20, 0);   // no exception flag but precision
        }
    }
}

// The S, D and Q square-root entries compute the root of an ordinary operand themselves and
// call the kernel for every other one: their result is the kernel's, bit for bit, over operands
// of every exponent (denormals, the edges of the slot formats, perfect squares, the D roots
// exactly halfway between two doubles) and under control words of every rounding and precision.
// The slot value of an extended operand: rounded to the slot width under the control word's
// rounding, with the exceptions masked.
void slot_value(long double x, uint16_t cw, int width, unsigned char* slot) {
    const uint16_t masked = cw | 0x3F;
    if (width == 4)
        asm volatile("fldcw %2\n\tfstps %0\n\tfnclex\n\tfldcw %3" : "=m"(*reinterpret_cast<float*>(slot))
                     : "t"(x), "m"(masked), "m"(kLibraryCW) : "st", "memory");
    else if (width == 8)
        asm volatile("fldcw %2\n\tfstpl %0\n\tfnclex\n\tfldcw %3" : "=m"(*reinterpret_cast<double*>(slot))
                     : "t"(x), "m"(masked), "m"(kLibraryCW) : "st", "memory");
    else
        std::memcpy(slot, &x, 10);
}

// Whether the store of x into a slot of that width raises the precision exception and no other:
// under a control word that opens it, that store traps in the entry, before any kernel runs.
bool slot_store_only_inexact(long double x, uint16_t cw, int width) {
    if (width == 16)
        return false;
    const uint16_t masked = cw | 0x3F;
    uint16_t sw = 0;
    unsigned char slot[8];
    if (width == 4)
        asm volatile("fldcw %3\n\tfnclex\n\tfstps %0\n\tfnstsw %1\n\tfnclex\n\tfldcw %4"
                     : "=m"(*reinterpret_cast<float*>(slot)), "=a"(sw)
                     : "t"(x), "m"(masked), "m"(kLibraryCW) : "st", "memory");
    else
        asm volatile("fldcw %3\n\tfnclex\n\tfstpl %0\n\tfnstsw %1\n\tfnclex\n\tfldcw %4"
                     : "=m"(*reinterpret_cast<double*>(slot)), "=a"(sw)
                     : "t"(x), "m"(masked), "m"(kLibraryCW) : "st", "memory");
    return (sw & 0x3F) == 0x20;
}

// Operands of every exponent of the type (denormals, the edges of the slot format, perfect
// squares); for S and D also extended values the slot must round, in and around its range.
template <class F, class Bits>
std::vector<long double> square_root_operands(Bits magnitude) {
    using L = std::numeric_limits<F>;
    std::vector<long double> xs = {F(0), L::denorm_min(), L::min(), std::nextafter(L::min(), F(0)), L::max(),
                                   std::nextafter(L::max(), F(0)), F(1), F(2), F(0.25)};
    std::mt19937_64 rng(4099 + sizeof(F));
    while (xs.size() < 40000) {
        const size_t kind = xs.size() % 8;
        F x;
        if (kind == 3) {   // perfect squares of integers
            const F r = static_cast<F>(rng() % 4096);
            x = r * r;
        } else if (kind == 7) {   // powers of two
            x = std::ldexp(F(1), int(rng() % 200) - 100);
        } else if (std::is_same_v<F, long double> || kind >= 5) {
            // An extended value: for S and D one of an exponent near or inside the slot format's.
            const int span = std::is_same_v<F, long double> ? 0x7FFF : L::max_exponent - L::min_exponent + L::digits + 8;
            const int e = std::is_same_v<F, long double> ? int(rng() % span)
                                                         : 0x3FFF + L::min_exponent - L::digits - 4 + int(rng() % span);
            xs.push_back(from_bits(rng() | (e ? 0x8000000000000000ull : 0), static_cast<uint16_t>(e)));
            continue;
        } else {
            const Bits b = static_cast<Bits>(rng()) & magnitude;
            std::memcpy(&x, &b, sizeof x);
            if (!std::isfinite(x))
                continue;
        }
        xs.push_back(x);
    }
    return xs;
}

// The S, D and Q square-root entries compute the root of an ordinary operand themselves and
// call the kernel for every other one: their result is the kernel's, bit for bit, on the value
// the slot holds, under control words of every rounding and precision; so are the conditions
// (ZAR2095 of a value that rounds to infinity in the slot), the flags but precision and
// denormal operand, and the control word after the call.
template <class F, class Bits>
void expect_entry_gives_kernel_root(const void* entry, const void* kernel, Bits magnitude) {
    const std::vector<long double> xs = square_root_operands<F>(magnitude);
    const int width = sizeof(F) == 4 ? 4 : sizeof(F) == 8 ? 8 : 16;
    int halfway = 0;
    for (uint16_t cw : {kThreadCW, uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62), uint16_t(0x0262),
                        uint16_t(0x0062)}) {
        for (long double x : xs) {
            unsigned char slot[16] = {};
            slot_value(x, cw, width, slot);
            SignalRecorder::tokens.clear();
            Outcome ours = call_register_form(cw, entry, {x}, width);
            const std::vector<int> raised = SignalRecorder::messages();
            SignalRecorder::tokens.clear();
            Outcome k = call_kernel(cw, kernel, slot, width);
            ASSERT_EQ(raised, SignalRecorder::messages()) << "cw " << std::hex << cw << " x " << x;
            ASSERT_EQ(ours.depth, 1);
            ASSERT_EQ(k.depth, 1);
            ASSERT_EQ(std::memcmp(&ours.values[0], &k.values[0], 10), 0)
                << "cw " << std::hex << cw << " x " << x;
            EXPECT_EQ(ours.status & 0x1D, k.status & 0x1D) << "cw " << std::hex << cw << " x " << x;
            EXPECT_EQ(ours.control_after, cw);
            if (width == 8 && cw == kThreadCW) {   // the extended root lies halfway between doubles
                long double r = 0;
                std::memcpy(&r, &k.values[0], 10);
                uint32_t low;
                std::memcpy(&low, &r, 4);
                halfway += (low & 0x7FF) == 0x3FF || (low & 0x7FF) == 0x401;
            }
        }
    }
    if (width == 8) {
        EXPECT_GT(halfway, 0);   // roots the kernel moved off halfway were among them
    }
}

TEST(MathRegisterForm, SquareRootEntriesGiveTheKernelsRoot) {
    SignalRecorder recorder;
    expect_entry_gives_kernel_root<float>(E(_ZARTSSQT), E(zar2math_kernel_ZARTSSQT), 0x7FFFFFFFu);
    expect_entry_gives_kernel_root<double>(E(_ZARTDSQT), E(zar2math_kernel_ZARTDSQT), 0x7FFFFFFFFFFFFFFFull);
    expect_entry_gives_kernel_root<long double>(E(_ZARTQSQT), E(zar2math_kernel_ZARTQSQT), 0);
}

// The S, D and Q absolute values, nearest whole numbers and square roots compute the result of
// an ordinary operand themselves, behind checks by compare or by image: on each side of every
// bound of those checks (the slot format's least denormal, least normal and largest values and
// its overflow threshold, 2^-1022 and the least normal extended value, zeros, infinities, quiet
// and signalling NaNs, unnormals, pseudo-denormals and other unsupported encodings), of either
// sign, under control words of every rounding and precision and with invalid operation,
// underflow (a tiny operand that rounds to the least normal value flags it) or overflow masked,
// or the precision or denormal-operand exception open, each entry leaves what its kernel leaves
// for the value its slot holds: the same conditions, value, stack depth, exception flags and
// control word; only an operand whose store into its slot raises the precision exception alone,
// under a control word that opens it, raises ZAR3214 in the entry's own store instead.
TEST(MathRegisterForm, OrdinaryOperandEntriesAgreeWithTheirKernelsAtEveryBound) {
    SignalRecorder recorder;
    auto image = [](long double v) {
        uint64_t m;
        uint16_t e;
        std::memcpy(&m, &v, 8);
        std::memcpy(&e, reinterpret_cast<const char*>(&v) + 8, 2);
        return ::testing::Message() << std::hex << e << ":" << m;
    };
    std::vector<long double> bounds = {1.0L, 2.5L, 0x1p-1022L, 0x1p1023L, 0x1p-126L, 0x1p127L, 0x1p128L, 0x1p1024L,
                                       0x1p-16382L};
    for (long double b : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max()})
        bounds.push_back(b);
    for (long double b : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max()})
        bounds.push_back(b);
    // Denormals of the slot formats, whose roots the S and D entries take from the register.
    for (long double b : {0x1.8p-140L, 0x0.fffffep-126L, 0x1.8p-1060L, 0x0.fffffffffffffp-1022L})
        bounds.push_back(b);
    bounds.push_back(std::numeric_limits<long double>::denorm_min());
    bounds.push_back(std::numeric_limits<long double>::max());
    std::vector<long double> xs = {0.0L, -0.0L, INFINITY, -INFINITY,
                                   from_bits(0xC000000000000000ull, 0x7FFF),    // quiet NaN
                                   from_bits(0xC000000000000000ull, 0xFFFF),
                                   from_bits(0xA000000000000000ull, 0x7FFF),    // signalling NaN
                                   from_bits(0xA000000000000000ull, 0xFFFF),
                                   from_bits(0x4000000000000000ull, 0x3FFF),    // unnormals
                                   from_bits(0x4000000000000000ull, 0xC07E),
                                   from_bits(0x0000000000000000ull, 0x7FFF),    // pseudo-infinity
                                   from_bits(0x4000000000000001ull, 0xFFFF),    // pseudo-NaN
                                   from_bits(0x0000000000000000ull, 0x3FFF),    // pseudo-zero
                                   from_bits(0x8000000000000000ull, 0x0000),    // pseudo-denormals
                                   from_bits(0x8000000000000001ull, 0x8000),
                                   from_bits(0x4000000000000000ull, 0x0000),    // denormals: high word only,
                                   from_bits(0x7FFFFFFFFFFFFFFFull, 0x8000)};   // the largest
    for (long double b : bounds)
        for (long double v : {b, std::nextafter(b, 0.0L), std::nextafter(b, INFINITY)})
            for (long double x : {v, -v})
                xs.push_back(x);
    // Doubles whose extended root lies exactly halfway between two doubles, which the D kernel
    // moves toward the exact root: below a power of two (the double below 1 and 4), inside
    // binades far above and below 1, and a denormal.
    const long double halfway[] = {0x1.fffffffffffffp-1L, 0x1.fffffffffffffp+1L, 0x1.731da23784584p+216L,
                                   0x1.79676a3059e02p-663L, 0x0.b1a5b351b323bp-1022L};
    xs.insert(xs.end(), std::begin(halfway), std::end(halfway));
    struct Entry { const void* entry; const void* kernel; int width; };
    const Entry entries[] = {
        {E(_ZARTSABS), E(zar2math_kernel_ZARTSABS), 4}, {E(_ZARTDABS), E(zar2math_kernel_ZARTDABS), 8},
        {E(_ZARTQABS), E(zar2math_kernel_ZARTQABS), 16}, {E(_ZARTSNWN), E(zar2math_kernel_ZARTSNWN), 4},
        {E(_ZARTDNWN), E(zar2math_kernel_ZARTDNWN), 8}, {E(_ZARTQNWN), E(zar2math_kernel_ZARTQNWN), 16},
        {E(_ZARTSSQT), E(zar2math_kernel_ZARTSSQT), 4}, {E(_ZARTDSQT), E(zar2math_kernel_ZARTDSQT), 8},
        {E(_ZARTQSQT), E(zar2math_kernel_ZARTQSQT), 16},
    };
    for (const Entry& c : entries) {
        for (uint16_t cw : {kThreadCW, kInvalidMaskedCW, kUnderflowMaskedCW, uint16_t(0x036A), uint16_t(0x0762),
                            uint16_t(0x0B62), uint16_t(0x0F62), uint16_t(0x0262), uint16_t(0x0062), uint16_t(0x0342),
                            uint16_t(0x0B42), uint16_t(0x0360)}) {
            for (long double x : xs) {
                unsigned char slot[16] = {};
                slot_value(x, cw, c.width, slot);
                SignalRecorder::tokens.clear();
                Outcome ours = call_register_form(cw, c.entry, {x}, c.width);
                const std::vector<int> raised = SignalRecorder::messages();
                SCOPED_TRACE(::testing::Message() << "width " << c.width << " entry " << c.entry << " cw " << std::hex
                                                  << cw << " x " << image(x));
                if (!(cw & 0x20) && slot_store_only_inexact(x, cw, c.width)) {
                    ASSERT_EQ(raised, std::vector<int>{3214});
                    ASSERT_EQ(ours.depth, 1);
                    EXPECT_EQ(ours.control_after, cw);
                    continue;
                }
                SignalRecorder::tokens.clear();
                Outcome k = call_kernel(cw, c.kernel, slot, c.width);
                ASSERT_EQ(raised, SignalRecorder::messages());
                ASSERT_EQ(ours.depth, k.depth);
                for (int i = 0; i < k.depth; ++i)
                    ASSERT_EQ(std::memcmp(&ours.values[i], &k.values[i], 10), 0) << image(ours.values[i]) << " for " << image(k.values[i]);
                EXPECT_EQ(ours.status & 0x1D, k.status & 0x1D);
                EXPECT_EQ(ours.control_after, cw);
            }
        }
    }
    // The halfway operands are ones the D kernel moves: the 11 bits of its root below double
    // precision are 01111111111 or 10000000001.
    for (long double x : halfway) {
        unsigned char slot[16] = {};
        slot_value(x, kThreadCW, 8, slot);
        Outcome k = call_kernel(kThreadCW, E(zar2math_kernel_ZARTDSQT), slot, 8);
        uint32_t low;
        std::memcpy(&low, &k.values[0], 4);
        EXPECT_TRUE((low & 0x7FF) == 0x3FF || (low & 0x7FF) == 0x401) << image(x);
    }
}

// The Q absolute value screens its operand by the image it stores into its slot, without a
// compare (which raises the denormal-operand exception on a denormal or pseudo-denormal) or a
// status word: over operands of every class of either sign (zeros, normal values at the ends of
// the range, infinities, quiet and signalling NaNs, pseudo-NaNs, pseudo-infinities, unnormals,
// pseudo-zeros, pseudo-denormals, denormals with a low, a high or a full significand), under
// control words with invalid operation unmasked and masked, the denormal-operand or precision
// exception open, and with masked exceptions' flags standing before the call, the entry leaves
// what its kernel leaves for the operand its slot holds: the same conditions, value, stack depth,
// status word and control word.
TEST(MathRegisterForm, ExtendedAbsoluteValueLeavesTheKernelsStatusForEveryClass) {
    SignalRecorder recorder;
    const long double classes[] = {
        0.0L, 1.5L, 0x1p-16382L, std::numeric_limits<long double>::max(), INFINITY,
        from_bits(0xC000000000000000ull, 0x7FFF), from_bits(0xA000000000000000ull, 0x7FFF),
        from_bits(0x4000000000000001ull, 0x7FFF), from_bits(0x0000000000000000ull, 0x7FFF),
        from_bits(0x4000000000000000ull, 0x3FFF), from_bits(0x0000000000000000ull, 0x0001),
        from_bits(0x8000000000000000ull, 0x0000), from_bits(0x8000000000000001ull, 0x0000),
        from_bits(0x0000000000000001ull, 0x0000), from_bits(0x4000000000000000ull, 0x0000),
        from_bits(0x7FFFFFFFFFFFFFFFull, 0x0000)};
    const int32_t ints[2] = {0, 0};
    for (long double c : classes)
        for (long double x : {c, -c})
            for (uint16_t cw : {kThreadCW, kInvalidMaskedCW, kLibraryCW, uint16_t(0x0360), uint16_t(0x0342)})
                for (uint16_t flags : {0x00, 0x02, 0x20, 0x22, 0x3F}) {
                    if (flags & ~cw & 0x3F)
                        continue;   // an open exception's flag would trap the first instruction
                    unsigned char slot[16] = {};
                    std::memcpy(slot, &x, 10);
                    SCOPED_TRACE(::testing::Message() << std::hex << "cw " << cw << " flags " << flags << " x "
                                                      << *reinterpret_cast<const uint16_t*>(slot + 8) << ":"
                                                      << *reinterpret_cast<const uint64_t*>(slot));
                    SignalRecorder::tokens.clear();
                    const Outcome ours = under_flags(cw, flags, [&](long double* out, uint32_t* eax) {
                        return zar2test_call_register_form(E(_ZARTQABS), 1, 16, &x, ints, out, eax);
                    });
                    const std::vector<int> raised = SignalRecorder::messages();
                    SignalRecorder::tokens.clear();
                    const Outcome kernel = under_flags(cw, flags, [&](long double* out, uint32_t* eax) {
                        return zar2test_call_kernel(E(zar2math_kernel_ZARTQABS), slot, 16, out, eax);
                    });
                    ASSERT_EQ(raised, SignalRecorder::messages());
                    ASSERT_EQ(ours.depth, kernel.depth);
                    for (int i = 0; i < ours.depth; ++i)
                        EXPECT_EQ(std::memcmp(&ours.values[i], &kernel.values[i], 10), 0);
                    EXPECT_EQ(ours.status & 0x7F, kernel.status & 0x7F);
                    if (raised.empty()) {
                        EXPECT_EQ(ours.status & flags, flags);   // no condition's handler cleared them
                    }
                    EXPECT_EQ(ours.control_after, cw);
                }
}

// The S and D square roots tell an operand below 2^127 or 2^1023 by the slot's image after its
// store, and one below the least normal value by a compare with a bound the entry lays itself:
// at the least normal value, on each side of the upper bound, of the format's largest value and of its store's overflow
// threshold, and for far larger operands, infinities and NaNs, under every rounding with
// overflow and underflow masked and unmasked, and with the precision flag raised before the call
// or not (the one the ordinary path keeps where its store raises no overflow, underflow or
// invalid operation, and clears where it does), each entry leaves what its ordinary path leaves (taken under the same
// control word with the denormal-operand exception open, which none of these operands raises):
// the same value, stack depth, conditions, exception flags and control word.
TEST(MathRegisterForm, SquareRootEntriesAgreeWithTheirOrdinaryPathAtTheRangesEnds) {
    SignalRecorder recorder;
    auto call = [](uint16_t cw, uint16_t flags, const void* entry, long double x, int width, int fill) {
        const long double parts[1] = {x};
        const int32_t ints[2] = {0, 0};
        SignalRecorder::tokens.clear();
        return under_flags(cw, flags, [&](long double* out, uint32_t* eax) {
            return zar2test_call_register_form(entry, 1, width, parts, ints, out, eax, fill);
        });
    };
    struct Entry { const void* entry; int width; long double least; std::vector<long double> bounds; };
    const Entry entries[] = {
        {E(_ZARTSSQT), 4, 0x1p-126L,
         {0x1p127L, std::numeric_limits<float>::max(), 0x1.fffffe4p127L, 0x1.ffffffp127L, 0x1p128L, 2.0L}},
        {E(_ZARTDSQT), 8, 0x1p-1022L,
         {0x1p1023L, std::numeric_limits<double>::max(), 0x1.fffffffffffff4p1023L, 0x1.fffffffffffff8p1023L,
          0x1p1024L, 2.0L}},
    };
    for (const Entry& c : entries) {
        // The least normal value and above it (below it the kernel's operand is a denormal).
        std::vector<long double> xs = {c.least, std::nextafter(c.least, INFINITY), 0x1p16000L, INFINITY,
                                       from_bits(0xC000000000000000ull, 0x7FFF), from_bits(0xA000000000000000ull, 0x7FFF)};
        for (long double b : c.bounds)
            for (long double x : {b, std::nextafter(b, 0.0L), std::nextafter(b, INFINITY)})
                xs.push_back(x);
        for (uint16_t masks : {0x0362, 0x036A, 0x0372, 0x037A, 0x037F})
            for (uint16_t rounding : {0x0000, 0x0400, 0x0800, 0x0C00})
                for (uint16_t flags : {0x00, 0x20})
                    for (int fill : {0xFF, 0x00})   // the slot as the caller left it: a NaN's image or zeros
                        for (long double x : xs) {
                            const uint16_t cw = static_cast<uint16_t>(masks | rounding);
                            SCOPED_TRACE(::testing::Message() << "width " << c.width << " cw " << std::hex << cw << " flags "
                                                              << flags << " fill " << fill << " x " << double(x));
                            const Outcome ours = call(cw, flags, c.entry, x, c.width, fill);
                            const std::vector<int> raised = SignalRecorder::messages();
                            const Outcome ordinary = call(static_cast<uint16_t>(cw & ~0x02), flags, c.entry, x, c.width, fill);
                            ASSERT_EQ(raised, SignalRecorder::messages());
                            ASSERT_EQ(ours.depth, ordinary.depth);
                            for (int i = 0; i < ours.depth; ++i)
                                EXPECT_EQ(std::memcmp(&ours.values[i], &ordinary.values[i], 10), 0);
                            EXPECT_EQ(ours.status & 0x3F, ordinary.status & 0x3F);
                            EXPECT_EQ(ours.control_after, cw);
                            EXPECT_EQ(ordinary.control_after, cw & ~0x02);
                        }
    }
}

// An entry whose fast path is a procedure of its own, without a frame, goes on in the
// register-form entries' procedure, laying the frame, beside the other entries' code: a trap
// raised there (the precision exception of the slot's store, opened by the control word) still
// leaves the entry's caller the one value it pops, as the entry that raised it is found by that
// code's address too.
TEST(MathRegisterForm, TrapsAfterAFramelessFastPathLeaveTheEntrysResult) {
    SignalRecorder recorder;
    struct Case { const void* entry; std::vector<long double> parts; int slots; };
    const Case cases[] = {
        {E(_ZARTSEXP), {0.1L}, 4},       {E(_ZARTSXPS), {0.1L, 2.0L}, 8}, {E(_ZARTSSQT), {0.1L}, 4},
        {E(_ZARTDSQT), {0.1L}, 8},       {E(_ZARTSABS), {0.1L}, 4},       {E(_ZARTDABS), {0.1L}, 8},
        {E(_ZARTSNWN), {0.1L}, 4},       {E(_ZARTDNWN), {0.1L}, 8},       {E(_ZARTSLOG), {0.1L}, 4},
        {E(_ZARTSLG1), {0.1L}, 4},       {E(_ZARTSLG2), {0.1L}, 4},
    };
    for (const Case& c : cases) {
        for (uint16_t cw : {uint16_t(0x0342), uint16_t(0x0B42)}) {
            SCOPED_TRACE(::testing::Message() << "entry " << c.entry << " cw " << std::hex << cw);
            SignalRecorder::tokens.clear();
            const Outcome o = call_register_form(cw, c.entry, c.parts, c.slots);
            EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{3214});
            EXPECT_EQ(o.depth, 1);
            EXPECT_EQ(o.control_after, cw);
        }
    }
}

// The S and D remainder entries compute the remainder of ordinary operands themselves, behind a
// screen of each operand by its slot's store: on each side of every bound of that screen (the
// dividend's least normal and largest values and the overflow threshold, the divisor's least
// value 2^p above the least normal one, zeros, infinities, NaNs, unnormals, extended values the
// slot must round), of either sign, under control words of every rounding and with invalid
// operation, underflow or overflow masked, or the denormal-operand exception open, each entry
// leaves what its kernel leaves for the values its slots hold: the same conditions, value, stack
// depth, exception flags and control word.
TEST(MathRegisterForm, RemainderEntriesAgreeWithTheirKernelsAtEveryBound) {
    SignalRecorder recorder;
    struct Entry { const void* entry; const void* kernel; int width; long double least, largest, small_divisor; };
    const Entry entries[] = {
        {E(_ZARTSMOD), E(zar2math_kernel_ZARTSMOD), 4, 0x1p-126L, std::numeric_limits<float>::max(), 0x1p-102L},
        {E(_ZARTDMOD), E(zar2math_kernel_ZARTDMOD), 8, 0x1p-1022L, std::numeric_limits<double>::max(), 0x1p-969L},
    };
    for (const Entry& c : entries) {
        std::vector<long double> xs = {0.0L, INFINITY, from_bits(0xC000000000000000ull, 0x7FFF),
                                       from_bits(0xA000000000000000ull, 0x7FFF), from_bits(0x4000000000000000ull, 0x3FFF),
                                       from_bits(0x8000000000000001ull, 0x0000), 1.0L, 3.0L, 0x1.8p40L,
                                       1.0L + 0x1p-40L, 0x1p128L, 0x1p1024L};
        for (long double b : {c.least, c.largest, c.small_divisor, c.least / 4})
            for (long double v : {b, std::nextafter(b, 0.0L), std::nextafter(b, INFINITY)})
                xs.push_back(v);
        const size_t n = xs.size();
        for (size_t i = 0; i < n; ++i)
            xs.push_back(-xs[i]);
        for (uint16_t cw : {kThreadCW, kInvalidMaskedCW, kUnderflowMaskedCW, uint16_t(0x036A), uint16_t(0x0762),
                            uint16_t(0x0F62), uint16_t(0x0360)}) {
            for (long double x : xs) {
                for (long double y : xs) {
                    unsigned char slots[16] = {};
                    slot_value(x, cw, c.width, slots);
                    slot_value(y, cw, c.width, slots + c.width);
                    SignalRecorder::tokens.clear();
                    Outcome ours = call_register_form(cw, c.entry, {x, y}, 2 * c.width);
                    const std::vector<int> raised = SignalRecorder::messages();
                    SignalRecorder::tokens.clear();
                    Outcome k = call_kernel(cw, c.kernel, slots, 2 * c.width);
                    SCOPED_TRACE(::testing::Message() << "width " << c.width << " cw " << std::hex << cw << " x "
                                                      << double(x) << " y " << double(y));
                    ASSERT_EQ(raised, SignalRecorder::messages());
                    ASSERT_EQ(ours.depth, k.depth);
                    for (int i = 0; i < k.depth; ++i)
                        ASSERT_EQ(std::memcmp(&ours.values[i], &k.values[i], 10), 0);
                    EXPECT_EQ(ours.status & 0x1D, k.status & 0x1D);
                    EXPECT_EQ(ours.control_after, cw);
                }
            }
        }
    }
}

// The S and D remainder entries reduce a dividend far above its divisor (exponents 48 and more
// apart) by 40-bit quotients and fused multiply-adds where the processor has them and the SSE
// control register rounds to nearest with every exception masked: their remainder is the
// kernel's partial remainder's, bit for bit, over the distances on either side of that bound up
// to the largest dividends (S every distance), of either sign, for exact multiples (a zero of
// the dividend's sign), for remainders just below the divisor and quotients just off a power of
// two, under every x87 rounding; the x87 flags and control word are the kernel's, and the SSE
// control register, its flags included, is as the caller left it, also under ones that round
// otherwise, open the precision exception (where the entry keeps to the partial remainder, which
// raises nothing there) or have a flag set.
TEST(MathRegisterForm, RemainderOfFarApartOperandsIsTheKernels) {
    SignalRecorder recorder;
    auto load_mxcsr = [](uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); };
    auto read_mxcsr = [] {
        uint32_t v;
        asm volatile("stmxcsr %0" : "=m"(v));
        return v;
    };
    // bits: the fraction's; top: the largest dividend exponent; least: the least divisor exponent
    // the entry keeps (the rows go 7 below it); gaps from, to and by.
    struct { const void* entry; const void* kernel; int width, bits, top, least, from, to, by; } rows[] = {
        {E(_ZARTSMOD), E(zar2math_kernel_ZARTSMOD), 4, 23, 126, -102, 0, 240, 1},
        {E(_ZARTDMOD), E(zar2math_kernel_ZARTDMOD), 8, 52, 1022, -969, 40, 2050, 3},
    };
    for (auto& row : rows) {
        std::mt19937_64 rng(7919);
        const bool single = row.width == 4;
        auto fits = [&](double v) { return single ? double(float(v)) == v : true; };
        std::vector<std::pair<double, double>> cases;
        for (int d = row.from; d <= row.to; d += row.by) {
            for (int k = 0; k < 6; ++k) {
                const double m = 1 + std::ldexp(double(rng() >> (64 - row.bits)), -row.bits);
                double n = 1 + std::ldexp(double(rng() >> (64 - row.bits)), -row.bits);
                const int ey = std::max(row.least, row.top - d) - int(rng() % 8);
                // An S multiple is q·n of 12 bits each, exact.
                const int b = single ? 11 : 20;
                if (single && (k == 1 || k == 2))
                    n = std::ldexp(std::floor(std::ldexp(n, b)), -b);
                double x = std::ldexp(m, ey + d), y = std::ldexp(n, ey);
                if (k == 1)   // an exact multiple of the divisor
                    x = std::ldexp(std::floor(std::ldexp(m, b)) * n, ey + d - b);
                if (k == 2) {   // a remainder just below the divisor
                    x = std::ldexp(std::floor(std::ldexp(m, b)) * n, ey + d - b);
                    x = single ? double(std::nextafter(float(x), 0.0f)) : x - std::ldexp(1.0, ey - 52);
                }
                if (k == 3)   // a quotient just below a power of two
                    y = std::ldexp(1 + std::ldexp(1.0, -row.bits), ey), x = std::ldexp(1.0, ey + d);
                if (!std::isfinite(x) || !std::isnormal(y) || !fits(x) || !fits(y) ||
                    (single && (!std::isfinite(float(x)) || !std::isnormal(float(y)))))
                    continue;
                cases.emplace_back((k & 4) ? -x : x, (rng() & 1) ? -y : y);
            }
        }
        ASSERT_GT(cases.size(), size_t((row.to - row.from) / row.by * 4));
        for (uint32_t mxcsr : {0x1F80u, 0x1FA0u, 0x3F80u, 0x0F80u}) {
            for (uint16_t cw : {kThreadCW, uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62)}) {
                for (auto [x, y] : cases) {
                    unsigned char slots[16];
                    if (single) {
                        const float xs = float(x), ys = float(y);
                        std::memcpy(slots, &xs, 4);
                        std::memcpy(slots + 4, &ys, 4);
                    } else {
                        std::memcpy(slots, &x, 8);
                        std::memcpy(slots + 8, &y, 8);
                    }
                    SignalRecorder::tokens.clear();
                    load_mxcsr(mxcsr);
                    Outcome ours = call_register_form(cw, row.entry, {x, y}, 2 * row.width);
                    const uint32_t after = read_mxcsr();
                    load_mxcsr(0x1F80);
                    ASSERT_TRUE(SignalRecorder::tokens.empty());
                    Outcome k = call_kernel(cw, row.kernel, slots, 2 * row.width);
                    SCOPED_TRACE(::testing::Message() << std::hexfloat << "width " << row.width << " x " << x << " y "
                                                      << y << std::hex << " cw " << cw << " mxcsr " << mxcsr);
                    ASSERT_EQ(ours.depth, 1);
                    ASSERT_EQ(std::memcmp(&ours.values[0], &k.values[0], 10), 0) << ours.values[0] << " for "
                                                                                  << k.values[0];
                    EXPECT_EQ(ours.status & 0x3F, k.status & 0x3F);
                    EXPECT_EQ(ours.control_after, cw);
                    EXPECT_EQ(after, mxcsr);
                }
            }
        }
    }
}

// Operands that raise a condition, and control words that open the precision exception (or,
// for a denormal operand, the denormal-operand exception) so that even an ordinary root traps:
// the condition arises in the kernel and is the kernel's, named by the entry and its code.
TEST(MathRegisterForm, SquareRootEntriesLeaveConditionsToTheKernel) {
    SignalRecorder recorder;
    struct { const void* entry; int slot; uint32_t code; long double x; uint16_t cw; } cases[] = {
        {E(_ZARTSSQT), 4, 82, 2.0L, 0x0342},
        {E(_ZARTDSQT), 8, 18, 2.0L, 0x0342},
        {E(_ZARTQSQT), 16, 141, 2.0L, 0x0342},
        {E(_ZARTQSQT), 16, 141, from_bits(0x0000000000000004ull, 0x0000), 0x0360},
        {E(_ZARTDSQT), 8, 18, 1e-310L, 0x0360},
        {E(_ZARTSSQT), 4, 82, 1e-40L, 0x0360},
        {E(_ZARTSSQT), 4, 82, -4.0L, kThreadCW},
        {E(_ZARTDSQT), 8, 18, -0x1p-1074L, kThreadCW},
        {E(_ZARTQSQT), 16, 141, -0x1p-16000L, kThreadCW},
        {E(_ZARTQSQT), 16, 141, from_bits(0x4000000000000000ull, 0x3FFF), kThreadCW},   // unnormal
        {E(_ZARTDSQT), 8, 18, -0.0L, kThreadCW},
    };
    for (auto& c : cases) {
        SignalRecorder::conditions.clear();
        Outcome o = call_register_form(c.cw, c.entry, {c.x}, c.slot);
        ASSERT_EQ(SignalRecorder::conditions.size(), 1u) << c.code;
        const Recorded& r = SignalRecorder::conditions[0];
        ASSERT_TRUE(r.has_data) << c.code;
        EXPECT_EQ(r.data.code, c.code);
        EXPECT_EQ(r.data.entry, c.entry);
        EXPECT_EQ(o.depth, 1);
        EXPECT_EQ(o.control_after, c.cw);
    }
}

// An 80-bit value below the double range becomes a denormal or zero in the slot without an
// underflow condition; one above it arrives as +infinity (and raises ZAR2095), a signalling
// NaN as a quiet one: the store neither traps nor leaves the value behind on the x87 stack.
TEST(MathRegisterForm, DoubleSlotStoresThatRound) {
    SignalRecorder recorder;
    Outcome tiny = call_register_form(kThreadCW, E(_ZARTDSQT), {1e-320L}, 8);
    ASSERT_EQ(tiny.depth, 1);
    EXPECT_EQ(static_cast<double>(tiny.values[0]), std::sqrt(static_cast<double>(1e-320L)));
    Outcome below = call_register_form(kThreadCW, E(_ZARTDSQT), {1e-400L}, 8);
    ASSERT_EQ(below.depth, 1);
    EXPECT_EQ(below.values[0], 0.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
    for (uint16_t cw : {kThreadCW, uint16_t(0x0F62)}) {
        EXPECT_EQ(call_register_form(cw, E(_ZARTDSQT), {1e-320L}, 8).control_after, cw);
    }

    Outcome huge = call_register_form(kThreadCW, E(_ZARTDSQT), {1e400L}, 8);
    EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{2095});
    ASSERT_EQ(huge.depth, 1);
    EXPECT_TRUE(std::isinf(huge.values[0]));
    EXPECT_EQ(huge.control_after, kThreadCW);

    SignalRecorder::tokens.clear();
    long double snan = from_bits(0xA000000000000000ull, 0x7FFF);
    Outcome nan = call_register_form(kInvalidMaskedCW, E(_ZARTSSQT), {snan}, 4);
    ASSERT_EQ(nan.depth, 1);
    EXPECT_TRUE(std::isnan(nan.values[0]));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// The entries of two and four parts store each part alone: whichever part the slot format
// cannot hold (here one that becomes zero in its slot), the others keep their values and their
// places, nothing is left behind on the x87 stack and no flag of the stores but precision
// reaches the caller. The imaginary part returns the second slot; the product of (1, a)(b, c)
// shows the three others.
TEST(MathRegisterForm, SeveralPartsEachStoredIntoItsSlot) {
    SignalRecorder recorder;
    const long double s_tiny = 1e-50L, d_tiny = 1e-400L;
    struct Case {
        const char* what;
        const void* entry;
        std::vector<long double> parts;
        int slots;
        std::vector<long double> want;   // the x87 stack after the call, top first
    } const cases[] = {
        {"T IMG (1.5, tiny)", E(_ZARTTIMG), {1.5L, s_tiny}, 8, {0.0L}},
        {"T IMG (tiny, -2.5)", E(_ZARTTIMG), {s_tiny, -2.5L}, 8, {-2.5L}},
        {"T IMG (1e39, -3)", E(_ZARTTIMG), {1e39L, -3.0L}, 8, {-3.0L}},
        {"E IMG (1.5, tiny)", E(_ZARTEIMG), {1.5L, d_tiny}, 16, {0.0L}},
        {"E IMG (tiny, 0.75)", E(_ZARTEIMG), {d_tiny, 0.75L}, 16, {0.75L}},
        {"T MLT (1, tiny)(2, 3)", E(_ZARTTMLT), {1.0L, s_tiny, 2.0L, 3.0L}, 16, {2.0L, 3.0L}},
        {"T MLT (1, 0)(tiny, 3)", E(_ZARTTMLT), {1.0L, 0.0L, s_tiny, 3.0L}, 16, {0.0L, 3.0L}},
        {"T MLT (1, 0)(2, tiny)", E(_ZARTTMLT), {1.0L, 0.0L, 2.0L, s_tiny}, 16, {2.0L, 0.0L}},
        {"E MLT (1, 0)(2, tiny)", E(_ZARTEMLT), {1.0L, 0.0L, 2.0L, d_tiny}, 32, {2.0L, 0.0L}},
    };
    for (const Case& c : cases) {
        for (uint16_t cw : {kThreadCW, uint16_t(0x0F62)}) {
            SCOPED_TRACE(::testing::Message() << c.what << " cw " << std::hex << cw);
            SignalRecorder::tokens.clear();
            Outcome o = call_register_form(cw, c.entry, c.parts, c.slots);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            ASSERT_EQ(o.depth, static_cast<int>(c.want.size()));
            for (size_t i = 0; i < c.want.size(); ++i)
                EXPECT_EQ(o.values[i], c.want[i]) << i;
            EXPECT_EQ(o.status & 0x1D, 0);
            EXPECT_EQ(o.control_after, cw);
        }
    }
}

// The Q entry hands its argument to the kernel bit for bit: an unsupported encoding reaches the
// kernel's NaN probe, a denormal keeps its bits and gives their exact root.
TEST(MathRegisterForm, ExtendedPassesBitForBit) {
    long double unnormal = from_bits(0x4000000000000000ull, 0x3FFF);
    Outcome o = call_register_form(kInvalidMaskedCW, E(_ZARTQSQT), {unnormal}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_TRUE(o.status & 1);
    long double denormal = from_bits(0x0000000000000004ull, 0x0000);   // 2^-16443
    Outcome d = call_register_form(kThreadCW, E(_ZARTQSQT), {denormal}, 16);
    ASSERT_EQ(d.depth, 1);
    EXPECT_EQ(d.values[0], std::ldexp(1.0L, -16443) == denormal ? std::sqrt(denormal) : -1);
}

TEST(MathRegisterForm, ComplexEntriesTakeRealPartOnTop) {
    struct { const void* entry; int slots; } cases[] = {{E(_ZARTTSQT), 8}, {E(_ZARTESQT), 16}, {E(_ZARTRSQT), 32}};
    for (auto& c : cases) {
        Outcome o = call_register_form(kThreadCW, c.entry, {-4.0L, -0.0L}, c.slots);
        ASSERT_EQ(o.depth, 2);
        EXPECT_EQ(std::fabs(o.values[0]), 0.0L);
        EXPECT_EQ(std::fabs(o.values[1]), 2.0L);
        Outcome p = call_register_form(kThreadCW, c.entry, {3.0L, 4.0L}, c.slots);
        ASSERT_EQ(p.depth, 2);
        EXPECT_EQ(p.values[0], 2.0L);
        EXPECT_EQ(p.values[1], 1.0L);
        EXPECT_EQ(p.control_after, kThreadCW);
    }
}

// ---------------------------------------------------------------------------------------------

template <class F>
void expect_control_word_kept(F&& service) {
    for (uint16_t cw : {kThreadCW, uint16_t(0x0F62)}) {
        load_control_word(cw);
        service();
        uint16_t after = control_word();
        int depth = 0;
        asm volatile("fxam\n\tfnstsw %%ax" : "=a"(depth));
        load_control_word(kLibraryCW);
        EXPECT_EQ(after, cw);
        EXPECT_EQ(depth & 0x4500, 0x4100);   // the x87 stack is empty again
    }
}

TEST(MathCallableServices, RealServices) {
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 4.0, r = 0;
    expect_control_word_kept([&] { ZARSDSQT(&x, &fc, &r); });
    EXPECT_EQ(r, 2.0);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(fc.instance, 0u);

    float xs = 0.25f, rs = 0;
    ZARSSSQT(&xs, nullptr, &rs);   // no feedback area to touch
    EXPECT_EQ(rs, 0.5f);

    // A Q result is exactly 10 bytes.
    long double xq = 2.0L;
    unsigned char area[16];
    std::memset(area, 0xAB, sizeof area);
    expect_control_word_kept([&] { ZARSQSQT(&xq, &fc, reinterpret_cast<long double*>(area)); });
    long double rq = 0;
    std::memcpy(&rq, area, 10);
    EXPECT_EQ(rq, std::sqrt(2.0L));
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(area[i], 0xAB) << i;
    EXPECT_TRUE(fc.is_success());
}

TEST(MathCallableServices, ComplexServices) {
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    MathComplexS t{3, 4};
    float out[3] = {0, 0, 99};
    expect_control_word_kept([&] { ZARSTSQT(&t, &fc, reinterpret_cast<MathComplexS*>(out)); });
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 99.0f);
    EXPECT_TRUE(fc.is_success());

    MathComplexD e{-4, -0.0}, re{};
    ZARSESQT(&e, nullptr, &re);
    EXPECT_EQ(re.re, 0.0);
    EXPECT_EQ(re.im, 2.0);

    // R parts are 16 bytes apart; each part is written in its first 10 bytes only.
    MathComplexQ z{};
    z.re.value = 0;
    z.im.value = -8;
    unsigned char area[32];
    std::memset(area, 0xAB, sizeof area);
    expect_control_word_kept([&] { ZARSRSQT(&z, &fc, reinterpret_cast<MathComplexQ*>(area)); });
    long double u = 0, v = 0;
    std::memcpy(&u, area, 10);
    std::memcpy(&v, area + 16, 10);
    EXPECT_EQ(u, 2.0L);
    EXPECT_EQ(v, -2.0L);
    for (int i : {10, 11, 12, 13, 14, 15, 26, 27, 28, 29, 30, 31})
        EXPECT_EQ(area[i], 0xAB) << i;
}

// ---------------------------------------------------------------------------------------------

TEST(MathX87, ControlAndStatusWordServices) {
    uint16_t old = 0, zero = 0, mask0 = 0, status = 0xFFFF;
    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    load_control_word(kThreadCW);
    // A zero divide left pending (unmasked): the next waiting instruction would trap.
    asm volatile("fldz\n\tfld1\n\tfdiv %%st(1), %%st" ::: "st", "st(1)");
    _ZAR2M87(&zero, &mask0, &old, &fc);   // mask 0: only reports, and clears the flags
    uint16_t after = control_word(), sw = status_word();
    asm volatile("fstp %%st(0)\n\tfstp %%st(0)" ::: "st", "st(1)");
    load_control_word(kLibraryCW);
    EXPECT_EQ(old, kThreadCW);
    EXPECT_EQ(after, kThreadCW);
    EXPECT_EQ(sw & 0x3F, 0);   // pending flags cleared
    EXPECT_TRUE(fc.is_success());

    uint16_t rc = 0x0C00;
    load_control_word(kThreadCW);
    _ZAR2M87(&rc, &rc, &old, nullptr);
    after = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(old, kThreadCW);
    EXPECT_EQ(after, 0x0F62);

    load_control_word(0x037E);
    asm volatile("fldz\n\tfld1\n\tfdiv %%st(1), %%st\n\tfstp %%st(0)\n\tfstp %%st(0)" ::: "st", "st(1)");
    _ZAR2S87(&status, &fc);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(status & 0x04);
}

TEST(MathX87, DefaultControlWord) {
    for (auto [cw, token] : {std::pair{kThreadCW, 315}, {uint16_t(0x1322), 315}, {kLibraryCW, 188},
                             {uint16_t(0x0F62), 188}}) {
        load_control_word(cw);
        int t = zar2math_defaultFPUCW();
        load_control_word(kLibraryCW);
        EXPECT_EQ(t, token) << std::hex << cw;
    }
}

TEST(MathX87, ValidateRealAndZero) {
    const float fi = std::numeric_limits<float>::infinity();
    const double di = std::numeric_limits<double>::infinity();
    float sv[] = {fi, -fi, std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.0f, 1e-45f};
    int sw[] = {0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(zar2math_validate_real(&sv[i], 4), sw[i]) << i;
    double dv[] = {di, -di, std::numeric_limits<double>::quiet_NaN(), 1.5, -0.0, 5e-324};
    uint64_t nan_low = 0x7FF0000000000001ull;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(zar2math_validate_real(&dv[i], 8), sw[i]) << i;
    EXPECT_EQ(zar2math_validate_real(&nan_low, 8), 1);
    struct { long double v; int want; } q[] = {
        {from_bits(0x8000000000000000ull, 0x7FFF), 0},   // +inf
        {from_bits(0x8000000000000000ull, 0xFFFF), 0},   // -inf
        {from_bits(0xC000000000000000ull, 0x7FFF), 1},   // quiet NaN
        {from_bits(0xA000000000000000ull, 0x7FFF), 1},   // signalling NaN
        {from_bits(0x4000000000000000ull, 0x3FFF), 1},   // unnormal
        {from_bits(0x8000000000000001ull, 0x0000), 1},   // pseudo-denormal
        {from_bits(0x0000000000000001ull, 0x0000), 0},   // denormal
        {2.5L, 0},
    };
    for (auto& c : q) {
        load_control_word(kThreadCW);
        int got = zar2math_validate_real(&c.v, 16);
        uint16_t after = control_word(), s = status_word();
        load_control_word(kLibraryCW);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(after, kThreadCW);
        EXPECT_EQ(s & 0x3F, 0);
    }
    float z4[] = {0.0f, -0.0f, 1e-45f};
    double z8[] = {0.0, -0.0, 5e-324};
    long double z16[] = {0.0L, -0.0L, from_bits(1, 0)};
    int zw[] = {1, -1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zar2math_is_arg_zero(&z4[i], 4), zw[i]);
        EXPECT_EQ(zar2math_is_arg_zero(&z8[i], 8), zw[i]);
        EXPECT_EQ(zar2math_is_arg_zero(&z16[i], 16), zw[i]);
    }
}

TEST(MathX87, PopAndCompare) {
    long double vals[3] = {1.5L, 2.5L, 3.5L}, left[8];
    double dest[4] = {0, 0, 0, 0};
    EXPECT_EQ(zar2test_pop_helper(dest, 8, 2, 0, vals, left), 0);           // empty stack
    int n = zar2test_pop_helper(dest, 8, 2, 3, vals, left);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dest[0], 1.5);
    EXPECT_EQ(dest[1], 2.5);
    EXPECT_EQ(left[0], 3.5L);                                              // the third stays
    MathQSlot ext[2] = {};
    EXPECT_EQ(zar2test_pop_helper(ext, 16, 5, 2, vals, left), 2);   // extended, 16 bytes apart
    EXPECT_EQ(ext[0].value, 1.5L);
    EXPECT_EQ(ext[1].value, 2.5L);
    EXPECT_EQ(zar2test_pop_helper(reinterpret_cast<void*>(0x1000), 8, 2, 1, vals, left), 0);

    long double one = 1.0L, nan = std::numeric_limits<long double>::quiet_NaN();
    double two = 2.0, half = 0.5;
    int depth = -1;
    EXPECT_EQ(zar2test_float_compare(&two, 8, &one, &depth), 1);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(zar2test_float_compare(&half, 8, &one, &depth), 0);
    EXPECT_EQ(zar2test_float_compare(&one, 16, &one, &depth), 1);
    load_control_word(kThreadCW);
    int unordered = zar2test_float_compare(&two, 8, &nan, &depth);
    uint16_t s = status_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(unordered, 0);
    EXPECT_EQ(s & 1, 0);
}

TEST(MathX87, ComplexLogUnderflowToken) {
    float a2 = 2.0f, b = 123.0f, a05 = 0.5f, bm1 = -1.0f, a1 = 1.0f, bden = 1e-40f, bsmall = 0.25f;
    EXPECT_EQ(zar2math_complex_log(&a2, &b, 4), 194);
    EXPECT_EQ(zar2math_complex_log(&a05, &bm1, 4), 193);
    EXPECT_EQ(zar2math_complex_log(&a05, &bsmall, 4), 194);
    EXPECT_EQ(zar2math_complex_log(&a1, &bden, 4), 257);
    EXPECT_EQ(zar2math_complex_log(&a1, &bsmall, 4), 193);
    double d1 = 1.0, dden = 1e-310;
    EXPECT_EQ(zar2math_complex_log(&d1, &dden, 8), 257);
    EXPECT_EQ(status_word() & 0x3F, 0);
}

TEST(MathX87, ClearStackKeepsControlWord) {
    load_control_word(0x0F62);
    asm volatile("fld1\n\tfld1\n\tfldz" ::: "st", "st(1)", "st(2)");
    zar2math_clear_FPU_stack();
    uint16_t cw = control_word();
    int tag = 0;
    asm volatile("fxam\n\tfnstsw %%ax" : "=a"(tag));
    load_control_word(kLibraryCW);
    EXPECT_EQ(cw, 0x0F62);
    EXPECT_EQ(tag & 0x4500, 0x4100);
}

}  // namespace

namespace {

// An invalid-operation flag that an earlier, masked operation left standing does not change what
// an entry does with a quiet NaN. The entries that screen by unordered compares tell a compare
// that faulted on a signalling NaN under an unmasked invalid operation (the operand still on the
// stack) by the error-summary bit, which only an unmasked exception sets, not by the sticky flag.
TEST(MathRegisterForm, AStaleInvalidFlagLeavesANaNsResultAlone) {
    SignalRecorder recorder;
    const long double qnan = from_bits(0xC000000000000000ull, 0x7FFF);
    struct Case { const char* name; const void* entry; int parts; int width; };
    const Case cases[] = {
        {"SLOG", E(_ZARTSLOG), 1, 4}, {"SLG1", E(_ZARTSLG1), 1, 4}, {"SLG2", E(_ZARTSLG2), 1, 4},
        {"SEXP", E(_ZARTSEXP), 1, 4}, {"SERF", E(_ZARTSERF), 1, 4}, {"SERC", E(_ZARTSERC), 1, 4},
        {"SXPS", E(_ZARTSXPS), 2, 4}, {"TMLT", E(_ZARTTMLT), 4, 4}, {"TDVD", E(_ZARTTDVD), 4, 4},
        {"EMLT", E(_ZARTEMLT), 4, 8}, {"EDVD", E(_ZARTEDVD), 4, 8}, {"RMLT", E(_ZARTRMLT), 4, 16},
        {"RDVD", E(_ZARTRDVD), 4, 16},
    };
    int32_t ints[2] = {0, 0};
    for (const Case& c : cases)
        for (int k = 0; k < c.parts; ++k) {
            std::vector<long double> parts(c.parts, 1.5L);
            parts[k] = qnan;
            const int bytes = c.parts * c.width;
            const Outcome clean = call_register_form(kInvalidMaskedCW, c.entry, parts, bytes);
            const Outcome stale = under(kInvalidMaskedCW, [&](long double* out, uint32_t* eax) {
                asm volatile("fldz\n\tfld %%st(0)\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");   // 0/0, masked
                return zar2test_call_register_form(c.entry, c.parts, bytes, parts.data(), ints, out, eax);
            });
            SCOPED_TRACE(::testing::Message() << c.name << " NaN in part " << k);
            ASSERT_EQ(stale.depth, clean.depth);
            for (int i = 0; i < clean.depth; ++i)
                EXPECT_EQ(std::memcmp(&stale.values[i], &clean.values[i], 10), 0) << i;
            EXPECT_EQ(stale.control_after, kInvalidMaskedCW);
        }
}

}  // namespace
