// Messages of the predefined tokens that the core writes on its own behalf: start-up failures
// and option warnings (zar2_issue_ctval, before and after the message file is known) and the
// lines of the storage report (zar2_report_line), which go to the message output like every other
// message: a report log of their own for Glasswork programs is not built.
#include "messages/messages.h"
#include "rbcore/services.h"

void zar2_issue_ctval(int ctval_index, int insert_count, const char* const* inserts) {
    static ConditionToken token;
    if (ctval_index < 0 || ctval_index >= ctv::kCount)
        ctval_index = ctv::ZAR0102;
    token = zar2_ctval(ctval_index);
    ConditionToken fc;
    zar2_msg2_fallback(token, insert_count, inserts, 1, &fc);
}

void zar2_issue_ctval(int ctval_index) { zar2_issue_ctval(ctval_index, 0, nullptr); }

ConditionToken zar2_report_line(const ConditionToken& token, int insert_count, const char* const* inserts,
                                int destination) {
    ConditionToken fc;
    return zar2_msg2_fallback(token, insert_count, inserts, destination, &fc);
}
