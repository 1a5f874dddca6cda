// The value texts of LIST and the five command back ends of expressions: each prepares the
// evaluation (the block, its data mode, an empty stack, the arithmetic's precision limits), walks
// the tree under the evaluation guard and then does its own part with the top entry.
#include "eval_display.h"

#include <cstring>

#include "diagnostics.h"
#include "eval_ops.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rt/pli_process.h"
#include "tree_walker.h"

namespace {

using ArithToString = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
using StringToString = void (*)(const void*, const void*, const StringDescriptor*, void*, const void*,
                                const StringDescriptor*);

constexpr uint32_t kTextMax = 32767;
// The precision limits of the descriptor-driven arithmetic: FIXED DECIMAL, FIXED BINARY, decimal
// and binary FLOAT digits.
const uint8_t kPrecisionLimits[4] = {31, 31, 18, 64};

// Numeric picture descriptor: the image length at byte 5; character picture descriptor: the
// number of positions (16 bits) at byte 2. Byte 1 holds the host flag of both.
constexpr int kPictureImageLength = 5;
constexpr int kCharPicturePositions = 2;
constexpr uint8_t kPictureHost = 0x20;
// Type-word flag of an entry variable that holds only its entry point.
constexpr uint8_t kEntryOneWord = 0x01;

// The value text of the scalar being listed and of each array element.
uint8_t value_text[2 + kTextMax];

uint16_t text_length(const uint8_t* varying) {
    uint16_t n;
    std::memcpy(&n, varying, 2);
    return n;
}

void set_text(uint8_t* out, const char* text, uint32_t n) {
    const uint16_t length = uint16_t(n);
    std::memcpy(out, &length, 2);
    std::memcpy(out + 2, text, n);
}

bool is_complex(const uint8_t* type) { return type[1] & kArithComplex; }

// Through the native conversion table into CHARACTER VARYING(32767).
void to_character(const uint8_t* data, const StringDescriptor* sd, const uint8_t* type, uint8_t* out) {
    static const uint8_t target_type[2] = {kTypeCharVarying, 0};
    static const StringDescriptor target{kDescriptorString, kStrCharVarying, 0, 0, kTextMax};
    set_text(out, "", 0);
    const uint32_t cell = _KVAPCRUX[type[0] * 16 + kTypeCharVarying];
    if (!cell) {
        eval_error(kDiagNotListable);
    }
    if (type[0] <= kTypeFloat)
        reinterpret_cast<ArithToString>(cell)(data, reinterpret_cast<const ArithDescriptor*>(type), out, target_type,
                                              &target);
    else
        reinterpret_cast<StringToString>(cell)(data, type, sd, out, target_type, &target);
}

// An image as stored, from EBCDIC when its descriptor says it is in the host code page.
void image(const uint8_t* data, uint32_t n, bool host, uint8_t* out) {
    if (n > kTextMax)
        n = kTextMax;
    set_text(out, reinterpret_cast<const char*>(data), n);
    if (host)
        _ZAR2CE2A(out + 2, out + 2, n);
}

// "PTRVALUE('" or "OFFSETVALUE('", the eight hexadecimal digits of the word most significant
// first, "'xn)".
void locator_text(const uint8_t* data, const uint8_t* type, uint8_t* out) {
    const bool offset = type[0] == kTypeOffset;
    uint32_t word;
    std::memcpy(&word, data, 4);
    // A host-format OFFSET is stored most significant byte first: turned to the native order, its
    // digits come out in the same order as a native one's.
    if (offset && (type[1] & kArithHost))
        word = _KVA4UREV(word);
    const uint8_t descriptor[4] = {type[0], 0, 0, 0};   // class, flags, precision
    char digits[8];
    _KVAPBCHY(&word, 4, digits, static_cast<const char*>(KVAPPTCA.hex_pairs), descriptor, nullptr);
    char text[32];
    const char* head = offset ? "OFFSETVALUE('" : "PTRVALUE('";
    const uint32_t h = uint32_t(std::strlen(head));
    std::memcpy(text, head, h);
    std::memcpy(text + h, digits, 8);
    std::memcpy(text + h + 8, "'xn)", 4);
    set_text(out, text, h + 12);
}

}  // namespace

