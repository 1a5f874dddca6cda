// The diagnostics and result pushes that the built-in routines share.
#include "eval_builtins_common.h"

#include "builtin_names.h"
#include "diagnostics.h"

void builtin_error(const BuiltinCall& builtin, int32_t code) {
    // A number for which dbn_name finds no name still gets its diagnostic, only without insert 1
    // being set here.
    if (const uint8_t* name = dbn_name(builtin.builtin))
        DBG_INS_VSTR(1, name);
    eval_error(code);
}

void builtin_error(const BuiltinCall& builtin, int32_t code, int32_t insert2) {
    // Set before the call below, which does not return.
    DBG_INS_NUM(2, insert2);
    builtin_error(builtin, code);
}

void push_fixed_bin31(int n, int32_t value) {
    EXP_POP(n);
    EXP_PUSH_NUM(kFixedBin31, &value, 4);
}
