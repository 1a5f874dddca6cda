// Environment services: the process environment, the country's double-byte character
// environment and the local date and time.
#pragma once

#include <cstdint>

namespace velmar {

// The value of an environment variable, or NULL when it is not set. Names may contain dots
// ("ZAR.OPTIONS"), which POSIX shells cannot export but the environment itself holds.
const char* scan_environment(const char* name);

// The double-byte lead-byte ranges of the current country and code page: (first, last) pairs
// followed by a (0, 0) pair, at most capacity bytes; *used receives the bytes written including
// the closing pair. Linux has no such country setting for the run time, so the stand-in reads
// the variable VELMAR_DBCS_LEAD ("81-9F,E0-FC", hexadecimal pairs); without it the environment
// is single-byte and only the closing pair is written.
uint32_t query_dbcs_environment(uint8_t* pairs, uint32_t capacity, uint32_t* used);

// Local date and time, with the time zone: the minutes by which local time is ahead of
// Greenwich time, kTimezoneUndefined (-1) when the zone is not known.
inline constexpr int16_t kTimezoneUndefined = -1;
struct DateTime {
    uint16_t year;
    uint8_t month;         // 1-12
    uint8_t day;           // 1-31
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t hundredths;
    int16_t timezone = 0;  // minutes east of Greenwich, or kTimezoneUndefined
    uint8_t weekday = 0;   // 0 Sunday ... 6 Saturday
};
uint32_t query_date_time(DateTime* now);

}  // namespace velmar
