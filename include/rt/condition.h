// The condition information block, one per condition being handled, and the machine states it
// points at; the codes that the dispatch and the condition handlers exchange. The signaller lays
// the block in its own stack frame and chains it to its thread (ThreadControlBlock::
// newest_condition, newest first); handlers get a copy of it, and the condition services
// (ZARGTOK, the resume-cursor services, the exception handler) read and change it in place.
#pragma once

#include "rt/module.h"
#include "rt/token.h"

struct FrameExitRecord;

// The x87 state of a condition raised by a floating-point exception: the 32-bit protected-mode
// environment of seven words followed by the eight data registers of 10 bytes each, R0 first.
struct X87SaveArea {
    uint32_t environment[7];       // 0  control, status, tag, instruction offset,
                                   //    selector and opcode, operand offset, operand selector
    uint8_t registers[8][10];      // 28
};
RT_LAYOUT_SIZE(X87SaveArea, 108);
RT_LAYOUT_AT(X87SaveArea, registers, 28);

// While a condition is handled the x87 unit belongs to the condition manager and its handlers
// (C++ code, which may use every register); the interrupted computation's x87 state waits in
// the save area that the resume state names (MachineState::x87), and is loaded when the
// condition resumes. A handler that changes what the resumed code finds on the x87 stack
// changes that area. The save area of a condition raised by an x87 exception (the condition
// state's) is the first member of this record, which also names that area.
struct X87ConditionArea {
    X87SaveArea fault;             // as the exception left the unit, exception flags included
    X87SaveArea* resume;           // the state the thread resumes with
};

// Change-mask bits of a machine state: a set bit means the register was set or changed.
enum : uint32_t {
    kMaskEip = 1u << 0,
    kMaskEflags = 1u << 1,
    kMaskEax = 1u << 2,
    kMaskEcx = 1u << 3,
    kMaskEdx = 1u << 4,
    kMaskEbx = 1u << 5,
    kMaskEsp = 1u << 6,
    kMaskEbp = 1u << 7,
    kMaskEsi = 1u << 8,
    kMaskEdi = 1u << 9,
};

// Registers of a machine: where a condition arose (condition state) or what is loaded when the
// program resumes (resume state).
struct MachineState {
    uint32_t change_mask;          // 0
    uint32_t eip;                  // 4
    uint32_t eflags;               // 8
    uint32_t eax;                  // 12
    uint32_t ecx;                  // 16
    uint32_t edx;                  // 20
    uint32_t ebx;                  // 24
    uint32_t esp;                  // 28
    uint32_t ebp;                  // 32
    uint32_t esi;                  // 36
    uint32_t edi;                  // 40
    X87SaveArea* x87;              // 44 or NULL; in a resume state: the x87 state loaded at the
                                   // resumption (NULL: the unit is left as it is)
};
RT_LAYOUT_SIZE(MachineState, 48);

RT_LAYOUT_AT(MachineState, eip, 4);
RT_LAYOUT_AT(MachineState, eflags, 8);
RT_LAYOUT_AT(MachineState, eax, 12);
RT_LAYOUT_AT(MachineState, ecx, 16);
RT_LAYOUT_AT(MachineState, edx, 20);
RT_LAYOUT_AT(MachineState, ebx, 24);
RT_LAYOUT_AT(MachineState, esp, 28);
RT_LAYOUT_AT(MachineState, ebp, 32);
RT_LAYOUT_AT(MachineState, esi, 36);
RT_LAYOUT_AT(MachineState, edi, 40);
RT_LAYOUT_AT(MachineState, x87, 44);

// A label: the target of ZARGOTO, ZARMRCE and _ZAR2MEND. The state's change mask selects the
// registers loaded on arrival: EFLAGS, EAX, ECX, EDX, EBX, ESP, ESI, EDI.
struct Label {
    uint32_t frame;                // 0: for ZARGOTO the frame of the caller's caller
    uint32_t address;              // 0: the frame's current code address
    MachineState state;
};
RT_LAYOUT_SIZE(Label, 56);

// The registers a label may give.
inline constexpr uint32_t kLabelRegisters =
    kMaskEflags | kMaskEax | kMaskEcx | kMaskEdx | kMaskEbx | kMaskEsp | kMaskEsi | kMaskEdi;

// Resume-cursor flags (offset 36): a handler moved the resume point and the dispatch is to apply
// the move before it goes on.
enum : uint8_t {
    kResumeMovedRelative = 0x02,   // moved relative to the handler
    kResumeMovedToLabel = 0x08,    // moved to a label
};

// Condition flags (offset 88).
enum : uint8_t {
    kConditionDispatching = 0x01,  // the dispatcher is running
    kConditionInHandler = 0x02,    // a handler is running
    kConditionX87Attached = 0x40,  // the condition state has an x87 save area
    kConditionSignalled = 0x80,    // raised through ZARSGL
};
// Condition flags 2 (offset 89): bit 0 frames were unwound; bits 1-4 the platform signal number.
enum : uint8_t {
    kConditionUnwound = 0x01,
    kConditionSignalMask = 0x1E,
};
inline constexpr int kConditionSignalShift = 1;

// Level word and the value that open every block.
inline constexpr uint32_t kConditionBlockLevel = 0x00010200;
inline constexpr uint32_t kConditionBlockTwo = 2;

