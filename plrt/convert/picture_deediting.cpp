// The numeric picture de-editor KVABCZQI (native) and KVAPHZQI (host): the character image of
// a numeric picture back to an edit record, for every conversion whose source is a numeric
// PICTURE. Each position is checked against its item; a character the item does not allow
// raises CONVERSION (subcode 40) with ONCHAR at it, under a retry point whose restart de-edits
// the repaired image from the start (retry_shells.S). The digits come out left-justified with
// the scale that keeps their value.
#include <cstring>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/picture.h"

namespace plrt::convert {

// Walks the picture's item list once, with i moving through the image and k through the record's
// digits. Each item decides how many characters to consume and whether a digit is appended, so a
// branch that moves one cursor wrongly shifts everything after it. P supplies the picture
// characters and C the basic ones, in the same code set.
template <class C, class P>
struct Deeditor {
    const uint8_t* image;
    int length;
    const PictureHeader* h;
    EditRecord* r;
    PliConditionBlock* block;
    int i = 0;       // image position
    int k = 0;       // digit cursor into the record
    bool in_exponent = false;
    // Character codes, not binary values, right-aligned in four places; ek is the next place to
    // fill.
    uint8_t exponent_digits[4];
    int ek = 0;
    uint8_t exponent_sign = C::plus;
    // What a suppressed position holds: blank or asterisk, taken from the field's flags and not
    // from the item.
    uint8_t fill = C::blank;
    uint8_t symbol1 = C::blank, symbol2 = C::blank;
    // significance means that a digit character has been read in the current field, after which
    // suppression and drifting are over. symbol_seen means that the drifting symbol has already
    // appeared.
    bool significance = false, drifting = false, symbol_seen = false, currency_drift = false;
    bool sign_drift = false;  // the open drifting field is of + or -: its symbol shows for one sign only
    // Points into the picture's own item list; the text has no terminator, so currency_n must go
    // with it.
    const uint8_t* currency = nullptr;
    int currency_n = 0;

    // Items that reach past the end of the image see blanks, so no byte outside it is read.
    uint8_t at(int j) const { return j < length ? image[j] : C::blank; }
    void set_sign(uint8_t s) {
        if (in_exponent)
            exponent_sign = s;
        else
            r->sign = s;
    }
    // Takes a digit's character code. Digits beyond the 31 of the record or the 4 of the exponent
    // are counted but dropped, so neither array is overrun.
    void append(uint8_t d) {
        if (in_exponent) {
            if (ek < 4)
                exponent_digits[ek] = d;
            ++ek;
        } else {
            if (k < 31)
                r->digits[k] = d;
            ++k;
        }
    }
    // A zero character counts as significant too; only a blank, fill or symbol read as zero leaves
    // suppression on.
    void significant(uint8_t d) {
        append(d);
        significance = true;
    }
    // A position the item does not allow: CONVERSION at it. When the raise returns, a digit
    // position keeps its place with a zero, so that the digits after it keep their value.
    void fail(int at_position, bool digit_position) {
        // at() can report a blank past the end, so the position is clamped to keep the address
        // given to ONCHAR inside the image.
        const int j = at_position < length ? at_position : length - 1;
        conversion_raise(block, image + (j < 0 ? 0 : j), 40);
        if (digit_position)
            append(C::zero);
    }
    bool currency_at(int j) const {
        // The length test comes first, so the comparison cannot run off the image; an undefined or
        // empty currency text matches nowhere.
        if (currency_n <= 0 || j + currency_n > length)
            return false;
        return std::memcmp(image + j, currency, currency_n) == 0;
    }
    bool is_symbol(uint8_t c) const { return c == symbol1 || c == symbol2; }
    // A symbol of the open drifting field seen: a sign symbol sets the sign.
    void take_symbol(uint8_t c) {
        if (c == C::plus || c == C::minus)
            set_sign(c);
        symbol_seen = true;
    }

    // One image position of a digit: 0-9.
    void digit(bool blank_is_zero) {
        const uint8_t c = at(i);
        if (is_digit<C>(c))
            significant(c);
        else if (blank_is_zero && c == C::blank)
            append(C::zero);
        else
            fail(i, true);
        ++i;
    }

