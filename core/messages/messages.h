// The message services inside the core: getting a message text from the message files, the
// message output handle and its lock, writing a text, and the message result codes. The
// exported services (ZARMSG, ZARMOUT, ZARMGET and the _ZAR2 ones) are built on these.
#pragma once

#include <cstdint>
#include <cstring>

#include "internal.h"
#include "rt/token.h"

// Message result codes: what the services work with until their end turns them into a token
// (zar2_msg_code_token). 0 is success; 2 a missing message file; any code that is not one of
// these becomes ZAR3102 with the code in decimal as its insert.
enum : uint32_t {
    kMsgOk = 0,
    kMsgFileNotFound = 2,
    kMsgNumberMissing = 100001,
    kMsgFileMissing = 100002,
    kMsgNoSuchInsert = 100003,
    kMsgFreeFailed = 100004,
    kMsgUnusableKind = 100005,
    kMsgUnusableKind2 = 100006,
    kMsgInsertNumber = 100007,
    kMsgTruncated = 100008,
    kMsgNoInstance = 100009,
    kMsgCounterWrapped = 100010,
    kMsgInsertTooLong = 100011,
    kMsgInstanceFailed = 100012,
    kMsgFlagValue = 100013,
    kMsgNoQualifyingData = 100014,
    kMsgPoolStorage = 100015,
    kMsgWindowThread = 100016,
    kMsgBadDestination = 100017,
    kMsgWindowShow = 100018,
    kMsgReplyStorage = 100019,
    kMsgInstanceStorage = 100020,
    kMsgQueueFull = 100021,
    kMsgOutputFile = 100022,
    kMsgBadToken = 100023,
    kMsgNotString = 100024,
    kMsgNoDescriptor = 100025,
    kMsgNoNul = 100026,
};

// Message destinations: 1 and 2 the message output (MSGFILE or standard error), 3 standard output.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The token of an informational message of facility ZAR (severity 0): the report lines and the
// attention pop-up's texts, which no service answers with.
inline ConditionToken zar2_msg_info_token(int message_number) {
    ConditionToken t{};
    t.value2 = static_cast<int16_t>(message_number);
    t.flags = 0x41;
    std::memcpy(t.facility, "ZAR", 3);
    return t;
}

// The token of a result code; ZAR3102 carries the code as insert 1.
ConditionToken zar2_msg_code_token(uint32_t code);

// The message file name of a facility: facility, "RT", the national language, ".MSG"; the
// facility of the success token is "ZAR". name must hold 13 bytes.
void zar2_msg_file_name(const ConditionToken& token, const char* natlang, char* name);
// The message identifier: facility, four digits, severity letter ("ZAR0803S"); 9 bytes.
void zar2_msg_id(const ConditionToken& token, char* id);

// Tests point the message files to a folder of their own (NULL: the platform's search).
void zar2_msg_set_file_folder(const char* folder);

// Gets the message text of the token with the inserts into a buffer from the thread's heap,
// which the caller frees with zar2_msg_free_text. The text ends with CR LF; when it starts with
// the message id and ":", the ":" becomes the severity letter. The national language falls back
// to "ENU" when its file is missing.
uint32_t zar2_msg_text(const ConditionToken& token, uint32_t insert_count, const char* const* inserts,
                       char** text, uint32_t* length);
uint32_t zar2_msg_free_text(char* text);

// The inserts of a token's instance-specific information: kMsgOk with the count and texts (the
// texts stay owned by the record), kMsgNoInstance when the token has no record, another result
// code when the record cannot be read.
uint32_t zar2_token_inserts(const ConditionToken& token, const char* inserts[9], uint32_t lengths[9],
                            uint32_t* count);

// The message output: the lock (run-time semaphore type 6) and the process-wide handle, opened
// on first use; kMsgOutputFile when the MSGFILE file cannot be opened (the handle stays not open).
void zar2_msg_lock();
void zar2_msg_unlock();
uint32_t zar2_msg_output_handle(int* handle);
// Opens the message output file now; kMsgOutputFile on failure.
uint32_t zar2_msgfile_open();
// While set aside, MSGFILE counts as not set: the output goes to standard error.
void zar2_msg_set_aside_msgfile(bool aside);
// The MSGFILE name in force (NULL when not set or set aside).
const char* zar2_msg_msgfile_in_force();
// Forgets the handle so that the next message opens the file again.
void zar2_msg_reset_handle();
// The MSGFILE file failed the current output (it could not be opened, or refused a write) and
// the output went to standard error: the notice ZAR0457 is due, once per process.
void zar2_msg_output_failed();
// True once when the notice is due (the caller writes it).
bool zar2_msg_take_notice();

// Writes a text to a destination: the event 5 handler first, then the handle (destination 3:
// standard output). A platform failure comes back as its code.
uint32_t zar2_msg_write(int handle, const char* text, uint32_t length, int destination,
                        const ConditionToken* token);

// The work of ZARMSG and _ZAR2MSG: a token's message with the given inserts (inserts NULL: the
// inserts of its instance-specific information) to destination 1, 2 or 3. When the message
// output file cannot be opened the message goes to standard error, followed by ZAR0457 the
// first time, and the next message tries the file again; the result is the message's own.
uint32_t zar2_msg_issue(const ConditionToken& token, uint32_t insert_count, const char* const* inserts,
                        int destination, bool have_feedback);

// After an output: writes ZAR0457 when it is due (zar2_msg_output_failed) and ends the run when
// neither the output (its result `code`) nor the notice could be written; answers `code`.
uint32_t zar2_msg_write_notice_if_due(uint32_t code);

// The work of ZARMOUT: a text to destination 1, 2 or 3, under the lock.
uint32_t zar2_msg_put_text(const char* text, uint32_t length, int destination, bool have_feedback);

// The message-file problem line for a failure token, naming the message file of a facility.
uint32_t zar2_msgfile_line(const ConditionToken& failure, const ConditionToken& facility_of, int destination);

// The run cannot go on writing messages at all: ends it, with a return code that is not 0.
[[noreturn]] void zar2_msg_end_run();
