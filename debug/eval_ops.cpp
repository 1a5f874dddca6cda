// The evaluator's operations: which of the PL/I library's conversion entries, descriptor-driven
// arithmetic and string routines to call for each operator and operand kind, and with what.
#include "eval_ops.h"

#include <cstring>

#include "command_tables.h"
#include "diagnostics.h"
#include "eval_guard.h"
#include "eval_ordinals.h"
#include "plrtlib/services.h"

namespace {

using ArithToArith = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
using ArithToString = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
using StringToArith = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);
using StringToString = void (*)(const void*, const void*, const StringDescriptor*, void*, const void*,
                                const StringDescriptor*);

// The two VARYING work strings of the left and right operands, and the result buffer of the bit
// operators and the concatenation: two strings of the longest kind (32,767 graphic characters
// each) joined; a longer concatenation is cut there.
uint8_t left_work[kWorkStringBytes];
// Kept apart from left_work because both operands of an infix operator can need a conversion: the
// EvalString of the left one still points into its buffer while the right one is being converted.
uint8_t right_work[kWorkStringBytes];
uint8_t result_buffer[2 * 2 * 32767 + 8];
// Bit operands padded to the longer one.
uint8_t bits_left[4096], bits_right[4096];

constexpr uint32_t kMaxStringLength = 32767;

// Diagnostics of operand kinds that do not go together.
enum : int32_t {
    kDiagComputationalTarget = 1063,   // a program-control value assigned to a computational target
    kDiagProgramControlTarget = 1064,  // a computational value assigned to a program-control target
    kDiagNoAssignment = 1065,          // a program-control type without assignment
    kDiagValueTarget = 1105,           // the target is a value
    kDiagConstantTarget = 1106,        // the target is a constant
    kDiagOrdinalAssignment = 1112,
    kDiagReadOnlyTarget = 1117,        // the target's symbol cannot be assigned
    kDiagProgramControlPair = 1113,    // program-control types that do not assign
    kDiagMixedComparison = 1114,       // computational with program-control
    kDiagProgramControlComparison = 1115,  // program-control values of different types
    kDiagEqualityOnly = 1116,          // labels and files compare only for equality
    kDiagAreaComparison = 1118,
};
constexpr uint8_t kStorageClassConstant = 9;

uint8_t type_of(const EvalEntry* e) { return e->type[0]; }
const ArithDescriptor* arith_of(const EvalEntry* e) { return reinterpret_cast<const ArithDescriptor*>(e->type); }

bool is_arithmetic(uint8_t t) { return t <= kTypeFloatPicture; }
bool is_string(uint8_t t) { return t >= kTypeCharacter && t <= kTypeGraphicVarying; }
bool is_character_type(uint8_t t) { return t == kTypeCharacter || t == kTypeCharVarying || t == kTypeCharPicture; }
bool is_numeric_picture(uint8_t t) { return t == kTypeFixedPicture || t == kTypeFloatPicture; }

// The row is the source type and the column the target type of a 16 by 16 table; a type code of 16
// or more would index into another row or past the end, so it gives 0, which callers treat as "no
// such conversion".
uint32_t table_cell(bool host, uint8_t row, uint8_t column) {
    if (row >= 16 || column >= 16)
        return 0;
    return (host ? _KVAPHRUX : _KVAPCRUX)[row * 16 + column];
}

// An aggregate reference has no single value to convert, so the operand paths call this before
// they read the entry's data as a scalar.
void not_aggregate(const EvalEntry* e) {
    if (e->kind == kEvalAggregateRef)
        eval_error(kDiagAggregateOperand);
}

// Runs the table's entry for a source entry and a target of the given type descriptor (and, for
// a string target, string descriptor).
void convert(const EvalEntry* source, void* target, const uint8_t* target_type, const StringDescriptor* target_string,
             bool host, int32_t refusal) {
    // The library entry's parameter list depends on whether each side is a string: only strings
    // carry a string descriptor. The four casts below must match the class of the cell exactly.
    // Numeric pictures count as non-strings here and pass their type bytes as an arithmetic
    // descriptor. A zero cell must end in eval_error, which does not come back, or the call would
    // go to address 0.
    const uint8_t s = type_of(source), t = target_type[0];
    const uint32_t cell = table_cell(host, s, t);
    if (!cell)
        eval_error(refusal);
    if (!is_string(s) && !is_string(t))
        reinterpret_cast<ArithToArith>(cell)(source->data, arith_of(source), target,
                                             reinterpret_cast<const ArithDescriptor*>(target_type));
    else if (!is_string(s))
        reinterpret_cast<ArithToString>(cell)(source->data, arith_of(source), target, target_type, target_string);
    else if (!is_string(t))
        reinterpret_cast<StringToArith>(cell)(source->data, source->type, source->string_descriptor, target,
                                              reinterpret_cast<const ArithDescriptor*>(target_type));
    else
        reinterpret_cast<StringToString>(cell)(source->data, source->type, source->string_descriptor, target,
                                               target_type, target_string);
}

// Used wherever one half of a complex value is handled alone: with the complex flag gone, REAL_LEN
// gives the length of one part, which is also the distance from the real to the imaginary part.
ArithDescriptor real_part(const ArithDescriptor& d) {
    ArithDescriptor r = d;
    r.flags &= uint8_t(~kArithComplex);
    return r;
}

bool complex_arithmetic(const EvalEntry* e) {
    const uint8_t t = type_of(e);
    return t <= kTypeFloat && (arith_of(e)->flags & kArithComplex);
}

