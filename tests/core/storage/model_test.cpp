// Randomized model check of the heaps: random gets, frees and resizes (and refused frees and
// resizes of dead addresses) on several heaps against a simple model of the live blocks.
// Checked throughout: no two live or free elements overlap, every free element lies in a
// segment of its heap, contents survive resizes, refused calls change nothing, and the segment
// byte count matches the segments.
#include <algorithm>
#include <random>

#include "storage_fixture.h"
#include "velmar/memory.h"

namespace storage_test {
namespace {

// What the model knows of one live element. The seed stands for the contents, so the expected
// bytes can be computed again and need no copy.
struct Block {
    int heap;
    uint32_t size;
    uint8_t seed;
};

// The mask keeps each byte below 0x80; seed 10 at index 4 gives 134 & 0x7F = 6. The check for
// reused dead addresses in run relies on such data never looking like a marker, so a change here
// must keep that true.
uint8_t pattern(uint8_t seed, uint32_t i) { return static_cast<uint8_t>((seed + i * 31u) & 0x7F); }

void fill(uint8_t* p, uint32_t n, uint8_t seed) {
    for (uint32_t i = 0; i < n; ++i)
        p[i] = pattern(seed, i);
}

bool intact(const uint8_t* p, uint32_t n, uint8_t seed) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != pattern(seed, i))
            return false;
    return true;
}

// A digest of every heap's segments and free lists and of the counters.
uint64_t digest() {
    // Each value is mixed in by exclusive or and a multiplication, so the order counts as well:
    // the same free elements in another list order give another digest.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int id = kHeapThread; id <= kHeapLastId; ++id) {
        Heap heap;
        if (!zar2_heap_find(id, &heap) || !zar2_heap_in_use(heap))
            continue;
        // Adding 10 makes the negative ids positive before the conversion, so -2 enters as 8.
        mix(static_cast<uint64_t>(id + 10));
        for (SegmentRecord* s = heap.anchor; s; s = s->next) {
            mix(reinterpret_cast<uintptr_t>(s->base));
            mix(reinterpret_cast<uintptr_t>(s->next_free));
            mix(s->size);
        }
        for (int k = 0; k < kHeapClasses; ++k)
            for (uintptr_t e : free_list(heap, k))
                mix(e * 31 + k);
    }
    const StorageArea& a = zar2_storage_area();
    for (uint32_t v : {a.segment_bytes, a.gets, a.frees, a.heaps_created, a.heaps_discarded})
        mix(v);
    return h;
}

// Runs random calls against the heaps and keeps the expected state beside them. An address enters
// live_ with a get, and moves to dead_ when it is freed or left by a resize. The last four
// counters show whether a run reached the rare cases.
class StorageModel : public StorageTest {
protected:
    std::vector<int> heaps_;
    std::map<uintptr_t, Block> live_;
    // Entries are never removed, so an address can occur twice or be live again; run sorts that
    // out before using one.
    std::vector<uintptr_t> dead_;
    int refused_ = 0, own_shrinks_ = 0, own_frees_ = 0, moves_ = 0;

    // Predicts from the header whether a free returns the whole segment. Both conditions are
    // needed: above 8 increments, and outside the first segment. The product is formed in 64 bits
    // so that a large increment cannot wrap. It has to be called before the free, while the header
    // is still mapped.
    bool owns_segment(uintptr_t address) {
        ElementHeader* h = header_of(reinterpret_cast<void*>(address));
        Heap heap = heap_of(h->heap_id);
        uintptr_t first = reinterpret_cast<uintptr_t>(heap.anchor->base);
        bool in_first = address - 8 >= first && address - 8 < first + heap.anchor->size;
        return uint64_t{zar2_class_bytes(h->size_class)} > uint64_t{8} * heap.anchor->increment && !in_first;
    }

    uint32_t random_size(std::mt19937& rng) {
        // 70 of 100 sizes are below 300, 20 lie in 300 to 5099, 8 in 5000 to 39999 and 2 in 40000
        // to 199999. The last two groups supply the elements with segments of their own: with an
        // increment of 4096 this starts at 32760 bytes.
        uint32_t r = rng() % 100;
        if (r < 70)
            return rng() % 300;
        if (r < 90)
            return 300 + rng() % 4800;
        if (r < 98)
            return 5000 + rng() % 35000;
        return 40000 + rng() % 160000;
    }

