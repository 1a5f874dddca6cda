// The tree walker (WALK_TEXT) of the debugger's evaluator, with the reference completion that
// applies subscripts, cross-sections and locators, the literal values, and the built-in calls
// with their argument checks and family dispatch. The back ends of eval_display.h call it.
#include "tree_walker.h"

#include <cstring>

#include "builtin_names.h"
#include "eval_builtins.h"
#include "diagnostics.h"
#include "eval_ops.h"
#include "eval_guard.h"
#include "eval_ordinals.h"
#include "intern.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace {

const ActiveBlockEntry* walk_current = nullptr;

// The nodes that wait while an expression's operands are walked (WALK_TEXT), shared by the
// nested walks of subscripts and arguments, each of which takes back only what it put there.
constexpr int kWalkDepth = 16384;
const TextNode* continuations[kWalkDepth];
int continuation_count = 0;

// A string literal converted to EBCDIC before it is pushed (a literal has at most 4,095
// characters; the pushed value is copied from here).
uint8_t host_literal[kTokenTextMax + 1];

// The name of the built-in being called, NUL-terminated, for the diagnostics of its routine.
char builtin_name[40];

uint8_t* as_pointer(uint32_t address) { return reinterpret_cast<uint8_t*>(uintptr_t(address)); }
uint32_t as_word(const void* p) { return uint32_t(uintptr_t(p)); }

bool is_star(const TextNode* node) { return node->kind == TXT_LEXEME && node->lexeme.kind == LEX_STAR; }

// Evaluates one operand node alone (its siblings are not walked): a subscript, an argument or a
// locator qualifier. Each nests a walk in C++ frames of its own (about 350 bytes); the parser
// takes at most 255 levels of them.
void walk_one(const TextNode* node) {
    TextNode copy = *node;
    copy.next = nullptr;
    WALK_TEXT(&copy);
}

bool unaligned_bit_element(const uint8_t* type) { return type && type[0] == kTypeBit && (type[1] & 0x01); }

// String types, whose length is kept in their run-time descriptor (a picture's is in its type
// descriptor).
bool needs_descriptor(uint8_t t) {
    return t >= kTypeCharacter && t <= kTypeGraphicVarying && t != kTypeCharPicture;
}

// A numeric literal: a value of the token's arithmetic descriptor, made from its text by the
// converter of the descriptor's type.
void push_number(const LexemeRecord& lexeme) {
    const auto* text = static_cast<const InternedString*>(lexeme.text);
    const ArithDescriptor& d = lexeme.arith;
    uint8_t value[32] = {};
    const char* chars = text ? text->bytes : "0";
    const uint32_t length = text ? uint32_t(text->length) : 1;
    switch (d.type) {
    case kTypeFixedBinary: KVAQPSB(chars, length, value, d); break;
    case kTypeFixedDecimal: KVAQPSD(chars, length, value, d); break;
    default: KVAQPSF(chars, length, value, d); break;
    }
    EXP_PUSH_NUM(d, value, REAL_LEN(d));
}

// Hexadecimal and mixed literals (their text ends in X or M) give their bytes as written.
bool keeps_its_bytes(const InternedString* text) {
    if (!text || text->length == 0)
        return false;
    const char last = text->bytes[text->length - 1];
    return last == 'X' || last == 'x' || last == 'M' || last == 'm';
}

