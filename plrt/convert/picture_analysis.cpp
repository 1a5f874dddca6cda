// The picture analyser _KVAPBPIC (native) and _KVAPBPHC (host): the text of a PICTURE
// attribute to its picture descriptor (picture.h), for pictures that compiled code analyses
// at run time. Every rejected picture raises ERROR (family 197, the detail as subcode); when the
// raise returns, the analyser completes with the descriptor of PIC 'X' (or, for the details
// that correct the text or a value, with the corrected picture).
//
// The steps: the currency text '<...>' is split off, repetition factors (n)c are expanded, the
// letters are upper-cased, and the picture is classified as character (A, X, 9) or numeric (a
// float picture holds E or K). A numeric picture is read as tokens (the insertion characters B
// / . , are emitted by the token reader itself, in the form the item before them calls for),
// by one of the shapes digit-led, V-led, currency-led and sign-led, with a scaling factor F(n)
// at the end of a fixed picture.
#include <cstring>

#include "control/condition_block.h"
#include "convert/picture.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace plrt::convert {
namespace {

constexpr int kMaxRawText = 512, kMaxExpanded = 511, kMaxCurrency = 30;
constexpr int kMaxNumericText = 255, kMaxFloatText = 254, kMaxItems = 255, kMaxImage = 255;
constexpr int kMaxRepetition = 511;

void raise_detail(int detail) { raise_error(kFamilyPicture, uint8_t(detail)); }

struct Text {
    char c[kMaxRawText + 4];
    int n = 0;
};

// ---- Currency text ----
// Splits the text into the picture characters and the currency text. Inside the currency text
// '<<' stands for '<' and '<>' for '>'; the '>' that closes it stays in the picture as the first
// currency position. Returns false (detail 16) on a '>' before any '<', a bad escape, a second
// '<' right after the currency text, or a currency text of 31 or more characters.
bool split(const char* s, int n, Text& picture, Text& currency) {
    int i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    picture.n = currency.n = 0;
    for (; i < n && s[i] != '<'; ++i) {
        if (s[i] == '>')
            return false;
        picture.c[picture.n++] = s[i];
    }
    if (i >= n)
        return true;
    // The currency text; a '>' right after the opening '<' is text.
    bool first = true;
    for (++i; i < n; ++i) {
        const char t = s[i];
        if (t == '<') {
            if (i + 1 >= n || (s[i + 1] != '<' && s[i + 1] != '>'))
                return false;
            currency.c[currency.n++] = s[++i];
        } else if (t == '>' && !first) {
            break;
        } else {
            currency.c[currency.n++] = t;
        }
        first = false;
        if (currency.n > kMaxCurrency)
            return false;
    }
    if (i >= n)
        return true;  // the text ends inside the currency text
    picture.c[picture.n++] = '>';
    // After the currency text: a '<' among the '>', V, B and insertion characters that follow
    // it directly is a second currency text.
    int j = i + 1;
    while (j < n && s[j] && std::strchr(">VB/.,", s[j]))
        picture.c[picture.n++] = s[j++];
    if (j < n && s[j] == '<')
        return false;
    for (; j < n; ++j)
        picture.c[picture.n++] = s[j];
    return true;
}

// ---- Repetition factors ----
// A count of digits after optional signs; false when it is missing or holds another character.
// An overflow (more than five significant digits, or above 32767) gives a count above the
// limit.
bool read_count(const char* s, int n, int* value) {
    int i = 0;
    while (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (i >= n)
        return false;
    int significant = 0;
    long v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        if (significant == 0 && s[i] == '0')
            continue;
        if (++significant > 5)
            v = 99999;
        else
            v = v * 10 + (s[i] - '0');
    }
    *value = v > 32767 ? 32768 : int(v);
    return true;
}

// Expands (n)c into n copies of c; after an F the rest is copied unchanged. Returns the detail
// of a failure, or 0.
int expand(const Text& in, Text& out) {
    out.n = 0;
    int i = 0;
    while (i < in.n) {
        const char c = in.c[i];
        if (c == 'F' || c == 'f') {
            for (; i < in.n; ++i) {
                if (out.n >= kMaxExpanded)
                    return 15;
                out.c[out.n++] = in.c[i];
            }
            break;
        }
        if (c != '(') {
            if (out.n >= kMaxExpanded)
                return 15;
            out.c[out.n++] = c;
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < in.n && in.c[j] == ' ')
            ++j;
        const int start = j;
        while (j < in.n && in.c[j] != ')')
            ++j;
        if (j >= in.n || j + 1 >= in.n)
            return 2;  // the text ends inside the factor
        int end = j;
        while (end > start && in.c[end - 1] == ' ')
            --end;
        int count = 0;
        if (!read_count(in.c + start, end - start, &count))
            return 2;
        if (count > kMaxRepetition)
            return 15;
        if (out.n + count > kMaxExpanded)
            return 15;
        std::memset(out.c + out.n, in.c[j + 1], count);
        out.n += count;
        i = j + 2;
    }
    return 0;
}

void upper_case(Text& t) {
    int from = 0;
    while (from < t.n && t.c[from] != '>')
        ++from;
    if (from == t.n)
        from = 0;
    for (int i = from; i < t.n; ++i)
        if (t.c[i] >= 'a' && t.c[i] <= 'z')
            t.c[i] = char(t.c[i] - 'a' + 'A');
}

void write_x(uint8_t* d, uint8_t flags) {
    const uint8_t x[7] = {kTypeCharPicture, flags, 1, 0, 1, 0, kCharPicX};
    std::memcpy(d, x, sizeof x);
}

// ---- Numeric pictures ----
enum Tok : uint8_t { tEnd, tInvalid, tS, tPlus, tMinus, tDollar, tCur, tV, t9, tY, tZ, tStar, tE, tK, tF, tCR, tDB };

bool is_digit_tok(Tok t) { return t == t9 || t == tY || t == tZ || t == tStar; }
bool is_sign_tok(Tok t) { return t == tS || t == tPlus || t == tMinus; }
bool is_currency_tok(Tok t) { return t == tDollar || t == tCur; }
bool is_insertion(char c) { return c == 'B' || c == '/' || c == '.' || c == ','; }

// Floating, last-floating and static codes of a sign or currency token.
uint8_t floating_code(Tok t) {
    switch (t) {
    case tS: return kItemSFloat;
    case tPlus: return kItemPlusFloat;
    case tMinus: return kItemMinusFloat;
    case tDollar: return kItemDollarFloat;
    default: return kItemCurrencyFloat;
    }
}
uint8_t last_code(Tok t) { return uint8_t(floating_code(t) - 4); }
uint8_t static_code(Tok t) { return uint8_t(floating_code(t) + 4); }
uint8_t drift_flag(Tok t) {
    switch (t) {
    case tS: return kFieldDriftS;
    case tPlus: return kFieldDriftPlus;
    case tMinus: return kFieldDriftMinus;
    default: return kFieldDriftCurrency;
    }
}

struct Parser {
    const char* p;
    int n;
    int pos = 0;
    uint8_t items[kMaxNumericText * 2 + 64];
    int count = 0;
    uint8_t last = 0xFF;  // the last item that is no B
    // The current field.
    int digits = 0, right_of_v = 0;
    bool seen_v = false, always_shown = false, asterisk = false;
    uint8_t drifts = 0;

