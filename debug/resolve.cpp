// KVAQRFRR and its parts: the qualified-name search over the symbol tables of the current block
// and its enclosing blocks, the built-in fallback for one-part names, and the addresses and
// descriptors of an entry by its location kinds, including the members of adjustable structures
// whose offsets and descriptors lie in a descriptor area in the program's storage.
#include "resolve.h"

#include <cstring>

#include "block_list.h"
#include "builtin_names.h"
#include "plrtlib/services.h"
#include "velmar/memory.h"

namespace {

// Bounds against tables that do not end (the tables are the compiler's, but a wrong table must
// not hang a command): entries per table, tables outward, parents upward, bases of bases.
constexpr uint32_t kMostEntries = 1u << 16;
constexpr int kMostTables = 256, kMostLevels = 256, kMostBases = 16;

// A word of the program's storage, or false when it cannot be read.
bool read_word(uint32_t address, uint32_t* word) {
    return address && velmar::copy_readable(word, reinterpret_cast<const void*>(uintptr_t(address)), 4) == 4;
}

uint32_t word_or_zero(uint32_t address) {
    uint32_t w = 0;
    return read_word(address, &w) ? w : 0;
}

uint8_t* as_address(uint32_t a) { return reinterpret_cast<uint8_t*>(uintptr_t(a)); }

bool ends_with(const SymbolTableEntry* e, const InternedString* last) {
    const uint32_t n = uint32_t(last->length);
    if (e->name_length != n || !e->name || e->name->length < n)
        return false;
    return std::memcmp(e->name->text + e->name->length - n, last->bytes, n) == 0;
}

// Whether the qualifiers names[0 .. count-2] match the entry's ancestors, outward from its
// parent; an ancestor that does not match is passed over (partial qualification).
bool qualifiers_match(const SymbolTableEntry* e, uint32_t count, const InternedString* const* names) {
    uint32_t remaining = count - 1;
    const SymbolTableEntry* parent = e->parent();
    for (int guard = 0; remaining > 0 && parent && guard < kMostLevels; ++guard) {
        if (parent->structure_level < remaining)
            return false;
        const InternedString* q = names[remaining - 1];
        if (parent->name && _KVAPBCCA(q->bytes, q->length, parent->name->text, parent->name->length) == 0)
            --remaining;
        parent = parent->parent();
    }
    return remaining == 0;
}

// One table: 1 found (slot set), 0 not in it, -1 ambiguous.
int search_table(SymbolTable* table, uint32_t count, const InternedString* const* names, SymbolTable** slot) {
    const InternedString* last = names[count - 1];
    SymbolTable* remembered = nullptr;
    uint32_t candidates = 0;
    for (uint32_t i = 0; table[i] && i < kMostEntries; ++i) {
        const SymbolTableEntry* e = table[i];
        if (e->structure_level < count || !ends_with(e, last))
            continue;
        if (e->structure_level == 1) {
            *slot = &table[i];
            return 1;
        }
        if (count > 1) {
            if (!qualifiers_match(e, count, names))
                continue;
            if (e->structure_level == count) {
                *slot = &table[i];
                return 1;
            }
        }
        remembered = &table[i];
        ++candidates;
    }
    if (candidates == 1) {
        *slot = remembered;
        return 1;
    }
    return candidates > 1 ? -1 : 0;
}

// The table `steps` enclosing steps outward from `table`.
SymbolTable* outward(SymbolTable* table, int steps) {
    for (int i = 0; i < steps && table; ++i)
        table = enclosing_table(table);
    return table;
}

bool unaligned_bit(const SymbolTableEntry* e) {
    const uint8_t* t = e->type_descriptor();
    return t && t[0] == kTypeBit && (t[1] & 0x01);
}

// The data address by the data location kind (kind 9 apart), 0 when the storage does not exist.
uint32_t data_address(const SymbolTableEntry* e, uint32_t frame) {
    const uint32_t w = e->data_word;
    const bool framed = e->block_level != 0;
    if (framed && !frame)
        return 0;              // its block is not active: no storage to show
    const uint32_t f = framed ? frame : 0;
    switch (e->data_kind()) {
    case kDataWordAtW:
    case kDataWordAtW5: return word_or_zero(w);
    case kDataW: return w;
    case kDataWordAtFrame: return word_or_zero(f + w);
    case kDataInFrame: return f + w;
    case kDataAllocation: return word_or_zero(word_or_zero(w));
    case kDataWordAtWordAtFrame: return word_or_zero(word_or_zero(f + w));
    case kDataAllocationInFrame: return word_or_zero(word_or_zero(word_or_zero(f + w)));
    default: return 0;
    }
}

void obtain(const SymbolTableEntry* e, SymbolTable* table, const ActiveBlockEntry* block, ResolvedReference* r,
            int depth);

// Kind 9: the base's data address plus the offset word of the entry's level-1 ancestor.
uint32_t defined_address(const SymbolTableEntry* e, SymbolTable* table, const ActiveBlockEntry* block, int depth) {
    auto* base = reinterpret_cast<const SymbolTableEntry*>(uintptr_t(e->data_word));
    if (!base || depth >= kMostBases)
        return 0;
    const int difference = int(e->block_level) - int(base->block_level);
    SymbolTable* base_table = difference > 0 ? outward(table, difference) : table;
    ResolvedReference b{};
    obtain(base, base_table, block, &b, depth + 1);
    if (!b.address)
        return 0;
    const SymbolTableEntry* top = e;
    for (int guard = 0; top->parent() && guard < kMostLevels; ++guard)
        top = top->parent();
    return uint32_t(uintptr_t(b.address)) + top->offset;
}

// Flags 0x80 and 0x10: the array descriptor of the entry's n dimensions, its triples taken from
// the entry and its dimensioned ancestors (flag 0x08), innermost last.
const ArrayDescriptor* built_descriptor(const SymbolTableEntry* e, uint32_t area) {
    const uint32_t n = e->dimensions;
    if (n == 0 || n > 15)
        return nullptr;
    uint32_t words[4 + 3 * 15] = {};
    words[2] = n;
    uint32_t free_positions = n;     // positions 1..free_positions are still empty
    uint32_t own_element_length = 0;
    bool own = false;
    const bool bits = unaligned_bit(e);
    const SymbolTableEntry* c = e;
    for (int guard = 0; c && free_positions > 0 && guard < kMostLevels; ++guard, c = c->parent()) {
        if (!(c->flags & kSteOwnDimensions))
            continue;
        uint32_t ad = area + c->offset;
        if (c->flags & kSteAdjustableMember)
            ad += 4;
        uint32_t head[4];
        if (velmar::copy_readable(head, as_address(ad), sizeof head) != sizeof head)
            return nullptr;
        if (c == e) {
            own = true;
            own_element_length = head[1];
        }
        words[0] = head[0];
        const uint32_t scale = (bits && !unaligned_bit(c)) ? 8 : 1;
        const uint32_t triples = head[2] < free_positions ? head[2] : free_positions;
        for (uint32_t t = 0; t < triples; ++t) {
            ArrayDimension d;
            const uint32_t from = ad + 16 + 12 * (head[2] - 1 - t);
            if (velmar::copy_readable(&d, as_address(from), sizeof d) != sizeof d)
                return nullptr;
            d.multiplier *= int32_t(scale);
            std::memcpy(&words[4 + 3 * (free_positions - 1)], &d, sizeof d);
            --free_positions;
        }
    }
    // The element length: the entry's own array descriptor's, when it has dimensions of its own;
    // otherwise it is not known here (0).
    words[1] = own ? own_element_length : 0;
    int32_t origin = 0;
    for (uint32_t i = 0; i < n; ++i)
        origin += int32_t(words[4 + 3 * i]) * int32_t(words[4 + 3 * i + 2]);
    words[3] = uint32_t(origin);
    // Interned behind two bytes of padding, so that the descriptor lies on a word boundary after
    // the stored copy's 16-bit length.
    uint8_t image[2 + sizeof words] = {};
    const uint32_t bytes = 16 + 12 * n;
    std::memcpy(image + 2, words, bytes);
    InternedString* stored = KVAQHSH(image, int32_t(2 + bytes));
    return stored ? reinterpret_cast<const ArrayDescriptor*>(stored->bytes + 2) : nullptr;
}

void obtain(const SymbolTableEntry* e, SymbolTable* table, const ActiveBlockEntry* block, ResolvedReference* r,
            int depth) {
    r->frame = e->block_level ? dbg_frame_of_table(table, block) : 0;
    r->type_descriptor = e->type_descriptor();
    r->address = nullptr;
    r->runtime_descriptor = nullptr;
    r->array_descriptor = nullptr;
    r->first_area_word = 0;

    const uint32_t address =
        e->data_kind() == kDataDefined ? defined_address(e, table, block, depth) : data_address(e, r->frame);
    r->address = as_address(address);

    // The descriptor area: the entry's own, or that of its first ancestor not an adjustable member.
    const SymbolTableEntry* owner = e;
    if (e->flags & kSteAreaThroughParent) {
        for (int guard = 0; owner && (owner->flags & kSteAdjustableMember) && guard < kMostLevels; ++guard)
            owner = owner->parent();
    }
    const uint32_t area = owner ? uint32_t(uintptr_t(DECODE_DESC_ADDR(owner, r->frame))) : 0;

    if (!(e->flags & kSteAdjustableMember)) {
        r->runtime_descriptor = as_address(area);
        if (e->dimensions && area) {
            r->array_descriptor = reinterpret_cast<const ArrayDescriptor*>(uintptr_t(area));
            r->runtime_descriptor = as_address(area + 16 + 12 * e->dimensions);
        }
        return;
    }

    // An adjustable member: its block in the area holds its offset, then its descriptors.
    uint32_t member_offset = 0;
    if (!area || !read_word(area + e->offset, &member_offset)) {
        r->address = nullptr;
        return;
    }
    const uint32_t block_address = area + e->offset;
    r->first_area_word = member_offset;
    r->address = address ? as_address(address + member_offset) : nullptr;
    r->runtime_descriptor = as_address(block_address + 4);
    if (e->flags & kSteBuiltDimensions) {
        r->array_descriptor = built_descriptor(e, area);
        if (e->flags & kSteOwnDimensions) {
            uint32_t own_dimensions = 0;
            read_word(block_address + 4 + 8, &own_dimensions);
            r->runtime_descriptor = as_address(block_address + 4 + 16 + 12 * own_dimensions);
        }
    } else if (e->dimensions) {
        r->array_descriptor = reinterpret_cast<const ArrayDescriptor*>(uintptr_t(block_address + 4));
        r->runtime_descriptor = as_address(block_address + 4 + 16 + 12 * e->dimensions);
    }
}

}  // namespace

