// The two character-set families of the library. Every conversion routine that reads or writes
// text is written once over one of these traits and instantiated for both: the native family
// works on ASCII text, the host family on EBCDIC (code page 037). The stream routines, which
// choose the family at run time, take their characters from the same traits.
#pragma once

#include <cstdint>

namespace plrt::convert {

struct NativeChars {
    static constexpr bool kHost = false;
    static constexpr uint8_t blank = 0x20, plus = 0x2B, minus = 0x2D, point = 0x2E, zero = 0x30;
    static constexpr uint8_t upper_e = 'E', upper_f = 'F', upper_i = 'I', lower_i = 'i';
    static constexpr uint8_t upper_b = 'B', lower_b = 'b', upper_g = 'G', apostrophe = 0x27;
    // Exponent letters: E e F f S s D d Q q.
    static constexpr uint8_t exponent_letters[10] = {'E', 'e', 'F', 'f', 'S', 's', 'D', 'd', 'Q', 'q'};
};

struct HostChars {
    static constexpr bool kHost = true;
    static constexpr uint8_t blank = 0x40, plus = 0x4E, minus = 0x60, point = 0x4B, zero = 0xF0;
    static constexpr uint8_t upper_e = 0xC5, upper_f = 0xC6, upper_i = 0xC9, lower_i = 0x89;
    static constexpr uint8_t upper_b = 0xC2, lower_b = 0x82, upper_g = 0xC7, apostrophe = 0x7D;
    static constexpr uint8_t exponent_letters[10] = {0xC5, 0x85, 0xC6, 0x86, 0xE2, 0xA2, 0xC4, 0x84, 0xD8, 0x98};
};

// A character of the family chosen at run time, for the stream routines, which serve both
// families in one routine.
constexpr uint8_t blank_of(bool host) { return host ? HostChars::blank : NativeChars::blank; }
constexpr uint8_t apostrophe_of(bool host) { return host ? HostChars::apostrophe : NativeChars::apostrophe; }
constexpr uint8_t letter_b_of(bool host) { return host ? HostChars::upper_b : NativeChars::upper_b; }

template <class C>
constexpr bool is_digit(uint8_t c) { return uint8_t(c - C::zero) <= 9; }
template <class C>
constexpr int digit_value(uint8_t c) { return c - C::zero; }
template <class C>
constexpr uint8_t digit_char(int v) { return uint8_t(C::zero + v); }
template <class C>
constexpr bool is_sign(uint8_t c) { return c == C::plus || c == C::minus; }
template <class C>
constexpr bool is_exponent_letter(uint8_t c) {
    for (uint8_t l : C::exponent_letters)
        if (c == l)
            return true;
    return false;
}
template <class C>
constexpr bool is_letter_i(uint8_t c) { return c == C::upper_i || c == C::lower_i; }
template <class C>
constexpr bool is_letter_b(uint8_t c) { return c == C::upper_b || c == C::lower_b; }

}  // namespace plrt::convert
