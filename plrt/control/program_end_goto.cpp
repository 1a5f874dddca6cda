// _KVAPERFB: a GOTO out of the program. Compiled code calls it for a GOTO whose label lies
// outside the PL/I program's end point (the first routine up the stack with PL/I flag 0x10):
// the program ends (FINISH, as at its normal end) unless another end point further up still
// runs, and control goes to the label. On a thread other than the main one it does nothing: a
// program end there is the task's.
#include <cstring>

#include "control/conditions.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace {

bool end_point(const ProcedureTrailer* t) {
    return t && std::memcmp(t->eyecatcher, "KVA", 3) == 0 && (t->pli_word & kPliEndPoint);
}

// The frame of the first routine up the stack that is an end point, or NULL.
uint8_t* end_point_frame() {
    uint32_t frame = 0, code = 0;
    for (int guard = 0; guard < 4096; ++guard) {
        uint32_t caller = 0, caller_code = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &caller, &caller_code, &t);
        if (!caller && !caller_code)
            return nullptr;
        if (end_point(t))
            return reinterpret_cast<uint8_t*>(caller);
        if (!caller)
            return nullptr;
        frame = caller;
        code = caller_code;
    }
    return nullptr;
}

// True when a frame exit registered above the frame belongs to another end point.
bool outer_end_point(uint8_t* frame) {
    uint8_t* at = frame;
    for (int guard = 0; guard < 4096; ++guard) {
        uint8_t* exit_frame = nullptr;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALKEXITLIST(&at, &exit_frame, &t);
        if (!exit_frame)
            return false;
        if (end_point(t))
            return true;
        at = exit_frame;
    }
    return false;
}

}  // namespace

using namespace plrt::control;

extern "C" __attribute__((regparm(1))) void _KVAPERFB(const Label* label) {
    uint32_t main = 0;
    _ZAR2MTHR(&main);
    if (!main)
        return;
    uint8_t* frame = end_point_frame();
    if (!frame || !outer_end_point(frame))
        raise_codes(kCondFinish, 13, kFinishEnd, kValidOnLoc);
    ConditionToken feedback{};
    ZARGOTO(label, &feedback);
}
