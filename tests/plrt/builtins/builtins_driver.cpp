// The driver of the kit-laid program builtins_program.S: runs the scenario its argument names
// and prints the results of the built-ins it calls.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/fixed_clock.h"
#include "plrtlib/services.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" void RETCPROC();
extern "C" void MATHPROC();

namespace {

void text_line() {
    // DCL LINE CHAR(40) VARYING INIT('  Order 4711: three red apples, 2.50  ');
    static const char text[] = "  Order 4711: three red apples, 2.50  ";
    const int32_t n = int32_t(sizeof text - 1);
    StringDescriptor line{kDescriptorString, kStrCharacter, 0, 0, uint32_t(n)};

    // PUT (VERIFY(LINE, ' ')): the first non-blank.
    uint8_t blanks[256];
    _KVAPBCVB(" ", 1, 0, 1, blanks);
    const int32_t first = _KVAPBCVR(text, n, 0, blanks, 1, 1);
    std::printf("VERIFY(LINE, ' ') = %d\n", first);
    // PUT (INDEX(LINE, ':')), then SUBSTR(LINE, VERIFY(...), INDEX(...) - VERIFY(...)).
    const int32_t colon = _KVAPBCIX(text, n, 0, ":", 1, 0, 1);
    std::printf("INDEX(LINE, ':') = %d\n", colon);
    const void* at = nullptr;
    StringDescriptor sd{};
    _KVAPBSUJ(text, &line, first, colon - first, &at, &sd);
    std::printf("SUBSTR(LINE, %d, %d) = '%.*s'\n", first, colon - first, int(sd.length), static_cast<const char*>(at));
    // The digits: SEARCH for the first digit, VERIFY for the first non-digit after it.
    uint8_t digits[256], non_digits[256];
    _KVAPBCVB("0123456789", 10, 0, 2, digits);
    _KVAPBCVB("0123456789", 10, 0, 1, non_digits);
    const int32_t d0 = _KVAPBCVR(text, n, 0, digits, 1, 1);
    const int32_t d1 = _KVAPBCVR(text, n, 0, non_digits, d0, 1);
    _KVAPBSUJ(text, &line, d0, d1 - d0, &at, &sd);
    std::printf("order number = '%.*s'\n", int(sd.length), static_cast<const char*>(at));
    // TRANSLATE(LINE, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz').
    uint8_t table[256];
    _KVAPBCTB("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, 0, "abcdefghijklmnopqrstuvwxyz", 26, 0, table);
    char upper[64];
    _KVAPBCTR(text, n, 0, upper, 0, 0, table);
    std::printf("TRANSLATE = '%.*s'\n", int(n), upper);
    // TRIM(LINE) and the last non-blank, VERIFY from the right.
    int32_t tn = 0;
    const void* ta = nullptr;
    _KVAPBCTM(text, n, 0, blanks, blanks, &tn, &ta);
    std::printf("TRIM = '%.*s'\n", int(tn), static_cast<const char*>(ta));
    std::printf("VERIFY(LINE, ' ', LENGTH(LINE)) from the right = %d\n", _KVAPBCVR(text, n, 0, blanks, n, -1));
    std::printf("TALLY(LINE, 'e') = %d\n", _KVAPBCTY(text, n, 0, "e", 1, 0));

    // With the clock at 9 March 2026, 14:05:07.25: DATETIME() and DATETIME('DDMmmYYYY') into
    // CHARACTER(17) and CHARACTER(12) targets, and the time of day cut out of the stamp.
    static const velmar::DateTime kNow{2026, 3, 9, 14, 5, 7, 25};
    fix_clock(&kNow);
    char stamp[17], dated[12];
    StringDescriptor sd17{kDescriptorString, kStrCharacter, 0, 0, 17}, sd12{kDescriptorString, kStrCharacter, 0, 0, 12};
    _KVAPBDE0(stamp);
    std::printf("DATETIME() = '%.17s'\n", stamp);
    StringDescriptor pd{kDescriptorString, kStrCharacter, 0, 0, 9};
    _KVAPBDE1("DDMmmYYYY", &pd, dated, &sd12);
    std::printf("DATETIME('DDMmmYYYY') = '%.12s'\n", dated);
    _KVAPBSUJ(stamp, &sd17, 9, 4, &at, &sd);
    std::printf("SUBSTR(DATETIME(), 9, 4) = '%.*s'\n", int(sd.length), static_cast<const char*>(at));
    // The month name: from the first letter (SEARCH) to the first digit after it (SEARCH again).
    uint8_t letters[256];
    _KVAPBCVB("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, 0, 2, letters);
    const int32_t m0 = _KVAPBCVR(dated, 12, 0, letters, 1, 1), m1 = _KVAPBCVR(dated, 12, 0, digits, m0, 1);
    _KVAPBSUJ(dated, &sd12, m0, m1 - m0, &at, &sd);
    _KVAPBCTR(at, int32_t(sd.length), 0, upper, 0, 0, table);
    std::printf("month = '%.*s'\n", int(sd.length), upper);
    fix_clock(nullptr);
}

// DAYS, DAYSTODATE into a target longer than the 20-character result, and WEEKDAY.
void dates() {
    StringDescriptor dd{kDescriptorString, kStrCharacter, 0, 0, 8}, pd = dd, td{kDescriptorString, kStrCharacter, 0, 0, 30};
    std::printf("DAYS('15101582', 'DDMMYYYY') = %d\n", _KVAPBDD2("15101582", &dd, "DDMMYYYY", &pd));
    char out[30];
    _KVAPBDC2(1, "YYYYMMDD", &pd, out, &td);
    std::printf("DAYSTODATE(1, 'YYYYMMDD') = '%.30s'\n", out);
    std::printf("WEEKDAY(1) = %d\n", _KVAPBDW1(1));
}

}  // namespace

LOCAL void print_retv(int32_t value) {
    std::printf("PLIRETV() = %d\n", value);
    std::fflush(stdout);
}

LOCAL void print_value(const char* what, double value) { std::printf("%s = %.12g\n", what, value); }
LOCAL void print_integer(const char* what, int32_t value) { std::printf("%s = %d\n", what, value); }

LOCAL void builtins_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    std::string_view what(reinterpret_cast<const char*>(argument + 2), n);
    if (what == "retcode")
        RETCPROC();
    else if (what == "text")
        text_line();
    else if (what == "dates")
        dates();
    else if (what == "math")
        MATHPROC();
    std::fflush(stdout);
}
