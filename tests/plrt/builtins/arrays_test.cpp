// The built-in functions over arrays: the walk of connected and not-connected arrays against a
// model of row-major subscripts, the subscript stepper, the integer and float vector forms, and
// SUM and PROD over FIXED BINARY, FIXED DECIMAL and float arrays with their conditions, and the
// complex float products through the math library.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "builtins/array_support.h"
#include "convert/decimal_support.h"
#include "plrt/builtins/arrays/walk.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

using arraytest::Descriptor;
using arraytest::Dim;
using arraytest::GuardedPage;
using dectest::Raised;
using dectest::RaiseRecorder;

namespace {

// The outcome expected of the array reductions when the descriptor or the array address is
// refused. The bad-array test wants it once per entry called, so four times for each case.
constexpr Raised kBadArray{11, 12, 0};
// Expected when a sum or product leaves 31 bits or 31 digits. The target still receives the
// low-order part after it, so tests go on to compare the value, which they do not do after the
// size condition {3, 4, 0x20}.
constexpr Raised kFixedOverflow{2, 3, 0x20};

// The byte offsets of every element in row-major order (last subscript fastest).
std::vector<int64_t> model_offsets(const std::vector<Dim>& dims) {
    // The subscripts here count from zero and the offsets are relative to the first element, so
    // lower bounds play no part. Extents must be at least 1: a zero extent would never equal the
    // incremented subscript and the loop would run on.
    std::vector<int64_t> out;
    std::vector<int32_t> s(dims.size(), 0);
    for (;;) {
        // The offset is computed afresh from the full subscript vector, not by adding increments,
        // so that the model shares no arithmetic with the step table and stepper it is used to
        // check.
        int64_t off = 0;
        for (size_t i = 0; i < dims.size(); ++i)
            off += int64_t(s[i]) * dims[i].multiplier;
        out.push_back(off);
        size_t k = dims.size();
        // Advances like an odometer. With extents {2, 3}, subscripts (0, 2) bump the last to 3,
        // which wraps to 0 and carries, giving (1, 0). When the carry passes the first dimension,
        // k reaches 0 and the list is complete.
        while (k > 0 && ++s[k - 1] == dims[k - 1].extent)
            s[--k] = 0;
        if (k == 0)
            return out;
    }
}

// A random cross-section of a parent array of 4-byte elements: 1 to 3 dimensions, negative
// lower bounds, every dimension taken with a step of 1 to 3 of the parent's elements and
// sometimes backwards. Answers the dimensions and the offset of the first element in the parent.
struct Section {
    std::vector<Dim> dims;
    // In bytes, not elements. It is the start of the walk, which for a dimension taken backwards
    // lies at the high end of that dimension in the parent.
    int64_t first;
    // The size of the parent, which the caller needs to allocate storage that covers every offset
    // the section can reach.
    size_t parent_elements;
};

Section random_section(std::mt19937& rng) {
    const int n = int(rng() % 3) + 1;
    std::vector<int32_t> parent(n);
    for (auto& e : parent)
        e = int32_t(rng() % 6) + 1;
    Section s{{}, 0, 1};
    for (int i = n - 1; i >= 0; --i)
        s.parent_elements *= size_t(parent[i]);
    // Multipliers of the parent in row-major order, built from the last dimension outwards. A 4 x
    // 5 parent of 4-byte elements gives {20, 4}.
    int64_t parent_mult = 4;
    std::vector<int64_t> mults(n);
    for (int i = n - 1; i >= 0; --i) {
        mults[i] = parent_mult;
        parent_mult *= parent[i];
    }
    s.dims.resize(n);
    for (int i = 0; i < n; ++i) {
        const int step = int(rng() % 3) + 1;
        // The extent is limited so that (extent - 1) * step stays inside the parent. With 6 parent
        // elements and a step of 2, (6 - 1) / 2 + 1 = 3 is the largest extent possible, covering
        // subscripts 0, 2 and 4.
        const int extent = int(rng() % ((parent[i] - 1) / step + 1)) + 1;
        const bool backwards = rng() % 4 == 0;
        // The start is drawn from the room left over by the span. For 6 elements, step 2 and
        // extent 3 the span is 4, so a forward section starts at 0 or 1, and a backward one at 5
        // or 4 and ends at 1 or 0.
        const int start = backwards ? parent[i] - 1 - int(rng() % (parent[i] - (extent - 1) * step))
                                    : int(rng() % (parent[i] - (extent - 1) * step));
        s.first += start * mults[i];
        // The lower bound, 0 to -4, changes the descriptor's virtual origin but not where the
        // section lies. A backward dimension is expressed by a negative multiplier.
        s.dims[i] = {-int32_t(rng() % 5), extent, int32_t((backwards ? -step : step) * mults[i])};
    }
    return s;
}

// Checks three consumers of one descriptor against the same list of offsets: the walk template,
// the SUM entry and the subscript stepper. The fixed seed makes a failing round reproducible.
TEST(ArrayWalk, RandomSectionsVisitTheModelsOffsets) {
    std::mt19937 rng(4101);
    for (int round = 0; round < 2000; ++round) {
        const Section s = random_section(rng);
        Descriptor d(4, s.dims);
        const auto expected = model_offsets(s.dims);
        // Each parent element holds a different value, so a sum over the wrong elements is likely
        // to show. With at most 216 elements the largest value is 1506, so no sum comes near the
        // 31-bit limit.
        std::vector<int32_t> parent(s.parent_elements);
        for (size_t i = 0; i < parent.size(); ++i)
            parent[i] = int32_t(i * 7 + 1);
        // The base address is that of the section's first element, not of the parent and not of
        // the virtual origin. Backward dimensions therefore reach to lower addresses from here.
        const auto* first = reinterpret_cast<const uint8_t*>(parent.data()) + s.first;
        for (bool not_connected : {true, false}) {
            // A connected walk is one run of equally spaced elements: only sections that are
            // one run may be called connected.
            if (!not_connected) {
                // Dimensions join into one run when each multiplier equals the full length of the
                // next dimension. Multipliers {12, 4} with extents {2, 3} qualify, since 12 = 3 *
                // 4; {20, 4} leave a gap of 8 bytes after each row.
                bool one_run = true;
                for (size_t i = 0; i + 1 < s.dims.size(); ++i)
                    one_run &= s.dims[i].multiplier == s.dims[i + 1].extent * s.dims[i + 1].multiplier;
                if (!one_run)
                    continue;
            }
            std::vector<int64_t> seen;
            const int32_t stride = s.dims.back().multiplier;
            // The walk hands over runs: an address and a count of elements spaced by the last
            // dimension's multiplier. The callback expands them back to single offsets. Its false
            // result lets the walk go on; the reductions need a way to end early at a zero factor.
            plrt::arrays::walk(first, d.get(), not_connected, [&](const uint8_t* p, int32_t count) {
                for (int32_t k = 0; k < count; ++k)
                    seen.push_back(p + int64_t(k) * stride - first);
                return false;
            });
            ASSERT_EQ(seen, expected) << "round " << round;
        }
        // The same elements summed by the reduction through its descriptor.
        int64_t sum = 0;
        for (int64_t off : expected)
            sum += *reinterpret_cast<const int32_t*>(first + off);
        // Serves as both element and target descriptor: FIXED BINARY(31) with scale zero, the
        // scale byte being held with 128 added.
        const ArithDescriptor bin31{0, kArithLong, 31, 128};
        int32_t result = 0;
        // The not-connected form is valid for every section, contiguous or not, so the flag can
        // stay at 1 for all rounds.
        const uint8_t nc = 1;
        _KVAPASCA(first, d.get(), &bin31, &result, &bin31, &nc);
        ASSERT_EQ(result, sum) << "round " << round;
        // And stepped through by compiled code's subscript stepper, one past the end included.
        std::vector<int32_t> subs(s.dims.size() + 2, 1);
        // Marker values on both sides of the vector: a stepper that writes before the first or
        // past the last subscript changes them, and the comparison with at_end below fails.
        subs.front() = subs.back() = 0x5EB5;
        int64_t off = 0;
        // The stepper reports increments, not addresses, so the offsets are rebuilt by adding them
        // up, starting from the first element at 0. One call fewer than there are elements brings
        // the subscripts to the last one.
        std::vector<int64_t> stepped{0};
        for (size_t k = 1; k < expected.size(); ++k) {
            int32_t inc = 0;
            _KVAPAIDA(d.get(), subs.data() + 1, &inc);
            off += inc;
            stepped.push_back(off);
        }
        // Set to a value other than 0 so that the zero expected after the last element must have
        // been written by the call.
        int32_t inc = -1;
        // Taken after the last valid step, markers included, so the comparison covers the
        // subscripts as well as the words around them.
        const std::vector<int32_t> at_end(subs);
        _KVAPAIDA(d.get(), subs.data() + 1, &inc);
        ASSERT_EQ(stepped, expected) << "round " << round;
        EXPECT_EQ(inc, 0);
        EXPECT_EQ(subs, at_end) << "the stepper at the last element leaves the vector as it is";
    }
}

TEST(ArrayWalk, CrossSectionOfAFourByFiveArray) {
    // A 2 x 3 section of a 4 x 5 array of 4-byte elements: rows at 0 and 20, delta 8.
    Descriptor d(4, {{1, 2, 20}, {1, 3, 4}});
    // One entry is enough for two dimensions: the last dimension is covered by the run itself, and
    // the table describes the dimension outside it.
    plrt::arrays::StepEntry table[1];
    plrt::arrays::build_step_table(table, d.get());
    EXPECT_EQ(table[0].reset, 2);
    // The delta is counted from one past the end of a row: three elements of 4 bytes bring the
    // address to 12, and 8 more reach the next row at 20.
    EXPECT_EQ(table[0].delta, 8);
    std::vector<int32_t> subs{1, 3};
    int32_t inc = 0;
    _KVAPAIDA(d.get(), subs.data(), &inc);
    EXPECT_EQ(subs, (std::vector<int32_t>{2, 1}));
    // The stepper counts from the last element itself, which lies at offset 8, so its increment to
    // the row at 20 is 12 and not the table's 8.
    EXPECT_EQ(inc, 20 - 2 * 4);
}

// Runs the fixed and the float reductions over arrays they must refuse. A refusal raises the
// condition once per call and leaves the target as it was.
TEST(ArrayWalk, BadArraysRaiseErrorAndReadNothing) {
    int32_t data[4] = {1, 2, 3, 4};
    const ArithDescriptor bin31{0, kArithLong, 31, 128};
    const uint8_t nc = 1;
    Descriptor zero(4, {{1, 0, 4}});
    // Here the bad extent is in the last dimension while the first one is valid, so a check of the
    // first dimension alone would not catch it.
    Descriptor negative(4, {{1, 2, 16}, {1, -3, 4}});
    std::vector<Dim> sixteen(16, Dim{1, 1, 4});
    Descriptor too_many(4, sixteen);
    Descriptor none(4, {});
    // A valid descriptor, paired with a null array address, so that the address and not the
    // descriptor is the reason for the refusal.
    Descriptor good(4, {{1, 4, 4}});
    struct Case {
        const char* what;
        const void* array;
        ArrayDescriptor* d;
    } cases[] = {{"zero extent", data, zero.get()}, {"negative extent", data, negative.get()},
                 {"16 dimensions", data, too_many.get()}, {"no dimensions", data, none.get()},
                 {"null array", nullptr, good.get()}};
    for (const auto& c : cases) {
        // A new recorder per case keeps the conditions of one case from being counted in the next.
        RaiseRecorder rec;
        // Values no reduction of the data 1 to 4 would produce by itself: their survival shows
        // that a refused call stores nothing, neither a result nor a zero.
        int32_t target = 77;
        double ftarget = 5.0;
        _KVAPASCA(c.array, c.d, &bin31, &target, &bin31, &nc);
        _KVAPAPCA(c.array, c.d, &bin31, &target, &bin31, &nc);
        _KVAPASFC(c.array, c.d, &ftarget, &nc);
        _KVAPAPFC(c.array, c.d, &ftarget, &nc);
        EXPECT_EQ(rec.raised(), std::vector<Raised>(4, kBadArray)) << c.what;
        EXPECT_EQ(target, 77) << c.what;
        EXPECT_EQ(ftarget, 5.0) << c.what;
    }
}

// ---- Integer vectors ----

using Vector = int32_t (*)(const void*, int32_t, int32_t);

// Lays the values out stride bytes apart, each narrowed to the element type. The stride must be
// positive. The gaps are filled with 0xEE so that a read from the wrong place changes the result,
// and the 8 spare bytes keep the buffer non-empty when there are no values.
template <class T>
std::vector<uint8_t> laid(const std::vector<int64_t>& values, int32_t stride) {
    std::vector<uint8_t> out(values.size() * size_t(stride) + 8, 0xEE);
    for (size_t i = 0; i < values.size(); ++i) {
        const T v = T(values[i]);
        std::memcpy(out.data() + i * size_t(stride), &v, sizeof v);
    }
    return out;
}

TEST(IntegerVectors, RandomVectorsAgainstAThirtyTwoBitModel) {
    // Pairs the PROD and SUM entries for one element size and signedness, so that one loop can
    // check all six element types with the same model.
    struct Form {
        Vector prod, sum;
        int size;
        bool is_signed;
    } forms[] = {{_KVAPAI4P, _KVAPAI4S, 4, true},  {_KVAPAI2P, _KVAPAI2S, 2, true},
                 {_KVAPAI1P, _KVAPAI1S, 1, true},  {_KVAPAU4P, _KVAPAU4S, 4, false},
                 {_KVAPAU2P, _KVAPAU2S, 2, false}, {_KVAPAU1P, _KVAPAU1S, 1, false}};
    std::mt19937 rng(4102);
    for (const auto& f : forms) {
        for (int round = 0; round < 300; ++round) {
            // Zero elements is among the lengths drawn; the model then leaves the sum at 0 and the
            // product at 1, and the functions must answer the same.
            const int n = int(rng() % 12);
            const int32_t stride = f.size * int32_t(rng() % 3 + 1);
            std::vector<int64_t> v(n);
            for (auto& x : v) {
                // Keeps the top size bytes of the random word: a shift of 24, 16 or 0 for sizes 1,
                // 2 and 4. The narrowing casts that follow extend the sign, so 0xFF becomes -1 for
                // a signed byte and 255 for an unsigned one.
                const uint32_t bits = uint32_t(rng()) >> (32 - 8 * f.size);
                x = f.is_signed ? (f.size == 4 ? int64_t(int32_t(bits)) : f.size == 2 ? int16_t(bits) : int8_t(bits))
                                : int64_t(bits);
                // One value in five is cut down to -3 to 3, which plants zeros and small factors;
                // otherwise a zero would be rare in the 4-byte vectors.
                if (rng() % 5 == 0)
                    x = x % 4;
            }
            const auto bytes = f.size == 4 ? laid<uint32_t>(v, stride) : f.size == 2 ? laid<uint16_t>(v, stride)
                                                                                        : laid<uint8_t>(v, stride);
            // Unsigned arithmetic wraps modulo 2^32 with defined behaviour, which is the result
            // expected of both signed and unsigned forms, compared here by their bits. These
            // vector forms report no overflow.
            uint32_t sum = 0, prod = 1;
            for (auto x : v)
                sum += uint32_t(x);
            for (auto x : v)
                if ((prod *= uint32_t(x)) == 0)
                    break;
            ASSERT_EQ(uint32_t(f.sum(bytes.data(), n, stride)), sum);
            ASSERT_EQ(uint32_t(f.prod(bytes.data(), n, stride)), prod);
        }
    }
    const uint8_t b[] = {200, 100};
    EXPECT_EQ(_KVAPAU1S(b, 2, 1), 300);
    // As signed bytes the same storage holds -56 and 100, so the sum is 44 where the unsigned form
    // gives 300.
    EXPECT_EQ(_KVAPAI1S(b, 2, 1), 44);
    EXPECT_EQ(_KVAPAI4P(b, 0, 4), 1);
    EXPECT_EQ(_KVAPAI4S(b, 0, 4), 0);
}

// Only two elements lie before the unreadable page although the count says five. Loading a third
// element, even one fetched ahead and then discarded, would fault and end the test program.
TEST(IntegerVectors, ProdStopsAtZeroWithoutReadingFurther) {
    GuardedPage page;
    auto* p = reinterpret_cast<int32_t*>(page.before_guard(8));
    p[0] = 3;
    p[1] = 0;
    EXPECT_EQ(_KVAPAI4P(p, 5, 4), 0);
    EXPECT_EQ(_KVAPAU4P(p, 5, 4), 0);
}

// ---- FIXED BINARY and FIXED DECIMAL arrays ----

TEST(FixedArrays, BinaryElementsOfEveryKindAgainstTheModel) {
    std::mt19937 rng(4104);
    for (int size : {1, 2, 4})
        for (bool is_unsigned : {false, true})
            for (bool host : {false, true})
                for (bool complex : {false, true}) {
                    // A signed element gives up one bit to the sign: 2 bytes make precision 15
                    // signed and 16 unsigned. The descriptor below states 31 for 4-byte elements
                    // of either kind.
                    const uint8_t p = uint8_t(size * 8 - (is_unsigned ? 0 : 1));
                    const ArithDescriptor ed{0, uint8_t((complex ? kArithComplex : 0) | (is_unsigned ? kArithUnsigned : 0) |
                                                        (host ? kArithHost : 0) | (size == 4 ? kArithLong : 0)),
                                             uint8_t(size == 4 ? 31 : p), 128};
                    // The target keeps one format throughout, signed 32-bit in the machine's own
                    // byte order, so the results can be read straight from an int32_t array
                    // whatever the element's format.
                    const ArithDescriptor td{0, uint8_t(kArithLong | (complex ? kArithComplex : 0)), 31, 128};
                    for (int round = 0; round < 60; ++round) {
                        const int rows = int(rng() % 3) + 1, cols = int(rng() % 5) + 1;
                        const int parts = complex ? 2 : 1;
                        // Elements are either adjacent or separated by a gap of their own size.
                        // For complex elements the pair counts as one element, so its two parts
                        // stay adjacent.
                        const int32_t stride = size * parts * (int(rng() % 2) + 1);
                        std::vector<uint8_t> data(size_t(rows * cols * stride + 16));
                        // The sum is kept in 64 bits, separately for real and imaginary parts, so
                        // the model holds the exact total; the product is cut back to 32 bits
                        // after each step instead.
                        int64_t sum[2] = {0, 0};
                        int64_t prod = 1;
                        bool stopped = false, prod_overflow = false;
                        for (int r = 0; r < rows; ++r)
                            for (int c = 0; c < cols; ++c)
                                for (int part = 0; part < parts; ++part) {
                                    // Random bits of the element's width, and a third of the time
                                    // a value from 0 to 4, so that products also meet zeros and
                                    // steps that fit.
                                    uint32_t bits = uint32_t(rng()) >> (32 - 8 * size);
                                    if (rng() % 3 == 0)
                                        bits %= 5;
                                    int64_t v = is_unsigned ? int64_t(bits)
                                                : size == 4 ? int64_t(int32_t(bits))
                                                : size == 2 ? int64_t(int16_t(bits))
                                                            : int64_t(int8_t(bits));
                                    uint8_t* at = data.data() + (r * cols + c) * stride + part * size;
                                    // Writes the low byte first for ordinary elements and last for
                                    // those marked kArithHost, whose most significant byte comes
                                    // first in storage.
                                    for (int k = 0; k < size; ++k)
                                        at[host ? size - 1 - k : k] = uint8_t(bits >> (8 * k));
                                    sum[part] += v;
                                    if (part == 0 && !stopped) {
                                        // The running product fits 32 bits and the factor at most
                                        // 33 with its sign, so this multiplication is exact in 64
                                        // bits and can be tested for leaving the 32-bit range.
                                        const int64_t x = int64_t(int32_t(prod)) * v;
                                        prod_overflow |= x != int64_t(int32_t(x));
                                        // The walk goes on with the low 32 bits. A step such as
                                        // 65536 * 65536 leaves 0 there, so it both counts as an
                                        // overflow and ends the product.
                                        prod = int32_t(uint32_t(uint64_t(x)));
                                        stopped = prod == 0;
                                    }
                                }
                        // The lower bounds -2 and 5 must have no effect on the result. The rows
                        // follow one another without a gap, but the array is still passed as not
                        // connected to exercise that path.
                        Descriptor d(uint32_t(size * parts), {{-2, rows, cols * stride}, {5, cols, stride}});
                        const uint8_t nc = 1;
                        int32_t target[2] = {0, 0};
                        {
                            RaiseRecorder rec;
                            _KVAPASCA(data.data(), d.get(), &ed, target, &td, &nc);
                            // Overflow of a sum is judged on the exact total, not at each step: a
                            // total that passes 2^31 and comes back must raise nothing. For real
                            // elements sum[1] stays 0 and cannot contribute.
                            const bool overflow = sum[0] != int32_t(sum[0]) || sum[1] != int32_t(sum[1]);
                            EXPECT_EQ(rec.raised().empty(), !overflow);
                            ASSERT_EQ(target[0], int32_t(uint32_t(uint64_t(sum[0]))));
                            if (complex) {
                                ASSERT_EQ(target[1], int32_t(uint32_t(uint64_t(sum[1]))));
                            }
                        }
                        if (!complex) {
                            RaiseRecorder rec;
                            _KVAPAPCB(data.data(), d.get(), &ed, target, &td, &nc);
                            ASSERT_EQ(target[0], int32_t(prod));
                            // Compares whether a condition was raised and not how often; the
                            // number of raises for a product is checked in the next test.
                            EXPECT_EQ(!rec.raised().empty(), prod_overflow);
                        }
                    }
                }
}

// PROD of FIXED BINARY(31) and (15) elements, taken eight at a time where no step can leave 32
// bits: lengths 1 to 40, strides of one and two elements, small factors with one event planted
// at every position: a zero, a factor whose step overflows, -2^31 as a step's product (fits)
// and as a product two steps make and a third negates (the step overflows though the final
// value fits). Value and the number of FIXEDOVERFLOW raises against the stepwise model.
TEST(FixedArrays, ProductsOfEightAtOnceAsTheStepwiseWalk) {
    std::mt19937 rng(2026);
    struct Event {
        const char* what;
        // Two lists are needed because the same event takes different factors: 65537 does not fit
        // a 2-byte element, so the (15) form multiplies 32767 three times, where the first two
        // steps reach 1073676289 and still fit.
        std::vector<int32_t> factors, halves;  // for FIXED BINARY(31) and (15) elements
    };
    const Event events[] = {{"none", {}, {}},
                            {"zero", {0}, {0}},
                            {"overflow", {65537, 65537}, {32767, 32767, 32767}},
                            {"-2^31", {-65536, 32768}, {-32768, 256, 256}},
                            {"2^31 then negated", {-65536, -32768, -1}, {-32768, -256, 256, -1}},
                            {"largest", {2147483647}, {32767}}};
    int checked = 0;
    for (int size : {2, 4})
        for (int n = 1; n <= 40; ++n)
            for (const Event& e : events)
                for (int at = 0; at < n; at += e.factors.empty() ? n : 1) {
                    // The event is moved through each position of the array, so that it falls at
                    // different places within a group of eight and in the remainder after the last
                    // full group.
                    const std::vector<int32_t>& planted = size == 4 ? e.factors : e.halves;
                    std::vector<int32_t> v(static_cast<size_t>(n));
                    // The background is mostly 1 and -1, with 3 or -2 a quarter of the time. Small
                    // factors keep the running product low, so that groups without an event can be
                    // multiplied together.
                    for (int32_t& x : v)
                        x = int32_t(rng() % 4 == 0 ? (rng() % 2 ? 3 : -2) : (rng() % 2 ? 1 : -1));
                    // An event planted near the end loses the factors that would fall beyond the
                    // array. The model works from the resulting vector, so a truncated event is
                    // simply another case.
                    for (size_t k = 0; k < planted.size() && at + int(k) < n; ++k)
                        v[size_t(at) + k] = planted[k];
                    int32_t want = 1;
                    int raises = 0;
                    for (int32_t x : v) {
                        // The builtin stores the wrapped product and answers 1 when it did not
                        // fit. From 1, -65536 * -32768 gives 2^31, stored as -2^31 with one raise;
                        // the factor -1 then overflows again, for a second raise.
                        raises += __builtin_mul_overflow(want, x, &want);
                        if (want == 0)
                            break;
                    }
                    for (int spread : {1, 2}) {
                        const int32_t stride = size * spread;
                        std::vector<uint8_t> data(static_cast<size_t>(n * stride));
                        // The first size bytes of the int32_t are its low half on this
                        // little-endian machine, and the planted halves fit 16 bits, so 2-byte
                        // elements keep their values.
                        for (int k = 0; k < n; ++k)
                            std::memcpy(data.data() + k * stride, &v[size_t(k)], size_t(size));
                        Descriptor d(uint32_t(size), {{1, n, stride}});
                        const ArithDescriptor ed{0, uint8_t(size == 4 ? kArithLong : 0), uint8_t(size == 4 ? 31 : 15), 128};
                        const ArithDescriptor td{0, kArithLong, 31, 128};
                        // This holds the not-connected flag the entry expects: 0 when the elements
                        // touch, 1 when they are spaced two apart.
                        const uint8_t connected = spread == 1 ? 0 : 1;
                        int32_t got = 0x5A5A5A5A;
                        RaiseRecorder rec;
                        _KVAPAPCA(data.data(), d.get(), &ed, &got, &td, &connected);
                        ASSERT_EQ(got, want) << e.what << " at " << at << " of " << n << " size " << size;
                        ASSERT_EQ(int(rec.raised().size()), raises) << e.what << " at " << at << " of " << n;
                        ++checked;
                    }
                }
    // Guards against loops that silently cover less. A length n has 1 run without an event and 5n
    // with one; over 1 to 40 that is 40 + 5 * 820 = 4140, times two sizes and two strides makes
    // 16560.
    EXPECT_EQ(checked, 16560);
}


TEST(FixedArrays, PartCases) {
    const uint8_t nc = 0;
    // PROD of a FIXED BINARY(15) array (3, 0, x) without reading x.
    GuardedPage page;
    // Four bytes hold two 2-byte elements, so the third element of the descriptor lies on the
    // unreadable page.
    auto* p = reinterpret_cast<int16_t*>(page.before_guard(4));
    p[0] = 3;
    p[1] = 0;
    const ArithDescriptor b15{0, 0, 15, 128}, b31{0, kArithLong, 31, 128};
    Descriptor d3(2, {{1, 3, 2}});
    // Starts at a value other than 0, so that the zero product must have been stored.
    int32_t t = -1;
    _KVAPAPCA(p, d3.get(), &b15, &t, &b31, &nc);
    EXPECT_EQ(t, 0);
    // Host-order FIXED BINARY(15) bytes 01 02 read as 258.
    const uint8_t host[] = {1, 2, 0, 1};
    const ArithDescriptor h15{0, kArithHost, 15, 128};
    Descriptor d2(2, {{1, 2, 2}});
    _KVAPASCA(host, d2.get(), &h15, &t, &b31, &nc);
    // 258 from the first pair of bytes and 1 from the second, 0 and 1. Read in the machine's own
    // order they would give 513 and 256.
    EXPECT_EQ(t, 259);
    // UNSIGNED FIXED BINARY(8) 200 + 100.
    const uint8_t u[] = {200, 100};
    const ArithDescriptor u8{0, kArithUnsigned, 8, 128};
    Descriptor d1(1, {{1, 2, 1}});
    _KVAPASCA(u, d1.get(), &u8, &t, &b31, &nc);
    EXPECT_EQ(t, 300);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FixedArrays, DecimalSumsProductsAndTheirConditions) {
    using dectest::hex;
    using dectest::packed;
    const uint8_t nc = 0;
    // p and q are the precision and scale of the elements, tp the precision of the target, which
    // shares the scale. Values are written as digits without a point, so 1.25 with scale 2 is
    // "125".
    struct Case {
        const char* what;
        bool prod;
        int p, q, tp;
        std::vector<std::string> elements;
        std::string expected;
        // The conditions in the order they must be raised. In "sum past 31 digits" the exact total
        // is 10^31 + 1: FIXEDOVERFLOW is raised and the low 31 digits, a plain 1, are stored.
        std::vector<Raised> raised;
    } cases[] = {
        {"1.25 + 2.50 into (7,2)", false, 5, 2, 7, {"125", "250"}, "375", {}},
        {"signed sum", false, 9, 0, 11, {"-999999999", "5", "123456789"}, "-876543205", {}},
        {"31-digit sum", false, 31, 0, 31, {"9999999999999999999999999999999", "-1"}, "9999999999999999999999999999998", {}},
        {"sum past 31 digits", false, 31, 0, 31, {"9999999999999999999999999999999", "2"}, "1", {kFixedOverflow}},
        {"product", false, 5, 0, 9, {"12", "-3", "4"}, "13", {}},
        {"product", true, 5, 0, 9, {"12", "-3", "4"}, "-144", {}},
        {"product stops at zero", true, 5, 0, 9, {"12", "0", "4"}, "0", {}},
        {"product needs 7 digits in (5)", true, 5, 0, 5, {"1000", "1000"}, "0", {Raised{3, 4, 0x20}}},
        {"product past 31 digits", true, 17, 0, 31, {"10000000000000000", "10000000000000000"}, "0", {kFixedOverflow}},
        {"wide product", true, 31, 0, 31, {"123456789012345", "-9876543210987654"}, "-1219326311370211207422648588630", {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data;
        for (const auto& e : c.elements) {
            auto v = packed(e, c.p);
            data.insert(data.end(), v.begin(), v.end());
        }
        // The storage of a packed number, two digits to the byte with the sign in the last half
        // byte: precision 5 takes 3 bytes and precision 31 takes 16.
        const int part = c.p / 2 + 1;
        Descriptor d(uint32_t(part), {{1, int32_t(c.elements.size()), part}});
        // The leading 1 marks these descriptors as decimal, where the binary ones above have 0,
        // and the scale is stored with 128 added, so a scale of 2 appears as 130.
        const ArithDescriptor ed{1, 0, uint8_t(c.p), uint8_t(128 + c.q)}, td{1, 0, uint8_t(c.tp), uint8_t(128 + c.q)};
        // The two SUM entries and the two PROD entries must agree in value and conditions, so each
        // case runs through both of its operation.
        for (auto entry : {c.prod ? _KVAPAPCA : _KVAPASCA, c.prod ? _KVAPAPCB : _KVAPASCB}) {
            RaiseRecorder rec;
            std::vector<uint8_t> target(size_t(c.tp / 2 + 1), 0);
            entry(data.data(), d.get(), &ed, target.data(), &td, &nc);
            EXPECT_EQ(rec.raised(), c.raised) << c.what;
            // The target is compared when nothing was raised or when the first condition is
            // FIXEDOVERFLOW. After the size condition its contents are not checked.
            if (c.raised.empty() || c.raised[0].code == 2) {
                EXPECT_EQ(hex(target), hex(packed(c.expected, c.tp))) << c.what;
            }
        }
    }
    // A bad packed element raises ERROR and counts as +0.
    auto bad = concat({packed("12", 3), std::vector<uint8_t>{0x1A, 0x05}, packed("4", 3)});
    // Precision 3 takes 2 bytes, so the bad element sits in the middle of three. The sum must go
    // on past it: 12 + 0 + 4 = 16.
    Descriptor d(2, {{1, 3, 2}});
    const ArithDescriptor ed{1, 0, 3, 128}, td{1, 0, 5, 128};
    RaiseRecorder rec;
    std::vector<uint8_t> target(3);
    _KVAPASCA(bad.data(), d.get(), &ed, target.data(), &td, &nc);
    // Exactly one condition for the one bad element; the good elements on either side of it raise
    // nothing.
    EXPECT_EQ(rec.raised(), (std::vector<Raised>{Raised{11, 255, 7}}));
    EXPECT_EQ(hex(target), hex(packed("16", 5)));
    // Complex SUM: the imaginary parts follow the real ones.
    auto cdata = concat({packed("1", 5), packed("2", 5), packed("3", 5), packed("-4", 5)});
    // An element is a pair of 3-byte numbers, hence 6 bytes, and the target a pair of 4-byte
    // numbers. The real parts give 1 + 3 = 4 and the imaginary parts 2 - 4 = -2.
    Descriptor cd(6, {{1, 2, 6}});
    const ArithDescriptor ced{1, kArithComplex, 5, 128}, ctd{1, kArithComplex, 7, 128};
    std::vector<uint8_t> ctarget(8);
    _KVAPASCA(cdata.data(), cd.get(), &ced, ctarget.data(), &ctd, &nc);
    EXPECT_EQ(hex(ctarget), hex(concat({packed("4", 7), packed("-2", 7)})));
}

// ---- Float arrays and vectors ----

template <class T>
T stepwise(const std::vector<T>& v, bool prod) {
    // Being volatile, the accumulator is stored and reloaded at each step, which rounds it to T.
    // Without this the x87 could carry the value in extended precision and round once at the end.
    volatile T acc = prod ? 1 : 0;
    for (T x : v) {
        acc = prod ? acc * x : acc + x;
        // A product ends at its first zero as the array forms do. Sums have no such exit, since
        // later elements can still change them.
        if (prod && acc == 0)
            break;
    }
    return acc;
}

// Compares one float format's SUM and PROD entries with the stepwise model. The comparison is for
// equality, with no tolerance, so a different order of steps or a missed rounding can show.
template <class T>
void random_float_round(std::mt19937& rng, void (*sum)(const void*, const ArrayDescriptor*, void*, const uint8_t*),
                        void (*prod)(const void*, const ArrayDescriptor*, void*, const uint8_t*)) {
    std::uniform_real_distribution<double> dist(-3.0, 3.0);
    for (int round = 0; round < 200; ++round) {
        const int n = int(rng() % 40) + 1;
        // Sums meet large and small values; products stay well inside the range of the
        // shortest format (the x87 traps overflow and underflow).
        const bool large = round % 2 == 0;
        std::vector<T> v(n);
        for (auto& x : v) {
            const double m = dist(rng);
            // Sums get one element in eight scaled by 2^24, so that small ones lose bits when
            // added. Product factors have magnitudes from 0.5 to 2, so 40 of them stay between
            // 2^-40 and 2^40.
            x = T(large ? (rng() % 8 == 0 ? std::ldexp(m, 24) : m) : std::copysign(0.5 + std::fabs(m) / 2, m));
        }
        // A long double takes 12 bytes in memory here but the arrays space extended elements 16
        // bytes apart. Just 10 bytes carry the value, so no more than those are copied in below.
        const int32_t stride = int32_t(sizeof(T) == 12 ? 16 : sizeof(T));
        std::vector<uint8_t> data(size_t(n * stride));
        for (int i = 0; i < n; ++i)
            std::memcpy(data.data() + i * stride, &v[i], sizeof(T) == 12 ? 10 : sizeof(T));
        Descriptor d(uint32_t(stride), {{0, n, stride}});
        const uint8_t nc = 0;
        T s = 0, p = 0;
        sum(data.data(), d.get(), &s, &nc);
        ASSERT_EQ(s, stepwise(v, false));
        if (!large) {
            prod(data.data(), d.get(), &p, &nc);
            ASSERT_EQ(p, stepwise(v, true));
        }
    }
}

TEST(FloatArrays, RandomArraysRoundEveryStep) {
    std::mt19937 rng(4105);
    random_float_round<float>(rng, _KVAPASFA, _KVAPAPFA);
    random_float_round<double>(rng, _KVAPASFC, _KVAPAPFC);
    random_float_round<long double>(rng, _KVAPASFE, _KVAPAPFE);
}

TEST(FloatArrays, PerStepRoundingAgainstTheVectorFormsFinalRounding) {
    const float s[] = {16777216.0f, 1.0f, 1.0f};
    Descriptor d(4, {{1, 3, 4}});
    const uint8_t nc = 0;
    float r = 0;
    _KVAPASFA(s, d.get(), &r, &nc);
    // In short precision 16777216 + 1 rounds back to 16777216, twice. The vector form below
    // carries its sum in extended precision and keeps both ones.
    EXPECT_EQ(r, 16777216.0f);
    EXPECT_EQ(float(_KVAPMSAS(s, 3, 4)), 16777218.0f);
    const double big[] = {1e200, 1e200, 1e-300};
    // The first step gives 1e400, beyond the long range but within the extended one, and the last
    // factor brings it back to 1e100. A product rounded to long at every step would have
    // overflowed.
    EXPECT_EQ(double(_KVAPMDAP(big, 3, 8)), 1e100);
    // Backwards and by every second element.
    const double v[] = {1, 2, 3, 4, 5};
    // The address is that of the last element and the stride is -16 bytes, so the elements taken
    // are 5, 3 and 1.
    EXPECT_EQ(double(_KVAPMDAS(v + 4, 3, -16)), 5 + 3 + 1);
    EXPECT_EQ(double(_KVAPMDAP(v, 0, 8)), 1.0);
    // A negative count behaves as an empty vector: the sum is 0 and nothing is read.
    EXPECT_EQ(double(_KVAPMDAS(v, -2, 8)), 0.0);
    const long double q[2] = {1.5L, 2.0L};
    uint8_t qs[32] = {};
    std::memcpy(qs, &q[0], 10);
    std::memcpy(qs + 16, &q[1], 10);
    EXPECT_EQ(_KVAPMQAP(qs, 2, 16), 3.0L);
}

TEST(FloatArrays, ProdStopsAtZeroAndComplexSumsFindTheirImaginaryParts) {
    GuardedPage page;
    auto* p = reinterpret_cast<float*>(page.before_guard(8));
    p[0] = 2.0f;
    // A negative zero must stop the product too. The stop has to test the value and not the bit
    // pattern, since the third element lies on the unreadable page.
    p[1] = -0.0f;
    Descriptor d(4, {{1, 3, 4}});
    const uint8_t nc = 0;
    float r = 7;
    _KVAPAPFA(p, d.get(), &r, &nc);
    EXPECT_EQ(r, 0.0f);
    // Complex extended: imaginary parts 16 bytes after the real ones.
    uint8_t e[64] = {};
    const long double parts[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        std::memcpy(e + 16 * i, &parts[i], 10);
    // The element length is 32 bytes, two 16-byte slots. The pairs are (1, 2) and (3, 4), which
    // sum to (4, 6).
    Descriptor cd(32, {{1, 2, 32}});
    uint8_t result[32] = {};
    _KVAPASFF(e, cd.get(), result, &nc);
    long double re = 0, im = 0;
    std::memcpy(&re, result, 10);
    std::memcpy(&im, result + 16, 10);
    EXPECT_EQ(re, 4.0L);
    EXPECT_EQ(im, 6.0L);
    const double de[] = {1, 2, 3, 4};
    double dr[2] = {};
    Descriptor dd(16, {{1, 2, 16}});
    _KVAPASFD(de, dd.get(), dr, &nc);
    EXPECT_EQ(dr[0], 4.0);
    EXPECT_EQ(dr[1], 6.0);
}

}  // namespace

namespace {

// A hexadecimal float of the value (base 16, excess 64, big-endian), long form.
std::vector<uint8_t> hex_long(double v) {
    // Builds the expected input by hand so that the test does not rely on the conversion it
    // checks. Zero is returned as all zero bytes, and must be, because the scaling loop below
    // would not end for it.
    std::vector<uint8_t> out(8, 0);
    if (v == 0)
        return out;
    const bool negative = v < 0;
    double m = std::fabs(v);
    int e = 0;
    // Scales by 16 until the fraction lies in [1/16, 1), counting the exponent in e. For 2.0 the
    // fraction is 0.125 and e is 1, so the bytes begin 0x41, 0x20.
    while (m >= 1) {
        m /= 16;
        ++e;
    }
    while (m < 1.0 / 16) {
        m *= 16;
        --e;
    }
    // Exact for a double: a fraction of at least 1/16 has its lowest bit no lower than 2^-56, so
    // nothing is cut off by the conversion to an integer.
    uint64_t fraction = uint64_t(std::ldexp(m, 56));
    out[0] = uint8_t((negative ? 0x80 : 0) | (e + 64));
    // Fills from the last byte backwards because the format keeps its most significant byte first.
    for (int i = 7; i >= 1; --i, fraction >>= 8)
        out[size_t(i)] = uint8_t(fraction);
    return out;
}

TEST(HexadecimalFloatArrays, ConvertedBeforeTheyAreCombined) {
    const uint8_t nc = 0;
    // 1.0 + (-2.0) in the short form: IEEE -1.0.
    const uint8_t shorts[] = {0x41, 0x10, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00};
    Descriptor d(4, {{1, 2, 4}});
    // The result is taken as bits, which shows that the target holds an IEEE number and not a
    // hexadecimal one.
    uint32_t bits = 0;
    _KVAPASHA(shorts, d.get(), &bits, &nc);
    EXPECT_EQ(bits, 0xBF800000u);
    // 2.0, 0.0 and then a value beyond the IEEE short range, which is never converted.
    const uint8_t stop[] = {0x41, 0x20, 0, 0, 0x00, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    Descriptor d3(4, {{1, 3, 4}});
    // A starting value other than 0 shows that the zero product was stored. The empty recorder
    // then shows that the walk ended before the third element.
    float f = 5;
    RaiseRecorder rec;
    _KVAPAPHA(stop, d3.get(), &f, &nc);
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(rec.raised().empty());
    // Random long values, summed and multiplied with every step rounded, complex sums too.
    std::mt19937 rng(4136);
    for (int round = 0; round < 50; ++round) {
        const int n = int(rng() % 10) + 1;
        std::vector<double> v(size_t(2 * n));
        std::vector<uint8_t> data;
        for (auto& x : v) {
            // Multiples of 1/64 of magnitude up to 15.625 are exact in both formats, so the
            // original doubles can serve as the converted elements in the model.
            x = double(int(rng() % 2001) - 1000) / 64.0;
            auto h = hex_long(x);
            data.insert(data.end(), h.begin(), h.end());
        }
        Descriptor cd(16, {{1, n, 16}});
        double r[2] = {};
        _KVAPASHD(data.data(), cd.get(), r, &nc);
        std::vector<double> re, im;
        for (int i = 0; i < n; ++i) {
            re.push_back(v[size_t(2 * i)]);
            im.push_back(v[size_t(2 * i + 1)]);
        }
        EXPECT_EQ(r[0], stepwise(re, false));
        EXPECT_EQ(r[1], stepwise(im, false));
        // The same bytes seen as 2n real elements instead of n complex ones, which gives PROD the
        // full vector v in order.
        Descriptor rd(8, {{1, 2 * n, 8}});
        double p = 0;
        _KVAPAPHC(data.data(), rd.get(), &p, &nc);
        EXPECT_EQ(p, stepwise(v, true));
    }
}

}  // namespace

namespace {

// Random FIXED DECIMAL arrays of every precision against Python's integers.
TEST(FixedArrays, RandomDecimalArraysAgainstPython) {
    std::mt19937 rng(4114);
    struct Case {
        bool prod;
        int p, tp;
        std::vector<std::string> values;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 400; ++round) {
        Case c;
        c.prod = round % 2;
        c.p = int(rng() % 31) + 1;
        // The target is at least as precise as the elements, up to 31 digits. Products can still
        // outgrow it, so the size condition occurs, as does overflow past 31 digits.
        c.tp = std::max(c.p, int(rng() % 31) + 1);
        const int n = int(rng() % 8) + 1;
        for (int i = 0; i < n; ++i) {
            const int digits = int(rng() % c.p) + 1;
            std::string v = rng() % 3 == 0 ? "-" : "";
            for (int k = 0; k < digits; ++k)
                v += char('0' + rng() % 10);
            // A zero in one of ten product elements exercises the early stop; a random string of
            // digits would seldom be zero at higher precisions.
            if (c.prod && rng() % 10 == 0)
                v = "0";
            c.values.push_back(v);
        }
        cases.push_back(c);
    }
    // The X's are replaced in place by mkdtemp, so this must be a writable array. A new folder per
    // run keeps concurrent runs from sharing files.
    char folder[] = "/tmp/arrays_test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = std::string(folder) + "/cases.txt", output = std::string(folder) + "/expected.txt";
    {
        FILE* f = std::fopen(input.c_str(), "w");
        for (const auto& c : cases) {
            // One line per case: P or S for the operation, the target precision, then the values.
            // The element precision is not passed on; it affects only how the test stores them.
            std::fprintf(f, "%c %d", c.prod ? 'P' : 'S', c.tp);
            for (const auto& v : c.values)
                std::fprintf(f, " %s", v.c_str());
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
    // The interpreter and the script are macros set by the build. The answers go to a file through
    // the shell, and a status other than 0 ends the test before that file is read.
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + DECIMAL_ORACLE + " " + input + " > " + output;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(output.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const uint8_t nc = 0;
    for (const auto& c : cases) {
        char digits[64];
        int overflow = 0, size = 0;
        // Answers come back in the order the cases were written: the digits, how many times
        // FIXEDOVERFLOW is raised, and whether the size condition is. The width 63 leaves room for
        // the terminating zero in the buffer.
        ASSERT_EQ(std::fscanf(f, "%63s %d %d", digits, &overflow, &size), 3);
        std::vector<uint8_t> data;
        for (const auto& v : c.values) {
            auto b = dectest::packed(v, c.p);
            data.insert(data.end(), b.begin(), b.end());
        }
        const int part = c.p / 2 + 1;
        Descriptor d(uint32_t(part), {{1, int32_t(c.values.size()), part}});
        const ArithDescriptor ed{1, 0, uint8_t(c.p), 128}, td{1, 0, uint8_t(c.tp), 128};
        std::vector<uint8_t> target(size_t(c.tp / 2 + 1));
        RaiseRecorder rec;
        (c.prod ? _KVAPAPCA : _KVAPASCA)(data.data(), d.get(), &ed, target.data(), &td, &nc);
        std::vector<Raised> expected;
        // Overflows belong to single steps of the reduction, and the size condition to the final
        // assignment to the target, so it comes last in the expected order.
        for (int k = 0; k < overflow; ++k)
            expected.push_back(kFixedOverflow);
        if (size)
            expected.push_back(Raised{3, 4, 0x20});
        ASSERT_EQ(rec.raised(), expected) << digits;
        if (!size) {
            ASSERT_EQ(dectest::hex(target), dectest::hex(dectest::packed(digits, c.tp))) << digits;
        }
    }
    std::fclose(f);
    // Both files have to go before the folder, since rmdir removes only an empty one.
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(folder);
}

}  // namespace

// Calls a complex vector function and stores its answer in out, the real part first. The entry is
// typed as returning void because its pair of results is not an ordinary C++ return value.
extern "C" void call_pair(void (*entry)(const void*, int32_t, int32_t), const void* first, int32_t count,
                          int32_t stride, long double* out);

namespace {

TEST(FloatVectors, ComplexSumsAnswerThePairOnTheStack) {
    long double out[2] = {};
    const double e[] = {1, 2, 3, 4};
    call_pair(_KVAPMEAS, e, 2, 16, out);
    EXPECT_EQ(out[0], 4.0L);
    EXPECT_EQ(out[1], 6.0L);
    // An empty vector must still answer a full pair, here two zeros, overwriting the 4 and 6 left
    // in out by the call before.
    call_pair(_KVAPMEAS, e, 0, 16, out);
    EXPECT_EQ(out[0], 0.0L);
    EXPECT_EQ(out[1], 0.0L);
    // Short parts rounded at every step: 16777216 + 1 + 1 stays 16777216.
    const float t[] = {16777216.0f, 1.0f, 1.0f, 2.0f, 1.0f, 3.0f};
    call_pair(_KVAPMTAS, t, 3, 8, out);
    EXPECT_EQ(out[0], 16777216.0L);
    // The imaginary parts 1, 2 and 3 are small enough to lose nothing, so the rounding seen in the
    // real part does not touch them.
    EXPECT_EQ(out[1], 6.0L);
    uint8_t r[64] = {};
    const long double parts[] = {1.25L, -2.0L, 3.0L, 4.5L};
    for (int i = 0; i < 4; ++i)
        std::memcpy(r + 16 * i, &parts[i], 10);
    call_pair(_KVAPMRAS, r, 2, 32, out);
    EXPECT_EQ(out[0], 4.25L);
    EXPECT_EQ(out[1], 2.5L);
}

}  // namespace

// ---- Complex products through the math library's complex multiplies ----
namespace {

// Random complex short arrays: the short multiply's products are exact in extended precision, so
// the model (each part a·c - b·d and a·d + b·c in extended, rounded to short at every step) is
// the result bit for bit. Complex long ones against the extended model, rounded to long at every
// step, within a few units of the last place of the product's magnitude per element. The vector
// forms take the same steps without stopping at a zero.
TEST(ComplexFloatArrays, RandomProductsAgainstTheStepwiseModel) {
    std::mt19937 rng(7105);
    std::uniform_real_distribution<double> dist(0.5, 1.5);
    for (int round = 0; round < 300; ++round) {
        const int n = int(rng() % 30) + 1;
        const bool long_form = round % 2;
        std::vector<double> parts(size_t(2 * n));
        // Magnitudes from 0.5 to 1.5 keep products of up to 30 elements well inside the range of
        // both formats. One part in seven is zero, so purely real, purely imaginary and zero
        // elements occur.
        for (auto& x : parts)
            x = (rng() % 2 ? -1 : 1) * (rng() % 7 == 0 ? 0.0 : dist(rng));
        const uint8_t nc = 0;
        long double out[2] = {};
        if (!long_form) {
            std::vector<float> v(parts.begin(), parts.end());
            float acc[2] = {1, 0};
            for (int i = 0; i < n; ++i) {
                // The old accumulator is copied to a and b first, because the imaginary part needs
                // the real part from before this step.
                const long double a = acc[0], b = acc[1], c = v[size_t(2 * i)], d = v[size_t(2 * i + 1)];
                acc[0] = float(a * c - b * d);
                acc[1] = float(a * d + b * c);
            }
            Descriptor desc(8, {{1, n, 8}});
            float r[2] = {};
            _KVAPAPFB(v.data(), desc.get(), r, &nc);
            call_pair(_KVAPMTAP, v.data(), n, 8, out);
            ASSERT_EQ(out[0], acc[0]) << round;
            ASSERT_EQ(out[1], acc[1]) << round;
            if (!(acc[0] == 0 && acc[1] == 0)) {  // a zero product may have stopped the array form earlier
                ASSERT_EQ(r[0], acc[0]) << round;
                ASSERT_EQ(r[1], acc[1]) << round;
            }
        } else {
            double acc[2] = {1, 0};
            for (int i = 0; i < n; ++i) {
                const long double a = acc[0], b = acc[1], c = parts[size_t(2 * i)], d = parts[size_t(2 * i + 1)];
                acc[0] = double(a * c - b * d);
                acc[1] = double(a * d + b * c);
            }
            Descriptor desc(16, {{0, n, 16}});
            double r[2] = {};
            _KVAPAPFD(parts.data(), desc.get(), r, &nc);
            call_pair(_KVAPMEAP, parts.data(), n, 16, out);
            // Both parts are measured against the magnitude of the whole product, since either may
            // nearly cancel and have no small relative error of its own. For 30 elements the
            // factor is 120 * 2^-53, about 1.3e-14.
            const double bound = 4.0 * n * 0x1p-53 * std::hypot(acc[0], acc[1]);
            ASSERT_LE(std::fabs(double(out[0]) - acc[0]), bound) << round;
            ASSERT_LE(std::fabs(double(out[1]) - acc[1]), bound) << round;
            if (!(acc[0] == 0 && acc[1] == 0)) {
                // The array form is held to the vector form bit for bit, not to the model with its
                // tolerance: the two must take identical steps.
                ASSERT_EQ(r[0], double(out[0])) << round;
                ASSERT_EQ(r[1], double(out[1])) << round;
            }
        }
    }
}

TEST(ComplexFloatArrays, ZeroProductsStopTheArrayFormsOnly) {
    const uint8_t nc = 0;
    // (0+1i)(0+1i) = -1+0i.
    const double ii[] = {0, 1, 0, 1};
    Descriptor dd(16, {{1, 2, 16}});
    double dr[2] = {};
    _KVAPAPFD(ii, dd.get(), dr, &nc);
    EXPECT_EQ(dr[0], -1.0);
    EXPECT_EQ(dr[1], 0.0);
    // (2+0i)(0+0i) is zero: the array form ends there and never reads the guard page beyond.
    GuardedPage page;
    // Sixteen bytes hold two short complex elements while the descriptor claims five. The second,
    // with parts 0 and -0, makes the product zero, so the third must not be read.
    auto* p = reinterpret_cast<float*>(page.before_guard(16));
    const float e[] = {2, 0, 0, -0.0f};
    std::memcpy(p, e, sizeof e);
    Descriptor fd(8, {{1, 5, 8}});
    float fr[2] = {7, 7};
    _KVAPAPFB(p, fd.get(), fr, &nc);
    EXPECT_EQ(fr[0], 0.0f);
    EXPECT_EQ(fr[1], 0.0f);
    // A not-connected array (every second element of two rows) whose first row's product is zero.
    auto* q = reinterpret_cast<double*>(page.before_guard(48));
    const double z[] = {3, 1, 5, 5, 0, 0};
    std::memcpy(q, z, sizeof z);
    // The elements of the first row lie at 0 and 32 bytes; the pair (5, 5) at 16 is in the gap.
    // The second row would begin 4096 bytes on, in the unreadable page, so the stop must end the
    // whole walk and not just the row.
    Descriptor nd(16, {{1, 2, 4096}, {1, 2, 32}});
    const uint8_t not_connected = 1;
    _KVAPAPFD(q, nd.get(), dr, &not_connected);
    EXPECT_EQ(dr[0], 0.0);
    EXPECT_EQ(dr[1], 0.0);
    // The vector form reads every element, zeros included: (1+i)·0·(1+i) = 0 after three steps;
    // count 0 answers (1, 0).
    long double out[2] = {};
    const float t[] = {1, 1, 0, 0, 1, 1};
    call_pair(_KVAPMTAP, t, 3, 8, out);
    EXPECT_EQ(out[0], 0.0L);
    EXPECT_EQ(out[1], 0.0L);
    call_pair(_KVAPMEAP, ii, 0, 16, out);
    // The product of no elements is the complex one, (1, 0). The array ii is not consulted, whose
    // product would be -1.
    EXPECT_EQ(out[0], 1.0L);
    EXPECT_EQ(out[1], 0.0L);
    // Backwards with a negative stride: (0+1i)(0+1i) again.
    call_pair(_KVAPMEAP, ii + 2, 2, -16, out);
    EXPECT_EQ(out[0], -1.0L);
    EXPECT_EQ(out[1], 0.0L);
}

// Complex extended arrays through the extended multiply: small integer parts, whose products
// are exact, against the stepwise model bit for bit (array and vector forms, the result's parts
// 16 bytes apart); and a product whose real part cancels to 2^-64, which only exact products
// find.
TEST(ComplexFloatArrays, ExtendedProductsAgainstTheStepwiseModel) {
    std::mt19937 rng(7107);
    const uint8_t nc = 0;
    for (int round = 0; round < 100; ++round) {
        const int n = int(rng() % 12) + 1;
        std::vector<uint8_t> e(size_t(32 * n));
        long double acc[2] = {1, 0};
        for (int i = 0; i < n; ++i) {
            // Parts from -7 to 7 give an element a magnitude below 10, so twelve of them stay
            // below 10^12. That is far inside the 64-bit significand, and the model needs no
            // rounding.
            const long double c = int(rng() % 15) - 7, d = int(rng() % 15) - 7;
            std::memcpy(&e[size_t(32 * i)], &c, 10);
            std::memcpy(&e[size_t(32 * i + 16)], &d, 10);
            const long double a = acc[0], b = acc[1];
            acc[0] = a * c - b * d;
            acc[1] = a * d + b * c;
        }
        Descriptor d(32, {{1, n, 32}});
        uint8_t r[32] = {};
        _KVAPAPFF(e.data(), d.get(), r, &nc);
        long double out[2] = {};
        call_pair(_KVAPMRAP, e.data(), n, 32, out);
        ASSERT_EQ(out[0], acc[0]) << round;
        ASSERT_EQ(out[1], acc[1]) << round;
        // When the model's product is zero the array form may have ended before the last element,
        // so only the vector form is compared for such a round.
        if (!(acc[0] == 0 && acc[1] == 0)) {
            long double re = 0, im = 0;
            std::memcpy(&re, r, 10);
            std::memcpy(&im, r + 16, 10);
            ASSERT_EQ(re, acc[0]) << round;
            ASSERT_EQ(im, acc[1]) << round;
        }
    }
    // (1 + 2^-32, 1)(1 - 2^-32, 1) = (-2^-64, 2): the real part is lost in a·c - b·d rounded.
    uint8_t e[64] = {};
    // The real part is (1 + 2^-32)(1 - 2^-32) - 1 * 1 = -2^-64. In the imaginary part the two
    // small terms cancel, leaving exactly 2.
    const long double parts[] = {1 + 0x1p-32L, 1, 1 - 0x1p-32L, 1};
    for (int i = 0; i < 4; ++i)
        std::memcpy(e + 16 * i, &parts[i], 10);
    long double out[2] = {};
    call_pair(_KVAPMRAP, e, 2, 32, out);
    EXPECT_EQ(out[0], -0x1p-64L);
    EXPECT_EQ(out[1], 2.0L);
    call_pair(_KVAPMRAP, e, 0, 32, out);
    EXPECT_EQ(out[0], 1.0L);
    EXPECT_EQ(out[1], 0.0L);
}

}  // namespace
