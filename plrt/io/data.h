// What DATA-directed output and input share: the data list and symbol entries that compiled
// code lays for the variables of a PUT DATA or GET DATA statement, the stepping state of an
// array's elements (which GET DATA also uses as its name block), and the routines that locate
// a variable and address its elements.
#pragma once

#include "io/io.h"

namespace plrt::io {

// A symbol entry. A data list is an array of entry addresses ended by a zero word, followed by
// the address of the next array of the list (0 at the end of the list).
struct DataSymbol {
    uint8_t flags;
    uint8_t dimensions;         // inherited ones included; 0 for a scalar
    uint8_t classes;            // low four bits address class, high four bits descriptor class
    uint8_t block;              // the number of the block that owns the variable
    uint32_t address_word;
    uint32_t descriptor_word;   // a member: its containing entry
    uint32_t member_slot;       // a member: offset of its slot in the level-1 descriptor
    uint32_t value_descriptor;  // the element's type record, inline or its address
    uint32_t name;              // 16-bit length and characters, inline or its address
};
static_assert(sizeof(DataSymbol) == 24);

enum : uint8_t {
    kSymMember = 0x80,            // a member of a structure
    kSymInlineDescriptor = 0x40,  // the value descriptor lies at +0x10
    kSymInlineName = 0x20,        // the name lies at +0x14
    kSymInherited = 0x10,         // dimensions come from containing levels
    kSymOwnDimensions = 0x08,     // this level has dimensions of its own
    kSymThroughLevel1 = 0x04,     // the descriptor is the level-1 structure's
};

inline const DataSymbol* containing(const DataSymbol* e) {
    return reinterpret_cast<const DataSymbol*>(uintptr_t(e->descriptor_word));
}

inline const uint8_t* value_descriptor_of(const DataSymbol* e) {
    return (e->flags & kSymInlineDescriptor) ? reinterpret_cast<const uint8_t*>(&e->value_descriptor)
                                             : reinterpret_cast<const uint8_t*>(uintptr_t(e->value_descriptor));
}

// The stored name: its characters and their number (a negative length counts as none).
inline const uint8_t* name_of(const DataSymbol* e, uint32_t* length) {
    const auto* p = (e->flags & kSymInlineName) ? reinterpret_cast<const uint8_t*>(&e->name)
                                                : reinterpret_cast<const uint8_t*>(uintptr_t(e->name));
    int16_t n;
    std::memcpy(&n, p, 2);
    *length = n > 0 ? uint32_t(n) : 0;
    return p + 2;
}

// Calls visit(entry) for every entry of a data list, following its continuation words; stops
// early when visit answers false.
template <class Visit>
void for_each_symbol(const void* list, Visit&& visit) {
    for (auto* word = static_cast<const uint32_t*>(list); word;) {
        for (; *word; ++word)
            if (!visit(reinterpret_cast<const DataSymbol*>(uintptr_t(*word))))
                return;
        word = reinterpret_cast<const uint32_t*>(uintptr_t(word[1]));
    }
}

inline constexpr int kMostDimensions = 15;

// The stepping state of an array's elements, and GET DATA's name block (whose first words hold
// the name text and the parsed name until the element's address replaces them).
struct DataStep {
    uint8_t* element;                       // the name text in GET DATA
    const StringDescriptor* element_string; // a buffer of 8 bytes for unaligned bit elements
    const uint8_t* value_descriptor;
    void* caller_words[2];                  // GET DATA: the parsed name and its descriptor
    uint8_t flags;
    uint8_t failing_dimension;
    uint16_t dimensions;                    // GET DATA: the number of subscripts
    uint32_t error;                         // GET DATA: the parser's result code
    int32_t subscripts[kMostDimensions];
    uint8_t bit_offset;
    uint8_t first_bit_offset;
    uint8_t reserved[2];
};
static_assert(sizeof(DataStep) == 92);

enum : uint8_t { kStepCheck = 0x80, kStepFirst = 0x10, kStepPassedLast = 0x08 };

// The location work area: the array descriptor built for a member of a dimensioned structure,
// with room for 15 dimensions and its element's string descriptor.
struct LocationArea {
    alignas(4) uint8_t bytes[16 + 12 * kMostDimensions + 8];
};

// The routine information block of the nearest compiled PL/I routine on the stack (not a
// library routine), or null.
const void* nearest_routine_information();

// The name mode of the input mover (KVABSMIA with the scan flag kScanName).
void scan_name(TextMoveRequest* move, StreamStatementBlock* statement, FileControlBlock* fcb);

}  // namespace plrt::io

extern "C" {
// Locates the variable of a symbol entry: its address and the address of its descriptor (0 for
// none). A CONTROLLED variable without an allocation stores address 0 and raises ERROR.
void KVABSWLK(const plrt::io::DataSymbol* entry, uint8_t** address, const void** descriptor,
              plrt::io::LocationArea* area, FileRequest* request);
// The element of an array that the step's mode asks for: pair[0] the array's address, pair[1]
// its array descriptor.
void KVABSVAR(void* const* pair, plrt::io::DataStep* step);
// PUT DATA: the items of one data list, and the semicolon that ends the statement.
void KVABSDOA(void* request);
void KVABSDOT(void* request);
// GET DATA: the items of the input up to the semicolon.
void KVABSDIA(void* request);
}
