// The core's global anchor VOKDATA, the user-exit block ZARCXIT and the process state.
#include "internal.h"

extern "C" {
Vokdata VOKDATA = [] {
    Vokdata v{};
    v.core_member_id[0] = 'Z';
    v.core_member_id[1] = 'A';
    v.core_member_id[2] = 'R';
    v.main_routine = reinterpret_cast<MainRoutineRecord*>(~uintptr_t{0});
    v.century_window = 80;
    return v;
}();

ZarCxit ZARCXIT = {kSystemLevel, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr};
}

CoreProcessState zar2_process{};