// A conversion to an arithmetic target of descriptor td: a complex target gets its real part
// from the source's real part and its imaginary part from the source's imaginary part, or 0 for
// a real source (a FIXED BINARY(31) zero through the native table).
void convert_to_arithmetic(const EvalEntry* source, void* target, const ArithDescriptor& td, bool host, int32_t refusal) {
    // Picture targets are left out of the complex test by the type limit. When neither side is
    // complex, one table conversion does the whole job; the rest of the method works part by part.
    const bool complex_target = td.type <= kTypeFloat && (td.flags & kArithComplex);
    if (!complex_target && !complex_arithmetic(source)) {
        convert(source, target, reinterpret_cast<const uint8_t*>(&td), nullptr, host, refusal);
        return;
    }
    const ArithDescriptor rt = real_part(td);
    // A copy of the entry is retyped so that the stack entry stays as it was. Its type pointer
    // leads to the local sd, so the copy must not outlive this call.
    EvalEntry real = *source;
    ArithDescriptor sd{};
    if (complex_arithmetic(source)) {
        sd = real_part(*arith_of(source));
        real.type = reinterpret_cast<const uint8_t*>(&sd);
    }
    // A complex source with a real target ends after this conversion, and its imaginary part is
    // dropped.
    convert(&real, target, reinterpret_cast<const uint8_t*>(&rt), nullptr, host, refusal);
    if (!complex_target)
        return;
    // The two parts lie side by side, each with its own form's length. From complex FIXED
    // BINARY(31) to complex long FLOAT, the imaginary source is read at byte 4 and the imaginary
    // target is written at byte 8, so the two offsets must be taken from different descriptors.
    uint8_t* imaginary = static_cast<uint8_t*>(target) + REAL_LEN(rt);
    if (complex_arithmetic(source)) {
        EvalEntry im = real;
        im.data = source->data + REAL_LEN(sd);
        convert(&im, imaginary, reinterpret_cast<const uint8_t*>(&rt), nullptr, host, refusal);
    } else {
        // The native table is used whatever the caller's host setting, because this zero is the
        // debugger's own value in native form and not data of the program.
        const int32_t zero = 0;
        const ArithDescriptor zd{kTypeFixedBinary, kArithLong, 31, 128};
        const uint32_t cell = table_cell(false, kTypeFixedBinary, rt.type);
        if (!cell)
            eval_error(refusal);
        reinterpret_cast<ArithToArith>(cell)(&zero, &zd, imaginary, &rt);
    }
}

// The result is a VARYING string of up to 32,767 units in the work buffer. For characters the
// target descriptor carries the host flag in EBCDIC mode, so the text is built in the program's
// code page and can be compared or joined with the program's own strings without another
// translation.
void convert_to_varying(const EvalEntry* e, uint8_t* work, uint8_t varying_type, uint8_t string_type) {
    not_aggregate(e);
    if (!eval_computational(type_of(e)))
        eval_error(kDiagPrefixOperand);
    const uint8_t type_word[2] = {varying_type, 0};
    const StringDescriptor sd{kDescriptorString, string_type, 0,
                              uint8_t(eval_data_mode().ebcdic && varying_type == kTypeCharVarying ? kStrHost : 0),
                              kMaxStringLength};
    const uint16_t empty = 0;
    std::memcpy(work, &empty, 2);
    convert(e, work, type_word, &sd, eval_data_mode().ebcdic, kDiagPrefixOperand);
}

// The prefix is read in native order first. With the big-endian flag a stored 00 05 is read as
// 0x0500 and turned to 5. A null descriptor means a prefix written natively, as in the work
// strings.
uint16_t prefix_length(const uint8_t* p, const StringDescriptor* sd) {
    uint16_t n;
    std::memcpy(&n, p, 2);
    if (sd && (sd->flags & kStrPrefixBigEndian))
        n = uint16_t(n >> 8 | n << 8);
    return n;
}

// An operand in place when it is of the class already (VARYING after its prefix, a zero-ended
// one up to its zero unit), else converted into the work string. unit: 1 character, 2 graphic.
EvalString string_operand(const EvalEntry* e, uint8_t* work, uint8_t fixed, uint8_t varying, int unit,
                          void (*to_varying)(const EvalEntry*, uint8_t*)) {
    // The result may point straight into the program's storage or into the work buffer, so it is
    // good only until either changes. A character picture is not one of the two types taken in
    // place and goes through the conversion.
    not_aggregate(e);
    const uint8_t t = type_of(e);
    if (t == fixed)
        return {e->data, e->string_descriptor->length};
    if (t == varying) {
        if (e->type[1] & kTypeNulTerminated) {
            uint32_t n = 0;
            const uint32_t limit = e->string_descriptor->length;
            // The declared length bounds the scan, so a string that fills its storage without a
            // zero unit still ends. For graphics both bytes of a unit must be zero: 00 41 does not
            // end the string.
            while (n < limit && !(e->data[unit * n] == 0 && (unit == 1 || e->data[unit * n + 1] == 0)))
                ++n;
            return {e->data, n};
        }
        return {e->data + 2, prefix_length(e->data, e->string_descriptor)};
    }
    to_varying(e, work);
    return {work + 2, prefix_length(work, nullptr)};
}

int32_t attribute_error(uint16_t kind) {
    switch (kind) {
    case LEX_PLUS: return kDiagPlusProgramControl;
    case LEX_MINUS: return kDiagMinusProgramControl;
    case LEX_STAR: return kDiagTimesProgramControl;
    default: return kDiagDivideProgramControl;
    }
}

int32_t operator_code(uint16_t kind) {
    switch (kind) {
    case LEX_PLUS: return 1;
    case LEX_MINUS: return 2;
    case LEX_STAR: return 3;
    default: return 4;
    }
}

bool is_complex(const ArithDescriptor& d) { return d.flags & kArithComplex; }

// The picture's precision and scale stand where an arithmetic descriptor has them.
ArithDescriptor prefix_arithmetic(const EvalEntry* e) {
    // The descriptor chosen here is both the form the operand is converted to and the form of the
    // result of a prefix plus or minus, so it has to be able to hold a negated value.
    const uint8_t t = type_of(e);
    const ArithDescriptor* a = arith_of(e);
    switch (t) {
    case kTypeFixedBinary: {
        ArithDescriptor d = *a;
        // An unsigned value must become signed before it can be negated. Unsigned precision 16
        // takes two bytes, but signed precision 16 takes four by the rule in REAL_LEN, hence the
        // long flag. Precision 8 likewise grows from one byte to two, so 200 in an unsigned byte
        // can become -200.
        if (d.flags & (kArithUnsigned | kArithHost)) {
            d.flags &= uint8_t(~(kArithUnsigned | kArithHost));
            if (d.precision == 16)
                d.flags |= kArithLong;
        }
        return d;
    }
    case kTypeFixedDecimal: return *a;
    case kTypeFloat: {
        ArithDescriptor d = *a;
        d.flags &= uint8_t(~kArithHost);
        return d;
    }
    case kTypeFixedPicture:
        return {kTypeFixedDecimal, uint8_t(kArithDecimal | (a->flags & kArithComplex)), a->precision, a->scale_plus_128};
    case kTypeFloatPicture: {
        const int p = a->precision;
        // The digits pick the form: 6 give a 4-byte value, 7 to 16 an 8-byte one and 17 or more a
        // 16-byte one. The complex flag is carried over, but the picture's host flag is not, since
        // the converted value is native.
        const uint8_t form = p > 16 ? kArithExtended : (p >= 7 ? kArithLong : 0);
        return {kTypeFloat, uint8_t(kArithDecimal | form | (a->flags & kArithComplex)), a->precision, 128};
    }
    case kTypeBit:
    case kTypeBitVarying: return {kTypeFixedBinary, kArithLong, 31, 128};
    default:
        // A character or graphic operand has no numeric attributes of its own, so it is read as
        // FIXED DECIMAL(15,0); the stored scale of 128 stands for 0.
        if (is_string(t))
            return {kTypeFixedDecimal, kArithDecimal, 15, 128};
        eval_error(kDiagPrefixOperand);
    }
}

