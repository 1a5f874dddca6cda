// The memory object table: objects are known by their bases however many a process holds, so
// that the table's growth (from its first room to mapped room, and on) loses none, and release
// and query act only on the objects handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "velmar/memory.h"

namespace {

using namespace velmar;

TEST(VelmarMemory, ManyObjectsStayKnownThroughTheTablesGrowth) {
    constexpr uint32_t kFlags = kMemRead | kMemWrite | kMemCommit;
    std::vector<std::pair<uint8_t*, uint32_t>> objects;
    std::mt19937 random(1234);
    for (int i = 0; i < 1200; ++i) {
        const uint32_t size = 4096u * (1 + random() % 3);
        void* p = nullptr;
        ASSERT_EQ(allocate_memory(&p, size, kFlags), kNoError) << i;
        static_cast<uint8_t*>(p)[size - 1] = static_cast<uint8_t>(i);
        objects.emplace_back(static_cast<uint8_t*>(p), size);
    }
    for (const auto& [base, size] : objects) {
        void* found = nullptr;
        uint32_t found_size = 0;
        ASSERT_EQ(query_memory(base + size / 2, &found, &found_size), kNoError);
        EXPECT_EQ(found, base);
        EXPECT_EQ(found_size, size);
        if (size > 4096) {
            EXPECT_NE(release_memory(base + 4096), kNoError) << "inside an object, not its base";
        }
    }
    std::shuffle(objects.begin(), objects.end(), random);
    for (const auto& [base, size] : objects) {
        EXPECT_EQ(release_memory(base), kNoError);
        EXPECT_NE(release_memory(base), kNoError) << "released twice";
    }
}

}  // namespace
