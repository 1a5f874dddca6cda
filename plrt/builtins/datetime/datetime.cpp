// DAYS, SECS, DAYSTODATE, SECSTODATE, DATETIME, WEEKDAY, DATE, TIME and the offset of local time
// from Greenwich time. Each is a thin layer over a date service of the math library: it checks
// the pattern against the table of accepted patterns, describes its strings to the service with
// operational descriptors, converts host-character-set strings, and turns a feedback code into
// the ERROR condition.
//
// The math library is not a needed library of this one (a program without math must not load
// it): the first date built-in a program calls loads it by name and looks its services up.
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "builtins/math_library.h"
#include "builtins/strings.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rbmath/datetime.h"

namespace plrt::builtins {

// A call of a date service as compiled code makes it: the descriptor list behind the four
// arguments and the descriptor marker after the call.
extern "C" __attribute__((visibility("hidden"))) void plrt_dt_marked_call(const void* service, const void* a1,
                                                                         const void* a2, const void* a3,
                                                                         const void* a4,
                                                                         const void* const* descriptors);

namespace {

// The services, bound on first use.
struct Services {
    decltype(&ZARLOCT) loct;
    decltype(&ZARDAYS) days;
    decltype(&ZARSECS) secs;
    decltype(&ZARDATE) date;
    decltype(&ZARDATM) datm;
    decltype(&ZARDYWK) dywk;
    decltype(&ZARGMTO) gmto;
};
constexpr const char* kServiceNames[] = {"ZARLOCT", "ZARDAYS", "ZARSECS", "ZARDATE",
                                         "ZARDATM", "ZARDYWK", "ZARGMTO"};
constexpr int kServiceCount = sizeof kServiceNames / sizeof kServiceNames[0];
static_assert(sizeof(Services) == kServiceCount * sizeof(void*));

std::atomic<const Services*> g_bound{nullptr};
std::mutex g_binding;  // one thread binds at a time
Services g_services;

constexpr uint8_t kFamilyDateTime = 195;
constexpr uint8_t kFamilyOther = 199;
constexpr uint8_t kSubcodeOther = 4;
constexpr int16_t kMsgBadPattern = 2518;
constexpr int16_t kMsgNoTimeZone = 2503;

// Message number of a date service's feedback code to the ERROR subcode (family 195).
constexpr struct { int16_t message; uint8_t subcode; } kSubcodes[] = {
    {2502, 3},  {2503, 11}, {2505, 9},  {2506, 20}, {2507, 21}, {2508, 5},  {2509, 22},
    {2510, 15}, {2512, 8},  {2513, 12}, {2516, 14}, {2517, 6},  {2518, 4},  {2519, 13},
    {2520, 16}, {2521, 7},  {2522, 10}, {2525, 17}, {2526, 18}, {2527, 19},
};

// ERROR for a date service's message: family 195 with the message's subcode, any other message
// family 199 subcode 4.
void raise_error(int16_t message) {
    for (auto& s : kSubcodes)
        if (s.message == message) {
            raise_condition(kCondError, kFamilyDateTime, s.subcode);
            return;
        }
    raise_condition(kCondError, kFamilyOther, kSubcodeOther);
}

// The services, or null (after ERROR) when the math library or one of them cannot be had.
const Services* services() {
    if (const Services* s = g_bound.load(std::memory_order_acquire))
        return s;
    std::lock_guard<std::mutex> hold(g_binding);
    if (const Services* s = g_bound.load(std::memory_order_acquire))
        return s;
    Services found{};
    void* entries[kServiceCount] = {};
    if (!builtins::math_library_entries(kServiceNames, kServiceCount, entries)) {
        raise_condition(kCondError, kFamilyOther, kSubcodeOther);
        return nullptr;
    }
    std::memcpy(&found, entries, sizeof found);
    g_services = found;
    g_bound.store(&g_services, std::memory_order_release);
    return &g_services;
}

// A failed service call: ERROR with its message; true when the call succeeded.
bool succeeded(const ConditionToken& fc) {
    if (fc.is_success())
        return true;
    raise_error(fc.value2);
    return false;
}

// The accepted patterns, as CHARACTER VARYING(20) values in the native set and the host set.
constexpr int kPatternCount = 23;
constexpr uint32_t kPatternMax = 20;
constexpr const char* kPatterns[kPatternCount] = {
    "YYYYMMDDHHMISS999", "YYYYMMDD", "YYMMDD",  "DDMMYYYY",  "DDMMYY",    "MMDDYYYY",
    "MMDDYY",            "DDDYYYY",  "DDDYY",   "YYYYDDD",   "YYDDD",     "MmmDDYYYY",
    "MmmDDYY",           "DDMmmYYYY", "DDMmmYY", "YYYYMmmDD", "YYMmmDD",   "MMMDDYYYY",
    "MMMDDYY",           "DDMMMYYYY", "DDMMMYY", "YYYYMMMDD", "YYMMMDD",
};

struct Varying20 {
    uint16_t length;
    char text[kPatternMax];
};
static_assert(sizeof(Varying20) == 22);

struct PatternTables {
    Varying20 native[kPatternCount + 1];  // entry 0: the empty pattern (the service's default)
    Varying20 host[kPatternCount + 1];
};

const PatternTables& patterns() {
    static const PatternTables tables = [] {
        PatternTables t{};
        for (int i = 0; i < kPatternCount; ++i) {
            uint16_t n = uint16_t(std::strlen(kPatterns[i]));
            t.native[i + 1].length = t.host[i + 1].length = n;
            std::memcpy(t.native[i + 1].text, kPatterns[i], n);
            _ZAR2CA2E(t.host[i + 1].text, kPatterns[i], n);
        }
        return t;
    }();
    return tables;
}

constexpr StringDescriptor kPatternDescriptor{kDescriptorString, kStrCharVarying, 0, 0, kPatternMax};
constexpr uint32_t kResultLength = 20;
constexpr uint32_t kTimestampLength = 17;
constexpr StringDescriptor kResultDescriptor{kDescriptorString, kStrCharacter, 0, 0, kResultLength};
constexpr StringDescriptor kTimestampDescriptor{kDescriptorString, kStrCharacter, 0, 0, kTimestampLength};

// The text of a string argument: after the prefix when VARYING, else at the address.
const uint8_t* string_text(const void* x, const StringDescriptor* d) {
    auto* p = static_cast<const uint8_t*>(x);
    return d && (d->type == kStrCharVarying) ? p + 2 : p;
}

// The number of the accepted pattern the argument spells (case counts), else 0.
int valid_pattern(const void* pattern, const StringDescriptor* d) {
    if (!pattern || !d)
        return 0;
    int64_t n = string_length(pattern, d);
    const uint8_t* text = string_text(pattern, d);
    const Varying20* table = (d->flags & kStrHost) ? patterns().host : patterns().native;
    for (int i = 1; i <= kPatternCount; ++i)
        if (table[i].length == n && std::memcmp(table[i].text, text, size_t(n)) == 0)
            return i;
    return 0;
}

// The native pattern the service gets: the entry found, else (after ERROR) the empty pattern.
const Varying20* service_pattern(const void* pattern, const StringDescriptor* d) {
    int i = valid_pattern(pattern, d);
    if (i == 0)
        raise_error(kMsgBadPattern);
    return &patterns().native[i];
}

// An input date or timestamp in the native set, as a CHARACTER string of its length (taken
// modulo 32,768).
struct Input {
    std::array<char, 32768> text;
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, 0};