// Pushes a bit string result of n bits from the result buffer.
void push_bits(uint32_t n) { EXP_PUSH_STR(kTypeBit, result_buffer, n); }

// Both operands as bit strings of the longer one's length, padded with zero bits.
uint32_t padded_bits(const EvalEntry* l, const EvalEntry* r) {
    const EvalString a = EXP_PARMS_FOR_BIT(l, left_work), b = EXP_PARMS_FOR_BIT(r, right_work);
    const uint32_t n = a.length > b.length ? a.length : b.length;
    std::memset(bits_left, 0, sizeof bits_left);
    std::memset(bits_right, 0, sizeof bits_right);
    std::memcpy(bits_left, a.data, (a.length + 7) / 8);
    std::memcpy(bits_right, b.data, (b.length + 7) / 8);
    // Bits after the end of the last byte may belong to something else in the program's storage,
    // and must be cleared for the padding to be zero. With 10 bits, 10 % 8 is 2, and 0xFF00 >> 2
    // cut to a byte is 0xC0, so the second byte keeps its first two bits.
    if (a.length % 8)
        bits_left[a.length / 8] &= uint8_t(0xFF00 >> (a.length % 8));
    if (b.length % 8)
        bits_right[b.length / 8] &= uint8_t(0xFF00 >> (b.length % 8));
    return n;
}

// The table holds the result for the bit pairs 00, 01, 10 and 11 from left to right. It is passed
// as a bit string of four bits, which start at the left of a byte, hence the shift: 0x6 becomes
// 0x60.
void boolean(uint8_t table, uint32_t n, const uint8_t* x, const uint8_t* y) {
    const uint8_t z = uint8_t(table << 4);
    std::memset(result_buffer, 0, (n + 7) / 8 + 1);
    _KVAPBBBO(x, int32_t(n), 0, y, int32_t(n), 0, result_buffer, int32_t(n), 0, &z, 4, 0);
}

// The compare methods leave a negative, zero or positive number, and this turns it into the BIT(1)
// result. The bit is the leftmost of its byte, so true is 0x80. The operands are popped first, so
// callers must have finished with their entries.
void complete_compare(int32_t r, uint16_t kind) {
    EXP_POP(2);
    const uint8_t bit = COMPARED(kind, r) ? 0x80 : 0x00;
    EXP_PUSH_STR(kTypeBit, &bit, 1);
}

bool equality_only(uint16_t kind) { return kind == LEX_EQUALS || kind == LEX_NE; }

void arith_compare(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    // The library derives from the two operand descriptors the forms in which they can be
    // compared, and the operands are then converted to these. The code below tests the type of a
    // alone, so it relies on both forms having the same type. Each buffer has room for the longest
    // value, a complex one of two 16-byte parts.
    ArithDescriptor a{}, b{};
    _KVAPZDDC(&a, &b, arith_of(l), arith_of(r));
    uint8_t x[32] = {}, y[32] = {};
    CONVERT_TO_NUMERIC(l, x, a);
    CONVERT_TO_NUMERIC(r, y, b);
    if ((is_complex(a) || is_complex(b)) && !equality_only(kind))
        eval_error(kDiagComplexOrdering);
    int32_t c;
    // Decimals are passed with the operand of the larger scale first, and the sign is turned back
    // when that swaps them. For 1.5 against 1.25 the scales are 1 and 2, so 1.25 goes first,
    // compares low, and the negated result says that 1.5 is greater.
    if (a.type == kTypeFixedBinary)
        c = _KVAPZXBC(x, &a, y, &b);
    else if (a.type == kTypeFloat)
        c = _KVAPZFPC(x, &a, y, &b);
    else if (b.scale() > a.scale())
        c = -_KVAPZXDC(y, &b, x, &a);
    else
        c = _KVAPZXDC(x, &a, y, &b);
    complete_compare(c, kind);
}

void string_compare(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    int32_t c;
    switch (EXP_COMMON_STR_TYPE(l->type, r->type)) {
    case kTypeBit: {
        const EvalString a = EXP_PARMS_FOR_BIT(l, left_work), b = EXP_PARMS_FOR_BIT(r, right_work);
        c = _KVAPBBCM(a.data, int32_t(a.length), 0, b.data, int32_t(b.length), 0);
        break;
    }
    case kTypeGraphic: {
        const EvalString a = EXP_PARMS_FOR_G(l, left_work), b = EXP_PARMS_FOR_G(r, right_work);
        c = _KVAPBGCM(a.data, int32_t(a.length), 0, b.data, int32_t(b.length), 0);
        break;
    }
    default: {
        const EvalString a = EXP_PARMS_FOR_CHAR(l, left_work), b = EXP_PARMS_FOR_CHAR(r, right_work);
        // The order of characters differs between the code pages, so the compare routine must
        // follow the data mode, which is also the mode that converted operands were built in.
        c = (eval_data_mode().ebcdic ? _KVAPBCCE : _KVAPBCCA)(a.data, int32_t(a.length), b.data, int32_t(b.length));
        break;
    }
    }
    complete_compare(c, kind);
}

uint32_t word_of(const EvalEntry* e) {
    uint32_t w;
    std::memcpy(&w, e->data, 4);
    return w;
}