const void* DECODE_DESC_ADDR(const SymbolTableEntry* e, uint32_t frame) {
    const uint32_t v = e->second_word;
    const bool framed = e->block_level != 0;
    const uint32_t f = framed ? frame : 0;
    uint32_t allocation = 0;
    switch (e->descriptor_kind()) {
    case kDescWordAtV: return as_address(word_or_zero(v));
    case kDescV: return as_address(v);
    case kDescWordAtFrame: return framed && !frame ? nullptr : as_address(word_or_zero(f + v));
    case kDescInFrame: return framed && !frame ? nullptr : as_address(f + v);
    case kDescAllocation: allocation = word_or_zero(e->data_word); break;
    case kDescAllocationInFrame:
        if (framed && !frame)
            return nullptr;
        allocation = word_or_zero(word_or_zero(f + e->data_word));
        break;
    default: return nullptr;
    }
    return allocation ? as_address(allocation + 4) : nullptr;
}

void OBTAIN_ADDRS(const SymbolTableEntry* entry, SymbolTable* table, const ActiveBlockEntry* block,
                  ResolvedReference* result) {
    obtain(entry, table, block, result, 0);
}

bool SEARCH_FOR_STE(uint32_t count, const InternedString* const* names, const ActiveBlockEntry* block,
                    SymbolTable** slot, SymbolTable** table) {
    if (count == 0 || !block)
        return false;
    SymbolTable* t = block->symbols;
    for (int guard = 0; t && guard < kMostTables; ++guard, t = enclosing_table(t)) {
        const int found = search_table(t, count, names, slot);
        if (found < 0)
            return false;
        if (found > 0) {
            *table = t;
            return true;
        }
    }
    return false;
}

