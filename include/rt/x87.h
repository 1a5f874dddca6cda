// The one x87 layer of the libraries: the control words the run time uses, reading and loading
// the control and status words, saving and restoring the whole unit, loads and stores of each
// width with the wait that charges a trap to the store itself, integer rounding, the 10-byte
// extended format, and the repair of a trapped instruction before its condition resumes.
// Library code runs under the thread's control word (invalid operation, zero divide, overflow
// and underflow unmasked), which every run-time thread gets at its start (thread_setup).
#pragma once

#include <cstdint>
#include <cstring>

#include "rt/condition.h"

namespace x87 {

// FNINIT's control word: every exception masked, 64-bit precision, round to nearest.
inline constexpr uint16_t kInitialControlWord = 0x037F;
// The exception mask bits that run-time threads clear: invalid operation (0x01), zero divide
// (0x04), overflow (0x08) and underflow (0x10); denormal and precision stay masked.
inline constexpr uint16_t kTrappingExceptions = 0x001D;
// The control word of every run-time thread: 0x0362.
inline constexpr uint16_t kThreadControlWord = kInitialControlWord & ~kTrappingExceptions;
inline constexpr uint16_t kAllExceptionsMasked = 0x003F;
inline constexpr uint16_t kRoundingBits = 0x0C00;
inline constexpr uint16_t kChop = 0x0C00;
inline constexpr uint16_t kRoundUpMasked = 0x0B3F;
inline constexpr uint16_t kNearestMasked = 0x033F;
// The exception flags of the status word (bits 0-7, with the summary and stack-fault bits).
inline constexpr uint32_t kStatusExceptionFlags = 0xFF;

inline uint16_t control_word() {
    uint16_t w;
    __asm__ volatile("fnstcw %0" : "=m"(w));
    return w;
}
inline void set_control_word(uint16_t w) { __asm__ volatile("fldcw %0" : : "m"(w)); }
inline uint16_t status_word() {
    uint16_t w;
    __asm__ volatile("fnstsw %0" : "=m"(w));
    return w;
}
inline void wait() { __asm__ volatile("fwait"); }
// Clears the pending exception flags, then loads w: a flag left pending under an unmasked
// exception would trap at the next x87 instruction.
inline void clear_and_set_control_word(uint16_t w) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(w)); }

// The x87 set-up of a run-time thread: waits for the unit, reinitialises it and loads the
// thread's control word.
inline void thread_setup() {
    __asm__ volatile("fwait\n\tfninit");
    set_control_word(kThreadControlWord);
}

