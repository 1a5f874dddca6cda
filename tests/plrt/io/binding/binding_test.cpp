// The binding of the record-file service, run from a folder whose own KELDRV module the loader
// finds first: one that lacks an entry (BINDING_MISSING_NAME), or one that cannot be loaded.
#include "../record_support.h"
#include "velmar/module.h"

namespace {

using namespace io_test;

const EnvironmentBlock kIndexed{kOrgIndexed, {0, 0, 0, 0, 0, 0, 0}, 0, {}};

uint32_t open_keyed(const std::string& file) {
    TestFile f("KEYF");
    f.fc.environment = const_cast<EnvironmentBlock*>(&kIndexed);
    Open open(&f.fc, {0x01, 0x44, 0x80, 0}, {0x02, 0xA0, 0, 0}, "/" + file + ",RECSIZE(20),KEYLENGTH(4)");
    const uint32_t state = f.state();
    close_file(&f.fc);
    return state;
}

#if BINDING_MISSING_NAME
// A service without one of its entries fails to bind once: from then on keyed files are
// undefined (51) without a new load, and consecutive files of the service open natively.
TEST_F(RecordTest, AServiceWithoutOneEntryIsNotBoundAndConsecutiveFilesOpenNatively) {
    KVAPPTCA.service_flags = 0;
    EXPECT_NE(open_keyed(path("k.kdb")), 0u);
    EXPECT_EQ(KVAPPTCA.service_flags & 0xC0, 0x80);
    velmar::ModuleHandle module = 0;
    ASSERT_EQ(velmar::query_module_handle("KELDRV", &module), 0u);
    const uint32_t loads = velmar::module_load_count(module);
    EXPECT_NE(open_keyed(path("k2.kdb")), 0u);
    EXPECT_EQ(velmar::module_load_count(module), loads);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 51, 0, ""}, {17, 18, 51, 0, ""}}));

    TestFile c("SEQF");
    Open open(&c.fc, {0x01, 0x48, 0, 0}, {0x02, 0xA0, 0, 0}, "/" + path("c.txt") + ",AMTHD(DDM),RECSIZE(10)");
    ASSERT_EQ(c.state(), 0u);
    write_record(&c.fc, "native");
    close_file(&c.fc);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(read_file(path("c.txt")), "native\r\n");
}
#else
// No service that loads: every OPEN of a service file is undefined (51) and loads again.
TEST_F(RecordTest, WithoutAServiceEveryOpenIsUndefinedAndLoadsAgain) {
    KVAPPTCA.service_flags = 0;
    EXPECT_NE(open_keyed(path("k.kdb")), 0u);
    EXPECT_EQ(KVAPPTCA.service_flags & 0xC0, 0);
    EXPECT_NE(open_keyed(path("k.kdb")), 0u);
    EXPECT_EQ(KVAPPTCA.service_flags & 0xC0, 0);
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 51, 0, ""}, {17, 18, 51, 0, ""}}));
    EXPECT_FALSE(velmar::module_is_loaded("KELDRV"));
}
#endif

}  // namespace
