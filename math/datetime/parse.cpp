// The picture parser: a date or timestamp text read under a date and time picture into a date
// parts record.
#include "datetime/dt_internal.h"

namespace {

// Only a to z change; any other byte, digits and separators included, passes as it is.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether [s, s + n) occurs in the NUL-terminated text (at most limit bytes).
bool occurs_in(const char* text, int limit, const char* s, int n) {
    int len = 0;
    while (len < limit && text[len])
        ++len;
    // The bound keeps the comparison inside the text, so an s longer than the text gives false
    // without a memcmp.
    for (int i = 0; i + n <= len; ++i)
        if (std::memcmp(text + i, s, size_t(n)) == 0)
            return true;
    return false;
}

// Two cursors run side by side: in over the normalised input, p over the normalised picture. A
// handler reads its picture token at p, takes the matching input, stores into d and moves p past
// the token. On failure it sets result and returns, and run stops there, so the cursors and d may
// be left half way.
struct Parser {
    const char* in;
    const char* in_start;
    const char* in_end;
    const char* p;
    const char* p_end;
    DateParts* d;
    const Locale* locale;
    int result = kParseOk;
    // Set by a Z in the picture and taken by the next year, month, day or hour token, which clears
    // it. Other tokens leave it pending.
    bool zero_suppress = false;
    // The seen flags feed the completeness test at the end of run. The set flags record that a
    // value was stored, for the duplicate and era order tests. The two can differ: an era year
    // sets year_seen alone, and a day of the year sets month_seen but not month_set.
    bool year_seen = false, month_seen = false, day_seen = false;
    bool year_set = false, month_set = false, day_set = false, hours_set = false, minutes_set = false,
         seconds_set = false;

    // Counts without moving p; the caller adds the length once the field has been read.
    int run_of(char letter) const {
        int n = 0;
        while (p + n < p_end && p[n] == letter)
            ++n;
        return n;
    }
    // Name runs take a trailing Z into their length.
    int name_run(char letter, bool* ends_in_z) const {
        // For MMMMZ the length is 5, so the caller's p += n passes the Z too and it does not act
        // as zero suppression for the next field.
        int n = run_of(letter);
        *ends_in_z = p + n < p_end && p[n] == 'Z';
        return *ends_in_z ? n + 1 : n;
    }
    bool era_read() const { return d->era_form > 0; }

    // Up to max digits; none → 16.
    bool up_to(int max, int32_t* value) {
        // Stops at the first non-digit: with max 2 the input 7/ gives 7 and leaves the slash for
        // the picture's separator. No caller asks for more than 4 digits, which keeps v far from
        // overflow.
        int n = 0;
        int32_t v = 0;
        while (n < max && in < in_end && digit(*in)) {
            v = v * 10 + (*in++ - '0');
            ++n;
        }
        if (n == 0) {
            result = kParseShort;
            return false;
        }
        *value = v;
        return true;
    }
    // Exactly count digits, else 16.
    bool exactly(int count, int32_t* value) {
        // Digits taken before a failure are not given back; the result set on that path ends the
        // parse.
        int32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (in >= in_end || !digit(*in)) {
                result = kParseShort;
                return false;
            }
            v = v * 10 + (*in++ - '0');
        }
        *value = v;
        return true;
    }
    // Returns void so that a handler can set the code and leave in one statement.
    void fail(int code) { result = code; }

    void set_era_year(int32_t v) {
        if (d->era_form == 2)
            d->era2_year = v;
        else
            d->era1_year = v;
    }

    // YYYY is a full year, YY a two-digit year or, after an era name, a year of that era, and YYY
    // or ZYY a year of an era only. Any other run, and a Z before YYYY, is a bad token.
    void year() {
        int n = run_of('Y');
        bool z = zero_suppress;
        zero_suppress = false;
        int32_t v;
        if (n == 4 && !z) {
            if (!up_to(4, &v))
                return;
            d->year = v;
            year_set = true;
        } else if (n == 2 && !z) {
            if (era_read()) {
                if (!up_to(2, &v))
                    return;
                set_era_year(v);
            } else {
                if (year_set)
                    return fail(kParseBadToken);
                if (!up_to(2, &v))
                    return;
                d->year = zar2dt_two_digit_year(v);
                year_set = true;
            }
        } else if (n == 3 || (n == 2 && z)) {
            // These widths need an era name read earlier. For ZYY up to three digits are taken but
            // p moves by 2, since run has already passed the Z.
            if (!era_read())
                return fail(kParseBadToken);
            if (!up_to(3, &v))
                return;
            set_era_year(v);
        } else {
            return fail(kParseBadToken);
        }
        year_seen = true;
        p += n;
    }

