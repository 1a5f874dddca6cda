// Exception handling: processor faults and attention signals reach the exception handlers that
// a thread registered, as Velmar reports them (an exception report record, the registration
// record and a context record); the handler answers "continue execution" (with the context,
// changed as it likes, loaded on return) or "continue the search" (the next older registration,
// and after the last one the platform's default action: the process ends by the signal).
//
// Each thread that registers gets an alternate stack on which the handlers run (so that a stack
// overflow can be handled) and an overflow area, a second stack on which a thread whose own
// stack is exhausted can be continued.
//
// The text pop-up of attention processing is here too: a virtual 80 x 25 screen shown on the
// terminal (/dev/tty) with one key read at a time. For tests, the environment variable
// VELMAR_POPUP_KEYS gives the keys as a script ("down,enter"; words up, down, enter, or one
// character each) and VELMAR_POPUP_SCREEN names a file that receives the screen's 25 rows of
// 80 bytes, each ended by a line feed, when the pop-up closes; with a script nothing is drawn
// on the terminal.
#pragma once

#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

// Exception numbers.
enum : uint32_t {
    kXcptGuardPageViolation = 0x80000001,
    kXcptUnableToGrowStack = 0x80010001,
    kXcptAccessViolation = 0xC0000005,
    kXcptIllegalInstruction = 0xC000001C,
    kXcptInvalidLockSequence = 0xC000001D,
    kXcptArrayBoundsExceeded = 0xC0000093,
    kXcptFloatDenormalOperand = 0xC0000094,
    kXcptFloatDivideByZero = 0xC0000095,
    kXcptFloatInexactResult = 0xC0000096,
    kXcptFloatInvalidOperation = 0xC0000097,
    kXcptFloatOverflow = 0xC0000098,
    kXcptFloatStackCheck = 0xC0000099,
    kXcptFloatUnderflow = 0xC000009A,
    kXcptIntegerDivideByZero = 0xC000009B,
    kXcptIntegerOverflow = 0xC000009C,
    kXcptPrivilegedInstruction = 0xC000009D,
    kXcptDatatypeMisalignment = 0xC000009E,
    kXcptProcessTerminate = 0xC0010001,
    kXcptAsyncProcessTerminate = 0xC0010002,
    kXcptSignal = 0xC0010003,
};

// Signal numbers of kXcptSignal (report info[0]).
enum : uint32_t { kSignalInterrupt = 1, kSignalKill = 3, kSignalBreak = 4 };

// Report flags.
enum : uint32_t { kXcptNonContinuable = 0x1, kXcptUnwinding = 0x2 };

// Handler answers.
enum : uint32_t { kXcptContinueSearch = 0, kXcptContinueExecution = 0xFFFFFFFF };

struct ExceptionReport {
    uint32_t number;                 // 0
    uint32_t flags;                  // 4
    ExceptionReport* nested;         // 8
    void* address;                   // 12 the faulting instruction
    uint32_t parameter_count;        // 16
    uint32_t info[4];                // 20 signal number; for an access, the address at info[1]
};
static_assert(sizeof(ExceptionReport) == 36);

struct ExceptionRegistration;
struct ContextRecord;
using ExceptionHandler = uint32_t (*)(ExceptionReport* report, ExceptionRegistration* registration,
                                      ContextRecord* context, void* dispatcher_context);

struct ExceptionRegistration {
    ExceptionRegistration* previous;
    ExceptionHandler handler;
};
static_assert(sizeof(ExceptionRegistration) == 8);

// The thread's registers at the exception. The x87 environment and registers are the state the
// fault left (status word with the exception bits); a handler that continues execution clears
// the bits it wants gone, since the state here is what the thread gets back.
struct ContextRecord {
    uint32_t flags;                  // 0
    uint32_t x87_environment[7];     // 4   control, status, tag, offsets and selectors
    uint8_t x87_registers[80];       // 32  R0 .. R7, 10 bytes each
    uint32_t gs, fs, es, ds;         // 112
    uint32_t edi;                    // 128
    uint32_t esi;                    // 132
    uint32_t eax;                    // 136
    uint32_t ebx;                    // 140
    uint32_t ecx;                    // 144
    uint32_t edx;                    // 148
    uint32_t ebp;                    // 152
    uint32_t eip;                    // 156
    uint32_t cs;                     // 160
    uint32_t eflags;                 // 164
    uint32_t esp;                    // 168
    uint32_t ss;                     // 172
};
static_assert(sizeof(ContextRecord) == 176);

// Installs the process's fault and attention signal handling, once; later calls do nothing.
void install_exception_handling();

// Registers a record at the head of the calling thread's registration chain. The first
// registration of a thread also gives it its alternate stack and overflow area (64 KB each).
// The record must stay valid until it is removed.
ApiRet set_exception_handler(ExceptionRegistration* record);
// Removes the chain's records down to and including the given one; when the chain becomes empty
// the thread's alternate stack is released.
ApiRet unset_exception_handler(ExceptionRegistration* record);
// Unwinds the chain to the given record: every record newer than it is removed (NULL: all).
ApiRet unwind_exception_handlers(ExceptionRegistration* target);
// The head of the calling thread's chain, or NULL.
ExceptionRegistration* exception_chain_head();

// The platform's default action for an exception that no handler continued, taken outside the
// handlers: the process ends by the exception's signal.
[[noreturn]] void end_by_exception(const ExceptionReport& report);

// The high end of the calling thread's overflow area (16-byte aligned), or NULL without one.
void* overflow_area_top();

// Attention signals (interrupt, break) are delivered to the thread that holds the focus: on
// switches it on for the calling thread, off blocks them there.
void set_signal_focus(bool on);

}  // namespace velmar
