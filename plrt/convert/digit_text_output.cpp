// Digit text to CHARACTER output: the list form of FIXED values and F format items (KVAPCKC),
// and E format items (KVAPCVDY).
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"

namespace plrt::convert {

// Assigns text of length n to a CHARACTER, NUL-terminated or VARYING target; STRINGSIZE when
// it does not fit (after the truncated text is stored).
template <class C>
void assign_text(const uint8_t* text, uint32_t n, void* target, const StringDescriptor* sd) {
    uint8_t* t = static_cast<uint8_t*>(target);
    const uint32_t room = sd->length;
    const uint32_t m = n < room ? n : room;
    // The NUL goes after the m bytes moved, so the target needs sd->length + 1 bytes of storage.
    if (sd->type == kStrCharNul) {
        std::memmove(t, text, m);
        t[m] = 0;
    } else if (sd->type == kStrCharVarying) {
        // The text is moved before the length prefix is written: if text overlaps the target, the
        // prefix cannot overwrite source bytes that are still to be moved. The prefix holds m, the
        // length after truncation.
        std::memmove(t + 2, text, m);
        if (sd->flags & kStrPrefixBigEndian) {
            t[0] = uint8_t(m >> 8);
            t[1] = uint8_t(m);
        } else {
            t[0] = uint8_t(m);
            t[1] = uint8_t(m >> 8);
        }
    } else {
        std::memmove(t, text, m);
        // A fixed-length target has no length of its own to record, so the rest is filled with the
        // blank of the character set in use.
        if (m < room)
            std::memset(t + m, C::blank, room - m);
    }
    if (n > room)
        raise_stringsize();
}
// The template body is defined here, so both character sets are instantiated for callers that see
// just a declaration.
template void assign_text<NativeChars>(const uint8_t*, uint32_t, void*, const StringDescriptor*);
template void assign_text<HostChars>(const uint8_t*, uint32_t, void*, const StringDescriptor*);

namespace {

// Formats a number held as text T: T[0] is the sign, T[1] to T[31] are digit characters, and the
// value is those 31 digits as an integer times 10^e. So e + 31 digits stand before the decimal
// point: 1.25 is "+125000..." with e = -30. A '0' in T[1] is taken to mean that the whole value is
// zero, so nonzero input must come with its first significant digit in T[1].
template <class C>
struct Output {
    // Places outside the 31 stored digits read as zero. The lower bound matters as well, since
    // T[0] is the sign and not a digit.
    static uint8_t digit(const uint8_t* T, int64_t i) { return (i >= 1 && i <= 31) ? T[i] : C::zero; }

    // Increments T[k] with the carry moving left; returns true when the carry left T[1].
    static bool increment(uint8_t* T, int k) {
        for (int i = k; i >= 1; --i) {
            if (T[i] != C::zero + 9) {
                ++T[i];
                return false;
            }
            T[i] = C::zero;
        }
        // Here T[1] to T[k] were all nines and are now zeros. Setting T[1] to 1 gives a tenth of
        // the true sum, so the caller must raise the power of ten by one: 999 becomes 100 and a
        // carry.
        T[1] = C::zero + 1;
        return true;
    }

    // Writes the value right-aligned in a field whose width follows from precision p and scale q
    // alone. Fraction digits beyond q are dropped without rounding.
    static void list_form(const uint8_t* T, int32_t e, int32_t p, int32_t q, void* target, const StringDescriptor* sd) {
        if (p < 0)
            p = 0;
        // With p at most 33 the field is at most 33 + 3 + 3 = 39 characters, which fits buf.
        if (p > 33)
            p = 33;
        // Gives zero exactly one integer digit, whatever exponent came with it.
        if (T[1] == C::zero)
            e = -30;
        uint8_t buf[48];
        int pos = sizeof buf;  // built from the right
        auto put = [&](uint8_t c) {
            if (pos > 0)
                buf[--pos] = c;
        };
        int L;
        // A scale outside 0 to p is written as an integer followed by a scale factor: 123000 with
        // q = -3 gives 123F+3, and 0.00123 with p = 3, q = 5 gives 123F-5. The factor's sign is
        // therefore the opposite of q's.
        if (q < 0 || q > p) {
            const int aq = q < 0 ? -q : q;
            // The factor gets at most three digits; the loop below keeps the low-order ones.
            const int k = aq <= 9 ? 1 : aq <= 99 ? 2 : 3;
            L = p + 3 + k;
            for (int v = aq, i = 0; i < k; ++i, v /= 10)
                put(digit_char<C>(v % 10));
            put(q < 0 ? C::plus : C::minus);
            put(C::upper_f);
            // Multiplying by 10^q moves the point q places, so this counts the integer digits of
            // the scaled value. For 123000 and q = -3 it is 6 - 3 = 3.
            int64_t n = int64_t(e) + 31 + q;
            if (n <= 0 || T[1] == C::zero) {
                put(C::zero);
            } else {
                if (n > 31)
                    n = 31;
                for (int64_t i = n; i >= 1; --i)
                    put(T[i]);
            }
        } else {
            // Three places beyond the digits leave room for a sign, a zero before the point and
            // the point, as in -0.123 for p = q = 3.
            L = p + 3;
            for (int j = q; j >= 1; --j)
                put(digit(T, int64_t(e) + 31 + j));
            if (q > 0)
                put(C::point);
            const int64_t n = int64_t(e) + 31;
            if (n <= 0) {
                put(C::zero);
            } else {
                for (int64_t i = (n > 31 ? 31 : n); i >= 1; --i)
                    put(T[i]);
            }
        }
        if (T[0] == C::minus)
            put(C::minus);
        int len = int(sizeof buf) - pos;
        if (L > int(sizeof buf))
            L = sizeof buf;
        while (len < L) {
            put(C::blank);
            ++len;
        }
        assign_text<C>(buf + pos, uint32_t(len), target, sd);
    }

