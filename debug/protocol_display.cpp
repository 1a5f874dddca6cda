// The fixed texts of session-start failures: one line on standard error. One of the library's
// service objects, so that a unit test may link a recorder in its place.
#include "pipe_protocol.h"
#include "velmar/message.h"

void protocol_display(const char* text, uint32_t length) {
    velmar::put_message(2, text, length);
    velmar::put_message(2, "\n", 1);
}