uint32_t CALC_SCALAR_LEN(const uint8_t* type, const StringDescriptor* sd) {
    const uint8_t t = type[0];
    const uint32_t length = sd ? sd->length : 0;
    const uint32_t parts = is_complex(type) ? 2 : 1;
    switch (t) {
    case kTypeFixedBinary: case kTypeOrdinal: {
        const bool u = type[1] & kArithUnsigned;
        const uint8_t p = type[2];
        return parts * (p < (u ? 9 : 8) ? 1 : (p < (u ? 17 : 16) ? 2 : 4));
    }
    case kTypeFixedDecimal: return parts * ((type[2] + 2u) / 2);
    case kTypeFloat: return parts * ((type[1] & kArithExtended) ? 16 : ((type[1] & kArithLong) ? 8 : 4));
    case kTypeFixedPicture: case kTypeFloatPicture: return parts * type[kPictureImageLength];
    case kTypeCharacter: return length;
    // A bit string that does not start at a byte boundary reaches into one byte more.
    case kTypeBit: return ((sd ? sd->bit_offset : 0) + length + 7) / 8;
    case kTypeCharVarying: return (type[1] & kTypeNulTerminated) ? length + 1 : length + 2;
    case kTypeBitVarying: return (length + 7) / 8 + 2;
    case kTypeCharPicture: {
        uint16_t positions;
        std::memcpy(&positions, type + kCharPicturePositions, 2);
        return positions;
    }
    case kTypeGraphic: return 2 * length;
    case kTypeGraphicVarying: return 2 * length + 2;
    case kTypeLabelVariable: case kTypeLabelConstant: return 12;
    case kTypeEntryVariable: case kTypeEntryConstant: return (type[1] & kEntryOneWord) ? 4 : 8;
    case kTypeTask: return 16;
    default: return 4;
    }
}

void EXP_LIST_VAL(const uint8_t* data, const StringDescriptor* sd, const uint8_t* type, uint8_t* out) {
    set_text(out, "", 0);
    switch (type[0]) {
    case kTypeFixedBinary: case kTypeFixedDecimal: case kTypeFloat:
    case kTypeBit: case kTypeBitVarying:
        to_character(data, sd, type, out);
        return;
    case kTypeCharacter: case kTypeCharVarying:
        to_character(data, sd, type, out);
        if (sd && (sd->flags & kStrHost))
            _ZAR2CE2A(out + 2, out + 2, text_length(out));
        return;
    case kTypeFixedPicture: case kTypeFloatPicture:
        image(data, (is_complex(type) ? 2u : 1u) * type[kPictureImageLength], type[1] & kPictureHost, out);
        return;
    case kTypeCharPicture:
        image(data, CALC_SCALAR_LEN(type, sd), type[1] & kPictureHost, out);
        return;
    case kTypeOffset: case kTypePointer:
        locator_text(data, type, out);
        return;
    default:
        KVAQDBGO(kDiagNotListable);
        return;
    }
}

void LIST_SCALAR(const uint8_t* data, const StringDescriptor* sd, const uint8_t* type) {
    const uint8_t t = type[0];
    if (t > kTypeLabelVariable && t != kTypeOffset && t != kTypePointer)
        eval_error(kDiagNotListable);
    EXP_LIST_VAL(data, sd, type, value_text);
    KVAQDBGL(reinterpret_cast<const char*>(value_text + 2), text_length(value_text));
}