void KVAQRFRR(const TextNode* node, const ActiveBlockEntry* block, ResolvedReference* r) {
    *r = ResolvedReference{};
    for (int guard = 0; node && node->kind != TXT_RFRNC && guard < kMostLevels; ++guard)
        node = node->kind == TXT_EXPRESSION ? node->first_child : nullptr;
    if (!node || node->kind != TXT_RFRNC || !node->ref.names || node->ref.names->count == 0)
        return;
    const RefList* names = node->ref.names;
    const uint32_t count = names->count < uint32_t(kRefListMax) ? names->count : uint32_t(kRefListMax);
    auto* parts = reinterpret_cast<const InternedString* const*>(names->entries);
    SymbolTable* slot = nullptr;
    SymbolTable* table = nullptr;
    if (SEARCH_FOR_STE(count, parts, block, &slot, &table)) {
        r->kind = kResolvedVariable;
        r->entry = *slot;
        r->slot = slot;
        OBTAIN_ADDRS(*slot, table, block, r);
        return;
    }
    if (count != 1)
        return;
    const int number = DBN_FIND(parts[0]);
    if (!number)
        return;
    r->kind = kResolvedBuiltin;
    r->builtin = uint16_t(number);
    r->family = uint8_t(dbn_family(number));
    r->attribute = uint8_t(dbn_family_index(number));
    r->argument_count = uint16_t(node->ref.subscripts ? node->ref.subscripts->count : 0);
}