    void set_month(int32_t m) {
        // The first month stored wins: in a picture with both MM and MMM the second is still read
        // and checked, but its value is dropped.
        if (!month_set) {
            d->month = m;
            month_set = true;
        }
        month_seen = true;
    }

    // ENU abbreviations: 3 input characters that match an entry of a table of 3-byte entries.
    int abbreviation(const char* table, int entries) {
        // A return of 0 has two meanings that the caller tells apart by result: kParseShort when
        // fewer than 3 characters remain, unchanged when no entry matches.
        if (in_end - in < 3) {
            result = kParseShort;
            return 0;
        }
        for (int i = 0; i < entries; ++i)
            if (std::memcmp(table + 3 * i, in, 3) == 0) {
                in += 3;
                // Entries count from 1, which gives the month or weekday number directly and
                // leaves 0 for no match.
                return i + 1;
            }
        return 0;
    }

    // ENU names: 3 characters pick the candidates whose upper-case name holds them; a candidate
    // is taken when the text as long as its name (as far as the input goes) occurs in it.
    int enu_name(const char* names, int stride, int entries) {
        if (in_end - in < 3) {
            result = kParseShort;
            return 0;
        }
        for (int i = 0; i < entries; ++i) {
            const char* name = names + stride * i;
            if (!occurs_in(name, stride - 1, in, 3))
                continue;
            int len = 0;
            while (len < stride - 1 && name[len])
                ++len;
            // For MARCH n is 5. Input MAR/5/99 is then tested as MAR/5 and fails, while MAR as the
            // last thing in the input is cut to n = 3 and matches. A shortened name is thus
            // accepted only where the input ends.
            int n = len > 3 ? len : 3;
            if (n > in_end - in)
                n = int(in_end - in);
            if (occurs_in(name, stride - 1, in, n)) {
                in += n;
                return i + 1;
            }
        }
        return 0;
    }

    // JPN month names: the full name, then the short form.
    int jpn_month() {
        for (int m = 1; m <= 12; ++m) {
            const char* name = locale->jpn_month(m);
            // Comparing zero bytes succeeds, so without the len > 0 test an empty name would match
            // whatever the input holds.
            int len = int(strnlen(name, kMonthNameBytes - 1));
            if (len > 0 && in_end - in >= len && std::memcmp(in, name, size_t(len)) == 0) {
                in += len;
                return m;
            }
        }
        // A match on month 1 does not end the search, so a later match on 10, 11 or 12 replaces
        // it; otherwise a short form that begins a longer one would hide it. Months 2 to 9 end it
        // at once. The input moves only after the loop, by the length of the match kept.
        int found = 0, found_len = 0;
        for (int m = 1; m <= 12; ++m) {
            const char* s = locale->jpn_month_short(m);
            int len = int(strnlen(s, 4));
            if (len > 0 && in_end - in >= len && std::memcmp(in, s, size_t(len)) == 0) {
                found = m;
                found_len = len;
                if (m >= 2 && m <= 9)
                    break;
            }
        }
        in += found_len;
        return found;
    }

    int jpn_day() {
        for (int w = 1; w <= 7; ++w) {
            const char* name = locale->jpn_day(w);
            // The first 4 bytes of a full name decide the match and are all that is consumed;
            // shorter names are left to the short forms below.
            if (strnlen(name, kDayNameBytes - 1) >= 4 && in_end - in >= 4 && std::memcmp(in, name, 4) == 0) {
                in += 4;
                return w;
            }
        }
        for (int w = 1; w <= 7; ++w) {
            const char* s = locale->jpn_day_short(w);
            if (strnlen(s, 2) == 2 && in_end - in >= 2 && std::memcmp(in, s, 2) == 0) {
                in += 2;
                return w;
            }
        }
        return 0;
    }

