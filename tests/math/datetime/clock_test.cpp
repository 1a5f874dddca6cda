// Local time, Greenwich time and the offset from a fixed clock; the century window and its lock.
#include <atomic>
#include <thread>

#include "datetime_support.h"

namespace {

using namespace dttest;

// Python's answer for Greenwich time: the local clock minus the offset.
std::string python_gmt(int y, int mo, int d, int h, int mi, int offset) {
    // Prints the Lilian day, hour and minute separated by blanks. Seconds are left out because an
    // offset in whole minutes cannot change them.
    char cmd[400];
    std::snprintf(cmd, sizeof cmd,
                  "python3 -c \"import datetime as t; g=t.datetime(%d,%d,%d,%d,%d)-t.timedelta(minutes=%d); "
                  "print(g.toordinal()-577735, g.hour, g.minute)\"",
                  y, mo, d, h, mi, offset);
    return run(cmd);
}

TEST_F(DateTest, GreenwichTimeFromAPositiveAndANegativeZone) {
    struct Case {
        int y, mo, d, h, mi, offset;
    } cases[] = {
        {2024, 3, 1, 0, 30, 60},    {2000, 1, 1, 0, 0, 60},   {1999, 12, 31, 22, 0, -300}, {2024, 6, 15, 12, 0, 0},
        {2023, 3, 1, 1, 15, 120},   {2024, 12, 31, 23, 59, -61}, {2024, 2, 28, 23, 0, -90},  {2026, 7, 1, 5, 45, 345},
    };
    // A positive offset means a clock ahead of Greenwich and is subtracted. With -61, 23:59 on 31
    // December 2024 becomes 01:00 on 1 January 2025, so the day, month and year all have to carry.
    for (const Case& c : cases) {
        FixedClock clock(clock_at(c.y, c.mo, c.d, c.h, c.mi, 17, 25, int16_t(c.offset)));
        int32_t day = -1;
        double seconds = -1;
        ConditionToken fc;
        under_thread_cw([&] { ZARGMT(&day, &seconds, &fc); });
        ASSERT_EQ(msg(fc), 0);
        int32_t expected_day, h, mi;
        std::sscanf(python_gmt(c.y, c.mo, c.d, c.h, c.mi, c.offset).c_str(), "%d %d %d", &expected_day, &h, &mi);
        EXPECT_EQ(day, expected_day) << c.y << "-" << c.mo << "-" << c.d << " offset " << c.offset;
        // The 17 seconds and 25 hundredths of the fixed clock pass through unchanged as 17.25.
        EXPECT_DOUBLE_EQ(seconds, expected_day * 86400.0 + h * 3600.0 + mi * 60.0 + 17.25);
        int32_t utc_day = -1;
        double utc_seconds = -1;
        under_thread_cw([&] { ZARUTC(&utc_day, &utc_seconds, &fc); });
        // Both services must give the same moment, bit for bit, so the seconds are compared
        // exactly here.
        EXPECT_EQ(utc_day, day);
        EXPECT_EQ(utc_seconds, seconds);
    }
    // A clock 60 minutes ahead of UTC at 00:30 on 1 March 2024: in UTC it is still 23:30 on the
    // leap day.
    FixedClock clock(clock_at(2024, 3, 1, 0, 30, 0, 0, 60));
    int32_t day;
    double seconds;
    ZARGMT(&day, &seconds, nullptr);
    EXPECT_EQ(day, lilian(2024, 2, 29));
    EXPECT_DOUBLE_EQ(seconds, day * 86400.0 + 23 * 3600.0 + 30 * 60.0);
}

TEST_F(DateTest, OffsetFromTheClock) {
    struct Case {
        int16_t offset;
        int32_t h, mi;
        double s;
    } cases[] = {{-90, -1, -30, -5400.0}, {60, 1, 0, 3600.0}, {345, 5, 45, 20700.0}, {0, 0, 0, 0.0}, {-300, -5, 0, -18000.0}};
    // Hours and minutes both carry the sign of the offset: -90 is -1 hour and -30 minutes, not -2
    // hours and 30 minutes. The seconds are the offset times 60, here -5400.
    for (const Case& c : cases) {
        FixedClock clock(clock_at(2024, 1, 1, 12, 0, 0, 0, c.offset));
        int32_t h = 99, mi = 99;
        double s = 99;
        ConditionToken fc;
        under_thread_cw([&] { ZARGMTO(&h, &mi, &s, &fc); });
        EXPECT_EQ(msg(fc), 0);
        EXPECT_EQ(h, c.h) << c.offset;
        EXPECT_EQ(mi, c.mi) << c.offset;
        EXPECT_EQ(s, c.s) << c.offset;
    }
}

TEST_F(DateTest, AnUndefinedZoneFailsGreenwichTimeAndTheOffset) {
    FixedClock clock(clock_at(2024, 1, 1, 12, 0, 0, 0, velmar::kTimezoneUndefined));
    // The values start at 5 so that the zeros expected after a failure must have been stored by
    // the service.
    int32_t day = 5, h = 5, mi = 5;
    double s = 5;
    ConditionToken fc;
    ZARGMT(&day, &s, &fc);
    EXPECT_EQ(msg(fc), 2531);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(s, 0.0);
    day = 5;
    ZARUTC(&day, &s, &fc);
    EXPECT_EQ(msg(fc), 2531);
    // The same missing zone is reported under another number here: 2503, where the two Greenwich
    // services give 2531.
    ZARGMTO(&h, &mi, &s, &fc);
    EXPECT_EQ(msg(fc), 2503);
    EXPECT_EQ(std::vector<int>({h, mi}), std::vector<int>({0, 0}));
    EXPECT_EQ(s, 0.0);
    // Local time does not need the zone.
    char text[18];
    ZARLOCT(&day, &s, text, &fc);
    EXPECT_EQ(msg(fc), 0);
}

TEST_F(DateTest, LocalTimeAndItsTimestamp) {
    FixedClock clock(clock_at(2024, 2, 29, 7, 5, 9, 42, -300));
    int32_t day = -1;
    double s = -1;
    char text[18];
    // Filled with x so that the closing zero byte, too, is shown to be written by the service.
    std::memset(text, 'x', sizeof text);
    ConditionToken fc;
    under_thread_cw([&] { ZARLOCT(&day, &s, text, &fc); });
    EXPECT_EQ(msg(fc), 0);
    EXPECT_EQ(day, lilian(2024, 2, 29));
    EXPECT_DOUBLE_EQ(s, day * 86400.0 + 7 * 3600 + 5 * 60 + 9.42);
    // The timestamp is 17 digits, YYYYMMDDHHMISS and milliseconds, where 42 hundredths become 420,
    // and then a zero byte. The explicit length of 18 brings that byte into the comparison.
    EXPECT_EQ(std::string(text, 18), std::string("20240229070509420\0", 18));
}

TEST_F(DateTest, AClockThatCannotBeReadFailsLocalTime) {
    // The reading itself is valid; the return code alone has to make the services fail.
    FixedClock clock(clock_at(2024, 2, 29, 7, 5), velmar::kErrorInvalidParameter);
    int32_t day = -1;
    double s = -1;
    char text[18] = "untouched";
    ConditionToken fc;
    ZARLOCT(&day, &s, text, &fc);
    EXPECT_EQ(msg(fc), 2502);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(s, 0.0);
    // On failure the day and seconds are set to zero, but the text area is not written.
    EXPECT_STREQ(text, "untouched");
    int32_t w = 50;
    // Setting the century window needs the clock as well: 50 is a valid value, yet the call fails
    // and the window stays at 80.
    ZARSCEN(&w, &fc);
    EXPECT_EQ(msg(fc), 2502);
    ZARQCEN(&w, &fc);
    EXPECT_EQ(w, 80);
}

TEST_F(DateTest, CenturyWindowSetAndQueried) {
    struct Case {
        int32_t set, message, after;
    } cases[] = {{0, 0, 0}, {100, 0, 100}, {101, 2533, 100}, {-1, 2533, 100}, {25, 0, 25}};
    // 0 and 100 are both accepted. A refused value leaves the window set by the row before, so the
    // order of the rows matters.
    for (const Case& c : cases) {
        ConditionToken fc;
        ZARSCEN(&c.set, &fc);
        EXPECT_EQ(msg(fc), c.message) << c.set;
        int32_t w = -7;
        ZARQCEN(&w, &fc);
        EXPECT_EQ(msg(fc), 0);
        EXPECT_EQ(w, c.after) << c.set;
        EXPECT_EQ(int32_t(VOKDATA.century_window), c.after);
    }
}

// A change on one thread is seen by another; a failed change leaves the lock free for the next.
TEST_F(DateTest, CenturyWindowAcrossThreads) {
    std::atomic<int> seen{-1};
    std::thread writer([] {
        int32_t bad = 101, good = 42;
        ConditionToken fc;
        ZARSCEN(&bad, &fc);
        ZARSCEN(&good, &fc);
    });
    // The writer is finished before the reader starts, so 42 is the only correct reading.
    writer.join();
    std::thread reader([&] {
        int32_t w = -1;
        ZARQCEN(&w, nullptr);
        seen = w;
    });
    reader.join();
    EXPECT_EQ(seen.load(), 42);
    // Two threads race to set their own value many times; each reading is one of the values set.
    std::atomic<bool> odd{false};
    auto hammer = [&](int32_t value) {
        for (int i = 0; i < 20000; ++i) {
            ConditionToken fc;
            ZARSCEN(&value, &fc);
            int32_t w;
            ZARQCEN(&w, nullptr);
            // Each thread sets its value before it reads, so the 42 from above can no longer
            // appear, and anything but 11 or 77 would be a torn or stray value. The flag is
            // checked after both threads have ended.
            if (w != 11 && w != 77)
                odd = true;
        }
    };
    std::thread a(hammer, 11), b(hammer, 77);
    a.join();
    b.join();
    EXPECT_FALSE(odd.load());
}

// Two-digit years follow the window: with window 80 in 2026 the years run from 1946 to 2045.
TEST_F(DateTest, TwoDigitYearsFollowTheWindow) {
    struct Case {
        int32_t window, clock_year, yy, year;
    } cases[] = {{80, 2026, 30, 2030}, {80, 2026, 46, 1946}, {80, 2026, 45, 2045}, {80, 2026, 0, 2000},
                 {80, 2026, 99, 1999}, {0, 2026, 25, 2125}, {0, 2026, 26, 2026}, {100, 2026, 26, 1926},
                 {100, 2026, 25, 2025}, {20, 2000, 79, 2079}, {20, 2000, 80, 1980}};
    // The hundred years start at the clock's year minus the window. Window 0 in 2026 covers 2026
    // to 2125, so 25 means 2125; window 100 covers 1926 to 2025, so 26 means 1926; window 20 in
    // 2000 covers 1980 to 2079.
    for (const Case& c : cases) {
        ZARSCEN(&c.window, nullptr);
        FixedClock clock(clock_at(c.clock_year, 6, 1, 0, 0));
        EXPECT_EQ(zar2dt_two_digit_year(c.yy), c.year) << c.window << " " << c.clock_year << " " << c.yy;
        char text[8];
        // The same year must come out when a date is parsed; %02d keeps the leading zero, so year
        // 0 gives 000101.
        std::snprintf(text, sizeof text, "%02d0101", c.yy);
        DayOutcome o = days_of(text, "YYMMDD");
        EXPECT_EQ(o.message, 0);
        EXPECT_EQ(o.day, lilian(c.year, 1, 1)) << text;
    }
}

}  // namespace
