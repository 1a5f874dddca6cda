// The run-time pool (ZAR2GTTL, ZAR2FRTL) and the memory services under it.
#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/messages/messages.h"
#include "storage_fixture.h"
#include "velmar/memory.h"

namespace storage_test {
namespace {

using StoragePool = StorageTest;

// Tests two layers: the pool behind ZAR2GTTL and ZAR2FRTL, and the velmar memory services, which
// are called directly from the StorageMemory tests on. Requests up to 65443 bytes are cut from 64
// KB aligned pools and carry an 8-byte prefix naming their pool and gross size; larger ones become
// system objects of their own. The pool tests use the StorageTest fixture, which binds a thread
// control block and records signals, and they compare the live storage counters before and after.
// The last tests cover how service codes become tokens.
struct Prefix {
    uint8_t* pool;
    uint32_t gross;
};
// Valid for pool blocks only: an object of its own starts on its first byte, so the 8 bytes before
// it do not belong to it.
Prefix prefix_of(void* p) { return *reinterpret_cast<Prefix*>(static_cast<uint8_t*>(p) - 8); }

// Checks the outcome without stopping the test, so a caller that goes on to use the block asserts
// that it is not null where that matters.
void* pool_get(int32_t size) {
    void* p = nullptr;
    ConditionToken fc;
    ZAR2GTTL(&size, &p, &fc);
    EXPECT_EQ(name(fc), "OK") << size;
    return p;
}
// Takes the pointer by value, so the caller's variable keeps the old address whatever the service
// does to its argument; the double free check depends on that.
void pool_free(void* p) {
    ConditionToken fc;
    ZAR2FRTL(&p, &fc);
    EXPECT_EQ(name(fc), "OK");
}

TEST_F(StoragePool, GrossSizesOfPoolBlocks) {
    // Gross is the size plus the 8-byte prefix, rounded up to a multiple of 8: 9 + 8 = 17 gives
    // 24, and 100 + 8 = 108 gives 112.
    struct Case { int32_t size; uint32_t gross; } cases[] = {
        {1, 16}, {8, 16}, {9, 24}, {100, 112}, {4000, 4008}, {65443, 65456},
    };
    for (const Case& c : cases) {
        void* p = pool_get(c.size);
        Prefix pre = prefix_of(p);
        EXPECT_EQ(pre.gross, c.gross) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pre.pool) & 0xFFFF, 0u) << "pools are 64 KB aligned";
        // A pool block is never on a 64 KB boundary, while an object of its own is, so the address
        // alone tells the two kinds apart.
        EXPECT_NE(reinterpret_cast<uintptr_t>(p) & 0xFFFF, 0u);
        // Writes every requested byte before the free, so a block that is shorter than promised
        // would damage its neighbour or the pool's own data.
        std::memset(p, 0xEE, c.size);
        pool_free(p);
    }
}

TEST_F(StoragePool, Boundary65443And65444) {
    // A copy, because the accessor gives access to the live area; the later checks need the
    // counters as they were before the two requests.
    StorageArea before = zar2_storage_area();
    void* in_pool = pool_get(65443);
    void* own = pool_get(65444);
    ASSERT_NE(in_pool, nullptr);
    ASSERT_NE(own, nullptr);
    // 65443 fills a 65536-byte pool: the service's header, the pool record and the block.
    Prefix pre = prefix_of(in_pool);
    EXPECT_EQ(pre.gross, 65456u);
    // The prefix starts at offset 80: 64 bytes of service header and 16 of pool record. With the
    // gross size this fills the pool exactly, 80 + 65456 = 65536.
    EXPECT_EQ(static_cast<uint8_t*>(in_pool) - 8 - pre.pool, 80);
    void* base;
    uint32_t size;
    ASSERT_EQ(velmar::query_memory(pre.pool, &base, &size), 0u);
    EXPECT_EQ(size, 65536u);
    // 65444 is an object of its own, 64 KB aligned, readable, writable and executable.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(own) & 0xFFFF, 0u);
    uint32_t flags;
    ASSERT_EQ(velmar::query_memory(own, &base, &size, &flags), 0u);
    EXPECT_EQ(base, own);
    EXPECT_GE(size, 65444u);
    EXPECT_TRUE(flags & velmar::kMemExecute);
    // At least, not exactly: the request for in_pool may have added a new pool to the same
    // counter.
    EXPECT_GE(zar2_storage_area().pool_bytes, before.pool_bytes + 65444);
    std::memset(in_pool, 1, 65443);
    std::memset(own, 2, 65444);
    pool_free(in_pool);
    pool_free(own);
    EXPECT_EQ(velmar::query_memory(own, nullptr, nullptr), velmar::kErrorInvalidAddress)
        << "the own object went back to the system";
    EXPECT_EQ(zar2_storage_area().pool_gets, before.pool_gets + 2);
    EXPECT_EQ(zar2_storage_area().pool_frees, before.pool_frees + 2);
    // Both again: a double free is refused.
    for (void* p : {in_pool, own}) {
        // A fresh copy for each call, since the service receives the address of the pointer and
        // could change it.
        void* q = p;
        ConditionToken fc;
        ZAR2FRTL(&q, &fc);
        EXPECT_EQ(name(fc), "ZAR0810S");
    }
}

