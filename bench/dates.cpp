// Lilian day numbers to dates and back, 10 million days, through the date services' calendar
// and through a plain civil-date algorithm written out here (days from 1 March of year 0, as
// in the well-known era-of-400-years form), timed in one run; prints nanoseconds per round
// trip and the ratio calendar / reference. The pair of timings is taken five times and each
// side's best counts, so that a burst of load on a shared machine slows neither side alone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "math/datetime/dt_internal.h"

namespace {

// Reference: days since 1970-01-01 from a civil date, and back.
int32_t days_from_civil(int32_t y, int32_t m, int32_t d) {
    y -= m <= 2;
    const int32_t era = (y >= 0 ? y : y - 399) / 400;
    const int32_t yoe = y - era * 400;
    const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int32_t z, int32_t* y, int32_t* m, int32_t* d) {
    z += 719468;
    const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int32_t doe = z - era * 146097;
    const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int32_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

// Lilian day 1 is 15 October 1582, which is day -141427 from 1970-01-01.
constexpr int32_t kLilianToUnix = -141428;

template <class F>
double seconds_of(F&& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

constexpr int32_t n = 10000000;

int32_t lilian_day(int32_t i) { return 1 + int32_t(int64_t(i) * 7919 % kLilianLast); }

// One timing of each side, services first; each keeps its best time so far.
[[gnu::noinline]] void time_both(double* ours_best, double* reference_best) {
    volatile int64_t sink = 0;
    double ours = seconds_of([&] {
        int64_t acc = 0;
        for (int32_t i = 0; i < n; ++i) {
            int32_t L = lilian_day(i);
            DateParts d{};
            zar2dt_lilian_to_ymd(L, &d);
            d.day_of_year = 0;
            int32_t back;
            zar2dt_ymd_to_lilian(&d, &back);
            acc += back + d.month;
        }
        sink = acc;
    });
    double reference = seconds_of([&] {
        int64_t acc = 0;
        for (int32_t i = 0; i < n; ++i) {
            int32_t L = lilian_day(i);
            int32_t y, m, d;
            civil_from_days(L + kLilianToUnix, &y, &m, &d);
            int32_t back = days_from_civil(y, m, d) - kLilianToUnix;
            acc += back + m;
        }
        sink = acc;
    });
    *ours_best = std::min(*ours_best, ours);
    *reference_best = std::min(*reference_best, reference);
}

}  // namespace

int main() {
    double ours = 1e300, reference = 1e300;
    for (int round = 0; round < 5; ++round)
        time_both(&ours, &reference);
    // The two must agree; checked outside the timed loops.
    int64_t mismatches = 0;
    for (int32_t i = 0; i < n; i += 997) {
        int32_t L = lilian_day(i);
        DateParts p{};
        zar2dt_lilian_to_ymd(L, &p);
        int32_t y, m, d;
        civil_from_days(L + kLilianToUnix, &y, &m, &d);
        mismatches += p.year != y || p.month != m || p.day != d;
    }
    std::printf("dates: %d days to dates and back\n", n);
    std::printf("  date services : %7.2f ns per round trip\n", ours / n * 1e9);
    std::printf("  civil-date ref: %7.2f ns per round trip\n", reference / n * 1e9);
    std::printf("  ratio (services / reference): %.2f%s\n", ours / reference,
                mismatches ? "  (THE TWO DISAGREE)" : "");
    return 0;
}
