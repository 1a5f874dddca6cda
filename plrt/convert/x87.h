// x87 helpers of the conversion package: control word, packed-decimal load and store, rounding
// to an integer, and the 10-byte extended format. All binary floating point here is x87
// arithmetic under the thread's control word unless a routine sets its own for a few steps.
#pragma once

#include <cstdint>
#include <cstring>

namespace plrt::convert::x87 {

inline uint16_t control_word() {
    uint16_t w;
    __asm__ volatile("fnstcw %0" : "=m"(w));
    return w;
}
inline void set_control_word(uint16_t w) { __asm__ volatile("fldcw %0" : : "m"(w)); }
inline void wait() { __asm__ volatile("fwait"); }

inline constexpr uint16_t kRoundUpMasked = 0x0B3F;
inline constexpr uint16_t kNearestMasked = 0x033F;
inline constexpr uint16_t kRoundingBits = 0x0C00;
inline constexpr uint16_t kChop = 0x0C00;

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

// Truncation toward zero to a 64-bit integer under the chop rounding of the current word.
inline int64_t chop_to_int64(long double x) {
    uint16_t saved = control_word();
    set_control_word(uint16_t((saved & ~kRoundingBits) | kChop));
    int64_t r;
    __asm__ volatile("fistpll %0" : "=m"(r) : "t"(x) : "st");
    wait();
    set_control_word(saved);
    return r;
}

}  // namespace plrt::convert::x87