void push_constant(const LexemeRecord& lexeme) {
    switch (lexeme.kind) {
    case LEX_INTEGER: case LEX_REAL: case LEX_IMAG:
        push_number(lexeme);
        return;
    case LEX_STRING: {
        const uint32_t n = lexeme.value_length;
        const uint8_t* bytes = lexeme.value;
        if (n == 0 || !bytes || !eval_data_mode().ebcdic) {
            EXP_PUSH_STR(kTypeCharacter, bytes, bytes ? n : 0);
            return;
        }
        // In a block whose data are EBCDIC a character literal is taken in the host code page,
        // except hexadecimal and mixed literals, which give their bytes as written.
        if (!keeps_its_bytes(static_cast<const InternedString*>(lexeme.text))) {
            _ZAR2CA2E(host_literal, bytes, n);
            bytes = host_literal;
        }
        EvalEntry* e = EXP_PUSH_STR(kTypeCharacter, bytes, n);
        e->inline_string.flags |= kStrHost;
        return;
    }
    case LEX_BIT_STR:
        EXP_PUSH_STR(kTypeBit, lexeme.value, lexeme.value ? lexeme.value_length : 0);
        return;
    case LEX_GRAPHIC_STR:
        EXP_PUSH_STR(kTypeGraphic, lexeme.value, lexeme.value ? lexeme.value_length : 0);
        return;
    case LEX_NATURAL: {
        const uint32_t v = lexeme.natural;
        EXP_PUSH_NUM({kTypeFixedBinary, kArithLong, 31, 128}, &v, 4);
        return;
    }
    default:
        // The parser makes constants of literal tokens only: another kind is an internal error,
        // raised as ERROR and caught by the back end's guard.
        _KVAPERNO();
        eval_escape();
    }
}

// ---- Built-ins ----

void name_builtin(uint16_t number) {
    const auto* name = dbn_name(number);
    uint16_t n = 0;
    if (name)
        std::memcpy(&n, name, 2);
    if (n >= sizeof builtin_name)
        n = sizeof builtin_name - 1;
    if (name)
        std::memcpy(builtin_name, name + 2, n);
    builtin_name[n] = 0;
}

void insert_builtin_name() { DBG_INS_STR(1, builtin_name, uint32_t(std::strlen(builtin_name))); }

BuiltinCall call_of(const ResolvedReference& r) { return {r.builtin, r.attribute, r.argument_count}; }

void general_builtin(const ResolvedReference& r) { KVAQAXB(call_of(r)); }
void math_builtin(const ResolvedReference& r) { KVAQAMB(call_of(r)); }
void condition_builtin(const ResolvedReference& r) { KVAQAOB(call_of(r)); }
void string_search_builtin(const ResolvedReference& r) { KVAQAVB(call_of(r)); }
void ordinal_builtin(const ResolvedReference& r) { KVAQAEB(r.builtin, builtin_name); }

// By family: 1-4, 6, 7, 9-13 and 15 the general built-ins, 5 the math built-ins, 8 the
// condition built-ins, 14 the string-search built-ins, 16 the ordinal built-ins.
const BuiltinRoutine family_routines[17] = {
    nullptr,         general_builtin,   general_builtin, general_builtin,       general_builtin,
    math_builtin,    general_builtin,   general_builtin, condition_builtin,     general_builtin,
    general_builtin, general_builtin,   general_builtin, general_builtin,       string_search_builtin,
    general_builtin, ordinal_builtin,
};

void call_builtin(const ResolvedReference& r, const RefList* arguments) {
    name_builtin(r.builtin);
    const int16_t number = int16_t(r.builtin);
    const uint32_t n = r.argument_count;
    if (n < KVAQBIFM(number)) {
        insert_builtin_name();
        eval_error(kDiagTooFewArguments);
    }
    if (n > KVAQBIFX(number)) {
        insert_builtin_name();
        eval_error(kDiagTooManyArguments);
    }
    for (uint32_t i = 0; i < n && arguments; ++i) {
        const auto* node = static_cast<const TextNode*>(arguments->entries[i]);
        if (is_star(node))
            eval_error(kDiagStarArgument);
        walk_one(node);
        if (EXP_OBTAIN(0)->kind == kEvalAggregateRef && (i > 0 || !KVAQBIFA(number)))
            eval_error(kDiagAggregateOperand);
    }
    // The arguments' own built-ins named themselves: the name is this one's again.
    name_builtin(r.builtin);
    const BuiltinRoutine routine = builtin_family_routine(r.family);
    if (!routine) {
        insert_builtin_name();
        eval_error(kDiagBuiltinNotComputed);
    }
    routine(r);
}

