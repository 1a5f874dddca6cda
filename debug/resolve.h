// Reference resolution: the name of a reference in a command (a possibly qualified name) turned
// into the symbol table entry of a variable of the program, with the address of its storage and
// its descriptors, or into a built-in function of the debugger. Names are resolved in a block of
// the block list (debug/block_list.h) and outward through the enclosing blocks' tables.
#pragma once

#include <cstdint>

#include "intern.h"
#include "parser.h"
#include "rt/debug_tables.h"

enum : int32_t {
    kResolvedNotFound = 0,   // not declared, ambiguous, or a qualified name that is no variable
    kResolvedVariable = 1,
    kResolvedBuiltin = 2,
};

struct ResolvedReference {
    int32_t kind;
    // A variable: its entry and the symbol-table word that pointed to it.
    const SymbolTableEntry* entry;
    SymbolTable* slot;
    // A built-in: its number, and its family and index within the family.
    uint16_t builtin;
    uint8_t family;
    uint8_t attribute;
    // A variable: the address of its data, null when the storage does not exist. A built-in: the
    // number of arguments written in the reference (0 without an argument list).
    uint8_t* address;
    uint16_t argument_count;
    const uint8_t* type_descriptor;
    // The element or string descriptor (for arrays, the element descriptor after the array
    // descriptor), null when there is none.
    const void* runtime_descriptor;
    // An adjustable member: its offset word (the first word of its descriptor-area block).
    uint32_t first_area_word;
    // A dimensioned entry's array descriptor, or null. A descriptor built from the entry's
    // dimensioned ancestors is interned (it lives until the pools are released).
    const ArrayDescriptor* array_descriptor;
    // The frame of the owning block, or 0.
    uint32_t frame;
};

// Resolves the reference node (a node of another kind stands for the reference it holds) in the
// block; the block entry need not be one of the list's.
void KVAQRFRR(const TextNode* reference, const ActiveBlockEntry* block, ResolvedReference* result);

// The qualified-name search: count names (outermost qualifier first, the name itself last) in
// the block's table and outward. True with the slot and the table it was found in; false when
// not found or ambiguous (an ambiguous name ends the search: the enclosing tables are not asked).
bool SEARCH_FOR_STE(uint32_t count, const InternedString* const* names, const ActiveBlockEntry* block,
                    SymbolTable** slot, SymbolTable** table);

// Addresses and descriptors of an entry found in `table`, its frame looked up in the block list
// from `block` outward. Storage of the program is read safely: a word that cannot be read
// leaves the address null.
void OBTAIN_ADDRS(const SymbolTableEntry* entry, SymbolTable* table, const ActiveBlockEntry* block,
                  ResolvedReference* result);

// The run-time descriptor of an entry by its descriptor location kind, or null.
const void* DECODE_DESC_ADDR(const SymbolTableEntry* entry, uint32_t frame);
