// Operands of the trigonometric kernels' tests: values next to multiples of pi/2, random operands
// over the whole range the kernels reduce, and the doubles closest to multiples of pi/2.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "accuracy.h"

namespace mathtest {

// The nearest value of the format to k * pi/2.
template <class F>
F near_quadrant(uint64_t k) {
    Mp m, pi;
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_mul_ui(m, pi, k, MPFR_RNDN);
    mpfr_div_2ui(m, m, 1, MPFR_RNDN);
    if constexpr (sizeof(F) == 4)
        return mpfr_get_flt(m, MPFR_RNDN);
    else
        return mpfr_get_d(m, MPFR_RNDN);
}

// Operands: a third with random exponent and significand over the range (up to 2^63 in radians,
// every finite value in degrees), a third in [-span, span], a third next to multiples of pi/2
// with multiples up to 2^40 (radians) or on and a few units above multiples of step (degrees).
template <class F>
F trig_operand(std::mt19937_64& rng, int i, bool degrees, double span = 8, double step = 90) {
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    const F sign = (rng() & 1) ? F(-1) : F(1);
    switch (i % 3) {
    case 0:
        if constexpr (sizeof(F) > 8) {   // extended: degrees only, every exponent
            const long double m = 1 + std::ldexp(static_cast<long double>(rng()), -64);
            return sign * std::ldexp(m, static_cast<int>(rng() % 32765) - 16381);
        }
        for (;;) {
            Bits b = static_cast<Bits>(rng());
            F x;
            std::memcpy(&x, &b, sizeof x);
            if (!std::isfinite(x) || x == 0)
                continue;
            if (!degrees) {
                int e;
                x = std::ldexp(std::frexp(x, &e), static_cast<int>(rng() % 100) - 36);
            }
            if (degrees || std::fabs(x) < F(9.2233720368547758e18))
                return x;
        }
    case 1:
        return sign * static_cast<F>(std::ldexp(static_cast<double>(rng() >> 11), -53) * span);
    default: {
        if (degrees) {
            const uint64_t k = rng() % (1u << 20);
            F x = static_cast<F>(step * static_cast<double>(k));
            for (int s = rng() % 4; s > 0; --s)
                x = std::nextafter(x, sign > 0 ? std::numeric_limits<F>::max() : F(0));
            return sign * x;
        }
        const int bits = 1 + rng() % 40;
        return sign * near_quadrant<F>(1 + (rng() & ((1ull << bits) - 1)));
    }
    }
}

// Doubles below 2^63 that come closest to a multiple of pi/2, where the reduction keeps only a
// few bits of the operand, with the given others. The numerators of the convergents of the
// continued fraction of pi/2 are integers p next to a multiple q * pi/2, closer than any
// smaller integer; p * 2^s is as close in its binade.
inline std::vector<double> hardest_doubles(std::vector<double> hard) {
    const double convergents[] = {11, 344, 355, 51819, 52174, 260515, 573204, 4846147, 5419351,
                                  37362253, 42781604, 122925461, 411557987, 534483448, 2549491779.0,
                                  3083975227.0, 17969367914.0, 21053343141.0, 881156436695.0,
                                  902209779836.0, 2685575996367.0, 8958937768937.0, 65398140378926.0,
                                  74357078147863.0, 139755218526789.0, 214112296674652.0,
                                  5920787228742393.0, 6134899525417045.0};
    for (double c : convergents)
        for (int s = 0; s <= 9; ++s)
            if (std::ldexp(c, s) < 0x1p63)
                hard.push_back(std::ldexp(c, s));
    return hard;
}

}  // namespace mathtest
