// The math frame's routines and tables that RBMATH's own files share. Nothing here is exported.
#pragma once

#include "rt/module.h"
#include "rt/token.h"

// Tables indexed by function code 0-190 (tools/gen_math.py writes them from
// math/function_codes.txt): the 8-character name of the callable service (null for the
// register-only functions and for 94 and 95), the service's address and the register-form
// entry's address (null while the function's kernel is not written), the distance from a
// service's frame base to its feedback-code argument (0 for 94 and 95), and the number of x87
// values that a kernel or register-form entry leaves for its caller (0 for I and NIN results).
extern const char* const zar2math_service_names[191];
extern const void* const zar2math_service_addresses[191];
extern const void* const zar2math_register_addresses[191];
// Where the code of a register-form entry whose fast path lays no frame (a procedure of its own)
// goes on in the register-form entries' procedure, laying the frame; null for the other entries.
extern const void* const zar2math_register_framed_parts[191];
extern const uint32_t zar2math_feedback_offsets[191];
extern const uint8_t zar2math_result_counts[191];
// The name of the register-form entry of each code (_ZARTtFFF or _ZAR2tFFF), also for functions
// whose kernel is not written yet; null for 94 and 95. The fix-ups read the type letter and the
// mnemonic from it.
extern const char* const zar2math_entry_names[191];

// Function codes that mark routines with a static block that are no math function.
inline constexpr uint32_t kMathCodeComplexService = 191;
inline constexpr uint32_t kMathCodeExtraPrecision = 0xFFFFFFFF;
inline constexpr uint32_t kMathCodeOtherService = 0xFFFFFFFE;

// Type letter of a math routine name: the sixth character when the name begins with an
// underscore, else the fifth; 0 for a name too short.
char zar2math_type_letter(const char* name);
// Operand size of the type letter of a name: 4 for S, T and I, 8 for D and E, 16 for Q and R,
// -1 otherwise.
int zar2math_operand_size(const char* name);
// The function code behind the name that a trailer points at (the routine's static block).
uint32_t zar2math_trailer_code(const ProcedureTrailer* trailer);
// The trailer of the RBMATH routine that holds code address pc, from the registry of procedure
// ranges, or null.
const ProcedureTrailer* zar2math_find_trailer(const void* pc);

// Positive and negative infinity of each width; the extended ones are 10 bytes.
extern const uint32_t zar2math_inf_single[2];
extern const uint64_t zar2math_inf_double[2];
extern const uint8_t zar2math_inf_extended[2][10];
// The complex functions whose callable service returns one real value.
extern const char* const zar2math_single_result_functions[2];

// The 12 bytes of math qualifying data attached to every math condition.
struct MathQualifyingData {
    uint32_t code;          // function code; bit 31 set once a callable service claimed it
    const void* entry;      // kernel, then register-form entry or callable service
    const void* arguments;  // the first argument, or the service's argument-address list
};
RT_LAYOUT_SIZE(MathQualifyingData, 12);
inline constexpr uint32_t kMathClaimedByService = 0x80000000u;

// The condition handlers that the math routines' trailers name (handler interface of the
// condition manager: cause, condition information block, result, new token).
extern "C" {
void zar2math_kernel_handler(int32_t* cause, void* block, int32_t* result, ConditionToken* new_token);
void zar2math_stub_handler(int32_t* cause, void* block, int32_t* result, ConditionToken* new_token);
void zar2math_service_handler(int32_t* cause, void* block, int32_t* result, ConditionToken* new_token);
}

// Writes the token's message to the destination; when the message file fails, a line naming the
// file and a line with the message identifier instead. The feedback code, when given, receives
// the result of writing the message.
void zar2math_issue_message(ConditionToken* token, int32_t destination, ConditionToken* feedback);
// Stores the values a kernel left on the x87 stack into a callable service's result area;
// answers how many of the service's result values were missing (-1 for a name without a type).
int zar2math_store_service_result(const char* service_name, void* result);
// Insert 1 of the block's current token becomes the name of the callable service of the
// function code in its qualifying data.
void zar2math_service_name_insert(void* block);

// The x87 helpers (math/entries/x87_helpers.S); their arguments travel in EAX, EDX, ECX.
#define ZAR2MATH_REGS __attribute__((regparm(3)))
extern "C" {
// 315 when the control word is the default ((cw & 0x0F3F) == 0x0322), else 188.
ZAR2MATH_REGS int zar2math_defaultFPUCW();
// Waits, then empties the x87 stack and clears its exception flags, keeping the control word.
ZAR2MATH_REGS void zar2math_clear_FPU_stack();
// Stores and pops values from the top of the x87 stack into consecutive slots of size bytes (4
// single, 8 double, else extended) until the stack is empty or maximum values are stored.
ZAR2MATH_REGS int zar2math_pop_FPU_stack(void* destination, int size, int maximum);
// 1 when the operand is a NaN (extended: also an encoding the x87 does not support), else 0.
ZAR2MATH_REGS int zar2math_validate_real(const void* operand, int size);
// With x pushed on the x87 stack by the caller: 1 when operand >= x, else 0; pops both.
ZAR2MATH_REGS int zar2math_float_compare(const void* operand, int size);
// 0 when the operand is not zero, +1 for +0, -1 for -0.
ZAR2MATH_REGS int zar2math_is_arg_zero(const void* operand, int size);
// The token index for the underflow of the complex logarithm of (re, im).
ZAR2MATH_REGS int zar2math_complex_log(const void* re, const void* im, int size);

// Shapes the x87 stack for the routine where a math condition resumes: keeps up to `keep` values
// from the top (never more than `count`), drops the rest, and fills the stack up to `count`
// values with the real indefinite (a quiet NaN), so that the values the caller stores are the
// ones it expects to find. The control word and the flags of masked exceptions stay.
ZAR2MATH_REGS void zar2math_settle_FPU_stack(int count, int keep);
// zar2math_float_compare with x given by address: 1 when operand >= x, else 0.
ZAR2MATH_REGS int zar2math_compare_to(const void* operand, int size, const long double* x);
}

// The one place where the math kernels raise a condition (math/entries/signal_seam.S): a kernel
// calls zar2math_signal(token, 0, 0) from its own frame, which enters ZARSGL as if the kernel had
// called it. The kernel never continues after the call: the kernel handler moves the resume
// point to the kernel's caller.
