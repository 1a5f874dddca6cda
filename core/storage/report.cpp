// The storage report of RPTSTG(ON), written by the main thread at the end of the run (and at the
// end of a pre-initialised enclave): messages of severity 0 with the HEAP option's sizes and the
// heap and pool statistics, numbers right-aligned in ten columns.
#include <cstdio>
#include <cstring>

#include "messages/messages.h"
#include "storage/storage.h"
#include "velmar/environment.h"

namespace {

// The report's lines, by message number.
enum : uint32_t {
    kMsgReportHeading = 3810,
    kMsgHeapInitialSize = 3812,
    kMsgHeapIncrement = 3813,
    kMsgHeapStorage = 3815,
    // Printed twice, as are the get and free messages: once for the heaps and once for the pool,
    // so the heading line before the group tells a reader which figures are meant.
    kMsgLargestInUse = 3816,
    kMsgHeapsCreated = 3817,
    kMsgHeapsDiscarded = 3818,
    kMsgPoolStorageHeading = 3819,
    kMsgSuccessfulGets = 3820,
    kMsgSuccessfulFrees = 3821,
};


void line(int message_number, int insert_count = 0, const char* const* inserts = nullptr) {
    zar2_report_line(zar2_msg_info_token(message_number), insert_count, inserts, kStandardOutput);
}

// The widest uint32_t, 4294967295, fills exactly ten columns, so text always fits with its
// terminator; 8192 gets six leading blanks.
void number_line(int message_number, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%10u", static_cast<unsigned>(value));
    const char* inserts[1] = {text};
    line(message_number, 1, inserts);
}

void empty_line() { zar2_report_text("\r\n", 2, kStandardOutput); }

void write_storage_report() {
    velmar::DateTime now{};
    velmar::query_date_time(&now);
    // One byte more than the field, so that a name filling its whole width still ends in a null.
    char name[sizeof VOKDATA.program_name + 1];
    std::memcpy(name, VOKDATA.program_name, sizeof VOKDATA.program_name);
    name[sizeof VOKDATA.program_name] = '\0';
    char stamp[6][8];
    std::snprintf(stamp[0], sizeof stamp[0], "%04u", static_cast<unsigned>(now.year));
    const unsigned two[5] = {now.month, now.day, now.hours, now.minutes, now.seconds};
    // Slot 0 holds the year, hence i + 1; the remainder keeps each part to two digits.
    for (int i = 0; i < 5; ++i)
        std::snprintf(stamp[i + 1], sizeof stamp[i + 1], "%02u", two[i] % 100);
    const char* heading[7] = {name, stamp[0], stamp[1], stamp[2], stamp[3], stamp[4], stamp[5]};
    line(kMsgReportHeading, 7, heading);
    empty_line();

    const StorageArea& s = zar2_storage_area();
    line(kMsgHeapStorage);
    // The option's value before rounding: an option of 0 prints 2097152, while zar2_heap_round
    // makes the segment 2101248 bytes.
    number_line(kMsgHeapInitialSize, zar2_heap_option_initial_size());
    number_line(kMsgHeapIncrement, zar2_heap_option_increment());
    // The peak counts whole segments, thread heaps included, not the bytes callers requested.
    number_line(kMsgLargestInUse, VOKDATA.heap_peak);
    number_line(kMsgHeapsCreated, s.heaps_created);
    number_line(kMsgHeapsDiscarded, s.heaps_discarded);
    number_line(kMsgSuccessfulGets, s.gets);
    number_line(kMsgSuccessfulFrees, s.frees);
    // The first pool alone adds 4096 bytes, so zero means no pool storage was obtained and the
    // section is left out.
    if (s.pool_bytes) {
        empty_line();
        line(kMsgPoolStorageHeading);
        number_line(kMsgLargestInUse, s.pool_bytes);
        number_line(kMsgSuccessfulGets, s.pool_gets);
        number_line(kMsgSuccessfulFrees, s.pool_frees);
    }
}

}  // namespace

// The writer has no early return, so the log opened here is closed after the last line.
void zar2_storage_report() {
    zar2_report_log_open();
    write_storage_report();
    zar2_report_log_close();
}
