// The AREA routines: the edge cases of allocation, freeing, assignment and the largest free
// block, FREE and assignment requests that must not write outside the area or the target, and
// 10,000 random allocations and frees replayed against a Python model of the free chain
// (area_model.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "rt/pli_storage.h"
#include "service_recorders.h"

namespace {

struct Raised {
    uint8_t code, family, subcode;
};
std::vector<Raised> g_raised;
PliConditionBlock g_block;

void record(uint8_t code, uint8_t family, uint8_t subcode) { g_raised.push_back({code, family, subcode}); }
PliConditionBlock* block() { return &g_block; }

class AreaTest : public testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        old_sink_ = redirect_raises(record);
        old_block_ = redirect_condition_block(block);
    }
    void TearDown() override {
        redirect_raises(old_sink_);
        redirect_condition_block(old_block_);
    }

    // An empty area of size bytes (without the header), filled behind its header with a pattern
    // that shows every byte the routines write.
    struct TestArea {
        std::vector<uint8_t> bytes;
        PliAreaDescriptor descriptor;
        explicit TestArea(uint32_t size, uint32_t slack = 64) : bytes(kAreaHeaderBytes + size + slack, 0xA5), descriptor{0, size} {
            *header() = {0, {}, kAreaHeaderBytes, 0, 0};
        }
        uint8_t* base() { return bytes.data(); }
        PliAreaHeader* header() { return reinterpret_cast<PliAreaHeader*>(bytes.data()); }
        int32_t allocate(int32_t size, int32_t* flag_out = nullptr) {
            int32_t offset = -1, flag = -1;
            _KVAPPAMA(base(), &descriptor, &offset, size, &flag);
            if (flag_out)
                *flag_out = flag;
            return flag ? -1 : offset;
        }
        void free_at(int64_t offset, int32_t size) {
            void* p = offset < 0 ? nullptr : base() + offset;
            _KVAPPAMB(base(), nullptr, &p, size);
        }
        std::string chain() {
            std::string s;
            if (!(header()->flags & kAreaChained))
                return s;
            int guard = 0;
            for (uint32_t e = header()->first; e && guard < 100000; ++guard) {
                const auto* el = reinterpret_cast<const PliAreaFreeElement*>(base() + e);
                s += " " + std::to_string(e) + ":" + std::to_string(el->size);
                e = el->next;
            }
            return s;
        }
        std::string state() { return std::to_string(header()->extent) + " |" + chain(); }
    };

    RaiseSink old_sink_ = nullptr;
    ConditionBlockSource old_block_ = nullptr;
};