// Host-format offsets are stored with the most significant byte first; after this step both kinds
// can be compared, subtracted and added to as plain numbers.
int32_t offset_value(const EvalEntry* e) {
    uint32_t w = word_of(e);
    if (e->type[1] & kArithHost)
        w = _KVA4UREV(w);
    return int32_t(w);
}

bool is_label(uint8_t t) { return t == kTypeLabelVariable || t == kTypeLabelConstant; }
bool is_file(uint8_t t) { return t == kTypeFileVariable || t == kTypeFileConstant; }

// Constants and variables are brought to the same three words, so that a label constant can be
// compared with a label variable byte by byte.
void label_words(const EvalEntry* e, uint32_t* w) {
    if (type_of(e) == kTypeLabelConstant)
        MAKE_LABEL_VARIABLE(w, e);
    else
        std::memcpy(w, e->data, 12);
}

// A file constant's entry points at the file constant itself, while a file variable's storage
// holds its address, so the variable needs one more step.
const FileConstant* file_of(const EvalEntry* e) {
    if (type_of(e) == kTypeFileConstant)
        return reinterpret_cast<const FileConstant*>(e->data);
    return reinterpret_cast<const FileConstant*>(uintptr_t(word_of(e)));
}

// Ordinals of one type: the same type descriptor (a value keeps its argument's).
bool same_ordinal_type(const EvalEntry* a, const EvalEntry* b) {
    return a->type == b->type || std::memcmp(a->type, b->type, sizeof(OrdinalType)) == 0;
}

