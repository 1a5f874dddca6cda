// The built-in functions that the debugger knows: the name table (name <-> number 1-243, and
// the family and index of each number) and the argument attribute tables. The tables are
// generated from debug/data/builtin_names.txt.
#pragma once

#include <cstdint>

// Offsets inside the name table.
inline constexpr int kDbnNameIndex = 1110;
inline constexpr int kDbnFamilyTable = 1596;

// Built-in number of a name (VARYING: 16-bit length, then upper-case characters), or 0.
int DBN_FIND(const void* varying_name);
const uint8_t* DBN_ADDR();

// Readers of the table for the evaluator: the family (1-16) and index within it, and the name
// as a VARYING string; number 0 or above 243 gives 0 / null.
int dbn_family(int number);
int dbn_family_index(int number);
const uint8_t* dbn_name(int number);

extern "C" {
uint8_t KVAQBIFA(int16_t number);
uint8_t KVAQBIFM(int16_t number);
uint8_t KVAQBIFX(int16_t number);
}
