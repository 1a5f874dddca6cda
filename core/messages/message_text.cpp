// Getting a message text: the token's facility and the national language name the message
// file; the platform's message service reads the numbered text and puts the inserts in.
#include <cstdio>
#include <cstring>

#include "messages/message_options.h"
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/message.h"

namespace {

// Fetches a numbered text into a heap buffer that starts at this size and grows by it until the
// text fits. zar2_msg_text derives the file path from the token and the language, and on success
// hands the buffer to the caller, who must release it with zar2_msg_free_text.
constexpr uint32_t kTextStep = 256;
char g_file_folder[512];

// The storage of a work buffer: the thread's heap, or the user heap on a thread that is ending
// (or not known to the run time).
int32_t work_heap() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    return tcb && !(tcb->flags & kThreadTerminating) ? -2 : 0;
}

// A platform code not listed here passes through unchanged, so callers can receive values outside
// the kMsg codes.
uint32_t code_of(velmar::ApiRet rc) {
    switch (rc) {
    case velmar::kNoError: return kMsgOk;
    case velmar::kErrorFileNotFound: return kMsgFileMissing;
    case velmar::kErrorMessageNotFound: return kMsgNumberMissing;
    case velmar::kErrorInsertCount:
    case velmar::kErrorInvalidParameter: return kMsgBadToken;
    default: return rc;
    }
}

void file_path(const ConditionToken& token, const char* natlang, char* path, size_t size) {
    char name[13];
    zar2_msg_file_name(token, natlang, name);
    if (g_file_folder[0])
        std::snprintf(path, size, "%s/%s", g_file_folder, name);
    else
        std::snprintf(path, size, "%s", name);
}

}  // namespace

void zar2_msg_set_file_folder(const char* folder) {
    std::snprintf(g_file_folder, sizeof g_file_folder, "%s", folder ? folder : "");
}

// Fills exactly 13 bytes: 3 for the facility, 2, 3 for the language, and 5 for the extension with
// its NUL. Facility and natlang must each supply three bytes.
void zar2_msg_file_name(const ConditionToken& token, const char* natlang, char* name) {
    const char* facility = token.is_success() ? "ZAR" : token.facility;
    std::memcpy(name, facility, 3);
    std::memcpy(name + 3, "RT", 2);
    std::memcpy(name + 5, natlang, 3);
    std::memcpy(name + 8, ".MSG", 5);
}

void zar2_msg_id(const ConditionToken& token, char* id) {
    const char* facility = token.is_success() ? "ZAR" : token.facility;
    int severity = token.severity() <= 4 ? token.severity() : 4;
    // A number above 9999 keeps its last four digits, so 12345 gives 2345. This holds the id to
    // the 9 bytes that callers provide.
    std::snprintf(id, 9, "%.3s%04u%c", facility, unsigned(uint16_t(token.value2)) % 10000,
                  kSeverityLetters[severity]);
}

uint32_t zar2_msg_text(const ConditionToken& token, uint32_t insert_count, const char* const* inserts,
                       char** text, uint32_t* length) {
    *text = nullptr;
    *length = 0;
    const char* natlang = zar2_msg_option_natlang();
    char path[600];
    uint32_t number = uint16_t(token.value2);
    // Each round takes a new buffer and reads the text again: one of 600 bytes is refused at 256
    // and 512 and fits at 768.
    for (uint32_t capacity = kTextStep;; capacity += kTextStep) {
        void* buffer = nullptr;
        int32_t heap = work_heap(), size = int32_t(capacity);
        ConditionToken fc;
        _ZAR2GTST(heap, size, &buffer, 0, &fc);
        if (!fc.is_success() || !buffer)
            return kMsgPoolStorage;
        char* out = static_cast<char*>(buffer);
        file_path(token, natlang, path, sizeof path);
        velmar::ApiRet rc = velmar::get_message(inserts, insert_count, out, capacity, number, path, length);
        // Only a missing file leads to ENU; a number missing from an existing national file
        // remains an error.
        if (rc == velmar::kErrorFileNotFound && std::strcmp(natlang, "ENU") != 0) {
            file_path(token, "ENU", path, sizeof path);
            rc = velmar::get_message(inserts, insert_count, out, capacity, number, path, length);
        }
        // Tested after the ENU attempt, since that text can be too long as well.
        if (rc == velmar::kErrorMessageTooLong) {
            zar2_msg_free_text(out);
            continue;
        }
        if (rc != velmar::kNoError) {
            // The buffer is released here and *text is still null, so callers have something to
            // free only after kMsgOk.
            zar2_msg_free_text(out);
            *length = 0;
            return code_of(rc);
        }
        int severity = token.severity();
        // Three facility letters and four digits put the colon at index 7, as in "ZAR0803:". The
        // length test keeps shorter texts from being read past their end.
        if (*length > 7 && out[7] == ':' && severity <= 4)
            out[7] = kSeverityLetters[severity];
        *text = out;
        return kMsgOk;
    }
}

uint32_t zar2_msg_free_text(char* text) {
    if (!text)
        return kMsgOk;
    void* address = text;
    ConditionToken fc;
    ZARFRST(&address, &fc);
    return fc.is_success() ? kMsgOk : kMsgFreeFailed;
}