    // Edits the value into item->width characters at out, rounded half up to d fraction digits. T
    // is changed by the rounding. When the width is too small, SIZE is raised and out is left as
    // it was.
    static void f_format(uint8_t* T, int32_t e, uint8_t* out, const FormatItem* item) {
        const int w = item->width;
        const int d = item->d;
        // The item holds its scale factor with a bias of 128, so 130 multiplies the value by 100.
        e += item->s_or_scale - 128;
        if (T[1] == C::zero)
            e = -30;
        // Rounding is needed when digits lie beyond place d, and possible while the first dropped
        // digit is one of T's. These bounds hold keep to 0 to 30, so T[keep + 1] is a stored
        // digit. Smaller values need no rounding, as they print as zeros.
        if (d < -e && -e <= d + 31) {
            const int keep = e + d + 31;
            if (T[keep + 1] >= C::zero + 5) {
                // No digit is kept, yet the first dropped one rounds up, so the result is a single
                // 1 one place higher: 0.006 with d = 2 becomes 0.01.
                if (keep == 0) {
                    T[1] = C::zero + 1;
                    for (int i = 2; i <= 31; ++i)
                        T[i] = C::zero;
                    ++e;
                } else {
                    for (int i = keep + 1; i <= 31; ++i)
                        T[i] = C::zero;
                    if (increment(T, keep))
                        ++e;
                }
            } else {
                for (int i = keep + 1; i <= 31; ++i)
                    T[i] = C::zero;
            }
        }
        // Must follow the rounding, which can create an integer digit: 0.96 with d = 1 carries to
        // T[1] = 1 and e = -30, and prints as 1.0.
        const bool integer = e > -31;
        const int neg = T[0] == C::minus ? 1 : 0;
        if (w <= 0)
            return;
        uint8_t buf[512];
        int len = 0;
        auto app = [&](uint8_t c) {
            if (len < int(sizeof buf))
                buf[len++] = c;
        };
        if (d == 0) {
            if (integer) {
                const int64_t n = int64_t(e) + 31;
                if (w < n + neg) {
                    raise_size();
                    return;
                }
                for (int64_t i = 1; i <= (n < 31 ? n : 31); ++i)
                    app(T[i]);
                // When e is positive the integer part is longer than the 31 stored digits, and
                // zeros fill its low-order places.
                for (int64_t i = 0; i < e; ++i)
                    app(C::zero);
            } else {
                if (w < 1 + neg) {
                    raise_size();
                    return;
                }
                app(C::zero);
            }
        } else if (integer) {
            const int64_t n = int64_t(e) + 31;
            if (w < n + d + 1 + neg) {
                raise_size();
                return;
            }
            if (e > 0) {
                for (int i = 1; i <= 31; ++i)
                    app(T[i]);
                for (int i = 0; i < e; ++i)
                    app(C::zero);
                app(C::point);
                for (int i = 0; i < d; ++i)
                    app(C::zero);
            } else {
                for (int64_t i = 1; i <= n; ++i)
                    app(T[i]);
                app(C::point);
                for (int j = 1; j <= d; ++j)
                    app(digit(T, n + j));
            }
        } else {
            if (w < d + 2 + neg) {
                raise_size();
                return;
            }
            app(C::zero);
            app(C::point);
            // Counts the zeros between the point and T[1], at most d of them. For 0.05, e = -32
            // gives one.
            const int z = d < -e - 31 ? d : -e - 31;
            for (int i = 0; i < z; ++i)
                app(C::zero);
            for (int i = 1; i <= d - z; ++i)
                app(digit(T, i));
        }
        if (len > w)
            len = w;
        const int start = w - len;
        std::memmove(out + start, buf, len);
        int lead = start;
        // The sign was counted in the width checks but not put into buf; it takes the place just
        // left of the digits, and blanks fill what remains before it.
        if (neg && lead > 0)
            out[--lead] = C::minus;
        std::memset(out, C::blank, lead);
    }