TEST_F(AreaTest, AllocationUsesWholeGranulesFromTheChainThenTheTail) {
    TestArea a(100);
    EXPECT_EQ(a.allocate(1), 16);
    EXPECT_EQ(a.header()->extent, 24u);
    EXPECT_EQ(a.allocate(0), 24);          // an element of no bytes still takes a granule
    EXPECT_EQ(a.allocate(20), 32);
    EXPECT_EQ(a.allocate(8), 56);
    a.free_at(32, 20);                      // 24 bytes in the middle: the only free element
    EXPECT_EQ(a.state(), "64 | 32:24");
    EXPECT_EQ(a.header()->flags, kAreaChained);
    EXPECT_EQ(a.allocate(9), 32);           // best fit from the chain, the rest goes back
    EXPECT_EQ(a.state(), "64 | 48:8");
    EXPECT_EQ(a.allocate(8), 48);           // the chain becomes empty
    EXPECT_EQ(a.state(), "64 |");
    EXPECT_EQ(a.header()->flags, 0);
    EXPECT_EQ(a.header()->first, 0u);
    EXPECT_EQ(a.header()->last, 0u);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(AreaTest, TheSmallestFittingElementIsTaken) {
    TestArea a(400);
    int32_t at[7];
    for (int32_t& x : at)
        x = a.allocate(40);
    a.free_at(at[1], 40);
    a.free_at(at[3], 16);
    a.free_at(at[5], 32);
    EXPECT_EQ(a.chain(), " 56:40 216:32 136:16");
    EXPECT_EQ(a.header()->last, 136u);
    EXPECT_EQ(a.allocate(17), 216);
    EXPECT_EQ(a.chain(), " 56:40 136:16 240:8");
    EXPECT_EQ(a.header()->last, 240u);
}

TEST_F(AreaTest, FreeAtTheEndMergesAFreeNeighbourThenShrinksTheExtent) {
    TestArea a(100);
    a.allocate(8);
    a.allocate(8);
    a.allocate(8);
    a.free_at(24, 8);
    EXPECT_EQ(a.state(), "40 | 24:8");
    a.free_at(32, 8);
    EXPECT_EQ(a.state(), "24 |");
    EXPECT_EQ(a.header()->flags, 0);
    // Both neighbours of a freed block merge with it.
    a.allocate(8), a.allocate(8), a.allocate(8), a.allocate(8);
    a.free_at(24, 8);
    a.free_at(40, 8);
    EXPECT_EQ(a.chain(), " 40:8 24:8");
    a.free_at(32, 8);
    EXPECT_EQ(a.state(), "56 | 24:24");
}

// A FREE of a null pointer, of a pointer outside the used part, into the header, misaligned, or
// over free space changes nothing in the area or after it.
TEST_F(AreaTest, FreeOfAnythingButAUsedBlockChangesNothing) {
    for (bool with_chain : {false, true}) {
        SCOPED_TRACE(with_chain ? "with a free chain" : "without a free chain");
        TestArea a(200);
        for (int i = 0; i < 5; ++i)
            a.allocate(16);
        if (with_chain)
            a.free_at(48, 16);
        std::vector<uint8_t> before = a.bytes;
        const struct {
            int64_t offset;
            int32_t size;
        } bad[] = {
            {-1, 16},   // null
            {0, 16},    // the header
            {8, 8},     // inside the header
            {20, 8},    // misaligned
            {96, 8},    // at the extent
            {88, 16},   // crosses the extent
            {216, 8},   // past the area
            {48, 8},    // free space (with a chain) or a block of its own (without)
            {40, 16},   // overlaps free space
            {32, -8},   // negative size
        };
        for (const auto& b : bad) {
            if (!with_chain && (b.offset == 48 || b.offset == 40))
                continue;
            SCOPED_TRACE(b.offset);
            a.free_at(b.offset, b.size);
            EXPECT_EQ(a.bytes, before);
        }
        // A pointer below the area's start.
        uint8_t outside[16];
        void* p = outside;
        _KVAPPAMB(a.base(), nullptr, &p, 8);
        EXPECT_EQ(a.bytes, before);
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(AreaTest, AFullAreaOrAnAreaOfNoBytesRaisesArea) {
    for (uint32_t size : {0u, 24u}) {
        SCOPED_TRACE(size);
        g_raised.clear();
        TestArea a(size);
        int32_t flag = 0;
        if (size) {
            EXPECT_EQ(a.allocate(24), 16);
        }
        std::vector<uint8_t> before = a.bytes;
        EXPECT_EQ(a.allocate(1, &flag), -1);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(a.bytes, before);
        ASSERT_EQ(g_raised.size(), 1u);
        EXPECT_EQ(g_raised[0].code, 10);
        EXPECT_EQ(g_raised[0].family, 11);
        EXPECT_EQ(g_raised[0].subcode, 2);   // ONCODE 360
    }
    g_raised.clear();
    int32_t offset = 7, flag = 0;
    PliAreaDescriptor d{0, 100};
    _KVAPPAMA(nullptr, &d, &offset, 8, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(offset, 7);
    ASSERT_EQ(g_raised.size(), 1u);
}

// The assignment copies exactly the used part (extent bytes, the header included) and refuses
// only a source whose used part does not fit in the target.
TEST_F(AreaTest, AssignmentCopiesTheUsedPartWhenItFits) {
    TestArea source(64);
    source.allocate(8);
    source.allocate(32);
    source.free_at(16, 8);
    ASSERT_EQ(source.header()->extent, 56u);
    for (uint32_t target_size : {40u, 39u, 100u}) {
        SCOPED_TRACE(target_size);
        g_raised.clear();
        TestArea target(target_size);
        std::memset(target.base(), 0x5A, target.bytes.size());
        std::vector<uint8_t> before = target.bytes;
        _KVAPPAMC(source.base(), source.base(), target.base(), &target.descriptor);
        if (target_size < 40) {
            EXPECT_EQ(target.bytes, before);
            ASSERT_EQ(g_raised.size(), 1u);
            EXPECT_EQ(g_raised[0].code, 10);
            EXPECT_EQ(g_raised[0].subcode, 1);   // ONCODE 361
            continue;
        }
        EXPECT_TRUE(g_raised.empty());
        EXPECT_EQ(std::memcmp(target.base(), source.base(), 56), 0);
        for (size_t i = 56; i < target.bytes.size(); ++i)
            ASSERT_EQ(target.bytes[i], 0x5A) << "byte " << i << " written past the used part";
        EXPECT_EQ(target.allocate(8), 16);
    }
}

TEST_F(AreaTest, LargestFreeBlock) {
    const struct {
        uint32_t size;
        int used;
        int32_t largest;
    } cases[] = {{100, 0, 96}, {101, 0, 96}, {104, 0, 104}, {0, 0, 0}, {100, 96, 0}};
    for (const auto& c : cases) {
        TestArea a(c.size);
        if (c.used)
            a.allocate(c.used);
        EXPECT_EQ(_KVAPPAMF(a.base(), &a.descriptor), c.largest) << c.size;
    }
    TestArea a(100);
    for (int i = 0; i < 6; ++i)
        a.allocate(16);
    a.free_at(32, 40);
    EXPECT_EQ(_KVAPPAMF(a.base(), &a.descriptor), 40);
    EXPECT_EQ(_KVAPPAMF(nullptr, &a.descriptor), 0);
}

TEST_F(AreaTest, RandomOperationsAgreeWithTheModelOfTheFreeChain) {
    constexpr uint32_t kSize = 2000;
    TestArea a(kSize);
    std::mt19937 random(20261227);
    struct Live {
        int64_t offset;
        int32_t size;
    };
    std::vector<Live> live, freed;
    std::string path = testing::TempDir() + "area_trace.txt";
    FILE* trace = std::fopen(path.c_str(), "w");
    ASSERT_NE(trace, nullptr);
    std::fprintf(trace, "SIZE %u\n", kSize);
    for (int i = 0; i < 10000; ++i) {
        unsigned pick = random() % 100;
        if (pick < 50 || live.empty()) {
            int32_t size = random() % 4 ? int32_t(random() % 120) : int32_t(random() % 600);
            int32_t offset = a.allocate(size);
            if (offset >= 0)
                live.push_back({offset, size});
            std::fprintf(trace, "A %d -> %s ; %s\n", size, offset < 0 ? "FULL" : std::to_string(offset).c_str(),
                         a.state().c_str());
        } else if (pick < 92) {
            size_t k = random() % live.size();
            Live l = live[k];
            live.erase(live.begin() + long(k));
            freed.push_back(l);
            a.free_at(l.offset, l.size);
            std::fprintf(trace, "F %lld %d -> ; %s\n", (long long)l.offset, l.size, a.state().c_str());
        } else if (pick < 97) {
            // A FREE that is not of a live element: a null pointer, a freed element again, or any
            // offset at all.
            Live l{-1, 8};
            if (pick == 93 && !freed.empty())
                l = freed[random() % freed.size()];
            else if (pick > 93)
                l = {int64_t(random() % (kSize + 40)), int32_t(random() % 64)};
            a.free_at(l.offset, l.size);
            std::fprintf(trace, "F %lld %d -> ; %s\n", (long long)l.offset, l.size, a.state().c_str());
        } else {
            std::fprintf(trace, "M -> %d ; %s\n", _KVAPPAMF(a.base(), &a.descriptor), a.state().c_str());
        }
    }
    std::fclose(trace);
    for (size_t i = kAreaHeaderBytes + kSize; i < a.bytes.size(); ++i)
        ASSERT_EQ(a.bytes[i], 0xA5) << "byte " << i << " after the area written";
    std::string command = "python3 " RT_SOURCE_DIR "/tests/plrt/control/area_model.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
