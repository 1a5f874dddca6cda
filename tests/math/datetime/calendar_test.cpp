// The Lilian calendar against Python's datetime over the whole valid range, the validation
// codes, ZARDYWK, and the Lilian-seconds services ZARISEC and ZARSECI.
#include <cmath>
#include <random>

#include "datetime_support.h"
#include "rt/x87.h"

namespace {

using namespace dttest;

// Builds a date in either of two forms: month and day with day_of_year 0, or month and day 0 with
// the day of the year given.
DateParts date_of(int32_t year, int32_t month, int32_t day, int32_t day_of_year = 0) {
    DateParts d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.day_of_year = day_of_year;
    return d;
}

#pragma pack(push, 1)
// One record as Python's struct format '<hBBHB' writes it: little-endian and without padding.
// Unpacked, the 2-byte alignment would make it 8 bytes, and each record after the first would be
// read from the wrong place.
struct Expected {
    int16_t year;
    uint8_t month, day;
    uint16_t day_of_year;
    uint8_t weekday;
};
#pragma pack(pop)
static_assert(sizeof(Expected) == 7);

// Every Lilian day 1 (15 October 1582) to 3,074,324 (31 December 9999): date and day of the year
// from the day, the day back from the date, and the weekday, as Python's proleptic Gregorian
// calendar has them (Lilian = toordinal - 577735; weekday 1 = Sunday).
TEST(DatetimeCalendar, EveryDayAgreesWithPython) {
    // Python writes one record per day to its binary standard output. isoweekday() counts Monday
    // as 1 and Sunday as 7, so % 7 + 1 turns Sunday into 1 and Friday, the weekday of Lilian day
    // 1, into 6.
    std::string data = run(
        "python3 -c \"import datetime,struct,sys\n"
        "o=bytearray(); p=struct.Struct('<hBBHB').pack\n"
        "for L in range(1,3074325):\n"
        "  d=datetime.date.fromordinal(L+577735); o+=p(d.year,d.month,d.day,d.timetuple().tm_yday,d.isoweekday()%7+1)\n"
        "sys.stdout.buffer.write(o)\"");
    // The loop indexes the records by day, so a Python run that failed or stopped early must end
    // the test here, before anything is read past the data.
    ASSERT_EQ(data.size(), size_t(kLilianLast) * sizeof(Expected));
    const auto* e = reinterpret_cast<const Expected*>(data.data());
    int failures = 0;
    // Stops after ten failures, since one wrong formula could otherwise report millions of days.
    for (int32_t L = kLilianFirst; L <= kLilianLast && failures < 10; ++L) {
        const Expected& x = e[L - 1];
        DateParts d{};
        zar2dt_lilian_to_ymd(L, &d);
        DateParts back{};
        back.year = x.year;
        back.month = x.month;
        back.day = x.day;
        // reserved starts at -1 because the weekday call is expected to store 0 in it.
        int32_t l2 = 0, reserved = -1, wd = 0;
        zar2dt_ymd_to_lilian(&back, &l2);
        zar2dt_weekday(L, &reserved, &wd);
        // Month and day stay 0 here, so the conversion has to work from the day of the year alone.
        DateParts by_doy{};
        by_doy.year = x.year;
        by_doy.day_of_year = x.day_of_year;
        int32_t l3 = 0;
        zar2dt_ymd_to_lilian(&by_doy, &l3);
        if (d.year != x.year || d.month != x.month || d.day != x.day || d.day_of_year != x.day_of_year ||
            l2 != L || l3 != L || wd != x.weekday || reserved != 0) {
            ADD_FAILURE() << "day " << L << ": " << d.year << "-" << d.month << "-" << d.day << " doy "
                          << d.day_of_year << " back " << l2 << "/" << l3 << " weekday " << wd << "; expected "
                          << x.year << "-" << int(x.month) << "-" << int(x.day) << " doy " << x.day_of_year
                          << " weekday " << int(x.weekday);
            ++failures;
        }
    }
}

TEST(DatetimeCalendar, OutsideTheRangeTheFormulasGoOnAsStated) {
    DateParts d{};
    zar2dt_lilian_to_ymd(0, &d);
    // Day 0 is the day before the calendar's first, 14 October 1582. It is day 287 of the year in
    // proleptic Gregorian counting: 273 days to the end of September, plus 14.
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.day_of_year}), std::vector<int>({1582, 10, 14, 287}));
    zar2dt_lilian_to_ymd(3074325, &d);
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}), std::vector<int>({10000, 1, 1}));
    // Days past the end of the month, day 0, month 13 and days of the year past the year's end
    // carry into the next or previous month (numbers from Python's toordinal() - 577735).
    struct Case {
        int y, m, d, doy;
        int32_t lilian;
    } cases[] = {
        {2023, 2, 29, 0, 160845}, {2024, 2, 30, 0, 161211}, {2024, 13, 1, 0, 161517}, {2024, 3, 0, 0, 161210},
        {2023, 3, 0, 0, 160844},  {1501, 1, 1, 0, -29871},  {1600, 2, 29, 0, 6347},   {1582, 10, 14, 0, 0},
        {1700, 2, 29, 0, 42872},  {10000, 1, 1, 0, 3074325}, {2023, 0, 0, 366, 161151}, {2024, 0, 0, 367, 161517},
        {1501, 0, 0, 1, -29871},  {1601, 1, 0, 0, 6653},
    };
    // For example, 30 February 2024 counts as 1 March, day 161211, and day 0 of March as 29
    // February, day 161210. Day 366 of 2023 is 1 January 2024, day 161151; month 13 of 2024 is 1
    // January 2025, 366 days later.
    for (const Case& c : cases) {
        DateParts p = date_of(c.y, c.m, c.d, c.doy);
        int32_t l = -1;
        zar2dt_ymd_to_lilian(&p, &l);
        EXPECT_EQ(l, c.lilian) << c.y << "-" << c.m << "-" << c.d << " doy " << c.doy;
    }
}