    void check_invariants() {
        struct Range { uintptr_t lo, hi; const char* what; };
        std::vector<Range> ranges;
        for (auto& [address, b] : live_) {
            ElementHeader* h = header_of(reinterpret_cast<void*>(address));
            ASSERT_EQ(h->marker, kElementMarker);
            ASSERT_EQ(h->heap_id, b.heap);
            ASSERT_EQ(h->requested_size, b.size);
            // Only an upper bound is checked, because an element with its own segment keeps its
            // large class when it shrinks.
            ASSERT_LE(b.size + 8, zar2_class_bytes(h->size_class));
            uintptr_t lo = address - 8;
            ranges.push_back({lo, lo + zar2_class_bytes(h->size_class), "live"});
        }
        for (int id : heaps_) {
            Heap heap = heap_of(id);
            std::vector<SegmentRecord> segs = segments(heap);
            for (int k = 0; k < kHeapClasses; ++k) {
                for (uintptr_t e : free_list(heap, k)) {
                    auto* h = reinterpret_cast<ElementHeader*>(e);
                    ASSERT_EQ(h->marker, 0);
                    ASSERT_EQ(h->size_class, k);
                    uintptr_t hi = e + zar2_class_bytes(k);
                    bool inside = std::any_of(segs.begin(), segs.end(), [&](const SegmentRecord& s) {
                        // The upper bound is next_free and not the segment's end: a free element
                        // must lie in the part already carved, or carving would hand out the same
                        // bytes again.
                        return e >= reinterpret_cast<uintptr_t>(s.base) && hi <= reinterpret_cast<uintptr_t>(s.next_free);
                    });
                    ASSERT_TRUE(inside) << "free element of class " << k << " outside the segments of heap " << id;
                    ranges.push_back({e, hi, "free"});
                }
            }
        }
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.lo < b.lo; });
        // After sorting by start address, comparing neighbours is enough to rule out any overlap.
        // Equality is allowed, since adjacent elements touch.
        for (size_t i = 1; i < ranges.size(); ++i)
            ASSERT_LE(ranges[i - 1].hi, ranges[i].lo)
                << ranges[i - 1].what << " element overlaps a " << ranges[i].what << " element";
        ASSERT_EQ(zar2_storage_area().segment_bytes, all_segment_bytes());
    }

    void run(uint32_t seed, int steps) {
        std::mt19937 rng(seed);
        int32_t small_increment = create_heap(4096, 0);      // own segments above 32 KB
        // Rounding gives a first segment of 102400 bytes and an increment of 20480, so here the
        // limit for own segments is 163840.
        int32_t mid_increment = create_heap(100000, 20000);
        heaps_ = {kHeapThread, kHeapLibrary, kHeapUser, small_increment, mid_increment};
        for (int step = 0; step < steps; ++step) {
            // Of 100 steps, 45 are gets, 30 frees, 20 resizes and 5 calls on dead addresses. With
            // nothing live, every step is a get.
            uint32_t op = rng() % 100;
            if (op < 45 || live_.empty()) {
                int heap = heaps_[rng() % heaps_.size()];
                uint32_t n = random_size(rng);
                void* p = nullptr;
                ConditionToken fc;
                _ZAR2GTST(heap, static_cast<int32_t>(n), &p, 0, &fc);
                ASSERT_EQ(name(fc), "OK") << "step " << step;
                uint8_t s = static_cast<uint8_t>(rng());
                fill(static_cast<uint8_t*>(p), n, s);
                ASSERT_TRUE(live_.emplace(reinterpret_cast<uintptr_t>(p), Block{heap, n, s}).second)
                    << "address handed out twice";
            } else if (op < 95) {
                auto it = std::next(live_.begin(), rng() % live_.size());
                uintptr_t address = it->first;
                Block b = it->second;
                ASSERT_TRUE(intact(reinterpret_cast<uint8_t*>(address), b.size, b.seed)) << "step " << step;
                void* p = reinterpret_cast<void*>(address);
                ConditionToken fc;
                // Asked before the call, because the free may unmap the header that the answer is
                // read from.
                bool own = owns_segment(address);
                if (op < 75) {
                    own_frees_ += own;
                    ZARFRST(&p, &fc);
                    ASSERT_EQ(name(fc), "OK") << "step " << step;
                    live_.erase(it);
                    dead_.push_back(address);
                } else {
                    // At least 1, since a resize to 0 is refused.
                    int32_t n = static_cast<int32_t>(1 + random_size(rng));
                    int old_class = header_of(p)->size_class;
                    own_shrinks_ += own && zar2_size_class(n) < old_class;
                    ZARCZST(&p, &n, &fc);
                    ASSERT_EQ(name(fc), "OK") << "step " << step;
                    moves_ += reinterpret_cast<uintptr_t>(p) != address;
                    // Only the shorter of the old and new lengths is guaranteed to carry the old
                    // contents.
                    uint32_t kept = std::min<uint32_t>(b.size, n);
                    ASSERT_TRUE(intact(static_cast<uint8_t*>(p), kept, b.seed)) << "step " << step;
                    // The old entry has to go first: a resize in place returns the same address,
                    // and emplace would refuse it as a duplicate.
                    live_.erase(it);
                    if (reinterpret_cast<uintptr_t>(p) != address)
                        dead_.push_back(address);
                    uint8_t s = static_cast<uint8_t>(rng());
                    fill(static_cast<uint8_t*>(p), n, s);
                    ASSERT_TRUE(live_.emplace(reinterpret_cast<uintptr_t>(p), Block{b.heap, static_cast<uint32_t>(n), s}).second);
                }
            } else if (!dead_.empty()) {
                // A dead address (freed, or left by a moving resize) that is not live again.
                uintptr_t address = dead_[rng() % dead_.size()];
                // A later get may have handed the address out again, and then a free would rightly
                // succeed.
                if (live_.count(address))
                    continue;
                // Its element may have been taken again for a segment record: live, though not
                // in the model (the data patterns never hold the marker).
                if (velmar::query_memory(reinterpret_cast<void*>(address - 8), nullptr, nullptr) == 0 &&
                    header_of(reinterpret_cast<void*>(address))->marker == kElementMarker)
                    continue;
                uint64_t before = digest();
                void* p = reinterpret_cast<void*>(address);
                ConditionToken fc;
                if (op < 98) {
                    ZARFRST(&p, &fc);
                } else {
                    int32_t n = static_cast<int32_t>(1 + random_size(rng));
                    ZARCZST(&p, &n, &fc);
                }
                ASSERT_EQ(name(fc), "ZAR0810S") << "step " << step;
                ++refused_;
                // The digest includes the get and free counters, so a refused call may not even be
                // counted.
                ASSERT_EQ(digest(), before) << "a refused call changed the heaps, step " << step;
            }
            if (step % 500 == 0) {
                check_invariants();
                // A fatal assertion leaves only check_invariants, so the failure has to be asked
                // for here to stop the run.
                if (HasFatalFailure())
                    return;
            }
        }
        check_invariants();
        for (auto& [address, b] : live_) {
            ASSERT_TRUE(intact(reinterpret_cast<uint8_t*>(address), b.size, b.seed));
            // The map entry stays until clear, because erasing it here would invalidate the loop's
            // iterator.
            free(reinterpret_cast<void*>(address));
        }
        live_.clear();
        check_invariants();
        uint32_t bytes = zar2_storage_area().segment_bytes;
        uint32_t small_bytes = segment_total(heap_of(small_increment));
        uint32_t mid_bytes = segment_total(heap_of(mid_increment));
        discard_heap(small_increment);
        discard_heap(mid_increment);
        EXPECT_EQ(zar2_storage_area().segment_bytes, bytes - small_bytes - mid_bytes);
        // The run reached the cases it is meant for.
        EXPECT_GT(refused_, 100);
        EXPECT_GT(own_shrinks_, 5);
        EXPECT_GT(own_frees_, 5);
        EXPECT_GT(moves_, 100);
    }
};

TEST_F(StorageModel, Seed1) { run(1, 12000); }
TEST_F(StorageModel, Seed2) { run(20260101, 12000); }
TEST_F(StorageModel, Seed3) { run(977, 12000); }

}  // namespace
}  // namespace storage_test
