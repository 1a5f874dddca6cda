// The date and time services' shared pieces: the date parts record, the era tables, the
// date/time locale block, the caller's string arguments and the feedback rule. Nothing here is
// exported; the exported services are declared in rbmath/datetime.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "rbcore/ctval.h"
#include "rbcore/services.h"
#include "rt/descriptors.h"
#include "rt/token.h"

// ---------------------------------------------------------------------------------------------
// Calendar

inline constexpr int32_t kLilianFirst = 1;          // Friday 15 October 1582
inline constexpr int32_t kLilianLast = 3074324;     // Friday 31 December 9999

// The working record of the converters, the validator, the formatter and the parser. Every
// field is a signed 32-bit integer and starts at zero.
struct DateParts {
    int32_t era_form;       // 0 none, 1 first era table, 2 second, -1 both
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t day_of_year;    // nonzero only when the date was given as year and day of year
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t milliseconds;
    int32_t afternoon;      // 1 = PM
    int32_t weekday;        // 1 Sunday ... 7 Saturday
    int32_t era1_year, era1_month, era1_day, era1_index;   // index 1-based, 0 = in no era
    int32_t era2_year, era2_month, era2_day, era2_index;
};
static_assert(sizeof(DateParts) == 76, "date parts record");

// One era: its first day and how many years it lasts (era year 1 is the start year).
struct EraEntry {
    int32_t start_year;
    int32_t start_month;
    int32_t start_day;
    int32_t years;
};
static_assert(sizeof(EraEntry) == 16, "era entry");

inline constexpr int kMaxEras = 20;
inline constexpr int kEra1NameBytes = 7;            // 6 characters and a NUL
inline constexpr int kEra2ShortBytes = 11;          // 10 characters and a NUL
inline constexpr int kEra2LongBytes = 21;           // 20 characters and a NUL

// Era table 1 (<JJJJ>): count, entries, then count names of 7 bytes. Era table 2 (<CCCC>,
// <CCCCCCCC>): count, entries, count short names of 11 bytes, count long names of 21 bytes.
struct EraTable {
    int32_t count;
    EraEntry entry[1];      // count entries; the names follow them
};
inline const char* era1_name(const EraTable* t, int i) {
    return reinterpret_cast<const char*>(&t->entry[t->count]) + kEra1NameBytes * i;
}
inline const char* era2_short_name(const EraTable* t, int i) {
    return reinterpret_cast<const char*>(&t->entry[t->count]) + kEra2ShortBytes * i;
}
inline const char* era2_long_name(const EraTable* t, int i) {
    return reinterpret_cast<const char*>(&t->entry[t->count]) + kEra2ShortBytes * t->count +
           kEra2LongBytes * i;
}
constexpr int32_t era1_table_bytes(int n) { return 4 + 23 * n; }
constexpr int32_t era2_table_bytes(int n) { return 4 + 48 * n; }

extern const int32_t zar2dt_days_before_common[13];
extern const int32_t zar2dt_days_before_leap[13];

void zar2dt_ymd_to_lilian(const DateParts* d, int32_t* lilian);
void zar2dt_lilian_to_ymd(int32_t lilian, DateParts* d);
void zar2dt_is_leap_year(int32_t* flag, const DateParts* d);
bool zar2dt_leap(int32_t year);
int32_t zar2dt_month_length(int32_t year, int32_t month);
// Validation result codes: 0 valid, 1 year, 2 era year, 4 day, 8 month, 16 before the
// Gregorian calendar, 26 in no era.
int zar2dt_validate_date(DateParts* d, int32_t* result, const EraTable* era1, const EraTable* era2);
void zar2dt_weekday(int32_t lilian, int32_t* reserved, int32_t* weekday);
void zar2dt_find_era(DateParts* d, const EraTable* era1);
void zar2dt_find_era2(DateParts* d, const EraTable* era2);

// Lilian seconds: 86400.0 (day 1, 00:00:00.000) to 265621679999.999 (day 3,074,324,
// 23:59:59.999). The test reads the bits of the double, so no NaN or infinity ever meets an x87
// compare.
bool zar2dt_seconds_in_range(double seconds);
// Splits valid Lilian seconds into the day number and the time of day, rounded once to whole
// milliseconds.
void zar2dt_split_seconds(double seconds, int32_t* day, int32_t* hours, int32_t* minutes,
                          int32_t* secs, int32_t* milliseconds);
// day x 86400 + hours x 3600 + minutes x 60 + seconds + milliseconds / 1000.
double zar2dt_lilian_seconds(int32_t day, int32_t hours, int32_t minutes, int32_t seconds,
                             int32_t milliseconds);

// The module's decimal formatter: width 1-4 writes the last width digits zero-padded ("%02d"),
// width 0 the digits without leading zeros ("%-2d"); returns the characters written, at most
// room (the rest is cut).
int zar2dt_decimal(char* out, int room, int32_t value, int width);