// Beyond the range Python knows, from 1 January 1501 to day 40,000,000 (year 111,099): each
// day's date is the calendar's next date after the day before's, and both ways back give the day.
TEST(DatetimeCalendar, BeyondTheRangeEachDayFollowsTheDayBefore) {
    // The test keeps its own calendar, with its own leap year rule and month lengths, so that it
    // does not lean on the functions it checks.
    auto leap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    auto month_length = [&](int y, int m) {
        static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return lengths[m - 1] + (m == 2 && leap(y));
    };
    // These four values always describe day L of the loop below; 1 January 1501 is day -29871, so
    // the two starting points must be changed together.
    int y = 1501, m = 1, day = 1, doy = 1;
    int failures = 0;
    for (int32_t L = -29871; L <= 40000000 && failures < 10; ++L) {
        DateParts d{};
        zar2dt_lilian_to_ymd(L, &d);
        DateParts by_date{};
        by_date.year = y;
        by_date.month = m;
        by_date.day = day;
        DateParts by_doy{};
        by_doy.year = y;
        by_doy.day_of_year = doy;
        int32_t l2 = 0, l3 = 0;
        zar2dt_ymd_to_lilian(&by_date, &l2);
        zar2dt_ymd_to_lilian(&by_doy, &l3);
        if (d.year != y || d.month != m || d.day != day || d.day_of_year != doy || l2 != L || l3 != L) {
            ADD_FAILURE() << "day " << L << ": " << d.year << "-" << d.month << "-" << d.day << " doy "
                          << d.day_of_year << " back " << l2 << "/" << l3 << "; expected " << y << "-" << m
                          << "-" << day << " doy " << doy;
            ++failures;
        }
        // Counted up before the carry into the next month or year, because a new year sets it back
        // to 1.
        ++doy;
        if (++day > month_length(y, m)) {
            day = 1;
            if (++m > 12) {
                m = 1;
                doy = 1;
                ++y;
            }
        }
    }
}

