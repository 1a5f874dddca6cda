// Frame exit records: termination exits (ZARRTX) and user condition handlers (ZARHDLR)
// registered on a frame, kept per thread, newest first.
#pragma once

#include "rt/module.h"
#include "rt/token.h"

struct FrameExitRecord {
    FrameExitRecord* next;
    uint8_t* frame;                    // frame pointer of the registering routine
    void* true_return;                 // that frame's return address into its caller
    ProcedureTrailer* true_return_trailer;
    ProcedureTrailer* registrant_trailer;
    void* registrant_return;           // return address into the registering routine
    void (*exit_routine)(uint8_t** frame);
    void* user_handler;
    const ConditionToken* handler_token;
};
RT_LAYOUT_SIZE(FrameExitRecord, 36);
RT_LAYOUT_AT(FrameExitRecord, frame, 4);
RT_LAYOUT_AT(FrameExitRecord, true_return, 8);
RT_LAYOUT_AT(FrameExitRecord, true_return_trailer, 12);
RT_LAYOUT_AT(FrameExitRecord, registrant_trailer, 16);
RT_LAYOUT_AT(FrameExitRecord, registrant_return, 20);
RT_LAYOUT_AT(FrameExitRecord, exit_routine, 24);
RT_LAYOUT_AT(FrameExitRecord, user_handler, 28);
RT_LAYOUT_AT(FrameExitRecord, handler_token, 32);
