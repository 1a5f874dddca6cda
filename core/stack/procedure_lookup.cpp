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

// Direct-mapped by the address. A condition's walk goes through a few dozen return addresses,
// and each pair of them that meets in one slot misses on every walk (a lookup under the
// module-list semaphore); with 512 slots (12 KB a thread) and a multiplicative hash, such pairs
// are rare.
constexpr unsigned kAnswerBits = 9;
constexpr unsigned kAnswers = 1u << kAnswerBits;
thread_local Answer t_answers[kAnswers] __attribute__((tls_model("initial-exec")));

// Set while this thread is in a lookup: a lookup made from a signal that came in meanwhile goes
// past the answers, so that it never reads or writes one half written.
thread_local bool t_in_lookup __attribute__((tls_model("initial-exec"))) = false;

unsigned slot_of(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    return unsigned(uint32_t(a) * 2654435761u) >> (32 - kAnswerBits);
}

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
    const auto* a = static_cast<const uint8_t*>(address);
    ProcedureLookup found_lookup{};
    if (t_in_lookup) {
        ZAR2GETSEMA(1, nullptr);
        const bool found = search(a, &found_lookup);
        ZAR2RELSEMA(1, nullptr);
        if (found)
            *out = found_lookup;
        return found;
    }
    t_in_lookup = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint32_t now = g_generation.load(std::memory_order_acquire);
    Answer& slot = t_answers[slot_of(address)];
    bool found;
    if (slot.address == address && slot.generation == now) {
        found = slot.found;
        found_lookup = slot.lookup;
    } else {
        ZAR2GETSEMA(1, nullptr);
        const uint32_t generation = g_generation.load(std::memory_order_relaxed);
        found = search(a, &found_lookup);
        ZAR2RELSEMA(1, nullptr);
        slot = Answer{address, generation, found, found_lookup};
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_in_lookup = false;
    if (found)
        *out = found_lookup;
    return found;
}
