// The picture formatter: a date parts record written as text under a date and time picture.
#include "datetime/dt_internal.h"

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
// Only a to z change, so the result does not depend on the C locale and other bytes pass as they
// are.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Length of the run of letter (either case) at p.
int run_of(const char* p, const char* end, char letter) {
    int n = 0;
    while (p + n < end && upper(p[n]) == letter)
        ++n;
    return n;
}

bool starts(const char* p, const char* end, const char* token) {
    size_t n = std::strlen(token);
    // The length test comes first, so memcmp does not read past the end of the picture. The
    // comparison is exact about case.
    return size_t(end - p) >= n && std::memcmp(p, token, n) == 0;
}

// Holds a write position (out to out_end) and a read position (p to end). run() picks a handler by
// the character at p, and each handler must either move p forward or set result, or the loop would
// not end. Two things carry over between tokens: zero_suppress, set by a Z for the token right
// after it, and d->era_form, set once an era name is written.
struct Formatter {
    char* out;
    char* out_end;
    const char* p;
    const char* end;
    DateParts* d;
    const Locale* locale;
    int result = kFmtDone;
    bool zero_suppress = false;

    bool full() const { return out >= out_end; }
    bool put(char c) {
        // What was written before the output filled up stays there; setting result makes run()
        // stop at the current token.
        if (full()) {
            result = kFmtFull;
            return false;
        }
        *out++ = c;
        return true;
    }
    bool put_text(const char* s, int n) {
        for (int i = 0; i < n; ++i)
            if (!put(s[i]))
                return false;
        return true;
    }
    bool number(int32_t value, int width) {
        // Twelve bytes are enough for the longest int32_t, a sign and ten digits.
        char digits[12];
        int n = zar2dt_decimal(digits, int(sizeof digits), value, width);
        return put_text(digits, n);
    }
    // Reading the flag also clears it, so a Z acts on one token only.
    bool take_zero_suppress() {
        bool z = zero_suppress;
        zero_suppress = false;
        return z;
    }
    // A letter that starts no token of its run length is written as it stands; the rest of the
    // run is read again.
    void literal() {
        // p stays put when the output is full; the loop still ends because put() has set result.
        if (put(*p))
            ++p;
    }
    void fail(int code) { result = code; }

    // Any era_form other than 2 selects the first era's fields, so callers test era_form > 0
    // before they use these three.
    int32_t era_year() const { return d->era_form == 2 ? d->era2_year : d->era1_year; }
    int32_t era_month() const { return d->era_form == 2 ? d->era2_month : d->era1_month; }
    int32_t era_day() const { return d->era_form == 2 ? d->era2_day : d->era1_day; }
    // era() sets era_form as it goes. If it was 0 at the start, an MM ahead of the era token gives
    // the calendar month and an MM behind it gives the era month.
    int32_t month_value() const { return d->era_form > 0 ? era_month() : d->month; }
    int32_t day_value() const { return d->era_form > 0 ? era_day() : d->day; }

    // A name run of n picture characters (a trailing Z counted): the name cut to the run, each
    // character from the upper-case or the mixed-case table by the case of its picture position,
    // padded with blanks to the run unless the run ends in Z.
    void name_run(const char* picture, int n, bool ends_in_z, const char* upper_name, const char* mixed_name,
                  int name_bytes) {
        int len = 0;
        while (len < name_bytes - 1 && upper_name[len])
            ++len;
        int written = 0;
        // The position of a trailing Z yields a character too: MMMZ with the name MARCH has n = 4
        // and writes MARC, while MMMMMMMZ writes MARCH with no blanks after it.
        for (; written < n && written < len; ++written) {
            bool up = is_upper(picture[written]);
            char c = up ? upper_name[written] : mixed_name[written];
            // The mixed-case name can be shorter than the upper-case one, whose length sets the
            // loop; the upper-case character then fills the gap instead of a NUL.
            if (!c)
                c = upper_name[written];
            if (!put(c))
                return;
        }
        if (!ends_in_z)
            for (; written < n; ++written)
                if (!put(' '))
                    return;
    }

    // Exactly three characters of an abbreviation, by the case of the picture positions.
    void abbreviation(const char* picture, const char* upper3, const char* mixed3) {
        for (int i = 0; i < 3; ++i)
            if (!put(is_upper(picture[i]) ? upper3[i] : mixed3[i]))
                return;
    }

