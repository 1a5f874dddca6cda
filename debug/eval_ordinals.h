// ORDINAL values: their load and store by type descriptor, and the ordinal built-ins of command
// expressions (ORDINALLOW, ORDINALHIGH, ORDINALPRED, ORDINALSUCC, ORDINALNAME).
#pragma once

#include <cstdint>

#include "rt/debug_tables.h"

// The ordinal type descriptor and its table of values and names are those of the debug tables
// (rt/debug_tables.h).
inline constexpr uint8_t kOrdinalUnsigned = 0x10;
inline constexpr uint8_t kOrdinalHost = 0x20;   // 2- and 4-byte values stored byte-reversed

// Built-in numbers of the ordinal built-ins.
enum : uint16_t {
    kBuiltinOrdinalLow = 205, kBuiltinOrdinalHigh = 206, kBuiltinOrdinalPred = 207, kBuiltinOrdinalSucc = 208,
    kBuiltinOrdinalName = 209,
};

// Bytes of a value of the type.
uint32_t ordinal_bytes(const OrdinalType& t);
extern "C" {
// The value at address as a signed 32-bit integer, and the store of a value's low bytes.
int32_t KVAQAEBO(const void* address, const OrdinalType* type);
void KVAQAEBA(int32_t value, void* address, const OrdinalType* type);
}
// The ordinal built-in `builtin` (named `name` in its diagnostic) on the top entry: LOW, HIGH,
// PRED and SUCC make the entry a value of the argument's type in its inline data, NAME replaces
// the entry by a CHARACTER value. An argument that is not an ORDINAL is error 1089.
void KVAQAEB(uint16_t builtin, const char* name);
