// NATLANG and MSGFILE for the message services, read from the options control block.
#include "messages/message_options.h"

#include <cstring>

#include "rt/options.h"

namespace {
// Holds a copy of the MSGFILE name, because the control block keeps only a pointer and the
// caller's string may not last.
char g_msgfile[260];
}  // namespace

const char* zar2_msg_option_natlang() { return _ZAROPTCB.natlang[0] ? _ZAROPTCB.natlang : "ENU"; }

const char* zar2_msg_option_msgfile() {
    // An empty name counts as not set.
    return _ZAROPTCB.msgfile && _ZAROPTCB.msgfile[0] ? _ZAROPTCB.msgfile : nullptr;
}

void zar2_msg_set_options(const char* natlang, const char* msgfile) {
    // Exactly three bytes are copied, so natlang must have at least three.
    std::memcpy(_ZAROPTCB.natlang, natlang ? natlang : "ENU", 3);
    _ZAROPTCB.natlang[3] = 0;
    if (msgfile) {
        std::strncpy(g_msgfile, msgfile, sizeof g_msgfile - 1);
        g_msgfile[sizeof g_msgfile - 1] = 0;
        _ZAROPTCB.msgfile = g_msgfile;
    } else {
        _ZAROPTCB.msgfile = nullptr;
    }
}