// ---- References ----

void store_word(EvalEntry* e, int offset, uint32_t w) { std::memcpy(e->inline_data + offset, &w, 4); }

// An interned copy of a cross-section's array descriptor: the first two words of the array's,
// the kept dimensions and their virtual origin. Stored after two bytes of padding, so that the
// descriptor is word-aligned in the stored string.
const ArrayDescriptor* cross_section(const ArrayDescriptor* array, const bool* kept) {
    uint32_t words[4 + 3 * 31] = {};
    std::memcpy(words, array, 8);
    uint32_t k = 0;
    int32_t origin = 0;
    for (uint32_t i = 0; i < array->dimensions; ++i) {
        if (!kept[i])
            continue;
        std::memcpy(&words[4 + 3 * k], &array->dim[i], sizeof(ArrayDimension));
        origin += array->dim[i].lower * array->dim[i].multiplier;
        ++k;
    }
    words[2] = k;
    words[3] = uint32_t(origin);
    uint8_t image[2 + sizeof words] = {};
    const uint32_t bytes = 16 + 12 * k;
    std::memcpy(image + 2, words, bytes);
    InternedString* stored = KVAQHSH(image, int32_t(2 + bytes));
    if (!stored)
        eval_error(kDiagStorageShortage);
    return reinterpret_cast<const ArrayDescriptor*>(stored->bytes + 2);
}

}  // namespace

void walk_set_block(const ActiveBlockEntry* block) {
    walk_current = block;
    continuation_count = 0;
}
const ActiveBlockEntry* walk_block() { return walk_current; }

BuiltinRoutine builtin_family_routine(int family) {
    return family >= 1 && family <= 16 ? family_routines[family] : nullptr;
}

namespace {

// A reference: its locator qualifier first, then the variable or the built-in call.
void walk_reference(const TextNode* node) {
    bool has_locator = false;
    uint32_t locator = 0;
    if (node->ref.qualifier) {
        walk_one(node->ref.qualifier);
        const EvalEntry* q = EXP_OBTAIN(0);
        if (q->kind == kEvalAggregateRef)
            eval_error(kDiagLocatorAggregate);
        if (q->type[0] != kTypePointer)
            eval_error(kDiagLocatorNotPointer);
        std::memcpy(&locator, q->data, 4);
        has_locator = true;
        EXP_POP(1);
    }
    ResolvedReference r{};
    KVAQRFRR(node, walk_current, &r);
    if (r.kind == kResolvedNotFound)
        eval_error(kDiagNameNotFound);
    if (r.kind == kResolvedBuiltin)
        call_builtin(r, node->ref.subscripts);
    else
        COMPLETE_RFRNC(r, node->ref.subscripts, has_locator, locator);
}

}  // namespace

