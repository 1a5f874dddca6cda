// The work pools: block sizes, segment growth and return, merges, the parse-pool reset and the
// storage shortage, with a memory source that counts segments and can refuse one.
#include "lang_support.h"

#include "debug/intern.h"
#include "service_recorders.h"

using namespace langtest;

namespace {

struct CountingMemory {
    static inline int live = 0;
    static inline int refuse_after = -1;   // obtains left before a refusal; -1 never
    static inline std::vector<uint32_t> sizes;

    static void* obtain(uint32_t size) {
        if (refuse_after == 0) return nullptr;
        if (refuse_after > 0) --refuse_after;
        ++live;
        sizes.push_back(size);
        return std::malloc(size);
    }
    static void release(void* p, uint32_t) {
        --live;
        std::free(p);
    }
};

class WorkPools : public LangTest {
protected:
    void SetUp() override {
        CountingMemory::live = 0;
        CountingMemory::refuse_after = -1;
        CountingMemory::sizes.clear();
        previous_ = redirect_pool_memory({CountingMemory::obtain, CountingMemory::release});
        LangTest::SetUp();
    }
    void TearDown() override {
        LangTest::TearDown();
        EXPECT_EQ(CountingMemory::live, 0);
        redirect_pool_memory(previous_);
    }

    static int segments(int pool) {
        int n = 0;
        for (PoolSegment* s = dbg_pool_anchor(pool); s; s = s->next) ++n;
        return n;
    }
    static std::vector<uint32_t> free_sizes(PoolSegment* s) {
        std::vector<uint32_t> sizes;
        for (PoolFreeBlock* b = s->anchor.next; b; b = b->next) sizes.push_back(b->size);
        return sizes;
    }
    // Uses up the front segment of pool 0 so that the next request needs a new one.
    static void fill_front() {
        PoolSegment* s = dbg_pool_anchor(0);
        while (PoolFreeBlock* b = s->anchor.next) ASSERT_NE(KVAQSTOG(b->size), nullptr);
    }

private:
    PoolMemorySource previous_{};
};

TEST_F(WorkPools, FreshPoolsAndSegmentHeader) {
    PoolSegment* general = dbg_pool_anchor(0);
    PoolSegment* parse = dbg_pool_anchor(1);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(parse, nullptr);
    EXPECT_EQ(general->size, 163840u);
    EXPECT_EQ(parse->size, 61440u);
    EXPECT_EQ(general->last_byte, reinterpret_cast<uint8_t*>(general) + 163840 - 1);
    EXPECT_EQ(general->anchor.size, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(general->anchor.next), reinterpret_cast<uint8_t*>(general) + 24);
    EXPECT_EQ(free_sizes(general), std::vector<uint32_t>{163840 - 24});
}

TEST_F(WorkPools, LengthsRoundToEightAndBlocksAreCleared) {
    PoolSegment* s = dbg_pool_anchor(0);
    const struct { uint32_t length, taken; } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {100, 104}};
    for (auto& c : cases) {
        uint32_t before = s->anchor.next->size;
        auto* block = static_cast<uint8_t*>(KVAQSTOG(c.length));
        EXPECT_EQ(before - s->anchor.next->size, c.taken) << c.length;
        for (uint32_t i = 0; i < c.length; ++i) EXPECT_EQ(block[i], 0);
        std::memset(block, 0xEE, c.taken);
        KVAQSTOF(block, c.length);
    }
    // First fit from the front: the same address comes back after a free.
    void* a = KVAQSTOG(40);
    KVAQSTOF(a, 40);
    EXPECT_EQ(KVAQSTOG(33), a);
    EXPECT_EQ(static_cast<uint8_t*>(a)[0], 0);
}

TEST_F(WorkPools, NewSegmentSizes) {
    const struct { uint32_t request, segment; } cases[] = {{100, 61440}, {61440, 65536}, {70000, 73728}};
    for (auto& c : cases) {
        fill_front();
        int before = segments(0);
        ASSERT_NE(KVAQSTOG(c.request), nullptr);
        EXPECT_EQ(segments(0), before + 1);
        EXPECT_EQ(dbg_pool_anchor(0)->size, c.segment) << c.request;
        EXPECT_EQ(dbg_pool_anchor(0)->next->previous, dbg_pool_anchor(0));
    }
}

TEST_F(WorkPools, WhollyFreeSegmentReturnsUnlessItIsTheNewest) {
    fill_front();
    void* older_block = KVAQSTOG(100);          // in a second segment, now the front one
    PoolSegment* second = dbg_pool_anchor(0);
    void* newest_block = KVAQSTOG(61440);       // fits no segment: a third one
    ASSERT_EQ(segments(0), 3);
    int live = CountingMemory::live;

    KVAQSTOF(older_block, 100);                 // the second segment is wholly free and not in front
    EXPECT_EQ(segments(0), 2);
    EXPECT_EQ(CountingMemory::live, live - 1);
    for (PoolSegment* s = dbg_pool_anchor(0); s; s = s->next) EXPECT_NE(s, second);
    EXPECT_EQ(dbg_pool_anchor(0)->next->previous, dbg_pool_anchor(0));

    KVAQSTOF(newest_block, 61440);              // the front segment is kept with one free block
    EXPECT_EQ(segments(0), 2);
    EXPECT_EQ(free_sizes(dbg_pool_anchor(0)), std::vector<uint32_t>{65536 - 24});
}

