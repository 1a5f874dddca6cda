// The numeric text scanner (decimal numbers in character strings and in F, E and A fields of
// stream input), the packed-data check, FIXED DECIMAL and FLOAT values to digit text, and the
// imaginary part of an arithmetic value.
#include <array>
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/picture.h"
#include "rt/x87.h"

namespace plrt::convert {

// Reads decimal numbers from text as plain digits with a separate power of ten, and writes packed
// decimal and floating values as digit text. Text is located by locate_text, or by the width in
// the format bytes, then read in one left-to-right scan that reports bad characters through the
// current condition block. The scan and the digit writers take the character set as a template
// argument, and the extern "C" functions at the end pick the native or host form. check_packed
// stands apart: dk does not call it, so a caller that wants packed data validated must do so
// itself.
Text locate_text(const void* source, const StringDescriptor* sd) {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    switch (sd->type) {
    case kStrCharVarying: {
        // Only the little-endian prefix is read as signed: FF FF there is -1 and becomes length 0,
        // while big-endian FF FF is 65535 and is limited only by the maximum.
        int32_t n = (sd->flags & kStrPrefixBigEndian) ? (p[0] << 8 | p[1]) : int16_t(p[0] | p[1] << 8);
        if (n < 0)
            n = 0;
        // A current length above the maximum is taken as the maximum: no character past the
        // string is read.
        if (uint32_t(n) > sd->length)
            n = int32_t(sd->length);
        return {p + 2, uint32_t(n)};
    }
    case kStrCharNul: {
        // The search stops at the declared length, so a string that fills its storage without a
        // null is taken whole.
        const void* z = std::memchr(p, 0, sd->length);
        return {p, z ? uint32_t(static_cast<const uint8_t*>(z) - p) : sd->length};
    }
    default:
        return {p, sd->length};
    }
}

template <class C>
struct Scanner {
    // The result is the text in out times ten to the exponent. For max of at least 1, out needs
    // room for max + 3 characters, the extra ones being the sign, a leading zero and the point, as
    // in -0.5. The string descriptor is used only when no numeric or A format is given.
    static void scan(const uint32_t* args, const RetryPoint* retry) {
        const uint8_t* text = reinterpret_cast<const uint8_t*>(args[0]);
        const uint8_t* type = reinterpret_cast<const uint8_t*>(args[1]);
        const auto* sd = reinterpret_cast<const StringDescriptor*>(args[2]);
        uint8_t* out = reinterpret_cast<uint8_t*>(args[3]);
        int32_t* out_length = reinterpret_cast<int32_t*>(args[4]);
        int32_t* out_exponent = reinterpret_cast<int32_t*>(args[5]);
        const int32_t max = int32_t(args[6]);

        const bool field = type && (type[0] == kFormatNumeric || type[0] == kFormatA);
        const bool f_field = field && type[0] == kFormatNumeric && !(type[1] & kFormatE);
        const bool e_field = field && type[0] == kFormatNumeric && (type[1] & kFormatE);
        const int d = field ? type[4] : 0;
        // The byte holds the scale plus 128, so 130 means 2 and 126 means -2.
        const int scale = f_field ? type[5] - 128 : 0;
        const uint8_t subcode = f_field ? 3 : e_field ? 6 : 12;
        Text t;
        if (field) {
            // A negative width is treated as an empty field.
            int16_t w;
            std::memcpy(&w, type + 2, 2);
            t = {text, uint32_t(w < 0 ? 0 : w)};
        } else {
            t = locate_text(text, sd);
        }
        PliConditionBlock* b = current_condition_block();
        // This comes before the first fail, which hands the block only a position and a subcode.
        conversion_setup(b, t.start, t.length, retry);

        // Reset.
        int32_t exponent = 0;
        int stored = 0;       // characters in out
        int significant = 0;  // digits stored (for the maximum)
        bool zero_seen = false, fraction_zero = false, point_seen = false;
        const uint8_t* p = t.start;
        const uint8_t* end = t.start + t.length;
        auto fail = [&](const uint8_t* at) { conversion_raise(b, at, subcode); };

        while (p < end && *p == C::blank)
            ++p;
        while (end > p && end[-1] == C::blank)
            --end;
        // A blank F field and a zero-length text count as zero; other blank text raises at its
        // last character.
        if (p == end) {
            if (!(f_field || t.length == 0))
                fail(t.start + t.length - 1);
            goto finish;
        }
        if (*p == C::plus) {
            ++p;
        } else if (*p == C::minus) {
            // Only a minus is stored. For a zero value, finish overwrites it, so -0 gives 0.
            out[stored++] = C::minus;
            ++p;
        }
        if (p == end) {
            fail(p - 1);
            goto finish;
        }
        // The added zero is not counted in significant, so .5 becomes 0.5 and still has all max
        // digits available.
        if (*p == C::point) {
            out[stored++] = C::zero;
            goto point;
        }
        // Leading zeros are dropped but remembered: 000 is a valid zero, whereas text with no
        // digit at all is an error.
        while (p < end && *p == C::zero) {
            zero_seen = true;
            ++p;
        }
        if (p == end)
            goto finish;
        if (*p == C::point) {
            out[stored++] = C::zero;
            goto point;
        }
        while (p < end && is_digit<C>(*p)) {
            // Integer digits past the maximum are cut, not rounded, and each raises the exponent:
            // with max 3, 12345 gives 123 and exponent 2.
            if (significant < max) {
                out[stored++] = *p;
                ++significant;
            } else {
                ++exponent;
            }
            ++p;
        }
        if (p == end)
            goto no_point_end;
        if (*p == C::point)
            goto point;
        // An F field takes no exponent, and the other forms need a digit before one.
        if (f_field || (significant == 0 && !zero_seen)) {
            fail(p);
            goto finish;
        }
        goto exponent_part;

    point:
        out[stored++] = C::point;
        point_seen = true;
        ++p;
        // With the maximum reached, fraction digits are skipped without touching the exponent,
        // since they lie to the right of the stored point.
        if (significant >= max) {
            while (p < end && is_digit<C>(*p))
                ++p;
        } else {
            if (significant == 0) {
                // Zeros right after the point would use up no digits but lengthen the text, so
                // they go into the exponent: .0012 becomes 0.12 with exponent -2.
                while (p < end && *p == C::zero) {
                    zero_seen = true;
                    --exponent;
                    ++p;
                }
                if (p == end && zero_seen)
                    goto finish;
            }
            while (p < end && is_digit<C>(*p)) {
                if (significant < max) {
                    out[stored++] = *p;
                    ++significant;
                }
                ++p;
            }
            if (significant == 0 && zero_seen) {
                out[stored++] = C::zero;
                fraction_zero = true;
            }
        }
        if (f_field) {
            if (p < end || (significant == 0 && !fraction_zero && !zero_seen)) {
                fail(p < end ? p : end - 1);
                goto finish;
            }
            // A point in the text overrides the implied decimal places, so only the scale is
            // added: 1.5 with scale 2 has exponent 2.
            exponent += scale;
            goto finish;
        }

    exponent_part:
        if (p == end) {
            if (significant == 0 && !fraction_zero && !zero_seen)
                fail(end - 1);
            goto e_adjust;
        }
        {
            const uint8_t* mark = p;
            bool negative = false;
            // The exponent may start with a letter, a letter and a sign, or a sign alone: 12E3,
            // 12E+3 and 12+3 are equal.
            if (is_exponent_letter<C>(*p)) {
                ++p;
                if (p < end && is_sign<C>(*p)) {
                    negative = *p == C::minus;
                    ++p;
                }
            } else if (is_sign<C>(*p)) {
                negative = *p == C::minus;
                ++p;
            } else {
                fail(p);
                goto finish;
            }
            if (p == end) {
                fail(p - 1);
                goto finish;
            }
            (void)mark;
            int32_t value = 0;
            int count = 0;
            while (p < end) {
                // Four digits at most keep value within 9999; a fifth raises even if the digits
                // before it are zeros.
                if (!is_digit<C>(*p) || count == 4) {
                    fail(p);
                    goto finish;
                }
                value = value * 10 + digit_value<C>(*p);
                ++count;
                ++p;
            }
            exponent += negative ? -value : value;
        }
    e_adjust:
        // Without a point, the last d digits are the fraction: 123E1 with d = 2 gives exponent 1 -
        // 2 = -1, which is 12.3.
        if (e_field && !point_seen)
            exponent -= d;
        goto check;

    no_point_end:
        // The same rule where the text ends after its digits: an F field 12345 with d = 2 and
        // scale 0 gets exponent -2, which is 123.45.
        if (e_field)
            exponent -= d;
        else if (f_field)
            exponent += scale - d;

    check:
        if (significant == 0 && !zero_seen && !fraction_zero)
            fail(end - 1);

    finish:
        // Failing paths also end here when the raise returns, so 12X leaves 12. With no
        // significant digit, whatever was stored is replaced by a single 0 with exponent 0.
        if (significant == 0) {
            out[0] = C::zero;
            stored = 1;
            exponent = 0;
        }
        *out_length = stored;
        *out_exponent = exponent;
    }
};

template <class C>
struct Digits {
    // The nine decimal digits of v < 10^9, two at a time.
    static void put_nine_digits(uint8_t* out, uint32_t v) {
        // Built at compile time, once for each character set.
        static constexpr auto kPairs = [] {
            std::array<uint8_t, 200> t{};
            for (int i = 0; i < 100; ++i) {
                t[2 * i] = digit_char<C>(i / 10);
                t[2 * i + 1] = digit_char<C>(i % 10);
            }
            return t;
        }();
        out[0] = digit_char<C>(int(v / 100000000));
        v %= 100000000;
        // Pairs are filled from the right: 123456789 puts 1 first, then 89 at 7, 67 at 5, 45 at 3
        // and 23 at 1. A v of 10^9 or more would break the first digit.
        for (int i = 7; i > 0; i -= 2, v /= 100)
            std::memcpy(out + i, &kPairs[2 * (v % 100)], 2);
    }

