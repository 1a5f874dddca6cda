// Pictures in both directions: ZARDATE and ZARDATM over the token vocabulary, ZARDAYS and
// ZARSECS reading them back, the 23 patterns of the PL/I built-ins, the caller's string kinds
// (host kinds against Python's cp037) and the national languages.
#include <sstream>

#include "datetime_support.h"

namespace {

using namespace dttest;

// Lilian days count from here, so this is the smallest day the services accept; day 0 appears
// below as an error case.
const int32_t kDay1 = 1;                     // Friday 15 October 1582
// lilian() runs here during static initialization, before SetUp has chosen a language, a sink or a
// clock. In the fixture's eras the date is Reiwa 8 (2026 - 2019 + 1) and year 78 of the TAIWAN
// era.
const int32_t kReiwa8 = lilian(2026, 6, 15); // Monday

// English names and numbers over the token vocabulary. A run longer than its token keeps the extra
// letter as text in front: DDDD gives D288, since 15 October is day 288 of 1582. A closing Z drops
// trailing blanks from a name or leading zeros from a number. Era changes are pinned on both
// sides: 7 January 1989 is Show 64, the next day Heis 01. The last two rows lie just outside the
// range, because 3074324 is 31 December 9999.
TEST_F(DateTest, DateTokens) {
    // A message of 0 means success. Rows that expect a message carry an empty text.
    struct Case {
        int32_t day;
        const char* picture;
        const char* text;
        int message;
    } cases[] = {
        {kDay1, "YYYY-MM-DD", "1582-10-15", 0},
        {kDay1, "ZM/ZD/YY", "10/15/82", 0},
        {kDay1, "DDD", "288", 0},
        {kDay1, "Y", "2", 0},
        {kDay1, "YYY", "000", 0},
        {kDay1, "YYYYY", "Y1582", 0},
        {kDay1, "DDDD", "D288", 0},
        {kDay1, "RRRR", "X   ", 0},
        {kDay1, "RRRZ", "X", 0},
        {kDay1, "MMM Mmm mMM mmm", "OCT Oct OCT Oct", 0},
        {kDay1, "MMMM", "OCTO", 0},
        {kDay1, "MMMMMMMMMM|", "OCTOBER   |", 0},
        {kDay1, "MmmmmmmmmZ|", "October|", 0},
        {kDay1, "WWW Www", "FRI Fri", 0},
        {kDay1, "WWWWWWWWWZ|", "FRIDAY|", 0},
        {kDay1, "Wwwwwwwwwz|", "Friday|", 0},
        {kDay1, "WWWWWWWWWW|", "FRIDAY    |", 0},
        {kDay1, "W WW", "W WW", 0},
        {kDay1, "HH:MI:SS.999 ZH", "00:00:00.000 0", 0},
        {kDay1, "Z <X> ZX", "Z <X> ZX", 0},
        {kDay1, "", "15821015", 0},          // the default date picture of the fixture
        {kDay1, " ", "15821015", 0},
        {kDay1, "9999", "", 2518},
        {kDay1, "MMMMMMMMMMMMMMMMMMMMM", "", 2518},
        {kDay1, "WWWWWWWWWWW", "", 2518},
        {kDay1, "ZYY", "", 2518},
        {kDay1, "<JJJJ>", "", 2512},          // before the first era
        {kDay1, "<JJJ>", "", 2518},
        {kDay1, "<JJJJ> <CCCC>", "", 2520},
        {lilian(2024, 4, 9), "RRRR|RRRZ", "IV  |IV", 0},
        {lilian(2024, 9, 9), "RRRZ", "IX", 0},
        {lilian(2024, 12, 9), "RRRZ", "XII", 0},
        {lilian(2024, 5, 9), "RRRZ", "V", 0},
        {lilian(2024, 3, 3), "Mmm Www MMMMMMMMMZ Wwwwwwwwwz", "Mar Sun MARCH Sunday", 0},
        {kReiwa8, "<JJJJ> YY.MM.DD", "Reiw 08.06.15", 0},
        {kReiwa8, "<JJJJ>ZYY YYY", "Reiw8 008", 0},
        {lilian(1989, 1, 7), "<JJJJ> YY", "Show 64", 0},
        {lilian(1989, 1, 8), "<JJJJ> YY", "Heis 01", 0},
        {kReiwa8, "<CCCC> YY|<CCCCCCCC>", "TAIW 78|TAIWAN E", 0},
        {lilian(1930, 1, 1), "<CCCCCCCC> ZYY", "REPUBLIC 19", 0},
        {kReiwa8, "<CCCC> <CCCCC>", "", 2518},
        {0, "YYYY", "", 2512},
        {3074325, "YYYY", "", 2512},
    };
    for (const Case& c : cases) {
        Outcome o = date_text(c.day, c.picture);
        EXPECT_EQ(o.message, c.message) << c.picture;
        // varying("", 40) starts with a zero length prefix and filler bytes behind it, so a
        // service that fails without touching the result reads back as empty. Message 2526 is
        // exempt because it comes with a cut text that is delivered.
        if (c.message && c.message != 2526)
            EXPECT_EQ(o.text, "") << c.picture;   // the old prefix: nothing stored
        else
            EXPECT_EQ(o.text, c.text) << c.picture;
    }
}

// Truncation is the one failure that still delivers text. The ten characters of 1582-10-15 lose
// their last two in a field of 8, with message 2526 from the date service and 2527 from the
// timestamp service.
TEST_F(DateTest, ResultsAreCutToTheField) {
    // A field of 8: the text is cut, delivered and reported with severity 2.
    Outcome o = date_text(kDay1, fixed("YYYY-MM-DD"), varying("", 8));
    EXPECT_EQ(o.text, "1582-10-");
    EXPECT_EQ(o.message, 2526);
    o = datm_text(86400.0, fixed("YYYY-MM-DD"), fixed("", 8));
    EXPECT_EQ(o.text, "1582-10-");
    EXPECT_EQ(o.message, 2527);
    // AM/PM needs room for the whole token.
    o = datm_text(86400.0, fixed("HH A.P."), fixed("", 5));
    EXPECT_EQ(o.message, 2527);
    // A fixed field shorter than its text: the rest is blank, the terminator too.
    o = date_text(kDay1, fixed("DDD"), fixed("", 6));
    EXPECT_EQ(o.text, "288   ");
    EXPECT_EQ(o.message, 0);
    // On any other failure a fixed field is all blanks.
    o = date_text(kDay1, fixed("9999"), fixed("xxxxxx", 6));
    EXPECT_EQ(o.text, "      ");
    EXPECT_EQ(o.message, 2518);
}

// A timestamp is the Lilian day times 86400 plus the second of the day, so 86400.0 is midnight of
// day 1, and 86399.0 is refused as part of day 0. The upper bound 265621680000.0 is 3074325 *
// 86400, the first second after the last day. The value is rounded to milliseconds before it is
// split: 59.9996 carries into midnight of 16 June, while 59.999 stays. Shorter fractions are then
// cut, not rounded, so 0.789 shows as 7 and 78.
TEST_F(DateTest, TimestampTokens) {
    const double base = double(kReiwa8) * 86400.0;
    struct Case {
        double s;
        const char* picture;
        const char* text;
        int message;
    } cases[] = {
        {86400.5, "HH:MI:SS.999 AP", "12:00:00.500 AM", 0},
        {base + 12 * 3600 + 30 * 60, "HH:MI AP", "12:30 PM", 0},
        {base + 15 * 3600, "At HH:MI ap", "At 03:00 pm", 0},    // the literal A does not hide the token
        {base + 15 * 3600 + 7, "ZH:MI:SS a.p.", "3:00:07 p.m.", 0},
        {base + 9 * 3600 + 0.789, "HH.9|HH.99|HH.999", "09.7|09.78|09.789", 0},
        {base + 23 * 3600 + 59 * 60 + 59.999, "YYYY-MM-DD HH:MI:SS.999", "2026-06-15 23:59:59.999", 0},
        {base + 23 * 3600 + 59 * 60 + 59.9996, "YYYY-MM-DD HH:MI:SS.999", "2026-06-16 00:00:00.000", 0},
        {base + 3600, "", "2606150100", 0},                     // the default timestamp picture
        {base, "<JJJJ>YY HH", "Reiw08 00", 0},
        {86400.0, "<JJJJ>", "", 2506},
        {86400.0, "9999", "", 2518},
        {86399.0, "YYYY", "", 2505},
        {265621680000.0, "YYYY", "", 2505},
    };
    for (const Case& c : cases) {
        Outcome o = datm_text(c.s, c.picture);
        EXPECT_EQ(o.message, c.message) << c.picture;
        // The text is compared on failures too; it must then be empty.
        EXPECT_EQ(o.text, c.text) << c.picture;
    }
}

// Numbers and English names against Python's strftime over days of the whole range.
TEST_F(DateTest, NumbersAndNamesAgreeWithPython) {
    std::ostringstream days;
    // The step is no multiple of 7, so the weekday moves on by four with each sample. It gives 308
    // days, and the last day of the range is added by hand below.
    for (int32_t d = 1; d <= kLilianLast; d += 10007)
        days << d << ",";
    days << kLilianLast;
    // Python's ordinal for Lilian day 1 is 577736, hence the offset. The names come out in English
    // because Python does not take the time locale from the environment on its own. The format
    // must match the picture used below field by field, since whole lines are compared.
    std::string expected = run(
        "python3 -c \"import datetime\n"
        "R=['I','II','III','IV','V','VI','VII','VIII','IX','X','XI','XII']\n"
        "for L in [" + days.str() + "]:\n"
        "  d=datetime.date.fromordinal(L+577735)\n"
        "  b=d.strftime('%b'); B=d.strftime('%B'); a=d.strftime('%a'); A=d.strftime('%A')\n"
        "  print('%04d-%02d-%02d %03d %d/%d %d %02d %s %s %s %s %s %s %s %s %s' % (d.year,d.month,d.day,"
        "d.timetuple().tm_yday,d.month,d.day,d.year%10,d.year%100,b.upper(),b,B.upper(),B,a.upper(),a,A.upper(),A,"
        "R[d.month-1]))\"");
    std::istringstream lines(expected);
    std::istringstream ds(days.str());
    std::string line, day;
    int n = 0;
    // Both streams advance together, one output line for each day number sent to Python; a change
    // that prints more or fewer lines per day would pair days with the wrong text.
    while (std::getline(lines, line) && std::getline(ds, day, ',')) {
        // The result needs far more than the default width of 40, or it would be cut and report
        // 2526.
        Outcome o = date_text(std::stoi(day), fixed("YYYY-MM-DD DDD ZM/ZD Y YY MMM Mmm MMMMMMMMMZ MmmmmmmmmZ WWW Www "
                                                   "WWWWWWWWWZ Wwwwwwwwwz RRRZ"),
                              varying("", 200));
        EXPECT_EQ(o.message, 0);
        EXPECT_EQ(o.text, line) << "day " << day;
        ++n;
    }
    // run() answers an empty string when Python cannot be started, and the loop would then check
    // nothing. The floor of 300, just under the 309 days sent, turns that into a failure.
    EXPECT_GT(n, 300);
    // Times of day against Python, on the 12- and 24-hour clocks.
    std::string times = run(
        "python3 -c \"import datetime\n"
        "for k in range(0, 86400000, 7654321):\n"
        "  t=(datetime.datetime(2000,1,1)+datetime.timedelta(milliseconds=k)).time()\n"
        "  print(k, t.strftime('%H:%M:%S'), '%03d' % (t.microsecond//1000), t.strftime('%I:%M %p'), t.hour % 12 or 12)\"");
    std::istringstream tl(times);
    while (std::getline(tl, line)) {
        std::istringstream f(line);
        long k;
        std::string hms, ms, hm, ap, zh;
        // Extraction splits at blanks, so the '%I:%M %p' column arrives as two fields, hm and ap.
        f >> k >> hms >> ms >> hm >> ap >> zh;
        double s = double(kReiwa8) * 86400.0 + k / 1000.0;
        EXPECT_EQ(datm_text(s, "HH:MI:SS.999").text, hms + "." + ms) << k;
        // The AP token puts the whole picture on the 12-hour clock, including the ZH after it. The
        // picture above has no such token and stays on 24 hours.
        EXPECT_EQ(datm_text(s, "HH:MI AP|ZH").text, hm + " " + ap + "|" + zh) << k;
    }
}

// Reading is looser than writing: separators need not match the picture, names ignore case and
// runs of blanks are passed over. Values are still checked strictly: 31 April gives 2508, month 13
// gives 2517, and a weekday that is no name gives 2508. A picture without enough fields for a date
// gives 2507, and 14 October 1582, the day before the first, gives 2513. Era years count from the
// start of the era, so Reiw 08 is 2019 + 7 = 2026.
TEST_F(DateTest, DatesReadBack) {
    struct Case {
        const char* text;
        const char* picture;
        int32_t day;
        int message;
    } cases[] = {
        {"15 OCT 1582", "DD MMM YYYY", 1, 0},
        {"1582288", "YYYYDDD", 1, 0},
        {"14.10.1582", "DD.MM.YYYY", 0, 2513},
        {"31/04/2024", "DD/MM/YYYY", 0, 2508},
        {"2024", "YYYY", 0, 2507},
        {"2024/13/01", "YYYY/MM/DD", 0, 2517},
        {"2024-01-05", "YYYY/MM/DD", lilian(2024, 1, 5), 0},
        {"2024-01-05 10:6x", "YYYY-MM-DD HH:MI", 0, 2520},
        {"x2024", "/YYYY", 0, 2518},
        {"2024-01", "YYYY-MM-DD", 0, 2520},
        {"march 5,   2024", "MMMMMMMMM ZD, YYYY", lilian(2024, 3, 5), 0},
        {"SEPTEMBER 30 2024", "MMMMMMMMM DD YYYY", lilian(2024, 9, 30), 0},
        {"Smarch 30 2024", "MMMMMMMMM DD YYYY", 0, 2517},
        {"SEP 30 2024", "MMM DD YYYY", lilian(2024, 9, 30), 0},
        {"EPT 30 2024", "MMM DD YYYY", 0, 2517},
        {"X 1582 15", "RRRR YYYY DD", 1, 0},
        {"IIII 1582 15", "RRRR YYYY DD", 0, 2517},
        {"- 1582 15", "RRRR YYYY DD", 0, 2520},
        {"FRI 15 OCT 1582", "WWW DD MMM YYYY", 1, 0},
        {"FRIDAY 15 OCT 1582", "WWWWWWWWWZ DD MMM YYYY", 1, 0},
        {"XYZ 15 OCT 1582", "WWW DD MMM YYYY", 0, 2508},
        {"Reiw 08.06.15", "<JJJJ> YY.MM.DD", kReiwa8, 0},
        {"REIWA 8.06.15", "<JJJJ>A ZYY.MM.DD", 0, 2518},
        {"Heis 31.05.01", "<JJJJ> YY.MM.DD", 0, 2508},     // Heisei ended on 30 April 2019
        {"Heis 32.01.01", "<JJJJ> YY.MM.DD", 0, 2521},
        {"Xyzw 01.01.01", "<JJJJ> YY.MM.DD", 0, 2509},
        {"TAIW 78 06 15", "<CCCC> YY MM DD", kReiwa8, 0},
        {"TAIWAN E 78 06 15", "<CCCCCCCC> YY MM DD", kReiwa8, 0},
        // An era after a date field is a failure, not a success with day 0.
        {"2024 Reiw", "YYYY <JJJJ>", 0, 2521},
        // So are time fields out of range in a date.
        {"2024-01-05 25", "YYYY-MM-DD HH", 0, 2510},
        {"2024-01-05 10:61", "YYYY-MM-DD HH:MI", 0, 2516},
        {"2024-01-05 10:00:61", "YYYY-MM-DD HH:MI:SS", 0, 2519},
        {"24 24", "YY YY", 0, 2518},
        {"2024 05 AX", "YYYY DD AX", 0, 2518},
        {"2024-01-05", "<JJJJ> <CCCC>", 0, 2520},
        {"15821015", "", 1, 0},                               // the default date picture
    };
    for (const Case& c : cases) {
        DayOutcome o = days_of(c.text, c.picture);
        EXPECT_EQ(o.message, c.message) << c.text << " / " << c.picture;
        // days_of starts the day at -1, so the 0 expected on failures shows that the service
        // cleared its output.
        EXPECT_EQ(o.day, c.day) << c.text << " / " << c.picture;
    }
}

// On the 12-hour clock 12:30 PM is 12.5 hours after midnight and 12:30 AM half an hour; 07:15 P.M.
// becomes 19:15, and 13:00 PM is refused. The fraction must have as many digits as the picture
// asks for, so .9 against .99 gives 2525. The same bad minutes, 6x, give 2520 from ZARDAYS but
// 2525 here.
TEST_F(DateTest, TimestampsReadBack) {
    const double day5 = double(lilian(2024, 1, 5)) * 86400.0;
    struct Case {
        const char* text;
        const char* picture;
        double seconds;
        int message;
    } cases[] = {
        {"2024-01-05 12:30 PM", "YYYY-MM-DD HH:MI AP", day5 + 12 * 3600 + 30 * 60, 0},
        {"2024-01-05 12:30 AM", "YYYY-MM-DD HH:MI AP", day5 + 30 * 60, 0},
        {"2024-01-05 07:15 P.M.", "YYYY-MM-DD HH:MI A.P.", day5 + 19 * 3600 + 15 * 60, 0},
        {"2024-01-05 07:15 a.m", "YYYY-MM-DD HH:MI A.P.", day5 + 7 * 3600 + 15 * 60, 0},
        {"2024-01-05 00:30 AM", "YYYY-MM-DD HH:MI AP", day5 + 30 * 60, 0},
        {"2024-01-05 00:30 A.M.", "YYYY-MM-DD HH:MI AP", 0, 2510},
        {"2024-01-05 13:00 PM", "YYYY-MM-DD HH:MI AP", 0, 2510},
        {"2024-01-05 10:00 XM", "YYYY-MM-DD HH:MI AP", 0, 2525},
        {"2024-01-05 10:6x", "YYYY-MM-DD HH:MI", 0, 2525},
        {"2024-01-05 10:07:08.9", "YYYY-MM-DD HH:MI:SS.9", day5 + 10 * 3600 + 7 * 60 + 8.9, 0},
        {"2024-01-05 10:07:08.98", "YYYY-MM-DD HH:MI:SS.99", day5 + 10 * 3600 + 7 * 60 + 8.98, 0},
        {"2024-01-05 10:07:08.987", "YYYY-MM-DD HH:MI:SS.999", day5 + 10 * 3600 + 7 * 60 + 8.987, 0},
        {"2024-01-05 10:07:08.9", "YYYY-MM-DD HH:MI:SS.99", 0, 2525},
        {"2024-01-05 10:07:60", "YYYY-MM-DD HH:MI:SS", 0, 2519},
        {"2024-01-05 24:00", "YYYY-MM-DD HH:MI", 0, 2510},
        {"2401051007", "", day5 + 10 * 3600 + 7 * 60, 0},      // the default timestamp picture
    };
    for (const Case& c : cases) {
        SecOutcome o = secs_of(c.text, c.picture);
        EXPECT_EQ(o.message, c.message) << c.text << " / " << c.picture;
        // Fractions such as 8.987 have no exact binary form, so a few units in the last place are
        // allowed. A failure must store 0 over the -1 that secs_of starts with.
        EXPECT_DOUBLE_EQ(o.seconds, c.seconds) << c.text << " / " << c.picture;
    }
}

// The 23 patterns that the PL/I built-ins accept: what ZARDATE and ZARDATM write, ZARDAYS and
// ZARSECS read back to the same day and second, over the whole range (two-digit years within
// the century window).
TEST_F(DateTest, TheBuiltInPatternsRoundTrip) {
    const char* patterns[23] = {"YYYYMMDDHHMISS999", "YYYYMMDD", "YYMMDD", "DDMMYYYY", "DDMMYY", "MMDDYYYY",
                                "MMDDYY", "DDDYYYY", "YYYYDDD", "DDDYY", "YYDDD", "MmmDDYYYY", "MmmDDYY",
                                "DDMmmYYYY", "DDMmmYY", "YYYYMmmDD", "YYMmmDD", "MMMDDYYYY", "MMMDDYY",
                                "DDMMMYYYY", "DDMMMYY", "YYYYMMMDD", "YYMMMDD"};
    // SetUp sets a window of 80 years back and a clock in 2026, so two-digit years run from 1946
    // (46) to 2045 (45). A day outside these hundred years would read back in another century.
    // Changing either value in SetUp means changing these bounds.
    const int32_t lo = lilian(1946, 1, 1), hi = lilian(2045, 12, 31);
    int checked = 0;
    for (const char* pattern : patterns) {
        // Patterns without YYYY have a two-digit year and are kept to the window; the others run
        // over the whole Lilian range.
        bool two_digit = std::strstr(pattern, "YYYY") == nullptr;
        int32_t first = two_digit ? lo : kLilianFirst, last = two_digit ? hi : kLilianLast;
        // At most 400 days per pattern. For the whole range the step is 3074323 / 400 + 1 = 7686,
        // and the extra 1 keeps it from ever being 0.
        int32_t step = (last - first) / 400 + 1;
        for (int32_t day = first; day <= last; day += step) {
            Outcome o = date_text(day, fixed(pattern), fixed("", 20));
            ASSERT_EQ(o.message, 0) << pattern << " day " << day;
            // The field of 20 is wider than the longest pattern, 17 characters, so its blank
            // padding is cut off before the text is read back.
            std::string text = o.text.substr(0, o.text.find_last_not_of(' ') + 1);
            DayOutcome back = days_of(text, pattern);
            ASSERT_EQ(back.message, 0) << pattern << " " << text;
            ASSERT_EQ(back.day, day) << pattern << " " << text;
            // Derives a varied time of day from the day number. The second sample, day 7687, gets
            // 7687.687 seconds, which is 02:08:07.687.
            double s = double(day) * 86400.0 + (day % 86400) + (day % 1000) / 1000.0;
            // The other 22 patterns carry no time, so only midnight can come back unchanged.
            if (std::strcmp(pattern, "YYYYMMDDHHMISS999") != 0)
                s = double(day) * 86400.0;
            Outcome t = datm_text(s, fixed(pattern), fixed("", 20));
            ASSERT_EQ(t.message, 0) << pattern;
            SecOutcome sb = secs_of(t.text.substr(0, t.text.find_last_not_of(' ') + 1), pattern);
            ASSERT_EQ(sb.message, 0) << pattern << " " << t.text;
            // This comparison is exact: reading must rebuild the very same double, milliseconds
            // included.
            ASSERT_EQ(sb.seconds, s) << pattern << " " << t.text;
            ++checked;
        }
    }
    // Guards against loops that run too few days; each pattern contributes close to 400.
    EXPECT_GT(checked, 23 * 300);
}

// Host (EBCDIC) pictures, inputs and results, against Python's cp037 codec.
TEST_F(DateTest, HostStringsRoundTripThroughCp037) {
    // The text goes through the shell into a quoted Python literal, so it must hold no quotes,
    // backslashes or dollar signs. The bytes come back as hex, two digits each, because many of
    // them are not printable.
    auto encode = [](const std::string& s) {
        std::string hex = run("python3 -c \"import sys; sys.stdout.write('" + s + "'.encode('cp037').hex())\"");
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    };
    auto decode = [](const std::string& s) {
        std::string hex;
        char b[3];
        // The unsigned type matters: a negative char would be widened to ffffff.. and the
        // two-digit buffer would cut it to the wrong digits.
        for (unsigned char c : s) {
            std::snprintf(b, sizeof b, "%02x", c);
            hex += b;
        }
        return run("python3 -c \"import sys; sys.stdout.write(bytes.fromhex('" + hex + "').decode('cp037'))\"");
    };
    const std::string picture = "Www, DD Mmm YYYY (DDD) <JJJJ> ZYY";
    const std::string native = date_text(kReiwa8, picture, 60).text;
    // Pins the native text first, since the host results below are compared with it. 15 June is
    // day 166, 151 days up to the end of May plus 15.
    ASSERT_EQ(native, "Mon, 15 Jun 2026 (166) Reiw 8");
    std::string host_picture = encode(picture);
    // Host fixed picture into a host VARYING result.
    Outcome o = date_text(kReiwa8, fixed(host_picture, 0, kStrHost), varying("", 60, kStrHost));
    EXPECT_EQ(o.message, 0);
    EXPECT_EQ(decode(o.text), native);
    // Host VARYING picture with a byte-reversed prefix into a host fixed result (host blanks).
    o = date_text(kReiwa8, varying(host_picture, 60, kStrHost | kStrPrefixBigEndian), fixed("", 34, kStrHost));
    // The text has 29 characters, which leaves five blanks in the field of 34. fixed() fills the
    // storage with ASCII blanks, so the service must have stored host blanks for these to decode.
    EXPECT_EQ(decode(o.text), native + "     ");
    // Host NUL-ended result, and the blank field of a failure in host blanks.
    o = date_text(kReiwa8, fixed(host_picture, 0, kStrHost), nul_ended("", 60, kStrHost));
    EXPECT_EQ(decode(o.text), native);
    o = date_text(kReiwa8, fixed(encode("9999"), 0, kStrHost), fixed("", 4, kStrHost));
    // 0x40 is the EBCDIC blank; an untouched field would still hold 0x20.
    EXPECT_EQ(o.text, "\x40\x40\x40\x40");
    // Host input and picture read back.
    const std::string readable = "Www, DD Mmm YYYY";
    std::string text = date_text(kReiwa8, readable, 60).text;
    // Text and picture arrive in different kinds, host fixed and host NUL-ended, and each is
    // converted by its own descriptor.
    DayOutcome d = days_of(fixed(encode(text), 0, kStrHost), nul_ended(encode(readable), 60, kStrHost));
    EXPECT_EQ(d.message, 0);
    EXPECT_EQ(d.day, kReiwa8);
    d = days_of(varying(encode("15 OCT 1582"), 20, kStrHost), varying(encode("DD MMM YYYY"), 20, kStrHost));
    EXPECT_EQ(d.day, 1);
    // A host text longer than the work area is refused.
    d = days_of(fixed(std::string(300, '\xF1'), 0, kStrHost), fixed(encode("YYYY")));
    EXPECT_EQ(d.message, 501);
}

// The prefix order belongs to each string's descriptor, so the picture, the input and the result
// can each have their own.
TEST_F(DateTest, PrefixedKindsKeepTheirByteOrder) {
    // A byte-reversed VARYING result gets its prefix in that order.
    Outcome o = date_text(kDay1, fixed("YYYY-MM-DD"), varying("", 300, kStrPrefixBigEndian));
    EXPECT_EQ(o.text, "1582-10-15");
    // A byte-reversed VARYING picture is read with its own prefix (10 read natively is 2560).
    Arg pic = varying("YYYY-MM-DD", 10, kStrPrefixBigEndian);
    o = date_text(kDay1, pic, varying("", 40));
    EXPECT_EQ(o.text, "1582-10-15");
    DayOutcome d = days_of(varying("1582-10-15", 10, kStrPrefixBigEndian), pic);
    EXPECT_EQ(d.day, 1);
    // A NUL-ended result.
    o = date_text(kDay1, nul_ended("YYYY", 10), nul_ended("", 10));
    EXPECT_EQ(o.text, "1582");
    // A picture ends at its first NUL.
    o = date_text(kDay1, fixed(std::string("DDD\0YYYY", 8)), varying("", 40));
    EXPECT_EQ(o.text, "288");
    // A descriptor that is no character string.
    Arg bits = fixed("YYYY");
    // The bytes remain a valid picture and only the type changes, so message 501 can come from
    // nothing but the descriptor.
    bits.desc.type = kStrBit;
    o = date_text(kDay1, bits, varying("", 40));
    EXPECT_EQ(o.message, 501);
}

TEST_F(DateTest, WithoutDescriptorsInputsArePrefixedAndResultsAre80Characters) {
    Arg pic = varying("YYYY-MM-DD", 10);
    // One byte more than the 80 the service may fill; the x in the last one must survive.
    std::vector<char> result(81, 'x');
    int32_t day = kDay1;
    ConditionToken fc;
    // Called directly and not through marked(), so no descriptors are passed. The picture is then
    // taken with a length prefix in native order, and the result as 80 blank-padded bytes without
    // a prefix.
    under_thread_cw([&] { ZARDATE(&day, pic.data(), result.data(), &fc); });
    EXPECT_EQ(msg(fc), 0);
    EXPECT_EQ(std::string(result.data(), 80), "1582-10-15" + std::string(70, ' '));
    EXPECT_EQ(result[80], 'x');
    Arg text = varying("1582-10-15", 10);
    int32_t back = -1;
    under_thread_cw([&] { ZARDAYS(text.data(), pic.data(), &back, &fc); });
    EXPECT_EQ(msg(fc), 0);
    EXPECT_EQ(back, 1);
}

TEST_F(DateTest, FailuresWithoutFeedbackCodeAreSignalled) {
    Arg pic = varying("YYYY", 4);
    Arg text = varying("2024", 4);
    int32_t day = 7;
    // With no feedback code the failure travels through _ZAR2RESULT to the sink that SetUp
    // installed, record_signal, which appends it to signalled(). A year alone is too little for a
    // date, hence 2507.
    under_thread_cw([&] { ZARDAYS(text.data(), pic.data(), &day, nullptr); });
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(signalled()[0].value2, 2507);
    // The output is cleared from 7 to 0 even when the error is signalled.
    EXPECT_EQ(day, 0);
}

// Field widths count bytes, not characters. "3月" takes 1 + 3 = 4 bytes, so it fits MMMM but not
// MMM, which gives 2534. "火曜日" takes 9, so ten W leave one blank. A single W, plain text in
// English, is an error here.
TEST_F(DateTest, JapaneseNames) {
    // Replaces the ENU that SetUp chose; TearDown puts ENU back for the next test.
    use_fixture("JPN");
    const int32_t march5 = lilian(2024, 3, 5);   // a Tuesday
    struct Case {
        const char* picture;
        const char* text;
        int message;
    } cases[] = {
        {"YYYY MMMM DD WWWWWWWWWZ WWWWWWWWWW|", "2024 3月 05 火曜日 火曜日 |", 0},
        {"W", "", 2534},
        {"YYYY MMMMZ DD WWWWWWWWWZ", "2024 3月 05 火曜日", 0},
        {"ZM/ZD M", "3/5 M", 0},
        {"YYYY MMM", "", 2534},                  // "3月" is 4 bytes
        {"", "24.3月.05", 0},
        {"YY.MM.DD", "", 2534},
        {"<JJJJ>", "", 2512},
    };
    for (const Case& c : cases) {
        Outcome o = date_text(march5, c.picture, 60);
        EXPECT_EQ(o.message, c.message) << c.picture;
        EXPECT_EQ(o.text, c.text) << c.picture;
    }
    Outcome o = date_text(lilian(1900, 1, 1), "<JJJJ>YY", 60);
    // The cut at 4 bytes falls inside the second character, whose first byte is E6. The year is
    // 1900 - 1868 + 1 = 33. The literal is split before it because 3 is a hex digit and would
    // otherwise join the escape.
    EXPECT_EQ(o.text, "\xE6\x98\x8E\xE6" "33");   // the first 4 bytes of the name
    // Reading accepts what writing produces, including the era name cut inside a character. MMMM
    // also takes "10月", which is 5 bytes, while "13月" is no month name and gives 2517.
    struct Read {
        const char* text;
        const char* picture;
        int32_t day;
        int message;
    } reads[] = {
        {"2024 3月 05", "YYYY MMMM DD", march5, 0},
        {"2024 10月 05", "YYYY MMMM DD", lilian(2024, 10, 5), 0},
        {"2024 3月 05 火曜日", "YYYY MMMM DD WWWW", march5, 0},
        {"2024 13月 05", "YYYY MMMM DD", 0, 2517},
        {"\xE6\x98\x8E\xE6" "33.1月.01", "<JJJJ>YY.MMMM.DD", lilian(1900, 1, 1), 0},
        {"XXXX01.07.29", "<JJJJ>YY.MM.DD", 0, 2509},
        {"24.3月.05", "", march5, 0},
    };
    for (const Read& r : reads) {
        DayOutcome d = days_of(r.text, r.picture);
        EXPECT_EQ(d.message, r.message) << r.text;
        // Failures must leave 0 here, as in the English cases.
        EXPECT_EQ(d.day, r.day) << r.text;
    }
}

}  // namespace
