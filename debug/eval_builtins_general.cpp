// The general built-ins of command expressions: locators, integer bit operations, array bounds,
// file queries and PLIRETV. Pointer, offset and integer arithmetic is 32-bit and wraps.
#include <cstring>

#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_builtins_common.h"
#include "eval_ops.h"
#include "eval_ordinals.h"
#include "plrtlib/services.h"
#include "rt/file.h"

namespace {

// A built-in and its short form have numbers of their own (kPointer 86, kPtr 94), so KVAQAXB has
// to list both for the same routine.
enum : uint16_t {
    kAddr = 4, kBinValue = 14, kBinaryValue = 16, kCount = 28, kDim = 38, kHbound = 49, kLbound = 53, kLineno = 55,
    kNull = 65, kOffset = 66, kPageno = 74, kPliRetv = 80, kPointer = 86, kPointerAdd = 87, kPointerValue = 88,
    kPtr = 94, kPtrAdd = 95, kPtrValue = 96, kSameKey = 100, kSysNull = 112, kDimension = 136, kEndFile = 137,
    kFileOpen = 140, kIand = 145, kIeor = 146, kIor = 147, kLower2 = 150, kOffsetAdd = 154, kOffsetDiff = 155,
    kOffsetSubtract = 156, kOffsetValue = 157, kPointerDiff = 163, kPointerSubtract = 164, kPtrDiff = 168,
    kPtrSubtract = 169, kRaise2 = 171,
};

constexpr uint8_t kStorageClassConstant = 9;
constexpr uint8_t kOffsetHost = 0x20;

// FILE_QUERY kinds.
enum : uint32_t { kQueryEndFile = 1, kQueryOpen = 3, kQueryPageno = 4, kQueryCount = 5, kQueryLineno = 6, kQuerySameKey = 7 };

// The view of one call that the routines below share. It holds a reference to the built-in, so it
// must not outlive the KVAQAXB call that creates it.
struct Call {
    const BuiltinCall& builtin;
    // Arguments are found relative to the top of the stack: with n = 3, argument 1 is at -2 and
    // argument 3 at 0. After the pop or a push, arg() no longer finds them.
    int n;
    // Argument i, from 1.
    EvalEntry* arg(int i) const { return EXP_OBTAIN(i - n); }
    [[noreturn]] void fail(int32_t code) const { builtin_error(builtin, code); }
    // A failed test does not return, so the code after a require may rely on its condition.
    void require(bool ok, int32_t code) const {
        if (!ok)
            fail(code);
    }
};

bool computational(const EvalEntry* e) { return eval_computational(entry_type(e)); }

// The entry must hold at least 4 bytes of data; copying them makes no demand on their alignment.
uint32_t word_of(const EvalEntry* e) {
    uint32_t w;
    std::memcpy(&w, e->data, 4);
    return w;
}

// An OFFSET's value; a host-format offset is stored byte-reversed.
uint32_t offset_of(const EvalEntry* e) {
    const uint32_t w = word_of(e);
    return (e->type[1] & kOffsetHost) ? _KVA4UREV(w) : w;
}

// A computational argument converted in place to FIXED BINARY(31), and its value.
int32_t integer_of(EvalEntry* e) {
    // The value is read after the conversion, when the entry holds the 4-byte form. Callers test
    // computational() first, so that a wrong argument gets its own diagnostic.
    EXP_CTN(e, kFixedBin31);
    int32_t v;
    std::memcpy(&v, e->data, 4);
    return v;
}

// The value arrives already computed, so popping the arguments before the push loses nothing that
// is still needed.
void push_locator(int n, uint8_t type, uint32_t value) {
    EXP_POP(n);
    EXP_PUSH_CTL(type, &value, 4);
}

// The 32 bits are reinterpreted as signed: a pointer of 0xFFFFFFFF gives -1. The default case does
// not return, so v is set wherever the push is reached.
void binvalue(const Call& c) {
    EvalEntry* x = c.arg(1);
    int32_t v;
    switch (entry_type(x)) {
    case kTypeOffset: v = int32_t(offset_of(x)); break;
    case kTypePointer: v = int32_t(word_of(x)); break;
    case kTypeOrdinal: v = KVAQAEBO(x->data, reinterpret_cast<const OrdinalType*>(x->type)); break;
    default: c.fail(kDiagBinValueArgument);
    }
    push_fixed_bin31(c.n, v);
}

// OFFSET(p, a) and POINTER(o, a): between a locator and an offset in the area a.
void area_locator(const Call& c, bool to_offset) {
    EvalEntry* l = c.arg(1);
    EvalEntry* a = c.arg(2);
    c.require(entry_type(a) == kTypeArea, kDiagAreaExpected);
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(a->data));
    if (to_offset) {
        c.require(entry_type(l) == kTypePointer, kDiagPointerExpected);
        const uint32_t p = word_of(l);
        // Null maps to zero instead of 0 - base. With the area at 0x5000, pointer 0x5010 gives
        // offset 0x10.
        push_locator(c.n, kTypeOffset, p ? p - base : 0);
    } else {
        c.require(entry_type(l) == kTypeOffset, kDiagOffsetExpected);
        const uint32_t o = offset_of(l);
        // The reverse rule: offset zero gives the null pointer, not the area's address, and 0x10
        // in an area at 0x5000 gives 0x5010.
        push_locator(c.n, kTypePointer, o ? base + o : 0);
    }
}

