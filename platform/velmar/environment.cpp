// Environment services over the C library's environment, clock and local-time conversion.
#include "velmar/environment.h"

#include <cstdlib>
#include <ctime>

#include "velmar/velmar.h"

namespace velmar {

// Answers from the C library at each call and keeps no state of its own. The lead-byte query
// parses its variable from left to right through hex_byte and hex_digit into a list closed by two
// zeros. The clock is read once per query, so the date and the hundredths belong to the same
// instant.
const char* scan_environment(const char* name) {
    if (!name || !*name)
        return nullptr;
    return std::getenv(name);
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One hexadecimal byte of two digits at *p; advances p.
bool hex_byte(const char*& p, uint8_t& value) {
    int hi = hex_digit(p[0]);
    // The second character is read only after a valid first, so a text that ends here is not read
    // past its terminator.
    int lo = hi < 0 ? -1 : hex_digit(p[1]);
    if (lo < 0)
        return false;
    value = static_cast<uint8_t>(hi * 16 + lo);
    p += 2;
    return true;
}

}  // namespace

uint32_t query_dbcs_environment(uint8_t* pairs, uint32_t capacity, uint32_t* used) {
    if (!pairs || capacity < 2) {
        if (used)
            *used = 0;
        return kErrorInvalidAddress;
    }
    uint32_t n = 0;
    const char* ranges_text = std::getenv("VELMAR_DBCS_LEAD");
    // Room for four bytes means a pair plus the closing zeros: 81-9F,E0-FC needs capacity 6, and
    // with 5 only the first pair is stored.
    for (const char* p = ranges_text; p && *p && n + 4 <= capacity;) {
        uint8_t first, last;
        if (!hex_byte(p, first) || *p != '-')
            break;
        ++p;
        if (!hex_byte(p, last))
            break;
        // A pair starting with 0 would look like the end of the list; it and reversed ranges are
        // skipped, and parsing goes on.
        if (first != 0 && first <= last) {
            pairs[n++] = first;
            pairs[n++] = last;
        }
        if (*p != ',')
            break;
        ++p;
    }
    pairs[n++] = 0;
    pairs[n++] = 0;
    if (used)
        *used = n;
    return kNoError;
}

uint32_t query_date_time(DateTime* now) {
    if (!now)
        return kErrorInvalidAddress;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    now->year = static_cast<uint16_t>(local.tm_year + 1900);
    now->month = static_cast<uint8_t>(local.tm_mon + 1);
    now->day = static_cast<uint8_t>(local.tm_mday);
    now->hours = static_cast<uint8_t>(local.tm_hour);
    now->minutes = static_cast<uint8_t>(local.tm_min);
    // A leap second, 60, is reported as 59.
    now->seconds = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    now->hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    // tm_gmtoff counts the seconds by which local time is ahead of Greenwich.
    now->timezone = static_cast<int16_t>(local.tm_gmtoff / 60);
    now->weekday = static_cast<uint8_t>(local.tm_wday);
    return kNoError;
}

}  // namespace velmar