    // A numeric format item selects F format, which takes its width from the item and ignores sd;
    // otherwise pair supplies precision and scale for the list form.
    static void kck(uint8_t* T, int32_t e, const int32_t* pair, void* target, const void* type, const StringDescriptor* sd) {
        if (type && static_cast<const uint8_t*>(type)[0] == kFormatNumeric)
            f_format(T, e, static_cast<uint8_t*>(target), static_cast<const FormatItem*>(type));
        else
            list_form(T, e, pair[0], pair[1], target, sd);
    }

    // Writes E format with s significant digits, d of them after the point, and a signed
    // four-digit exponent. Here the power of ten comes as a scale: the value is T's 31 digits
    // times 10^-pair[1].
    static void vdy(uint8_t* T, int32_t* pair, uint8_t* out, const FormatItem* item) {
        const int w = item->width, d = item->d, s = item->s_or_scale;
        if (d > s || (w != 0 && s == 0))
            raise_error(kFamilyFormatItem, 0);
        int32_t c = pair[1];
        // Rounding half up on the magnitude at digit s.
        if (s >= 1 && s < 31) {
            const bool up = T[s + 1] >= C::zero + 5;
            for (int i = s + 1; i <= 31; ++i)
                T[i] = C::zero;
            // A carry out of T[1] makes the value ten times what T now shows, which for a scale
            // means one less.
            if (up && increment(T, s))
                --c;
        }
        bool zero = true;
        for (int i = 1; i <= 30 && zero; ++i)
            zero = T[i] == C::zero;
        if (zero)
            c = 0;
        // The caller gets back the scale that matches the rounded T.
        pair[1] = c;
        const int neg = (!zero && T[0] == C::minus) ? 1 : 0;
        uint8_t buf[600];
        int len = 0;
        auto app = [&](uint8_t ch) {
            if (len < int(sizeof buf))
                buf[len++] = ch;
        };
        int64_t x = 0;
        if (zero) {
            if (w < s + 7) {
                raise_size();
                return;
            }
            app(C::zero);
            if (d > 0) {
                app(C::point);
                for (int i = 0; i < d; ++i)
                    app(C::zero);
            }
        } else if (d == 0) {
            // The s digits printed stand for an integer, so the exponent makes up for the 31 - s
            // digits left out as well as for the scale.
            x = 31 - int64_t(c) - s;
            if (w < s + 6 + neg) {
                raise_size();
                return;
            }
            if (neg)
                app(C::minus);
            for (int i = 1; i <= s; ++i)
                app(digit(T, i));
        } else if (d < s) {
            // For 123.45 with s = 5 and d = 4, c is 28 and i0 is 1, so x = 31 - 28 - 1 = 2 and the
            // text is 1.2345E+0002.
            const int i0 = s - d;
            x = 31 - int64_t(c) - i0;
            if (w < s + 7 + neg) {
                raise_size();
                return;
            }
            if (neg)
                app(C::minus);
            for (int i = 1; i <= i0; ++i)
                app(digit(T, i));
            app(C::point);
            for (int i = i0 + 1; i <= i0 + d; ++i)
                app(digit(T, i));
        } else {
            // All s digits follow a leading "0.", so the exponent is one higher than with one
            // digit before the point: 123.45 gives 0.12345E+0003.
            x = 31 - int64_t(c);
            if (w < s + 8 + neg) {
                raise_size();
                return;
            }
            if (neg)
                app(C::minus);
            app(C::zero);
            app(C::point);
            for (int i = 1; i <= s; ++i)
                app(digit(T, i));
        }
        app(C::upper_e);
        app(x < 0 ? C::minus : C::plus);
        const uint64_t mx = uint64_t(x < 0 ? -x : x);  // a 32-bit remainder where it fits
        const int ax = int(mx >> 32 ? mx % 10000 : uint32_t(mx) % 10000);
        app(digit_char<C>(ax / 1000));
        app(digit_char<C>(ax / 100 % 10));
        app(digit_char<C>(ax / 10 % 10));
        app(digit_char<C>(ax % 10));
        if (w <= 0)
            return;
        if (len > w)
            len = w;
        std::memmove(out + (w - len), buf, len);
        std::memset(out, C::blank, w - len);
    }
};

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
void KVAPCKC(uint8_t* t, int32_t e, const int32_t* pr, void* g, const void* ty, const StringDescriptor* sd) {
    Output<NativeChars>::kck(t, e, pr, g, ty, sd);
}
void KVAPHKC(uint8_t* t, int32_t e, const int32_t* pr, void* g, const void* ty, const StringDescriptor* sd) {
    Output<HostChars>::kck(t, e, pr, g, ty, sd);
}
// The string descriptor is not used: the item's width alone says how many characters are written
// at o.
void KVAPCVDY(uint8_t* t, int32_t* pr, uint8_t* o, const FormatItem* it, const StringDescriptor*) {
    Output<NativeChars>::vdy(t, pr, o, it);
}
void KVAPHVDY(uint8_t* t, int32_t* pr, uint8_t* o, const FormatItem* it, const StringDescriptor*) {
    Output<HostChars>::vdy(t, pr, o, it);
}
}
