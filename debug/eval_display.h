// Value display and the command back ends of the debugger's expressions: the command loop hands
// each of them the parsed operand and the current block; each evaluates the tree with the walker
// (tree_walker.h) under the evaluation guard (eval_guard.h), which ends the evaluation at the
// first error diagnostic or at any condition raised while evaluating or listing (diagnostic 1040,
// the condition's name and ONCODE as inserts).
//
//   KVAQEXPL  lists the value of an expression as "03" lines
//   KVAQEXPA  performs an assignment
//   KVAQEXPC  gives the storage a watch compares
//   KVAQEXPH  gives the storage of a reference for a hexadecimal dump
//   KVAQEXPP  gives the value of a pointer expression
//
// Each returns how the evaluation ended (EvalOutcome).
#pragma once

#include <cstdint>

#include "eval_guard.h"
#include "eval_stack.h"
#include "parser.h"

// The storage a watch compares: its length in bytes (0: nothing to watch) and address, and the
// string and type descriptors of a scalar reference of a computational type, a label variable,
// an OFFSET or a POINTER (else both null).
struct WatchStorage {
    uint32_t length;
    uint8_t* address;
    const StringDescriptor* string_descriptor;
    const uint8_t* type_descriptor;
};

// Bytes of the storage of a scalar of the type (its string descriptor for strings).
uint32_t CALC_SCALAR_LEN(const uint8_t* type, const StringDescriptor* string_descriptor);

// The value text of a scalar, as a VARYING string (16-bit length, then at most 32,767
// characters) into `out`. A value of a type that has no display form sends diagnostic 1000 and
// gives an empty text.
void EXP_LIST_VAL(const uint8_t* data, const StringDescriptor* string_descriptor, const uint8_t* type, uint8_t* out);

// Sends the value text of a scalar as one "03" line; a type that cannot be listed is error 1000.
void LIST_SCALAR(const uint8_t* data, const StringDescriptor* string_descriptor, const uint8_t* type);

extern "C" {
// operand: the command's operand text from its first non-blank character (structure members are
// listed as it followed by the rest of their qualified names).
EvalOutcome KVAQEXPL(const TextNode* root, const ActiveBlockEntry* block, const char* operand, uint32_t length);
EvalOutcome KVAQEXPA(const TextNode* root, const ActiveBlockEntry* block);
EvalOutcome KVAQEXPC(const TextNode* root, const ActiveBlockEntry* block, WatchStorage* target);
EvalOutcome KVAQEXPH(const TextNode* root, const ActiveBlockEntry* block, uint32_t* address, uint32_t* length);
// The pointer's value, 0 after an error (*outcome says how the evaluation ended when not null).
uint32_t KVAQEXPP(const TextNode* root, const ActiveBlockEntry* block, EvalOutcome* outcome);
}