void COMPLETE_RFRNC(const ResolvedReference& r, const RefList* subscripts, bool has_locator, uint32_t locator) {
    const SymbolTableEntry* ste = r.entry;
    uint32_t address = as_word(r.address);
    if (has_locator) {
        if (ste->storage_class != kStorageBased)
            eval_error(kDiagLocatorNotBased);
        address = locator + ((ste->flags & kSteAdjustableMember) ? r.first_area_word : 0);
    }
    if (address == 0)
        eval_error(kDiagNoStorage);
    const ArrayDescriptor* array = r.array_descriptor;
    const bool structure = ste->flags & kSteStructure;
    if (ste->dimensions && !array)
        eval_error(kDiagNoStorage);
    const uint8_t* type = r.type_descriptor;
    if (!structure && !ste->dimensions && type && needs_descriptor(type[0]) && !r.runtime_descriptor)
        eval_error(kDiagNoStorage);

    EvalEntry* e = EXP_PUSH();
    e->storage_class = ste->storage_class;
    e->data = as_pointer(address);
    e->string_descriptor = static_cast<StringDescriptor*>(const_cast<void*>(r.runtime_descriptor));
    e->type = type;
    store_word(e, kRefFrameOffset, r.frame);
    store_word(e, kRefSteOffset, as_word(ste));
    store_word(e, kRefElementOffset, structure ? as_word(r.runtime_descriptor) : 0);
    store_word(e, kRefSlotOffset, as_word(r.slot));

    const uint32_t written = subscripts ? subscripts->count : 0;
    if (written == 0) {
        if (array) {
            e->kind = kEvalAggregateRef;
            e->array_descriptor = array;
        } else {
            e->kind = structure ? kEvalAggregateRef : kEvalScalarRef;
        }
        return;
    }
    const uint32_t dims = array ? array->dimensions : 0;
    if (written < dims)
        eval_error(kDiagTooFewSubscripts);
    if (written > dims)
        eval_error(kDiagTooManySubscripts);

    // Each subscripted dimension moves the address by (subscript - lower bound) x multiplier;
    // the kept dimensions stay at their lower bounds. Unaligned bit elements count in bits.
    const bool bits = unaligned_bit_element(type);
    const auto* element = static_cast<const StringDescriptor*>(r.runtime_descriptor);
    int64_t offset = bits && element ? element->bit_offset : 0;
    bool kept[31] = {};
    bool any_kept = false;
    for (uint32_t i = 0; i < dims; ++i) {
        const auto* node = static_cast<const TextNode*>(subscripts->entries[i]);
        if (is_star(node)) {
            kept[i] = any_kept = true;
            continue;
        }
        walk_one(node);
        const EvalEntry* s = EXP_OBTAIN(0);
        if (s->kind == kEvalAggregateRef)
            eval_error(kDiagSubscriptAggregate);
        if (!eval_computational(s->type[0]))
            eval_error(kDiagSubscriptNotComputational);
        const int32_t v = CONVERT_TO_INT(s);
        const ArrayDimension& d = array->dim[i];
        if (v < d.lower)
            eval_error(kDiagSubscriptLow);
        if (int64_t(v) > int64_t(d.lower) + d.extent - 1)
            eval_error(kDiagSubscriptHigh);
        EXP_POP(1);
        offset += (int64_t(v) - d.lower) * d.multiplier;
    }
    if (bits && element) {
        e->data = as_pointer(address + uint32_t(offset >> 3));
        e->inline_string = *element;
        e->inline_string.bit_offset = uint8_t(offset & 7);
        e->string_descriptor = &e->inline_string;
    } else {
        e->data = as_pointer(address + uint32_t(offset));
    }
    if (any_kept) {
        e->kind = kEvalAggregateRef;
        e->array_descriptor = cross_section(array, kept);
    } else {
        e->kind = structure ? kEvalAggregateRef : kEvalScalarRef;
        e->array_descriptor = nullptr;
    }
}

void WALK_TEXT(const TextNode* node) {
    // An expression's operands are walked before the nodes that follow it in its own list, which
    // wait on the continuation stack: a chain of left-associative operators nests as deep as it
    // is long, and is walked without a C++ frame per level.
    const int base = continuation_count;
    for (;;) {
        if (!node) {
            if (continuation_count == base)
                return;
            node = continuations[--continuation_count];
            continue;
        }
        if (node->kind == TXT_EXPRESSION) {
            if (node->next) {
                if (continuation_count == kWalkDepth)
                    eval_error(kDiagStackFull);
                continuations[continuation_count++] = node->next;
            }
            node = node->first_child;
            continue;
        }
        switch (node->kind) {
        case TXT_RFRNC: walk_reference(node); break;
        case TXT_CONSTANT: push_constant(node->lexeme); break;
        case TXT_PREFIX_OP: EXP_PREFIX_OP(node->lexeme.kind); break;
        case TXT_INFIX_OP: EXP_INFIX_OP(node->lexeme.kind); break;
        case TXT_ASSIGN_OP: PERFORM_ASSIGNMENT(); break;
        default: break;
        }
        node = node->next;
    }
}