// The codes expected are 1 for a year outside 1582 to 9999, 8 for a bad month, 4 for a bad day or
// day of the year, and 16 for a date in 1582 before the calendar begins. That start is 15 October
// or day 288, so day 287 gives 16 and day 288 gives 0.
TEST(DatetimeCalendar, ValidationCodes) {
    struct Case {
        int y, m, d, doy, code;
    } cases[] = {
        {2000, 2, 29, 0, 0},  {1600, 2, 29, 0, 0},  {1900, 2, 29, 0, 4},   {1582, 10, 14, 0, 16},
        {1582, 1, 1, 0, 16},  {1581, 12, 31, 0, 1}, {10000, 1, 1, 0, 1},   {1582, 0, 0, 287, 16},
        {1582, 0, 0, 288, 0}, {2023, 0, 0, 366, 4}, {2024, 0, 0, 366, 0},  {2024, 13, 1, 0, 8},
        {2024, 0, 1, 0, 8},   {2024, 4, 31, 0, 4},  {2024, 4, 0, 0, 4},    {9999, 12, 31, 0, 0},
        {1582, 10, 15, 0, 0},
    };
    for (const Case& c : cases) {
        DateParts d = date_of(c.y, c.m, c.d, c.doy);
        int32_t code = -1;
        int ret = zar2dt_validate_date(&d, &code, nullptr, nullptr);
        EXPECT_EQ(code, c.code) << c.y << "-" << c.m << "-" << c.d << " doy " << c.doy;
        // The return value must be nonzero exactly when a code is reported.
        EXPECT_EQ(ret != 0, c.code != 0);
    }
    int32_t flag;
    DateParts d{};
    // Both are century years: 1900 is not divisible by 400 and so is no leap year, while 2000 is.
    d.year = 1900;
    zar2dt_is_leap_year(&flag, &d);
    EXPECT_EQ(flag, 0);
    d.year = 2000;
    zar2dt_is_leap_year(&flag, &d);
    EXPECT_EQ(flag, 1);
}

