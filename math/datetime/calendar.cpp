// The Gregorian calendar under every date service: Lilian day numbers, the leap rule, date
// validation (also of dates counted in an era), the weekday, era lookup and the splitting of
// Lilian seconds. The day-number formulas are done in integers, which gives the same numbers
// as the floating formulas over the whole valid range; only the seconds go through the x87.
#include "datetime/dt_internal.h"
#include "rt/x87.h"

const int32_t zar2dt_days_before_common[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const int32_t zar2dt_days_before_leap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

namespace {

const int32_t* days_before(int32_t year) {
    return zar2dt_leap(year) ? zar2dt_days_before_leap : zar2dt_days_before_common;
}

// Month and day of a day of the year (1-366) in the given year.
void month_day_of(int32_t year, int32_t day_of_year, int32_t* month, int32_t* day) {
    const int32_t* cum = days_before(year);
    // cum[k] < 32k and cum[k] >= 32(k - 1): the guess is the month or the one before it.
    int m = day_of_year / 32 + 1;
    if (m > 12)
        m = 12;
    if (m < 12 && cum[m] < day_of_year)
        ++m;
    *month = m;
    *day = day_of_year - cum[m - 1];
}

// Era checks of one table; returns a validation code, 0 when the era part is sound. The era
// year becomes the Gregorian year and a day of the year becomes month and day.
int validate_era(DateParts* d, const EraTable* table, int32_t era_year, int32_t era_index) {
    if (!table || era_index <= 0 || era_index > table->count)
        return 26;
    const EraEntry& e = table->entry[era_index - 1];
    if (era_year > e.years || era_year <= 0)
        return 2;
    d->year = e.start_year + era_year - 1;
    if (d->day_of_year > 0 && d->day_of_year <= (zar2dt_leap(d->year) ? 366 : 365))
        month_day_of(d->year, d->day_of_year, &d->month, &d->day);
    if (d->year == e.start_year) {
        if (d->month < e.start_month)
            return 8;
        if (d->month == e.start_month && d->day < e.start_day)
            return 4;
    }
    if (era_index < table->count) {
        const EraEntry& next = table->entry[era_index];
        int32_t last_year = e.start_year + e.years - 1;
        if (d->year > last_year)
            return 4;
        if (d->year == last_year &&
            (d->month > next.start_month || (d->month == next.start_month && d->day >= next.start_day)))
            return 4;
    }
    return 0;
}

// Era lookup in one table: the last entry that the date is not before and whose years it lies in.
void find_in(const DateParts* d, const EraTable* table, int32_t* year, int32_t* month, int32_t* day,
             int32_t* index) {
    *index = 0;
    if (!table)
        return;
    for (int i = table->count - 1; i >= 0; --i) {
        const EraEntry& e = table->entry[i];
        if (e.start_year > d->year || d->year >= e.start_year + e.years)
            continue;
        if (d->year == e.start_year &&
            (d->month < e.start_month || (d->month == e.start_month && d->day < e.start_day)))
            continue;
        *index = i + 1;
        *year = d->year - e.start_year + 1;
        *month = d->month;
        *day = d->day;
        return;
    }
}

}  // namespace

bool zar2dt_leap(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t zar2dt_month_length(int32_t year, int32_t month) {
    const int32_t* cum = days_before(year);
    return cum[month] - cum[month - 1];
}

void zar2dt_is_leap_year(int32_t* flag, const DateParts* d) { *flag = zar2dt_leap(d->year) ? 1 : 0; }

// Both conversions count days from 1 March of year 0, so that the leap day closes the year:
// Lilian day L is that count less 578040. In unsigned 32-bit integers a year starts at
// 1461 y / 4 - c + c / 4 (c the centuries) and a month, numbered from March 3 to February 14,
// at (979 m - 2919) / 32 days into the year; the way back divides by the lengths of a century
// and of a year and reads the month and the day of the month off a table by the day of the
// year. Neither way calls the leap test, searches a table or divides a signed number.
namespace {

constexpr uint32_t kMarchZeroToLilian = 578040;

// Month (1-12) and day of the month of each day of a year from March (0-365).
struct MonthDay {
    uint8_t month, day;
};
struct MonthsFromMarch {
    MonthDay of[366];
};
constexpr MonthsFromMarch months_from_march() {
    constexpr uint8_t length[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29};
    MonthsFromMarch t{};
    int i = 0;
    for (int m = 0; m < 12; ++m)
        for (int day = 1; day <= length[m]; ++day)
            t.of[i++] = MonthDay{uint8_t(m < 10 ? m + 3 : m - 9), uint8_t(day)};
    return t;
}
constexpr MonthsFromMarch kMonthsFromMarch = months_from_march();

}  // namespace

// a = trunc((y - 1501) x 365.25) - 29872; L = a + doy - trunc((y - 1501) / 100) + trunc((y - 1201) / 400).
// The count from March gives the same numbers for every year from 1501 up, for a day of the year
// and for any day of months 1-13 (month 13 day 1 is 1 January of the next year).
void zar2dt_ymd_to_lilian(const DateParts* d, int32_t* lilian) {
    // A day of the year is that day of January.
    uint32_t month = d->day_of_year ? 1 : uint32_t(d->month);
    uint32_t day = d->day_of_year ? uint32_t(d->day_of_year) : uint32_t(d->day);
    uint32_t january = month <= 2;
    uint32_t y = uint32_t(d->year) - january;
    uint32_t m = month + 12 * january;
    uint32_t c = y / 100;
    uint32_t days = 1461 * y / 4 - c + c / 4 + (979 * m - 2919) / 32 + day - 1;
    *lilian = int32_t(days - kMarchZeroToLilian);
}

// b = L + 139444; c = trunc(b / 36524.25); t = b + c - trunc(c / 4);
// k = trunc(t / 365.25 - 0.00001), the year k + 1201 and the day of the year t - trunc(k x 365.25).
// The count from March gives the same dates and days of the year for every Lilian day from
// -100,000 to 40,000,000.
void zar2dt_lilian_to_ymd(int32_t lilian, DateParts* d) {
    // Quarter days: a century is 146097 of them, a year 1461.
    uint32_t n = 4 * (uint32_t(lilian) + kMarchZeroToLilian) + 3;
    uint32_t century = n / 146097;
    uint32_t in_century = n % 146097;
    // 2939745 / 2^32 is 4 / 1461 closely enough for the high word to be the year of the century
    // (0-99) for every day of a century; the day of the year from March is then 0-365.
    uint32_t year_of_century = uint32_t((uint64_t(2939745) * (in_century | 3)) >> 32);
    uint32_t day_from_march = in_century / 4 - 1461 * year_of_century / 4;
    uint32_t january = day_from_march >= 306;
    // The year is leap when its year of the century is a multiple of 4, or, in a century year,
    // the century is.
    uint32_t leap = ((year_of_century ? year_of_century : century) & 3) == 0;
    const MonthDay& md = kMonthsFromMarch.of[day_from_march];
    d->year = int32_t(100 * century + year_of_century + january);
    d->month = md.month;
    d->day = md.day;
    // January and February count from 1 January, the other months after 365 or 366 days of them.
    d->day_of_year = int32_t(day_from_march - 305 + ((365 + leap) & (january - 1)));
}

int zar2dt_validate_date(DateParts* d, int32_t* result, const EraTable* era1, const EraTable* era2) {
    int code = 0;
    if (d->era_form == 1)
        code = validate_era(d, era1, d->era1_year, d->era1_index);
    else if (d->era_form == 2)
        code = validate_era(d, era2, d->era2_year, d->era2_index);
    if (code == 0) {
        if (d->year < 1582 || d->year > 9999)
            code = 1;
        else if (d->day_of_year == 0 && (d->month < 1 || d->month > 12))
            code = 8;
        else if (d->day_of_year == 0 && (d->day < 1 || d->day > zar2dt_month_length(d->year, d->month)))
            code = 4;
        else if (d->day_of_year != 0 && (d->day_of_year < 1 || d->day_of_year > (zar2dt_leap(d->year) ? 366 : 365)))
            code = 4;
        else if (d->year == 1582 &&
                 (d->day_of_year != 0 ? d->day_of_year < 288
                                      : (d->month < 10 || (d->month == 10 && d->day < 15))))
            code = 16;
    }
    *result = code;
    return code != 0;
}

// r = L mod 7 (0 as 7); 1 and 2 give r + 5, others r - 2: 1 Sunday ... 7 Saturday.
void zar2dt_weekday(int32_t lilian, int32_t* reserved, int32_t* weekday) {
    *reserved = 0;
    int32_t r = lilian - 7 * (lilian / 7);
    if (r <= 0)
        r += 7;
    *weekday = r <= 2 ? r + 5 : r - 2;
}

void zar2dt_find_era(DateParts* d, const EraTable* era1) {
    find_in(d, era1, &d->era1_year, &d->era1_month, &d->era1_day, &d->era1_index);
}
void zar2dt_find_era2(DateParts* d, const EraTable* era2) {
    find_in(d, era2, &d->era2_year, &d->era2_month, &d->era2_day, &d->era2_index);
}

// ---------------------------------------------------------------------------------------------
// Seconds

namespace {

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

bool zar2dt_seconds_in_range(double seconds) {
    // Positive doubles order like their bit patterns; a sign, NaN or infinity falls outside.
    static const uint64_t lo = bits_of(86400.0), hi = bits_of(265621679999.999);
    uint64_t b = bits_of(seconds);
    return b >= lo && b <= hi;
}

// The seconds are rounded once to whole milliseconds and then split in integers, so that no
// field can reach 60 seconds, 1000 milliseconds or go negative at a carry.
void zar2dt_split_seconds(double seconds, int32_t* day, int32_t* hours, int32_t* minutes, int32_t* secs,
                          int32_t* milliseconds) {
    // In range the scaled value lies in [8.64e7, 2.7e14], a positive normal extended value of 2^26
    // to 2^48: its truncation toward zero is its significand shifted right by 63 less its
    // exponent, with no conversion (and no change of the thread's control word) needed.
    const long double scaled = static_cast<long double>(seconds) * 1000.0L + 0.5L;
    const int exponent = int(x87::exponent_field(scaled)) - 16383;
    const int64_t total = int64_t(x87::significand(scaled) >> (63 - exponent));
    *day = static_cast<int32_t>(total / 86400000);
    int32_t rest = static_cast<int32_t>(total % 86400000);
    *hours = rest / 3600000;
    rest %= 3600000;
    *minutes = rest / 60000;
    rest %= 60000;
    *secs = rest / 1000;
    *milliseconds = rest % 1000;
}

double zar2dt_lilian_seconds(int32_t day, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
    // Every term is exact in extended precision except the milliseconds; one rounding to double.
    volatile double result = double(day) * 86400.0 + double(hours) * 3600.0 + double(minutes) * 60.0 +
                             double(seconds) + double(milliseconds) / 1000.0;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Decimal formatter

int zar2dt_decimal(char* out, int room, int32_t value, int width) {
    char digits[12];
    int n = 0;
    uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int count = width > 0 ? width : n;
    int written = 0;
    for (int i = count - 1; i >= 0 && written < room; --i)
        out[written++] = i < n ? digits[i] : '0';
    return written;
}
