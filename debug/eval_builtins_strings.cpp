// The string-search built-ins of command expressions: INDEX, VERIFY, VERIFYR, SEARCH, SEARCHR and
// TALLY through the PL/I library's string routines, in the common string class (character, bit
// or graphic) of the two operands.
#include <cstring>

#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_builtins_common.h"
#include "eval_ops.h"
#include "plrtlib/services.h"

namespace {

// Indexes within the family.
enum : int {
    kIndex = 1, kLength = 2, kVerify = 3, kMaxLength = 4, kSearch = 5, kSearchR = 6, kTrim = 7, kVerifyR = 8,
    kTally = 9,
};

// The scan kind of the verify and search forms; the sign gives the direction.
int32_t scan_kind(int index) {
    switch (index) {
    case kVerify: return 1;
    case kSearch: return 2;
    case kSearchR: return -2;
    default: return -1;   // VERIFYR
    }
}

// The work strings of operands that must be converted to the common class (VARYING: a 2-byte
// prefix, then up to 32,767 graphic characters).
uint8_t x_work[kWorkStringBytes];
uint8_t y_work[kWorkStringBytes];

// The class routines take the operands' whole lengths: a string longer than 32,767 characters
// (a reference to a long variable, or a long concatenation) is searched to its end rather than
// through the low 15 bits of its length.

int32_t KVAQEVC(int index, EvalString x, EvalString y, int32_t start) {
    const int32_t xl = int32_t(x.length), yl = int32_t(y.length);
    switch (index) {
    case kIndex: return _KVAPBCIX(x.data, xl, 0, y.data, yl, 0, start);
    case kTally: return _KVAPBCTY(x.data, xl, 0, y.data, yl, 0);
    default: {
        uint8_t table[256];
        const int32_t kind = scan_kind(index);
        _KVAPBCVB(y.data, yl, 0, kind, table);
        return _KVAPBCVR(x.data, xl, 0, table, start, kind);
    }
    }
}

int32_t KVAQEVB(int index, EvalString x, EvalString y, int32_t start) {
    const int32_t xl = int32_t(x.length), yl = int32_t(y.length);
    switch (index) {
    case kIndex: return _KVAPBBIX(x.data, xl, 0, y.data, yl, 0, start);
    case kTally: return _KVAPBBTY(x.data, xl, 0, y.data, yl, 0);
    default: return _KVAPBBVR(x.data, xl, 0, y.data, yl, 0, start, scan_kind(index));
    }
}

int32_t KVAQEVG(int index, EvalString x, EvalString y, int32_t start) {
    const int32_t xl = int32_t(x.length), yl = int32_t(y.length);
    switch (index) {
    case kIndex: return _KVAPBGIX(x.data, xl, 0, y.data, yl, 0, start);
    case kTally: return _KVAPBGTY(x.data, xl, 0, y.data, yl, 0);
    default: return _KVAPBGVR(x.data, xl, 0, y.data, yl, 0, start, scan_kind(index));
    }
}

// The roads of the three string classes: how an operand is brought to the class, and the
// routine that searches in it.
struct StringClass {
    EvalString (*prepare)(const EvalEntry*, uint8_t*);
    int32_t (*search)(int, EvalString, EvalString, int32_t);
};
const StringClass kCharacterClass{EXP_PARMS_FOR_CHAR, KVAQEVC};
const StringClass kBitClass{EXP_PARMS_FOR_BIT, KVAQEVB};
const StringClass kGraphicClass{EXP_PARMS_FOR_G, KVAQEVG};

const StringClass& string_class(uint8_t type) {
    return type == kTypeCharacter ? kCharacterClass : (type == kTypeBit ? kBitClass : kGraphicClass);
}

}  // namespace

void KVAQAVB(const BuiltinCall& builtin) {
    const int n = builtin.argument_count;
    const int index = builtin.index;
    if (n == 1) {
        if (!eval_computational(entry_type(EXP_OBTAIN(0))))
            builtin_error(builtin, kDiagArgNotComputational);
    } else {
        if (!eval_computational(entry_type(EXP_OBTAIN(1 - n))))
            builtin_error(builtin, kDiagFirstArgNotComputational);
        if (!eval_computational(entry_type(EXP_OBTAIN(2 - n))))
            builtin_error(builtin, kDiagSecondArgNotComputational);
        if (n == 3 && !eval_computational(entry_type(EXP_OBTAIN(0))))
            builtin_error(builtin, kDiagArgNNotComputational, 3);
    }
    if (index == kLength || index == kMaxLength || index == kTrim || index < kIndex || index > kTally || n < 2)
        builtin_error(builtin, kDiagBuiltinNotComputed);
    int32_t start = 1;
    if (n == 3) {
        EvalEntry* s = EXP_OBTAIN(0);
        EXP_CTN(s, kFixedBin31);
        std::memcpy(&start, s->data, 4);
    }
    const EvalEntry* xe = EXP_OBTAIN(1 - n);
    const EvalEntry* ye = EXP_OBTAIN(2 - n);
    const StringClass& k = string_class(EXP_COMMON_STR_TYPE(xe->type, ye->type));
    const EvalString x = k.prepare(xe, x_work), y = k.prepare(ye, y_work);
    // The backward scans start at the last position unless a start is given.
    if (n == 2 && (index == kSearchR || index == kVerifyR))
        start = int32_t(x.length);
    const int32_t result = k.search(index, x, y, start);
    push_fixed_bin31(n, result);
}