void program_control_compare(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    const uint8_t a = type_of(l), b = type_of(r);
    // Labels and files may mix constant and variable, since label_words and file_of reduce both to
    // one form. Other kinds must agree exactly, so a POINTER does not compare with an OFFSET.
    if (a != b && !(is_label(a) && is_label(b)) && !(is_file(a) && is_file(b)))
        eval_error(kDiagProgramControlComparison);
    int32_t c;
    if (is_label(a)) {
        if (!equality_only(kind))
            eval_error(kDiagEqualityOnly);
        uint32_t x[3], y[3];
        label_words(l, x);
        label_words(r, y);
        c = std::memcmp(x, y, sizeof x) == 0 ? 0 : 1;
    } else if (is_file(a)) {
        if (!equality_only(kind))
            eval_error(kDiagEqualityOnly);
        c = _KVAPBFCM(file_of(l), file_of(r)) == 0 ? 0 : 1;
    } else if (a == kTypeArea) {
        eval_error(kDiagAreaComparison);
    } else if (a == kTypeOffset) {
        // Offsets are ordered as signed numbers and pointers below as unsigned ones: the word
        // 0xFFFFFFFF is less than 0 as an OFFSET but greater than 0 as a POINTER.
        const int32_t x = offset_value(l), y = offset_value(r);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (a == kTypePointer) {
        const uint32_t x = word_of(l), y = word_of(r);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (a == kTypeOrdinal) {
        if (!same_ordinal_type(l, r))
            eval_error(kDiagOrdinalTypes);
        const auto* t = reinterpret_cast<const OrdinalType*>(l->type);
        const int32_t x = KVAQAEBO(l->data, t), y = KVAQAEBO(r->data, reinterpret_cast<const OrdinalType*>(r->type));
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        // Entries, tasks and formats have no comparison.
        eval_error(kDiagCompareProgramControl);
    }
    complete_compare(c, kind);
}

void arithmetic_operation(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    ArithDescriptor a{}, b{}, d{};
    // The order matters: the operands' common forms come first, then the conversions into them,
    // and the result's descriptor d is derived from the converted forms and the operator. The type
    // of d then picks the binary, decimal or float routine.
    _KVAPZDDC(&a, &b, arith_of(l), arith_of(r));
    uint8_t x[32] = {}, y[32] = {}, result[32] = {};
    CONVERT_TO_NUMERIC(l, x, a);
    CONVERT_TO_NUMERIC(r, y, b);
    const int32_t op = operator_code(kind);
    _KVAPZDDR(&d, &a, op, &b);
    if (d.type == kTypeFixedBinary)
        _KVAPZXBI(result, &d, x, &a, op, y, &b, 0);
    else if (d.type == kTypeFixedDecimal)
        _KVAPZXDI(result, &d, x, &a, op, y, &b, 0);
    else
        _KVAPZFPI(result, &d, x, &a, op, y, &b);
    // The operands stay on the stack until the result is complete in a local buffer, so an error
    // on the way never leaves a half-replaced pair.
    EXP_POP(2);
    EXP_PUSH_NUM(d, result, REAL_LEN(d));
}

bool is_locator(uint8_t t) { return t == kTypePointer || t == kTypeOffset; }

void locator_operation(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    const uint8_t a = type_of(l), b = type_of(r);
    // Two locators of the same type give their distance as FIXED BINARY(31). The subtraction is
    // done unsigned so that it wraps instead of overflowing: 0x1000 minus 0x0FF0 gives 16, and the
    // reverse gives -16.
    if (kind == LEX_MINUS && a == b) {
        const int32_t x = a == kTypeOffset ? offset_value(l) : int32_t(word_of(l));
        const int32_t y = b == kTypeOffset ? offset_value(r) : int32_t(word_of(r));
        const int32_t difference = int32_t(uint32_t(x) - uint32_t(y));
        EXP_POP(2);
        EXP_PUSH_NUM({kTypeFixedBinary, kArithLong, 31, 128}, &difference, 4);
        return;
    }
    // For a sum the locator may stand on either side. For a difference EXP_INFIX_OP lets in a
    // locator on the left only, so the subtraction below has its operands in the right order.
    const EvalEntry* locator = is_locator(a) ? l : r;
    const EvalEntry* number = is_locator(a) ? r : l;
    const int32_t n = CONVERT_TO_INT(number);
    const uint8_t t = type_of(locator);
    uint32_t value = t == kTypeOffset ? uint32_t(offset_value(locator)) : word_of(locator);
    value = kind == LEX_PLUS ? value + uint32_t(n) : value - uint32_t(n);
    // The type word has no flags, so the result of a host-format OFFSET is a native one, in
    // agreement with the value that offset_value has already turned.
    const uint16_t type_word = t;
    EXP_POP(2);
    EXP_PUSH_CTL(type_word, &value, 4);
}

// The length of a concatenation: at most two strings of the longest kind, which is what two
// variables joined can give. A chain of concatenations could grow past any buffer, so a longer
// result keeps its first 65,534 characters, bits or graphic characters, with a warning.
constexpr uint32_t kMaxConcatenation = 2 * kMaxStringLength;

// Shortens the operands themselves, so that the caller's copy lengths agree with the returned
// total. With 40,000 and 30,000 units the left one stays whole and the right one is cut to 25,534,
// which gives 65,534. The limit counts units, so a graphic result takes twice as many bytes.
uint32_t cut_concatenation(EvalString& a, EvalString& b) {
    if (a.length + b.length <= kMaxConcatenation)
        return a.length + b.length;
    KVAQDBGO(kDiagConcatenationCut);
    if (a.length > kMaxConcatenation)
        a.length = kMaxConcatenation;
    b.length = kMaxConcatenation - a.length;
    return kMaxConcatenation;
}

void concatenate() {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    const uint8_t common = EXP_COMMON_STR_TYPE(l->type, r->type);
    uint32_t n;
    if (common == kTypeBit) {
        EvalString a = EXP_PARMS_FOR_BIT(l, left_work), b = EXP_PARMS_FOR_BIT(r, right_work);
        n = cut_concatenation(a, b);
        std::memset(result_buffer, 0, (n + 7) / 8 + 1);
        _KVAPBBCC(a.data, int32_t(a.length), 0, b.data, int32_t(b.length), 0, result_buffer, int32_t(n), 0);
    } else {
        const int unit = common == kTypeGraphic ? 2 : 1;
        EvalString a = common == kTypeGraphic ? EXP_PARMS_FOR_G(l, left_work) : EXP_PARMS_FOR_CHAR(l, left_work);
        EvalString b = common == kTypeGraphic ? EXP_PARMS_FOR_G(r, right_work) : EXP_PARMS_FOR_CHAR(r, right_work);
        n = cut_concatenation(a, b);
        std::memmove(result_buffer, a.data, unit * a.length);
        std::memmove(result_buffer + unit * a.length, b.data, unit * b.length);
    }
    EXP_POP(2);
    EvalEntry* e = EXP_PUSH_STR(common, result_buffer, n);
    // A result in the program's code page has to say so: EXP_LIST_VAL translates a character value
    // for the listing when it finds this flag in the descriptor.
    if (common == kTypeCharacter && eval_data_mode().ebcdic)
        e->inline_string.flags |= kStrHost;
}

}  // namespace

uint8_t EXP_STR_TYPE(const uint8_t* type) {
    const uint8_t t = type[0];
    if (t == kTypeBit || t == kTypeBitVarying)
        return kTypeBit;
    if (t == kTypeGraphic || t == kTypeGraphicVarying)
        return kTypeGraphic;
    // In this mode a binary number joined to a bit string gives a bit string; otherwise it is
    // turned into characters and so makes the whole result CHARACTER. Decimal floats stay with the
    // characters in either mode.
    if (eval_data_mode().binary_as_bit &&
        (t == kTypeFixedBinary || (t == kTypeFloat && !(type[1] & kArithDecimal))))
        return kTypeBit;
    return kTypeCharacter;
}

// Graphic wins over the other classes, and bits survive only when both sides are bits. BIT with
// CHARACTER is therefore handled as characters, the bit operand being converted.
uint8_t EXP_COMMON_STR_TYPE(const uint8_t* left, const uint8_t* right) {
    const uint8_t a = EXP_STR_TYPE(left), b = EXP_STR_TYPE(right);
    if (a == kTypeGraphic || b == kTypeGraphic)
        return kTypeGraphic;
    if (a == kTypeBit && b == kTypeBit)
        return kTypeBit;
    return kTypeCharacter;
}

// A complex descriptor gives the length of both parts, so whoever needs one part clears the flag
// first. FIXED DECIMAL(5) has five digits and a sign in (5 + 2) / 2 = 3 bytes. FIXED BINARY(16)
// takes four bytes when signed but two when unsigned.
uint32_t REAL_LEN(const ArithDescriptor& d) {
    uint32_t n;
    const bool u = d.flags & kArithUnsigned;
    switch (d.type) {
    case kTypeFixedBinary: n = d.precision < (u ? 9 : 8) ? 1 : (d.precision < (u ? 17 : 16) ? 2 : 4); break;
    case kTypeFixedDecimal: n = (d.precision + 2) / 2; break;
    default: n = (d.flags & kArithExtended) ? 16 : ((d.flags & kArithLong) ? 8 : 4); break;
    }
    return (d.flags & kArithComplex) ? 2 * n : n;
}

const char* KVAQEXPD(uint8_t type) {
    switch (type) {
    case kTypeFixedBinary: return "FIXED BIN";
    case kTypeFixedDecimal: return "FIXED DEC";
    case kTypeFloat: return "FLOAT";
    case kTypeFixedPicture: case kTypeFloatPicture: case kTypeCharPicture: return "PICTURE";
    case kTypeCharacter: case kTypeCharVarying: return "CHARACTER";
    case kTypeBit: case kTypeBitVarying: return "BIT";
    case kTypeGraphic: case kTypeGraphicVarying: return "GRAPHIC";
    case kTypeLabelVariable: case kTypeLabelConstant: return "LABEL";
    case kTypeEntryVariable: case kTypeEntryConstant: return "ENTRY";
    case kTypeArea: return "AREA";
    case kTypeTask: return "TASK";
    case kTypeOffset: return "OFFSET";
    case kTypePointer: return "POINTER";
    case kTypeFileVariable: case kTypeFileConstant: return "FILE";
    case kTypeOrdinal: return "ORDINAL";
    default: return "FORMAT";
    }
}

void CONVERT_TO_NUMERIC(const EvalEntry* entry, void* target, const ArithDescriptor& d) {
    not_aggregate(entry);
    const uint8_t s = type_of(entry);
    if (!eval_computational(s))
        eval_error(kDiagPrefixOperand);
    // Pictures say themselves which code page they are in, while plain character data follows the
    // mode of the block. The choice decides between the host and the native conversion table.
    const bool host = (is_numeric_picture(s) && (entry->type[1] & kArithHost)) ||
                      (is_character_type(s) && eval_data_mode().ebcdic);
    convert_to_arithmetic(entry, target, d, host, kDiagPrefixOperand);
}

int32_t CONVERT_TO_INT(const EvalEntry* entry) {
    int32_t v = 0;
    CONVERT_TO_NUMERIC(entry, &v, {kTypeFixedBinary, kArithLong, 31, 128});
    return v;
}

// Turns an entry into a number in place. The value is built in a local buffer because the entry's
// data may already lie in its own inline storage, and a conversion that fails leaves the entry
// unchanged. The string descriptor is cleared, as it no longer describes the value.
void EXP_CTN(EvalEntry* entry, const ArithDescriptor& d) {
    uint8_t value[32] = {};
    CONVERT_TO_NUMERIC(entry, value, d);
    std::memcpy(entry->inline_type, &d, 4);
    entry->type = entry->inline_type;
    std::memcpy(entry->inline_data, value, sizeof value);
    entry->data = entry->inline_data;
    entry->kind = kEvalValue;
    entry->string_descriptor = nullptr;
}

void CONVERT_TO_CHAR_VAR(const EvalEntry* entry, uint8_t* work) {
    convert_to_varying(entry, work, kTypeCharVarying, kStrCharVarying);
}
void CONVERT_TO_BIT_VAR(const EvalEntry* entry, uint8_t* work) {
    convert_to_varying(entry, work, kTypeBitVarying, kStrBitVarying);
}
void CONVERT_TO_G_VAR(const EvalEntry* entry, uint8_t* work) {
    convert_to_varying(entry, work, kTypeGraphicVarying, kStrGraphicVarying);
}

EvalString EXP_PARMS_FOR_CHAR(const EvalEntry* entry, uint8_t* work) {
    return string_operand(entry, work, kTypeCharacter, kTypeCharVarying, 1, CONVERT_TO_CHAR_VAR);
}
EvalString EXP_PARMS_FOR_G(const EvalEntry* entry, uint8_t* work) {
    return string_operand(entry, work, kTypeGraphic, kTypeGraphicVarying, 2, CONVERT_TO_G_VAR);
}
EvalString EXP_PARMS_FOR_BIT(const EvalEntry* entry, uint8_t* work) {
    not_aggregate(entry);
    const uint8_t t = type_of(entry);
    // The bit routines here are called with bit offset 0 for both operands, so a BIT operand can
    // be used in place only when it starts at a byte boundary.
    if (t == kTypeBit && entry->string_descriptor->bit_offset == 0)
        return {entry->data, entry->string_descriptor->length};
    if (t == kTypeBitVarying)
        return {entry->data + 2, prefix_length(entry->data, entry->string_descriptor)};
    // An unaligned BIT operand and every other type go through the work string.
    CONVERT_TO_BIT_VAR(entry, work);
    return {work + 2, prefix_length(work, nullptr)};
}

bool COMPARED(uint16_t kind, int32_t r) {
    switch (kind) {
    case LEX_EQUALS: return r == 0;
    case LEX_GT: return r > 0;
    case LEX_GE: return r >= 0;
    case LEX_LT: return r < 0;
    case LEX_LE: return r <= 0;
    default: return r != 0;
    }
}

void EXP_PREFIX_OP(uint16_t kind) {
    EvalEntry* e = EXP_OBTAIN(0);
    not_aggregate(e);
    // NOT uses the operand as both inputs of the table, so only the pairs 00 and 11 occur. Table
    // 0xC is 1100, which gives 1 for 00 and 0 for 11 and so inverts each bit.
    if (kind == LEX_NOT) {
        if (!eval_computational(type_of(e)))
            eval_error(kDiagPrefixOperand);
        const EvalString s = EXP_PARMS_FOR_BIT(e, left_work);
        boolean(0xC, s.length, s.data, s.data);
        EXP_POP(1);
        push_bits(s.length);
        return;
    }
    // Prefix plus is not a plain copy of the entry: the operand is converted to the same form as
    // for minus, so +'12' gives a FIXED DECIMAL(15) value and not the string.
    const ArithDescriptor d = prefix_arithmetic(e);
    uint8_t value[32] = {}, result[32] = {};
    CONVERT_TO_NUMERIC(e, value, d);
    if (kind == LEX_MINUS) {
        if (d.type == kTypeFixedBinary)
            _KVAPZXBP(result, &d, value);
        else if (d.type == kTypeFixedDecimal)
            _KVAPZXDP(result, &d, value);
        else
            _KVAPZFPP(result, &d, value);
    } else {
        std::memcpy(result, value, sizeof result);
    }
    EXP_POP(1);
    EXP_PUSH_NUM(d, result, REAL_LEN(d));
}

void EXP_INFIX_OP(uint16_t kind) {
    EvalEntry* l = EXP_OBTAIN(-1);
    EvalEntry* r = EXP_OBTAIN(0);
    not_aggregate(l);
    not_aggregate(r);
    const uint8_t a = type_of(l), b = type_of(r);
    const bool computational = eval_computational(a) && eval_computational(b);
    switch (kind) {
    case LEX_STAR: case LEX_PLUS: case LEX_MINUS: case LEX_SLASH:
        if (computational) {
            arithmetic_operation(kind);
        } else if (kind == LEX_PLUS && ((eval_computational(a) && is_locator(b)) || (is_locator(a) && eval_computational(b)))) {
            // An operand of any locator type reaches this point with a computational one. Two
            // locators cannot be added; they end in the attribute error below.
            locator_operation(kind);
        } else if (kind == LEX_MINUS && is_locator(a) && (eval_computational(b) || a == b)) {
            locator_operation(kind);
        } else {
            // The inserts must be set before eval_error sends the diagnostic, which names both
            // operand types.
            DBG_INS_STR(1, KVAQEXPD(a), uint32_t(std::strlen(KVAQEXPD(a))));
            DBG_INS_STR(2, KVAQEXPD(b), uint32_t(std::strlen(KVAQEXPD(b))));
            eval_error(attribute_error(kind));
        }
        return;
    case LEX_NOT: case LEX_VRULE: case LEX_AND: {
        if (!computational)
            eval_error(kDiagBooleanOperand);
        const uint32_t n = padded_bits(l, r);
        // As an infix operator LEX_NOT is the exclusive or: table 0110 gives 1 for the pairs 01
        // and 10. 0111 is the or and 0001 the and.
        boolean(kind == LEX_NOT ? 0x6 : (kind == LEX_VRULE ? 0x7 : 0x1), n, bits_left, bits_right);
        EXP_POP(2);
        push_bits(n);
        return;
    }
    case LEX_DBL_VRULE:
        if (!computational)
            eval_error(kDiagConcatOperand);
        concatenate();
        return;
    default:
        if (computational) {
            // One arithmetic operand is enough for a numeric comparison. The string '10' is
            // greater than the number 9, while the strings '10' and '9' compare character by
            // character, and there '10' is the lower.
            if (is_arithmetic(a) || is_arithmetic(b))
                arith_compare(kind);
            else
                string_compare(kind);
        } else if (!eval_computational(a) && !eval_computational(b)) {
            program_control_compare(kind);
        } else {
            eval_error(kDiagMixedComparison);
        }
        return;
    }
}

// Builds the 12 bytes of a label variable from a constant: the frame saved in the reference, the
// label's address, which is the entry's data pointer itself, and a zero word. The third word must
// be set because program_control_compare compares all 12 bytes.
void MAKE_LABEL_VARIABLE(uint32_t* target, const EvalEntry* constant) {
    uint32_t frame;
    std::memcpy(&frame, constant->inline_data + kRefFrameOffset, 4);
    target[0] = frame;
    target[1] = uint32_t(reinterpret_cast<uintptr_t>(constant->data));
    target[2] = 0;
}

namespace {

void assign_program_control(EvalEntry* target, const EvalEntry* source) {
    const uint8_t t = type_of(target), s = type_of(source);
    if (eval_computational(s))
        eval_error(kDiagProgramControlTarget);
    if (t == s) {
        switch (t) {
        case kTypeLabelVariable: std::memcpy(target->data, source->data, 12); return;
        case kTypeTask: case kTypePointer: case kTypeFileVariable: std::memcpy(target->data, source->data, 4); return;
        case kTypeOffset: {
            uint32_t w = word_of(source);
            // The word is copied as stored when both offsets have the same format. When only one
            // is in host format, its bytes are turned over: 0x00000010 becomes 0x10000000.
            if ((target->type[1] & kArithHost) != (source->type[1] & kArithHost))
                w = _KVA4UREV(w);
            std::memcpy(target->data, &w, 4);
            return;
        }
        case kTypeFormat: std::memcpy(target->data, source->data, 8); return;
        case kTypeOrdinal:
            if (!same_ordinal_type(target, source))
                eval_error(kDiagOrdinalAssignment);
            KVAQAEBA(KVAQAEBO(source->data, reinterpret_cast<const OrdinalType*>(source->type)), target->data,
                     reinterpret_cast<const OrdinalType*>(target->type));
            return;
        default: eval_error(kDiagNoAssignment);
        }
    }
    // The mixed pairs are one-way: a constant can be stored into a variable of its kind, after it
    // has been brought to the variable's form.
    if (t == kTypeLabelVariable && s == kTypeLabelConstant) {
        uint32_t w[3];
        MAKE_LABEL_VARIABLE(w, source);
        std::memcpy(target->data, w, sizeof w);
        return;
    }
    if (t == kTypeFileVariable && s == kTypeFileConstant) {
        const uint32_t w = uint32_t(reinterpret_cast<uintptr_t>(source->data));
        std::memcpy(target->data, &w, 4);
        return;
    }
    eval_error(kDiagProgramControlPair);
}

// The bytes of a computational target's storage, or 0 when its extent is not known here.
uint32_t storage_bytes(const EvalEntry* e) {
    const StringDescriptor* sd = e->string_descriptor;
    switch (type_of(e)) {
    case kTypeFixedBinary: case kTypeFixedDecimal: case kTypeFloat: return REAL_LEN(*arith_of(e));
    case kTypeCharacter: case kTypeCharPicture: return sd->length;
    case kTypeCharVarying: return 2 + sd->length;
    case kTypeBit: return (sd->bit_offset + sd->length + 7) / 8;
    case kTypeBitVarying: return 2 + (sd->length + 7) / 8;
    case kTypeGraphic: return 2 * sd->length;
    case kTypeGraphicVarying: return 2 + 2 * sd->length;
    // Numeric pictures end up here, and so their assignments are written straight to the target.
    default: return 0;
    }
}

// Where an assignment is built before it reaches the target, so that a condition raised while
// converting leaves the program's storage as it was.
uint8_t assign_buffer[kWorkStringBytes];

void assign_computational(EvalEntry* target, const EvalEntry* source);

void assign_through_buffer(EvalEntry* target, const EvalEntry* source) {
    const uint32_t n = storage_bytes(target);
    if (n == 0 || n > sizeof assign_buffer) {
        assign_computational(target, source);
        return;
    }
    // The old contents are copied first because a conversion need not write every byte that is
    // copied back. A BIT(7) target at bit offset 3 spans two bytes, and the bits around it belong
    // to the program and must come back as they were.
    std::memcpy(assign_buffer, target->data, n);
    EvalEntry staged = *target;
    // The source entry still points at the program's storage, which stays as it was during the
    // conversion, so a source that overlaps the target is read with its old value.
    staged.data = assign_buffer;
    assign_computational(&staged, source);
    // Reached only when the conversion has completed: an error or a caught condition leaves
    // through the guard and skips this copy.
    std::memcpy(target->data, assign_buffer, n);
}

void assign_computational(EvalEntry* target, const EvalEntry* source) {
    const uint8_t t = type_of(target), s = type_of(source);
    if (!eval_computational(s))
        eval_error(kDiagComputationalTarget);
    const bool host = eval_data_mode().ebcdic;
    // Numbers go by way of the method that handles complex parts; pictures and strings need one
    // table conversion, which gets the target's string descriptor.
    if (t <= kTypeFloat)
        convert_to_arithmetic(source, target->data, *arith_of(target), host, kDiagComputationalTarget);
    else
        convert(source, target->data, target->type, target->string_descriptor, host, kDiagComputationalTarget);
}

}  // namespace

// Expects the target below the source on the stack and removes both at the end. The target is
// checked before the source, so for two bad operands the diagnostic is about the target.
void PERFORM_ASSIGNMENT() {
    EvalEntry* target = EXP_OBTAIN(-1);
    EvalEntry* source = EXP_OBTAIN(0);
    switch (target->kind) {
    case kEvalScalarRef: {
        if (target->storage_class == kStorageClassConstant)
            eval_error(kDiagConstantTarget);
        const SymbolTableEntry* ste;
        std::memcpy(&ste, target->inline_data + kRefSteOffset, sizeof ste);
        if (ste && (ste->flags & kSteReadOnly))
            eval_error(kDiagReadOnlyTarget);
        break;
    }
    case kEvalPseudoVariable: break;
    case kEvalAggregateRef: eval_error(kDiagAggregateOperand);
    default: eval_error(kDiagValueTarget);
    }
    not_aggregate(source);
    if (eval_computational(type_of(target)))
        assign_through_buffer(target, source);
    else
        assign_program_control(target, source);
    // These calls come after the value has been stored, so that the library finds the new contents
    // of the condition value when it is told of the change.
    if (target->kind == kEvalPseudoVariable) {
        if (target->builtin == kBuiltinOnChar)
            _KVAPEOUC();
        else if (target->builtin == kBuiltinOnSource)
            _KVAPEOUS();
        else if (target->builtin == kBuiltinOnGSource)
            _KVAPEOUG();
    }
    EXP_POP(2);
}

namespace {

// Packs the decimal digits of text (a point skipped) right-aligned into a packed value of
// precision p with the sign 0xC.
void pack_digits(const char* text, uint32_t length, uint8_t* out, int p) {
    // An even precision leaves one unused digit position at the left: precision 4 takes 3 bytes,
    // which have room for five digits and the sign.
    const int n = p / 2 + 1;
    std::memset(out, 0, n);
    out[n - 1] = 0x0C;
    int nibble = 1;
    // Works from the last digit to the first; position 0 is the sign, so digits start at position
    // 1, the high half of the last byte. For "12.5" with precision 3 the 5 gives 5C, the point is
    // skipped, and 2 and then 1 fill the first byte: 12 5C. Digits beyond the buffer are dropped
    // from the left.
    for (uint32_t i = length; i > 0 && nibble < 2 * n; --i) {
        const char c = text[i - 1];
        if (c < '0' || c > '9')
            continue;
        uint8_t& b = out[n - 1 - nibble / 2];
        b = uint8_t((nibble & 1) ? (b | (c - '0') << 4) : (b | (c - '0')));
        ++nibble;
    }
}

bool imaginary_literal(const char* text, uint32_t length) {
    return length > 0 && (text[length - 1] == 'I' || text[length - 1] == 'i');
}

// Bundles the arguments of the conversion, since a body run under a guard gets a single pointer.
struct FloatLiteral {
    const char* text;
    uint32_t length;
    void* target;
    const ArithDescriptor* d;
};

void convert_float_literal(void* argument) {
    const auto* f = static_cast<const FloatLiteral*>(argument);
    const uint8_t type[2] = {kTypeCharacter, 0};
    // No host flag is set, so the literal is read as native text even when the program's data is
    // EBCDIC.
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, f->length};
    _KVAPCCAA(f->text, type, &sd, f->target, f->d);
}

// The largest finite value of a FLOAT form.
void largest_float(void* target, const ArithDescriptor& d) {
    static const uint8_t shortest[4] = {0xFF, 0xFF, 0x7F, 0x7F};
    static const uint8_t longest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F};
    static const uint8_t extended[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F};
    // The extended form fills 10 bytes of its 16-byte place; the other six keep what the target
    // held.
    if (d.flags & kArithExtended)
        std::memcpy(target, extended, sizeof extended);
    else if (d.flags & kArithLong)
        std::memcpy(target, longest, sizeof longest);
    else
        std::memcpy(target, shortest, sizeof shortest);
}