    void month() {
        bool z0 = zero_suppress;
        // Copied and cleared first, so that no exit below can pass the flag on to the next field.
        zero_suppress = false;
        int32_t v;
        if (z0 && locale->language != Language::kJpn) {   // ZM: one M
            if (!up_to(2, &v))
                return;
            // Without an era name the month must be 1 to 12; after one, the value is stored
            // without a range test at this point.
            if (!era_read() && (v < 1 || v > 12))
                return fail(kParseBadMonth);
            set_month(v);
            // Only one M belongs to the Z; a further M starts a new token.
            ++p;
            return;
        }
        int letters = run_of('M');
        if (letters == 1 && p + 1 < p_end && p[1] == 'I') {
            if (minutes_set)
                return fail(kParseBadToken);
            if (!exactly(2, &v))
                return;
            if (v > 59)
                return fail(kParseBadMinutes);
            d->minutes = v;
            minutes_set = true;
            p += 2;
            return;
        }
        // What passes here with one M is ZM under Japanese, as the other languages have returned
        // above.
        if (letters == 1 && !z0)
            return fail(kParseBadToken);
        bool z;
        // Outside Japanese a Z after MM is not counted: in MMZD it stays in the picture and
        // applies to the D.
        int n = letters == 2 && locale->language != Language::kJpn ? 2 : name_run('M', &z);
        if (locale->language == Language::kJpn) {
            // Under Japanese a run of M of whatever length, MM included, goes through the name
            // tables; its length only tells how far p moves.
            int m = jpn_month();
            if (!m)
                return fail(kParseBadMonth);
            set_month(m);
            p += z0 ? 1 : n;
            return;
        }
        if (n == 2) {
            if (!up_to(2, &v))
                return;
            if (!era_read() && (v < 1 || v > 12))
                return fail(kParseBadMonth);
            set_month(v);
        } else if (n <= 20) {
            if (locale->language != Language::kEnu)
                return fail(kParseBadToken);
            // MMM takes exactly a three-letter abbreviation; longer runs, or MMM with a trailing
            // Z, search the full names.
            int m = n == 3 ? abbreviation(reinterpret_cast<const char*>(locale->block) + kMonthAbbrevUpper, 12)
                           : enu_name(reinterpret_cast<const char*>(locale->block) + kMonthNamesUpper,
                                      kMonthNameBytes, 12);
            // A result already set means too little input, and that code must not be replaced by
            // kParseBadMonth.
            if (result)
                return;
            if (!m)
                return fail(kParseBadMonth);
            set_month(m);
        } else {
            return fail(kParseBadToken);
        }
        p += n;
    }

    void day() {
        bool z = zero_suppress;
        zero_suppress = false;
        // With Z one D is taken without counting the run, so ZDD leaves its second D to be read as
        // a new token.
        int n = z ? 1 : run_of('D');
        int32_t v;
        if (n == 2 || z) {
            if (day_set)
                return fail(kParseBadToken);
            if (!up_to(2, &v))
                return;
            if (!era_read() && v > 31)
                return fail(kParseBadDay);
            d->day = v;
        } else if (n == 3) {
            if (day_set)
                return fail(kParseBadToken);
            if (!up_to(3, &v))
                return;
            if (v < 1 || v > 366)
                return fail(kParseBadDay);
            // A day of the year stands for month and day together, so month_seen is set as well
            // and YYYY/DDD counts as a complete date.
            d->day_of_year = v;
            month_seen = true;
        } else {
            return fail(kParseBadToken);
        }
        day_set = true;
        day_seen = true;
        p += n;
    }

    // HH and ZH both take one or two digits on the 24-hour clock; ampm may change the stored hour
    // afterwards.
    void hours() {
        bool z = zero_suppress;
        zero_suppress = false;
        int n = z ? 1 : run_of('H');
        if (n != 2 && !z)
            return fail(kParseBadToken);
        if (hours_set)
            return fail(kParseBadToken);
        int32_t v;
        if (!up_to(2, &v))
            return;
        if (v > 23)
            return fail(kParseBadHours);
        d->hours = v;
        hours_set = true;
        p += n;
    }

    void seconds() {
        if (run_of('S') != 2 || seconds_set)
            return fail(kParseBadToken);
        int32_t v;
        if (!exactly(2, &v))
            return;
        if (v > 59)
            return fail(kParseBadSeconds);
        d->seconds = v;
        seconds_set = true;
        p += 2;
    }

    void milliseconds() {
        int n = run_of('9');
        if (n > 3)
            return fail(kParseBadToken);
        int32_t v;
        if (!exactly(n, &v))
            return;
        // The digits are a decimal fraction of a second: 9 with input 5 gives 500, 99 with 25
        // gives 250, 999 with 007 gives 7.
        d->milliseconds = v * (n == 1 ? 100 : n == 2 ? 10 : 1);
        p += n;
    }

