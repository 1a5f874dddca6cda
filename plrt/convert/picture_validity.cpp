// _KVAPCCQ (native) and _KVAPHCQ (host): whether the image held in a numeric PICTURE variable
// is a valid edited value of its picture, position by position, as compiled code tests a
// pictured value. The result is 0 for a valid image, 1 otherwise; no condition is raised.
// Every image the editor writes is valid.
#include <cstring>

#include "convert/charset.h"
#include "convert/picture.h"
#include "plrtlib/services.h"

namespace plrt::convert {
namespace {

// Walks the descriptor's items once with i as the cursor in the image, mirroring the state
// write_image keeps: digit_seen plays the part of its significance, drift_started of its drifting.
// Where the editor places a drifting symbol only when the field closes, this reads left to right
// and so must accept the symbol at whichever position it may have landed. An object serves a
// single check, since i is not reset.
template <class C, class P>
struct Validity {
    const uint8_t* image;
    int length;
    const PictureHeader* h;
    int i = 0;
    uint8_t fill = C::blank;
    // symbol_shown records that the drifting symbol has been met; from then on digits may follow.
    bool digit_seen = false, drift_started = false, symbol_shown = false, currency_drift = false;
    // Set for drifting + and - only: the editor shows a blank for the opposite sign, so digits may
    // follow with no symbol seen. S and '$' leave a visible character in every case.
    bool sign_drift = false;
    // The characters a drifting symbol may take: two for S (plus or minus), the same one twice for
    // the others.
    uint8_t pair1 = C::blank, pair2 = C::blank;
    const uint8_t* currency = nullptr;
    int currency_n = 0;

    // Past the end this gives 0, which is no blank, digit or symbol, so callers can look ahead
    // without a bounds test of their own.
    uint8_t at(int j) const { return j < length ? image[j] : 0; }
    bool in_pair(uint8_t c) const { return c == pair1 || c == pair2; }
    bool digit() {
        if (!is_digit<C>(at(i)))
            return false;
        digit_seen = true;
        ++i;
        return true;
    }
    bool currency_text() {
        // The bound comes first because memcmp reads the image directly, not through at().
        if (currency_n <= 0 || i + currency_n > length || std::memcmp(image + i, currency, currency_n) != 0)
            return false;
        i += currency_n;
        symbol_shown = true;
        return true;
    }
    // Advances only when the position matched; a failed test ends the whole check.
    bool one(bool ok) {
        if (ok)
            ++i;
        return ok;
    }
    // A later position of a drifting sign or currency string.
    bool drift() {
        const uint8_t c = at(i);
        if (c == C::blank)
            return one(true);
        if (is_digit<C>(c) && (symbol_shown || sign_drift))
            return digit();
        if (in_pair(c) && c != C::blank) {
            symbol_shown = true;
            return one(true);
        }
        return false;
    }
    // The first drifting position never shows a digit, only the symbol or a blank. For "$$9", 12
    // is edited as "$12" and passes start_drift, drift and digit; 2 gives " $2", where the symbol
    // is met in drift instead.
    bool start_drift(uint8_t item) {
        drift_started = true;
        sign_drift = false;
        switch (item) {
        case kItemSLast: case kItemSFloat: pair1 = C::plus; pair2 = C::minus; break;
        case kItemPlusLast: case kItemPlusFloat: pair1 = pair2 = C::plus; sign_drift = true; break;
        case kItemMinusLast: case kItemMinusFloat: pair1 = pair2 = C::minus; sign_drift = true; break;
        default: pair1 = pair2 = P::dollar; break;
        }
        const uint8_t c = at(i);
        if (in_pair(c))
            symbol_shown = true;
        return one(c == C::blank || in_pair(c));
    }
    // An insertion character inside a suppressed or drifting field. Before the first digit the
    // editor writes fill there and moves drift_pos to it, so the symbol may stand in its place:
    // "$,$$9" with 100 gives " $100", the '$' at the comma's position.
    bool insert(uint8_t x, bool last) {
        const uint8_t c = at(i);
        if (digit_seen)
            return one(c == x);
        if (currency_drift) {
            if (!symbol_shown && currency_text())
                return true;
            return one(!last && c == C::blank);
        }
        if (drift_started && in_pair(c) && c != C::blank) {
            symbol_shown = true;
            return one(true);
        }
        // At the last insertion of a drifting field plain fill is not enough: the symbol must
        // stand there at the latest, unless it is a sign that shows as a blank, which the final
        // return accepts.
        if (c == fill && (!last || !drift_started))
            return one(true);
        return one(sign_drift && c == C::blank);
    }
    // The currency text fills currency_n image positions for one item. With the text "DM", two
    // drifting items and a 9, the value 5 gives " DM5" and 15 gives "DM15". At the last item a
    // blank no longer passes: either the text starts here or it came earlier and a digit stands
    // here.
    bool currency_floating(bool last) {
        if (digit_seen)
            return digit();
        if (!drift_started) {
            drift_started = currency_drift = true;
            sign_drift = false;
            if (currency_text())
                return true;
            return one(at(i) == C::blank);
        }
        const uint8_t c = at(i);
        if (!symbol_shown && currency_text())
            return true;
        if (c == C::blank && !symbol_shown && !last)
            return one(true);
        if (is_digit<C>(c) && symbol_shown)
            return digit();
        return false;
    }
    // Runs again at E or K, so the exponent is suppressed by its own flags and starts with no
    // digit seen. The currency text is kept, as it belongs to the whole picture.
    void start_field(uint8_t flags) {
        fill = (flags & kFieldAsterisk) ? P::star : C::blank;
        digit_seen = drift_started = currency_drift = sign_drift = symbol_shown = false;
        pair1 = pair2 = fill;
    }