    void start_field() {
        digits = right_of_v = 0;
        seen_v = always_shown = asterisk = false;
        drifts = 0;
    }
    uint8_t field_flags() const {
        return uint8_t(drifts | (asterisk ? kFieldAsterisk : 0) | (always_shown ? 0 : kFieldAllSuppressed));
    }
    bool currency_shown[2] = {false, false};  // a currency item in the mantissa, the exponent
    int field_index = 0;

    void emit(uint8_t code) {
        if (code == kItemCurrencyLast || code == kItemCurrencyFloat || code == kItemCurrencyStatic)
            currency_shown[field_index] = true;
        if (code == kItemE || code == kItemK)
            field_index = 1;
        items[count++] = code;
        if (code != kItemB)
            last = code;
    }
    void digit() {
        ++digits;
        if (seen_v)
            ++right_of_v;
    }

    Tok token_at(int i, int* length) const {
        *length = 1;
        if (i >= n)
            return tEnd;
        switch (p[i]) {
        case 'S': return tS;
        case '+': return tPlus;
        case '-': return tMinus;
        case '$': return tDollar;
        case '>': return tCur;
        case 'V': return tV;
        case '9': return t9;
        case 'Y': return tY;
        case 'Z': return tZ;
        case '*': return tStar;
        case 'E': return tE;
        case 'K': return tK;
        case 'F': return tF;
        case 'C':
            if (i + 1 < n && p[i + 1] == 'R') {
                *length = 2;
                return tCR;
            }
            return tInvalid;
        case 'D':
            if (i + 1 < n && p[i + 1] == 'B') {
                *length = 2;
                return tDB;
            }
            return tInvalid;
        default: return tInvalid;
        }
    }
    // The k-th token from the current position (0 the next), insertion characters passed over.
    Tok peek(int k = 0) const {
        int i = pos, len = 0;
        for (;;) {
            while (i < n && is_insertion(p[i]))
                ++i;
            const Tok t = token_at(i, &len);
            if (k-- == 0 || t == tEnd)
                return t;
            i += len;
        }
    }
    // Emits the insertion characters before the next token and returns the position of it.
    int advance_to_token() {
        while (pos < n && is_insertion(p[pos])) {
            const char c = p[pos];
            if (c == 'B') {
                emit(kItemB);
                always_shown = true;
            } else {
                const uint8_t stat = c == '/' ? kItemSlashStatic : c == '.' ? kItemPointStatic : kItemCommaStatic;
                const bool floating = last == kItemSFloat || last == kItemPlusFloat || last == kItemMinusFloat ||
                                      last == kItemDollarFloat || last == kItemCurrencyFloat ||
                                      last == kItemSlashFloat || last == kItemPointFloat || last == kItemCommaFloat ||
                                      last == kItemZ || last == kItemStar;
                if (!floating)
                    emit(stat);
                else if (ends_digit_run(pos + 1))
                    emit(uint8_t(stat - 8));
                else
                    emit(uint8_t(stat - 4));
            }
            ++pos;
        }
        return pos;
    }
    bool ends_digit_run(int i) const { return i >= n || p[i] == 'Y' || p[i] == '9' || p[i] == 'V'; }
    Tok consume() {
        advance_to_token();
        int len;
        const Tok t = token_at(pos, &len);
        if (t != tEnd)
            pos += len;
        return t;
    }
    // Consumes a drifting character left of V: its last form when Y, 9, V or the end follows it
    // directly, else its floating form.
    void drifting_char(Tok t) {
        consume();
        emit(ends_digit_run(pos) ? last_code(t) : floating_code(t));
    }

