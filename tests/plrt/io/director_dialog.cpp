// The test program's director dialog, linked in place of the library's
// plrt/io/director_dialog.cpp (whose own dialogs test_glasswork_dialogs tests): a test may set a
// dialog of its own; without one the dialog ends cancelled, with no reply text.
#include "director_support.h"

namespace {
std::atomic<director_test::DialogRoutine> g_dialog{nullptr};
}  // namespace

director_test::DialogRoutine director_test::redirect_dialog(DialogRoutine routine) { return g_dialog.exchange(routine); }

void kvab_director_dialog(TerminalRequest* request) {
    if (director_test::DialogRoutine routine = g_dialog.load()) {
        routine(request);
        return;
    }
    request->dialog.length = 0;
    request->dialog.button = 2;
}
