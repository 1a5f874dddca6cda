// Correctly rounded conversions between binary floating point (IEEE short, long and the x87
// extended format) and decimal digits, in integer arithmetic only: a 64 x 128-bit product with
// a bound on its error decides almost every case; the few that it cannot decide (ties and
// values within the bound of one) are decided in exact big-integer arithmetic.
#pragma once

#include <cstdint>

namespace plrt::convert::exact {

enum Format { kShortFormat, kLongFormat, kExtendedFormat };

// Decimal digits of a positive binary value: 0.d[0] d[1] ... d[n-1] x 10^k with d[0] != 0, or
// n = 0 when the value rounds to zero at the requested place.
struct DecimalDigits {
    uint8_t d[32];
    int32_t n;
    int32_t k;
};

// Rounds x = m x 2^e (m != 0) to nearest, ties to the even digit (ties_even) or away from
// zero: to `count` significant digits, or, when point_relative, to `count` digits after the
// decimal point (k + count significant ones). At most 31 significant digits are produced; a
// request for more rounds at the 31st.
void decimal_digits(uint64_t m, int32_t e, int32_t count, bool point_relative, bool ties_even, DecimalDigits* out);

// A decimal number as text: the digit characters from `begin` (the first significant digit)
// to `end`, with at most one other character (the point) among them; value = the digits read
// as an integer x 10^exponent. `count` is the number of digits in the span, at least one, of
// which the first is not zero.
struct DecimalText {
    const uint8_t* begin;
    const uint8_t* end;
    int32_t count;
    int32_t exponent;
    uint8_t zero;  // the character of the digit 0 (the digits are zero..zero+9)
};

// The most digits of a text that count; a longer text is read as its first kMaxDigits digits.
inline constexpr int32_t kMaxDigits = 800;

// Stores the value of the text with the sign given, rounded to the format under the rounding
// and precision control of the x87 control word `control`, as IEEE bits into `target` (4, 8 or
// 10 bytes). Returns false and stores nothing when the rounded value overflows the format, or
// when it lies below the smallest normal magnitude while `control` leaves the underflow
// exception unmasked: the caller takes those through the x87, which raises the exception.
bool decimal_to_binary(const DecimalText& text, bool negative, Format format, uint16_t control, void* target);

}  // namespace plrt::convert::exact