    // 9 and Y (and, when allowed, the drifting character c) coded as plain digit positions.
    void plain_digits(Tok c) {
        for (Tok t = peek(); t == t9 || t == tY || (c != tEnd && t == c); t = peek()) {
            consume();
            emit(t == tY ? kItemY : kItem9);
            if (t == t9 || t == tY)
                always_shown = true;
            digit();
        }
    }

    void take_v() {
        consume();
        emit(kItemV);
        seen_v = true;
    }

    // A digit field: a leading run of Z or *, then 9 and Y, then V and the fraction digits.
    void digit_field() {
        Tok suppress = tEnd;
        bool after9 = false, afterY = false;
        for (;;) {
            const Tok t = peek();
            if (t == tZ || t == tStar) {
                if ((suppress != tEnd && suppress != t) || after9)
                    return;
                suppress = t;
                asterisk |= t == tStar;
                consume();
                emit(afterY || seen_v ? kItem9 : t == tZ ? kItemZ : kItemStar);
                digit();
            } else if (t == t9 || t == tY) {
                consume();
                emit(t == t9 ? kItem9 : kItemY);
                after9 |= t == t9;
                afterY |= t == tY;
                always_shown = true;
                digit();
            } else if (t == tV && !seen_v) {
                take_v();
            } else {
                return;
            }
        }
    }

    // A drifting string of t from the current position, then its 9 and Y positions, V and the
    // fraction digits (9, Y and further characters of the string, coded 0).
    void drifting_string(Tok t) {
        drifts |= drift_flag(t);
        drifting_char(t);  // the symbol's position
        while (peek() == t) {
            drifting_char(t);
            digit();
        }
        plain_digits(tEnd);
        if (peek() == tV) {
            take_v();
            plain_digits(t);
        }
    }