constexpr int32_t kConditionOverflow = 13;   // OVERFLOW among the debugger's condition names

}  // namespace

void KVAQPSD(const char* text, uint32_t length, void* target, const ArithDescriptor& d) {
    auto* out = static_cast<uint8_t*>(target);
    const int n = d.precision / 2 + 1;
    // An imaginary literal is a complex number with real part 0. Both parts have n bytes, and an
    // empty digit string packs to a zero with its sign, which a packed zero needs.
    if (imaginary_literal(text, length)) {
        pack_digits("", 0, out, d.precision);
        pack_digits(text, length - 1, out + n, d.precision);
    } else {
        pack_digits(text, length, out, d.precision);
    }
}

void KVAQPSB(const char* text, uint32_t length, void* target, const ArithDescriptor& d) {
    const bool imaginary = imaginary_literal(text, length);
    uint32_t value = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] == '0' || text[i] == '1')
            value = value << 1 | uint32_t(text[i] - '0');
    const uint32_t bytes = d.precision < 8 ? 1 : (d.precision < 16 ? 2 : 4);
    auto* out = static_cast<uint8_t*>(target);
    if (imaginary) {
        std::memset(out, 0, bytes);
        out += bytes;
    }
    // Copies the low-order bytes of the word, which come first in the native little-endian order,
    // so one copy serves the 1, 2 and 4 byte lengths.
    std::memcpy(out, &value, bytes);
}

