// What the built-in routines share: their diagnostics, which carry the built-in's name as
// insert 1, and the descriptors of the results they push.
#pragma once

#include <cstdint>

#include "eval_stack.h"
#include "eval_builtins.h"

// Sends diagnostic `code` with the built-in's name as insert 1 (and, from the second form, the
// number `insert2` as insert 2) and abandons the evaluation.
[[noreturn]] void builtin_error(const BuiltinCall& builtin, int32_t code);
[[noreturn]] void builtin_error(const BuiltinCall& builtin, int32_t code, int32_t insert2);

inline constexpr ArithDescriptor kFixedBin15{kTypeFixedBinary, 0, 15, 128};
inline constexpr ArithDescriptor kFixedBin31{kTypeFixedBinary, kArithLong, 31, 128};

inline uint8_t entry_type(const EvalEntry* e) { return e->type[0]; }
inline const ArithDescriptor* entry_arith(const EvalEntry* e) { return reinterpret_cast<const ArithDescriptor*>(e->type); }

// Pops the n arguments and pushes a FIXED BINARY(31) value.
void push_fixed_bin31(int n, int32_t value);
