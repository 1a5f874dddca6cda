// The evaluator's stack: fixed-size entries that describe either a reference to the program's
// storage or a value the debugger computed, the type codes the evaluator uses, the data mode of
// the current block, and the escape that abandons an evaluation at once.
//
// The operators and built-ins take their operands from the top entries and push their results.
// Any error sends a diagnostic and escapes (eval_error): control goes back to the guard the
// command's back end runs its evaluation under (eval_guard.h), and the stack is started afresh
// by the next command.
#pragma once

#include <cstdint>

#include "rt/abi.h"
#include "rt/debug_tables.h"
#include "rt/descriptors.h"

// Entry kinds.
enum EvalKind : uint8_t {
    kEvalScalarRef = 1,     // scalar in the program's storage
    kEvalAggregateRef = 2,  // array, cross-section or structure
    kEvalValue = 3,         // computed by the debugger
    kEvalPseudoVariable = 4,  // ONCHAR, ONSOURCE or ONGSOURCE, pushed by their built-ins
};

// Type codes: byte 0 of a type word or arithmetic descriptor. 0-31 are computational (the
// conversion types of rt/descriptors.h), 32 and above program-control types (rt/debug_tables.h),
// among them 43, shown as FORMAT.
inline constexpr uint8_t kTypeFormat = 43;
inline constexpr uint8_t kFirstProgramControlType = 32;
// Type-word flag of types 10 and 15: the string ends at a zero character, no length prefix.
inline constexpr uint8_t kTypeNulTerminated = 0x04;

inline bool eval_computational(uint8_t type) { return type < kFirstProgramControlType; }

// Built-in numbers of the pseudo-variables.
enum : uint16_t { kBuiltinOnChar = 67, kBuiltinOnSource = 73, kBuiltinOnGSource = 159 };

struct EvalEntry {
    uint8_t kind;                   // 0  EvalKind
    uint8_t storage_class;          // 1  references: the symbol's storage class byte
    uint16_t builtin;               // 2  kind 4: the pseudo-variable's built-in number
    uint8_t* data;                  // 4  first byte of the value or the referenced storage
    StringDescriptor* string_descriptor;  // 8  strings; the run-time descriptor of a reference
    const uint8_t* type;            // 12 arithmetic descriptor (4 bytes) or type word (2 bytes)
    const void* array_descriptor;   // 16 aggregates; 0 for a structure
    uint8_t inline_type[4];         // 20 the type descriptor of a value
    StringDescriptor inline_string; // 24 the string descriptor of a value
    uint8_t inline_data[32];        // 32 values of at most 32 bytes; references: owner frame,
                                    //    symbol entry, element descriptor, symbol-table slot
};
RT_LAYOUT_SIZE(EvalEntry, 64);
RT_LAYOUT_AT(EvalEntry, data, 4);
RT_LAYOUT_AT(EvalEntry, type, 12);
RT_LAYOUT_AT(EvalEntry, inline_type, 20);
RT_LAYOUT_AT(EvalEntry, inline_string, 24);
RT_LAYOUT_AT(EvalEntry, inline_data, 32);

inline constexpr int kEvalStackEntries = 512;
inline constexpr uint32_t kEvalInlineBytes = 32;

// The data mode of the block the expression is evaluated in: EBCDIC mode (off without a CUI
// record) and the rule that FIXED BINARY and binary FLOAT values are taken as bit strings (on
// without a CUI record).
struct EvalDataMode {
    bool ebcdic;
    bool binary_as_bit;
};

// The mode from a block's CUI flags (kCuiHostData, kCuiBinaryAsBit), or the defaults for a block without a CUI record (null).
void eval_set_data_mode(const uint8_t* cui_flags);
const EvalDataMode& eval_data_mode();

// The stack. Depth 0 is empty; entry 1 is the bottom.
void eval_reset();                 // every command starts here
int eval_depth();
EvalEntry* EXP_PUSH();             // the next entry, cleared; at depth 512: error 1041
void EXP_POP(int n);
EvalEntry* EXP_OBTAIN(int d);      // 0 the top, -1 the one below, ...
// Pushes a value: the data copied inline, the type descriptor (4 bytes for arithmetic, 2 for a
// program-control type word) inline.
EvalEntry* EXP_PUSH_NUM(const ArithDescriptor& descriptor, const void* data, uint32_t bytes);
EvalEntry* EXP_PUSH_CTL(uint16_t type_word, const void* data, uint32_t bytes);
// Pushes a string value of the type word's class (8 character, 9 bit, 13 graphic) and length
// in characters, bits or graphic characters: up to 32 data bytes inline, longer data stored for
// the session.
EvalEntry* EXP_PUSH_STR(uint16_t type_word, const void* data, uint32_t length);

// Data bytes of a string of the class and length.
uint32_t eval_string_bytes(uint8_t type, uint32_t length);

// Sends diagnostic `code` (with the inserts set before) and abandons the evaluation.
[[noreturn]] void eval_error(int32_t code);