    // After V: fraction digits, or a drifting string wholly right of V (coded 0). A single sign
    // or currency character is left for the trailing part.
    void fraction() {
        const Tok t = peek();
        if (is_digit_tok(t)) {
            digit_field();
        } else if ((is_sign_tok(t) || is_currency_tok(t)) && peek(1) == t) {
            drifts |= drift_flag(t);
            plain_digits(t);
        }
    }

    // The lead character c followed by V: when the same character follows V, c in its last
    // form, V, and the rest coded 0; else c static, V and the fraction.
    void lead_then_v(Tok c) {
        if (peek(2) == c) {
            drifts |= drift_flag(c);
            consume();
            emit(last_code(c));
            take_v();
            plain_digits(c);
        } else {
            consume();
            emit(static_code(c));
            take_v();
            fraction();
        }
    }

    void trailing(bool sign, bool currency) {
        for (int k = 0; k < 2; ++k) {
            const Tok t = peek();
            if (sign && (is_sign_tok(t) || t == tCR || t == tDB)) {
                consume();
                emit(t == tCR ? uint8_t(kItemCR) : t == tDB ? uint8_t(kItemDB) : static_code(t));
                sign = false;
            } else if (currency && is_currency_tok(t)) {
                consume();
                emit(static_code(t));
                currency = false;
            } else {
                return;
            }
        }
    }

    void currency_led(Tok c, bool sign_continuation) {
        const Tok next = peek(1);
        if (is_digit_tok(next)) {
            consume();
            emit(static_code(c));
            digit_field();
            if (sign_continuation)
                trailing(true, false);
        } else if (is_sign_tok(next) && sign_continuation) {
            consume();
            emit(static_code(c));
            sign_led(next, false);
        } else if (next == c) {
            drifting_string(c);
            if (sign_continuation)
                trailing(true, false);
        } else if (next == tV) {
            lead_then_v(c);
            if (sign_continuation)
                trailing(true, false);
        } else {
            consume();
            emit(static_code(c));
            if (sign_continuation)
                trailing(true, false);
        }
    }

    void sign_led(Tok s, bool currency_allowed) {
        const Tok next = peek(1);
        if (is_digit_tok(next)) {
            consume();
            emit(static_code(s));
            digit_field();
            trailing(false, currency_allowed);
        } else if (is_currency_tok(next) && currency_allowed) {
            consume();
            emit(static_code(s));
            currency_led(next, false);
        } else if (next == s) {
            drifting_string(s);
            trailing(false, currency_allowed);
        } else if (next == tV) {
            lead_then_v(s);
            trailing(false, currency_allowed);
        } else {
            consume();
            emit(static_code(s));
            trailing(false, currency_allowed);
        }
    }

    // One field (a fixed picture, a mantissa or an exponent field). Returns a detail or 0.
    int field() {
        start_field();
        const Tok first = peek();
        if (!(is_digit_tok(first) || first == tV || is_sign_tok(first) || is_currency_tok(first)))
            return 2;
        // Overpunch characters right of the first token, up to E, K, F or the end.
        {
            int i = pos;
            while (i < n && is_insertion(p[i]))
                ++i;
            int overpunch = 0;
            for (++i; i < n && p[i] != 'E' && p[i] != 'K' && p[i] != 'F'; ++i)
                if (p[i] == 'T' || p[i] == 'I' || (p[i] == 'R' && p[i - 1] != 'C'))
                    ++overpunch;
            if (overpunch >= 2)
                return 6;
        }
        if (is_digit_tok(first)) {
            digit_field();
            trailing(true, true);
        } else if (first == tV) {
            take_v();
            fraction();
            trailing(true, true);
        } else if (is_currency_tok(first)) {
            currency_led(first, true);
        } else {
            sign_led(first, true);
        }
        if (digits == 0) {
            const Tok end = peek();
            return end == tE || end == tK || end == tF || end == tEnd ? 7 : 2;
        }
        return 0;
    }

