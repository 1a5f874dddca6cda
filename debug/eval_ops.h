// The evaluator's operations on the top entries of the evaluation stack: conversions through the
// PL/I library's conversion tables, prefix and infix operators, comparisons, locator arithmetic,
// assignment, and the converters of numeric literals. Every arithmetic operation goes through the
// library's descriptor-driven arithmetic. Operands are the top entries (the left operand below
// the right one); each operation pops its operands and pushes its result. An error sends its
// diagnostic and escapes (eval_stack.h).
#pragma once

#include <cstdint>

#include "eval_stack.h"

// String classes: the type codes 8 (character), 9 (bit) and 13 (graphic).
uint8_t EXP_STR_TYPE(const uint8_t* type);
uint8_t EXP_COMMON_STR_TYPE(const uint8_t* left, const uint8_t* right);

// Bytes of an arithmetic value of the descriptor (complex values twice their real part).
uint32_t REAL_LEN(const ArithDescriptor& d);

// The attribute text of a type code (at most 14 characters).
const char* KVAQEXPD(uint8_t type);

// Conversions of an entry's value: to an arithmetic type (into target, at most 32 bytes), to a
// 32-bit integer, in place (the entry becomes a value), and to a VARYING work string of at most
// 32,767 characters, bits or graphic characters (2-byte prefix, then the data).
void CONVERT_TO_NUMERIC(const EvalEntry* entry, void* target, const ArithDescriptor& d);
int32_t CONVERT_TO_INT(const EvalEntry* entry);
void EXP_CTN(EvalEntry* entry, const ArithDescriptor& d);
void CONVERT_TO_CHAR_VAR(const EvalEntry* entry, uint8_t* work);
void CONVERT_TO_BIT_VAR(const EvalEntry* entry, uint8_t* work);
void CONVERT_TO_G_VAR(const EvalEntry* entry, uint8_t* work);
inline constexpr uint32_t kWorkStringBytes = 2 + 2 * 32767;

// An operand as a string of its class: the first byte and the length in characters, bits or
// graphic characters; a bit string always starts at bit 0 of its first byte.
struct EvalString {
    const uint8_t* data;
    uint32_t length;
};
EvalString EXP_PARMS_FOR_CHAR(const EvalEntry* entry, uint8_t* work);
EvalString EXP_PARMS_FOR_BIT(const EvalEntry* entry, uint8_t* work);
EvalString EXP_PARMS_FOR_G(const EvalEntry* entry, uint8_t* work);

// Operators by token kind (LexKind): prefix on the top entry, infix on the top two.
void EXP_PREFIX_OP(uint16_t kind);
void EXP_INFIX_OP(uint16_t kind);
// The truth of a relation token (15-20) for a three-way result.
bool COMPARED(uint16_t kind, int32_t r);

// Assigns the top entry to the one below it; both are popped.
void PERFORM_ASSIGNMENT();

// A label value of three words from a label constant entry: the owning block's frame, the code
// address, 0.
void MAKE_LABEL_VARIABLE(uint32_t* target, const EvalEntry* constant);

// The literal converters: FIXED DECIMAL, FIXED BINARY and FLOAT values of a literal's text into
// target in the descriptor's attributes (an imaginary literal, ending in I, gives a complex value
// whose real part is 0). A FLOAT literal too large for its form gives the form's largest finite
// value.
void KVAQPSD(const char* text, uint32_t length, void* target, const ArithDescriptor& d);
void KVAQPSB(const char* text, uint32_t length, void* target, const ArithDescriptor& d);
void KVAQPSF(const char* text, uint32_t length, void* target, const ArithDescriptor& d);

// References record in their inline data their owning block's frame (first word) and their
// symbol-table entry (second word, or 0).
inline constexpr int kRefFrameOffset = 0;
inline constexpr int kRefSteOffset = 4;