    static void dk(const uint8_t* packed, const ArithDescriptor* d, uint8_t* text, int32_t* pair) {
        uint8_t buf[16];
        std::memset(buf, 0, sizeof buf);
        // Digits plus a sign nibble, rounded up to whole bytes: precision 4 and 5 both take 3
        // bytes. The limit of 16 keeps the copy inside buf.
        int bytes = (d->precision + 2) / 2;
        if (bytes > 16)
            bytes = 16;
        // Right-aligned, so the sign nibble ends the buffer and the missing high digits are zeros.
        std::memcpy(buf + 16 - bytes, packed, bytes);
        DigitForms_zdi(buf, text);
        pair[0] = d->precision;
        pair[1] = d->scale();
    }
    static void DigitForms_zdi(const uint8_t* buf, uint8_t* text) {
        if constexpr (C::kHost)
            KVAPHZDI(buf, text);
        else
            KVABCZDI(buf, text);
    }

    // The text is a sign and 31 digits on the direct path, and the exponent applies to those
    // digits read as an integer.
    static void fk(const void* value, const ArithDescriptor* d, uint8_t* text, int32_t* exponent) {
        long double x;
        if (d->flags & kArithExtended)
            x = x87::load_extended(value);
        else if (d->flags & kArithLong)
            x = x87::load_double(value);
        else
            x = x87::load_float(value);
        // The digit text straight from the digits where float_digits finds them, else through
        // the digit record.
        uint64_t digits;
        int32_t e;
        if (float_digits(x87::sign_bit(x) ? -x : x, &digits, &e)) {
            text[0] = x87::sign_bit(x) ? C::minus : C::plus;
            // Split into two nine-digit halves, which needs digits below 10^18. The 13 zeros
            // appended below multiply the number by 10^13, hence the exponent e - 13.
            const uint64_t high = digits / 1000000000;
            put_nine_digits(text + 1, uint32_t(high));
            put_nine_digits(text + 10, uint32_t(digits - high * 1000000000));
            std::memset(text + 19, C::zero, 13);
            *exponent = e - 13;
            return;
        }
        uint8_t ext[10];
        x87::store_extended(ext, x);
        PackedDigits r;
        if constexpr (C::kHost)
            KVAPHZFZ(ext, &r);
        else
            KVABCZFZ(ext, &r);
        *exponent = r.exponent - 13;
        // The exponent has already gone to the caller, so the record is edited as bare digits.
        r.exponent = 0;
        if constexpr (C::kHost)
            KVAPHZZI(&r, text);
        else
            KVABCZZI(&r, text);
    }
};

// Every nibble must be 0 to 9 except the last, which must be a sign, A to F. For precision 3, 12
// 3C passes and 12 34 raises. The first bad byte ends the check, so at most one error is raised.
void check_packed(const uint8_t* packed, const ArithDescriptor* d) {
    const int bytes = (d->precision + 2) / 2;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t hi = packed[i] >> 4, lo = packed[i] & 15;
        const bool ok = i + 1 < bytes ? (hi <= 9 && lo <= 9) : (hi <= 9 && lo >= 0xA);
        if (!ok) {
            raise_error(kFamilyCommonLayer, 7);
            return;
        }
    }
}

