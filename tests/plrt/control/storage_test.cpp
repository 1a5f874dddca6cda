// The storage primitives' STORAGE protocol with the raise recorded: a pool shortage that the
// recorder (standing for the ON-unit) cures by freeing a reserve succeeds on the repeated
// request; one that nothing cures (STORAGE disabled, or an ON-unit that frees nothing) is
// repeated a bounded number of times and then fails with ERROR, so that it never loops for
// ever.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "service_recorders.h"

namespace {

std::vector<std::string> g_raised;
void* g_reserve = nullptr;
bool g_free_reserve = false;

void record(uint8_t code, uint8_t family, uint8_t subcode) {
    g_raised.push_back(std::to_string(code) + "/" + std::to_string(family) + "/" + std::to_string(subcode));
    if (g_free_reserve && g_reserve) {
        _KVAPPGDU(0, &g_reserve);
        g_reserve = nullptr;
    }
}

// Limits the address space to what the process uses and a little more than one block.
class Shortage {
public:
    explicit Shortage(rlim_t block) {
        unsigned long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        getrlimit(RLIMIT_AS, &old_);
        rlimit tight = old_;
        tight.rlim_cur = pages * 4096 + block + block / 2;
        setrlimit(RLIMIT_AS, &tight);
    }
    ~Shortage() { setrlimit(RLIMIT_AS, &old_); }

private:
    rlimit old_{};
};

TEST(StoragePrimitives, AShortageIsRepeatedUntilTheOnUnitCuresIt) {
    constexpr int32_t kBlock = 48 << 20;
    RaiseSink old = redirect_raises(record);
    {
        Shortage limit(kBlock);
        g_raised.clear();
        g_reserve = _KVAPPGDT(kBlock);
        ASSERT_NE(g_reserve, nullptr);
        g_free_reserve = true;
        void* p = _KVAPPGDT(kBlock);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(g_raised, std::vector<std::string>{"22/23/33"});   // STORAGE, ONCODE 451
        _KVAPPGDU(0, &p);
        // Nothing frees anything: after a bounded number of STORAGE raises, ERROR 199/1.
        g_raised.clear();
        g_free_reserve = false;
        g_reserve = _KVAPPGDT(kBlock);
        ASSERT_NE(g_reserve, nullptr);
        void* q = _KVAPPGDT(kBlock);
        EXPECT_EQ(q, nullptr);
        ASSERT_GE(g_raised.size(), 2u);
        EXPECT_EQ(g_raised.front(), "22/23/33");
        EXPECT_EQ(g_raised.back(), "11/199/1");
        EXPECT_EQ(g_raised.size(), 1001u);
        _KVAPPGDU(0, &g_reserve);
    }
    redirect_raises(old);
}

}  // namespace
