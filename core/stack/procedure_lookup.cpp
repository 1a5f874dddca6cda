// Procedure lookup over the module list: the module whose code object contains the address,
// then the first pair of its procedure-range table that does (an outer procedure's pair stands
// before the pairs of the procedures nested in it).
//
// A frame walk looks up the same few return addresses again and again (each condition raised
// from one place walks the same frames), so the process keeps its last answers. An answer is
// good while the module list is the one it was found in: each change of the list, made under
// the module-list semaphore, gives the list a new generation, and an answer of an older one is
// looked up afresh.
#include "stack/procedure_lookup.h"

#include <atomic>

#include "rbcore/services.h"

namespace {

std::atomic<uint32_t> g_generation{1};

// One remembered answer. Any thread may read or write a slot, a signal handler too, in the
// middle of a lookup of its own thread: the sequence is odd while a slot is written, a reader
// takes the slot only when the sequence was even and unchanged over its reads, and a writer that
// finds the slot being written leaves it. The answer is the lookup's result, which is the same
// for every thread; a slot whose module is null answers "not found".
struct Answer {
    std::atomic<uint32_t> sequence;
    std::atomic<const void*> address;
    std::atomic<uint32_t> generation;   // 0: empty
    std::atomic<ModuleInfoBlock*> module;
    std::atomic<const ProcedureRange*> range;
    std::atomic<ProcedureTrailer*> trailer;
};

// Direct-mapped by the address. A condition's walk goes through a few dozen return addresses,
// and each pair of them that meets in one slot misses on every walk (a lookup under the
// module-list semaphore); with 512 slots and a multiplicative hash, such pairs are rare. The
// table is the process's, in zero-filled data: a program that raises no condition never touches
// its 12 KB, and no thread clears a copy of its own when it starts.
constexpr unsigned kAnswerBits = 9;
constexpr unsigned kAnswers = 1u << kAnswerBits;
Answer g_answers[kAnswers];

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

// The answer the slot holds for the address in the generation, if it holds one.
bool remembered(const Answer& slot, const void* address, uint32_t generation, ProcedureLookup* out) {
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1)
        return false;
    const void* a = slot.address.load(std::memory_order_relaxed);
    const uint32_t g = slot.generation.load(std::memory_order_relaxed);
    const ProcedureLookup found{slot.module.load(std::memory_order_relaxed), slot.range.load(std::memory_order_relaxed),
                                slot.trailer.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before || a != address || g != generation)
        return false;
    *out = found;
    return true;
}

void remember(Answer& slot, const void* address, uint32_t generation, const ProcedureLookup& found) {
    uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    if ((sequence & 1) ||
        !slot.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed))
        return;   // being written, by another thread or by the code this signal interrupted
    std::atomic_thread_fence(std::memory_order_release);
    slot.address.store(address, std::memory_order_relaxed);
    slot.generation.store(generation, std::memory_order_relaxed);
    slot.module.store(found.module, std::memory_order_relaxed);
    slot.range.store(found.range, std::memory_order_relaxed);
    slot.trailer.store(found.trailer, std::memory_order_relaxed);
    slot.sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace

void zar2_module_list_changed() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

bool zar2_lookup_procedure(const void* address, ProcedureLookup* out) {
    const auto* a = static_cast<const uint8_t*>(address);
    Answer& slot = g_answers[slot_of(address)];
    ProcedureLookup found{};
    if (!remembered(slot, address, g_generation.load(std::memory_order_acquire), &found)) {
        ZAR2GETSEMA(1, nullptr);
        const uint32_t generation = g_generation.load(std::memory_order_relaxed);
        if (!search(a, &found))
            found = {};
        ZAR2RELSEMA(1, nullptr);
        remember(slot, address, generation, found);
    }
    if (!found.module)
        return false;
    *out = found;
    return true;
}

uint32_t zar2_saved_register_count(uint32_t flags) {
    return ((flags & kProcSavesEbx) != 0) + ((flags & kProcSavesEdi) != 0) + ((flags & kProcSavesEsi) != 0);
}

uint32_t zar2_nonstandard_return_slot(const MachineState& state, const ProcedureTrailer* trailer) {
    constexpr uint8_t kReturn = 0xC3;
    constexpr uint8_t kReturnAndPop = 0xC2;
    ProcedureLookup found{};
    if (zar2_lookup_procedure(reinterpret_cast<const void*>(state.eip), &found)) {
        // The interrupted instruction lies in the procedure's own range, so it may be read.
        const uint8_t* start = found.module->code_base + found.range->start;
        const uint8_t opcode = *reinterpret_cast<const uint8_t*>(state.eip);
        if (reinterpret_cast<uint32_t>(start) == state.eip || opcode == kReturn || opcode == kReturnAndPop)
            return state.esp;
    }
    return state.esp + trailer->frame_size + 4 * zar2_saved_register_count(trailer->flags);
}