namespace {

// ---- Preparation and the guard ----

struct Command {
    const TextNode* root;
    void (*finish)(Command&);   // the back end's part after the walk, or null
    const char* operand;
    uint32_t operand_length;
    WatchStorage watch;
    bool dump;                   // the hexadecimal back end (its own diagnostics)
    uint32_t pointer;
};

void evaluate(void* argument) {
    auto& c = *static_cast<Command*>(argument);
    WALK_TEXT(c.root);
    if (c.finish && eval_depth() > 0)
        c.finish(c);
}

EvalOutcome run(Command& c, const ActiveBlockEntry* block, bool arithmetic) {
    walk_set_block(block);
    eval_set_data_mode(block && block->cui ? &block->cui->flags : nullptr);
    eval_reset();
    if (arithmetic)
        _KVAPZDDI(kPrecisionLimits);
    return eval_run_guarded(evaluate, &c);
}

const SymbolTableEntry* ste_of(const EvalEntry* e) {
    uint32_t w;
    std::memcpy(&w, e->inline_data + kRefSteOffset, 4);
    return reinterpret_cast<const SymbolTableEntry*>(uintptr_t(w));
}

bool structure_entry(const EvalEntry* e) {
    const SymbolTableEntry* ste = ste_of(e);
    return e->kind == kEvalAggregateRef && ste && (ste->flags & kSteStructure);
}

// ---- LIST ----

// One line per member that is not itself a structure: the operand as typed, then the member's
// qualified name from where the listed structure's own qualified name ends.
void list_members(const Command& c, const EvalEntry* e) {
    uint32_t slot_word;
    std::memcpy(&slot_word, e->inline_data + kRefSlotOffset, 4);
    auto* slot = reinterpret_cast<SymbolTable*>(uintptr_t(slot_word));
    const SymbolTableEntry* s = ste_of(e);
    if (!slot || !s)
        return;
    uint32_t skip = 0;
    for (const SymbolTableEntry* a = s; a; a = a->parent())
        skip += a->name_length + (a != s ? 1 : 0);
    static char line[kListingMax];
    const uint32_t head = c.operand_length < kListingMax ? c.operand_length : kListingMax;
    std::memcpy(line, c.operand, head);
    for (SymbolTable* p = slot + 1; *p && (*p)->structure_level > s->structure_level; ++p) {
        const SymbolTableEntry* m = *p;
        if ((m->flags & kSteStructure) || !m->name || m->name->length <= skip)
            continue;
        uint32_t n = m->name->length - skip;
        if (head + n > kListingMax)
            n = kListingMax - head;
        std::memcpy(line + head, m->name->text + skip, n);
        KVAQDBGL(line, head + n);
    }
}

// Every element of an array of scalars, last subscript fastest.
void list_elements(const EvalEntry* e) {
    const auto* a = static_cast<const ArrayDescriptor*>(e->array_descriptor);
    const uint32_t n = a->dimensions < 31 ? a->dimensions : 31;
    for (uint32_t i = 0; i < n; ++i)
        if (a->dim[i].extent <= 0)
            return;
    const StringDescriptor* sd = e->string_descriptor;
    const bool bits = e->type[0] == kTypeBit && (e->type[1] & 0x01) && sd;
    StringDescriptor element = sd ? *sd : StringDescriptor{};
    int32_t index[31] = {};
    for (;;) {
        int64_t offset = bits ? sd->bit_offset : 0;
        for (uint32_t i = 0; i < n; ++i)
            offset += int64_t(index[i]) * a->dim[i].multiplier;
        if (bits) {
            element.bit_offset = uint8_t(offset & 7);
            LIST_SCALAR(e->data + (offset >> 3), &element, e->type);
        } else {
            LIST_SCALAR(e->data + offset, sd, e->type);
        }
        uint32_t d = n;
        while (d > 0 && ++index[d - 1] == a->dim[d - 1].extent)
            index[--d] = 0;
        if (d == 0)
            return;
    }
}

void finish_list(Command& c) {
    const EvalEntry* e = EXP_OBTAIN(0);
    switch (e->kind) {
    case kEvalScalarRef: case kEvalValue: case kEvalPseudoVariable:
        LIST_SCALAR(e->data, e->string_descriptor, e->type);
        return;
    case kEvalAggregateRef:
        if (structure_entry(e))
            list_members(c, e);
        else if (e->array_descriptor)
            list_elements(e);
        return;
    default:
        return;
    }
}

// ---- Watch and dump targets ----

uint32_t bits_to_bytes(uint32_t bits) { return (bits + 7) / 8; }

void finish_storage(Command& c) {
    const EvalEntry* e = EXP_OBTAIN(0);
    WatchStorage w{0, e->data, nullptr, nullptr};
    if (e->kind == kEvalValue || e->kind == kEvalPseudoVariable)
        eval_error(c.dump ? kDiagHexListValue : kDiagHexWatchValue);
    const bool bits = e->type[0] == kTypeBit && (e->type[1] & 0x01);
    if (e->kind == kEvalScalarRef) {
        w.length = CALC_SCALAR_LEN(e->type, e->string_descriptor);
        const uint8_t t = e->type[0];
        if (eval_computational(t) || t == kTypeLabelVariable || t == kTypeOffset || t == kTypePointer) {
            w.string_descriptor = e->string_descriptor;
            w.type_descriptor = e->type;
        }
    } else if (e->array_descriptor) {
        const auto* a = static_cast<const ArrayDescriptor*>(e->array_descriptor);
        uint64_t total = a->element_length;
        for (uint32_t i = 0; i < a->dimensions; ++i)
            total *= uint64_t(a->dim[i].extent > 0 ? a->dim[i].extent : 0);
        const int64_t span = a->dimensions ? int64_t(a->dim[0].multiplier) * a->dim[0].extent : int64_t(total);
        if (int64_t(total) != span)
            eval_error(c.dump ? kDiagHexListNotContiguous : kDiagHexWatchNotContiguous);
        w.length = uint32_t(bits ? bits_to_bytes(uint32_t(total)) : total);
    } else {
        // A structure: the length in the second word of its descriptor.
        uint32_t element;
        std::memcpy(&element, e->inline_data + kRefElementOffset, 4);
        if (element) {
            std::memcpy(&w.length, reinterpret_cast<const uint8_t*>(uintptr_t(element)) + 4, 4);
        }
    }
    c.watch = w;
}

void finish_pointer(Command& c) {
    const EvalEntry* e = EXP_OBTAIN(0);
    if (e->kind == kEvalAggregateRef)
        eval_error(kDiagPointerAggregate);
    if (e->type[0] != kTypePointer)
        eval_error(kDiagNotPointer);
    std::memcpy(&c.pointer, e->data, 4);
}

}  // namespace

