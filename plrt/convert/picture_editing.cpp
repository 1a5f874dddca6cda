// The numeric picture editor KVABCZIQ (native) and KVAPHZIQ (host): an edit record to the
// character image of a numeric picture, for every conversion whose target is a numeric PICTURE.
// The digits are aligned on the picture's point (truncated, never rounded), then each item of
// the descriptor writes its position: digits, zero suppression, drifting signs and currency
// symbols (placed left of the first significant digit when their field closes), insertion
// characters, CR and DB, the exponent. SIZE when a significant digit lies left of the picture's
// first digit position, or the exponent needs more positions than the field has.
#include <cstring>
#include <type_traits>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/picture.h"

namespace plrt::convert {

template <class C, class P>
struct Editor {
    static constexpr int kOut = 320;

    static uint8_t overpunch(uint8_t digit, bool positive) {
        const int v = digit - C::zero;
        if (v <= 0 || v > 9)
            return positive ? P::open_brace : P::close_brace;
        return uint8_t((positive ? P::letter_a : P::letter_j) + v - 1);
    }

    static void edit(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
        const auto* h = reinterpret_cast<const PictureHeader*>(picture);
        const int p = h->precision, length = h->image_length;
        const bool is_float = h->type == kTypeFloatPicture;
        if (p > (is_float ? kMaxFloatPictureDigits : kMaxFixedPictureDigits)) {
            // Not a descriptor of the analyser: more digit positions than the record holds.
            std::memset(image, C::blank, length);
            raise_error(kFamilyPicture, 8);
            return;
        }
        // The digit buffer: the p digits of the picture (and, for a float picture, the
        // exponent's sign and four digits).
        uint8_t buf[kMaxFixedPictureDigits + 8];
        const uint8_t* rd = r->digits;
        int first = 0;  // 1-based index of the first significant record digit, 0 for none
        for (int i = 0; i < 31; ++i)
            if (rd[i] != C::zero) {
                first = i + 1;
                break;
            }
        const int nsig = first ? 32 - first : 0;
        bool zero = true;
        int ndigits = p;
        if (!is_float) {
            const int64_t base = int64_t(32) - r->scale - p + h->scale();
            for (int j = 0; j < p; ++j) {
                const int64_t idx = base + j;
                buf[j] = idx >= 1 && idx <= 31 ? rd[idx - 1] : C::zero;
                zero &= buf[j] == C::zero;
            }
            if (first != 0 && first < base)
                raise_size();
        } else {
            zero = first == 0;
            int64_t e = 0;
            for (int j = 0; j < p; ++j)
                buf[j] = !zero && first + j <= 31 ? rd[first - 1 + j] : C::zero;
            if (!zero)
                e = int64_t(nsig) - r->scale - p + h->scale();
            buf[p] = e < 0 ? C::minus : C::plus;
            uint64_t m = uint64_t(e < 0 ? -e : e) % 10000;
            for (int j = 4; j >= 1; --j, m /= 10)
                buf[p + j] = uint8_t(C::zero + m % 10);
            ndigits = p + 5;
        }
        write_image(buf, ndigits, zero, zero ? C::plus : r->sign, image, h);
    }

