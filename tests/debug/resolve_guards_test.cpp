// Resolution over symbol tables built here rather than by the kit: tables whose links do not end
// (an enclosing table that is itself, a parent chain that loops) end the search instead of
// hanging it, and the data-location kinds without storage give none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/resolve.h"

namespace {

// A name as the parser keeps it: 16-bit length, then the characters.
struct Name {
    int16_t length;
    char bytes[14];
    explicit Name(const char* text) : length(int16_t(std::strlen(text))) { std::memcpy(bytes, text, length); }
    const InternedString* get() const { return reinterpret_cast<const InternedString*>(this); }
};

struct TableName {
    uint16_t length;
    char text[14];
    explicit TableName(const char* t) : length(uint16_t(std::strlen(t))) { std::memcpy(text, t, length); }
};

SymbolTableEntry entry(const TableName& name, uint8_t declared, uint8_t level, uint8_t location, uint32_t word) {
    SymbolTableEntry e{};
    e.flags = kSteInlineType;
    e.location = location;
    e.data_word = word;
    e.name = reinterpret_cast<const DebugName*>(&name);
    e.structure_level = level;
    e.name_length = declared;
    return e;
}

TEST(ResolveGuards, TablesThatDoNotEndEndTheSearch) {
    const TableName a_name("A"), loop_name("L.M");
    SymbolTableEntry a = entry(a_name, 1, 1, 0x92, 0x1000);
    // M, a member whose parent is itself: its qualifiers can never all match.
    SymbolTableEntry m = entry(loop_name, 1, 2, 0x92, 0x2000);
    m.second_word = uint32_t(uintptr_t(&m));
    const SymbolTableEntry* table[4] = {&a, &m, nullptr, nullptr};
    table[3] = reinterpret_cast<const SymbolTableEntry*>(table);   // encloses itself
    const ActiveBlockEntry block{nullptr, nullptr, 0, table};

    const Name missing("NONE"), m_part("M"), q_part("Q"), a_part("A");
    SymbolTable* slot = nullptr;
    SymbolTable* found_in = nullptr;
    const InternedString* one[] = {missing.get()};
    EXPECT_FALSE(SEARCH_FOR_STE(1, one, &block, &slot, &found_in));
    const InternedString* qualified[] = {q_part.get(), m_part.get()};
    EXPECT_FALSE(SEARCH_FOR_STE(2, qualified, &block, &slot, &found_in));
    const InternedString* plain[] = {a_part.get()};
    ASSERT_TRUE(SEARCH_FOR_STE(1, plain, &block, &slot, &found_in));
    EXPECT_EQ(*slot, &a);
    EXPECT_EQ(found_in, table);
}

TEST(ResolveGuards, KindsWithoutStorageGiveNone) {
    const TableName name("V");
    uint32_t storage = 0x1234;
    for (uint8_t kind : {0, 10, 11, 12, 13, 14, 15}) {
        SymbolTableEntry e = entry(name, 1, 1, uint8_t(0x90 | kind), uint32_t(uintptr_t(&storage)));
        const SymbolTableEntry* table[] = {&e, nullptr, nullptr};
        const ActiveBlockEntry block{nullptr, nullptr, 0, table};
        ResolvedReference r{};
        OBTAIN_ADDRS(&e, table, &block, &r);
        EXPECT_EQ(r.address, nullptr) << "kind " << int(kind);
        EXPECT_EQ(r.runtime_descriptor, nullptr) << "kind " << int(kind);
    }
    // Kind 9 whose base is itself: the chain of bases ends, without storage.
    SymbolTableEntry self = entry(name, 1, 1, 0x99, 0);
    self.data_word = uint32_t(uintptr_t(&self));
    const SymbolTableEntry* table[] = {&self, nullptr, nullptr};
    const ActiveBlockEntry block{nullptr, nullptr, 0, table};
    ResolvedReference r{};
    OBTAIN_ADDRS(&self, table, &block, &r);
    EXPECT_EQ(r.address, nullptr);
}

}  // namespace
