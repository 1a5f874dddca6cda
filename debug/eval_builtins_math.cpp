// The math built-ins of command expressions: the argument brought to FLOAT of its own precision
// and mode, the math library's register-form entry of that width called through an assembly
// thunk (eval_builtins_math.S), and the result pushed in the same FLOAT attributes.
#include <cstring>

#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_builtins_common.h"
#include "eval_ops.h"
#include "plrtlib/services.h"

extern "C" void math_register_call(const void* entry, uint32_t width, uint32_t in_parts, const void* in,
                                   uint32_t out_parts, void* out);

// By family index 1-25, then the two-argument ATAN and ATAND (rows 26 and 27): the entries of
// single, double and extended real, then single, double and extended complex values. An entry
// whose kernel the math library does not have yet, and a complex form of a real-only function,
// is null. Generated from the math library's list of functions (tools/gen_math_builtins.py).
extern __attribute__((visibility("hidden"))) const void* const math_builtin_entries[27][6];

namespace {

constexpr int kFunctions = 25;
constexpr int kAtan2Row = 25, kAtand2Row = 26;   // rows, from 0
constexpr int kIndexAtan = 3;

// The functions that take complex arguments, by family index.
constexpr bool kComplexSupported[kFunctions + 1] = {
    false, false, false, true, false, true, true, false, true, false, false, true, true,
    false, false, true, false, true, true, true, false, true, false, false, false, false,
};

bool is_complex(const EvalEntry* e) {
    return entry_type(e) <= kTypeFloat && (entry_arith(e)->flags & kArithComplex);
}

// The column of the routine tables for FLOAT attributes: single, double or extended, plus 3
// when complex.
int column_of(const ArithDescriptor& d) {
    const int width = (d.flags & kArithExtended) ? 2 : ((d.flags & kArithLong) ? 1 : 0);
    return width + ((d.flags & kArithComplex) ? 3 : 0);
}

uint32_t part_width(const ArithDescriptor& d) {
    return (d.flags & kArithExtended) ? 16 : ((d.flags & kArithLong) ? 8 : 4);
}

// An operand whose type and flags differ from the FLOAT attributes is converted in place (a
// FLOAT operand of another form, hexadecimal float among them, as well as every other type).
void bring_to(EvalEntry* e, const ArithDescriptor& d) {
    if (entry_type(e) != d.type || e->type[1] != d.flags)
        EXP_CTN(e, d);
}

const void* entry_or_refuse(const BuiltinCall& b, int row, int column) {
    const void* entry = math_builtin_entries[row][column];
    if (!entry)
        builtin_error(b, kDiagBuiltinNotComputed);
    return entry;
}

void one_argument(const BuiltinCall& b) {
    const int index = b.index;
    EvalEntry* x = EXP_OBTAIN(0);
    if (!eval_computational(entry_type(x)))
        builtin_error(b, kDiagArgNotComputational);
    if (is_complex(x) && !kComplexSupported[index])
        builtin_error(b, kDiagArgComplexRealOnly);
    ArithDescriptor d;
    _KVAPZDDF(&d, entry_arith(x));
    const void* entry = entry_or_refuse(b, index - 1, column_of(d));
    bring_to(x, d);
    const uint32_t parts = (d.flags & kArithComplex) ? 2 : 1;
    uint8_t result[32] = {};
    math_register_call(entry, part_width(d), parts, x->data, parts, result);
    EXP_POP(1);
    EXP_PUSH_NUM(d, result, REAL_LEN(d));
}

// ATAN(y, x) and ATAND(y, x): real arguments only, in the more precise of their two FLOAT
// attributes; y goes on top of the x87 stack, x below it.
void two_arguments(const BuiltinCall& b) {
    EvalEntry* y = EXP_OBTAIN(-1);
    EvalEntry* x = EXP_OBTAIN(0);
    if (!eval_computational(entry_type(y)))
        builtin_error(b, kDiagFirstArgNotComputational);
    if (is_complex(y))
        builtin_error(b, kDiagFirstArgComplex);
    if (!eval_computational(entry_type(x)))
        builtin_error(b, kDiagSecondArgNotComputational);
    if (is_complex(x))
        builtin_error(b, kDiagSecondArgComplex);
    ArithDescriptor c1, c2, f1, f2;
    _KVAPZDDC(&c1, &c2, entry_arith(y), entry_arith(x));
    _KVAPZDDF(&f1, &c1);
    _KVAPZDDF(&f2, &c2);
    const ArithDescriptor d = f1.precision > f2.precision ? f1 : f2;
    const void* entry = entry_or_refuse(b, b.index == kIndexAtan ? kAtan2Row : kAtand2Row, column_of(d));
    bring_to(y, d);
    bring_to(x, d);
    const uint32_t w = part_width(d);
    uint8_t operands[32] = {}, result[16] = {};
    std::memcpy(operands, y->data, w);
    std::memcpy(operands + w, x->data, w);
    math_register_call(entry, w, 2, operands, 1, result);
    EXP_POP(2);
    EXP_PUSH_NUM(d, result, REAL_LEN(d));
}

}  // namespace

void KVAQAMB(const BuiltinCall& builtin) {
    if (builtin.index < 1 || builtin.index > kFunctions)
        builtin_error(builtin, kDiagBuiltinNotComputed);
    if (builtin.argument_count == 2)
        two_arguments(builtin);
    else
        one_argument(builtin);
}