    void ampm() {
        int width;
        if (p_end - p >= 4 && std::memcmp(p, "A.P.", 4) == 0)
            width = 4;
        else if (p_end - p >= 2 && std::memcmp(p, "AP", 2) == 0)
            width = 2;
        else
            return fail(kParseBadToken);
        bool pm, dotted;
        // The input may be dotted or plain whichever form the picture has, and the last dot is
        // optional: A.M and A.M. both match.
        if (in_end - in >= 3 && (in[0] == 'A' || in[0] == 'P') && in[1] == '.' && in[2] == 'M') {
            pm = in[0] == 'P';
            dotted = true;
            in += 3;
            if (in < in_end && *in == '.')
                ++in;
        } else if (in_end - in >= 2 && (in[0] == 'A' || in[0] == 'P') && in[1] == 'M') {
            pm = in[0] == 'P';
            dotted = false;
            in += 2;
        } else {
            return fail(kParseShort);
        }
        // Works on the hour already stored, so HH has to come before AP; an HH read later would
        // overwrite the converted value. 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        int32_t h = d->hours;
        // Plain AM also accepts hour 0; the other forms need 1 to 12.
        int32_t low = (!pm && !dotted) ? 0 : 1;
        if (h < low || h > 12)
            return fail(kParseBadHours);
        if (!pm && h == 12)
            d->hours = 0;
        else if (pm && h < 12)
            d->hours = h + 12;
        d->afternoon = pm ? 1 : 0;
        p += width;
    }

    void roman() {
        int n = run_of('R');
        // RRRR and RRRZ are the two accepted forms, both four characters wide, hence the fixed
        // step of p at the end.
        if (!(n == 4 || (n == 3 && p + 3 < p_end && p[3] == 'Z')))
            return fail(kParseBadToken);
        // The whole run of I, V and X is taken before the look-up, so VII is not read as V, and
        // XIII fails instead of matching XII.
        const char* s = in;
        while (in < in_end && (*in == 'I' || *in == 'V' || *in == 'X'))
            ++in;
        int len = int(in - s);
        if (len == 0)
            return fail(kParseShort);
        static const char* const numerals[12] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
        int m = 0;
        for (int i = 0; i < 12; ++i)
            if (int(std::strlen(numerals[i])) == len && std::memcmp(numerals[i], s, size_t(len)) == 0)
                m = i + 1;
        if (!m)
            return fail(kParseBadMonth);
        set_month(m);
        p += 4;
    }

    void weekday() {
        bool z;
        int letters = run_of('W');
        int n = name_run('W', &z);
        int w = 0;
        if (locale->language == Language::kJpn) {
            w = jpn_day();
        } else {
            // Weekday names by letter need at least WWW and the ENU tables; the Japanese branch
            // above has no minimum run.
            if (letters <= 2 || locale->language != Language::kEnu)
                return fail(kParseBadDay);
            if (n > 20)
                return fail(kParseBadToken);
            w = n == 3 ? abbreviation(reinterpret_cast<const char*>(locale->block) + kDayAbbrevUpper, 7)
                       : enu_name(reinterpret_cast<const char*>(locale->block) + kDayNamesUpper, kDayNameBytes, 7);
            if (result)
                return;
        }
        if (!w)
            return fail(kParseBadDay);
        // The weekday is only stored: it does not count towards a complete date.
        d->weekday = w;
        p += n;
    }

    // The era name: its first width characters, normalised as the input is (upper case, a run
    // of blanks as one '/', none at the end), must begin the input, which then advances over them.
    bool match_era(const char* name, int width) {
        char normal[kEra2LongBytes + 1];
        int n = 0;
        bool in_blanks = false;
        for (int i = 0; i < width && name[i]; ++i) {
            if (name[i] == ' ') {
                if (!in_blanks)
                    normal[n++] = '/';
                in_blanks = true;
                continue;
            }
            in_blanks = false;
            normal[n++] = upper(name[i]);
        }
        if (n > 0 && normal[n - 1] == '/')
            --n;
        // A name that is empty or all blanks normalises to n = 0 and has to be refused, since a
        // comparison of zero bytes would succeed.
        if (n == 0 || in_end - in < n || std::memcmp(in, normal, size_t(n)) != 0)
            return false;
        in += n;
        return true;
    }

    void era() {
        // A < that does not open a J or C group is passed over without consuming input.
        if (p + 1 >= p_end || (p[1] != 'J' && p[1] != 'C')) {
            ++p;   // skipped like Z
            return;
        }
        char letter = p[1];
        int n = 0;
        while (p + 1 + n < p_end && p[1 + n] == letter)
            ++n;
        if (p + 1 + n >= p_end || p[1 + n] != '>')
            return fail(kParseBadToken);
        int table = letter == 'J' ? 1 : 2;
        // JJJJ selects the first era table; CCCC and CCCCCCCC select the short and long names of
        // the second.
        if ((table == 1 && n != 4) || (table == 2 && n != 4 && n != 8))
            return fail(kParseBadToken);
        // The era changes how YY is read and which ranges are tested, so it must come before the
        // date fields.
        if (year_set || month_set || day_set)
            return fail(kParseEraAfterDate);
        const EraTable* t = table == 1 ? locale->era1 : locale->era2;
        int found = 0;
        // A null table yields no match and ends as kParseNoEraName. The first matching entry wins
        // and is stored counted from 1.
        for (int i = 0; t && i < t->count && !found; ++i) {
            const char* name = table == 1 ? era1_name(t, i) : n == 4 ? era2_short_name(t, i) : era2_long_name(t, i);
            if (match_era(name, n))
                found = i + 1;
        }
        if (!found)
            return fail(kParseNoEraName);
        d->era_form = table;
        if (table == 1)
            d->era1_index = found;
        else
            d->era2_index = found;
        // The letters plus both brackets: 6 for <JJJJ>.
        p += n + 2;
    }

