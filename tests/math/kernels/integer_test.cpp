// Integer kernels against a 64-bit reference: the edge cases of each kernel through the kernel
// calling form, the register form and the callable service with a feedback code (value or
// message, x87 stack untouched, control word kept), and a sweep of the power over every
// exponent class and the bases around each row's limit.
#include <climits>
#include <random>

#include "../math_test.h"

namespace {

using namespace mathtest;

// C++ leaves the cast from a function pointer to an object pointer to the implementation; here it
// lets kernels and entries go to the calling helpers as plain addresses.
const void* K(void (*k)()) { return reinterpret_cast<const void*>(k); }

// The value counts only while message is 0. With a message, the table and the reference write 0
// there and expect_outcome doesn't compare it.
struct Expect {
    int32_t value;
    int message;   // 0: the value
};

// What each kernel must give, computed without the kernels' shortcuts.
Expect reference_power(int32_t x, int32_t n) {
    // Zero is tested before the exponent, so 0^0 gives message 2003 and not 1. Only 1 and -1 have
    // an integer reciprocal; with a negative exponent the other nonzero bases give 2042.
    if (n < 1) {
        if (x == 0) return {0, 2003};
        if (n == 0 || x == 1) return {1, 0};
        // The lowest bit gives the parity of a negative exponent without negating it: -3 & 1 is 1,
        // so the result is -1, while INT32_MIN, which has no 32-bit negation, is even and gives 1.
        if (x == -1) return {(n & 1) ? -1 : 1, 0};
        return {0, 2042};
    }
    // These bases, and -1 below, are answered before the loop because their powers never leave 32
    // bits: 1^2147483647 would otherwise run through all its steps.
    if (x == 0 || x == 1)
        return {x, 0};
    if (x == -1)
        return {(n & 1) ? -1 : 1, 0};
    int64_t p = 1;   // |x| >= 2: at most 31 steps before it leaves 32 bits
    // p is within 32 bits before each multiplication, so the product is at most 2^62 in magnitude
    // and can't overflow int64_t. For 2^31 the 31st step gives 2147483648 and returns 2023; for
    // (-2)^31 it gives -2147483648, which still fits.
    for (int32_t i = 0; i < n; ++i) {
        p *= x;
        if (p > INT32_MAX || p < INT32_MIN)
            return {0, 2023};
    }
    return {static_cast<int32_t>(p), 0};
}

// Exactly one of service2 and service1 is set, and the test takes the number of operands from
// that: a null service2 means one operand and an argument block of 4 bytes.
struct Case {
    const char* what;
    void (*kernel)();
    void (*entry)();
    void (*service2)(const int32_t*, const int32_t*, ConditionToken*, int32_t*);
    void (*service1)(const int32_t*, ConditionToken*, int32_t*);
    int32_t x, y;
    Expect want;
};

// The four values follow the order of Case's fields from kernel to service1, so moving a field
// means changing both macros.
#define TWO(k) zar2math_kernel_ZART##k, _ZART##k, ZARS##k, nullptr
#define ONE(k) zar2math_kernel_ZART##k, _ZART##k, nullptr, ZARS##k

// The power rows sit on both sides of the 32-bit limit: 73^5 = 2073071593 fits, 74^5 = 2219006624
// doesn't. 65536^4 is 2^64, whose low 32 bits are 0, so a look at the truncated product alone
// would miss the overflow. The SGN rows put y's sign on |x|, with 0 counted as positive, so
// INT32_MIN fits with -1 and overflows with 1.
const Case kCases[] = {
    {"XPI 2^30", TWO(IXPI), 2, 30, {1073741824, 0}},
    {"XPI 2^31", TWO(IXPI), 2, 31, {0, 2023}},
    {"XPI (-2)^31", TWO(IXPI), -2, 31, {INT32_MIN, 0}},
    {"XPI (-2)^30", TWO(IXPI), -2, 30, {1073741824, 0}},
    {"XPI (-2)^32", TWO(IXPI), -2, 32, {0, 2023}},
    {"XPI 73^5", TWO(IXPI), 73, 5, {2073071593, 0}},
    {"XPI (-73)^5", TWO(IXPI), -73, 5, {-2073071593, 0}},
    {"XPI 74^5", TWO(IXPI), 74, 5, {0, 2023}},
    {"XPI 46341^2", TWO(IXPI), 46341, 2, {0, 2023}},
    {"XPI (-46340)^2", TWO(IXPI), -46340, 2, {2147395600, 0}},
    {"XPI 1290^3", TWO(IXPI), 1290, 3, {2146689000, 0}},
    {"XPI (-1291)^3", TWO(IXPI), -1291, 3, {0, 2023}},
    {"XPI 215^4", TWO(IXPI), 215, 4, {2136750625, 0}},
    {"XPI 216^4", TWO(IXPI), 216, 4, {0, 2023}},
    {"XPI 65536^4 wraps to 0", TWO(IXPI), 65536, 4, {0, 2023}},
    {"XPI min^1", TWO(IXPI), INT32_MIN, 1, {INT32_MIN, 0}},
    {"XPI min^5", TWO(IXPI), INT32_MIN, 5, {0, 2023}},
    {"XPI min^2", TWO(IXPI), INT32_MIN, 2, {0, 2023}},
    {"XPI 0^0", TWO(IXPI), 0, 0, {0, 2003}},
    {"XPI 0^-1", TWO(IXPI), 0, -1, {0, 2003}},
    {"XPI 7^0", TWO(IXPI), 7, 0, {1, 0}},
    {"XPI 5^-1", TWO(IXPI), 5, -1, {0, 2042}},
    {"XPI (-1)^-3", TWO(IXPI), -1, -3, {-1, 0}},
    {"XPI (-1)^-2", TWO(IXPI), -1, -2, {1, 0}},
    {"XPI (-1)^min", TWO(IXPI), -1, INT32_MIN, {1, 0}},
    {"XPI 1^-7", TWO(IXPI), 1, -7, {1, 0}},
    {"XPI 0^40", TWO(IXPI), 0, 40, {0, 0}},
    {"XPI (-1)^max", TWO(IXPI), -1, INT32_MAX, {-1, 0}},
    {"XPI 3^max", TWO(IXPI), 3, INT32_MAX, {0, 2023}},
    {"ABS min", ONE(IABS), INT32_MIN, 0, {0, 2040}},
    {"ABS -5", ONE(IABS), -5, 0, {5, 0}},
    {"ABS max", ONE(IABS), INT32_MAX, 0, {INT32_MAX, 0}},
    {"MOD min,-1", TWO(IMOD), INT32_MIN, -1, {0, 0}},
    {"MOD -7,3", TWO(IMOD), -7, 3, {-1, 0}},
    {"MOD 7,-3", TWO(IMOD), 7, -3, {1, 0}},
    {"MOD min,max", TWO(IMOD), INT32_MIN, INT32_MAX, {-1, 0}},
    {"MOD 5,0", TWO(IMOD), 5, 0, {0, 2038}},
    {"DIM 3,5", TWO(IDIM), 3, 5, {0, 0}},
    {"DIM 5,3", TWO(IDIM), 5, 3, {2, 0}},
    {"DIM max,-1", TWO(IDIM), INT32_MAX, -1, {0, 2023}},
    {"DIM 0,min", TWO(IDIM), 0, INT32_MIN, {0, 2023}},
    {"DIM -1,min", TWO(IDIM), -1, INT32_MIN, {INT32_MAX, 0}},
    {"DIM -2,max", TWO(IDIM), -2, INT32_MAX, {0, 0}},
    {"SGN -5,0", TWO(ISGN), -5, 0, {5, 0}},
    {"SGN 5,-1", TWO(ISGN), 5, -1, {-5, 0}},
    {"SGN 0,-1", TWO(ISGN), 0, -1, {0, 0}},
    {"SGN min,-1", TWO(ISGN), INT32_MIN, -1, {INT32_MIN, 0}},
    {"SGN min,1", TWO(ISGN), INT32_MIN, 1, {0, 2023}},
};

struct IntegerKernels : ::testing::Test {
    SignalRecorder recorder;
};

// The caller must clear the recorded tokens before the call under test, since the whole list is
// compared: one left over would fail a case that gives a value.
void expect_outcome(const Outcome& o, const Expect& want) {
    EXPECT_EQ(o.depth, 0);                       // the x87 stack is not touched
    EXPECT_EQ(o.control_after, kThreadCW);
    // The low six bits of the status word are the x87 exception flags; none may be raised.
    EXPECT_EQ(o.status & 0x3F, 0);
    if (want.message == 0) {
        EXPECT_EQ(static_cast<int32_t>(o.eax), want.value);
        EXPECT_TRUE(SignalRecorder::tokens.empty());
    } else {
        // ASSERT leaves the function on a mismatch, so tokens[0] isn't read from an empty list.
        ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{want.message});
        const ConditionToken& t = SignalRecorder::tokens[0];
        EXPECT_EQ(t.severity(), 2);
        EXPECT_EQ(t.flags, 0x51);
    }
}

