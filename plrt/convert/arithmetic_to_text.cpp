// Arithmetic values to CHARACTER text: the table entry for arithmetic sources with character
// targets, FIXED BINARY, FIXED DECIMAL and FLOAT to text (list form, F and E format items), the
// complex text, and the entry of LIST-directed output.
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/exact_float.h"
#include "rt/x87.h"

namespace plrt::convert {

template <class C>
void assign_text(const uint8_t* text, uint32_t n, void* target, const StringDescriptor* sd);

namespace {

bool is_e_item(const void* type) {
    const auto* f = static_cast<const FormatItem*>(type);
    return type && f->kind == kFormatNumeric && (f->flags & kFormatE);
}
bool is_f_item(const void* type) {
    const auto* f = static_cast<const FormatItem*>(type);
    return type && f->kind == kFormatNumeric && !(f->flags & kFormatE);
}
void check_e_item(const void* type) {
    const auto* f = static_cast<const FormatItem*>(type);
    if (f->s_or_scale >= 18 || f->d >= 17 || f->s_or_scale < f->d)
        raise_error(kFamilyFormatItem, 0);
}

int list_width(const ArithDescriptor* d, int* n_out, int* q_out) {
    int n, q = 0;
    if (d->flags & kArithDecimal) {
        n = d->precision;
        q = d->scale();
    } else {
        n = decimal_digits_of_binary(d->precision);
        if (d->type == kTypeFixedBinary) {
            ++n;
            q = decimal_scale_of_binary(d->scale());
        }
    }
    if (n > 33)
        n = 33;
    *n_out = n;
    *q_out = q;
    if (d->type == kTypeFloat)
        return n + 8;
    int w = n + 3;
    const int aq = q < 0 ? -q : q;
    if (q < 0 || q > n)
        ++w;
    if (aq > 9)
        ++w;
    if (aq > 99)
        ++w;
    return w;
}

// The significand m and exponent e (value m x 2^e) and the sign of an IEEE FLOAT, from its bits;
// false for zero, infinity, NaN and the x87 unnormal forms.
bool float_parts(const void* source, const ArithDescriptor* d, uint64_t* m, int32_t* e, bool* negative) {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    if (d->flags & kArithExtended) {
        uint16_t se;
        std::memcpy(m, p, 8);
        std::memcpy(&se, p + 8, 2);
        const int field = se & 0x7FFF;
        *negative = se >> 15;
        if (field == 0x7FFF || (field != 0 && !(*m >> 63)))
            return false;
        *e = (field == 0 ? 1 : field) - 16383 - 63;
    } else if (d->flags & kArithLong) {
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        const int field = int(bits >> 52) & 0x7FF;
        *negative = bits >> 63;
        if (field == 0x7FF)
            return false;
        *m = (bits & 0xFFFFFFFFFFFFFULL) | (field ? 1ULL << 52 : 0);
        *e = (field == 0 ? 1 : field) - 1075;
    } else {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        const int field = int(bits >> 23) & 0xFF;
        *negative = bits >> 31;
        if (field == 0xFF)
            return false;
        *m = (bits & 0x7FFFFFu) | (field ? 1u << 23 : 0);
        *e = (field == 0 ? 1 : field) - 150;
    }
    return *m != 0;
}

}  // namespace

template <class C>
struct ArithmeticToText {
    // The digit text and exponent of a FLOAT value, rounded once from its exact value at the
    // place where the format rounds: `count` significant digits, or with point_relative `count`
    // digits after the point. Half up on the magnitude, as every F and E output rounds; the text
    // then holds zeros past that place, so that the writer's own rounding keeps it. Zero,
    // infinity and NaN go through KVABCFK.
    static void float_text(const void* v, const ArithDescriptor* d, int32_t count, bool point_relative, uint8_t* T, int32_t* e) {
        uint64_t m;
        int32_t e2;
        bool negative;
        if (!float_parts(v, d, &m, &e2, &negative)) {
            fk(v, d, T, e);
            return;
        }
        exact::DecimalDigits dd;
        exact::decimal_digits(m, e2, count, point_relative, false, &dd);
        T[0] = negative ? C::minus : C::plus;
        std::memset(T + 1, C::zero, 31);
        if (dd.n == 0)
            T[1] = C::zero + 1;  // rounds to zero at the place: a first digit below 5 says so
        for (int i = 0; i < dd.n; ++i)
            T[1 + i] = digit_char<C>(dd.d[i]);
        *e = dd.k - 31;
    }