// The whole unit kept aside while the scope lives (FNSAVE, which raises nothing and leaves the
// unit initialised), and given back at its end: for code that runs while the unit belongs to
// an interrupted computation, such as a platform call made while a condition is raised.
class SavedState {
public:
    SavedState() { __asm__ volatile("fnsave %0" : "=m"(area_)); }
    ~SavedState() { __asm__ volatile("frstor %0" : : "m"(area_)); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    alignas(4) uint8_t area_[108];
};

// Loads a saved state into the unit (FRSTOR).
inline void load_state(const X87SaveArea* area) { __asm__ volatile("frstor %0" : : "m"(*area)); }
// Saves the unit into an area (FNSAVE, which raises nothing and leaves the unit initialised).
inline void save_state(X87SaveArea* area) { __asm__ volatile("fnsave %0" : "=m"(*area)); }

// Runs f on the unit as area holds it and saves the unit back into area, the caller's unit kept
// aside meanwhile: for a handler that changes the x87 state a condition resumes with.
template <class F>
void on_state(X87SaveArea* area, F&& f) {
    SavedState outer;
    load_state(area);
    f();
    save_state(area);
}

inline long double round_to_integer(long double x) {
    __asm__ volatile("frndint" : "+t"(x));
    return x;
}

inline long double load_bcd(const uint8_t* p) {
    long double r;
    __asm__ volatile("fbld %1" : "=t"(r) : "m"(*reinterpret_cast<const uint8_t(*)[10]>(p)));
    return r;
}
inline void store_bcd(long double x, uint8_t* p) {
    __asm__ volatile("fbstp %0" : "=m"(*reinterpret_cast<uint8_t(*)[10]>(p)) : "t"(x) : "st");
}

inline long double load_extended(const void* p) {
    long double r = 0;
    std::memcpy(&r, p, 10);
    return r;
}
inline void store_extended(void* p, long double x) { std::memcpy(p, &x, 10); }

// The exponent field and the 64-bit significand of an extended value.
inline uint16_t exponent_field(long double x) {
    uint16_t e;
    std::memcpy(&e, reinterpret_cast<const uint8_t*>(&x) + 8, 2);
    return e & 0x7FFF;
}
inline uint64_t significand(long double x) {
    uint64_t m;
    std::memcpy(&m, &x, 8);
    return m;
}
inline bool sign_bit(long double x) { return (reinterpret_cast<const uint8_t*>(&x)[9] & 0x80) != 0; }

// m * 2^k as an extended value, exact (m != 0, the result within the normal range).
inline long double make_extended(uint64_t m, int k, bool negative) {
    if (m == 0)
        return negative ? -0.0L : 0.0L;
    int lz = __builtin_clzll(m);
    m <<= lz;
    int field = 16383 + 63 - lz + k;
    long double r = 0;
    uint8_t* b = reinterpret_cast<uint8_t*>(&r);
    std::memcpy(b, &m, 8);
    uint16_t e = uint16_t(field) | (negative ? 0x8000 : 0);
    std::memcpy(b + 8, &e, 2);
    return r;
}

// 2^k exactly (-16382 <= k <= 16383).
inline long double power_of_two(int k) { return make_extended(1, k, false); }

// Rounding stores through the x87 at the current control word; an unmasked overflow or
// underflow traps here (the FWAIT charges it to this store).
inline void store_double(void* p, long double x) {
    volatile double d = static_cast<double>(x);
    wait();
    double v = d;
    std::memcpy(p, &v, 8);
}
inline void store_float(void* p, long double x) {
    volatile float f = static_cast<float>(x);
    wait();
    float v = f;
    std::memcpy(p, &v, 4);
}
inline long double load_double(const void* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}
inline long double load_float(const void* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Rounding to a 64-bit integer under the rounding of the current word (|x| < 2^63).
inline int64_t to_int64(long double x) {
    int64_t r;
    __asm__ volatile("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// Truncation toward zero to a 64-bit integer under the chop rounding, the other bits of the
// current word kept (an unmasked invalid operation traps here).
inline int64_t chop_to_int64(long double x) {
    uint16_t saved = control_word();
    set_control_word(uint16_t((saved & ~kRoundingBits) | kChop));
    int64_t r;
    __asm__ volatile("fistpll %0" : "=m"(r) : "t"(x) : "st");
    wait();
    set_control_word(saved);
    return r;
}

// Truncation toward zero with every exception masked and the flags cleared afterwards, so that
// nothing traps and nothing stays pending (an out-of-range value gives the integer indefinite).
inline int64_t chop_to_int64_quietly(long double x) {
    uint16_t saved = control_word();
    set_control_word(uint16_t(saved | kChop | kAllExceptionsMasked));
    int64_t r;
    __asm__ volatile("fistpll %0" : "=m"(r) : "t"(x) : "st");
    clear_and_set_control_word(saved);
    return r;
}

// The repair of a trapped x87 instruction before its condition resumes. x is the condition's
// save area (the fault member of its X87ConditionArea); the repaired state becomes the one the
// thread resumes with (is loaded into the unit when the area names none). The exception flags are
// cleared, so that it does not trap again. An overflow or underflow of a store of ST0 to memory
// (FST, FSTP of 32 or 64 bits) did not store: the variable gets the largest finite value of its
// width with ST0's sign (overflow) or zero (underflow), and the store is completed on the
// register stack (FST: ST0 takes that value; FSTP: ST0 is popped). An underflow of another
// instruction zeroes its destination register.
enum class Trap { kOther, kOverflow, kUnderflow };
inline void repair_and_load(X87SaveArea* x, Trap trap) {
    x->environment[1] &= ~kStatusExceptionFlags;
    // What the repair leaves on the register stack after x is loaded.
    enum { kAsSaved, kPopped, kPoppedThenFloat, kPoppedThenDouble } stack = kAsSaved;
    float f = 0.0f;
    double d = 0.0;
    if (trap != Trap::kOther) {
        const bool overflow = trap == Trap::kOverflow;
        const auto* code = reinterpret_cast<const uint8_t*>(x->environment[3]);
        const uint8_t op = code ? code[0] : 0, modrm = code ? code[1] : 0;
        const int reg = (modrm >> 3) & 7;
        const bool negative = x->registers[0][9] & 0x80;
        if ((op == 0xD9 || op == 0xDD) && (modrm >> 6) != 3 && (reg == 2 || reg == 3)) {
            void* target = reinterpret_cast<void*>(x->environment[5]);
            if (overflow) {
                uint32_t fb = negative ? 0xFF7FFFFFu : 0x7F7FFFFFu;
                uint64_t db = negative ? 0xFFEFFFFFFFFFFFFFull : 0x7FEFFFFFFFFFFFFFull;
                std::memcpy(&f, &fb, 4);
                std::memcpy(&d, &db, 8);
            }
            if (op == 0xD9)
                std::memcpy(target, &f, 4);
            else
                std::memcpy(target, &d, 8);
            // FSTP pops; FST leaves the stored value (of the variable's width) in ST0.
            stack = reg == 3 ? kPopped : op == 0xD9 ? kPoppedThenFloat : kPoppedThenDouble;
        } else if (!overflow) {
            int i = modrm & 7, group = modrm & 0xF8;
            bool arith = modrm >= 0xC0 && (group == 0xC0 || group == 0xC8 || group == 0xE0 || group == 0xE8 ||
                                           group == 0xF0 || group == 0xF8);
            int dest = 0;
            if (op == 0xDE && arith && i >= 2)
                dest = i - 1;
            else if (op == 0xDC && arith && i >= 1)
                dest = i;
            std::memset(x->registers[dest], 0, 10);
        }
    }
    auto complete = [&] {
        load_state(x);
        if (stack != kAsSaved)
            __asm__ volatile("fstp %%st(0)" ::: "memory");
        if (stack == kPoppedThenFloat)
            __asm__ volatile("flds %0" : : "m"(f));
        else if (stack == kPoppedThenDouble)
            __asm__ volatile("fldl %0" : : "m"(d));
    };
    X87SaveArea* resume = reinterpret_cast<X87ConditionArea*>(x)->resume;
    if (!resume) {
        complete();
        return;
    }
    SavedState outer;
    complete();
    save_state(resume);
}

}  // namespace x87
