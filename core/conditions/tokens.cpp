// Building and taking apart condition tokens (ZARNCOD, ZARDCOD), and the token validation and
// validated comparison with which ZARSGL and the dispatch check the tokens they are given.
//
// A required argument address that is NULL makes either service answer ZAR0102 (the arguments
// do not make a valid token) instead of touching memory that is not there; ZARNCOD then writes
// no token, ZARDCOD still stores every field it has an address for.
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "rbcore/services.h"

namespace {

bool ascii_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool facility_alphanumeric(const char* facility) {
    return ascii_letter_or_digit(facility[0]) && ascii_letter_or_digit(facility[1]) &&
           ascii_letter_or_digit(facility[2]);
}

}  // namespace

extern "C" void ZARNCOD(int16_t* value1, int16_t* value2, int16_t* token_case, int16_t* severity,
                        int16_t* control, const char* facility, uint32_t* instance,
                        ConditionToken* result, ConditionToken* feedback) {
    if (!value1 || !value2 || !token_case || !severity || !control || !facility || !result) {
        zar2_result_store(feedback, ctv::ZAR0102);
        return;
    }

    // The checks in their order; the first failure is the answer, its value the insert.
    char insert[8];
    int error = ctv::kSuccess;
    if (*token_case < 0 || *token_case > 2) {
        error = ctv::ZAR0401;
        std::snprintf(insert, sizeof insert, "%d", *token_case);
    } else if (*severity < 0 || *severity > 4) {
        error = ctv::ZAR0403;
        std::snprintf(insert, sizeof insert, "%d", *severity);
    } else if (*control < 0 || *control > 7) {
        error = ctv::ZAR0402;
        std::snprintf(insert, sizeof insert, "%d", *control);
    } else {
        for (int i = 0; i < 3; ++i) {
            if (facility[i] != '\0' && !ascii_letter_or_digit(facility[i]))
                error = ctv::ZAR0452;
        }
        if (error != ctv::kSuccess) {
            std::memcpy(insert, facility, 3);
            insert[3] = '\0';
        }
    }
    if (error != ctv::kSuccess) {
        ConditionToken answer = zar2_ctval(error);
        const char* inserts[] = {insert};
        zar2_set_error_inserts(answer, 1, inserts);
        zar2_result_store(feedback, answer);
        return;
    }

    ConditionToken token;
    token.value1 = *value1;
    token.value2 = *value2;
    token.flags = static_cast<uint8_t>(*token_case * 64 + *severity * 8 + *control);
    std::memcpy(token.facility, facility, 3);
    token.instance = instance ? *instance : 0;
    *result = token;
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void ZARDCOD(const ConditionToken* token, int16_t* value1, int16_t* value2,
                        int16_t* token_case, int16_t* severity, int16_t* control, char* facility,
                        uint32_t* instance, ConditionToken* feedback) {
    if (!token) {
        zar2_result_store(feedback, ctv::ZAR0102);
        return;
    }
    // Read the token whole first: an output may overlay it.
    const ConditionToken t = *token;
    bool every_output = value1 && value2 && token_case && severity && control && facility && instance;
    if (token_case) *token_case = static_cast<int16_t>(t.token_case());
    if (severity) *severity = static_cast<int16_t>(t.severity());
    if (control) *control = static_cast<int16_t>(t.control());
    if (value1) *value1 = t.value1;
    if (value2) *value2 = t.value2;
    if (facility) std::memcpy(facility, t.facility, 3);
    if (instance) *instance = t.instance;

    int answer = ctv::kSuccess;
    if (!every_output)
        answer = ctv::ZAR0102;
    else if (!t.is_success() &&
             (t.token_case() < 1 || t.token_case() > 2 || t.severity() > 4 || !facility_alphanumeric(t.facility)))
        answer = ctv::ZAR0102;
    zar2_result_store(feedback, answer);
}

bool zar2_token_valid(const ConditionToken& token) {
    static const uint8_t zero[sizeof(ConditionToken)] = {};
    if (std::memcmp(&token, zero, sizeof zero) == 0)
        return true;
    return token.value1 >= 0 && token.value1 <= 4 && token.value1 == token.severity() &&
           token.token_case() == 1 && facility_alphanumeric(token.facility) &&
           token.value2 >= 0 && token.value2 <= 9999;
}

bool zar2_token_equal_checked(const ConditionToken& a, const ConditionToken& b) {
    if (a.same_condition(b))
        return true;
    if (!zar2_token_valid(b))
        zar2_signal(zar2_ctval(ctv::ZAR0102));
    return false;
}
