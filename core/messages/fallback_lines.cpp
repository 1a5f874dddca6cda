// The fixed lines written when a message cannot be produced: the message-file problem line
// (" Runbase Message file not found, file = ZARRTENU.MSG") and the message id line
// ("ZAR0803:"). zar2_msg_fallback and zar2_msg2_fallback write a message and, when that fails,
// these two lines; _ZAR2EMSG writes the problem line alone.
//
// The problem line says "not found" when the failure is a missing message file (ZAR0458) and
// "cannot be accessed" for every other failure, so that a missing file is reported as missing.
#include <cstdio>
#include <cstring>

#include "messages/message_options.h"
#include "messages/messages.h"
#include "rbcore/services.h"

namespace {

constexpr char kNotFound[] = " Runbase Message file not found, file = ";
constexpr char kNotAccessible[] = " Runbase Message file cannot be accessed, file = ";

// The first five bytes (severity, message number, flags) decide; the facility does not count.
bool is_missing_file(const ConditionToken& failure) {
    return std::memcmp(&failure, &zar2_ctval(ctv::ZAR0458), 5) == 0;
}

// The id line: facility, the message number in four digits (the first four of a longer
// number), ":", CR LF.
uint32_t id_line(const ConditionToken& token, int destination) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", unsigned(uint16_t(token.value2)));
    char line[16];
    const char* facility = token.is_success() ? "ZAR" : token.facility;
    int n = std::snprintf(line, sizeof line, "%.3s%.4s:\r\n", facility, digits);
    return zar2_msg_put_text(line, uint32_t(n), destination, true);
}

ConditionToken with_fallback(const ConditionToken& token, ConditionToken failure, int destination,
                             ConditionToken* feedback) {
    if (!failure.is_success()) {
        zar2_msgfile_line(failure, token, destination);
        id_line(token, destination);
    }
    if (feedback)
        *feedback = failure;
    return failure;
}

}  // namespace

uint32_t zar2_msgfile_line(const ConditionToken& failure, const ConditionToken& facility_of, int destination) {
    char name[13];
    zar2_msg_file_name(facility_of, zar2_msg_option_natlang(), name);
    char line[96];
    int n = std::snprintf(line, sizeof line, "%s%s\r\n", is_missing_file(failure) ? kNotFound : kNotAccessible,
                          name);
    zar2_msg_lock();
    int handle = 0;
    if (zar2_msg_output_handle(&handle) != kMsgOk)
        handle = kStandardError;
    uint32_t code = zar2_msg_write(handle, line, uint32_t(n), destination, nullptr);
    zar2_msg_unlock();
    return code;
}

ConditionToken zar2_msg_fallback(const ConditionToken& token, int destination, ConditionToken* feedback) {
    ConditionToken fc;
    int32_t to = destination;
    ZARMSG(&token, &to, &fc);
    return with_fallback(token, fc, destination, feedback);
}

ConditionToken zar2_msg2_fallback(const ConditionToken& token, int insert_count, const char* const* inserts,
                                  int destination, ConditionToken* feedback) {
    ConditionToken fc;
    int32_t count = insert_count, to = destination;
    _ZAR2MSG(&token, &count, inserts, &to, &fc);
    return with_fallback(token, fc, destination, feedback);
}

extern "C" void _ZAR2EMSG(const ConditionToken* token, int32_t* destination, ConditionToken* feedback) {
    uint32_t code;
    if (!destination || (*destination != 1 && *destination != 2))
        code = kMsgBadDestination;
    else if (!token)
        code = kMsgBadToken;
    else
        code = zar2_msgfile_line(*token, *token, *destination);
    zar2_result_store(feedback, zar2_msg_code_token(code));
}