// ---------------------------------------------------------------------------------------------
// National-language data

inline constexpr int32_t kLocaleBytes = 793;
inline constexpr int32_t kMessageBufferBytes = 400;
// ENU layout.
inline constexpr int kMonthNamesUpper = 0;          // 12 x 21
inline constexpr int kMonthAbbrevUpper = 252;       // 12 x 3, no NUL
inline constexpr int kMonthNamesMixed = 288;        // 12 x 21
inline constexpr int kMonthAbbrevMixed = 540;       // 12 x 3
inline constexpr int kDayNamesUpper = 576;          // 7 x 11
inline constexpr int kDayAbbrevUpper = 653;         // 7 x 3
inline constexpr int kDayNamesMixed = 674;          // 7 x 11
inline constexpr int kDayAbbrevMixed = 751;         // 7 x 3
inline constexpr int kDefaultPictures = 772;        // 21
// JPN layout.
inline constexpr int kJpnMonthNames = 0;            // 12 x 21
inline constexpr int kJpnDayNames = 252;            // 7 x 11
inline constexpr int kJpnMonthShort = 329;          // 12 x 5
inline constexpr int kJpnDayShort = 389;            // 7 x 3
inline constexpr int kMonthNameBytes = 21;
inline constexpr int kDayNameBytes = 11;

enum class Language { kEnu, kJpn, kOther };

// The date/time locale block with its era tables as a service call reads them: a view of the
// calling thread's national-language data, good until the thread's next load.
struct Locale {
    const uint8_t* block = nullptr;
    const EraTable* era1 = nullptr;
    const EraTable* era2 = nullptr;
    Language language = Language::kOther;

    const char* at(int offset) const { return reinterpret_cast<const char*>(block) + offset; }
    const char* month_upper(int m) const { return at(kMonthNamesUpper + kMonthNameBytes * (m - 1)); }
    const char* month_mixed(int m) const { return at(kMonthNamesMixed + kMonthNameBytes * (m - 1)); }
    const char* month_abbrev_upper(int m) const { return at(kMonthAbbrevUpper + 3 * (m - 1)); }
    const char* month_abbrev_mixed(int m) const { return at(kMonthAbbrevMixed + 3 * (m - 1)); }
    const char* day_upper(int w) const { return at(kDayNamesUpper + kDayNameBytes * (w - 1)); }
    const char* day_mixed(int w) const { return at(kDayNamesMixed + kDayNameBytes * (w - 1)); }
    const char* day_abbrev_upper(int w) const { return at(kDayAbbrevUpper + 3 * (w - 1)); }
    const char* day_abbrev_mixed(int w) const { return at(kDayAbbrevMixed + 3 * (w - 1)); }
    const char* jpn_month(int m) const { return at(kJpnMonthNames + kMonthNameBytes * (m - 1)); }
    const char* jpn_day(int w) const { return at(kJpnDayNames + kDayNameBytes * (w - 1)); }
    const char* jpn_month_short(int m) const { return at(kJpnMonthShort + 5 * (m - 1)); }
    const char* jpn_day_short(int w) const { return at(kJpnDayShort + 3 * (w - 1)); }
    const char* default_pictures() const { return at(kDefaultPictures); }

    // Lets go of the view (the data stays with the thread).
    void release();
};

// The national-language data of messages 16-45 of the national language's message file, as the
// calling thread last loaded it when the language and the message file are still the same, else
// loaded now (the JPN short names built too). False with the failing token in *feedback (a
// message token, or 222 for a malformed text).
bool zar2dt_load_locale(Locale* locale, ConditionToken* feedback);

// The message file the locale comes from: "ZARRT" + the national-language code + ".MSG". Tests
// may name a folder of their own that is searched first (NULL: the message service's search).
void zar2dt_set_message_folder(const char* folder);

// ---------------------------------------------------------------------------------------------
// Pictures

// Result codes of the formatter and the parser.
enum : int {
    kFmtDone = 0, kFmtFull = 4, kFmtNoEra = 14, kFmtBadToken = 24, kFmtBadYear = 64, kFmtNameWidth = 99,
};
enum : int {
    kParseOk = 0, kParseEraAfterDate = 2, kParseNoEraName = 3, kParseBadDay = 4, kParseBadMonth = 8,
    kParseBadHours = 9, kParseBadMinutes = 10, kParseBadSeconds = 11, kParseShort = 16,
    kParseBadToken = 24, kParseIncomplete = 32, kParseStorage = 100,
};

int zar2dt_era_token(const char* picture, const char* picture_end);
int zar2dt_has_ampm(const char* picture, const char* picture_end);
void zar2dt_format(char* out, const char* picture, DateParts* d, int* result, const Locale* locale,
                   const char* picture_end, char* out_end);