    void literal() {
        // A separator cannot be the first thing matched against the input.
        if (in == in_start)
            return fail(kParseBadToken);
        if (in >= in_end)
            return fail(kParseShort);
        // The input character is not compared with the picture's, so 1999-05-31 is accepted under
        // YYYY/MM/DD.
        ++in;
        ++p;
    }

    // A pass of the loop either moves p or sets result, which guarantees an end. Input left over
    // when the picture is used up is not looked at.
    void run() {
        while (p < p_end && result == kParseOk) {
            switch (*p) {
            case 'Y': year(); break;
            case 'M': month(); break;
            case 'D': day(); break;
            case 'H': hours(); break;
            case 'S': seconds(); break;
            case '9': milliseconds(); break;
            case 'A': ampm(); break;
            case 'R': roman(); break;
            case 'W': weekday(); break;
            case '<': era(); break;
            case 'Z': zero_suppress = true; ++p; break;
            default: literal(); break;
            }
            // Picture left with no input is a failure: 1999/05 under YYYY/MM/DD stops here before
            // the second slash.
            if (result == kParseOk && p < p_end && in >= in_end)
                result = kParseShort;
        }
        if (result == kParseOk && !(year_seen && month_seen && day_seen))
            result = kParseIncomplete;
    }
};

}  // namespace

// Only a long text has storage of its own. Since text may point at this object's own short_copy, a
// NormalText must not be copied bytewise.
NormalText::~NormalText() {
    if (text != short_copy)
        zar2dt_free_storage(text);
}

// Used for picture and input alike, so that their separators line up: "12 mar  1999 " becomes
// 12/MAR/1999. The output is at most as long as the text, so length + 1 bytes hold it with its
// NUL.
bool zar2dt_normalise_picture(const char* text, const char* end, NormalText* out, ConditionToken* feedback) {
    const size_t length = size_t(end - text);
    char* o = out->short_copy;
    if (length > NormalText::kShortTextBytes) {
        o = static_cast<char*>(zar2dt_get_storage(int32_t(length) + 1, feedback));
        if (!o)
            return false;
    }
    out->text = o;
    bool in_blanks = false;
    for (const char* s = text; s < end; ++s) {
        if (*s == ' ') {
            if (!in_blanks)
                *o++ = '/';
            in_blanks = true;
            continue;
        }
        in_blanks = false;
        *o++ = upper(*s);
    }
    // Removes one slash, whether it came from trailing blanks or stood in the text; a text of
    // blanks alone becomes empty.
    if (o > out->text && o[-1] == '/')
        --o;
    *o = 0;
    out->end = o;
    return true;
}

void zar2dt_parse(const char* input, const char* picture, DateParts* d, int* result, const Locale* locale,
                  const char* picture_end, const char* input_end, ConditionToken* feedback, int timestamp) {
    // An empty picture takes the locale's default: the part before the first '*' for dates, the
    // part after it for timestamps. Without a '*' a timestamp gets an empty picture, which run
    // reports as kParseIncomplete.
    if (picture == picture_end) {
        const char* defaults = locale->default_pictures();
        const char* star = std::strchr(defaults, '*');
        if (timestamp) {
            picture = star ? star + 1 : defaults + std::strlen(defaults);
            picture_end = picture + std::strlen(picture);
        } else {
            picture = defaults;
            picture_end = star ? star : defaults + std::strlen(defaults);
        }
    }
    // The parser keeps pointers into both texts, so they must outlive it.
    NormalText pn, in;
    if (!zar2dt_normalise_picture(picture, picture_end, &pn, feedback) ||
        !zar2dt_normalise_picture(input, input_end, &in, feedback)) {
        *result = kParseStorage;
        return;
    }
    // The values follow the order of Parser's first seven fields; reordering those fields breaks
    // this line.
    Parser parser{in.text, in.text, in.end, pn.text, pn.end, d, locale};
    parser.run();
    *result = parser.result;
}
