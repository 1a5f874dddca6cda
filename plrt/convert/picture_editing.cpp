// The numeric picture editor KVABCZIQ (native) and KVAPHZIQ (host): an edit record to the
// character image of a numeric picture, for every conversion whose target is a numeric PICTURE.
// The digits are aligned on the picture's point (truncated, never rounded), then each item of
// the descriptor writes its position: digits, zero suppression, drifting signs and currency
// symbols (placed left of the first significant digit when their field closes), insertion
// characters, CR and DB, the exponent. SIZE when a significant digit lies left of the picture's
// first digit position, or the exponent needs more positions than the field has.
#include <cstring>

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
        uint8_t fill = (h->field_flags & kFieldAsterisk) ? P::star : C::blank;
        uint8_t sign = zero ? C::plus : r->sign;
        if (zero && (h->field_flags & kFieldAllSuppressed)) {
            std::memset(image, fill, length);
            return;
        }

        uint8_t out[kOut];
        std::memset(out, C::blank, length);
        int o = 0, k = 0;
        bool significance = false, drifting = false, currency_drift = false;
        uint8_t drift_char = C::blank;
        int drift_pos = 0;
        const uint8_t* currency = nullptr;
        int currency_n = 0;
        auto put = [&](uint8_t c) {
            if (o < kOut)
                out[o] = c;
            ++o;
        };
        auto next = [&]() -> uint8_t { return k < ndigits ? buf[k++] : C::zero; };
        auto close = [&]() {
            if (!drifting)
                return;
            drifting = false;
            if (!currency_drift) {
                if (drift_pos < kOut)
                    out[drift_pos] = drift_char;
                return;
            }
            const int shift = currency_n - 1;
            if (o + shift > kOut || drift_pos >= kOut)
                return;
            if (shift > 0)
                std::memmove(out + drift_pos + 1 + shift, out + drift_pos + 1, o - drift_pos - 1);
            std::memcpy(out + drift_pos, currency, currency_n);
            o += shift;
            currency_drift = false;
        };

        const uint8_t* items = h->items;
        const int count = h->item_count;
        for (int i = 0; i < count; ++i) {
            const uint8_t item = items[i];
            switch (item) {
            case kItem9:
                put(next());
                significance = true;
                break;
            case kItemY: {
                const uint8_t d = next();
                put(d == C::zero ? C::blank : d);
                significance |= d != C::zero;
                break;
            }
            case kItemZ:
            case kItemStar: {
                const uint8_t d = next();
                if (!significance && d == C::zero) {
                    put(fill);
                } else {
                    significance = true;
                    put(d);
                }
                break;
            }
            case kItemT:
                put(overpunch(next(), sign == C::plus));
                significance = true;
                break;
            case kItemI: {
                const uint8_t d = next();
                put(sign == C::plus ? overpunch(d, true) : d);
                significance = true;
                break;
            }
            case kItemR: {
                const uint8_t d = next();
                put(sign == C::minus ? overpunch(d, false) : d);
                significance = true;
                break;
            }
            case kItemCR:
            case kItemDB: {
                const bool show = sign == C::minus;
                put(show ? (item == kItemCR ? P::upper_c : P::upper_d) : C::blank);
                put(show ? (item == kItemCR ? P::upper_r : P::upper_b) : C::blank);
                break;
            }
            case kItemB: put(C::blank); break;
            case kItemSStatic: put(sign); break;
            case kItemPlusStatic: put(sign == C::plus ? C::plus : C::blank); break;
            case kItemMinusStatic: put(sign == C::minus ? C::minus : C::blank); break;
            case kItemDollarStatic: put(P::dollar); break;
            case kItemSlashStatic: put(P::slash); break;
            case kItemPointStatic: put(C::point); break;
            case kItemCommaStatic: put(P::comma); break;
            case kItemCurrencyStatic:
                for (int j = 0; j < currency_n; ++j)
                    put(currency[j]);
                break;
            case kItemCurrencyDefinition:
                if (i + 1 < count) {
                    currency_n = items[i + 1];
                    if (currency_n > count - i - 2)
                        currency_n = count - i - 2;
                    currency = items + i + 2;
                    i += 1 + currency_n;
                }
                break;
            case kItemV: break;
            case kItemE:
            case kItemK: {
                close();
                if (item == kItemE)
                    put(P::upper_e);
                fill = (h->exponent_flags & kFieldAsterisk) ? P::star : C::blank;
                significance = false;
                if (!is_float)
                    break;
                sign = buf[p];
                const int n = i + 1 < count ? items[++i] : 4;
                int value = 0;
                for (int j = 1; j <= 4; ++j)
                    value = value * 10 + (buf[p + j] - C::zero);
                if ((n == 1 && value > 9) || (n == 2 && value > 99) || (n == 3 && value > 999))
                    raise_size();
                k = p + 1 + (n < 4 ? 4 - n : 0);
                ndigits = p + 5;
                break;
            }
            case kItemSLast: case kItemSFloat: case kItemPlusLast: case kItemPlusFloat:
            case kItemMinusLast: case kItemMinusFloat: case kItemDollarLast: case kItemDollarFloat:
            case kItemCurrencyLast: case kItemCurrencyFloat:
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
                break;
            case kItemSlashLast: case kItemSlashFloat: case kItemPointLast: case kItemPointFloat:
            case kItemCommaLast: case kItemCommaFloat:
                if (significance) {
                    put(item <= kItemSlashFloat ? P::slash : item <= kItemPointFloat ? C::point : P::comma);
                } else {
                    drift_pos = o;
                    put(fill);
                }
                break;
            default:
                put(C::blank);
                break;
            }
        }
        close();
        std::memcpy(image, out, length);
    }
};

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
