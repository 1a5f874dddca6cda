// The clock, Lilian-seconds and century-window services: ZARDYWK, ZARLOCT, ZARGMT, ZARUTC,
// ZARGMTO, ZARISEC, ZARSECI, ZARSCEN and ZARQCEN.
#include <atomic>

#include "datetime/dt_internal.h"
#include "rbcore/services.h"
#include "rbmath/datetime.h"
#include "rt/module.h"
#include "velmar/environment.h"
#include "velmar/velmar.h"

namespace {

// The century window lives in the core's anchor; written under the global lock, read without.
std::atomic_ref<int32_t> century_window() {
    // The anchor's field is reached through an atomic view, so a reader without the lock gets the
    // old or the new window, never a torn value. Relaxed order is enough here because the window
    // publishes no other data.
    return std::atomic_ref<int32_t>(reinterpret_cast<int32_t&>(VOKDATA.century_window));
}

bool read_clock(velmar::DateTime* now) { return velmar::query_date_time(now) == velmar::kNoError; }

// Does no validation, so the caller must pass a real calendar date; the fields not set here stay
// zero.
int32_t lilian_of(int32_t year, int32_t month, int32_t day) {
    DateParts d{};
    d.year = year;
    d.month = month;
    d.day = day;
    int32_t lilian;
    zar2dt_ymd_to_lilian(&d, &lilian);
    return lilian;
}

}  // namespace

// Places yy in the hundred years that start at the clock's year less the window. With the year
// 2024 and a window of 80, lo is 1944: 44 gives 1944, 99 gives 1999, and 43, being below lo % 100,
// moves to the next century as 2043.
int32_t zar2dt_two_digit_year(int32_t yy) {
    int32_t w;
    ZARQCEN(&w, nullptr);
    velmar::DateTime now{};
    read_clock(&now);
    int32_t lo = int32_t(now.year) - w;
    if (yy < lo % 100)
        return yy + 100 * ((lo + 99) / 100);
    return yy + 100 * (lo / 100);
}