// The ADD and SUBTRACT forms of OFFSET (type 36) and POINTER (type 37).
void locator_step(const Call& c, uint8_t type, bool subtract) {
    EvalEntry* l = c.arg(1);
    EvalEntry* k = c.arg(2);
    // The second argument is tested first, so when both are wrong the diagnostic is about the
    // second.
    c.require(computational(k), kDiagSecondArgNotComputational);
    c.require(entry_type(l) == type, type == kTypeOffset ? kDiagOffsetExpected : kDiagPointerExpected);
    const uint32_t base = type == kTypeOffset ? offset_of(l) : word_of(l);
    // A negative step works through wrapping: -4 becomes 0xFFFFFFFC, and 0x1000 plus that is
    // 0xFFC.
    const uint32_t step = uint32_t(integer_of(k));
    push_locator(c.n, type, subtract ? base - step : base + step);
}

void locator_difference(const Call& c, uint8_t type) {
    EvalEntry* a = c.arg(1);
    EvalEntry* b = c.arg(2);
    const bool offsets = type == kTypeOffset;
    c.require(entry_type(a) == type, offsets ? kDiagOffsetExpected : kDiagPointerExpected);
    c.require(entry_type(b) == type, offsets ? kDiagSecondNotOffset : kDiagSecondNotPointer);
    // Each offset is brought to native byte order on its own, so the two may differ in format. The
    // unsigned difference is then read as signed: 0x1000 - 0x1010 gives -16.
    const uint32_t d = offsets ? offset_of(a) - offset_of(b) : word_of(a) - word_of(b);
    push_fixed_bin31(c.n, int32_t(d));
}

void locator_value(const Call& c, uint8_t type) {
    EvalEntry* k = c.arg(1);
    c.require(computational(k), kDiagArgNotComputational);
    push_locator(c.n, type, uint32_t(integer_of(k)));
}

// IAND, IOR and IEOR over n arguments, accumulated from the left.
void bit_operation(const Call& c, uint16_t number) {
    // Arguments 1 and 2 are read without looking at n, so the call must have at least two. All
    // tests come before the first conversion.
    c.require(computational(c.arg(1)), kDiagFirstArgNotComputational);
    c.require(computational(c.arg(2)), kDiagSecondArgNotComputational);
    // From the third argument on, one diagnostic serves every position and carries the position as
    // insert 2.
    for (int i = 3; i <= c.n; ++i)
        if (!computational(c.arg(i)))
            builtin_error(c.builtin, kDiagArgNNotComputational, i);
    uint32_t v = uint32_t(integer_of(c.arg(1)));
    // For 12, 10 and 3, IEOR goes 12 ^ 10 = 6, then 6 ^ 3 = 5; IAND goes 8, then 0; IOR goes 14,
    // then 15.
    for (int i = 2; i <= c.n; ++i) {
        const uint32_t w = uint32_t(integer_of(c.arg(i)));
        v = number == kIand ? (v & w) : (number == kIor ? (v | w) : (v ^ w));
    }
    push_fixed_bin31(c.n, int32_t(v));
}

void shift(const Call& c, bool right) {
    c.require(computational(c.arg(1)), kDiagFirstArgNotComputational);
    c.require(computational(c.arg(2)), kDiagSecondArgNotComputational);
    const int32_t x = integer_of(c.arg(1));
    const int32_t k = integer_of(c.arg(2));
    c.require(k >= 0, kDiagShiftNegative);
    // Only the low five bits of the count are used, which keeps the C++ shift defined: 33 shifts
    // by 1 and 32 leaves x unchanged. The left shift is done unsigned, so bits moved past the top
    // are dropped.
    const int s = k & 31;
    // The right shift is arithmetic: the sign bit fills.
    push_fixed_bin31(c.n, right ? (x >> s) : int32_t(uint32_t(x) << s));
}