    Input(const void* x, const StringDescriptor* xd) {
        uint32_t n = uint32_t(string_length(x, xd)) & 0x7fff;
        const uint8_t* src = string_text(x, xd);
        if (n && xd && (xd->flags & kStrHost))
            _ZAR2CE2A(text.data(), src, n);
        else if (n)
            std::memcpy(text.data(), src, n);
        d.length = n;
    }
};

// Places a 20-character service result in the caller's target: at most the target's length
// (the characters beyond the result are blanks), converted to the host set when the target is
// a host string. A VARYING target gets the characters its maximum holds and that length; a
// NUL-ended one ends with a NUL within its length.
void place_result(const char (&result)[kResultLength], void* target, const StringDescriptor* d) {
    if (!target || !d)
        return;
    uint8_t* out = static_cast<uint8_t*>(target);
    uint32_t room = d->length;
    if (d->type == kStrCharVarying) {
        uint32_t n = room < kResultLength ? room : kResultLength;
        uint16_t prefix = uint16_t(n);
        if (d->flags & kStrPrefixBigEndian)
            prefix = uint16_t(prefix >> 8 | prefix << 8);
        std::memcpy(out, &prefix, 2);
        out += 2;
        room = n;
    } else if (d->type == kStrCharNul) {
        if (room == 0)
            return;
        out[--room] = 0;
    }
    uint32_t copied = room < kResultLength ? room : kResultLength;
    if (d->flags & kStrHost) {
        _ZAR2CA2E(out, result, copied);
        static constexpr char kBlanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        for (uint32_t at = copied; at < room;) {
            uint32_t n = room - at < sizeof kBlanks ? room - at : uint32_t(sizeof kBlanks);
            _ZAR2CA2E(out + at, kBlanks, n);
            at += n;
        }
    } else {
        std::memcpy(out, result, copied);
        std::memset(out + copied, ' ', room - copied);
    }
}

// The local clock: Lilian day, Lilian seconds and the 17-character timestamp into stamp (when
// given; exactly 17 characters, never the service's NUL). False after ERROR.
bool local_time(const Services& s, int32_t* day, double* seconds, char* stamp) {
    int32_t d = 0;
    double secs = 0;
    char own[kTimestampLength + 1] = {};  // the service writes the 17 characters and a NUL
    ConditionToken fc{};
    const void* list[] = {nullptr, nullptr, &kTimestampDescriptor, nullptr};
    plrt_dt_marked_call(reinterpret_cast<const void*>(s.loct), &d, &secs, own, &fc, list);
    if (!succeeded(fc))
        return false;
    if (stamp)
        std::memcpy(stamp, own, kTimestampLength);
    if (day)
        *day = d;
    if (seconds)
        *seconds = secs;
    return true;
}

// A day or seconds under a pattern into the caller's target.
template <class Value, class Service>
void to_date(Service service, const Value& value, const void* pattern, const StringDescriptor* pd, void* target,
             const StringDescriptor* td) {
    const Varying20* p = service_pattern(pattern, pd);
    char result[kResultLength];
    ConditionToken fc{};
    const void* list[] = {nullptr, &kPatternDescriptor, &kResultDescriptor, nullptr};
    plrt_dt_marked_call(reinterpret_cast<const void*>(service), &value, p, result, &fc, list);
    if (succeeded(fc))
        place_result(result, target, td);
}

// The 17-character timestamp of a day or seconds under the first pattern, straight into target.
template <class Value, class Service>
void to_timestamp(Service service, const Value& value, void* target) {
    ConditionToken fc{};
    const void* list[] = {nullptr, &kPatternDescriptor, &kTimestampDescriptor, nullptr};
    plrt_dt_marked_call(reinterpret_cast<const void*>(service), &value, &patterns().native[1], target, &fc, list);
    succeeded(fc);
}

// A date or timestamp read under a pattern (or the first one): the day or the seconds.
template <class Value, class Service>
Value from_date(Service service, const void* x, const StringDescriptor* xd, const Varying20* p) {
    Input in(x, xd);
    Value value{};
    ConditionToken fc{};
    const void* list[] = {&in.d, &kPatternDescriptor, nullptr, nullptr};
    plrt_dt_marked_call(reinterpret_cast<const void*>(service), in.text.data(), p, &value, &fc, list);
    return succeeded(fc) ? value : Value{};
}

}  // namespace