EvalOutcome KVAQEXPL(const TextNode* root, const ActiveBlockEntry* block, const char* operand, uint32_t length) {
    Command c{root, finish_list, operand, length, {}, false, 0};
    return run(c, block, true);
}

EvalOutcome KVAQEXPA(const TextNode* root, const ActiveBlockEntry* block) {
    Command c{root, nullptr, nullptr, 0, {}, false, 0};
    return run(c, block, true);
}

EvalOutcome KVAQEXPC(const TextNode* root, const ActiveBlockEntry* block, WatchStorage* target) {
    Command c{root, finish_storage, nullptr, 0, {}, false, 0};
    const EvalOutcome o = run(c, block, true);
    *target = o == kEvalCompleted ? c.watch : WatchStorage{0, c.watch.address, nullptr, nullptr};
    return o;
}

EvalOutcome KVAQEXPH(const TextNode* root, const ActiveBlockEntry* block, uint32_t* address, uint32_t* length) {
    Command c{root, finish_storage, nullptr, 0, {}, true, 0};
    const EvalOutcome o = run(c, block, true);
    *address = uint32_t(uintptr_t(c.watch.address));
    *length = o == kEvalCompleted ? c.watch.length : 0;
    return o;
}

uint32_t KVAQEXPP(const TextNode* root, const ActiveBlockEntry* block, EvalOutcome* outcome) {
    Command c{root, finish_pointer, nullptr, 0, {}, false, 0};
    const EvalOutcome o = run(c, block, false);
    if (outcome)
        *outcome = o;
    return o == kEvalCompleted ? c.pointer : 0;
}
