// KVAPPTCA, the PL/I process block. The member clears and fills it at process start; before
// that, the fields the file and stream routines read already point at their tables.
#include "rt/file.h"
#include "rt/national_language.h"
#include "rt/pli_process.h"

extern "C" {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PliProcessBlock KVAPPTCA = {
    .tab_table = PLITABS,
    .default_definitions = PLIDDT,
    .terminal_defaults = PLITRML,
    .default_onchar = 0x20,
    .nls_tables = KVAXNLS,
    .nls_second = &KVAXNLX,
    .random_seed = 1,
};
#pragma GCC diagnostic pop
}
