// Shared set-up of the storage tests: a thread control block of the test's own with the user,
// library and thread heaps, a signal sink that records signalled tokens, and images of the
// whole storage state for "nothing changed" checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "core/storage/storage.h"

namespace storage_test {

// "ZAR0810S" for a token, "OK" for success.
inline std::string name(const ConditionToken& t) {
    if (t.is_success())
        return "OK";
    char text[16];
    std::snprintf(text, sizeof text, "%.3s%04d%c", t.facility, t.value2, t.severity() <= 4 ? kSeverityLetters[t.severity()] : '?');
    return text;
}
inline std::string name(int ctval_index) { return name(zar2_ctval(ctval_index)); }

inline std::vector<ConditionToken>& signalled() {
    static std::vector<ConditionToken> tokens;
    return tokens;
}
inline void record_signal(const ConditionToken& token) { signalled().push_back(token); }

inline ElementHeader* header_of(void* p) { return static_cast<ElementHeader*>(p) - 1; }

// The class of n bytes computed the slow way, as an oracle for the table-driven one.
inline int oracle_class(uint64_t n) {
    uint64_t gross = (n / 8) * 8 + 16;
    int k = 0;
    while ((uint64_t{1} << (k + 4)) < gross)
        ++k;
    return k;
}

inline uint32_t oracle_round(uint32_t x) { return x - x % 4096 + 4096; }

// The free list of class k of a heap, as header addresses.
inline std::vector<uintptr_t> free_list(const Heap& heap, int k) {
    std::vector<uintptr_t> out;
    for (auto* e = static_cast<ElementHeader*>(heap.free_lists[k]); e && out.size() < 2000000;
         e = reinterpret_cast<ElementHeader*>(static_cast<uintptr_t>(e->requested_size)))
        out.push_back(reinterpret_cast<uintptr_t>(e));
    return out;
}

inline std::vector<SegmentRecord> segments(const Heap& heap) {
    std::vector<SegmentRecord> out;
    for (SegmentRecord* s = heap.anchor; s && s->base; s = s->next)
        out.push_back(*s);
    return out;
}

inline uint32_t segment_total(const Heap& heap) {
    uint32_t total = 0;
    for (const SegmentRecord& s : segments(heap))
        total += s.size;
    return total;
}

inline Heap heap_of(int id) {
    Heap h{};
    EXPECT_TRUE(zar2_heap_find(id, &h)) << id;
    return h;
}

// Everything the storage services keep: each heap's segment records and free lists, and the
// counters.
struct StorageImage {
    std::map<int, std::vector<std::string>> heaps;
    std::string area;
    uint32_t peak = 0;
    bool operator==(const StorageImage& o) const {
        return heaps == o.heaps && area == o.area && peak == o.peak;
    }
};

inline StorageImage snapshot() {
    StorageImage image;
    for (int id = kHeapThread; id <= kHeapLastId; ++id) {
        Heap h;
        if (!zar2_heap_find(id, &h) || !zar2_heap_in_use(h))
            continue;
        std::vector<std::string>& lines = image.heaps[id];
        for (const SegmentRecord& s : segments(h))
            lines.emplace_back(reinterpret_cast<const char*>(&s), sizeof s);
        for (int k = 0; k < kHeapClasses; ++k) {
            std::string list = "list" + std::to_string(k) + ":";
            for (uintptr_t e : free_list(h, k))
                list += std::to_string(e) + ",";
            lines.push_back(list);
        }
    }
    image.area.assign(reinterpret_cast<const char*>(&zar2_storage_area()), sizeof(StorageArea));
    image.peak = VOKDATA.heap_peak;
    return image;
}

// Bytes in segments of every heap in use, for the counter check.
inline uint32_t all_segment_bytes() {
    uint32_t total = 0;
    for (int id = kHeapThread; id <= kHeapLastId; ++id) {
        Heap h;
        if (zar2_heap_find(id, &h) && zar2_heap_in_use(h))
            total += segment_total(h);
    }
    return total;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&tcb_, 0, sizeof tcb_);
        zar2_bind_current_tcb(&tcb_);
        zar2_heap_setup(&tcb_, 0);
        zar2_heap_setup(&tcb_, -1);
        old_sink_ = redirect_signals(record_signal);
        signalled().clear();
    }
    void TearDown() override {
        zar2_thread_heap_release(&tcb_);
        zar2_bind_current_tcb(nullptr);
        redirect_signals(old_sink_);
    }

    // A heap made by ZARCRHP; the test discards it.
    int32_t create_heap(int32_t initial, int32_t increment) {
        int32_t id = -99;
        ConditionToken fc;
        ZARCRHP(&id, &initial, &increment, nullptr, &fc);
        EXPECT_EQ(name(fc), "OK");
        return id;
    }
    void discard_heap(int32_t id) {
        ConditionToken fc;
        ZARDSHP(&id, &fc);
        EXPECT_EQ(name(fc), "OK") << "heap " << id;
    }
    void* get(int32_t heap, int32_t size) {
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(heap, size, &p, 0, &fc);
        EXPECT_EQ(name(fc), "OK") << "heap " << heap << " size " << size;
        return p;
    }
    void free(void* p) {
        ConditionToken fc;
        ZARFRST(&p, &fc);
        EXPECT_EQ(name(fc), "OK");
    }

    ThreadControlBlock tcb_;
    SignalSink old_sink_ = nullptr;
};

}  // namespace storage_test