TEST_F(StoragePool, TheOwnObjectAddsItsSizeToThePoolBytes) {
    // Any growth from making the first pool is thereby in the counter before it is read, which
    // lets the check below ask for exactly 100000 more.
    pool_free(pool_get(10));   // the first pool exists
    uint32_t bytes = zar2_storage_area().pool_bytes;
    void* own = pool_get(100000);
    EXPECT_EQ(zar2_storage_area().pool_bytes, bytes + 100000);
    pool_free(own);
}

TEST_F(StoragePool, BadArguments) {
    // The size is signed, so negative values down to INT32_MIN must be refused as they are and not
    // taken for huge unsigned ones.
    struct Case { int32_t size; const char* token; } cases[] = {{0, "ZAR0808S"}, {-1, "ZAR0808S"}, {INT32_MIN, "ZAR0808S"}};
    for (const Case& c : cases) {
        int32_t size = c.size;
        void* p = reinterpret_cast<void*>(1);
        ConditionToken fc;
        ZAR2GTTL(&size, &p, &fc);
        EXPECT_EQ(name(fc), c.token) << c.size;
    }
    ConditionToken fc;
    void* p = nullptr;
    ZAR2GTTL(nullptr, &p, &fc);
    EXPECT_EQ(name(fc), "ZAR0808S");
    int32_t size = 10;
    // The size is valid here, so the missing result pointer is the only error, and it has a token
    // different from that of a bad size.
    ZAR2GTTL(&size, nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    ZAR2FRTL(nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    // Freeing a null address is an error, unlike std::free, and gets the same token as a missing
    // argument.
    p = nullptr;
    ZAR2FRTL(&p, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    // Without a feedback code: signalled.
    size = 0;
    ZAR2GTTL(&size, &p, nullptr);
    // Exactly one token also shows that the calls above, which passed a feedback code, signalled
    // nothing.
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(name(signalled()[0]), "ZAR0808S");
}

TEST_F(StoragePool, ForeignAddressesAreRefusedAndLeftAlone) {
    pool_free(pool_get(10));
    void* aligned = nullptr;   // 64 KB aligned memory the pool did not hand out
    ASSERT_EQ(velmar::allocate_memory_64k(&aligned, 65536, velmar::kMemRead | velmar::kMemWrite | velmar::kMemCommit), 0u);
    std::memset(aligned, 0, 65536);
    void* heap_element = get(0, 100);
    int on_stack[8] = {};
    void* from_c_heap = std::malloc(40);
    void* live = pool_get(100);
    // With the block zeroed, the 8 bytes before live + 8 read as a prefix with a null pool and
    // gross size 0. The same holds for aligned + 72 and on_stack + 2.
    std::memset(live, 0, 100);
    // The list mixes addresses that look like an object of its own (64 KB aligned), addresses
    // inside a live block, a misaligned one, memory of other allocators and arbitrary numbers.
    void* addresses[] = {aligned, static_cast<uint8_t*>(aligned) + 72, heap_element, on_stack + 2, from_c_heap,
                         static_cast<uint8_t*>(live) + 8, static_cast<uint8_t*>(live) + 3,
                         reinterpret_cast<void*>(0x10000), reinterpret_cast<void*>(0x12345678)};
    for (void* a : addresses) {
        void* q = a;
        ConditionToken fc;
        ZAR2FRTL(&q, &fc);
        EXPECT_EQ(name(fc), "ZAR0810S") << a;
    }
    EXPECT_EQ(velmar::query_memory(aligned, nullptr, nullptr), 0u) << "not returned to the system";
    EXPECT_EQ(header_of(heap_element)->marker, kElementMarker);
    // Freeing the live block normally shows that the refused attempts inside it left it allocated.
    pool_free(live);
    // The fixture's free, which goes through ZARFRST; the C heap block below needs the std::
    // qualifier because this member hides the library function.
    free(heap_element);
    std::free(from_c_heap);
    velmar::release_memory(aligned);
}

TEST_F(StoragePool, ManyBlocksAcrossPoolsDoNotOverlap) {
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937 rng(7);
    std::vector<std::pair<uint8_t*, int32_t>> live;
    for (int round = 0; round < 4000; ++round) {
        // About one round in three frees a random live block, so the live set grows over the run
        // and holes of many sizes appear.
        if (!live.empty() && rng() % 3 == 0) {
            size_t i = rng() % live.size();
            auto [p, n] = live[i];
            // Byte j holds the low 8 bits of n + j, so a block of 300 bytes starts with 44, 45. A
            // write from another block shows up here, before the free.
            for (int32_t j = 0; j < n; ++j)
                ASSERT_EQ(p[j], static_cast<uint8_t>(n + j)) << round;
            pool_free(p);
            live.erase(live.begin() + i);
        } else {
            // One size in eight is drawn from 1 to 70000, which can pass 65443 and so mixes in
            // objects of their own; the rest are at most 600.
            int32_t n = 1 + static_cast<int32_t>(rng() % (rng() % 8 == 0 ? 70000 : 600));
            auto* p = static_cast<uint8_t*>(pool_get(n));
            ASSERT_NE(p, nullptr);
            for (int32_t j = 0; j < n; ++j)
                p[j] = static_cast<uint8_t>(n + j);
            live.emplace_back(p, n);
        }
    }
    // Sizes that differ by a multiple of 256 share a fill pattern, so overlap is also checked by
    // address. Each range includes the 8 bytes before the block.
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    for (auto [p, n] : live)
        ranges.emplace_back(reinterpret_cast<uintptr_t>(p) - 8, reinterpret_cast<uintptr_t>(p) + n);
    std::sort(ranges.begin(), ranges.end());
    // Sorted by start, it is enough to compare neighbours; the ends are exclusive, so ranges may
    // touch.
    for (size_t i = 1; i < ranges.size(); ++i)
        ASSERT_LE(ranges[i - 1].second, ranges[i].first);
    for (auto [p, n] : live)
        pool_free(p);
}

// ---- The memory services themselves -------------------------------------------------------

constexpr uint32_t kRW = velmar::kMemRead | velmar::kMemWrite | velmar::kMemCommit;

TEST(StorageMemory, AllocateQueryRelease) {
    void* p = nullptr;
    ASSERT_EQ(velmar::allocate_memory(&p, 5000, kRW), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    void* base;
    uint32_t size, flags;
    // 5000 bytes take two pages. Offset 6000 is past the request but inside the second page, and
    // the query still answers with the object's base and full size.
    ASSERT_EQ(velmar::query_memory(static_cast<uint8_t*>(p) + 6000, &base, &size, &flags), 0u);
    EXPECT_EQ(base, p);
    EXPECT_EQ(size, 8192u);
    EXPECT_EQ(flags, kRW);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(p)[i], 0) << "zero-filled";
    EXPECT_EQ(velmar::query_memory(static_cast<uint8_t*>(p) + 8192, nullptr, nullptr), velmar::kErrorInvalidAddress);
    // Only the base address releases an object; an address inside it is refused.
    EXPECT_EQ(velmar::release_memory(static_cast<uint8_t*>(p) + 4096), velmar::kErrorInvalidAddress);
    EXPECT_EQ(velmar::query_memory(p, nullptr, nullptr), 0u) << "a refused release unmaps nothing";
    EXPECT_EQ(velmar::release_memory(p), 0u);
    EXPECT_EQ(velmar::release_memory(p), velmar::kErrorInvalidAddress);
    EXPECT_EQ(velmar::release_memory(nullptr), velmar::kErrorInvalidAddress);
}

TEST(StorageMemory, AllocateRefusesBadRequests) {
    void* p = nullptr;
    EXPECT_EQ(velmar::allocate_memory(nullptr, 4096, kRW), velmar::kErrorInvalidParameter);
    EXPECT_EQ(velmar::allocate_memory(&p, 0, kRW), velmar::kErrorInvalidParameter);
    // Access and commit are both needed: this request lacks the commit flag and the next lacks any
    // access flag.
    EXPECT_EQ(velmar::allocate_memory(&p, 4096, velmar::kMemRead), velmar::kErrorInvalidParameter) << "not committed";
    EXPECT_EQ(velmar::allocate_memory(&p, 4096, velmar::kMemCommit), velmar::kErrorInvalidParameter);
    EXPECT_EQ(velmar::allocate_memory(&p, 4096, kRW | 0x100), velmar::kErrorInvalidParameter);
    // Rounding this size up to a page would pass 2^32 and wrap to 0 in 32 bits, so it must fail
    // and not yield a tiny object. Adding 64 KB to 0xFFFF0000 wraps the same way.
    EXPECT_EQ(velmar::allocate_memory(&p, 0xFFFFFFFFu, kRW), velmar::kErrorNotEnoughMemory);
    EXPECT_EQ(velmar::allocate_memory_64k(&p, 0xFFFF0000u, kRW), velmar::kErrorNotEnoughMemory);
}

TEST(StorageMemory, Aligned64K) {
    std::vector<void*> objects;
    for (uint32_t size : {1u, 4096u, 65536u, 65537u, 300000u}) {
        void* p = nullptr;
        ASSERT_EQ(velmar::allocate_memory_64k(&p, size, kRW | velmar::kMemExecute | velmar::kMemLowRegion), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 0xFFFF, 0u) << size;
        uint32_t got;
        ASSERT_EQ(velmar::query_memory(p, nullptr, &got), 0u);
        // Only the address is aligned to 64 KB; the size grows just to whole pages, so 65537 gives
        // 69632.
        EXPECT_EQ(got, (size + 4095) / 4096 * 4096);
        std::memset(p, 0x33, got);
        objects.push_back(p);
    }
    for (void* p : objects)
        EXPECT_EQ(velmar::release_memory(p), 0u);
}

TEST(StorageMemory, SubAllocation) {
    void* pool = nullptr;
    ASSERT_EQ(velmar::allocate_memory(&pool, 4096, kRW), 0u);
    auto* base = static_cast<uint8_t*>(pool);
    void* b;
    EXPECT_EQ(velmar::sub_alloc_memory(pool, &b, 8), velmar::kErrorInvalidParameter) << "not prepared";
    // 4100 is not a multiple of 8.
    EXPECT_EQ(velmar::sub_set_memory(pool, 4100), velmar::kErrorSubAllocBadSize);
    EXPECT_EQ(velmar::sub_set_memory(pool, 65544), velmar::kErrorSubAllocBadSize) << "beyond 64 KB";
    // 64 bytes would hold the header and nothing else.
    EXPECT_EQ(velmar::sub_set_memory(pool, 64), velmar::kErrorSubAllocBadSize);
    EXPECT_EQ(velmar::sub_set_memory(pool, 8192), velmar::kErrorInvalidAddress) << "beyond the object";
    int on_stack[32];
    // 72 is an acceptable size, so the refusal is due to the address, which is not an allocated
    // object.
    EXPECT_EQ(velmar::sub_set_memory(on_stack, 72), velmar::kErrorInvalidAddress);
    ASSERT_EQ(velmar::sub_set_memory(pool, 4096), 0u);

    void *a1, *a2, *a3;
    // Sizes round up to 8: 28 takes 32 bytes, 1 takes 8 and 100 takes 104, which gives the offsets
    // checked below.
    ASSERT_EQ(velmar::sub_alloc_memory(pool, &a1, 28), 0u);
    EXPECT_EQ(a1, base + 64) << "the first block follows the 64-byte header";
    ASSERT_EQ(velmar::sub_alloc_memory(pool, &a2, 1), 0u);
    EXPECT_EQ(a2, base + 64 + 32);
    ASSERT_EQ(velmar::sub_alloc_memory(pool, &a3, 100), 0u);
    EXPECT_EQ(a3, base + 64 + 40);
    EXPECT_EQ(velmar::sub_alloc_memory(pool, &b, 0), velmar::kErrorSubAllocBadSize);
    // 4033 bytes could never fit, as an empty pool holds 4032, so the size is bad. Asking for 4032
    // below is legal but finds no room while blocks are in use.
    EXPECT_EQ(velmar::sub_alloc_memory(pool, &b, 4096 - 63), velmar::kErrorSubAllocBadSize);
    EXPECT_EQ(velmar::sub_alloc_memory(pool, nullptr, 8), velmar::kErrorInvalidParameter);
    EXPECT_EQ(velmar::sub_alloc_memory(pool, &b, 4096 - 64), velmar::kErrorSubAllocNoRoom);

    EXPECT_EQ(velmar::sub_free_memory(pool, a2, 8), 0u);
    EXPECT_EQ(velmar::sub_free_memory(pool, a2, 8), velmar::kErrorSubAllocOverlap) << "freed twice";
    // a1 occupies 32 bytes, so 40 runs into the 8 bytes of a2 that were just freed.
    EXPECT_EQ(velmar::sub_free_memory(pool, a1, 40), velmar::kErrorSubAllocOverlap) << "reaches into a free block";
    EXPECT_EQ(velmar::sub_free_memory(pool, base + 8, 8), velmar::kErrorInvalidParameter) << "the header";
    EXPECT_EQ(velmar::sub_free_memory(pool, base + 4096, 8), velmar::kErrorInvalidParameter);
    // Starts inside the pool but ends at 4104, past its end.
    EXPECT_EQ(velmar::sub_free_memory(pool, base + 4088, 16), velmar::kErrorInvalidParameter);
    EXPECT_EQ(velmar::sub_free_memory(pool, base + 100, 8), velmar::kErrorInvalidParameter) << "not 8-aligned";
    EXPECT_EQ(velmar::sub_free_memory(pool, a1, 0), velmar::kErrorInvalidParameter);
    // Freed neighbours merge: after freeing all, the whole pool is one block again.
    EXPECT_EQ(velmar::sub_free_memory(pool, a3, 100), 0u);
    // The last gap closes: these 32 bytes join the 4000 already free behind them, making the 4032
    // asked for next.
    EXPECT_EQ(velmar::sub_free_memory(pool, a1, 28), 0u);
    ASSERT_EQ(velmar::sub_alloc_memory(pool, &b, 4096 - 64), 0u);
    EXPECT_EQ(b, base + 64);
    EXPECT_EQ(velmar::sub_free_memory(pool, b, 4096 - 64), 0u);
    // First fit in address order, and a hole is reused.
    std::vector<void*> blocks(10);
    for (void*& x : blocks)
        ASSERT_EQ(velmar::sub_alloc_memory(pool, &x, 200), 0u);
    // Leaves a hole of 200 bytes at offset 64 + 3 * 200 = 664; the request for 150 needs 152 and
    // must land there, not in the free tail.
    EXPECT_EQ(velmar::sub_free_memory(pool, blocks[3], 200), 0u);
    ASSERT_EQ(velmar::sub_alloc_memory(pool, &b, 150), 0u);
    EXPECT_EQ(b, blocks[3]);
    // The object can go back while blocks in it are still allocated; afterwards the pool address
    // itself is invalid.
    EXPECT_EQ(velmar::release_memory(pool), 0u);
    EXPECT_EQ(velmar::sub_alloc_memory(pool, &b, 8), velmar::kErrorInvalidAddress) << "released pool";
}

TEST(StorageReturnCodes, Mapping) {
    // Several codes share a token, such as 4, 10 and 487. 11 is the first code past the mapped run
    // and falls to the general ZAR3102S.
    struct Case { uint32_t code; const char* token; } cases[] = {
        {0, "OK"}, {1, "ZAR3802S"}, {2, "ZAR3803S"}, {3, "ZAR3804S"}, {4, "ZAR0810S"}, {5, "ZAR3806W"},
        {6, "ZAR0803S"}, {7, "ZAR0809S"}, {8, "ZAR0813S"}, {9, "ZAR0813S"}, {10, "ZAR0810S"},
        {487, "ZAR0810S"}, {11, "ZAR3102S"}, {87, "ZAR3102S"}, {310, "ZAR3102S"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name(zar2_storage_token(c.code)), c.token) << c.code;
}

// Any other code is named in ZAR3102's insert, in decimal.
TEST_F(StorageTest, OtherCodesAreNamedInTheInsert) {
    // 4000000000 does not fit a signed 32-bit integer, so formatting it as signed would show up as
    // a negative number.
    for (uint32_t code : {11u, 87u, 310u, 4000000000u}) {
        SCOPED_TRACE(code);
        ConditionToken token = zar2_storage_token(code);
        const char* inserts[9];
        uint32_t lengths[9], count = 0;
        ASSERT_EQ(zar2_token_inserts(token, inserts, lengths, &count), kMsgOk);
        ASSERT_EQ(count, 1u);
        // Built from the reported length, so the insert need not end in a zero byte.
        EXPECT_EQ(std::string(inserts[0], lengths[0]), std::to_string(code));
    }
}

}  // namespace
}  // namespace storage_test