TEST_F(IntegerKernels, EdgeCasesInEveryCallingForm) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const bool two = c.service2 != nullptr;
        int32_t args[2] = {c.x, c.y};
        {
            SCOPED_TRACE("kernel");
            SignalRecorder::tokens.clear();
            expect_outcome(call_kernel(kThreadCW, K(c.kernel), args, two ? 8 : 4), c.want);
        }
        {
            SCOPED_TRACE("register form");
            SignalRecorder::tokens.clear();
            expect_outcome(call_register_form(kThreadCW, K(c.entry), {}, two ? 8 : 4, c.x, c.y), c.want);
        }
        {
            SCOPED_TRACE("service");
            SignalRecorder::tokens.clear();
            ConditionToken fc;
            // Token and result start from fill patterns, so that a service which wrote nothing
            // can't be taken for one that answered.
            std::memset(&fc, 0xEE, sizeof fc);
            int32_t result = 0x5A5A5A5A;
            load_control_word(kThreadCW);
            if (two)
                c.service2(&c.x, &c.y, &fc, &result);
            else
                c.service1(&c.x, &fc, &result);
            // The control word is read back before kLibraryCW is loaded; in the other order the
            // check would see the test's own setting.
            const uint16_t cw = control_word();
            load_control_word(kLibraryCW);
            EXPECT_EQ(cw, kThreadCW);
            // With a feedback code the condition goes into fc and isn't signalled, unlike in the
            // two forms above, where the recorder must hold it.
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            if (c.want.message == 0) {
                EXPECT_TRUE(fc.is_success());
                EXPECT_EQ(result, c.want.value);
            } else {
                EXPECT_EQ(fc.value2, c.want.message);
                EXPECT_EQ(fc.severity(), 2);
                EXPECT_EQ(result, 0x5A5A5A5A);   // no result is stored with a condition
            }
        }
    }
}