    // The first position of a drifting field holds a symbol or a blank and yields no digit, so
    // nothing is appended: three drifting characters give two digits.
    void open_drift(uint8_t item) {
        drifting = true;
        sign_drift = false;
        switch (item) {
        case kItemDollarLast: case kItemDollarFloat: symbol1 = symbol2 = P::dollar; break;
        case kItemMinusLast: case kItemMinusFloat: symbol1 = symbol2 = C::minus; sign_drift = true; break;
        case kItemPlusLast: case kItemPlusFloat:
            symbol1 = symbol2 = C::plus;
            sign_drift = true;
            // A drifting + is shown only for values that are not negative, so the sign starts as
            // minus and turns to plus when the symbol is found.
            set_sign(C::minus);
            break;
        default: symbol1 = C::plus; symbol2 = C::minus; break;
        }
        const uint8_t c = at(i);
        if (c != C::blank) {
            if (is_symbol(c))
                take_symbol(c);
            else
                fail(i, false);
        }
        ++i;
    }

    // A later position of a drifting field before its first significant digit.
    void suppressed() {
        // Until a digit appears, blanks and symbols stand for zeros. For three S positions, " +5"
        // sets plus and appends 0 and 5. A digit with no symbol before it is accepted only for a
        // drifting + or -, where the missing symbol itself tells the sign: "  5" is -5 under + and
        // +5 under -.
        const uint8_t c = at(i);
        if (c == C::blank) {
            append(C::zero);
        } else if (is_symbol(c)) {
            take_symbol(c);
            append(C::zero);
        } else if (is_digit<C>(c) && (symbol_seen || sign_drift)) {
            significant(c);
        } else {
            fail(i, true);
        }
        ++i;
    }

    // The drifting currency text's first position: a blank or the whole text.
    void open_currency_drift() {
        drifting = currency_drift = true;
        sign_drift = false;
        if (currency_at(i)) {
            symbol_seen = true;
            // The first position is as wide as the currency text, the later ones one character
            // each. A blank here moves only one place, and the text's width is taken up where it
            // is found later.
            i += currency_n;
        } else {
            if (at(i) != C::blank)
                fail(i, false);
            ++i;
        }
    }

    // An insertion character inside a drifting or zero-suppressed field (the last form stands
    // right before the field's digits, V or the end, where a drifting field's symbol goes when
    // no digit came before it).
    void insertion(uint8_t x, bool last) {
        // No digit is appended on any path, since an insertion has no digit position. Before
        // significance its place may hold the fill or the symbol that drifted over it: with S, a
        // comma and two more S, the image " +12" has its + at the comma.
        const uint8_t c = at(i);
        if (significance) {
            if (c != x)
                fail(i, false);
        } else if (currency_drift) {
            // The text replaces the insertion character here, and i moves by the text's full
            // width.
            if (!symbol_seen && currency_at(i)) {
                symbol_seen = true;
                i += currency_n;
                return;
            }
            if (last || c != C::blank)
                fail(i, false);
        } else if (drifting && is_symbol(c)) {
            take_symbol(c);
        } else if (c == fill && (!last || !drifting)) {
        } else if (!(sign_drift && c == C::blank)) {
            fail(i, false);
        }
        ++i;
    }

    void start_exponent(const uint8_t* items, int* index, int count) {
        fill = (h->exponent_flags & kFieldAsterisk) ? P::star : C::blank;
        // The exponent is a field of its own: its sign and currency symbols are its own.
        significance = drifting = currency_drift = sign_drift = symbol_seen = false;
        symbol1 = symbol2 = fill;
        in_exponent = true;
        std::memset(exponent_digits, C::zero, 4);
        // The byte after the exponent item is its digit count, and the index is advanced so that
        // the main loop does not take it for an item. With a count of 2, ek starts at 2 and "05"
        // is stored as 0005; a missing count is taken as 4.
        const int n = *index + 1 < count ? items[++*index] : 4;
        ek = n < 4 ? 4 - n : 0;
    }

