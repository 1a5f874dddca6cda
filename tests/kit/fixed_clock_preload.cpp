// The fixed clock for process tests: preloaded into a program (LD_PRELOAD), this object's
// velmar::query_date_time comes before the platform's, so that every date and time service of
// the run reads the moment that KIT_FIXED_CLOCK gives, as YYYYMMDDHHMISS (local time, Greenwich
// time zone). Without the variable, or with a value of another form, the call goes on to the
// platform's clock.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "velmar/environment.h"
#include "velmar/velmar.h"

namespace {

bool digits(const char* s, int from, int count, int* value) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

bool fixed_reading(velmar::DateTime* now) {
    const char* text = std::getenv("KIT_FIXED_CLOCK");
    if (!text || std::strlen(text) != 14)
        return false;
    int year, month, day, hours, minutes, seconds;
    if (!digits(text, 0, 4, &year) || !digits(text, 4, 2, &month) || !digits(text, 6, 2, &day) ||
        !digits(text, 8, 2, &hours) || !digits(text, 10, 2, &minutes) || !digits(text, 12, 2, &seconds))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 59)
        return false;
    now->year = uint16_t(year);
    now->month = uint8_t(month);
    now->day = uint8_t(day);
    now->hours = uint8_t(hours);
    now->minutes = uint8_t(minutes);
    now->seconds = uint8_t(seconds);
    now->hundredths = 0;
    now->timezone = 0;
    // Sakamoto's day of the week: 0 Sunday.
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = month < 3 ? year - 1 : year;
    now->weekday = uint8_t((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7);
    return true;
}

}  // namespace

uint32_t velmar::query_date_time(DateTime* now) {
    if (now && fixed_reading(now))
        return kNoError;
    using Query = uint32_t (*)(DateTime*);
    static Query platform = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "_ZN6velmar15query_date_timeEPNS_8DateTimeE"));
    return platform(now);
}