struct ConditionInfoBlock {
    uint32_t level;                        // 0   0x00010200
    uint32_t two;                          // 4   the value 2
    ConditionToken current_token;          // 8   changed by promotion
    ConditionToken initial_token;          // 20  as signalled
    uint32_t reserved_32;                  // 32
    uint8_t resume_cursor_flags;           // 36
    uint8_t reserved_37[3];
    MachineState* condition_state;         // 40  registers where the condition arose
    uint32_t walk_frame;                   // 44  walk cursor: frame pointer
    uint32_t walk_code;                    // 48  walk cursor: code address in that frame
    FrameExitRecord* walk_user_handler;    // 52  user handler record being called, or NULL
    uint32_t resume_frame;                 // 56
    uint32_t resume_address;               // 60
    MachineState* resume_state;            // 64  registers loaded at resumption
    char enabling_member[4];               // 68  member id of the frame that enabled it
    uint8_t reserved_72[16];               // 72
    uint8_t flags;                         // 88
    uint8_t flags2;                        // 89
    uint8_t reserved_90[2];
    ConditionInfoBlock* older;             // 92  next older block of the thread
    ConditionInfoBlock* handler_copy;      // 96  the copy a running handler works on
    ProcedureTrailer* walk_trailer;        // 100 trailer at the walk cursor, or NULL
    uint32_t dispatcher_frame;             // 104 frame pointer of the dispatcher
    ConditionToken* feedback;              // 108 the signaller's feedback code, or NULL
    // Raised from a processor exception: the platform's records; otherwise all NULL.
    void* exception_report;                // 112
    void* exception_registration;          // 116
    void* exception_context;               // 120
    void* exception_dispatcher_context;    // 124
    char final_pass_member[4];             // 128 member id that gets the final pass
    uint8_t resume_cursor_data[8];         // 132
};
RT_LAYOUT_SIZE(ConditionInfoBlock, 140);
RT_LAYOUT_AT(ConditionInfoBlock, two, 4);
RT_LAYOUT_AT(ConditionInfoBlock, current_token, 8);
RT_LAYOUT_AT(ConditionInfoBlock, initial_token, 20);
RT_LAYOUT_AT(ConditionInfoBlock, reserved_32, 32);
RT_LAYOUT_AT(ConditionInfoBlock, resume_cursor_flags, 36);
RT_LAYOUT_AT(ConditionInfoBlock, condition_state, 40);
RT_LAYOUT_AT(ConditionInfoBlock, walk_frame, 44);
RT_LAYOUT_AT(ConditionInfoBlock, walk_code, 48);
RT_LAYOUT_AT(ConditionInfoBlock, walk_user_handler, 52);
RT_LAYOUT_AT(ConditionInfoBlock, resume_frame, 56);
RT_LAYOUT_AT(ConditionInfoBlock, resume_address, 60);
RT_LAYOUT_AT(ConditionInfoBlock, resume_state, 64);
RT_LAYOUT_AT(ConditionInfoBlock, enabling_member, 68);
RT_LAYOUT_AT(ConditionInfoBlock, reserved_72, 72);
RT_LAYOUT_AT(ConditionInfoBlock, flags, 88);
RT_LAYOUT_AT(ConditionInfoBlock, flags2, 89);
RT_LAYOUT_AT(ConditionInfoBlock, older, 92);
RT_LAYOUT_AT(ConditionInfoBlock, handler_copy, 96);
RT_LAYOUT_AT(ConditionInfoBlock, walk_trailer, 100);
RT_LAYOUT_AT(ConditionInfoBlock, dispatcher_frame, 104);
RT_LAYOUT_AT(ConditionInfoBlock, feedback, 108);
RT_LAYOUT_AT(ConditionInfoBlock, exception_report, 112);
RT_LAYOUT_AT(ConditionInfoBlock, exception_registration, 116);
RT_LAYOUT_AT(ConditionInfoBlock, exception_context, 120);
RT_LAYOUT_AT(ConditionInfoBlock, exception_dispatcher_context, 124);
RT_LAYOUT_AT(ConditionInfoBlock, final_pass_member, 128);
RT_LAYOUT_AT(ConditionInfoBlock, resume_cursor_data, 132);

// Cause codes: the first argument of a member or trailer handler, by reference.
enum HandlerCause : int32_t {
    kCauseHandle = 1,              // phase 2: handle the condition
    kCauseEnablement = 2,          // phase 1: may this frame take the condition
    kCauseFinalPass = 3,           // phase 3: member final pass
    kCauseStartNotice = 4,         // to every member before phase 1
    kCauseEndNotice = 5,           // to every member when the condition ends
    kCausePromotedEnabling = 6,    // promotion notice during enablement
    kCausePromotedHandling = 7,    // promotion notice during handling
    kCausePromotedFinalPass = 8,   // promotion notice during the final pass
};

// Result codes: the third argument of a handler, by reference. The dispatch presets 50 for
// cause 2, 0 for the notices (causes 4-8) and 21 otherwise.
enum HandlerResult : int32_t {
    kResultNone = 0,               // preset of the notices; their answer is ignored
    kResultResume = 10,            // resume at the resume point (phases 2, 3)
    kResultNextHandler = 20,       // percolate to the next handler of the same frame (2, 3)
    kResultNextFrame = 21,         // percolate to the next frame (2, enabling member's final pass)
    kResultPromoteNextHandler = 30,  // promote, go on with the next handler of the frame (2, 3)
    kResultPromoteNextFrame = 31,  // promote, go on with the next frame (2, 3)
    kResultPromoteRestartFrame = 32,  // promote, restart with the frame's first handler (2, 3)
    kResultPromoteRestartWalk = 33,   // promote, restart the walk from the resume point (2, 3)
    kResultEnableResume = 40,      // resume (enablement answer, phase 1)
    kResultEnabled = 41,           // the frame enables the condition (1)
    kResultEnabledPromoted = 42,   // enabled, promoted to the new token (1)
    kResultNotEnabled = 50,        // the frame does not enable it (1)
    kResultNotEnabledPromoted = 51,  // not enabled, promoted to the new token (1)
    kResultFixUp = 60,             // store the new token in the signaller's feedback code, resume (1, 2)
};