    void run() {
        const int p = h->precision;
        r->digit_count = 31;
        r->sign = C::plus;
        std::memset(r->digits, C::zero, 31);
        // The record is read as a 31-digit integer with this scale. For p = 5 and q = 2 the scale
        // is 28, so 12345 followed by 26 zeros is 123.45.
        r->scale = h->scale() - p + 31;
        const bool is_float = h->type == kTypeFloatPicture;
        if (p > (is_float ? kMaxFloatPictureDigits : kMaxFixedPictureDigits)) {
            // The record is already zero and plus here, which is what the caller gets if the raise
            // returns.
            raise_error(kFamilyPicture, 8);
            return;
        }
        fill = (h->field_flags & kFieldAsterisk) ? P::star : C::blank;
        symbol1 = symbol2 = fill;
        // An image of fill characters only is zero.
        if (h->field_flags & kFieldAllSuppressed) {
            // This must come before the items are walked: static insertions demand their own
            // character and a blank under + means minus, so a fully suppressed image would
            // otherwise fail or turn negative.
            int j = 0;
            while (j < length && image[j] == fill)
                ++j;
            if (j == length)
                return;
        }
        const uint8_t* items = h->items;
        const int count = h->item_count;
        for (int n = 0; n < count; ++n) {
            const uint8_t item = items[n];
            switch (item) {
            case kItem9:
            case kItemY:
                digit(true);
                break;
            case kItemZ:
            case kItemStar: {
                symbol1 = symbol2 = fill;
                const uint8_t c = at(i);
                if (c == fill)
                    append(C::zero);
                else if (is_digit<C>(c))
                    significant(c);
                else
                    fail(i, true);
                ++i;
                break;
            }
            case kItemT:
            case kItemI:
            case kItemR: {
                const uint8_t c = at(i);
                const bool plus_letters = item != kItemR, minus_letters = item != kItemI;
                if (plus_letters && c == P::open_brace) {
                    append(C::zero);
                } else if (plus_letters && uint8_t(c - P::letter_a) < 9) {
                    // The unsigned wrap makes one comparison test both ends of the nine letters.
                    // The third letter, C, gives an offset of 2 and so the digit 3.
                    significant(uint8_t(C::zero + 1 + (c - P::letter_a)));
                } else if (minus_letters && c == P::close_brace) {
                    append(C::zero);
                    set_sign(C::minus);
                } else if (minus_letters && uint8_t(c - P::letter_j) < 9) {
                    significant(uint8_t(C::zero + 1 + (c - P::letter_j)));
                    set_sign(C::minus);
                } else if (item != kItemT && is_digit<C>(c)) {
                    significant(c);
                    if (item == kItemI)
                        set_sign(C::minus);
                } else {
                    fail(i, true);
                }
                ++i;
                break;
            }
            case kItemCR:
            case kItemDB: {
                const uint8_t a = at(i), b = at(i + 1);
                const uint8_t x = item == kItemCR ? P::upper_c : P::upper_d;
                const uint8_t y = item == kItemCR ? P::upper_r : P::upper_b;
                if (a == x && b == y)
                    set_sign(C::minus);
                else if (!(a == C::blank && b == C::blank))
                    fail(a == x || a == C::blank ? i + 1 : i, false);
                i += 2;
                break;
            }
            case kItemB:
                if (at(i) != C::blank)
                    fail(i, false);
                ++i;
                break;
            case kItemSStatic:
            case kItemPlusStatic:
            case kItemMinusStatic: {
                // A blank carries the sign the picture does not show: minus for +, plus for -. S
                // must show one or the other. Plus needs no action, as both signs start as plus.
                const uint8_t c = at(i);
                if (c == C::minus && item != kItemPlusStatic)
                    set_sign(C::minus);
                else if (c == C::plus && item != kItemMinusStatic)
                    ;
                else if (c == C::blank && item == kItemPlusStatic)
                    set_sign(C::minus);
                else if (!(c == C::blank && item == kItemMinusStatic))
                    fail(i, false);
                ++i;
                break;
            }
            case kItemDollarStatic:
            case kItemSlashStatic:
            case kItemPointStatic:
            case kItemCommaStatic: {
                const uint8_t x = item == kItemDollarStatic  ? P::dollar
                                  : item == kItemSlashStatic ? P::slash
                                  : item == kItemPointStatic ? C::point
                                                             : P::comma;
                if (at(i) != x)
                    fail(i, false);
                ++i;
                break;
            }
            case kItemCurrencyStatic:
                if (currency_at(i)) {
                    symbol_seen = true;
                    i += currency_n;
                } else {
                    // Finds the first character that differs, for ONCHAR. The full width is passed
                    // over even so, which keeps the later items in step with the image.
                    int j = 0;
                    while (j < currency_n && at(i + j) == currency[j])
                        ++j;
                    fail(i + j, false);
                    i += currency_n;
                }
                break;
            case kItemCurrencyDefinition:
                // The definition is a length byte and the text, and it uses no image position. The
                // length is cut to what is left of the list. With the item at index 4 and a length
                // of 3, the text is at 6 to 8 and n ends at 8, so the loop goes on at 9.
                if (n + 1 < count) {
                    currency_n = items[n + 1];
                    if (currency_n > count - n - 2)
                        currency_n = count - n - 2;
                    currency = items + n + 2;
                    n += 1 + currency_n;
                }
                break;
            // The point is only implied: it has no character, and the starting scale already
            // accounts for it.
            case kItemV:
                break;
            case kItemE:
            case kItemK:
                // E has a letter in the image, K has none; the exponent field is set up alike for
                // both.
                if (item == kItemE) {
                    if (!is_exponent_letter_of(at(i)))
                        fail(i, false);
                    ++i;
                }
                start_exponent(items, &n, count);
                break;
            case kItemSFloat: case kItemPlusFloat: case kItemMinusFloat: case kItemDollarFloat:
                // The order of tests matters: after the first digit each position must hold a
                // digit, and a blank is an error.
                if (significance)
                    digit(false);
                else if (drifting)
                    suppressed();
                else
                    open_drift(item);
                break;
            case kItemSLast: case kItemPlusLast: case kItemMinusLast: case kItemDollarLast:
                if (significance)
                    digit(false);
                else if (!drifting)
                    open_drift(item);
                else
                    suppressed();
                break;
            case kItemCurrencyFloat:
            case kItemCurrencyLast:
                if (significance) {
                    digit(false);
                } else if (!drifting) {
                    open_currency_drift();
                } else {
                    const uint8_t c = at(i);
                    // The text may start at a later position, which still counts as a zero digit.
                    // With the text EUR and three positions, "EUR12" gives 1 and 2, while " EUR2"
                    // gives 0 and 2.
                    if (!symbol_seen && currency_at(i)) {
                        symbol_seen = true;
                        append(C::zero);
                        i += currency_n;
                        break;
                    }
                    // A blank is accepted only ahead of the text and not in the last position, so
                    // the text cannot be missing altogether.
                    if (c == C::blank && !symbol_seen && item == kItemCurrencyFloat)
                        append(C::zero);
                    else if (is_digit<C>(c) && symbol_seen)
                        significant(c);
                    else
                        fail(i, true);
                    ++i;
                }
                if (item == kItemCurrencyLast)
                    currency_drift = false;
                break;
            case kItemSlashFloat: insertion(P::slash, false); break;
            case kItemSlashLast: insertion(P::slash, true); break;
            case kItemPointFloat: insertion(C::point, false); break;
            case kItemPointLast: insertion(C::point, true); break;
            case kItemCommaFloat: insertion(P::comma, false); break;
            case kItemCommaLast: insertion(P::comma, true); break;
            default:
                ++i;  // no character this routine knows of: passed over
                break;
            }
        }
        if (is_float) {
            // A positive exponent lowers the scale and a negative one raises it: with exponent -05
            // the scale grows by 5.
            int e = 0;
            for (int j = 0; j < 4; ++j)
                e = e * 10 + (exponent_digits[j] - C::zero);
            r->scale -= exponent_sign == C::minus ? -e : e;
        }
        // Shifts leading zeros out and raises the scale to match. With p = 5 and q = 2, 00123
        // becomes 123 at scale 30, still 1.23. A zero value shifts all 31 places and stays zero.
        int lead = 0;
        while (lead < 31 && r->digits[lead] == C::zero)
            ++lead;
        if (lead > 0) {
            std::memmove(r->digits, r->digits + lead, 31 - lead);
            std::memset(r->digits + 31 - lead, C::zero, lead);
            r->scale += lead;
        }
    }