extern "C" {

// Weekdays run from 1 for Sunday, so Lilian day 1, a Friday, gives 6; 0 marks a day number out of
// range.
void ZARDYWK(const int32_t* lilian, int32_t* weekday, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    if (*lilian < kLilianFirst || *lilian > kLilianLast) {
        *weekday = 0;
        zar2dt_feedback(feedback, ctv::ZAR2512);
        return;
    }
    int32_t reserved;
    zar2dt_weekday(*lilian, &reserved, weekday);
}

void ZARLOCT(int32_t* lilian, double* lilian_seconds, char* timestamp, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    velmar::DateTime now{};
    // On failure both numbers are zeroed but the timestamp is left as the caller had it.
    if (!read_clock(&now)) {
        *lilian = 0;
        *lilian_seconds = 0.0;
        zar2dt_feedback(feedback, ctv::ZAR2502);
        return;
    }
    int32_t ms = now.hundredths * 10;
    *lilian = lilian_of(now.year, now.month, now.day);
    *lilian_seconds = zar2dt_lilian_seconds(*lilian, now.hours, now.minutes, now.seconds, ms);
    // Holds 17 digits, YYYYMMDDHHMMSS and milliseconds, plus the NUL. 5 March 2024 14:07:09.25
    // becomes 20240305140709250.
    char text[18];
    char* p = text;
    p += zar2dt_decimal(p, 4, now.year, 4);
    p += zar2dt_decimal(p, 2, now.month, 2);
    p += zar2dt_decimal(p, 2, now.day, 2);
    p += zar2dt_decimal(p, 2, now.hours, 2);
    p += zar2dt_decimal(p, 2, now.minutes, 2);
    p += zar2dt_decimal(p, 2, now.seconds, 2);
    p += zar2dt_decimal(p, 3, ms, 3);
    *p = 0;
    // The NUL is copied too, so the caller's area must have room for 18 bytes.
    std::memcpy(timestamp, text, 18);
}

void ZARGMT(int32_t* lilian, double* lilian_seconds, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    *lilian_seconds = 0.0;
    velmar::DateTime now{};
    // A clock that cannot be read answers as a zone that is not known.
    if (!read_clock(&now) || now.timezone == velmar::kTimezoneUndefined) {
        *lilian = 0;
        zar2dt_feedback(feedback, ctv::ZAR2531);
        return;
    }
    int32_t year = now.year, month = now.month, day = now.day;
    // The zone counts minutes ahead of Greenwich, so it is subtracted from local time. At 00:30
    // with a zone of 60 the total is -30.
    int32_t total = now.hours * 60 + now.minutes - now.timezone;
    // Rounds down rather than toward zero, which keeps the minutes within 0 to 59: -30 gives hour
    // -1 and minute 30, then 23:30 of the day before.
    int32_t hours = total >= 0 ? total / 60 : -((-total + 59) / 60);
    int32_t minutes = total - 60 * hours;
    if (hours < 0) {
        hours += 24;
        if (--day < 1) {
            if (--month < 1) {
                month = 12;
                --year;
            }
            // Looked up after month and year have stepped back, so 1 March becomes 28 or 29
            // February by that year's leap rule.
            day = zar2dt_month_length(year, month);
        }
    } else if (hours > 23) {
        hours -= 24;
        // The length is that of the month being left. A single day is carried, which suffices
        // while the zone is less than a day from Greenwich.
        if (++day > zar2dt_month_length(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    *lilian = lilian_of(year, month, day);
    *lilian_seconds = zar2dt_lilian_seconds(*lilian, hours, minutes, now.seconds, now.hundredths * 10);
}

void ZARUTC(int32_t* lilian, double* lilian_seconds, ConditionToken* feedback) {
    ZARGMT(lilian, lilian_seconds, feedback);
}

void ZARGMTO(int32_t* hours, int32_t* minutes, double* seconds, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    *seconds = 0.0;
    velmar::DateTime now{};
    if (!read_clock(&now) || now.timezone == velmar::kTimezoneUndefined) {
        *hours = 0;
        *minutes = 0;
        zar2dt_feedback(feedback, ctv::ZAR2503);
        return;
    }
    // Division truncates toward zero, so hours and minutes share the sign: -210 gives -3 and -30,
    // and -12600.0 seconds.
    int32_t offset = now.timezone;
    *hours = offset / 60;
    *minutes = offset - 60 * *hours;
    *seconds = double(offset * 60);
}

void ZARISEC(const int32_t* year, const int32_t* month, const int32_t* day, const int32_t* hours,
             const int32_t* minutes, const int32_t* seconds, const int32_t* milliseconds, double* lilian_seconds,
             ConditionToken* feedback) {
    zar2dt_clear(feedback);
    *lilian_seconds = 0.0;
    DateParts d{};
    d.year = *year;
    d.month = *month;
    d.day = *day;
    int32_t code;
    zar2dt_validate_date(&d, &code, nullptr, nullptr);
    int token = 0;
    switch (code) {
    case 1: token = ctv::ZAR2514; break;
    case 4: token = ctv::ZAR2511; break;
    case 8: token = ctv::ZAR2517; break;
    case 16: token = ctv::ZAR2513; break;
    default: break;
    }
    // Time fields are checked only once the date has passed, and the first failure decides the
    // token. Second 60 is refused, so leap seconds cannot be expressed.
    if (!token) {
        if (*hours < 0 || *hours > 23)
            token = ctv::ZAR2510;
        else if (*minutes < 0 || *minutes > 59)
            token = ctv::ZAR2516;
        else if (*seconds < 0 || *seconds > 59)
            token = ctv::ZAR2519;
        else if (*milliseconds < 0 || *milliseconds > 999)
            token = ctv::ZAR2515;
    }
    if (token) {
        zar2dt_feedback(feedback, token);
        return;
    }
    int32_t lilian;
    zar2dt_ymd_to_lilian(&d, &lilian);
    *lilian_seconds = zar2dt_lilian_seconds(lilian, *hours, *minutes, *seconds, *milliseconds);
}

void ZARSECI(const double* lilian_seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hours,
             int32_t* minutes, int32_t* seconds, int32_t* milliseconds, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    // Tested before splitting, because the split expects valid seconds; a NaN is refused here too.
    if (!zar2dt_seconds_in_range(*lilian_seconds)) {
        *year = *month = *day = *hours = *minutes = *seconds = *milliseconds = 0;
        zar2dt_feedback(feedback, ctv::ZAR2505);
        return;
    }
    int32_t lilian;
    // The time of day goes straight to the caller's fields; only the day number needs the further
    // step to year, month and day. 86400.0 yields 15 October 1582, 00:00:00.000.
    zar2dt_split_seconds(*lilian_seconds, &lilian, hours, minutes, seconds, milliseconds);
    DateParts d{};
    zar2dt_lilian_to_ymd(lilian, &d);
    *year = d.year;
    *month = d.month;
    *day = d.day;
}

void ZARSCEN(const int32_t* window, ConditionToken* feedback) {
    ZAR2GETSEMA(8, nullptr);
    zar2dt_clear(feedback);
    int token = 0;
    velmar::DateTime now{};
    // The time itself is not used: an unreadable clock just keeps the window from being changed,
    // and is reported ahead of a bad window value.
    if (!read_clock(&now))
        token = ctv::ZAR2502;
    else if (*window < 0 || *window > 100)
        token = ctv::ZAR2533;
    else
        century_window().store(*window, std::memory_order_relaxed);
    // The lock goes before a signal, which may not return here.
    ZAR2RELSEMA(8, nullptr);
    if (token)
        zar2dt_feedback(feedback, token);
}

void ZARQCEN(int32_t* window, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    *window = century_window().load(std::memory_order_relaxed);
}

}  // extern "C"
