// The message output: the process-wide handle of the message destination (the MSGFILE file,
// opened on first use, or standard error), the message-output lock, and writing a text there.
// Also _ZAR2GMSG, _ZAR2LMSG and _ZAR2UMSG, and zar2_msgfile_close for the end of the process.
//
// No message is lost to a MSGFILE file that fails: one that cannot be opened leaves the message
// to standard error (and is tried again on the next one); one that refuses a write keeps what it
// took before, and that message and every later one go to standard error. Either way the notice
// ZAR0457 follows once.
#include "gwindows/message_window.h"
#include "messages/message_event.h"
#include "messages/message_options.h"
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/message.h"
#include "velmar/process.h"

namespace {

constexpr uint32_t kHandleLimitStep = 20;

int g_handle = 0;            // 0: not open
bool g_msgfile_aside = false;
bool g_msgfile_refused = false;   // a write to the MSGFILE file failed: it is not used again
bool g_notice_due = false;        // ZAR0457 is to be written after the current output
bool g_notice_written = false;

}  // namespace

void zar2_msg_lock() { ZAR2GETSEMA(6, nullptr); }
void zar2_msg_unlock() { ZAR2RELSEMA(6, nullptr); }

const char* zar2_msg_msgfile_in_force() {
    return g_msgfile_aside || g_msgfile_refused ? nullptr : zar2_msg_option_msgfile();
}

void zar2_msg_output_failed() {
    if (!g_notice_written)
        g_notice_due = true;
}

bool zar2_msg_take_notice() {
    if (!g_notice_due)
        return false;
    g_notice_due = false;
    g_notice_written = true;
    return true;
}

void zar2_msg_set_aside_msgfile(bool aside) { g_msgfile_aside = aside; }

void zar2_msg_reset_handle() {
    if (g_handle > kStandardError)
        velmar::close_message_output(g_handle);
    g_handle = 0;
}

uint32_t zar2_msgfile_open() {
    const char* msgfile = zar2_msg_msgfile_in_force();
    if (!msgfile) {
        g_handle = kStandardError;
        return kMsgOk;
    }
    // Out of handles: the limit grows by 20 at a time for as long as the system lets it grow.
    int handle = 0;
    velmar::ApiRet rc;
    while ((rc = velmar::open_message_output(msgfile, &handle)) == velmar::kErrorTooManyOpenFiles) {
        if (velmar::raise_file_handle_limit(kHandleLimitStep) != velmar::kNoError)
            break;
    }
    if (rc != velmar::kNoError) {
        g_handle = 0;
        return kMsgOutputFile;
    }
    g_handle = handle;
    return kMsgOk;
}

uint32_t zar2_msg_output_handle(int* handle) {
    uint32_t code = g_handle ? kMsgOk : zar2_msgfile_open();
    *handle = g_handle;
    return code;
}

void zar2_msgfile_close() {
    zar2_msg_lock();
    if (g_handle > kStandardError)
        velmar::close_message_output(g_handle);
    g_handle = 0;
    g_msgfile_refused = false;
    g_notice_due = false;
    g_notice_written = false;
    zar2_msg_unlock();
}

uint32_t zar2_msg_write(int handle, const char* text, uint32_t length, int destination,
                        const ConditionToken* token) {
    const char* msgfile = zar2_msg_msgfile_in_force();
    if (Zar2EventHandler handler = zar2_msg_event_handler(5)) {
        MessageEventData data{20, length, text, uint32_t(handle),
                              handle == kStandardOutput || handle == kStandardError ? nullptr : msgfile};
        Zar2EventBlock block{24, 5, {'Z', 'A', 'R', 0}, 0, 0, &data};
        handler(&block);
        if (block.return_code == 0 && block.answer == 4)
            return kMsgOk;
    }
    // A Glasswork program shows its messages in windows: a message with a token in a message
    // box titled with its severity, plain text in the message window; once the process is
    // ending nothing is shown. A MSGFILE set still takes destinations 1 and 2.
    bool to_file = msgfile && destination != 3;
    if (!to_file && (VOKDATA.application_type & 3) == 3) {
        if (VOKDATA.termination_flags & 1)
            return kMsgOk;
        if (token) {
            uint32_t answer = 0;
            zar2_gw_message_box(text, length, token->severity(), nullptr, &answer);
        } else {
            ConditionToken result;
            zar2_gw_line(text, length, nullptr, &result);
        }
        return kMsgOk;
    }
    if (destination == 3)
        handle = kStandardOutput;
    velmar::ApiRet rc = velmar::put_message(handle, text, length);
    if (rc != velmar::kNoError && handle > kStandardError && handle == g_handle) {
        // The MSGFILE file refused the text (a full disk, a failing device): the text goes to
        // standard error, and so does every later one.
        g_msgfile_refused = true;
        zar2_msg_output_failed();
        zar2_msg_reset_handle();
        g_handle = kStandardError;
        rc = velmar::put_message(kStandardError, text, length);
    }
    return rc == velmar::kNoError ? kMsgOk : uint32_t(rc);
}

void zar2_msg_end_run() {
    // A run that can write no message at all ends as a failed run.
    zar2_end_failed_run(zar2_ctval(ctv::ZAR0457));
}

extern "C" {

void _ZAR2GMSG(int32_t* handle, ConditionToken* feedback) {
    int h = 0;
    zar2_msg_lock();
    uint32_t code = zar2_msg_output_handle(&h);
    zar2_msg_unlock();
    if (handle)
        *handle = h;
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

void _ZAR2LMSG(ConditionToken* feedback) {
    zar2_msg_lock();
    zar2_result_store(feedback, ctv::kSuccess);
}

void _ZAR2UMSG(ConditionToken* feedback) {
    zar2_msg_unlock();
    zar2_result_store(feedback, ctv::kSuccess);
}

}  // extern "C"