TEST_F(WorkPools, FreesMergeWithBothNeighbours) {
    auto* a = static_cast<uint8_t*>(KVAQSTOG(16));
    auto* b = static_cast<uint8_t*>(KVAQSTOG(16));
    auto* c = static_cast<uint8_t*>(KVAQSTOG(16));
    auto* guard = KVAQSTOG(8);
    ASSERT_EQ(b, a + 16);
    ASSERT_EQ(c, b + 16);
    PoolSegment* s = dbg_pool_anchor(0);
    uint32_t rest = 163840 - 24 - 56;
    KVAQSTOF(b, 16);
    EXPECT_EQ(free_sizes(s), (std::vector<uint32_t>{16, rest}));
    KVAQSTOF(a, 16);
    EXPECT_EQ(free_sizes(s), (std::vector<uint32_t>{32, rest}));
    KVAQSTOF(c, 16);
    EXPECT_EQ(free_sizes(s), (std::vector<uint32_t>{48, rest}));
    KVAQSTOF(guard, 8);
    EXPECT_EQ(free_sizes(s), std::vector<uint32_t>{163840 - 24});
}

TEST_F(WorkPools, DiscardLeavesOneParseSegment) {
    for (int i = 0; i < 5; ++i) ASSERT_NE(KVAQSTOA(50000), nullptr);
    EXPECT_GT(segments(1), 2);
    KVAQSTOB();
    ASSERT_EQ(segments(1), 1);
    PoolSegment* s = dbg_pool_anchor(1);
    EXPECT_EQ(s->size, 61440u);
    EXPECT_EQ(s->previous, nullptr);
    EXPECT_EQ(free_sizes(s), std::vector<uint32_t>{61416});
    EXPECT_EQ(CountingMemory::live, 2);
}

TEST_F(WorkPools, StorageShortageReleasesBothPools) {
    fill_front();
    CountingMemory::refuse_after = 0;
    EXPECT_EQ(KVAQSTOG(100), nullptr);
    EXPECT_EQ(dbg_pool_anchor(0), nullptr);
    EXPECT_EQ(dbg_pool_anchor(1), nullptr);
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1003});
    EXPECT_EQ(CountingMemory::live, 0);
    // The released pools are not used again: requests return null, frees and interning do nothing.
    EXPECT_EQ(KVAQSTOA(8), nullptr);
    EXPECT_EQ(KVAQHSH("ABC", 3), nullptr);
    KVAQSTOB();
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1003});
}

TEST_F(WorkPools, ShortageAtCreationAndHugeLengths) {
    KVAQSTOT();
    CountingMemory::refuse_after = 1;           // the general pool's segment, then no more
    KVAQSTOI();
    EXPECT_EQ(dbg_pool_anchor(0), nullptr);
    EXPECT_EQ(dbg_pool_anchor(1), nullptr);
    EXPECT_EQ(CountingMemory::live, 0);
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1003});

    // A length whose rounding would wrap is a shortage, not a small block.
    CountingMemory::refuse_after = -1;
    KVAQSTOI();
    sent().clear();
    EXPECT_EQ(KVAQSTOG(0xFFFFFFF9u), nullptr);
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1003});
    EXPECT_EQ(dbg_pool_anchor(0), nullptr);
}

TEST_F(WorkPools, Interning) {
    InternedString* abc = KVAQHSH("ABC", 3);
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->length, 3);
    EXPECT_EQ(std::string(abc->bytes, 3), "ABC");
    EXPECT_EQ(KVAQHSH("ABC", 3), abc);
    InternedString* lower = KVAQHSH("abc", 3);
    EXPECT_NE(lower, abc);
    InternedString* ab = KVAQHSH("AB", 2);
    InternedString* abcd = KVAQHSH("ABCD", 4);
    EXPECT_NE(ab, abc);
    EXPECT_NE(abcd, abc);
    EXPECT_EQ(KVAQHSH("ABCD", 4), abcd);
    InternedString* empty = KVAQHSH("", 0);
    EXPECT_EQ(KVAQHSH("xyz", 0), empty);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(KVAQHSH("x", 32768), nullptr);
    // The interned copy lives in the general pool; released with it, a new session starts empty.
    KVAQSTOT();
    KVAQSTOI();
    InternedString* again = KVAQHSH("ABC", 3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->bytes, 3), "ABC");
}

}  // namespace