    // JPN: a whole name when the run is at least as long; otherwise blanks and result 99.
    void jpn_name(int n, bool ends_in_z, const char* name, int name_bytes) {
        int len = 0;
        while (len < name_bytes - 1 && name[len])
            ++len;
        if (n >= len) {
            if (!put_text(name, len))
                return;
            if (!ends_in_z)
                for (int i = len; i < n; ++i)
                    if (!put(' '))
                        return;
        } else {
            if (!ends_in_z)
                for (int i = 0; i < n; ++i)
                    if (!put(' '))
                        return;
            // Reached only when the blanks fitted; otherwise put() has already set kFmtFull, and
            // that result stands.
            fail(kFmtNameWidth);
        }
    }

    // Length of a name run at p of letter (M or W, either case) with an optional trailing Z.
    int name_run_length(char letter, bool* ends_in_z) {
        int n = run_of(p, end, letter);
        *ends_in_z = p + n < end && upper(p[n]) == 'Z';
        return *ends_in_z ? n + 1 : n;
    }

    void year() {
        int n = run_of(p, end, 'Y');
        bool z = take_zero_suppress();
        if (z && n == 2) {
            // ZYY means the era year alone, so it is an error until an era is in force.
            if (d->era_form <= 0)
                return fail(kFmtBadToken);
            number(era_year(), 0);
            p += 2;
            return;
        }
        switch (n) {
        // One Y and four Ys take the calendar year even when an era is in force; two and three
        // switch to the era year.
        case 1: number(d->year, 1); break;
        case 2: number(d->era_form > 0 ? era_year() : d->year % 100, 2); break;
        case 3: number(d->era_form > 0 ? era_year() : 0, 3); break;
        case 4: number(d->year, 4); break;
        // With the year 2024, YYYYY writes one Y as text, and the next pass reads YYYY, giving
        // Y2024.
        default: return literal();
        }
        p += n;
    }

    void month() {
        if (take_zero_suppress()) {   // ZM: one M
            number(month_value(), 0);
            // Just one M is used up; further Ms are read as a new run.
            ++p;
            return;
        }
        bool z = false;
        int letters = run_of(p, end, 'M');
        if (letters == 1) {
            // MI is the minutes only when the M stands alone: outside JPN, MMI is the month
            // followed by a literal I.
            if (p + 1 < end && upper(p[1]) == 'I') {
                number(d->minutes, 2);
                p += 2;
            } else {
                literal();
            }
            return;
        }
        // Outside JPN a Z after MM is not part of the run, since it may start the next token: MMZD
        // is the month and then the day without leading zeros.
        int n = letters == 2 && locale->language != Language::kJpn ? 2 : name_run_length('M', &z);
        if (locale->language == Language::kJpn) {
            jpn_name(n, z, locale->jpn_month(d->month), kMonthNameBytes);
            p += n;
            return;
        }
        if (n == 2) {
            number(month_value(), 2);
        } else if (n == 3) {
            // Names are loaded for ENU and JPN only, so in any other language a name token is an
            // error while MM still works.
            if (locale->language != Language::kEnu)
                return fail(kFmtBadToken);
            abbreviation(p, locale->month_abbrev_upper(d->month), locale->month_abbrev_mixed(d->month));
        } else if (n <= 20) {
            if (locale->language != Language::kEnu)
                return fail(kFmtBadToken);
            name_run(p, n, z, locale->month_upper(d->month), locale->month_mixed(d->month), kMonthNameBytes);
        } else {
            return fail(kFmtBadToken);
        }
        p += n;
    }

    void weekday() {
        bool z = false;
        int letters = run_of(p, end, 'W');
        int n = name_run_length('W', &z);
        if (locale->language == Language::kJpn) {
            jpn_name(n, z, locale->jpn_day(d->weekday), kDayNameBytes);
            p += n;
            return;
        }
        // One or two Ws are copied as text. The count is letters, not n, so a Z behind them is
        // left to be read as its own token.
        if (letters <= 2) {
            put_text(p, letters);
            p += letters;
            return;
        }
        if (locale->language != Language::kEnu)
            return fail(kFmtBadToken);
        if (n == 3)
            abbreviation(p, locale->day_abbrev_upper(d->weekday), locale->day_abbrev_mixed(d->weekday));
        else if (n <= 10)
            name_run(p, n, z, locale->day_upper(d->weekday), locale->day_mixed(d->weekday), kDayNameBytes);
        else
            return fail(kFmtBadToken);
        p += n;
    }