    // F(n): the scaling factor. Returns a detail (3 malformed) or 0; *value the factor, clamped
    // to -128..127 after detail 1.
    int scaling_factor(int* value) {
        consume();  // F
        int i = pos;
        if (i >= n || p[i] != '(')
            return 3;
        ++i;
        bool negative = false;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            negative = p[i++] == '-';
        const int start = i;
        long v = 0;
        for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
            v = v > 100000 ? v : v * 10 + (p[i] - '0');
        if (i == start || i >= n || p[i] != ')')
            return 3;
        pos = i + 1;
        if (negative)
            v = -v;
        if (v < -128 || v > 127) {
            raise_detail(1);
            v = v < 0 ? -128 : 127;
        }
        *value = int(v);
        return 0;
    }
};

// Parses a numeric picture into the descriptor. Returns a detail (the picture is then
// rejected) or 0.
int numeric(const Text& pic, const Text& currency, bool has_currency, int max_precision, uint8_t* d) {
    Parser ps;
    ps.p = pic.c;
    ps.n = pic.n;
    if (has_currency) {
        ps.items[ps.count++] = kItemCurrencyDefinition;
        ps.items[ps.count++] = uint8_t(currency.n);
        std::memcpy(ps.items + ps.count, currency.c, currency.n);
        ps.count += currency.n;
    }
    bool is_float = false;
    for (int i = 0; i < pic.n; ++i)
        is_float |= pic.c[i] == 'E' || pic.c[i] == 'K';
    int scale = 0, precision = 0;
    uint8_t mantissa_flags = 0, exponent_flags = 0;
    if (!is_float) {
        if (int e = ps.field())
            return e;
        ps.advance_to_token();  // the insertion characters before F or at the end
        mantissa_flags = ps.field_flags();
        precision = ps.digits;
        scale = ps.right_of_v;
        if (ps.peek() == tF) {
            int factor = 0;
            if (int e = ps.scaling_factor(&factor))
                return e;
            scale -= factor;
        }
        if (ps.peek() != tEnd)
            return 2;
        if (precision > max_precision)
            return 8;
    } else {
        for (int i = 0; i < pic.n; ++i)
            if (pic.c[i] == 'F' || (i + 1 < pic.n && ((pic.c[i] == 'C' && pic.c[i + 1] == 'R') ||
                                                     (pic.c[i] == 'D' && pic.c[i + 1] == 'B'))))
                return 14;
        if (ps.peek() == tE)
            return 7;
        if (int e = ps.field())
            return e;
        ps.advance_to_token();
        mantissa_flags = ps.field_flags();
        precision = ps.digits;
        scale = ps.right_of_v;
        if (precision > kMaxFloatPictureDigits)
            return 9;
        const Tok letter = ps.consume();
        if (letter != tE && letter != tK)
            return 2;
        ps.emit(letter == tE ? kItemE : kItemK);
        const int count_at = ps.count;
        ps.emit(0xFE);
        for (int i = ps.pos; i < pic.n; ++i)
            if (pic.c[i] == 'V')
                return 13;
        int exponent_digits = 1;
        ps.start_field();
        if (ps.peek() == tEnd && ps.pos >= pic.n) {
            raise_detail(12);
        } else {
            if (int e = ps.field())
                return e;
            ps.advance_to_token();
            exponent_flags = ps.field_flags();
            exponent_digits = ps.digits;
            if (ps.peek() != tEnd)
                return 2;
            if (exponent_digits > kMaxExponentDigits) {
                raise_detail(11);
                exponent_digits = kMaxExponentDigits;
            }
        }
        ps.items[count_at] = uint8_t(exponent_digits);
    }
    // Image length: the characters before F, less K and V, plus the currency text's extra
    // characters in each field (mantissa, exponent) that shows it (a drifting currency string
    // wholly right of V is plain digit positions and shows none).
    int image = 0;
    for (int i = 0; i < pic.n && pic.c[i] != 'F'; ++i)
        if (pic.c[i] != 'K' && pic.c[i] != 'V')
            ++image;
    if (has_currency)
        image += (currency.n - 1) * (int(ps.currency_shown[0]) + int(ps.currency_shown[1]));
    if (ps.count > kMaxItems || image > kMaxImage) {
        raise_detail(15);
        return -1;
    }
    d[0] = is_float ? kTypeFloatPicture : kTypeFixedPicture;
    d[1] = uint8_t(kArithDecimal | (is_float && precision >= 7 ? kPictureLongFloat : 0));
    d[2] = uint8_t(precision);
    d[3] = uint8_t(scale + 128);
    d[4] = uint8_t(ps.count);
    d[5] = uint8_t(image);
    d[6] = mantissa_flags;
    d[7] = exponent_flags;
    std::memcpy(d + 8, ps.items, ps.count);
    return 0;
}

// A character picture of A, X and 9.
void character(Text& pic, uint8_t* d) {
    if (pic.n > kMaxExpanded) {
        raise_detail(15);
        pic.n = kMaxExpanded;
    }
    for (int i = 0; i < pic.n; ++i)
        if (pic.c[i] != 'A' && pic.c[i] != 'X' && pic.c[i] != '9') {
            raise_detail(4);
            write_x(d, 0);
            return;
        }
    d[0] = kTypeCharPicture;
    d[1] = 0;
    d[2] = d[4] = uint8_t(pic.n);
    d[3] = d[5] = uint8_t(pic.n >> 8);
    for (int i = 0; i < pic.n; ++i)
        d[6 + i] = pic.c[i] == 'A' ? kCharPicA : pic.c[i] == '9' ? kCharPic9 : kCharPicX;
}

void analyse(const char* text, int32_t length, uint8_t* d, int32_t max_precision) {
    if (length < 0)
        length = 0;
    if (length > kMaxRawText) {
        raise_detail(15);
        length = kMaxRawText;
    }
    // The editor and de-editor hold 31 digits: a larger maximum is taken as 31.
    if (max_precision > kMaxFixedPictureDigits)
        max_precision = kMaxFixedPictureDigits;
    Text split_text, currency, pic;
    if (!split(text, length, split_text, currency)) {
        raise_detail(16);
        write_x(d, 0);
        return;
    }
    if (int e = expand(split_text, pic)) {
        raise_detail(e);
        write_x(d, 0);
        return;
    }
    upper_case(pic);
    if (pic.n == 0) {
        raise_detail(10);
        write_x(d, 0);
        return;
    }
    bool is_character = false;
    for (int i = 0; i < pic.n; ++i) {
        if (pic.c[i] == '=') {
            raise_detail(2);
            write_x(d, 0);
            return;
        }
        is_character |= pic.c[i] == 'A' || pic.c[i] == 'X';
    }
    const bool has_currency = currency.n > 0;
    if (is_character) {
        if (has_currency) {
            raise_detail(2);
            write_x(d, 0);
            return;
        }
        character(pic, d);
        return;
    }
    bool is_float = false;
    for (int i = 0; i < pic.n; ++i)
        is_float |= pic.c[i] == 'E' || pic.c[i] == 'K';
    const int limit = is_float ? kMaxFloatText : kMaxNumericText;
    if (pic.n > limit) {
        raise_detail(15);
        pic.n = limit;
    }
    const int e = numeric(pic, currency, has_currency, max_precision, d);
    if (e != 0) {
        if (e > 0)
            raise_detail(e);
        write_x(d, 0);
    }
}

}  // namespace
}  // namespace plrt::convert

extern "C" {

__attribute__((visibility("hidden"))) void KVAPBPIC(const char* text, int32_t length, uint8_t* descriptor,
                                                    int32_t max_precision) {
    plrt::convert::analyse(text, length, descriptor, max_precision);
}

void _KVAPBPIC(const char* text, int32_t length, uint8_t* descriptor, int32_t max_precision) {
    KVAPBPIC(text, length, descriptor, max_precision);
}

void _KVAPBPHC(const char* text, int32_t length, uint8_t* descriptor, int32_t max_precision) {
    using namespace plrt::convert;
    _KVAPBPIC(text, length, descriptor, max_precision);
    descriptor[1] |= kPictureHost;
    if (is_numeric_picture(descriptor[0]) && descriptor[4] >= 2 && descriptor[8] == kItemCurrencyDefinition) {
        uint8_t* currency = descriptor + 10;
        const uint32_t n = descriptor[9];
        if (n <= uint32_t(descriptor[4] - 2))
            _ZAR2CA2E(currency, currency, n);
    }
}

}
