// The date and time services against the C library and a plain civil-date algorithm.
//
// Picture services: ZARDATE and ZARDATM (Lilian days and seconds to text by a picture) against
// gmtime_r and strftime of the same fields, ZARDAYS and ZARSECS (text to Lilian days and seconds)
// against strptime and timegm; dates of 1601-9999 and times of day drawn from a fixed seed, under
// the pictures a program meets: numbers, two-digit years, abbreviated and full month and day
// names (cut to the field, unpadded), the 12-hour clock. Day numbers: the services' calendar
// (Lilian day to year, month, day and back) against the era-of-400-years civil-date algorithm
// written out here.
//
// Every pair first compares the results of both sides over all its inputs (MISMATCH and exit
// status 1 when they differ), then times the two sides in turn, `rounds` times, each keeping its
// best. The arguments of both sides are laid before the timing. The picture services run with the
// message file the build puts beside the libraries; the first calls, which load its names, fall
// in the comparison, so the timing is of calls that find them loaded, as a program's calls do.
//
//   bench_dates [rounds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "math/datetime/dt_internal.h"
#include "rbmath/datetime.h"

extern "C" void datetime_marked_call(const void* service, void* a1, void* a2, void* a3, void* a4,
                                     const void* const* descriptors);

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

// Lilian day 1 is 15 October 1582, day -141427 from 1970-01-01; Lilian seconds count from the
// start of day 0.
constexpr int32_t kLilianToUnix = -141428;
constexpr int64_t kLilianSecondsToUnix = int64_t(kLilianToUnix) * 86400;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void mismatch(const char* what, const std::string& detail) {
    std::fprintf(stderr, "MISMATCH %s: %s\n", what, detail.c_str());
    std::exit(1);
}

// Times the two sides in turn, `rounds` times; each keeps its best. Answers ours / peer.
template <class Ours, class Peer>
double best_ratio(int rounds, Ours&& ours, Peer&& peer, double* ours_best, double* peer_best) {
    *ours_best = *peer_best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool ours_side = (side == 0) == (r % 2 == 0);
            const auto start = std::chrono::steady_clock::now();
            if (ours_side)
                ours();
            else
                peer();
            const double t = seconds_since(start);
            double& best = ours_side ? *ours_best : *peer_best;
            best = std::min(best, t);
        }
    }
    return *ours_best / *peer_best;
}

void under_thread_cw_begin() {
    uint16_t cw = 0x0362;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}
