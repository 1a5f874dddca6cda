// The Gregorian calendar under every date service: Lilian day numbers, the leap rule, date
// validation (also of dates counted in an era), the weekday, era lookup and the splitting of
// Lilian seconds. The day-number formulas are done in integers, which gives the same numbers
// as the floating formulas over the whole valid range; only the seconds go through the x87.
#include "math/datetime/dt_internal.h"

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

// a = trunc((y - 1501) x 365.25) - 29872; L = a + doy - trunc((y - 1501) / 100) + trunc((y - 1201) / 400).
void zar2dt_ymd_to_lilian(const DateParts* d, int32_t* lilian) {
    int32_t y = d->year;
    int32_t a = (y - 1501) * 1461 / 4 - 29872;
    int32_t doy = d->day_of_year ? d->day_of_year : d->day + days_before(y)[d->month - 1];
    *lilian = a + doy - (y - 1501) / 100 + (y - 1201) / 400;
}

// b = L + 139444; c = trunc(b / 36524.25); t = b + c - trunc(c / 4);
// k = trunc(t / 365.25 - 0.00001), the year k + 1201 and the day of the year t - trunc(k x 365.25).
void zar2dt_lilian_to_ymd(int32_t lilian, DateParts* d) {
    int32_t b = lilian + 139444;
    int32_t c = b * 4 / 146097;
    int32_t t = b + c - c / 4;
    // t / 365.25 = 4t / 1461; the small subtraction moves exact multiples one year down.
    int32_t k = (4 * t - 1) / 1461;
    int32_t year = k + 1201;
    int32_t doy = t - k * 1461 / 4;
    d->year = year;
    d->day_of_year = doy;
    month_day_of(year, doy, &d->month, &d->day);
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

int64_t zar2dt_trunc(long double value) {
    int64_t out;
    uint16_t saved, chop;
    asm volatile(
        "fnstcw %[saved]\n\t"
        "movw %[saved], %%ax\n\t"
        "orw $0x0C3F, %%ax\n\t"
        "movw %%ax, %[chop]\n\t"
        "fldcw %[chop]\n\t"
        "fldt %[v]\n\t"
        "fistpll %[out]\n\t"
        "fnclex\n\t"
        "fldcw %[saved]"
        : [out] "=m"(out), [saved] "=m"(saved), [chop] "=m"(chop)
        : [v] "m"(value)
        : "eax", "memory");
    return out;
}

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
    // In range the product stays far below 2^63 and needs no guard; only the rounding bits of
    // the conversion matter, and the truncation sets them itself.
    long double scaled = static_cast<long double>(seconds) * 1000.0L + 0.5L;
    int64_t total = zar2dt_trunc(scaled);
    int64_t per_day = 86400000;
    *day = static_cast<int32_t>(total / per_day);
    int32_t rest = static_cast<int32_t>(total % per_day);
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
