// The dialogs of the director thread (requests 0x1001 and 0x1002). The library has no dialog
// windows of the terminal files: every dialog ends as cancelled (button 2), with no reply
// text. One of the library's service objects, so that a test may link a dialog of its own.
#include "io/director.h"

void kvab_director_dialog(TerminalRequest* request) {
    request->dialog.length = 0;
    request->dialog.button = 2;
}
