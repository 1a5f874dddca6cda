// The debug tables that the compiler lays beside a program compiled for debugging, as the
// debugger reads them: statement ids in the hook calls, the debug bits of a procedure trailer,
// the routine information block, the compilation-unit record (CUI record), symbol tables and
// their entries (STEs), and the active block entry by which the debugger names a block.
// Words are 32 bits, little-endian; the debugger never writes these tables.
//
// Calling convention of the hooks compiled code calls (_KVAPDBGS before a statement,
// _KVAPDBGN at a procedure entry, _KVAPDBGC for the program's explicit call): cdecl, the
// statement id the one argument, at (%esp) at the call; EAX, ECX and EDX are not kept.
#pragma once

#include "rt/abi.h"
#include "rt/descriptors.h"
#include "rt/module.h"
#include "rt/pli_condition.h"

// ---- Statement ids ----
// Bits 0-19 the statement number, bits 20-31 the index k of the statement's source file.
inline constexpr uint32_t kStatementNumberMask = 0x000FFFFF;
inline constexpr int kStatementFileShift = 20;
inline constexpr uint32_t statement_number(uint32_t id) { return id & kStatementNumberMask; }
inline constexpr uint32_t statement_file(uint32_t id) { return id >> kStatementFileShift; }
inline constexpr uint32_t make_statement_id(uint32_t number, uint32_t file) {
    return (file << kStatementFileShift) | (number & kStatementNumberMask);
}

// ---- Procedure trailer debug bits ----
// A routine compiled for debugging has a condition handler (trailer byte 5 bit 0x80 clear) and
// trailer byte 6 bit 0x80 set; its routine information block is the trailer word at offset 28.
inline constexpr uint32_t kProcDebugTables = 0x00800000;
inline bool compiled_for_debugging(const ProcedureTrailer* t) {
    return t && !(t->flags & kProcNoHandler) && (t->flags & kProcDebugTables);
}

// A VARYING character string as the tables hold it: 16-bit length, then the characters.
struct DebugName {
    uint16_t length;
    char text[];
};
RT_LAYOUT_SIZE(DebugName, 2);

// ---- CUI record ----
enum : uint8_t {
    kCuiHostData = 0x80,       // the program's character data are EBCDIC
    kCuiBinaryAsBit = 0x20,    // binary arithmetic values take the bit-string class in strings
};

// The source-name array: word 0 holds the number of source files n, words 1..n point to their
// names; the file of statement index k is word k + 1 (none when k + 1 > n).
struct DebugSourceNames {
    uint32_t count;
    const DebugName* names[];
};
RT_LAYOUT_SIZE(DebugSourceNames, 4);

struct CuiRecord {
    const DebugSourceNames* sources;
    const uint32_t* class_words;   // 64 words ORed into the lexer's character-class table, or 0
    uint8_t flags;
    uint8_t reserved[3];
};
RT_LAYOUT_SIZE(CuiRecord, 12);
RT_LAYOUT_AT(CuiRecord, class_words, 4);
RT_LAYOUT_AT(CuiRecord, flags, 8);

// Name of the source file of a statement id, or null when the record does not list it.
inline const DebugName* statement_source(const CuiRecord* cui, uint32_t id) {
    if (!cui || !cui->sources)
        return nullptr;
    const uint32_t k = statement_file(id);
    return k < cui->sources->count ? cui->sources->names[k] : nullptr;
}

// ---- Symbol tables ----
struct SymbolTableEntry;
// A symbol table: STE pointers ended by a null word; the word after it points to the first word
// of the lexically enclosing block's table, or is 0 for the outermost block.
using SymbolTable = const SymbolTableEntry* const;

// Routine information block (trailer word 28). Words 0-8 are the PL/I library's.
struct DebugRoutineInfo {
    PliRoutineInfo pli;
    const uint8_t* translate_table;   // character translate table of the command lexer, or 0
    SymbolTable* symbols;             // the routine's block's symbol table, or 0
    const CuiRecord* cui;             // or 0
};
RT_LAYOUT_SIZE(DebugRoutineInfo, 24);
RT_LAYOUT_AT(DebugRoutineInfo, translate_table, 12);
RT_LAYOUT_AT(DebugRoutineInfo, symbols, 16);
RT_LAYOUT_AT(DebugRoutineInfo, cui, 20);

// STE flags (byte 0).
enum : uint8_t {
    kSteAdjustableMember = 0x80,   // offset and run-time descriptor in an ancestor's descriptor area
    kSteInlineType = 0x40,         // the type descriptor lies at offset 16 (else it points to it)
    kSteBuiltDimensions = 0x10,    // the array descriptor is built from the dimensioned ancestors
    kSteOwnDimensions = 0x08,      // dimensions of its own in its descriptor-area block
    kSteAreaThroughParent = 0x04,  // the descriptor area is located through the parent chain
    kSteReadOnly = 0x02,           // cannot be assigned to
    kSteStructure = 0x01,
};

// Data location kinds (low 4 bits of byte 2). F: the owning block's frame, W: the data word.
enum : uint8_t {
    kDataWordAtW = 1,              // the word at W
    kDataW = 2,                    // W
    kDataWordAtFrame = 3,          // the word at F + W
    kDataInFrame = 4,              // F + W
    kDataWordAtW5 = 5,             // as 1
    kDataAllocation = 6,           // first word of the allocation whose address is the word at W
    kDataWordAtWordAtFrame = 7,    // the word at the word at F + W
    kDataAllocationInFrame = 8,    // as 6, the allocation's address from the word at the word at F + W
    kDataDefined = 9,              // W points to the base's STE; base address + level-1 offset word
};
// Descriptor location kinds (high 4 bits of byte 2; byte 2 at 0x90 and above has none).
// V: the descriptor word. 6 and 8: the allocation of data kinds 6 and 8, + 4.
enum : uint8_t {
    kDescWordAtV = 1, kDescV = 2, kDescWordAtFrame = 3, kDescInFrame = 4,
    kDescAllocation = 6, kDescAllocationInFrame = 8,
};
inline constexpr uint8_t kLocationNoDescriptor = 0x90;