    void day() {
        if (take_zero_suppress()) {
            number(day_value(), 0);
            ++p;
            return;
        }
        int n = run_of(p, end, 'D');
        if (n == 2)
            number(day_value(), 2);
        else if (n == 3)
            number(d->day_of_year, 3);
        else
            return literal();
        p += n;
    }

    void hours() {
        if (take_zero_suppress()) {
            number(d->hours, 0);
            ++p;
            return;
        }
        int n = run_of(p, end, 'H');
        if (n != 2)
            return literal();
        // The value is written as d holds it; a 12-hour clock must already be applied to d->hours.
        number(d->hours, 2);
        p += 2;
    }

    void seconds() {
        int n = run_of(p, end, 'S');
        if (n != 2)
            return literal();
        number(d->seconds, 2);
        p += 2;
    }

    void milliseconds() {
        int n = 0;
        while (p + n < end && p[n] == '9')
            ++n;
        if (n > 3)
            return fail(kFmtBadToken);
        // All three digits are made first and the leading n are kept, so the value is cut, not
        // rounded: 987 under 99 gives 98, and 45 under 9 gives 0.
        char digits[3];
        zar2dt_decimal(digits, 3, d->milliseconds, 3);
        put_text(digits, n);
        p += n;
    }

    // AP, A.P., ap, a.p.; any other A or a is a literal.
    void ampm() {
        bool lower = *p == 'a';
        const char* two = lower ? "ap" : "AP";
        const char* four = lower ? "a.p." : "A.P.";
        const char* text;
        int width;
        if (starts(p, end, four)) {
            text = d->afternoon ? (lower ? "p.m." : "P.M.") : (lower ? "a.m." : "A.M.");
            width = 4;
        } else if (starts(p, end, two)) {
            text = d->afternoon ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
            width = 2;
        } else {
            return literal();
        }
        // The room is checked for the whole text beforehand, so the marker is never cut: with one
        // byte left, nothing is written rather than a lone A or P.
        if (out_end - out < width)
            return fail(kFmtFull);
        put_text(text, width);
        p += width;
    }

    void roman() {
        int n = 0;
        while (p + n < end && p[n] == 'R')
            ++n;
        bool pad;
        if (n >= 4) {
            if (n > 4)
                return literal();
            pad = true;
        } else if (n == 3 && p + 3 < end && p[3] == 'Z') {
            pad = false;
        } else {
            return literal();
        }
        // Four characters hold the longest numeral, VIII.
        char text[4];
        int len = 0;
        int m = d->month;
        int q = m / 5, r = m % 5;
        if (r == 4) {
            text[len++] = 'I';
            ++q;
        }
        if (q == 1)
            text[len++] = 'V';
        else if (q == 2)
            text[len++] = 'X';
        if (r >= 1 && r <= 3)
            for (int i = 0; i < r; ++i)
                text[len++] = 'I';
        if (!put_text(text, len))
            return;
        if (pad)
            for (int i = len; i < 4; ++i)
                if (!put(' '))
                    return;
        // RRRR and RRRZ are both four picture characters long, whatever the numeral's length.
        p += 4;
    }

