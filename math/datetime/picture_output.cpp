// ZARDATE and ZARDATM: a Lilian day or Lilian seconds written as text under a picture.
#include "datetime/dt_internal.h"
#include "rbmath/datetime.h"

namespace {

// One call's arguments in a common form, so that both services share format_call; timestamp
// selects the default picture, the AM/PM step and some of the tokens.
struct OutputCall {
    bool timestamp;
    void* picture;
    ArgumentInfo picture_info;
    void* result;
    ArgumentInfo result_info;
    ConditionToken* feedback;
};

// The picture text: one blank is empty; an empty picture takes the default of the national
// language (before the first '*' for dates, after it for timestamps).
void picture_text(const InputText& in, const Locale& locale, bool timestamp, const char** start, const char** end) {
    *start = in.text;
    *end = in.end;
    // Exactly one blank counts as empty; two blanks are kept as a picture.
    if (*end - *start == 1 && **start == ' ')
        *end = *start;
    if (*start != *end)
        return;
    const char* d = locale.default_pictures();
    const char* star = std::strchr(d, '*');
    if (timestamp) {
        *start = star ? star + 1 : d + std::strlen(d);
        *end = *start + std::strlen(*start);
    } else {
        *start = d;
        *end = star ? star : d + std::strlen(d);
    }
}

// A return of 0 means nothing to report. kFmtFull has a token although the text is still stored.
int token_for(bool timestamp, int code) {
    switch (code) {
    case kFmtDone: return 0;
    case kFmtFull: return timestamp ? ctv::ZAR2527 : ctv::ZAR2526;
    case kFmtBadToken: return ctv::ZAR2518;
    case kFmtNoEra: case kFmtBadYear: return timestamp ? ctv::ZAR2506 : ctv::ZAR2512;
    case kFmtNameWidth: return ctv::ZAR2534;
    default: return ctv::ZAR2518;
    }
}

// Everything after the range check and the splitting of the value into d.
void format_call(const OutputCall& c, DateParts& d, int32_t lilian) {
    InputText pic;
    ResultField field;
    int error = 0;
    if (!zar2dt_input_text(c.picture, c.picture_info, &pic, &error) ||
        !zar2dt_result_field(c.result, c.result_info, &field, &error)) {
        zar2dt_feedback(c.feedback, error);
        return;
    }
    if (lilian < kLilianFirst || lilian > kLilianLast) {
        zar2dt_blank_result(field);
        zar2dt_feedback(c.feedback, ctv::ZAR2512);
        return;
    }
    Locale locale;
    ConditionToken load{};
    if (!zar2dt_load_locale(&locale, &load)) {
        zar2dt_blank_result(field);
        zar2dt_feedback(c.feedback, load);
        return;
    }
    const char* ps;
    const char* pe;
    picture_text(pic, locale, c.timestamp, &ps, &pe);
    // A negative value rejects the picture; otherwise the value becomes d.era_form below.
    int era = zar2dt_era_token(ps, pe);
    if (era < 0) {
        zar2dt_blank_result(field);
        zar2dt_feedback(c.feedback, ctv::ZAR2520);
        return;
    }
    zar2dt_lilian_to_ymd(lilian, &d);
    // Needed only as the second output of zar2dt_weekday; its value is not used.
    int32_t reserved;
    zar2dt_weekday(lilian, &reserved, &d.weekday);
    zar2dt_find_era(&d, locale.era1);
    zar2dt_find_era2(&d, locale.era2);
    d.era_form = era;
    // With AM/PM in the picture the hour moves to the 12-hour clock before formatting: 0 becomes
    // 12 AM, 12 stays 12 PM, 15 becomes 3 PM. Otherwise it stays on the 24-hour clock.
    if (c.timestamp && zar2dt_has_ampm(ps, pe)) {
        d.afternoon = 0;
        if (d.hours == 12) {
            d.afternoon = 1;
        } else if (d.hours == 0) {
            d.hours = 12;
        } else if (d.hours > 12) {
            d.hours -= 12;
            d.afternoon = 1;
        }
    }
    int code;
    zar2dt_format(field.start, ps, &d, &code, &locale, pe, field.start + field.length);
    ConditionToken store{};
    // A full field still gets its text stored, with a token as well; other failures leave blanks.
    if (code == kFmtDone || code == kFmtFull)
        zar2dt_store_string(field, &store);
    else
        zar2dt_blank_result(field);
    // A failure to store takes precedence over the formatting code, so one token at most is
    // reported.
    if (!store.is_success())
        zar2dt_feedback(c.feedback, store);
    else if (int token = token_for(c.timestamp, code))
        zar2dt_feedback(c.feedback, token);
}

}  // namespace

extern "C" {

__attribute__((noinline)) void ZARDATE(const int32_t* lilian, void* picture, void* result, ConditionToken* feedback) {
    zar2dt_clear(feedback);
    OutputCall c{false, picture, zar2dt_argument_info(2), result,
                 zar2dt_argument_info(3), feedback};
    // The time parts stay zero, as a Lilian day carries no time.
    DateParts d{};
    format_call(c, d, *lilian);
}

__attribute__((noinline)) void ZARDATM(const double* lilian_seconds, void* picture, void* result,
                                       ConditionToken* feedback) {
    zar2dt_clear(feedback);
    // Tested before the value is split; on this path the result field is left untouched, unlike
    // the range failure in format_call.
    if (!zar2dt_seconds_in_range(*lilian_seconds)) {
        zar2dt_feedback(feedback, ctv::ZAR2505);
        return;
    }
    OutputCall c{true, picture, zar2dt_argument_info(2), result,
                 zar2dt_argument_info(3), feedback};
    DateParts d{};
    int32_t lilian;
    // Must come before format_call, which takes the day from lilian and expects the time parts in
    // d.
    zar2dt_split_seconds(*lilian_seconds, &lilian, &d.hours, &d.minutes, &d.seconds, &d.milliseconds);
    format_call(c, d, lilian);
}

}  // extern "C"
