// The procedure lookup keeps its answers for the whole process; a change of the module list must
// make every one of them stale, so that an address of a released module is not found in it any
// more and a module loaded again at the same place is seen with its own table; and threads that
// look up at once, filling the same slots with answers for different addresses, never read an
// answer half written or one for another address.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/process/modules.h"
#include "core/stack/procedure_lookup.h"
#include "rbcore/services.h"

namespace {

uint8_t g_code[64];   // a module's code object: static data no other module covers

ModuleInfoBlock* module_over_code(uint32_t range_end, void* handle) {
    auto* mib = static_cast<ModuleInfoBlock*>(std::calloc(1, sizeof(ModuleInfoBlock) + 8));
    mib->code_base = g_code;
    mib->code_end = g_code + sizeof g_code;
    mib->table_bytes = 8;
    mib->ranges[0] = ProcedureRange{0, range_end};
    mib->module_handle = handle;
    return mib;
}

TEST(ProcedureLookup, AnAnswerLastsOnlyAsLongAsTheModuleList) {
    zar2_process_setup();
    void* const first = reinterpret_cast<void*>(0x5150);
    void* const second = reinterpret_cast<void*>(0x5151);
    // A second load record keeps the release of one module from discarding the library heap.
    zar2_push_load_record(reinterpret_cast<void*>(0x5152), 0);
    zar2_push_load_record(first, 1);
    ProcedureLookup look{};
    EXPECT_FALSE(zar2_lookup_procedure(g_code + 8, &look));

    ModuleInfoBlock* a = module_over_code(32, first);
    zar2_add_module(a, "LOOKUPA");
    for (int pass = 0; pass < 2; ++pass) {   // the second answer comes from the thread's own
        look = {};
        ASSERT_TRUE(zar2_lookup_procedure(g_code + 8, &look));
        EXPECT_EQ(look.module, a);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(look.trailer), g_code + 32);
        EXPECT_FALSE(zar2_lookup_procedure(g_code + 40, &look));   // in the module, in no range
    }

    ZAR2FREEMIT(first);
    std::free(a);
    EXPECT_FALSE(zar2_lookup_procedure(g_code + 8, &look));

    zar2_push_load_record(second, 1);
    ModuleInfoBlock* b = module_over_code(48, second);
    zar2_add_module(b, "LOOKUPB");
    look = {};
    ASSERT_TRUE(zar2_lookup_procedure(g_code + 40, &look));
    EXPECT_EQ(look.module, b);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(look.trailer), g_code + 48);
}

uint8_t g_other_code[2048];   // a second module's code object

TEST(ProcedureLookup, ThreadsLookingUpAtOnceGetEachAddressItsOwnAnswer) {
    zar2_process_setup();
    void* const handle = reinterpret_cast<void*>(0x5160);
    zar2_push_load_record(reinterpret_cast<void*>(0x5161), 0);
    zar2_push_load_record(handle, 1);
    // A range every 16 bytes: the answer for an address tells which range (and trailer) holds it.
    constexpr uint32_t kRanges = 128;
    auto* mib = static_cast<ModuleInfoBlock*>(std::calloc(1, sizeof(ModuleInfoBlock) + kRanges * 8));
    mib->code_base = g_other_code;
    mib->code_end = g_other_code + sizeof g_other_code;
    mib->table_bytes = kRanges * 8;
    mib->module_handle = handle;
    for (uint32_t i = 0; i < kRanges; ++i)
        mib->ranges[i] = ProcedureRange{i * 16, i * 16 + 16};
    zar2_add_module(mib, "LOOKUPC");

    // 2048 addresses in 512 slots: every slot is wanted by several, which the threads fill by turns.
    std::atomic<int> wrong{0}, ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 4) {
            }
            uint32_t state = 0x9E3779B9u * (t + 1);
            for (int i = 0; i < 500000; ++i) {
                state = state * 1664525u + 1013904223u;
                const uint32_t offset = state >> 21;
                ProcedureLookup look{};
                if (!zar2_lookup_procedure(g_other_code + offset, &look) || look.module != mib ||
                    look.range != &mib->ranges[offset / 16] ||
                    reinterpret_cast<uint8_t*>(look.trailer) != g_other_code + (offset / 16) * 16 + 16)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    ZAR2FREEMIT(handle);
    std::free(mib);
    ProcedureLookup look{};
    EXPECT_FALSE(zar2_lookup_procedure(g_other_code + 8, &look));
}

}  // namespace