void under_thread_cw_end() {
    uint16_t cw = 0x037F;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

// A CHARACTER argument and its descriptor.
struct Text {
    char bytes[64];
    StringDescriptor desc;
    Text(const char* s, uint32_t length) : desc{kDescriptorString, kStrCharacter, 0, 0, length} {
        std::memset(bytes, ' ', sizeof bytes);
        std::memcpy(bytes, s, std::min<size_t>(std::strlen(s), length));
    }
    explicit Text(const char* s) : Text(s, uint32_t(std::strlen(s))) {}
};

// The picture of a service and the strftime format of the same fields, the strptime format
// that reads them back when it differs, and the width of the result field (a text shorter than
// the field is blank-padded to it).
struct Picture {
    const char* picture;
    const char* format;
    uint32_t width;
    const char* parse_format = nullptr;
    const char* reading() const { return parse_format ? parse_format : format; }
};
// Numbers, abbreviated and full names (cut and unpadded runs), two-digit years.
const Picture kDatePictures[] = {
    {"YYYY-MM-DD", "%Y-%m-%d", 10},
    {"MM/DD/YY", "%m/%d/%y", 8},
    {"DD Mmm YYYY", "%d %b %Y", 11},
    {"Www, Mmm DD, YYYY", "%a, %b %d, %Y", 17},
    {"YYYYMMDD", "%Y%m%d", 8},
    {"Mmmmmmmmmz ZD, YYYY", "%B %-d, %Y", 18},
    {"Wwwwwwwwwz DD.MM.YYYY", "%A %d.%m.%Y", 20},
};
// Also the 12-hour clock.
const Picture kTimestampPictures[] = {
    {"YYYY-MM-DD HH:MI:SS", "%Y-%m-%d %H:%M:%S", 19},
    {"HH:MI:SS", "%H:%M:%S", 8},
    {"DD Mmm YYYY HH:MI", "%d %b %Y %H:%M", 17},
    {"HH:MI AP", "%I:%M %p", 8},
    {"YYYYMMDDHHMISS", "%Y%m%d%H%M%S", 14},
};
const Picture kDateInputPictures[] = {
    {"YYYY-MM-DD", "%Y-%m-%d", 10},
    {"MM/DD/YYYY", "%m/%d/%Y", 10},
    {"YYYYMMDD", "%Y%m%d", 8},
    {"DD Mmm YYYY", "%d %b %Y", 11},
    {"Mmmmmmmmmz ZD, YYYY", "%B %-d, %Y", 18, "%B %d, %Y"},
};
const Picture kTimestampInputPictures[] = {
    {"YYYY-MM-DD HH:MI:SS", "%Y-%m-%d %H:%M:%S", 19},
    {"MM/DD/YYYY HH:MI:SS", "%m/%d/%Y %H:%M:%S", 19},
    {"YYYY-MM-DD HH:MI AP", "%Y-%m-%d %I:%M %p", 19},
};

constexpr int kInputs = 2000;

// Lilian days of 1601-01-01 to 9999-12-31 and times of day in whole seconds.
struct Inputs {
    std::vector<int32_t> days;
    std::vector<int32_t> seconds_of_day;
    Inputs() {
        std::mt19937 rng(20261227);
        const int32_t first = days_from_civil(1601, 1, 1) - kLilianToUnix;
        std::uniform_int_distribution<int32_t> day(first, kLilianLast);
        std::uniform_int_distribution<int32_t> second(0, 86399);
        for (int i = 0; i < kInputs; ++i) {
            days.push_back(day(rng));
            seconds_of_day.push_back(second(rng));
        }
    }
    double lilian_seconds(int i) const { return double(days[i]) * 86400 + seconds_of_day[i]; }
    time_t unix_time(int i) const { return time_t(int64_t(days[i]) * 86400 + seconds_of_day[i] + kLilianSecondsToUnix); }
};

// ZARDATE / ZARDATM into a fixed-length result; answers the feedback's message number.
int format_ours(const void* service, void* value, Text& picture, Text& result) {
    ConditionToken fc;
    const void* list[4] = {nullptr, &picture.desc, &result.desc, nullptr};
    datetime_marked_call(service, value, picture.bytes, result.bytes, &fc, list);
    return fc.value2;
}
// ZARDAYS / ZARSECS.
int parse_ours(const void* service, Text& text, Text& picture, void* value) {
    ConditionToken fc;
    const void* list[4] = {&text.desc, &picture.desc, nullptr, nullptr};
    datetime_marked_call(service, text.bytes, picture.bytes, value, &fc, list);
    return fc.value2;
}

size_t format_c(time_t t, const char* format, char* out, size_t size) {
    struct tm tm;
    gmtime_r(&t, &tm);
    return std::strftime(out, size, format, &tm);
}
bool parse_c(const char* text, const char* format, time_t* t) {
    struct tm tm{};
    const char* end = strptime(text, format, &tm);
    if (!end || *end)
        return false;
    *t = timegm(&tm);
    return true;
}

volatile int64_t g_sink;

void report(const char* name, const char* peer, double ours, double theirs, int calls, const char* target) {
    std::printf("  %-22s ours %8.1f ns/call   %-18s %8.1f ns/call   ratio %.2f\n", name, ours / calls * 1e9, peer,
                theirs / calls * 1e9, ours / theirs);
    std::printf("RESULT %s|%s|%.2f|%s\n", name, peer, ours / theirs, target);
}

void picture_line(const char* picture, double ours, double theirs) {
    std::printf("      %-24s ours %8.1f ns/call   peer %8.1f ns/call   ratio %.2f\n", picture, ours / kInputs * 1e9,
                theirs / kInputs * 1e9, ours / theirs);
}

// Lilian days and seconds to text, for every picture.
void bench_output(const Inputs& in, int rounds, bool timestamps) {
    const auto* service = timestamps ? reinterpret_cast<const void*>(&ZARDATM) : reinterpret_cast<const void*>(&ZARDATE);
    const Picture* pictures = timestamps ? kTimestampPictures : kDatePictures;
    const int count = timestamps ? int(std::size(kTimestampPictures)) : int(std::size(kDatePictures));
    for (int p = 0; p < count; ++p) {
        Text picture(pictures[p].picture);
        for (int i = 0; i < kInputs; ++i) {
            Text result("", pictures[p].width);
            double s = in.lilian_seconds(i);
            int32_t day = in.days[i];
            under_thread_cw_begin();
            int message = format_ours(service, timestamps ? static_cast<void*>(&s) : &day, picture, result);
            under_thread_cw_end();
            char theirs[64];
            size_t n = format_c(timestamps ? in.unix_time(i) : time_t(int64_t(day + kLilianToUnix) * 86400),
                                pictures[p].format, theirs, sizeof theirs);
            std::string expected(theirs, n);
            if (n <= pictures[p].width)
                expected.resize(pictures[p].width, ' ');
            if (message != 0 || std::string(result.bytes, pictures[p].width) != expected)
                mismatch(timestamps ? "dates.ZARDATM" : "dates.ZARDATE",
                         std::string(pictures[p].picture) + ": ours \"" + std::string(result.bytes, pictures[p].width) +
                             "\" (message " + std::to_string(message) + "), strftime \"" + std::string(theirs, n) + "\"");
        }
    }
    auto ours = [&](int first, int last) {
        int64_t acc = 0;
        under_thread_cw_begin();
        for (int p = first; p < last; ++p) {
            Text picture(pictures[p].picture);
            Text result("", pictures[p].width);
            for (int i = 0; i < kInputs; ++i) {
                double s = in.lilian_seconds(i);
                int32_t day = in.days[i];
                format_ours(service, timestamps ? static_cast<void*>(&s) : &day, picture, result);
                acc += result.bytes[3];
            }
        }
        under_thread_cw_end();
        g_sink = acc;
    };
    auto peer = [&](int first, int last) {
        int64_t acc = 0;
        for (int p = first; p < last; ++p) {
            char out[64];
            for (int i = 0; i < kInputs; ++i) {
                format_c(timestamps ? in.unix_time(i) : time_t(int64_t(in.days[i] + kLilianToUnix) * 86400),
                         pictures[p].format, out, sizeof out);
                acc += out[3];
            }
        }
        g_sink = acc;
    };
    // Each picture alone, for the log; then all of them, the figure that counts.
    double a, b;
    for (int p = 0; p < count; ++p) {
        best_ratio(rounds, [&] { ours(p, p + 1); }, [&] { peer(p, p + 1); }, &a, &b);
        picture_line(pictures[p].picture, a, b);
    }
    best_ratio(rounds, [&] { ours(0, count); }, [&] { peer(0, count); }, &a, &b);
    report(timestamps ? "dates.ZARDATM" : "dates.ZARDATE", "gmtime_r+strftime", a, b, count * kInputs, "<=2.00");
}

// Text to Lilian days and seconds, for every picture.
void bench_input(const Inputs& in, int rounds, bool timestamps) {
    const auto* service = timestamps ? reinterpret_cast<const void*>(&ZARSECS) : reinterpret_cast<const void*>(&ZARDAYS);
    const Picture* pictures = timestamps ? kTimestampInputPictures : kDateInputPictures;
    const int count = timestamps ? int(std::size(kTimestampInputPictures)) : int(std::size(kDateInputPictures));
    std::vector<std::vector<std::string>> texts(count);
    std::vector<std::vector<Text>> arguments(count);
    for (int p = 0; p < count; ++p) {
        Text picture(pictures[p].picture);
        for (int i = 0; i < kInputs; ++i) {
            char text[64];
            time_t t = timestamps ? in.unix_time(i) : time_t(int64_t(in.days[i] + kLilianToUnix) * 86400);
            if (!std::strstr(pictures[p].picture, "SS"))
                t -= (t % 60 + 60) % 60;   // the text holds whole minutes
            format_c(t, pictures[p].format, text, sizeof text);
            texts[p].push_back(text);
            arguments[p].emplace_back(text);
            Text& argument = arguments[p].back();
            double s = -1;
            int32_t day = -1;
            under_thread_cw_begin();
            int message = parse_ours(service, argument, picture, timestamps ? static_cast<void*>(&s) : &day);
            under_thread_cw_end();
            time_t theirs = 0;
            const bool parsed = parse_c(text, pictures[p].reading(), &theirs);
            const int64_t ours = timestamps ? int64_t(s) + kLilianSecondsToUnix : (int64_t(day) + kLilianToUnix) * 86400;
            if (message != 0 || !parsed || ours != int64_t(theirs) || int64_t(theirs) != int64_t(t))
                mismatch(timestamps ? "dates.ZARSECS" : "dates.ZARDAYS",
                         std::string(pictures[p].picture) + " of \"" + text + "\": ours " + std::to_string(ours) +
                             " (message " + std::to_string(message) + "), strptime+timegm " +
                             std::to_string(int64_t(theirs)));
        }
    }
    auto ours = [&](int first, int last) {
        double acc = 0;
        under_thread_cw_begin();
        for (int p = first; p < last; ++p) {
            Text picture(pictures[p].picture);
            for (Text& argument : arguments[p]) {
                double s = 0;
                int32_t day = 0;
                parse_ours(service, argument, picture, timestamps ? static_cast<void*>(&s) : &day);
                acc += s + day;
            }
        }
        under_thread_cw_end();
        g_sink = int64_t(acc);
    };
    auto peer = [&](int first, int last) {
        int64_t acc = 0;
        for (int p = first; p < last; ++p) {
            for (const std::string& t : texts[p]) {
                time_t v = 0;
                parse_c(t.c_str(), pictures[p].reading(), &v);
                acc += v;
            }
        }
        g_sink = acc;
    };
    // Each picture alone, for the log; then all of them, the figure that counts.
    double a, b;
    for (int p = 0; p < count; ++p) {
        best_ratio(rounds, [&] { ours(p, p + 1); }, [&] { peer(p, p + 1); }, &a, &b);
        picture_line(pictures[p].picture, a, b);
    }
    best_ratio(rounds, [&] { ours(0, count); }, [&] { peer(0, count); }, &a, &b);
    report(timestamps ? "dates.ZARSECS" : "dates.ZARDAYS", "strptime+timegm", a, b, count * kInputs, "<=2.00");
}

// Lilian days to dates and back through the services' calendar and the civil-date algorithm.
void bench_day_numbers(int rounds) {
    constexpr int n = 1 << 20;
    std::vector<int32_t> days(n);
    std::mt19937 rng(1582);
    std::uniform_int_distribution<int32_t> day(1, kLilianLast);
    for (int32_t& d : days)
        d = day(rng);
    for (int32_t L : days) {
        DateParts p{};
        zar2dt_lilian_to_ymd(L, &p);
        int32_t y, m, d;
        civil_from_days(L + kLilianToUnix, &y, &m, &d);
        p.day_of_year = 0;
        int32_t back = 0;
        zar2dt_ymd_to_lilian(&p, &back);
        if (p.year != y || p.month != m || p.day != d || back != L)
            mismatch("dates.day_numbers", "Lilian day " + std::to_string(L));
    }
    auto ours = [&] {
        int64_t acc = 0;
        for (int32_t L : days) {
            DateParts d{};
            zar2dt_lilian_to_ymd(L, &d);
            d.day_of_year = 0;
            int32_t back;
            zar2dt_ymd_to_lilian(&d, &back);
            acc += back + d.month;
        }
        g_sink = acc;
    };
    auto peer = [&] {
        int64_t acc = 0;
        for (int32_t L : days) {
            int32_t y, m, d;
            civil_from_days(L + kLilianToUnix, &y, &m, &d);
            acc += days_from_civil(y, m, d) - kLilianToUnix + m;
        }
        g_sink = acc;
    };
    double a, b;
    best_ratio(rounds, ours, peer, &a, &b);
    report("dates.day_numbers", "civil-date algorithm", a, b, n, "<=1.00");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const Inputs inputs;
    std::printf("dates: %d varied dates and times, best of %d rounds\n", kInputs, rounds);
    bench_output(inputs, rounds, false);
    bench_output(inputs, rounds, true);
    bench_input(inputs, rounds, false);
    bench_input(inputs, rounds, true);
    bench_day_numbers(rounds);
    return 0;
}
