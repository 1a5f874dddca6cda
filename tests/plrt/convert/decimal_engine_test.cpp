// The decimal engine through its real entry: programs laid by the kit (decimal_programs.S)
// behind calls of KVAPDBCD, with frame-relative, absolute, pointer and subscripted operands; and
// the engine's store, compare and error rules on programs built in memory.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

#include "decimal_support.h"

using dectest::hex;
using dectest::packed;
using dectest::Raised;
using dectest::RaiseRecorder;
using plrt::decimal::kKindBinary;
using plrt::decimal::kKindPacked;
using plrt::decimal::kKindZoned;

extern "C" {
int32_t dec_fx_frame_add(uint8_t* a, const uint8_t* b, uint32_t* eflags);
int32_t dec_fx_frame_compare(const uint8_t* a, const uint8_t* b, uint32_t* eflags);
// Takes no arguments because its operands lie at the fixed addresses described by AbsoluteArea.
int32_t dec_fx_absolute();
int32_t dec_fx_pointer_add(uint8_t* a, const uint8_t* b);
int32_t dec_fx_pointer_divide(uint8_t* q, const uint8_t* a, const uint8_t* b, uint8_t* rem, uint8_t* mod);
// Copies element i to out and then adds 1 to the element in the array, so the subscript is
// resolved twice.
int32_t dec_fx_subscript_block(uint8_t* array, int32_t i, uint8_t* out);
int32_t dec_fx_subscript_frame(const uint8_t* source, const uint8_t* subscript, uint8_t* out);
int32_t dec_fx_overflow(uint8_t* target, const uint8_t* source, const uint8_t* mask);
int32_t dec_fx_unknown_opcode();
int32_t dec_fx_laid_out(uint8_t* a, const uint8_t* b, uint32_t* registers);
// Takes the entry and the program as arguments, so the same frame can be used with either entry
// and with a program at any address.
int32_t dec_fx_elsewhere(int32_t (*entry)(const uint8_t*), const uint8_t* program, uint8_t* a, const uint8_t* b,
                         uint32_t* eflags);
}