// The seconds forms take their argument on top of the x87 stack (datetime_thunks.S).
extern "C" __attribute__((visibility("hidden"))) void plrt_dt_secstodate1(void* target, double seconds) {
    if (const Services* s = services())
        to_timestamp(s->datm, seconds, target);
}

extern "C" __attribute__((visibility("hidden"))) void plrt_dt_secstodate2(const void* pattern,
                                                                         const StringDescriptor* pd, void* target,
                                                                         const StringDescriptor* td, double seconds) {
    if (const Services* s = services())
        to_date(s->datm, seconds, pattern, pd, target, td);
}

}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

int32_t _KVAPBDD0() {
    int32_t day = 0;
    if (const Services* s = services())
        local_time(*s, &day, nullptr, nullptr);
    return day;
}

int32_t _KVAPBDD1(const void* date, const StringDescriptor* d) {
    const Services* s = services();
    return s ? from_date<int32_t>(s->days, date, d, &patterns().native[1]) : 0;
}

int32_t _KVAPBDD2(const void* date, const StringDescriptor* d, const void* pattern, const StringDescriptor* pd) {
    const Services* s = services();
    return s ? from_date<int32_t>(s->days, date, d, service_pattern(pattern, pd)) : 0;
}

double _KVAPBDS0() {
    double seconds = 0;
    if (const Services* s = services())
        local_time(*s, nullptr, &seconds, nullptr);
    return seconds;
}

