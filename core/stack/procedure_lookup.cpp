// Procedure lookup over the module list: the module whose code object contains the address,
// then the first pair of its procedure-range table that does (an outer procedure's pair stands
// before the pairs of the procedures nested in it).
//
// A frame walk looks up the same few return addresses again and again (each condition raised
// from one place walks the same frames), so every thread keeps its last answers. An answer is
// good while the module list is the one it was found in: each change of the list, made under
// the module-list semaphore, gives the list a new generation, and an answer of an older one is
// looked up afresh.
#include "stack/procedure_lookup.h"

#include <atomic>

#include "rbcore/services.h"

namespace {

std::atomic<uint32_t> g_generation{1};

struct Answer {
    const void* address;
    uint32_t generation;       // 0: empty
    bool found;
    ProcedureLookup lookup;
};

constexpr unsigned kAnswers = 16;
thread_local Answer t_answers[kAnswers] __attribute__((tls_model("initial-exec")));
thread_local unsigned t_next_answer __attribute__((tls_model("initial-exec"))) = 0;

bool search(const uint8_t* a, ProcedureLookup* out) {
    for (ModuleInfoBlock* m = VOKDATA.module_list; m; m = m->next) {
        if (a < m->code_base || a >= m->code_end)
            continue;
        uint32_t offset = static_cast<uint32_t>(a - m->code_base);
        for (uint32_t i = 0; i < m->range_count(); ++i) {
            const ProcedureRange& r = m->ranges[i];
            if (offset >= r.start && offset < r.end) {
                out->module = m;
                out->range = &r;
                out->trailer = reinterpret_cast<ProcedureTrailer*>(m->code_base + r.end);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void zar2_module_list_changed() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

bool zar2_lookup_procedure(const void* address, ProcedureLookup* out) {
    const uint32_t now = g_generation.load(std::memory_order_acquire);
    for (const Answer& answer : t_answers) {
        if (answer.address == address && answer.generation == now) {
            if (answer.found)
                *out = answer.lookup;
            return answer.found;
        }
    }
    ZAR2GETSEMA(1, nullptr);
    const uint32_t generation = g_generation.load(std::memory_order_relaxed);
    ProcedureLookup found_lookup{};
    const bool found = search(static_cast<const uint8_t*>(address), &found_lookup);
    ZAR2RELSEMA(1, nullptr);
    Answer& slot = t_answers[t_next_answer++ % kAnswers];
    slot = Answer{address, generation, found, found_lookup};
    if (found)
        *out = found_lookup;
    return found;
}
