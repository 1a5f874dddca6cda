// The procedure lookup keeps each thread's answers; a change of the module list must make every
// one of them stale, so that an address of a released module is not found in it any more and a
// module loaded again at the same place is seen with its own table.
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