double _KVAPBDS1(const void* stamp, const StringDescriptor* d) {
    const Services* s = services();
    return s ? from_date<double>(s->secs, stamp, d, &patterns().native[1]) : 0;
}

double _KVAPBDS2(const void* stamp, const StringDescriptor* d, const void* pattern, const StringDescriptor* pd) {
    const Services* s = services();
    return s ? from_date<double>(s->secs, stamp, d, service_pattern(pattern, pd)) : 0;
}

void _KVAPBDC1(int32_t days, void* target) {
    if (const Services* s = services())
        to_timestamp(s->date, days, target);
}

void _KVAPBDC2(int32_t days, const void* pattern, const StringDescriptor* pd, void* target,
               const StringDescriptor* td) {
    if (const Services* s = services())
        to_date(s->date, days, pattern, pd, target, td);
}

void _KVAPBDE0(void* target) {
    if (const Services* s = services())
        local_time(*s, nullptr, nullptr, static_cast<char*>(target));
}

void _KVAPBDE1(const void* pattern, const StringDescriptor* pd, void* target, const StringDescriptor* td) {
    const Services* s = services();
    double now = 0;
    if (s && local_time(*s, nullptr, &now, nullptr))
        to_date(s->datm, now, pattern, pd, target, td);
}

int32_t _KVAPBDW1(int32_t days) {
    const Services* s = services();
    if (!s)
        return 0;
    int32_t weekday = 0;
    ConditionToken fc{};
    s->dywk(&days, &weekday, &fc);
    return succeeded(fc) ? weekday : 0;
}

int32_t _KVAPBDW0() {
    const Services* s = services();
    int32_t day = 0;
    if (!s || !local_time(*s, &day, nullptr, nullptr))
        return 0;
    return _KVAPBDW1(day);
}

void _KVAPBDDA(void* target) {
    const Services* s = services();
    char stamp[kTimestampLength];
    if (s && local_time(*s, nullptr, nullptr, stamp))
        std::memcpy(target, stamp + 2, 6);
}

void _KVAPBDTI(void* target) {
    const Services* s = services();
    char stamp[kTimestampLength];
    if (s && local_time(*s, nullptr, nullptr, stamp))
        std::memcpy(target, stamp + 8, 9);
}

double _KVAPBDTV() {
    const Services* s = services();
    if (!s)
        return 0;
    int32_t hours = 0, minutes = 0;
    double seconds = 0;
    ConditionToken fc{};
    s->gmto(&hours, &minutes, &seconds, &fc);
    if (fc.is_success())
        return seconds;
    if (fc.value2 == kMsgNoTimeZone)
        return 86400.0;
    raise_error(fc.value2);
    return 0;
}

}  // extern "C"
