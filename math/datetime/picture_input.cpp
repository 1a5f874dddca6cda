// ZARDAYS and ZARSECS: a date or timestamp text read under a picture into a Lilian day or
// Lilian seconds.
#include "datetime/dt_internal.h"
#include "rbmath/datetime.h"

namespace {

// One call's arguments in a common form, so that both services share read_call; timestamp selects
// the default picture and the token for short input.
struct InputCall {
    bool timestamp;
    void* text;
    ArgumentInfo text_info;
    void* picture;
    ArgumentInfo picture_info;
    ConditionToken* feedback;
};

// Parse codes → tokens. An era token after a date field and the time fields out of range are
// failures of both services.
int parse_token(bool timestamp, int code) {
    switch (code) {
    case 1: return ctv::ZAR2513;
    case kParseEraAfterDate: return ctv::ZAR2521;
    case kParseNoEraName: return ctv::ZAR2509;
    case kParseBadDay: return ctv::ZAR2508;
    case kParseBadMonth: return ctv::ZAR2517;
    case kParseBadHours: return ctv::ZAR2510;
    case kParseBadMinutes: return ctv::ZAR2516;
    case kParseBadSeconds: return ctv::ZAR2519;
    case kParseShort: return timestamp ? ctv::ZAR2525 : ctv::ZAR2520;
    case kParseBadToken: return ctv::ZAR2518;
    case kParseIncomplete: return ctv::ZAR2507;
    default: return ctv::ZAR2518;
    }
}

// These numbers come from zar2dt_validate_date and are separate from the parse codes: 16 here
// gives ZAR2513, while the parser's 16 means short input. The two mappings must not be swapped.
int validation_token(int code) {
    switch (code) {
    case 1: case 16: return ctv::ZAR2513;
    case 2: return ctv::ZAR2521;
    case 4: return ctv::ZAR2508;
    case 8: return ctv::ZAR2517;
    case 26: return ctv::ZAR2509;
    default: return ctv::ZAR2518;
    }
}

// Parses and validates; true with the date and time in d.
bool read_call(const InputCall& c, DateParts* d) {
    InputText text, pic;
    int error = 0;
    if (!zar2dt_input_text(c.text, c.text_info, &text, &error) ||
        !zar2dt_input_text(c.picture, c.picture_info, &pic, &error)) {
        zar2dt_feedback(c.feedback, error);
        return false;
    }
    Locale locale;
    // Receives the token of a failed locale load or storage request; it reaches the caller only on
    // those two paths.
    ConditionToken status{};
    if (!zar2dt_load_locale(&locale, &status)) {
        zar2dt_feedback(c.feedback, status);
        return false;
    }
    // Tests the picture as passed, before zar2dt_parse puts a default in place of an empty one.
    if (zar2dt_era_token(pic.text, pic.end) < 0) {
        zar2dt_feedback(c.feedback, ctv::ZAR2520);
        return false;
    }
    int code;
    zar2dt_parse(text.text, pic.text, d, &code, &locale, pic.end, text.end, &status, c.timestamp);
    int token = 0;
    if (code == kParseStorage) {
        zar2dt_feedback(c.feedback, status);
        return false;
    }
    if (code != kParseOk) {
        token = parse_token(c.timestamp, code);
    } else {
        int32_t v;
        // A non-zero return marks an invalid date, with the reason in v. A text can parse and
        // still fail here.
        if (zar2dt_validate_date(d, &v, locale.era1, locale.era2))
            token = validation_token(v);
    }
    if (token) {
        zar2dt_feedback(c.feedback, token);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

__attribute__((noinline)) void ZARDAYS(void* date, void* picture, int32_t* lilian, ConditionToken* feedback) {
    // Feedback and result are reset before anything can fail, so a failed call returns 0 with its
    // token.
    zar2dt_clear(feedback);
    *lilian = 0;
    // The numbers are the positions of date and picture in the parameter list and must follow it
    // if it changes.
    InputCall c{false, date, zar2dt_argument_info(1), picture, zar2dt_argument_info(2),
                feedback};
    DateParts d{};
    // Time fields in the picture are still read and range-checked, but they do not affect the day.
    if (read_call(c, &d))
        zar2dt_ymd_to_lilian(&d, lilian);
}

__attribute__((noinline)) void ZARSECS(void* timestamp, void* picture, double* lilian_seconds,
                                       ConditionToken* feedback) {
    zar2dt_clear(feedback);
    *lilian_seconds = 0.0;
    InputCall c{true, timestamp, zar2dt_argument_info(1), picture,
                zar2dt_argument_info(2), feedback};
    // Zeroed parts make time fields absent from the picture count as 0, so a date alone gives
    // midnight.
    DateParts d{};
    if (read_call(c, &d)) {
        int32_t lilian;
        zar2dt_ymd_to_lilian(&d, &lilian);
        *lilian_seconds = zar2dt_lilian_seconds(lilian, d.hours, d.minutes, d.seconds, d.milliseconds);
    }
}

}  // extern "C"
