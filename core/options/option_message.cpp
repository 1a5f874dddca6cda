// The messages of the option processing go to the message output with their inserts, and the
// lines of the RPTOPTS report to the report log while it is open (a Glasswork program without
// MSGFILE). Kept in an object of its own (the library's service objects), so that a unit test
// may link a recorder in its place.
#include "internal.h"
#include "options/options.h"

void zar2_options_message(int ctval, int insert_count, const char* const* inserts) {
    if (insert_count > kOptionMessageMaxInserts)
        insert_count = kOptionMessageMaxInserts;
    if (zar2_report_log_is_open())
        zar2_report_line(zar2_ctval(ctval), insert_count, inserts, 1);
    else
        zar2_issue_ctval(ctval, insert_count, inserts);
}