void KVAQPSF(const char* text, uint32_t length, void* target, const ArithDescriptor& d) {
    const bool imaginary = imaginary_literal(text, length);
    ArithDescriptor real = d;
    real.flags &= uint8_t(~kArithComplex);
    auto* out = static_cast<uint8_t*>(target);
    if (imaginary) {
        const uint32_t part = REAL_LEN(real);
        std::memset(out, 0, part);
        out += part;
        --length;
    }
    FloatLiteral f{text, length, out, &real};
    int32_t condition = 0;
    uint16_t oncode = 0;
    switch (eval_run_quietly(convert_float_literal, &f, &condition, &oncode)) {
    case kEvalCompleted: return;
    // Passes the escape on to the next outer guard. eval_escape does not return, so control cannot
    // run into the case below.
    case kEvalEscaped: eval_escape();
    case kEvalCondition:
        // An overflowing literal is not an error here: it takes the largest finite value of its
        // form, and the evaluation goes on.
        if (condition == kConditionOverflow) {
            largest_float(out, real);
            return;
        }
        // The quiet guard has sent nothing, so the diagnostic that an ordinary guard would have
        // sent is sent here, with the same two inserts, and the evaluation is abandoned.
        DBG_INS_CID(1, condition);
        DBG_INS_NUM(2, oncode);
        eval_error(kDiagConditionRaised);
    }
}
