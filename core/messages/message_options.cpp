// NATLANG and MSGFILE for the message services. Until the options control block is part of the
// core the values are kept here, with the defaults of the options block: NATLANG "ENU" and no
// MSGFILE. Joined to the options block these read (and set) _ZAROPTCB.natlang and .msgfile.
#include "core/messages/message_options.h"

#include <cstring>

namespace {
char g_natlang[4] = "ENU";
char g_msgfile[260];
bool g_msgfile_set = false;
}  // namespace

const char* zar2_msg_option_natlang() { return g_natlang; }

const char* zar2_msg_option_msgfile() { return g_msgfile_set ? g_msgfile : nullptr; }

void zar2_msg_set_options(const char* natlang, const char* msgfile) {
    std::memcpy(g_natlang, natlang ? natlang : "ENU", 3);
    g_natlang[3] = 0;
    g_msgfile_set = msgfile != nullptr;
    if (msgfile) {
        std::strncpy(g_msgfile, msgfile, sizeof g_msgfile - 1);
        g_msgfile[sizeof g_msgfile - 1] = 0;
    }
}
