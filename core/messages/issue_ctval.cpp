// Messages of the predefined tokens that the core writes on its own behalf: start-up failures
// and option warnings (zar2_issue_ctval, before and after the message file is known), and the
// lines of the options and storage reports (zar2_report_line, zar2_report_text).
//
// The reports of a Glasswork program without MSGFILE go to the report log, the file RBRPTGW.LOG
// in the current directory, which is opened around each report and closed after it (a message
// box for every line of a report would have to be answered line by line). Every other program,
// and a Glasswork program whose report log cannot be opened, writes its report lines to the
// message output like every other message.
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/message.h"
#include "velmar/process.h"

namespace {

constexpr char kReportLog[] = "RBRPTGW.LOG";
constexpr uint32_t kHandleLimitStep = 20;
constexpr int32_t kReportLineBytes = 256;

int g_report_log = 0;   // 0: not open

}  // namespace

void zar2_issue_ctval(int ctval_index, int insert_count, const char* const* inserts) {
    static ConditionToken token;
    if (ctval_index < 0 || ctval_index >= ctv::kCount)
        ctval_index = ctv::ZAR0102;
    token = zar2_ctval(ctval_index);
    ConditionToken fc;
    zar2_msg2_fallback(token, insert_count, inserts, 1, &fc);
}

void zar2_issue_ctval(int ctval_index) { zar2_issue_ctval(ctval_index, 0, nullptr); }

void zar2_report_log_open() {
    if ((VOKDATA.application_type & 3) != 3 || zar2_msg_msgfile_in_force() || g_report_log)
        return;
    int handle = 0;
    velmar::ApiRet rc;
    while ((rc = velmar::open_message_output(kReportLog, &handle)) == velmar::kErrorTooManyOpenFiles) {
        if (velmar::raise_file_handle_limit(kHandleLimitStep) != velmar::kNoError)
            break;
    }
    g_report_log = rc == velmar::kNoError ? handle : 0;
}

bool zar2_report_log_is_open() { return g_report_log != 0; }

void zar2_report_log_close() {
    if (g_report_log)
        velmar::close_message_output(g_report_log);
    g_report_log = 0;
}

ConditionToken zar2_report_line(const ConditionToken& token, int insert_count, const char* const* inserts,
                                int destination) {
    ConditionToken fc;
    if (!g_report_log)
        return zar2_msg2_fallback(token, insert_count, inserts, destination, &fc);
    // The line with its inserts, cut to the buffer when it is longer.
    char line[kReportLineBytes];
    int32_t count = insert_count, capacity = kReportLineBytes, length = 0;
    _ZAR2MGET(&token, &count, inserts, line, &capacity, &length, &fc);
    if (length > 0)
        velmar::put_message(g_report_log, line, uint32_t(length));
    return fc;
}

void zar2_report_text(const char* text, uint32_t length, int destination) {
    if (g_report_log)
        velmar::put_message(g_report_log, text, length);
    else
        zar2_msg_put_text(text, length, destination, true);
}