    static void kck(uint8_t* T, int32_t e, const int32_t* pair, void* target, const void* type, const StringDescriptor* sd) {
        if constexpr (C::kHost)
            KVAPHKC(T, e, pair, target, type, sd);
        else
            KVAPCKC(T, e, pair, target, type, sd);
    }
    static void vdy(uint8_t* T, int32_t* pair, uint8_t* out, const FormatItem* item, const StringDescriptor* sd) {
        if constexpr (C::kHost)
            KVAPHVDY(T, pair, out, item, sd);
        else
            KVAPCVDY(T, pair, out, item, sd);
    }
    static void fk(const void* v, const ArithDescriptor* d, uint8_t* T, int32_t* e) {
        if constexpr (C::kHost)
            KVAPHFK(v, d, T, e);
        else
            KVABCFK(v, d, T, e);
    }

    static void nc(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd) {
        const int32_t dp = decimal_digits_of_binary(ad->precision) + 1;
        const int32_t dq = decimal_scale_of_binary(ad->scale());
        static constexpr ArithDescriptor kExt{kTypeFloat, 0x16, 33, 128};
        uint8_t ext[10];
        if constexpr (C::kHost)
            _KVAPHNF(source, ad, ext, &kExt);
        else
            _KVAPCNF(source, ad, ext, &kExt);
        uint8_t T[32];
        int32_t e;
        fk(ext, &kExt, T, &e);
        if (is_e_item(type)) {
            check_e_item(type);
            int32_t pair[2] = {dp, -e};
            vdy(T, pair, static_cast<uint8_t*>(target), static_cast<const FormatItem*>(type), sd);
        } else {
            const int32_t pair[2] = {dp, dq};
            kck(T, e, pair, target, type, sd);
        }
    }

    static void dc(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd) {
        const uint8_t* packed = static_cast<const uint8_t*>(source);
        uint8_t T[32];
        int32_t pair[2];
        KVABCDV(packed, ad);
        if constexpr (C::kHost)
            KVAPHDK(packed, ad, T, pair);
        else
            KVABCDK(packed, ad, T, pair);
        int z = 0;
        while (z < 31 && T[1 + z] == C::zero)
            ++z;
        int32_t e = 0;
        if (z < 31) {
            std::memmove(T + 1, T + 1 + z, 31 - z);
            std::memset(T + 32 - z, C::zero, z);
            e = -(z + pair[1]);
        }
        if (is_e_item(type)) {
            check_e_item(type);
            int32_t vpair[2] = {pair[0], -e};
            vdy(T, vpair, static_cast<uint8_t*>(target), static_cast<const FormatItem*>(type), sd);
        } else {
            kck(T, e, pair, target, type, sd);
        }
    }