// A text copied with letters upper-cased, the first blank of a run of blanks as '/', the rest of
// the run dropped and a final '/' removed. A text of up to kShortTextBytes is copied into the
// object itself; a longer one into storage from the thread's heap, freed with the object.
struct NormalText {
    static constexpr uint32_t kShortTextBytes = 256;
    char* text = nullptr;
    char* end = nullptr;
    char short_copy[kShortTextBytes + 1];

    NormalText() = default;
    NormalText(const NormalText&) = delete;
    NormalText& operator=(const NormalText&) = delete;
    ~NormalText();
};
// False when storage for a long text cannot be had (token in *feedback).
bool zar2dt_normalise_picture(const char* text, const char* end, NormalText* out, ConditionToken* feedback);
void zar2dt_parse(const char* input, const char* picture, DateParts* d, int* result, const Locale* locale,
                  const char* picture_end, const char* input_end, ConditionToken* feedback, int timestamp);
// The two-digit-year rule with the century window and the clock's year.
int32_t zar2dt_two_digit_year(int32_t yy);

// ---------------------------------------------------------------------------------------------
// The caller's strings

// What the string-argument service tells about one argument: its kind, current and maximum
// length; no_descriptor when the caller passed none (message 502).
struct ArgumentInfo {
    int kind = 0;
    uint32_t current = 0;
    uint32_t maximum = 0;
    bool no_descriptor = false;
};

// An input text (picture or date) as the services read it: native characters in [text, end);
// host texts are converted into the owned copy.
inline constexpr uint32_t kHostWorkBytes = 256;
struct InputText {
    const char* text = nullptr;
    const char* end = nullptr;
    char host_copy[kHostWorkBytes];
};
// Finds the text of an input argument; false with a _ZARCTVAL index in *error.
bool zar2dt_input_text(void* argument, const ArgumentInfo& info, InputText* out, int* error);

// The field that a result argument offers, filled with blanks; false with an index in *error.
struct ResultField {
    uint8_t* argument = nullptr;
    int kind = 0;
    char* start = nullptr;
    uint32_t length = 0;
};
bool zar2dt_result_field(void* argument, const ArgumentInfo& info, ResultField* field, int* error);
// Finishes the result by its kind (terminator, prefix, host conversion).
void zar2dt_store_string(const ResultField& field, ConditionToken* feedback);
// Leaves the field all blanks of its character set (the prefix of a prefixed kind unchanged).
void zar2dt_blank_result(const ResultField& field);

// ---------------------------------------------------------------------------------------------
// The core's services as the date services use them

// The feedback rule of the date services is the core's (_ZAR2RESULT): the token goes into the
// caller's feedback code, or, without one, a failure is signalled (on a terminating thread only
// its message is written).
inline void zar2dt_feedback(ConditionToken* feedback, const ConditionToken& token) {
    _ZAR2RESULT(feedback, &token);
}
inline void zar2dt_feedback(ConditionToken* feedback, int ctval_index) {
    _ZAR2RESULT(feedback, &_ZARCTVAL[ctval_index]);
}
inline void zar2dt_clear(ConditionToken* feedback) {
    if (feedback)
        *feedback = _ZARCTVAL[0];
}

// Native <-> host character set through the core's converters (the built-in pair, or the TRTAB
// module's), which work from the last byte to the first, so target and source may be the same.
inline void zar2dt_to_host(void* target, const void* source, uint32_t length) { _ZAR2CA2E(target, source, length); }
inline void zar2dt_to_native(void* target, const void* source, uint32_t length) { _ZAR2CE2A(target, source, length); }

// The string information of the exported service's own argument at position, through the
// core's ZARGSI. ZARGSI reads the arguments of the routine that calls it, so this is inlined
// into the service itself. Without descriptors (ZAR0502) an input is a string with a 2-byte
// length prefix and a result field 80 characters.
[[gnu::always_inline]] inline ArgumentInfo zar2dt_argument_info(uint16_t position) {
    ArgumentInfo info;
    int32_t kind = 0, current = 0, maximum = 0;
    ConditionToken fc;
    ZARGSI(&position, &kind, &current, &maximum, &fc);
    if (fc.same_condition(_ZARCTVAL[ctv::ZAR0502])) {
        info.kind = kKindChar;
        info.maximum = 80;
        info.no_descriptor = true;
        return info;
    }
    info.kind = kind;
    info.current = static_cast<uint32_t>(current);
    info.maximum = static_cast<uint32_t>(maximum);
    return info;
}

// Heap storage of the calling thread (_ZAR2GTST with heap -2, ZARFRST).
inline void* zar2dt_get_storage(int32_t size, ConditionToken* feedback) {
    void* p = nullptr;
    _ZAR2GTST(-2, size, &p, 0, feedback);
    return feedback->is_success() ? p : nullptr;
}
inline void zar2dt_free_storage(void* p) {
    if (!p)
        return;
    ConditionToken ignored;
    ZARFRST(&p, &ignored);
}