// The exact power table row by row: every base up to each row's limit and the next one, both
// signs, for every exponent from -3 to 40, plus random pairs over the whole range; the kernel and
// the register-form entry, which computes the powers that fit itself and leaves the rest, with
// their conditions, to the kernel.
TEST_F(IntegerKernels, PowerAgreesWithReference) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t n = -3; n <= 40; ++n)
        for (int32_t b = 0; b <= 80; ++b)
            pairs.push_back({b, n}), pairs.push_back({-b, n});
    // These bases lie above the 80 of the first loop and straddle the limits of the powers 2 to 4:
    // 46340, 1290 and 215 are the largest that fit. The limit of the fifth power, 73, is already
    // covered there.
    for (int32_t b : {1289, 1290, 1291, 1292, 214, 215, 216, 217, 46339, 46340, 46341, 46342})
        for (int32_t n = 2; n <= 4; ++n)
            pairs.push_back({b, n}), pairs.push_back({-b, n});
    std::mt19937 rng(1031);
    for (int i = 0; i < 20000; ++i) {
        int32_t x = static_cast<int32_t>(rng());
        // Odd rounds take a base from -100 to 99, because a base from the full range overflows
        // almost always once the exponent is 2 or more. The exponent runs from -10 to 59.
        if (i % 2)
            x = static_cast<int32_t>(rng() % 200) - 100;
        int32_t n = static_cast<int32_t>(rng() % 70) - 10;
        pairs.push_back({x, n});
    }
    for (auto [x, n] : pairs)
        for (const bool entry : {false, true}) {
            SignalRecorder::tokens.clear();
            int32_t args[2] = {x, n};
            Outcome o = entry ? call_register_form(kThreadCW, K(_ZARTIXPI), {}, 8, x, n)
                              : call_kernel(kThreadCW, K(zar2math_kernel_ZARTIXPI), args, 8);
            Expect want = reference_power(x, n);
            std::vector<int> msgs = SignalRecorder::messages();
            if (want.message) {
                ASSERT_EQ(msgs, std::vector<int>{want.message}) << x << "^" << n << (entry ? " entry" : "");
            } else {
                ASSERT_TRUE(msgs.empty()) << x << "^" << n << (entry ? " entry" : "");
                ASSERT_EQ(static_cast<int32_t>(o.eax), want.value) << x << "^" << n << (entry ? " entry" : "");
            }
            ASSERT_EQ(o.depth, 0);
        }
}