// An era table in memory, names left empty.
struct Eras {
    // The vector's bytes start as zeros, and the count and entries are then laid over them.
    // table() points into this storage, so the object must outlive each use of the pointer.
    std::vector<uint8_t> bytes;
    explicit Eras(std::vector<EraEntry> entries) : bytes(era1_table_bytes(int(entries.size())) + 16) {
        auto* t = reinterpret_cast<EraTable*>(bytes.data());
        t->count = int32_t(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            t->entry[i] = entries[i];
    }
    const EraTable* table() const { return reinterpret_cast<const EraTable*>(bytes.data()); }
};

TEST(DatetimeCalendar, EraLookupAndValidation) {
    // The last number of each entry is the highest era year accepted: in the first era year 64
    // passes and year 65 gives code 2.
    Eras eras({{1926, 12, 25, 64}, {1989, 1, 8, 31}, {2019, 5, 1, 100}});
    struct Lookup {
        int y, m, d, index, era_year;
    } lookups[] = {{1926, 12, 24, 0, 0}, {1926, 12, 25, 1, 1}, {1989, 1, 7, 1, 64},
                   {1989, 1, 8, 2, 1},   {2019, 4, 30, 2, 31}, {2019, 5, 1, 3, 1}, {2026, 6, 15, 3, 8}};
    // The index counts from 1, with 0 for a date before the first era. An era year is the year
    // minus the era's first year, plus 1: 7 January 1989 is year 64 of the first era (1989 - 1926
    // + 1), and the next day is year 1 of the second.
    for (const Lookup& c : lookups) {
        DateParts d{};
        d.year = c.y;
        d.month = c.m;
        d.day = c.d;
        zar2dt_find_era(&d, eras.table());
        EXPECT_EQ(d.era1_index, c.index) << c.y << "-" << c.m << "-" << c.d;
        if (c.index) {
            EXPECT_EQ(d.era1_year, c.era_year);
        }
    }
    struct Check {
        int index, era_year, m, d, code, year;
    } checks[] = {
        {0, 1, 1, 1, 26, 0},   {1, 65, 1, 1, 2, 0},   {1, 0, 1, 1, 2, 0},    {1, 1, 11, 30, 8, 1926},
        {1, 1, 12, 24, 4, 1926}, {1, 1, 12, 25, 0, 1926}, {1, 64, 1, 8, 4, 1989}, {1, 64, 1, 7, 0, 1989},
        {3, 8, 6, 15, 0, 2026},
    };
    // An era year becomes a calendar year and must lie within its era. Year 64 of the first era is
    // 1926 + 64 - 1 = 1989, where 7 January passes but 8 January gives code 4, since the second
    // era starts that day. In year 1, November gives code 8 and 24 December code 4, as both
    // precede the start. Index 0 gives code 26.
    for (const Check& c : checks) {
        DateParts d{};
        // Selects the era form: year stays 0 on input, and validation is expected to fill it in
        // from the era index and era year.
        d.era_form = 1;
        d.era1_index = c.index;
        d.era1_year = c.era_year;
        d.month = c.m;
        d.day = c.d;
        int32_t code = -1;
        zar2dt_validate_date(&d, &code, eras.table(), nullptr);
        EXPECT_EQ(code, c.code) << "era " << c.index << " year " << c.era_year << " " << c.m << "/" << c.d;
        // The year is compared only for valid dates, so the years in the failing rows have no
        // effect.
        if (c.code == 0) {
            EXPECT_EQ(d.year, c.year);
        }
    }
}

TEST(DatetimeCalendar, WeekdayService) {
    struct Case {
        int32_t day, weekday, message;
    } cases[] = {{1, 6, 0}, {3074324, 6, 0}, {2, 7, 0}, {3, 1, 0}, {0, 0, 2512}, {3074325, 0, 2512}, {-5, 0, 2512}};
    // Days 1 and 3074324 are both Fridays (6), as 3074323 days are a whole number of weeks.
    // Outside the range the service must store weekday 0, which the starting value of -1 makes
    // visible.
    for (const Case& c : cases) {
        int32_t wd = -1;
        ConditionToken fc;
        ZARDYWK(&c.day, &wd, &fc);
        EXPECT_EQ(wd, c.weekday) << c.day;
        EXPECT_EQ(msg(fc), c.message) << c.day;
    }
}

TEST(DatetimeCalendar, WithoutFeedbackCodeTheTokenIsSignalled) {
    auto old = redirect_signals(record_signal);
    // The list of recorded signals is shared, so earlier entries would upset the count below.
    signalled().clear();
    int32_t day = 0, wd = -1;
    ZARDYWK(&day, &wd, nullptr);
    // The former handler goes back before the assertions, because a failing ASSERT_EQ leaves the
    // test at once.
    redirect_signals(old);
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(signalled()[0].value2, 2512);
    EXPECT_EQ(signalled()[0].severity(), 3);
    EXPECT_EQ(wd, 0);
}

// A moment as seven fields, compared as a whole by the tests; the output operator below lets a
// failed comparison print it readably.
struct Fields {
    int32_t y, mo, d, h, mi, s, ms;
    bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Fields& f) {
    return o << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s << "." << f.ms;
}

// Runs ZARSECI under the thread's control word and hands its message number back through the
// pointer. The fields start at -1 so that one the service leaves unwritten differs from the zeros
// it gives on failure.
Fields seci(double s, int* message) {
    Fields f{-1, -1, -1, -1, -1, -1, -1};
    ConditionToken fc;
    under_thread_cw([&] { ZARSECI(&s, &f.y, &f.mo, &f.d, &f.h, &f.mi, &f.s, &f.ms, &fc); });
    *message = msg(fc);
    return f;
}

TEST(DatetimeSeconds, SplittingNeverCarriesIntoImpossibleFields) {
    // The last three are where splitting by quotients with small offsets gives -999 ms, 60
    // seconds or 1000 ms: the seconds are rounded once to whole milliseconds instead.
    struct Case {
        double s;
        Fields f;
    } cases[] = {
        {86400.0, {1582, 10, 15, 0, 0, 0, 0}},
        {265621679999.999, {9999, 12, 31, 23, 59, 59, 999}},
        {86400.5, {1582, 10, 15, 0, 0, 0, 500}},
        {172799.99995, {1582, 10, 16, 0, 0, 0, 0}},
        {86459.99995, {1582, 10, 15, 0, 1, 0, 0}},
        {86400.9996, {1582, 10, 15, 0, 0, 1, 0}},
        {86400.0004, {1582, 10, 15, 0, 0, 0, 0}},
    };
    // Rounding happens once, before the split: 172799.99995 s is 172799999.95 ms, and adding 0.5
    // and truncating gives 172800000 ms, which is 00:00 of day 2. Likewise 86400.9996 becomes
    // 86401000 ms, a full second rather than 1000 ms, and 86400.0004 stays at 86400000 ms.
    for (const Case& c : cases) {
        int message;
        EXPECT_EQ(seci(c.s, &message), c.f) << std::hexfloat << c.s;
        EXPECT_EQ(message, 0);
    }
}

// The splitting takes the whole milliseconds of s x 1000 + 0.5 from the bits of the extended
// value; the x87's own truncation of the same value is the oracle, over random seconds of the
// whole range and the doubles on both sides of half-millisecond and whole-second edges.
TEST(DatetimeSeconds, SplittingTruncatesAsTheX87Does) {
    std::vector<double> values = {86400.0, 265621679999.999, 86400.0005, 86400.9995, 265621679999.9995};
    // The constant seed gives the same values on each run, so that a failure can be repeated.
    std::mt19937_64 rng(1582);
    std::uniform_real_distribution<double> anywhere(86400.0, 265621679999.999);
    std::uniform_int_distribution<int64_t> millisecond(86400000, 265621679999999);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(anywhere(rng));
        // Half a millisecond is where rounding switches to the next one; as the quotient is seldom
        // exact in a double, its neighbours on both sides are tried too.
        const double edge = (double(millisecond(rng)) + 0.5) / 1000.0;
        values.push_back(edge);
        values.push_back(std::nextafter(edge, 0.0));
        values.push_back(std::nextafter(edge, 1e300));
        const double second = std::floor(anywhere(rng));
        // The double just below a whole second must round up to it: near the end of the range
        // doubles lie about 0.00003 s apart, far less than half a millisecond.
        values.push_back(std::nextafter(second, 0.0));
        values.push_back(second);
    }
    for (double s : values) {
        // A neighbour of the first second can fall below the range, where the split has no defined
        // answer to compare.
        if (!zar2dt_seconds_in_range(s))
            continue;
        // Calculated in extended precision: near the end of the range doubles lie 1/32 ms apart,
        // so adding 0.5 in double could round over a whole millisecond and make the oracle wrong.
        const int64_t total = x87::chop_to_int64_quietly(static_cast<long double>(s) * 1000.0L + 0.5L);
        int32_t day, h, mi, sec, ms;
        under_thread_cw([&] { zar2dt_split_seconds(s, &day, &h, &mi, &sec, &ms); });
        // Puts the fields together again as milliseconds. The day needs no offset, because second
        // 86400 is the start of day 1.
        const int64_t back = ((((int64_t(day) * 24 + h) * 60 + mi) * 60 + sec) * 1000) + ms;
        ASSERT_EQ(back, total) << std::hexfloat << s;
        // The sum alone would accept 60 seconds in one minute in place of 0 in the next, so each
        // field's upper limit is checked as well.
        ASSERT_TRUE(h < 24 && mi < 60 && sec < 60 && ms < 1000) << std::hexfloat << s;
    }
}

