// The built-in functions of command expressions, one routine per group of families of the
// built-in name table (builtin_names.h): math (family 5), conditions (family 8), string search
// (family 14), and the general routine for every other family but the ordinals
// (eval_ordinals.h). Each takes the built-in as reference resolution gave it (its number, its
// index within the family and the number of arguments written), finds its arguments as the top
// entries of the evaluation stack (the first deepest, the last on top), pops them and pushes
// its result. An argument of the wrong kind, and a built-in the debugger does not compute, is
// an error diagnostic with the built-in's name as insert 1, and the evaluation escapes
// (eval_stack.h). A condition raised while a built-in runs (a conversion of an argument, the
// math library, a file query) is the evaluation guard's (eval_guard.h).
#pragma once

#include <cstdint>

// The built-in to compute: from the resolution result (resolve.h), its `builtin`, `attribute`
// (the index within the family) and `argument_count`.
struct BuiltinCall {
    uint16_t builtin;
    uint8_t index;
    uint16_t argument_count;
};

// Math built-ins (ACOS ... LOGGAMMA): the argument converted to FLOAT of its own precision and
// mode, the math library's register-form entry of that width called, the FLOAT result pushed
// (4, 8 or 16 bytes, twice that when complex). ATAN and ATAND take two real arguments too.
void KVAQAMB(const BuiltinCall& builtin);

// Condition built-ins (ONCODE, ONCOUNT, ONCHAR, ONSOURCE, ONGSOURCE, ONKEY, ONFILE, ONLOC,
// DATAFIELD, ONCONDCOND, ONCONDID): the values of the condition being handled. ONCHAR, ONSOURCE
// and ONGSOURCE are pushed as pseudo-variable entries that refer to the library's own storage.
void KVAQAOB(const BuiltinCall& builtin);

// The other built-ins the debugger computes: locators (ADDR, NULL, SYSNULL, BINVALUE, OFFSET,
// POINTER and their ADD, SUBTRACT, DIFF and VALUE forms), IAND, IOR, IEOR, LOWER2, RAISE2, the
// bounds DIM, DIMENSION, LBOUND and HBOUND, the file queries COUNT, LINENO, PAGENO, ENDFILE,
// FILEOPEN and SAMEKEY, and PLIRETV. Every other built-in of its families is error 1104.
void KVAQAXB(const BuiltinCall& builtin);

// String search (INDEX, VERIFY, VERIFYR, SEARCH, SEARCHR, TALLY) in the common string class of
// the two operands; the result is FIXED BINARY(31). LENGTH, MAXLENGTH and TRIM are error 1104.
void KVAQAVB(const BuiltinCall& builtin);