// The two parts lie back to back with the same size, so the imaginary address is the target plus
// one part's size. That address is set for every mode; mode 2 also zeroes the imaginary part and
// mode 3 the real part.
template <class C>
void imaginary_part(void* target, const ArithDescriptor* d, void** imaginary, int32_t mode) {
    int size;
    switch (d->type) {
    case kTypeFixedBinary: size = fixed_binary_size(d); break;
    case kTypeFixedDecimal: size = fixed_decimal_size(d->precision); break;
    case kTypeFloat: size = (d->flags & kArithExtended) ? 16 : (d->flags & kArithLong) ? 8 : 4; break;
    default: size = reinterpret_cast<const uint8_t*>(d)[5]; break;
    }
    uint8_t* imag = static_cast<uint8_t*>(target) + size;
    *imaginary = imag;
    uint8_t* part = mode == 2 ? imag : mode == 3 ? static_cast<uint8_t*>(target) : nullptr;
    if (!part)
        return;
    switch (d->type) {
    case kTypeFixedBinary:
    case kTypeFloat:
        std::memset(part, 0, size);
        break;
    case kTypeFixedDecimal:
        std::memset(part, 0, size);
        // Packed zero needs a sign nibble: all-zero bytes would fail check_packed.
        part[size - 1] = 0x0C;
        break;
    default: {
        // A numeric picture part: the edited image of zero.
        EditRecord zero;
        // A picture has no fixed zero pattern, so 31 zero digits with a plus sign are edited
        // through its descriptor.
        zero.digit_count = 31;
        zero.scale = 0;
        zero.sign = C::plus;
        std::memset(zero.digits, C::zero, sizeof zero.digits);
        if constexpr (C::kHost)
            KVAPHZIQ(&zero, part, reinterpret_cast<const uint8_t*>(d));
        else
            KVABCZIQ(&zero, part, reinterpret_cast<const uint8_t*>(d));
        break;
    }
    }
}

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
__attribute__((visibility("hidden"))) void convert_scan_native_body(const uint32_t* a, const RetryPoint* r, int) {
    Scanner<NativeChars>::scan(a, r);
}
__attribute__((visibility("hidden"))) void convert_scan_host_body(const uint32_t* a, const RetryPoint* r, int) {
    Scanner<HostChars>::scan(a, r);
}
// Packed digits do not depend on the character set, so both entries share one check.
void KVABCDV(const uint8_t* p, const ArithDescriptor* d) { check_packed(p, d); }
void KVAPHDV(const uint8_t* p, const ArithDescriptor* d) { check_packed(p, d); }
void KVABCDK(const uint8_t* p, const ArithDescriptor* d, uint8_t* t, int32_t* pr) { Digits<NativeChars>::dk(p, d, t, pr); }
void KVAPHDK(const uint8_t* p, const ArithDescriptor* d, uint8_t* t, int32_t* pr) { Digits<HostChars>::dk(p, d, t, pr); }
void KVABCFK(const void* v, const ArithDescriptor* d, uint8_t* t, int32_t* e) { Digits<NativeChars>::fk(v, d, t, e); }
void KVAPHFK(const void* v, const ArithDescriptor* d, uint8_t* t, int32_t* e) { Digits<HostChars>::fk(v, d, t, e); }
void KVABCGZA(void* t, const ArithDescriptor* d, void** i, int32_t m) { imaginary_part<NativeChars>(t, d, i, m); }
void KVAPHGZA(void* t, const ArithDescriptor* d, void** i, int32_t m) { imaginary_part<HostChars>(t, d, i, m); }
}