TEST(DatetimeSeconds, OutOfRangeSecondsGiveZeros) {
    const double nan = __builtin_nan(""), inf = __builtin_inf();
    // The first two lie just outside the range on either side; 265621680000 is 3074325 x 86400,
    // the start of the day after the last valid one.
    for (double s : {86399.999, 265621680000.0, -86400.0, 0.0, nan, inf, -inf}) {
        int message;
        EXPECT_EQ(seci(s, &message), (Fields{0, 0, 0, 0, 0, 0, 0})) << s;
        EXPECT_EQ(message, 2505) << s;
    }
}

TEST(DatetimeSeconds, FieldsToSecondsAndBack) {
    struct Case {
        Fields f;
        int message;
    } cases[] = {
        {{2024, 2, 30, 0, 0, 0, 0}, 2511},   {{1582, 10, 14, 0, 0, 0, 0}, 2513}, {{2024, 1, 1, 24, 0, 0, 0}, 2510},
        {{2024, 1, 1, 0, 0, 0, 1000}, 2515}, {{1581, 1, 1, 0, 0, 0, 0}, 2514},   {{2024, 13, 1, 0, 0, 0, 0}, 2517},
        {{2024, 1, 1, 0, 60, 0, 0}, 2516},   {{2024, 1, 1, 0, 0, 60, 0}, 2519},  {{2024, 1, 1, -1, 0, 0, 0}, 2510},
        {{2024, 2, 30, 24, 0, 0, 0}, 2511},  {{1582, 10, 15, 0, 0, 0, 0}, 0},    {{9999, 12, 31, 23, 59, 59, 999}, 0},
        {{2024, 2, 29, 12, 34, 56, 789}, 0},
    };
    // The row with both 30 February and hour 24 expects 2511, the message for the day, so the date
    // is checked before the time.
    for (const Case& c : cases) {
        // Starts at -1 because a refused moment must store 0.0.
        double s = -1;
        ConditionToken fc;
        under_thread_cw([&] { ZARISEC(&c.f.y, &c.f.mo, &c.f.d, &c.f.h, &c.f.mi, &c.f.s, &c.f.ms, &s, &fc); });
        EXPECT_EQ(msg(fc), c.message) << c.f;
        if (c.message) {
            EXPECT_EQ(s, 0.0);
            continue;
        }
        int message;
        EXPECT_EQ(seci(s, &message), c.f);
        // The day number itself is multiplied, not the days elapsed since day 1, so 15 October
        // 1582 at 00:00 is 86400 and not 0.
        double expected = double(lilian(c.f.y, c.f.mo, c.f.d)) * 86400.0 + c.f.h * 3600.0 + c.f.mi * 60.0 + c.f.s +
                          c.f.ms / 1000.0;
        EXPECT_DOUBLE_EQ(s, expected);
    }
    // A sweep over the range: every millisecond value survives the way there and back.
    for (int32_t day = 1; day <= kLilianLast; day += 7919) {
        DateParts d{};
        zar2dt_lilian_to_ymd(day, &d);
        // The time is derived from the day number so that it changes from step to step: day 1
        // gives 01:01:00.001, and day 7920 gives 00:00:51.920.
        Fields f{d.year, d.month, d.day, day % 24, day % 60, (day / 7) % 60, day % 1000};
        double s;
        ConditionToken fc;
        under_thread_cw([&] { ZARISEC(&f.y, &f.mo, &f.d, &f.h, &f.mi, &f.s, &f.ms, &s, &fc); });
        int message;
        ASSERT_EQ(seci(s, &message), f);
    }
}

}  // namespace