// The remainder and the difference over random pairs, against the 64-bit results.
TEST_F(IntegerKernels, RemainderAndDifferenceAgreeWithReference) {
    std::mt19937 rng(77);
    for (int i = 0; i < 20000; ++i) {
        int32_t x = static_cast<int32_t>(rng()), y = static_cast<int32_t>(rng());
        // Every third round draws y from -10 to 10, so that the zero divisor and small divisors
        // really occur; a random 32-bit y would hardly ever be 0.
        if (i % 3 == 0)
            y = static_cast<int32_t>(rng() % 21) - 10;
        int32_t args[2] = {x, y};
        SignalRecorder::tokens.clear();
        Outcome m = call_kernel(kThreadCW, K(zar2math_kernel_ZARTIMOD), args, 8);
        if (y == 0) {
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2038});
        } else {
            // The 64-bit remainder is defined for INT32_MIN and -1, where the 32-bit one
            // overflows. Its sign follows the dividend: -7 % 3 is -1.
            ASSERT_EQ(static_cast<int32_t>(m.eax), static_cast<int32_t>(int64_t{x} % int64_t{y})) << x << " " << y;
        }
        // A zero divisor has just left its token, which would fail the check of the difference.
        SignalRecorder::tokens.clear();
        Outcome d = call_kernel(kThreadCW, K(zar2math_kernel_ZARTIDIM), args, 8);
        // Widening x makes the subtraction 64-bit: 2147483647 - (-1) gives 2147483648 and so
        // message 2023, while a negative difference is raised to 0.
        int64_t diff = std::max<int64_t>(int64_t{x} - y, 0);
        if (diff > INT32_MAX) {
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2023});
        } else {
            ASSERT_TRUE(SignalRecorder::tokens.empty());
            ASSERT_EQ(static_cast<int32_t>(d.eax), diff) << x << " " << y;
        }
    }
}

// Explicit conditions carry the kernel's name and the inserts of the math message table.
TEST_F(IntegerKernels, ConditionsCarryTheirInserts) {
    int32_t abs_arg = INT32_MIN;
    call_kernel(kThreadCW, K(zar2math_kernel_ZARTIABS), &abs_arg, 4);
    int32_t mod_args[2] = {5, 0};
    call_kernel(kThreadCW, K(zar2math_kernel_ZARTIMOD), mod_args, 8);
    // Nothing is cleared between the two calls, so the conditions stand in call order, IABS at 0
    // and IMOD at 1. The size is asserted first because both are then indexed.
    ASSERT_EQ(SignalRecorder::conditions.size(), 2u);
    EXPECT_EQ(SignalRecorder::conditions[0].inserts, (std::vector<std::string>{"_ZARTIABS", "-2**31"}));
    EXPECT_EQ(SignalRecorder::conditions[0].data.code, 101u);
    EXPECT_EQ(SignalRecorder::conditions[1].inserts, (std::vector<std::string>{"_ZARTIMOD", "0.0"}));
    EXPECT_EQ(SignalRecorder::conditions[1].data.code, 103u);
}

}  // namespace