    static void fc(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd) {
        uint8_t ieee[16];
        ArithDescriptor d = *ad;
        if (ad->flags & kArithHost) {
            d.flags &= uint8_t(~kArithHost);
            if constexpr (C::kHost)
                _KVAPHYFF(source, ad, ieee, &d);
            else
                _KVAPCYFF(source, ad, ieee, &d);
            source = ieee;
        }
        uint8_t T[32];
        int32_t e;
        if (is_f_item(type)) {
            const auto* f = static_cast<const FormatItem*>(type);
            float_text(source, &d, int32_t(f->d) + (f->s_or_scale - 128), true, T, &e);
            const int32_t pair[2] = {0, 0};
            kck(T, e, pair, target, type, sd);
            return;
        }
        if (is_e_item(type)) {
            check_e_item(type);
            const int s = static_cast<const FormatItem*>(type)->s_or_scale;
            float_text(source, &d, s >= 1 && s < 31 ? s : 31, false, T, &e);
            int32_t pair[2] = {0, -e};
            vdy(T, pair, static_cast<uint8_t*>(target), static_cast<const FormatItem*>(type), sd);
            return;
        }
        int n = (d.flags & kArithDecimal) ? d.precision : decimal_digits_of_binary(d.precision);
        if (n > 33)
            n = 33;
        float_text(source, &d, n >= 1 && n < 31 ? n : 31, false, T, &e);
        const FormatItem item{kFormatNumeric, kFormatE, int16_t(n + 8), uint8_t(n > 0 ? n - 1 : 0), uint8_t(n)};
        uint8_t text[41];
        int32_t pair[2] = {n, -e};
        vdy(T, pair, text, &item, sd);
        assign_text<C>(text, uint32_t(n + 8), target, sd);
    }

    static void real(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd) {
        switch (ad->type) {
        case kTypeFixedBinary: nc(source, ad, target, type, sd); break;
        case kTypeFixedDecimal: dc(source, ad, target, type, sd); break;
        default: fc(source, ad, target, type, sd); break;
        }
    }

    static void aca(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd) {
        uint8_t ieee[32];
        ArithDescriptor d = *ad;
        if (ad->type == kTypeFloat && (ad->flags & kArithHost)) {
            d.flags &= uint8_t(~kArithHost);
            const int hs = float_size(ad);
            const int is = float_size(&d);
            const uint8_t* s = static_cast<const uint8_t*>(source);
            const int parts = (ad->flags & kArithComplex) ? 2 : 1;
            for (int i = 0; i < parts; ++i) {
                uint8_t part[16];
                if constexpr (C::kHost)
                    _KVAPHYFF(s + i * hs, ad, part, &d);
                else
                    _KVAPCYFF(s + i * hs, ad, part, &d);
                std::memcpy(ieee + i * (is == 10 ? 16 : is), part, is);
            }
            source = ieee;
        }
        const bool picture = d.type == kTypeFixedPicture || d.type == kTypeFloatPicture;
        const bool picture_target = type && static_cast<const uint8_t*>(type)[0] == kTypeCharPicture;
        if (picture) {
            const uint8_t image = reinterpret_cast<const uint8_t*>(ad)[5];
            const uint32_t n = (d.flags & kArithComplex) ? 2u * image : image;
            if (picture_target) {
                const StringDescriptor text{kDescriptorString, kStrCharacter, 0, 0, n};
                picture_check(source, &text, target, type, sd);
            } else {
                assign_text<C>(static_cast<const uint8_t*>(source), n, target, sd);
            }
            return;
        }
        const bool format = type && static_cast<const uint8_t*>(type)[0] == kFormatNumeric;
        if (!format && (d.flags & kArithComplex))
            complex_text(source, &d, target, type, sd);
        else
            real(source, &d, target, type, sd);
        // A character PICTURE target is checked in place: its text is the check's source.
        if (picture_target)
            picture_check(target, sd, target, type, sd);
    }

    static void picture_check(const void* text, const StringDescriptor* td_text, void* target, const void* picture,
                              const StringDescriptor* sd) {
        if constexpr (C::kHost)
            _KVAPHCQA(text, nullptr, td_text, target, picture, sd);
        else
            _KVAPCCQA(text, nullptr, td_text, target, picture, sd);
    }