    static bool is_exponent_letter_of(uint8_t c) {
        for (uint8_t l : P::exponent_letters)
            if (c == l)
                return true;
        return false;
    }

    // Builds a new Deeditor on each call, so a restart carries over no cursor, sign or drift state
    // from the failed pass; run() resets the record as well.
    static void body(const uint32_t* args, const RetryPoint* retry) {
        Deeditor d;
        d.image = reinterpret_cast<const uint8_t*>(args[0]);
        d.h = reinterpret_cast<const PictureHeader*>(args[1]);
        d.r = reinterpret_cast<EditRecord*>(args[2]);
        d.length = d.h->image_length;
        d.block = current_condition_block();
        // The length must be set before this call. The result tells whether this call has to end
        // the conversion itself.
        const bool own = conversion_setup(d.block, d.image, uint32_t(d.length), retry);
        d.run();
        if (own)
            conversion_end(d.block);
    }
};

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
// Has C linkage and a plain argument list so that it can be called without knowing the template;
// the last argument is not used.
__attribute__((visibility("hidden"))) void picture_deedit_native_body(const uint32_t* a, const RetryPoint* r, int) {
    Deeditor<NativeChars, NativePictureChars>::body(a, r);
}
__attribute__((visibility("hidden"))) void picture_deedit_host_body(const uint32_t* a, const RetryPoint* r, int) {
    Deeditor<HostChars, HostPictureChars>::body(a, r);
}
}