    void era() {
        if (p + 1 >= end || (p[1] != 'J' && p[1] != 'C'))
            return literal();
        char letter = p[1];
        int n = 0;
        while (p + 1 + n < end && p[1 + n] == letter)
            ++n;
        // Once < is followed by J or C it must be a complete era token; a missing > is an error,
        // not literal text.
        if (p + 1 + n >= end || p[1 + n] != '>')
            return fail(kFmtBadToken);
        int table = letter == 'J' ? 1 : 2;
        if ((table == 1 && n != 4) || (table == 2 && n != 4 && n != 8))
            return fail(kFmtBadToken);
        // A picture may repeat tokens of one era table but not mix the two.
        if (d->era_form > 0 && d->era_form != table)
            return fail(kFmtBadToken);
        const EraTable* t = table == 1 ? locale->era1 : locale->era2;
        int index = table == 1 ? d->era1_index : d->era2_index;
        // The index counts from 1, and zero or less means the date has no era; the name lookups
        // below count from 0.
        if (!t || index <= 0 || index > t->count)
            return fail(kFmtNoEra);
        const char* name = table == 1 ? era1_name(t, index - 1)
                                      : (n == 4 ? era2_short_name(t, index - 1) : era2_long_name(t, index - 1));
        int cut = table == 1 ? 4 : n;
        for (int i = 0; i < cut && name[i]; ++i)
            if (!put(name[i]))
                return;
        d->era_form = table;
        // The 2 stands for the angle brackets: <JJJJ> has n = 4 and takes six characters.
        p += n + 2;
    }

    void zed() {
        if (p + 1 < end) {
            char next = upper(p[1]);
            // These are the letters whose handlers in run() take the flag. With any other letter
            // it would stay set and act on a later token. Only M may be lower case, as run()
            // treats y, d and h as literals.
            if (p[1] == 'Y' || next == 'M' || p[1] == 'D' || p[1] == 'H') {
                zero_suppress = true;
                ++p;
                return;
            }
        }
        literal();
    }

    void run() {
        // The first result other than kFmtDone ends the formatting, so handlers may still move p
        // after a failed write.
        while (p < end && result == kFmtDone) {
            switch (*p) {
            case 'Y': year(); break;
            case 'M': case 'm': month(); break;
            case 'D': day(); break;
            case 'H': hours(); break;
            case 'S': seconds(); break;
            case '9': milliseconds(); break;
            case 'A': case 'a': ampm(); break;
            case 'W': case 'w': weekday(); break;
            case 'R': roman(); break;
            case '<': era(); break;
            case 'Z': zed(); break;
            default: literal(); break;
            }
        }
    }
};

}  // namespace

// Returns 0 for no era token, 1 for the J table, 2 for the C table and -1 when both occur; 1 and 2
// are the values era_form uses.
int zar2dt_era_token(const char* picture, const char* picture_end) {
    bool j = false, c = false;
    for (const char* p = picture; p < picture_end; ++p) {
        // Jumps to the next <; the loop's own step then moves past it.
        p = static_cast<const char*>(std::memchr(p, '<', size_t(picture_end - p)));
        if (!p)
            break;
        if (starts(p, picture_end, "<JJJJ>"))
            j = true;
        else if (starts(p, picture_end, "<CCCC>") || starts(p, picture_end, "<CCCCCCCC>"))
            c = true;
    }
    return j && c ? -1 : j ? 1 : c ? 2 : 0;
}

// Whether the picture holds an AM/PM token anywhere: AP, A.P., ap or a.p. (A literal 'A'
// before it, or the lower-case forms, still put the hours on the 12-hour clock.)
int zar2dt_has_ampm(const char* picture, const char* picture_end) {
    // Each position is tried, because ampm() can also find a token right after a literal A. The
    // spellings must stay the same as there.
    for (const char* p = picture; p < picture_end; ++p) {
        if (*p == 'A' && (starts(p, picture_end, "AP") || starts(p, picture_end, "A.P.")))
            return 1;
        if (*p == 'a' && (starts(p, picture_end, "ap") || starts(p, picture_end, "a.p.")))
            return 1;
    }
    return 0;
}

void zar2dt_format(char* out, const char* picture, DateParts* d, int* result, const Locale* locale,
                   const char* picture_end, char* out_end) {
    // The values are matched to the fields by their order in Formatter, so reordering those fields
    // would break this line.
    Formatter f{out, out_end, picture, picture_end, d, locale};
    f.run();
    if (f.result == kFmtDone || f.result == kFmtFull) {
        // A text that fills the output exactly gets no NUL. After kFmtFull there can still be
        // room, when an AM/PM marker did not fit, and the NUL then ends the text.
        if (f.out < out_end)
            *f.out = 0;
    } else {
        // On any other result the partial text is wiped; out still marks the start, since the
        // formatter moved its own copy.
        std::memset(out, ' ', size_t(out_end - out));
    }
    *result = f.result;
}