    static void complex_text(const void* source, const ArithDescriptor* d, void* target, const void* type, const StringDescriptor* sd) {
        int n, q;
        const int w = list_width(d, &n, &q);
        uint8_t buf[84];
        std::memset(buf, 0, sizeof buf);
        const StringDescriptor part{kDescriptorString, kStrCharacter, 0, 0, uint32_t(w)};
        real(source, d, buf, type, &part);
        void* imag;
        if constexpr (C::kHost)
            KVAPHGZA(const_cast<void*>(source), d, &imag, 1);
        else
            KVABCGZA(const_cast<void*>(source), d, &imag, 1);
        real(imag, d, buf + w, type, &part);
        uint8_t* it = buf + w;
        int k = 0;
        while (k < w && it[k] == C::blank)
            ++k;
        if (k > 0 && k < w && it[k] != C::minus) {
            it[k - 1] = C::plus;
            --k;
        }
        if (k > 0) {
            std::memmove(it, it + k, w - k);
        }
        uint32_t len;
        if constexpr (C::kHost) {
            it[w - k] = C::upper_i;
            len = uint32_t(2 * w + 1 - k);
        } else {
            it[w - k] = C::upper_i;
            std::memset(it + w - k + 1, C::blank, k);
            len = uint32_t(2 * w + 1);
        }
        assign_text<C>(buf, len, target, sd);
    }
};

}  // namespace plrt::convert

using namespace plrt::convert;
using AN = ArithmeticToText<NativeChars>;
using AH = ArithmeticToText<HostChars>;

extern "C" {
#define TEXT_ENTRY(native, host, fn)                                                                          \
    void native(const void* s, const ArithDescriptor* d, void* t, const void* ty, const StringDescriptor* sd) { AN::fn(s, d, t, ty, sd); } \
    void host(const void* s, const ArithDescriptor* d, void* t, const void* ty, const StringDescriptor* sd) { AH::fn(s, d, t, ty, sd); }
TEXT_ENTRY(_KVAPCACA, _KVAPHACA, aca)
TEXT_ENTRY(_KVAPCNC, _KVAPHNC, nc)
TEXT_ENTRY(_KVAPCDC, _KVAPHDC, dc)
TEXT_ENTRY(_KVAPCFC, _KVAPHFC, fc)
#undef TEXT_ENTRY
}

namespace plrt::convert {

namespace {

// The list form of a real FIXED BINARY integer (scale 0, precision up to 31) in its own width,
// the commonest arithmetic item: its digits right-justified in decimal digits of the precision
// plus four characters, a minus sign before the digits of a negative value. The same text as
// the general conversion lays, without going through an extended float and its digits. False
// when the item is of another kind or the text is not in the item's own width.
bool integer_list_text(const ArithDescriptor* d, const void* source, char* target, uint32_t width) {
    if (d->type != kTypeFixedBinary || (d->flags & kArithComplex) || d->scale() != 0 ||
        d->precision > 31 || width != uint32_t(decimal_digits_of_binary(d->precision) + 4))
        return false;
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const int64_t v = read_fixed_binary(source, d);
    uint32_t m = uint32_t(v < 0 ? -v : v);   // at most 2^32 - 1: precision 31, or 32 unsigned
    char digits[12];
    char* at = digits + sizeof digits;
    while (m >= 100) {
        const uint32_t pair = (m % 100) * 2;
        m /= 100;
        *--at = kPairs[pair + 1];
        *--at = kPairs[pair];
    }
    if (m >= 10) {
        *--at = kPairs[m * 2 + 1];
        *--at = kPairs[m * 2];
    } else {
        *--at = char('0' + m);
    }
    if (v < 0)
        *--at = '-';
    const uint32_t length = uint32_t(digits + sizeof digits - at);
    if (length > width)
        return false;
    std::memset(target, ' ', width - length);
    std::memcpy(target + (width - length), at, length);
    return true;
}

}  // namespace

// The text of one arithmetic or numeric-picture item of LIST-directed output: the item's
// conversion entry (native, or host for a host item) into a CHARACTER target of `width`
// characters. Stream output asks for it through plrt::io::arithmetic_to_text.
void list_item_text(const void* source, const void* type, char* target, uint32_t width, bool host) {
    static constexpr uint8_t kCharacter[2] = {kTypeCharacter, 0};
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, width};
    const auto* d = static_cast<const ArithDescriptor*>(type);
    if (!host && integer_list_text(d, source, target, width))
        return;
    if (host)
        _KVAPHACA(source, d, target, kCharacter, &sd);
    else
        _KVAPCACA(source, d, target, kCharacter, &sd);
}

}  // namespace plrt::convert
