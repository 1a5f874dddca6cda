// The date and time built-ins over the math library's date services, with the clock fixed:
// DAYS, SECS, DAYSTODATE, SECSTODATE, DATETIME, WEEKDAY, DATE, TIME and the Greenwich offset;
// the accepted patterns (case, host set, garbage), the ERROR subcodes of service failures, and
// targets shorter and longer than the 20-character result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../convert/convert_support.h"
#include "kit/fixed_clock.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

using namespace convtest;

extern "C" void secstodate1(double seconds, void* target);
extern "C" void secstodate2(double seconds, const void* pattern, const StringDescriptor* pd, void* target,
                            const StringDescriptor* td);

namespace {

StringDescriptor chars(uint32_t length, uint8_t flags = 0) {
    return {kDescriptorString, kStrCharacter, 0, flags, length};
}
StringDescriptor varying(uint32_t maximum) { return {kDescriptorString, kStrCharVarying, 0, 0, maximum}; }

std::string host(const std::string& s) {
    std::string h(s.size(), 0);
    _ZAR2CA2E(h.data(), s.data(), uint32_t(s.size()));
    return h;
}

// The single ERROR a call raised, as "family/subcode", "" for none.
std::string error_raised() {
    if (raised().empty())
        return "";
    if (raised().size() > 1 || raised()[0].code != 11) {
        std::string all;
        for (auto& e : raised())
            all += " " + std::to_string(e.code) + ":" + std::to_string(e.family) + "/" + std::to_string(e.subcode);
        return "other" + all;
    }
    return std::to_string(raised()[0].family) + "/" + std::to_string(raised()[0].subcode);
}

// Friday 5 January 2024, 13:04:05.67, one hour east of Greenwich.
const velmar::DateTime kNow{2024, 1, 5, 13, 4, 5, 67, 60, 5};
constexpr int32_t kToday = 161155;

struct ClockFixed {
    explicit ClockFixed(const velmar::DateTime& t = kNow) { fix_clock(&t); }
    ~ClockFixed() { fix_clock(nullptr); }
};

// DAYSTODATE(d, p) into a CHARACTER target of the given length (guarded on both sides).
struct DateOut {
    std::string text;
    std::string error;
    bool guards_intact;
};
DateOut days_to_date(int32_t d, const std::string& pattern, uint32_t length) {
    Recorder r;
    std::string buf(length + 8, '#');
    StringDescriptor pd = chars(uint32_t(pattern.size()));
    StringDescriptor td = chars(length);
    _KVAPBDC2(d, pattern.data(), &pd, buf.data() + 4, &td);
    bool intact = buf.substr(0, 4) == "####" && buf.substr(length + 4) == "####";
    return {buf.substr(4, length), error_raised(), intact};
}

TEST(DateBuiltins, DaysAndDaysToDateUnderEachKindOfPattern) {
    struct Case { std::string date, pattern; int32_t days; } cases[] = {
        {"15101582", "DDMMYYYY", 1},
        {"20240105", "YYYYMMDD", kToday},
        {"010524", "MMDDYY", kToday},
        {"2024005", "YYYYDDD", kToday},
        {"Jan052024", "MmmDDYYYY", kToday},
        {"JAN052024", "MMMDDYYYY", kToday},
        {"20000229", "YYYYMMDD", 152444},
        {"19991231000000000", "YYYYMMDDHHMISS999", 152384},
    };
    ClockFixed clock;
    for (auto& c : cases) {
        Recorder r;
        StringDescriptor dd = chars(uint32_t(c.date.size())), pd = chars(uint32_t(c.pattern.size()));
        EXPECT_EQ(_KVAPBDD2(c.date.data(), &dd, c.pattern.data(), &pd), c.days) << c.pattern;
        EXPECT_EQ(error_raised(), "") << c.pattern;
        DateOut out = days_to_date(c.days, c.pattern, 20);
        EXPECT_EQ(out.text, c.date + std::string(20 - c.date.size(), ' ')) << c.pattern;
        EXPECT_EQ(out.error, "") << c.pattern;
    }
    // DAYS(d) reads the timestamp pattern.
    Recorder r;
    const char stamp[] = "15821015000000000";
    StringDescriptor sd = chars(17);
    EXPECT_EQ(_KVAPBDD1(stamp, &sd), 1);
    EXPECT_EQ(error_raised(), "");
}

// The result is 20 characters: a longer target is blank-padded, never filled from beyond it; a
// shorter one gets its length and nothing past it is written.
TEST(DateBuiltins, TargetLengthsAroundTheTwentyCharacterResult) {
    for (uint32_t length : {1u, 5u, 8u, 19u, 20u, 21u, 40u, 300u}) {
        DateOut out = days_to_date(1, "YYYYMMDD", length);
        std::string want = std::string("15821015") + std::string(length > 8 ? length - 8 : 0, ' ');
        EXPECT_EQ(out.text, want.substr(0, length)) << length;
        EXPECT_TRUE(out.guards_intact) << length;
        EXPECT_EQ(out.error, "") << length;
    }
    // A VARYING target takes what its maximum holds, and that length.
    Recorder r;
    char v[2 + 30];
    std::memset(v, '#', sizeof v);
    StringDescriptor pd = chars(8), td = varying(30);
    _KVAPBDC2(1, "YYYYMMDD", &pd, v, &td);
    uint16_t n;
    std::memcpy(&n, v, 2);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(std::string(v + 2, 20), "15821015            ");
    EXPECT_EQ(v[22], '#');
}

// Patterns outside the table, by case, by a character, by garbage or by length, raise ERROR
// 195/4; the service then formats under its default picture. A host-set pattern, input and
// target are converted.
TEST(DateBuiltins, PatternTableCaseHostSetAndGarbage) {
    const std::string bad[] = {"YYYY-MM-DD", "yyyymmdd", "MMmDDYY", "YYYYMMDDX", "YYYYMMD",
                               std::string("\xff\x00\x80YYYYMMDD\x01", 12), "", std::string(200, 'Y')};
    for (auto& p : bad) {
        DateOut out = days_to_date(kToday, p, 20);
        EXPECT_EQ(out.error, "195/4") << p.size();
        EXPECT_TRUE(out.guards_intact);
        Recorder r;
        StringDescriptor dd = chars(8), pd = chars(uint32_t(p.size()));
        _KVAPBDD2("20240105", &dd, p.data(), &pd);
        // The default picture then fails on the date: the pattern's ERROR comes first.
        ASSERT_FALSE(raised().empty());
        EXPECT_EQ(raised()[0].family * 100 + raised()[0].subcode, 195 * 100 + 4) << p.size();
    }
    // "MmmDDYY" and "MMMDDYY" are two entries.
    EXPECT_EQ(days_to_date(kToday, "MmmDDYY", 7).text, "Jan0524");
    EXPECT_EQ(days_to_date(kToday, "MMMDDYY", 7).text, "JAN0524");

    Recorder r;
    std::string hp = host("DDMMYYYY"), hd = host("15101582");
    StringDescriptor pd = chars(8, kStrHost), dd = chars(8, kStrHost);
    EXPECT_EQ(_KVAPBDD2(hd.data(), &dd, hp.data(), &pd), 1);
    char out[10];
    StringDescriptor td = chars(10, kStrHost);
    _KVAPBDC2(1, hp.data(), &pd, out, &td);
    EXPECT_EQ(std::string(out, 10), host("15101582  "));
    // A native pattern spelled in the host set is not accepted.
    StringDescriptor native_pd = chars(8);
    _KVAPBDD2("15101582", &dd, hp.data(), &native_pd);
    EXPECT_EQ(raised().size(), 2u);

    // A VARYING input and a NUL-ended pattern give their own lengths.
    Recorder r2;
    char vin[2 + 16] = {8, 0};
    std::memcpy(vin + 2, "15101582garbage!", 16);
    StringDescriptor vd = varying(16), nd = {kDescriptorString, kStrCharNul, 0, 0, 12};
    EXPECT_EQ(_KVAPBDD2(vin, &vd, "DDMMYYYY\0zzz", &nd), 1);
    EXPECT_EQ(error_raised(), "");
}

// Service failures become ERROR with the subcode of the service's message.
TEST(DateBuiltins, ServiceFailuresRaiseErrorWithTheirSubcodes) {
    EXPECT_EQ(days_to_date(0, "YYYYMMDD", 20).error, "195/8");
    EXPECT_EQ(days_to_date(3074325, "YYYYMMDD", 20).error, "195/8");
    {
        Recorder r;
        char out[20];
        StringDescriptor pd = chars(8), td = chars(20);
        secstodate2(0.0, "YYYYMMDD", &pd, out, &td);
        EXPECT_EQ(error_raised(), "195/9");
    }
    {
        Recorder r;
        EXPECT_EQ(_KVAPBDW1(1), 6);
        EXPECT_EQ(_KVAPBDW1(3074324), 6);
        EXPECT_EQ(error_raised(), "");
        _KVAPBDW1(3074325);
        EXPECT_EQ(error_raised(), "195/8");
    }
    {
        // A date that is no date under its pattern.
        Recorder r;
        StringDescriptor dd = chars(8), pd = chars(8);
        EXPECT_EQ(_KVAPBDD2("20241301", &dd, "YYYYMMDD", &pd), 0);
        EXPECT_EQ(raised().size(), 1u);
        EXPECT_EQ(raised()[0].code, 11);
    }
}

TEST(DateBuiltins, SecondsFormsRoundTrip) {
    Recorder r;
    const char stamp[] = "20240105130405670";
    StringDescriptor sd = chars(17), pd = chars(17);
    double s = _KVAPBDS2(stamp, &sd, "YYYYMMDDHHMISS999", &pd);
    EXPECT_NEAR(s, kToday * 86400.0 + 13 * 3600 + 4 * 60 + 5.67, 1e-4);
    EXPECT_EQ(_KVAPBDS1(stamp, &sd), s);
    char out1[17];
    secstodate1(s, out1);
    EXPECT_EQ(std::string(out1, 17), stamp);
    char out2[25];
    StringDescriptor p2 = chars(8), td = chars(25);
    secstodate2(s, "DDMMYYYY", &p2, out2, &td);
    EXPECT_EQ(std::string(out2, 25), "05012024                 ");
    char out3[17];
    _KVAPBDC1(kToday, out3);
    EXPECT_EQ(std::string(out3, 17), "20240105000000000");
    EXPECT_EQ(error_raised(), "");
}

TEST(DateBuiltins, NowFromTheClock) {
    ClockFixed clock;
    Recorder r;
    char date[6], time[9], stamp[18], pictured[12];
    stamp[17] = '#';  // DATETIME() writes 17 characters, not the clock service's NUL after them
    _KVAPBDDA(date);
    _KVAPBDTI(time);
    _KVAPBDE0(stamp);
    EXPECT_EQ(stamp[17], '#');
    StringDescriptor pd = chars(9), td = chars(12);
    _KVAPBDE1("MmmDDYYYY", &pd, pictured, &td);
    EXPECT_EQ(std::string(date, 6), "240105");
    EXPECT_EQ(std::string(time, 9), "130405670");
    EXPECT_EQ(std::string(stamp, 17), "20240105130405670");
    EXPECT_EQ(std::string(pictured, 12), "Jan052024   ");
    EXPECT_EQ(_KVAPBDD0(), kToday);
    EXPECT_EQ(_KVAPBDW0(), 6);
    EXPECT_NEAR(_KVAPBDS0(), kToday * 86400.0 + 13 * 3600 + 4 * 60 + 5.67, 1e-4);
    EXPECT_EQ(_KVAPBDTV(), 3600.0);
    EXPECT_EQ(error_raised(), "");
}

TEST(DateBuiltins, GreenwichOffsetOfAnUnknownZoneIsOneDay) {
    velmar::DateTime t = kNow;
    t.timezone = velmar::kTimezoneUndefined;
    ClockFixed clock(t);
    Recorder r;
    EXPECT_EQ(_KVAPBDTV(), 86400.0);
    EXPECT_EQ(error_raised(), "");
    t.timezone = -90;
    fix_clock(&t);
    EXPECT_EQ(_KVAPBDTV(), -5400.0);
}

}  // namespace