void bounds(const Call& c, uint16_t number) {
    const EvalEntry* x = c.arg(1);
    // A structure is an aggregate without an array descriptor: it has no bounds.
    const auto* a = static_cast<const ArrayDescriptor*>(x->array_descriptor);
    c.require(x->kind == kEvalAggregateRef && a, kDiagNotArray);
    uint32_t d = 1;
    // Without a second argument the dimension is taken as 1, which is accepted only for a
    // one-dimensional array.
    if (c.n == 1) {
        c.require(a->dimensions == 1, kDiagDimensionMissing);
    } else {
        EvalEntry* k = c.arg(2);
        c.require(computational(k), kDiagDimensionNotComputational);
        const int32_t v = integer_of(k);
        // Together the two tests keep v in 1 to a->dimensions, as the index d - 1 below needs.
        // Testing the low end first gives a negative number the "low" diagnostic before the cast
        // makes it large.
        c.require(v >= 1, kDiagDimensionLow);
        c.require(uint32_t(v) <= a->dimensions, kDiagDimensionHigh);
        d = uint32_t(v);
    }
    const ArrayDimension& t = a->dim[d - 1];
    int32_t v;
    if (number == kLbound)
        v = t.lower;
    else if (number == kHbound)
        v = int32_t(uint32_t(t.lower) + uint32_t(t.extent) - 1);
    else
        v = t.extent;
    push_fixed_bin31(c.n, v);
}

void file_query(const Call& c, uint32_t kind) {
    const EvalEntry* f = c.arg(1);
    const uint8_t t = entry_type(f);
    c.require(t == kTypeFileVariable || t == kTypeFileConstant, kDiagNotFile);
    // A file constant is its own storage; a file variable holds the address of one.
    auto* fc = t == kTypeFileConstant ? reinterpret_cast<FileConstant*>(f->data)
                                      : reinterpret_cast<FileConstant*>(uintptr_t(word_of(f)));
    // A FILE variable that was never assigned designates no file.
    c.require(fc != nullptr, kDiagNotFile);
    // The request carries the file and the kind of query in, and the answer is read back from its
    // operand field after the call.
    FileRequest request{nullptr, fc, nullptr, kind};
    current_block(fc)->slots[kSlotFileQuery](&request);
    const uint32_t result = uint32_t(reinterpret_cast<uintptr_t>(request.operand));
    if (kind == kQueryCount || kind == kQueryLineno || kind == kQueryPageno) {
        push_fixed_bin31(c.n, int32_t(result));
        return;
    }
    // A bit string is filled from the left of its byte, so the answer's lowest bit moves to the
    // top: 1 becomes 0x80. Higher bits of the answer are ignored.
    const uint8_t bit = uint8_t((result & 1) << 7);
    EXP_POP(c.n);
    EXP_PUSH_STR(kTypeBit, &bit, 1);
}

}  // namespace

void KVAQAXB(const BuiltinCall& builtin) {
    const Call c{builtin, builtin.argument_count};
    const uint16_t number = builtin.builtin;
    switch (number) {
    case kAddr: {
        const EvalEntry* x = c.arg(1);
        // ADDR pushes the address of the entry's data, so only entries that refer to storage
        // qualify; a pseudo-variable entry, for one, is refused.
        c.require(x->kind == kEvalScalarRef || x->kind == kEvalAggregateRef, kDiagAddrNotReference);
        c.require(x->storage_class != kStorageClassConstant, kDiagAddrStorageClass);
        push_locator(c.n, kTypePointer, uint32_t(reinterpret_cast<uintptr_t>(x->data)));
        return;
    }
    case kBinValue: case kBinaryValue: binvalue(c); return;
    // Both give the same zero pointer.
    case kNull: case kSysNull: push_locator(c.n, kTypePointer, 0); return;
    case kOffset: area_locator(c, true); return;
    case kPointer: case kPtr: area_locator(c, false); return;
    case kOffsetAdd: case kOffsetSubtract: locator_step(c, kTypeOffset, number == kOffsetSubtract); return;
    case kPointerAdd: case kPtrAdd: case kPointerSubtract: case kPtrSubtract:
        locator_step(c, kTypePointer, number == kPointerSubtract || number == kPtrSubtract);
        return;
    case kOffsetDiff: locator_difference(c, kTypeOffset); return;
    case kPointerDiff: case kPtrDiff: locator_difference(c, kTypePointer); return;
    case kOffsetValue: locator_value(c, kTypeOffset); return;
    case kPointerValue: case kPtrValue: locator_value(c, kTypePointer); return;
    case kPliRetv: push_fixed_bin31(c.n, _KVAPBRCG()); return;
    case kIand: case kIor: case kIeor: bit_operation(c, number); return;
    // LOWER2 shifts right and so rounds down: -7 lowered by 1 gives -4, where a division would
    // give -3.
    case kLower2: case kRaise2: shift(c, number == kLower2); return;
    case kDim: case kDimension: case kLbound: case kHbound: bounds(c, number); return;
    case kCount: file_query(c, kQueryCount); return;
    case kLineno: file_query(c, kQueryLineno); return;
    case kPageno: file_query(c, kQueryPageno); return;
    case kEndFile: file_query(c, kQueryEndFile); return;
    case kFileOpen: file_query(c, kQueryOpen); return;
    case kSameKey: file_query(c, kQuerySameKey); return;
    default: builtin_error(builtin, kDiagBuiltinNotComputed);
    }
}