    int check() {
        start_field(h->field_flags);
        // An image of fill characters only is valid when a zero value edits so.
        if (h->field_flags & kFieldAllSuppressed) {
            int j = 0;
            while (j < length && image[j] == fill)
                ++j;
            if (j == length)
                return 0;
        }
        const uint8_t* items = h->items;
        const int count = h->item_count;
        for (int n = 0; n < count; ++n) {
            const uint8_t item = items[n];
            const uint8_t c = at(i);
            bool ok = true;
            switch (item) {
            case kItem9: ok = digit(); break;
            case kItemY: ok = c == C::blank ? one(true) : digit(); break;
            case kItemZ:
            case kItemStar:
                pair1 = pair2 = fill;
                // Fill is accepted only until a digit has been seen; after that a blank or
                // asterisk makes the image invalid.
                ok = c == fill && !digit_seen ? one(true) : digit();
                break;
            case kItemE:
            case kItemK:
                if (item == kItemE) {
                    ok = false;
                    for (uint8_t l : P::exponent_letters)
                        ok |= c == l;
                    ++i;
                }
                start_field(h->exponent_flags);
                // The byte after E or K is the exponent's width, which write_image reads too, not
                // an item; it must be skipped or it would be dispatched as one.
                ++n;
                break;
            case kItemT:
                // The cast to uint8_t wraps characters below the letter to large values, so one
                // comparison tests both ends of the range of nine letters for digits 1 to 9; the
                // braces stand for 0.
                ok = one(c == P::open_brace || c == P::close_brace || uint8_t(c - P::letter_a) < 9 ||
                         uint8_t(c - P::letter_j) < 9);
                break;
            case kItemI: ok = c == P::open_brace || uint8_t(c - P::letter_a) < 9 ? one(true) : digit(); break;
            case kItemR: ok = c == P::close_brace || uint8_t(c - P::letter_j) < 9 ? one(true) : digit(); break;
            case kItemCR:
            case kItemDB: {
                const uint8_t x = item == kItemCR ? P::upper_c : P::upper_d;
                const uint8_t y = item == kItemCR ? P::upper_r : P::upper_b;
                const uint8_t d = at(i + 1);
                ok = (c == x && d == y) || (c == C::blank && d == C::blank);
                // Both positions are used whether the letters or two blanks stand there; one
                // letter with one blank fails.
                i += 2;
                break;
            }
            case kItemB: ok = one(c == C::blank); break;
            case kItemSFloat: case kItemPlusFloat: case kItemMinusFloat: case kItemDollarFloat:
            case kItemSLast: case kItemPlusLast: case kItemMinusLast: case kItemDollarLast:
                ok = digit_seen ? digit() : drift_started ? drift() : start_drift(item);
                break;
            case kItemSStatic: ok = one(c == C::plus || c == C::minus); break;
            case kItemPlusStatic: ok = one(c == C::plus || c == C::blank); break;
            case kItemMinusStatic: ok = one(c == C::minus || c == C::blank); break;
            case kItemDollarStatic: ok = one(c == P::dollar); break;
            case kItemSlashStatic: ok = one(c == P::slash); break;
            case kItemPointStatic: ok = one(c == C::point); break;
            case kItemCommaStatic: ok = one(c == P::comma); break;
            case kItemSlashFloat: ok = insert(P::slash, false); break;
            case kItemSlashLast: ok = insert(P::slash, true); break;
            case kItemPointFloat: ok = insert(C::point, false); break;
            case kItemPointLast: ok = insert(C::point, true); break;
            case kItemCommaFloat: ok = insert(P::comma, false); break;
            case kItemCommaLast: ok = insert(P::comma, true); break;
            case kItemV: break;
            case kItemCurrencyFloat: ok = currency_floating(false); break;
            case kItemCurrencyLast:
                ok = currency_floating(true);
                // The drift ends with its last position, so insertion characters after it follow
                // the ordinary rules.
                currency_drift = false;
                break;
            case kItemCurrencyStatic: ok = currency_text(); break;
            case kItemCurrencyDefinition:
                if (n + 1 < count) {
                    // Layout: the definition item, a length byte, then the text. The length is cut
                    // to the bytes left in the descriptor. With length 2 at n = 0, the text is
                    // items 2 and 3, n becomes 3 and the loop goes on at item 4. No image position
                    // is used.
                    currency_n = items[n + 1];
                    if (currency_n > count - n - 2)
                        currency_n = count - n - 2;
                    currency = items + n + 2;
                    n += 1 + currency_n;
                }
                break;
            // An unknown item takes one position with any character, where the editor writes a
            // blank.
            default: ++i; break;
            }
            // The second test catches a cursor moved past the end without a character test, as the
            // default case can do.
            if (!ok || i > length)
                return 1;
        }
        // The items must account for the image exactly; positions left over make it invalid.
        return i == length ? 0 : 1;
    }
};

template <class C, class P>
void check(const uint8_t* image, const uint8_t* picture, int32_t* result) {
    Validity<C, P> v;
    v.image = image;
    v.h = reinterpret_cast<const PictureHeader*>(picture);
    // The length comes from the descriptor, so the caller's image must hold at least image_length
    // bytes.
    v.length = v.h->image_length;
    *result = v.check();
}

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
void _KVAPCCQ(const uint8_t* image, const uint8_t* picture, int32_t* result) {
    check<NativeChars, NativePictureChars>(image, picture, result);
}
void _KVAPHCQ(const uint8_t* image, const uint8_t* picture, int32_t* result) {
    check<HostChars, HostPictureChars>(image, picture, result);
}
}