namespace {

// The zero and sign bits of the x86 EFLAGS register, as they stand when the engine returns to its
// caller.
constexpr uint32_t kZF = 0x40, kSF = 0x80;
constexpr Raised kSubscriptRange{9, 10, 0x20};
constexpr Raised kZeroDivide{1, 2, 0x20};
constexpr Raised kFixedOverflow{2, 3, 0x20};
constexpr Raised kErrorOperation{11, 255, 6};
constexpr Raised kErrorInvalidData{11, 255, 7};

// The value is the sign of the stored sum, or 2 when digits were lost. Since 2 leaves both flags
// clear, just as 1 does, a branch on the flags cannot tell a loss from a positive result; only the
// returned value can.
TEST(DecimalEntry, FrameRelativeAddReturnsItsValueInTheFlags) {
    struct Case { const char* a; const char* b; const char* sum; int32_t value; } cases[] = {
        {"123456789012345", "-23456789012345", "100000000000000", 1},
        {"1", "-5", "-4", -1},
        {"-7", "7", "0", 0},
        {"999999999999999", "1", "0", 2},   // the carry digit is lost: end code 0x21 gives 2
    };
    for (const auto& c : cases) {
        auto a = packed(c.a, 15), b = packed(c.b, 15);
        uint32_t flags = 0;
        int32_t v = dec_fx_frame_add(a.data(), b.data(), &flags);
        EXPECT_EQ(hex(a), hex(packed(c.sum, 15))) << c.a << " + " << c.b;
        EXPECT_EQ(v, c.value);
        EXPECT_EQ((flags & kZF) != 0, v == 0);
        EXPECT_EQ((flags & kSF) != 0, v < 0);
    }
}

// The value is the sign of the second operand minus the first, the reverse of the usual compare: 5
// against 7 gives 1, and -8 against -2 gives 1 as well. Zeros of either sign are equal, and so are
// the plus codes F and A.
TEST(DecimalEntry, CompareGivesTheOrderOfTheOperands) {
    struct Case { const char* a; int a_sign; const char* b; int b_sign; int32_t value; } cases[] = {
        {"5", 0xC, "7", 0xC, 1}, {"7", 0xC, "5", 0xC, -1}, {"0", 0xC, "0", 0xD, 0}, {"3", 0xF, "3", 0xA, 0},
        {"8", 0xB, "2", 0xD, 1},
    };
    for (const auto& c : cases) {
        auto a = packed(c.a, 15, c.a_sign), b = packed(c.b, 15, c.b_sign);
        uint32_t flags = 0;
        EXPECT_EQ(dec_fx_frame_compare(a.data(), b.data(), &flags), c.value) << c.a << " ? " << c.b;
        EXPECT_EQ((flags & kZF) != 0, c.value == 0);
        EXPECT_EQ((flags & kSF) != 0, c.value < 0);
    }
}

// The call laid out by hand: the address pushed, the program behind the call and jumped around,
// the argument popped, then a branch on the flags; the callee-saved registers survive.
TEST(DecimalEntry, CallLaidAsCompiledCodeLaysIt) {
    // The branch column tells which way the code after the call went: 10 for zero, 20 for
    // negative, 30 for positive.
    struct Case { const char* a; const char* b; const char* difference; int32_t branch; } cases[] = {
        {"100", "58", "42", 30}, {"58", "100", "-42", 20}, {"-123456789012345", "-123456789012345", "0", 10},
        {"999999999", "-1", "1000000000", 30},
    };
    for (const auto& c : cases) {
        auto a = packed(c.a, 15), b = packed(c.b, 15);
        uint32_t registers[3] = {};
        EXPECT_EQ(dec_fx_laid_out(a.data(), b.data(), registers), c.branch) << c.a << " - " << c.b;
        EXPECT_EQ(hex(a), hex(packed(c.difference, 15))) << c.a << " - " << c.b;
        EXPECT_EQ(registers[0], 0x11111111u);
        EXPECT_EQ(registers[1], 0x22222222u);
        EXPECT_EQ(registers[2], 0x33333333u);
    }
}

// A program that lies apart from the call: on a page of its own, its end code the page's last
// byte and nothing readable behind it, run through each entry on the caller's frame.
TEST(DecimalEntry, ProgramElsewhereInMemory) {
    const long page = sysconf(_SC_PAGESIZE);
    void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    uint8_t* pages = static_cast<uint8_t*>(area);
    // With the second page closed, a fetch of even one byte past the end code faults instead of
    // passing unnoticed.
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    // The operands of this descriptor are frame offsets: A at -32 and B at -24, eight bytes apart,
    // which is the size of a packed number of 15 digits.
    const uint16_t d15 = dectest::desc(kKindPacked, 15, 0, true);
    dectest::Program program;   // A := A * B; A := A + B; end code 0x21
    program.op_words(0x83, 0, {d15, d15}, {-32, -24}).op_words(0x81, 0, {d15, d15}, {-32, -24}).end(0x21);
    const std::vector<uint8_t>& bytes = program.bytes();
    // Placed so that the last byte of the program is the last byte of the readable page. The
    // offset follows from the program's length, so the program must be complete before this line.
    uint8_t* laid = pages + page - bytes.size();
    std::memcpy(laid, bytes.data(), bytes.size());
    // Comes after the copy, which needs the page writable. From here on, a write by the engine
    // into its program would fault.
    ASSERT_EQ(mprotect(pages, page, PROT_READ), 0);
    // In the last case the product 999999998000000001 has 18 digits and is cut to 999998000000001;
    // adding 999999999 then gives 999999000000000. The addition itself loses nothing, so the value
    // 2 shows that a loss in an earlier instruction is kept until the end code.
    struct Case { const char* a; const char* b; const char* result; int32_t value; } cases[] = {
        {"12", "-3", "-39", -1}, {"-7", "0", "0", 0}, {"3162277", "3162278", "10000002149284", 1},
        {"999999999", "999999999", "999999000000000", 2},   // digits lost: 0x21 gives 2
    };
    for (auto entry : {&KVAPDBCD, &KVAPDMNP}) {
        for (const auto& c : cases) {
            auto a = packed(c.a, 15), b = packed(c.b, 15);
            uint32_t flags = 0;
            int32_t v = dec_fx_elsewhere(entry, laid, a.data(), b.data(), &flags);
            EXPECT_EQ(v, c.value) << c.a << " * " << c.b;
            EXPECT_EQ(hex(a), hex(packed(c.result, 15))) << c.a << " * " << c.b;
            EXPECT_EQ((flags & kZF) != 0, v == 0);
            EXPECT_EQ((flags & kSF) != 0, v < 0);
        }
    }
    munmap(area, 2 * page);
}

// Operands that open a page whose predecessor cannot be read, of every length up to 16 bytes:
// the engine reads nothing outside them.
TEST(DecimalEngine, OperandsAtTheStartOfAPage) {
    const long page = sysconf(_SC_PAGESIZE);
    void* area = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    uint8_t* pages = static_cast<uint8_t*>(area);
    // Closes the pages on both sides of the middle one, so an access before the left operand or
    // past the end of the middle page faults.
    ASSERT_EQ(mprotect(pages, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
    uint8_t* a = pages + page;   // the left operand and the target
    uint8_t* b = pages + 2 * page - 16;
    // Odd digit counts from 1 to 31 give operand lengths of 1 to 16 bytes, p / 2 + 1 each.
    for (int p = 1; p <= 31; p += 2) {
        // Adding 1 to a negative row of nines lowers its magnitude, so no digit is lost and the
        // value is -1, not 2: -999 + 1 is stored as -998. The expected text drops one nine and
        // appends an 8.
        const std::string nines(p, '9');
        auto x = packed("-" + nines, p), y = packed("1", 1);
        std::memcpy(a, x.data(), x.size());
        std::memcpy(b, y.data(), y.size());
        const int32_t v = dectest::Program()
                              .op(0x81, 0, {dectest::desc(kKindPacked, p), dectest::desc(kKindPacked, 1)}, {a, b})
                              .end()
                              .run();
        EXPECT_EQ(v, -1) << p;
        EXPECT_EQ(hex(a, x.size()), hex(packed("-" + nines.substr(1) + "8", p))) << p;
    }
    munmap(area, 3 * page);
}

// The static area of dec_fx_absolute, at the fixed address its program names.
struct AbsoluteArea {
    // The layout is fixed by the addresses in the program: x at 0, y at 4, b at 8, z at 12 and
    // flags at 20. Reordering or resizing a member would move the operands away from where the
    // program looks for them.
    uint8_t x[4], y[4];
    int32_t b;
    uint8_t z[8], flags[4];
};

AbsoluteArea* absolute_area() {
    // The mapping is made once and kept for later calls. MAP_FIXED_NOREPLACE fails rather than
    // replace something already mapped there, and a kernel that does not know the flag may choose
    // another address, so the result is compared with the one asked for.
    static void* area = mmap(reinterpret_cast<void*>(0x0F000000), 4096, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    return area == reinterpret_cast<void*>(0x0F000000) ? static_cast<AbsoluteArea*>(area) : nullptr;
}

TEST(DecimalEntry, AbsoluteZonedAndBinaryOperands) {
    AbsoluteArea* area = absolute_area();
    ASSERT_NE(area, nullptr) << "the fixed static area could not be mapped";
    uint8_t* dec_abs_x = area->x;
    uint8_t* dec_abs_y = area->y;
    uint8_t* dec_abs_z = area->z;
    uint8_t* dec_abs_flags = area->flags;
    int32_t& dec_abs_b = area->b;
    // The program stores z = x * y + b. With x = 12 and y = -34 the product is -408, so b = 1000
    // gives 592 and b = 408 gives 0. The three flag characters stand for negative, zero and
    // positive, in that order.
    struct Case { int32_t b; const char* z; const char* flags; int32_t value; } cases[] = {
        {1000, "592", "001", 1}, {0, "-408", "100", -1}, {408, "0", "010", 0},
    };
    for (const auto& c : cases) {
        auto x = packed("12", 5);
        std::memcpy(dec_abs_x, x.data(), 3);
        const uint8_t y[] = {0x30, 0x30, 0x33, 0x54};   // zoned -34
        std::memcpy(dec_abs_y, y, 4);
        dec_abs_b = c.b;
        // Cleared for each case so that characters left by the case before cannot satisfy the
        // check.
        std::memset(dec_abs_flags, 0, 4);
        EXPECT_EQ(dec_fx_absolute(), c.value);
        EXPECT_EQ(hex(dec_abs_z, 5), hex(packed(c.z, 9)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dec_abs_flags), 3), c.flags);
    }
}

TEST(DecimalEntry, OperandsThroughPointers) {
    auto a = packed("100", 5), b = packed("23", 5);
    EXPECT_EQ(dec_fx_pointer_add(a.data(), b.data()), 1);
    EXPECT_EQ(hex(a), hex(packed("123", 5)));
    // 99999 + 1 needs a sixth digit. The carry is dropped, zero is stored and the value is 2
    // instead of 0.
    a = packed("99999", 5);
    b = packed("1", 5);
    EXPECT_EQ(dec_fx_pointer_add(a.data(), b.data()), 2);
    EXPECT_EQ(hex(a), "00000C");
}

// The remainder takes the sign of the dividend, while the modulus is never negative here: a
// negative remainder has the magnitude of the divisor added. For -1000 / -17 the remainder is -14
// and the modulus is 17 - 14 = 3.
TEST(DecimalEntry, DivisionRemainderAndModulus) {
    struct Case { const char* a; const char* b; const char* q; const char* rem; const char* mod; } cases[] = {
        {"-7", "2", "-3", "-1", "1"}, {"7", "-2", "-3", "1", "1"}, {"-1", "5", "0", "-1", "4"},
        {"6", "-6", "-1", "0", "0"},  {"1000", "17", "58", "14", "14"}, {"-1000", "-17", "58", "-14", "3"},
    };
    RaiseRecorder recorder;
    for (const auto& c : cases) {
        auto a = packed(c.a, 7), b = packed(c.b, 7);
        std::vector<uint8_t> q(4), rem(4), mod(4);
        dec_fx_pointer_divide(q.data(), a.data(), b.data(), rem.data(), mod.data());
        EXPECT_EQ(hex(q), hex(packed(c.q, 7))) << c.a << " / " << c.b;
        EXPECT_EQ(hex(rem), hex(packed(c.rem, 7))) << c.a << " / " << c.b;
        EXPECT_EQ(hex(mod), hex(packed(c.mod, 7))) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(recorder.raised().empty());
}

// With the recorder in place the raise returns and the run goes on, leaving +0 in all three
// results although the dividend is negative and the divisor is -0. The 0xEE fill shows that the
// zeros were really stored.
TEST(DecimalEntry, ZeroDivisorRaisesZerodivideAndGivesZeros) {
    RaiseRecorder recorder;
    auto a = packed("-5", 7), b = packed("0", 7, 0xD);
    std::vector<uint8_t> q(4, 0xEE), rem(4, 0xEE), mod(4, 0xEE);
    EXPECT_EQ(dec_fx_pointer_divide(q.data(), a.data(), b.data(), rem.data(), mod.data()), 0);
    EXPECT_EQ(recorder.raised(), std::vector<Raised>{kZeroDivide});
    EXPECT_EQ(hex(q), "0000000C");
    EXPECT_EQ(hex(rem), "0000000C");
    EXPECT_EQ(hex(mod), "0000000C");
}

// Without a hook the zero divisor executes the integer division by zero itself.
TEST(DecimalEntryDeathTest, ZeroDivisorExecutesAnIntegerDivisionByZero) {
    // The threadsafe style starts the test binary anew for the child process instead of only
    // forking, so the child does not depend on threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto a = packed("5", 7), b = packed("0", 7);
    std::vector<uint8_t> q(4), rem(4), mod(4);
    EXPECT_EXIT(dec_fx_pointer_divide(q.data(), a.data(), b.data(), rem.data(), mod.data()),
                testing::KilledBySignal(SIGFPE), "");
}

TEST(DecimalEntry, SubscriptThroughABoundsBlock) {
    RaiseRecorder recorder;
    std::vector<uint8_t> array;
    // Builds ten elements of three bytes holding 10, 20 up to 100. Subscripts count from 1, so
    // element i begins at byte 3 * (i - 1).
    for (int k = 1; k <= 10; ++k) {
        auto e = packed(std::to_string(10 * k), 5);
        array.insert(array.end(), e.begin(), e.end());
    }
    for (int i : {1, 10}) {
        std::vector<uint8_t> out(3, 0);
        // For i = 10, out receives the old value 100 and the element becomes 101.
        dec_fx_subscript_block(array.data(), i, out.data());
        EXPECT_EQ(hex(out), hex(packed(std::to_string(10 * i), 5))) << i;
        EXPECT_EQ(hex(array.data() + 3 * (i - 1), 3), hex(packed(std::to_string(10 * i + 1), 5)));
    }
    EXPECT_TRUE(recorder.raised().empty());
    // Taken after the two valid runs, so it already holds their increments; the runs below must
    // leave it unchanged.
    auto before = array;
    for (int i : {0, 11, -5}) {
        recorder.clear();
        std::vector<uint8_t> out(3, 0xEE);
        dec_fx_subscript_block(array.data(), i, out.data());
        // Both instructions meet the bad subscript; neither touches storage.
        EXPECT_EQ(recorder.raised(), (std::vector<Raised>{kSubscriptRange, kSubscriptRange})) << i;
        EXPECT_EQ(hex(out), "EEEEEE");
        EXPECT_EQ(array, before);
    }
}

TEST(DecimalEntry, PackedSubscriptWithStoredBounds) {
    RaiseRecorder recorder;
    std::vector<uint8_t> array;
    // Subscripts run from 3 to 12 and element k holds -k, so an address computed from the wrong
    // lower bound shows up as a different number.
    for (int k = 3; k <= 12; ++k) {
        auto e = packed(std::to_string(-k), 5);
        array.insert(array.end(), e.begin(), e.end());
    }
    for (int k : {3, 7, 12}) {
        std::vector<uint8_t> out(3, 0);
        auto sub = packed(std::to_string(k), 3);
        dec_fx_subscript_frame(array.data(), sub.data(), out.data());
        EXPECT_EQ(hex(out), hex(packed(std::to_string(-k), 5))) << k;
    }
    EXPECT_TRUE(recorder.raised().empty());
    // The nearest subscripts outside the bounds. The program uses the subscript in one
    // instruction, hence a single raise, and out keeps its fill.
    for (int k : {2, 13}) {
        recorder.clear();
        std::vector<uint8_t> out(3, 0xEE);
        auto sub = packed(std::to_string(k), 3);
        dec_fx_subscript_frame(array.data(), sub.data(), out.data());
        EXPECT_EQ(recorder.raised(), std::vector<Raised>{kSubscriptRange}) << k;
        EXPECT_EQ(hex(out), "EEEEEE");
    }
    // A subscript that is not valid packed decimal: SUBSCRIPTRANGE, then it counts as 0, which
    // is below the lower bound 3.
    recorder.clear();
    const uint8_t bad[] = {0x1A, 0x3C};
    std::vector<uint8_t> out(3, 0xEE);
    dec_fx_subscript_frame(array.data(), bad, out.data());
    EXPECT_EQ(recorder.raised(), (std::vector<Raised>{kSubscriptRange, kSubscriptRange}));
}

TEST(DecimalEntry, OverflowWithAndWithoutTheConditionMask) {
    RaiseRecorder recorder;
    auto source = packed("-12345", 5);
    std::vector<uint8_t> target(2, 0);
    const uint8_t mask_on = 0x01, mask_off = 0x00;
    // The mask reports the loss as FIXEDOVERFLOW and resets the status: the value is the sign.
    EXPECT_EQ(dec_fx_overflow(target.data(), source.data(), &mask_on), -1);
    EXPECT_EQ(recorder.raised(), std::vector<Raised>{kFixedOverflow});
    EXPECT_EQ(hex(target), "345D");
    recorder.clear();
    target.assign(2, 0);
    EXPECT_EQ(dec_fx_overflow(target.data(), source.data(), &mask_off), 2);
    EXPECT_TRUE(recorder.raised().empty());
    EXPECT_EQ(hex(target), "345D");
    // Cutting -1000 to three digits leaves 000. The loss makes the value 2, and the zero that
    // remains is stored as +0.
    source = packed("-1000", 5);
    EXPECT_EQ(dec_fx_overflow(target.data(), source.data(), &mask_off), 2);
    EXPECT_EQ(hex(target), "000C");
}

TEST(DecimalEntry, UnknownOpcodeRaisesErrorAndTheRunGoesOn) {
    RaiseRecorder recorder;
    EXPECT_EQ(dec_fx_unknown_opcode(), 77);
    EXPECT_EQ(recorder.raised(), std::vector<Raised>{kErrorOperation});
}

TEST(DecimalEntry, InvalidPackedOperandRaisesErrorAndCountsAsZero) {
    RaiseRecorder recorder;
    auto a = packed("100", 5);
    // The sign nibble is 5, below the valid range of A to F. The operand counts as 0, so 100 is
    // stored again and the value is 1.
    const uint8_t bad_sign[] = {0x00, 0x00, 0x15};
    EXPECT_EQ(dec_fx_pointer_add(a.data(), bad_sign), 1);
    EXPECT_EQ(recorder.raised(), std::vector<Raised>{kErrorInvalidData});
    EXPECT_EQ(hex(a), hex(packed("100", 5)));
    recorder.clear();
    // Here the sign is valid and a digit position holds A, so the digits are checked as well as
    // the sign.
    const uint8_t bad_digit[] = {0x0A, 0x00, 0x1C};
    EXPECT_EQ(dec_fx_pointer_add(a.data(), bad_digit), 1);
    EXPECT_EQ(recorder.raised(), std::vector<Raised>{kErrorInvalidData});
    EXPECT_EQ(hex(a), hex(packed("100", 5)));
}

// Store rules: rounding, scaling, truncation and the sign of a cut-off negative value.
TEST(DecimalEngine, StoreRoundsScalesAndCuts) {
    // A positive target shift drops digits, and rounding goes by magnitude: 45.5 becomes 46 and
    // -45.5 becomes -46. Rounding comes before the cut to the target's size: 95 with shift 1
    // rounds to 10, a one-digit target keeps the 0, and the lost 1 makes the value 2.
    struct Case { const char* v; int target_shift; bool round; int target_p; const char* stored; int32_t value; } cases[] = {
        {"455", 1, true, 5, "46", 1},     {"455", 1, false, 5, "45", 1},   {"-455", 1, true, 5, "-46", -1},
        {"444", 1, true, 5, "44", 1},     {"5", 1, true, 5, "1", 1},       {"-5", 1, true, 5, "-1", -1},
        {"455", 4, true, 5, "0", 0},      {"455", 4, false, 5, "0", 0},    {"12345", 0, false, 3, "345", 2},
        {"-12345", 0, false, 3, "-345", 2}, {"-1000", 0, false, 3, "0", 2}, {"-45", 2, true, 5, "-0", 0},
        {"7", -3, false, 5, "7000", 1},   {"95", 1, true, 1, "0", 2},
    };
    for (const auto& c : cases) {
        auto source = packed(c.v, 5);
        std::vector<uint8_t> target(c.target_p / 2 + 1, 0xEE);
        int32_t v = dectest::Program()
                        .op(0x88, c.round ? 0x08 : 0, {dectest::desc(kKindPacked, c.target_p, c.target_shift),
                                                       dectest::desc(kKindPacked, 5)},
                            {target.data(), source.data()})
                        .end(0x21)
                        .run();
        // "-0": a negative value whose kept digits are zero without a cut keeps its sign.
        std::string stored = c.stored;
        auto expected = stored == "-0" ? packed("0", c.target_p, 0xD) : packed(stored, c.target_p);
        EXPECT_EQ(hex(target), hex(expected)) << c.v << " shift " << c.target_shift;
        EXPECT_EQ(v, c.value) << c.v << " shift " << c.target_shift;
    }
}

// Operation 0x89 turns no zero around: -0 stays -0 and +0 stays +0, with the plus code A stored as
// C. Operation 0x8B makes -0 into +0.
TEST(DecimalEngine, NegationAndAbsoluteValueOfZero) {
    struct Case { uint8_t op; int sign; const char* stored; } cases[] = {
        {0x89, 0xD, "0D"}, {0x89, 0xC, "0C"}, {0x8B, 0xD, "0C"}, {0x89, 0xA, "0C"},
    };
    for (const auto& c : cases) {
        auto source = packed("0", 1, c.sign);
        std::vector<uint8_t> target(1, 0xEE);
        dectest::Program()
            .op(c.op, 0, {dectest::desc(kKindPacked, 1), dectest::desc(kKindPacked, 1)}, {target.data(), source.data()})
            .end()
            .run();
        EXPECT_EQ(hex(target), c.stored);
    }
}

TEST(DecimalEngine, ZonedStoreAndLoad) {
    auto source = packed("-42", 5);
    std::vector<uint8_t> zoned(4, 0);
    dectest::Program()
        .op(0x88, 0, {dectest::desc(kKindZoned, 4), dectest::desc(kKindPacked, 5)}, {zoned.data(), source.data()})
        .end()
        .run();
    // Four digits are stored with zone 3, except that the last byte has zone 5 for the minus sign:
    // 0x52 is a final 2 of a negative number.
    EXPECT_EQ(hex(zoned), "30303452");
    // Zoned -42 shifted by 2 on load, stored into FIXED BINARY (15).
    int16_t binary = 0;
    dectest::Program()
        .op(0x88, 0, {dectest::desc(kKindBinary, 4), dectest::desc(kKindZoned, 4, 2)}, {&binary, zoned.data()})
        .end()
        .run();
    EXPECT_EQ(binary, -4200);
}

TEST(DecimalEngine, SignFlagsAndEndValues) {
    auto five = packed("5", 1), seven = packed("7", 1);
    // The question marks show which positions the flag instruction writes and which it leaves
    // alone.
    char flags[4] = "???";
    // The instruction counts its flag positions from 1, so the base lies one byte before the array
    // and position 0 can mean that no flag is wanted. Its operands 1, 0, 3 name the flags for
    // negative, zero and positive. The base is laid in the program as four bytes, low byte first,
    // so the address has to fit in 32 bits.
    uintptr_t base = uintptr_t(flags) - 1;
    bool at_end = false;
    int32_t v = dectest::Program()
                    .op(0x85, 0, {dectest::desc(kKindPacked, 1), dectest::desc(kKindPacked, 1)}, {seven.data(), five.data()})
                    .raw({0x31, 1, 0, 3})
                    .raw({uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16), uint8_t(base >> 24)})
                    .end()
                    .run(&at_end);
    // The compare of 7 with 5 is negative. Its value passes through the flag instruction unchanged
    // and is still there at the end code.
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(at_end);
    EXPECT_EQ(std::string(flags), "1?0");
    // An end code before any result: +0.
    EXPECT_EQ(dectest::Program().end(0x21).run(), 0);
}

}  // namespace
