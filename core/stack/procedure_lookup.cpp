// Procedure lookup over the module list: the module whose code object contains the address,
// then the first pair of its procedure-range table that does (an outer procedure's pair stands
// before the pairs of the procedures nested in it).
#include "stack/procedure_lookup.h"

#include "rbcore/services.h"

bool zar2_lookup_procedure(const void* address, ProcedureLookup* out) {
    auto* a = static_cast<const uint8_t*>(address);
    bool found = false;
    ZAR2GETSEMA(1, nullptr);
    for (ModuleInfoBlock* m = VOKDATA.module_list; m && !found; m = m->next) {
        if (a < m->code_base || a >= m->code_end)
            continue;
        uint32_t offset = static_cast<uint32_t>(a - m->code_base);
        for (uint32_t i = 0; i < m->range_count(); ++i) {
            const ProcedureRange& r = m->ranges[i];
            if (offset >= r.start && offset < r.end) {
                out->module = m;
                out->range = &r;
                out->trailer = reinterpret_cast<ProcedureTrailer*>(m->code_base + r.end);
                found = true;
                break;
            }
        }
    }
    ZAR2RELSEMA(1, nullptr);
    return found;
}