    // Edits the digit buffer (the picture's p digits, then for a float picture the exponent's
    // sign and four digits) into the image. A descriptor with a currency text is edited in a
    // frame buffer, since closing a drifting currency field moves the characters after it.
    static void write_image(const uint8_t* buf, int ndigits, bool zero, uint8_t sign, uint8_t* image,
                            const PictureHeader* h) {
        const int length = h->image_length;
        const int p = h->precision;
        const bool is_float = h->type == kTypeFloatPicture;
        uint8_t fill = (h->field_flags & kFieldAsterisk) ? P::star : C::blank;
        if (zero && (h->field_flags & kFieldAllSuppressed)) {
            std::memset(image, fill, length);
            return;
        }
        uint8_t frame[kOut];
        const bool has_currency = h->item_count > 0 && h->items[0] == kItemCurrencyDefinition;
        uint8_t* out = has_currency ? frame : image;
        const int limit = has_currency ? kOut : length;
        int o = 0, k = 0;
        bool significance = false, drifting = false, currency_drift = false;
        uint8_t drift_char = C::blank;
        int drift_pos = 0;
        const uint8_t* currency = nullptr;
        int currency_n = 0;
        auto put = [&](uint8_t c) {
            if (o < limit)
                out[o] = c;
            ++o;
        };
        auto next = [&]() -> uint8_t { return k < ndigits ? buf[k++] : C::zero; };
        auto close = [&]() {
            if (!drifting)
                return;
            drifting = false;
            if (!currency_drift) {
                if (drift_pos < limit)
                    out[drift_pos] = drift_char;
                return;
            }
            currency_drift = false;
            const int shift = currency_n - 1;
            if (currency_n <= 0 || o + shift > limit || drift_pos >= o)
                return;
            if (shift > 0)
                std::memmove(out + drift_pos + 1 + shift, out + drift_pos + 1, o - drift_pos - 1);
            std::memcpy(out + drift_pos, currency, currency_n);
            o += shift;
        };

        const uint8_t* items = h->items;
        const int count = h->item_count;
        // Threaded dispatch: each item's code jumps to the next item's label itself.
        static const void* const kLabel[38] = {&&L_kItem9, &&L_kItemY, &&L_kItemZ, &&L_kItemStar, &&L_kItemE, &&L_kItemK, &&L_kItemT, &&L_kItemI, &&L_kItemR, &&L_kItemCR, &&L_kItemDB, &&L_kItemB, &&L_kItemSLast, &&L_kItemSFloat, &&L_kItemSStatic, &&L_kItemPlusLast, &&L_kItemPlusFloat, &&L_kItemPlusStatic, &&L_kItemMinusLast, &&L_kItemMinusFloat, &&L_kItemMinusStatic, &&L_kItemDollarLast, &&L_kItemDollarFloat, &&L_kItemDollarStatic, &&L_kItemSlashLast, &&L_kItemSlashFloat, &&L_kItemSlashStatic, &&L_kItemPointLast, &&L_kItemPointFloat, &&L_kItemPointStatic, &&L_kItemCommaLast, &&L_kItemCommaFloat, &&L_kItemCommaStatic, &&L_kItemV, &&L_kItemCurrencyLast, &&L_kItemCurrencyFloat, &&L_kItemCurrencyStatic, &&L_kItemCurrencyDefinition};
        int i = -1;
        uint8_t item;
#define DISPATCH()                                                                  \
    do {                                                                            \
        if (++i >= count)                                                           \
            goto done;                                                              \
        item = items[i];                                                            \
        goto *((item & 3) || item > kItemCurrencyDefinition ? &&L_default : kLabel[item >> 2]); \
    } while (0)
        DISPATCH();
        {
            {
            L_kItem9:
                put(next());
                significance = true;
                DISPATCH();
            L_kItemY: {
                const uint8_t d = next();
                put(d == C::zero ? C::blank : d);
                significance |= d != C::zero;
                DISPATCH();
            }
            L_kItemZ:
            L_kItemStar: {
                const uint8_t d = next();
                if (!significance && d == C::zero) {
                    put(fill);
                } else {
                    significance = true;
                    put(d);
                }
                DISPATCH();
            }
            L_kItemT:
                put(overpunch(next(), sign == C::plus));
                significance = true;
                DISPATCH();
            L_kItemI: {
                const uint8_t d = next();
                put(sign == C::plus ? overpunch(d, true) : d);
                significance = true;
                DISPATCH();
            }
            L_kItemR: {
                const uint8_t d = next();
                put(sign == C::minus ? overpunch(d, false) : d);
                significance = true;
                DISPATCH();
            }
            L_kItemCR:
            L_kItemDB: {
                const bool show = sign == C::minus;
                put(show ? (item == kItemCR ? P::upper_c : P::upper_d) : C::blank);
                put(show ? (item == kItemCR ? P::upper_r : P::upper_b) : C::blank);
                DISPATCH();
            }
            L_kItemB: put(C::blank); DISPATCH();
            L_kItemSStatic: put(sign); DISPATCH();
            L_kItemPlusStatic: put(sign == C::plus ? C::plus : C::blank); DISPATCH();
            L_kItemMinusStatic: put(sign == C::minus ? C::minus : C::blank); DISPATCH();
            L_kItemDollarStatic: put(P::dollar); DISPATCH();
            L_kItemSlashStatic: put(P::slash); DISPATCH();
            L_kItemPointStatic: put(C::point); DISPATCH();
            L_kItemCommaStatic: put(P::comma); DISPATCH();
            L_kItemCurrencyStatic:
                for (int j = 0; j < currency_n; ++j)
                    put(currency[j]);
                DISPATCH();
            L_kItemCurrencyDefinition:
                if (i + 1 < count) {
                    currency_n = items[i + 1];
                    if (currency_n > count - i - 2)
                        currency_n = count - i - 2;
                    currency = items + i + 2;
                    i += 1 + currency_n;
                }
                DISPATCH();
            L_kItemV: DISPATCH();
            L_kItemE:
            L_kItemK: {
                close();
                if (item == kItemE)
                    put(P::upper_e);
                fill = (h->exponent_flags & kFieldAsterisk) ? P::star : C::blank;
                significance = false;
                if (!is_float)
                    DISPATCH();
                sign = buf[p];
                const int n = i + 1 < count ? items[++i] : 4;
                int value = 0;
                for (int j = 1; j <= 4; ++j)
                    value = value * 10 + (buf[p + j] - C::zero);
                if ((n == 1 && value > 9) || (n == 2 && value > 99) || (n == 3 && value > 999))
                    raise_size();
                k = p + 1 + (n < 4 ? 4 - n : 0);
                ndigits = p + 5;
                DISPATCH();
            }
            L_kItemSLast: L_kItemSFloat: L_kItemPlusLast: L_kItemPlusFloat:
            L_kItemMinusLast: L_kItemMinusFloat: L_kItemDollarLast: L_kItemDollarFloat:
            L_kItemCurrencyLast: L_kItemCurrencyFloat:
                if (significance) {
                    put(next());
                } else if (drifting) {
                    const uint8_t d = next();
                    if (d == C::zero) {
                        drift_pos = o;
                        put(C::blank);
                    } else {
                        significance = true;
                        put(d);
                    }
                } else {
                    drifting = true;
                    drift_pos = o;
                    put(C::blank);
                    switch (item) {
                    case kItemDollarLast: case kItemDollarFloat: drift_char = P::dollar; break;
                    case kItemPlusLast: case kItemPlusFloat: drift_char = sign == C::plus ? C::plus : C::blank; break;
                    case kItemMinusLast: case kItemMinusFloat: drift_char = sign == C::minus ? C::minus : C::blank; break;
                    case kItemSLast: case kItemSFloat: drift_char = sign; break;
                    default: currency_drift = true; break;
                    }
                }
                DISPATCH();
            L_kItemSlashLast: L_kItemSlashFloat: L_kItemPointLast: L_kItemPointFloat:
            L_kItemCommaLast: L_kItemCommaFloat:
                if (significance) {
                    put(item <= kItemSlashFloat ? P::slash : item <= kItemPointFloat ? C::point : P::comma);
                } else {
                    drift_pos = o;
                    put(fill);
                }
                DISPATCH();
            L_default:
                put(C::blank);
                DISPATCH();
            }
        }
#undef DISPATCH
    done:

        close();
        if (o < length)
            std::memset(out + o, C::blank, length - o);  // a descriptor whose items show fewer positions
        if (has_currency)
            std::memcpy(image, out, length);
    }
};

template <class C>
void edit_aligned(const uint8_t* digits, bool zero, uint8_t sign, uint8_t* image, const uint8_t* picture) {
    using P = std::conditional_t<C::kHost, HostPictureChars, NativePictureChars>;
    Editor<C, P>::write_image(digits, picture[2], zero, zero ? C::plus : sign, image,
                              reinterpret_cast<const PictureHeader*>(picture));
}
template void edit_aligned<NativeChars>(const uint8_t*, bool, uint8_t, uint8_t*, const uint8_t*);
template void edit_aligned<HostChars>(const uint8_t*, bool, uint8_t, uint8_t*, const uint8_t*);

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
void KVABCZIQ(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
    Editor<NativeChars, NativePictureChars>::edit(r, image, picture);
}
void KVAPHZIQ(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
    Editor<HostChars, HostPictureChars>::edit(r, image, picture);
}
}