// Storage class byte of an STE: the one value the debugger tests.
inline constexpr uint8_t kStorageBased = 4;

// Type codes of type words and arithmetic descriptors: the conversion type codes (0-15,
// computational) and the program-control types.
enum : uint8_t {
    kTypeLabelVariable = 32, kTypeEntryVariable = 33, kTypeArea = 34, kTypeTask = 35,
    kTypeOffset = 36, kTypePointer = 37, kTypeFileVariable = 38, kTypeOrdinal = 40,
    kTypeLabelConstant = 48, kTypeEntryConstant = 49, kTypeFileConstant = 50,
};

struct SymbolTableEntry {
    uint8_t flags;
    uint8_t dimensions;            // 0: not an array
    uint8_t location;              // descriptor kind << 4 | data kind
    uint8_t block_level;           // 0: no frame (static)
    uint32_t data_word;            // W
    uint32_t second_word;          // level > 1: the parent's STE; otherwise V
    uint32_t offset;               // adjustable member: block offset in the area; kind 9 level 1: offset from the base
    union {
        uint8_t inline_type[4];    // flag 0x40
        const uint8_t* type_pointer;
    };
    const DebugName* name;         // ends in the declared name; members not structures: qualified
    uint8_t reserved;
    uint8_t storage_class;
    uint8_t structure_level;       // 1: level-1 structure or scalar
    uint8_t name_length;           // length of the declared name

    uint8_t data_kind() const { return location & 0x0F; }
    uint8_t descriptor_kind() const { return location >= kLocationNoDescriptor ? 0 : location >> 4; }
    const SymbolTableEntry* parent() const {
        return structure_level > 1 ? reinterpret_cast<const SymbolTableEntry*>(uintptr_t(second_word)) : nullptr;
    }
    const uint8_t* type_descriptor() const { return (flags & kSteInlineType) ? inline_type : type_pointer; }
};
RT_LAYOUT_SIZE(SymbolTableEntry, 28);
RT_LAYOUT_AT(SymbolTableEntry, dimensions, 1);
RT_LAYOUT_AT(SymbolTableEntry, location, 2);
RT_LAYOUT_AT(SymbolTableEntry, block_level, 3);
RT_LAYOUT_AT(SymbolTableEntry, data_word, 4);
RT_LAYOUT_AT(SymbolTableEntry, second_word, 8);
RT_LAYOUT_AT(SymbolTableEntry, offset, 12);
RT_LAYOUT_AT(SymbolTableEntry, inline_type, 16);
RT_LAYOUT_AT(SymbolTableEntry, name, 20);
RT_LAYOUT_AT(SymbolTableEntry, storage_class, 25);
RT_LAYOUT_AT(SymbolTableEntry, structure_level, 26);
RT_LAYOUT_AT(SymbolTableEntry, name_length, 27);

// The table that encloses a symbol table (the word after its null end), or null.
inline SymbolTable* enclosing_table(SymbolTable* table) {
    if (!table)
        return nullptr;
    SymbolTable* p = table;
    while (*p)
        ++p;
    return reinterpret_cast<SymbolTable*>(const_cast<SymbolTableEntry*>(p[1]));
}

// ---- ORDINAL types (out of line: 8 bytes) ----
struct OrdinalTable {
    uint32_t count;
    uint32_t name_length;          // greatest length of a value's name
    const int32_t* values;         // ascending
    const uint8_t* names;          // count slots of name_length + 2 bytes: 16-bit length, characters
};
RT_LAYOUT_SIZE(OrdinalTable, 16);

struct OrdinalType {
    uint8_t type;                  // 40
    uint8_t flags;                 // 0x10 unsigned, 0x20 host byte order
    uint8_t precision;             // bits
    uint8_t unused;
    const OrdinalTable* table;
};
RT_LAYOUT_SIZE(OrdinalType, 8);

// ---- Active block entry ----
// A block in which names are resolved: one routine compiled for debugging, active on the stack.
struct ActiveBlockEntry {
    const CuiRecord* cui;          // 0 when the trailer has no routine information block
    const ProcedureTrailer* trailer;
    uint32_t frame;
    SymbolTable* symbols;          // 0 likewise
};
RT_LAYOUT_SIZE(ActiveBlockEntry, 16);
RT_LAYOUT_AT(ActiveBlockEntry, trailer, 4);
RT_LAYOUT_AT(ActiveBlockEntry, frame, 8);
RT_LAYOUT_AT(ActiveBlockEntry, symbols, 12);

// The entry of a routine (its trailer and frame): the CUI record and symbol table from its
// routine information block. Only a routine compiled for debugging has the debug words of that
// block (another PL/I routine's block ends after the library's 12 bytes): the others get none.
inline ActiveBlockEntry block_entry_of(const ProcedureTrailer* t, uint32_t frame) {
    ActiveBlockEntry e{nullptr, t, frame, nullptr};
    if (!compiled_for_debugging(t))
        return e;
    if (auto* rib = static_cast<const DebugRoutineInfo*>(t->routine_info)) {
        e.cui = rib->cui;
        e.symbols = rib->symbols;
    }
    return e;
}
