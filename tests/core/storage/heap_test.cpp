// Heaps: size classes, heap ids, creating and discarding heaps, getting, freeing and resizing
// elements, the mended resize faults, thread heaps and set-up failure.
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "storage_fixture.h"
#include "velmar/memory.h"

namespace storage_test {
namespace {

// ---- Size classes ---------------------------------------------------------------------------

TEST(StorageSizeClass, EdgeSizes) {
    // A class k element spans 16 << k bytes with its 8-byte header, and the request must leave n +
    // 8 strictly below that. So 7 gives 15 and fits class 0, while 8 gives exactly 16 and moves to
    // class 1. At the top, 2147483639 + 8 is one below 2^31 and stays in class 27; one byte more
    // lands in class 28.
    struct Case { uint32_t n; int k; } cases[] = {
        {0, 0},  {7, 0},  {8, 1},    {23, 1},   {24, 2},   {4079, 8},
        {4080, 8}, {4087, 8}, {4088, 9}, {8183, 9}, {8184, 10},
        {2147483632u, 27}, {2147483639u, 27}, {2147483640u, 28}, {2147483647u, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zar2_size_class(c.n), c.k) << c.n;
}

TEST(StorageSizeClass, TableAgreesWithTheSlowFormula) {
    // Every small size is compared exhaustively, which covers each class edge up to 65536 - 8 =
    // 65528.
    for (uint32_t n = 0; n < 70000; ++n)
        ASSERT_EQ(zar2_size_class(n), oracle_class(n)) << n;
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        // A fixed linear congruential sequence: the unsigned product wraps by definition, so each
        // run tests the same sizes. The mask on the next line keeps them within the non-negative
        // int32_t range that the services accept.
        x = x * 1103515245u + 12345u;
        uint32_t n = x & 0x7FFFFFFF;
        ASSERT_EQ(zar2_size_class(n), oracle_class(n)) << n;
    }
    // Class edges sit 8 below a power of two, so a window of 9 to either side crosses each one.
    // For b = 12 it runs from 4087, the last size of class 8, through 4088, the first of class 9.
    for (int b = 3; b < 31; ++b)
        for (int64_t d = -9; d <= 9; ++d) {
            int64_t n = (int64_t{1} << b) + d;
            // Only b = 3 with d = -9 gets here, giving -1, which the cast to uint32_t would turn
            // into a huge size.
            if (n < 0)
                continue;
            ASSERT_EQ(zar2_size_class(static_cast<uint32_t>(n)), oracle_class(n)) << n;
        }
}

using StorageHeap = StorageTest;

TEST_F(StorageHeap, ClassAbove27IsZAR0813) {
    StorageImage before = snapshot();
    // A non-null start value makes the later null check prove that the failing get itself cleared
    // the pointer.
    void* p = reinterpret_cast<void*>(1);
    ConditionToken fc;
    // 2147483640 is the smallest size of class 28. The refusal comes before any segment is taken,
    // which the unchanged snapshot at the end confirms.
    _ZAR2GTST(0, 2147483640, &p, 0, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR0813));
    EXPECT_EQ(p, nullptr);
    int32_t heap = 0, size = INT32_MAX;
    ZARGTST(&heap, &size, &p, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR0813));
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(StorageHeap, SmallRequestsTakeAPageCutIntoTheirClass) {
    Heap h = heap_of(kHeapThread);
    uint8_t* base = h.anchor->base;
    auto* a = static_cast<uint8_t*>(get(kHeapThread, 0));
    auto* b = static_cast<uint8_t*>(get(kHeapThread, 7));
    // The caller's address is 8 past the element's start, because the header comes first.
    EXPECT_EQ(a, base + 8);
    EXPECT_EQ(b, a + 16);                         // class 0: 16-byte elements
    EXPECT_EQ(header_of(a)->size_class, 0);
    EXPECT_EQ(header_of(b)->requested_size, 7u);
    EXPECT_EQ(h.anchor->next_free, base + 4096);  // one page taken
    // The page yields 4096 / 16 = 256 elements. Two are handed out and the other 254 wait on free
    // list 0.
    EXPECT_EQ(free_list(h, 0).size(), 4096u / 16 - 2);
    // With 8 bytes of header, 8 bytes of data fill 16 exactly, which the strict limit of class 0
    // excludes. Free list 1 is still empty, so a second page is cut up although 254 smaller
    // elements are free.
    auto* c = static_cast<uint8_t*>(get(kHeapThread, 8));
    EXPECT_EQ(header_of(c)->size_class, 1);       // 32-byte elements, from the next page
    EXPECT_EQ(c, base + 4096 + 8);
    EXPECT_EQ(free_list(h, 1).size(), 4096u / 32 - 1);
    EXPECT_EQ(header_of(c)->marker, kElementMarker);
    EXPECT_EQ(header_of(c)->heap_id, kHeapThread);
}

TEST_F(StorageHeap, Request4079SplitsA9ButRequest4080TakesTheLargePath) {
    // Both sizes belong to class 8, so the class alone does not decide the path. The heap is
    // brought to the same state each time, and only the source of the element differs.
    for (int32_t n : {4079, 4080}) {
        int32_t id = create_heap(8192, 8192);     // first segment 12288, increment 12288
        Heap h = heap_of(id);
        uint8_t* base = h.anchor->base;
        EXPECT_EQ(h.anchor->size, 12288u);
        // The 8192-byte element takes the first two pages of the segment and leaves exactly 4096
        // bytes unused behind it. That is just enough for the carving case and would go unnoticed
        // in the splitting case.
        void* big = get(id, 8000);                 // class 9 from the segment's start
        EXPECT_EQ(big, base + 8);
        free(big);
        ASSERT_EQ(free_list(h, 9).size(), 1u);
        auto* p = static_cast<uint8_t*>(get(id, n));
        EXPECT_EQ(header_of(p)->size_class, 8);
        if (n == 4079) {
            EXPECT_EQ(p, base + 8) << "the free 8192-byte element is split";
            EXPECT_TRUE(free_list(h, 9).empty());
            EXPECT_EQ(free_list(h, 8), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(base + 4096)});
        } else {
            EXPECT_EQ(p, base + 8192 + 8) << "carved at the segment's next free address";
            EXPECT_EQ(free_list(h, 9).size(), 1u);
            EXPECT_TRUE(free_list(h, 8).empty());
        }
        // Splitting reuses bytes that were carved before, so next_free stays at 8192. Carving
        // takes the last 4096 bytes and moves it to the segment's end at 12288.
        EXPECT_EQ(h.anchor->next_free, base + (n == 4079 ? 8192 : 12288));
        discard_heap(id);
    }
}

TEST_F(StorageHeap, SplittingAClass9Element) {
    Heap h = heap_of(kHeapThread);
    uint8_t* base = h.anchor->base;
    void* big = get(kHeapThread, 8000);   // the thread heap's whole first segment
    // The element is as large as the segment, so nothing is left to carve. The next get must
    // either split the freed element or add a segment.
    EXPECT_EQ(h.anchor->next_free, h.anchor->end);
    free(big);
    // The element is halved until 16 bytes remain: the halves put aside are 4096, 2048 and so on
    // down to 16 bytes. Together with the 16 bytes handed out they add up to 8192 again. Each
    // piece of class m starts at offset 16 << m, equal to its own size.
    auto* p = static_cast<uint8_t*>(get(kHeapThread, 0));
    EXPECT_EQ(p, base + 8);
    EXPECT_EQ(header_of(p)->size_class, 0);
    EXPECT_TRUE(free_list(h, 9).empty());
    // Pieces of classes 0..8 behind it, in ascending address order, one per class.
    for (int m = 0; m <= 8; ++m)
        EXPECT_EQ(free_list(h, m), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(base + (16u << m))})
            << "class " << m;
    EXPECT_EQ(h.anchor->next, nullptr) << "no segment added";
}

// ---- Heap ids -------------------------------------------------------------------------------

TEST_F(StorageHeap, HeapIdsOfTheGetServices) {
    int32_t created = create_heap(4096, 4096);
    // The two services differ only for the negative ids: _ZAR2GTST reaches the thread heap (-2)
    // and the library heap (-1), while ZARGTST refuses both. From 64 upwards and from -3 downwards
    // both refuse.
    struct Case { int32_t id; const char* gtst; const char* zargtst; } cases[] = {
        {-2, "OK", "ZAR0803S"}, {-1, "OK", "ZAR0803S"}, {0, "OK", "OK"}, {created, "OK", "OK"},
        {64, "ZAR0803S", "ZAR0803S"}, {65, "ZAR0803S", "ZAR0803S"}, {-3, "ZAR0803S", "ZAR0803S"},
        {INT32_MIN, "ZAR0803S", "ZAR0803S"}, {INT32_MAX, "ZAR0803S", "ZAR0803S"},
    };
    for (const Case& c : cases) {
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(c.id, 40, &p, 0, &fc);
        EXPECT_EQ(name(fc), c.gtst) << "_ZAR2GTST heap " << c.id;
        // The header must carry the id that was asked for. The element is freed at once, so the
        // second service starts from a heap without leftovers of the first.
        if (p) {
            EXPECT_EQ(header_of(p)->heap_id, c.id);
            free(p);
        }
        int32_t id = c.id, size = 40;
        p = nullptr;
        ZARGTST(&id, &size, &p, &fc);
        EXPECT_EQ(name(fc), c.zargtst) << "ZARGTST heap " << c.id;
        if (p)
            free(p);
    }
    // Every slot 1..63 not in use answers ZAR0803.
    for (int32_t id = 1; id <= 63; ++id) {
        if (id == created)
            continue;
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(id, 1, &p, 0, &fc);
        EXPECT_EQ(name(fc), "ZAR0803S") << id;
    }
    // A valid id goes back to being refused once its heap is discarded; the slot keeps no trace
    // that a get would accept.
    discard_heap(created);
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(created, 1, &p, 0, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S") << "discarded heap";
}

TEST_F(StorageHeap, BadArgumentsOfTheGetServices) {
    StorageImage before = snapshot();
    ConditionToken fc;
    // As above, the start value is non-null so that clearing by the refused get can be seen.
    void* p = reinterpret_cast<void*>(1);
    _ZAR2GTST(0, -1, &p, 0, &fc);
    EXPECT_EQ(name(fc), "ZAR0808S");
    EXPECT_EQ(p, nullptr);
    _ZAR2GTST(0, 10, nullptr, 0, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    int32_t id = 0, size = 10;
    // Each argument is omitted in turn with the others valid, so the token names the missing one:
    // the id, then the size, then the result address.
    ZARGTST(nullptr, &size, &p, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S");
    ZARGTST(&id, nullptr, &p, &fc);
    EXPECT_EQ(name(fc), "ZAR0808S");
    ZARGTST(&id, &size, nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    size = INT32_MIN;
    ZARGTST(&id, &size, &p, &fc);
    EXPECT_EQ(name(fc), "ZAR0808S");
    // The snapshot is compared here, before the calls below, and covers all refusals that were
    // answered through a feedback code.
    EXPECT_TRUE(snapshot() == before);
    // Without a feedback code the token is signalled.
    _ZAR2GTST(70, 10, &p, 0, nullptr);
    // The assertion is fatal because the next line indexes the list.
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(name(signalled()[0]), "ZAR0803S");
    // A thread unknown to the run time has no heap -2.
    zar2_bind_current_tcb(nullptr);
    // Heap -2 is found through the control block bound to the current thread. With none bound, the
    // call ends in an ordinary refusal and not in a null access.
    _ZAR2GTST(-2, 10, &p, 0, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S");
    // The fixture's block is bound again, since every later use of heap -2 on this thread depends
    // on it.
    zar2_bind_current_tcb(&tcb_);
}

TEST_F(StorageHeap, SuccessWithoutFeedbackSignalsNothing) {
    void* p = nullptr;
    // Omitting the feedback code matters only for failures: a successful get and free must leave
    // the list of signalled tokens empty.
    _ZAR2GTST(0, 100, &p, 0, nullptr);
    ASSERT_NE(p, nullptr);
    ZARFRST(&p, nullptr);
    EXPECT_TRUE(signalled().empty());
}

// ---- Creating and discarding heaps ----------------------------------------------------------

TEST_F(StorageHeap, CreateRoundsBothSizes) {
    // Sizes go up to the next multiple of 4096 that is strictly larger, so 4095 becomes 4096 but
    // 4096 becomes 8192, and an increment of 0 becomes 4096. For INT32_MAX the result is 2^31,
    // which fits only an unsigned field.
    struct Case { int32_t initial, increment; uint32_t first, grow; } cases[] = {
        {8192, 8192, 12288, 12288}, {1, 0, 4096, 4096}, {4095, 4096, 4096, 8192},
        {4097, 1, 8192, 4096},      {INT32_MAX, 0, 0x80000000u, 4096},
    };
    for (const Case& c : cases) {
        int32_t id = -99, initial = c.initial, increment = c.increment, options = 0;
        ConditionToken fc;
        ZARCRHP(&id, &initial, &increment, &options, &fc);
        if (c.initial == INT32_MAX && name(fc) == "ZAR0813S")
            continue;   // 2 GiB may not be available in a 32-bit process; the rounding is the point
        ASSERT_EQ(name(fc), "OK") << c.initial;
        Heap h = heap_of(id);
        EXPECT_EQ(h.anchor->size, c.first) << c.initial;
        EXPECT_EQ(h.anchor->increment, c.grow) << c.increment;
        // The addresses are subtracted as unsigned integers, because in a 32-bit process a
        // distance of 2^31 does not fit a pointer difference.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h.anchor->end) - reinterpret_cast<uintptr_t>(h.anchor->base), c.first);
        discard_heap(id);
    }
}

TEST_F(StorageHeap, CreateWithOmittedSizesUsesTheHeapOption) {
    EXPECT_EQ(zar2_heap_option().initial_size, 2097152u);   // the option's defaults
    EXPECT_EQ(zar2_heap_option().increment, 524288u);
    int32_t id = -99;
    ConditionToken fc;
    // Null sizes are not zero sizes: they select the heap option. Its values pass through the same
    // rounding, so 2097152 becomes 2101248 and 524288 becomes 528384.
    ZARCRHP(&id, nullptr, nullptr, nullptr, &fc);
    ASSERT_EQ(name(fc), "OK");
    Heap h = heap_of(id);
    EXPECT_EQ(h.anchor->size, oracle_round(zar2_heap_option_initial_size()));
    EXPECT_EQ(h.anchor->increment, oracle_round(zar2_heap_option_increment()));
    discard_heap(id);
    int32_t initial = 8192;
    // Each size falls back by itself. Here only the increment is omitted, and the given 8192 still
    // becomes 12288.
    ZARCRHP(&id, &initial, nullptr, nullptr, nullptr);   // feedback code omitted too
    EXPECT_TRUE(signalled().empty());
    h = heap_of(id);
    EXPECT_EQ(h.anchor->size, 12288u);
    EXPECT_EQ(h.anchor->increment, oracle_round(zar2_heap_option_increment()));
    discard_heap(id);
}

TEST_F(StorageHeap, UserAndLibraryHeapsTakeTheRoundedOption) {
    uint32_t first = oracle_round(zar2_heap_option_initial_size());
    EXPECT_EQ(first, 2101248u);
    for (int id : {kHeapUser, kHeapLibrary}) {
        Heap h = heap_of(id);
        EXPECT_EQ(h.anchor->size, first) << id;
        EXPECT_EQ(h.anchor->increment, oracle_round(zar2_heap_option_increment())) << id;
    }
    // The thread heap follows neither the option nor the rounding to the next page, which would
    // have made 12288 of 8192. Other tests rely on its first segment holding exactly one class 9
    // element.
    Heap t = heap_of(kHeapThread);
    EXPECT_EQ(t.anchor->size, 8192u);
    EXPECT_EQ(t.anchor->increment, 8192u);
}

TEST_F(StorageHeap, CreateRefusesBadArguments) {
    StorageImage before = snapshot();
    int32_t id = -99, zero = 0, negative = -1, one = 1;
    // An initial size of 0 is refused although leaving it out is allowed. When several arguments
    // are bad, the initial size is reported first, as the row with three bad values shows.
    struct Case { int32_t* id; int32_t* initial; int32_t* increment; int32_t* options; const char* token; } cases[] = {
        {&id, &zero, nullptr, nullptr, "ZAR0804S"},
        {&id, &negative, nullptr, nullptr, "ZAR0804S"},
        {&id, nullptr, &negative, nullptr, "ZAR0805S"},
        {&id, nullptr, nullptr, &one, "ZAR0814S"},
        {&id, &negative, &negative, &one, "ZAR0804S"},
        {nullptr, nullptr, nullptr, nullptr, "ZAR0803S"},
    };
    for (const Case& c : cases) {
        ConditionToken fc;
        ZARCRHP(c.id, c.initial, c.increment, c.options, &fc);
        EXPECT_EQ(name(fc), c.token);
    }
    // A refused create leaves the caller's id alone, in contrast to a refused get, which clears
    // its result address.
    EXPECT_EQ(id, -99);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(StorageHeap, SixtyThreeHeapsThenZAR0809) {
    // The counters are read first and compared as differences, so heaps created earlier in the
    // process do not disturb the test.
    uint32_t created_before = zar2_storage_area().heaps_created;
    uint32_t discarded_before = zar2_storage_area().heaps_discarded;
    std::vector<int32_t> ids;
    for (int i = 0; i < 63; ++i) {
        int32_t id = -99, initial = 1, increment = 0;
        ConditionToken fc;
        ZARCRHP(&id, &initial, &increment, nullptr, &fc);
        ASSERT_EQ(name(fc), "OK") << i;
        // Slots are taken in ascending order starting at 1, so with no user-created heap around,
        // the i-th create returns i + 1.
        EXPECT_EQ(id, i + 1) << "the first free slot";
        ids.push_back(id);
    }
    // With slots 1 to 63 full there is no id left to give. The call must fail without touching id,
    // and the created count stays at 63.
    int32_t id = -99, initial = 1;
    ConditionToken fc;
    ZARCRHP(&id, &initial, nullptr, nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0809S");
    EXPECT_EQ(id, -99);
    EXPECT_EQ(zar2_storage_area().heaps_created, created_before + 63);
    // A discarded slot is the next one taken.
    discard_heap(17);
    ZARCRHP(&id, &initial, nullptr, nullptr, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(id, 17);
    // The list still holds 17, which was filled again, so this loop discards 63 heaps. With the
    // earlier discard of 17 that makes 64.
    for (int32_t i : ids)
        discard_heap(i);
    EXPECT_EQ(zar2_storage_area().heaps_discarded, discarded_before + 64);
}

TEST_F(StorageHeap, DiscardIds) {
    StorageImage before = snapshot();
    // The user heap (0) has a token of its own, because it exists but may not be discarded. The
    // thread heap (-2) gets the same answer as an empty slot or an id out of range.
    struct Case { int32_t id; const char* token; } cases[] = {
        {0, "ZAR0812S"}, {50, "ZAR0803S"}, {1, "ZAR0803S"}, {63, "ZAR0803S"}, {64, "ZAR0803S"},
        {65, "ZAR0803S"}, {-2, "ZAR0803S"}, {-3, "ZAR0803S"}, {INT32_MIN, "ZAR0803S"},
    };
    for (const Case& c : cases) {
        int32_t id = c.id;
        ConditionToken fc;
        ZARDSHP(&id, &fc);
        EXPECT_EQ(name(fc), c.token) << c.id;
    }
    ConditionToken fc;
    ZARDSHP(nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S");
    EXPECT_TRUE(snapshot() == before);
    int32_t user = 0;
    ZARDSHP(&user, nullptr);
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(name(signalled()[0]), "ZAR0812S");
}

TEST_F(StorageHeap, DiscardReturnsEverySegment) {
    uint32_t bytes_before = zar2_storage_area().segment_bytes;
    int32_t id = create_heap(4096, 0);
    // The elements are deliberately never freed, so the discard alone has to return them.
    // Multiplying by 977 spreads the sizes below 70000; the large ones exceed 8 x 4096 bytes and
    // bring segments of their own.
    for (int i = 0; i < 300; ++i)
        get(id, (i * 977) % 70000);
    Heap h = heap_of(id);
    EXPECT_GT(segments(h).size(), 3u);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes_before + segment_total(h));
    // The records are copied by value before the discard, as their base addresses are still needed
    // when the heap's chain is gone.
    std::vector<SegmentRecord> segs = segments(h);
    discard_heap(id);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes_before);
    EXPECT_FALSE(zar2_heap_in_use(h));
    for (int k = 0; k < kHeapClasses; ++k)
        EXPECT_EQ(h.free_lists[k], nullptr);
    // The byte counter only shows what was booked. Querying each former base shows that the memory
    // itself went back to the system.
    for (const SegmentRecord& s : segs)
        EXPECT_EQ(velmar::query_memory(s.base, nullptr, nullptr), velmar::kErrorInvalidAddress);
}

TEST_F(StorageHeap, DiscardTheLibraryHeap) {
    // The heap's size has to be summed while it still exists, to predict how far the counter will
    // fall.
    uint32_t library_bytes = segment_total(heap_of(kHeapLibrary));
    uint32_t bytes_before = zar2_storage_area().segment_bytes;
    int32_t id = -1;
    ConditionToken fc;
    ZARDSHP(&id, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes_before - library_bytes);
    void* p = nullptr;
    _ZAR2GTST(-1, 10, &p, 0, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S");
    // A second discard finds the heap not in use and answers as for an empty slot, so the byte
    // count cannot be lowered twice.
    ZARDSHP(&id, &fc);
    EXPECT_EQ(name(fc), "ZAR0803S");
    zar2_heap_setup(&tcb_, -1);   // created again
    EXPECT_TRUE(zar2_heap_in_use(heap_of(kHeapLibrary)));
}

// ---- Freeing ----------------------------------------------------------------------------

TEST_F(StorageHeap, FreeOfAForeignAddressChangesNothing) {
    int32_t id = create_heap(4096, 0);
    auto* live = static_cast<uint8_t*>(get(id, 200));
    // The data is zeroed so that no leftover bytes look like a header at live + 16 or live + 64.
    std::memset(live, 0, 200);
    void* outside = nullptr;
    ASSERT_EQ(velmar::allocate_memory(&outside, 4096, velmar::kMemRead | velmar::kMemWrite | velmar::kMemCommit), 0u);
    std::memset(outside, 0, 4096);
    // With 8-byte headers, index 2 lies at offset 16, which is where the header for the address
    // outside + 24 is looked for. Its marker is right but the memory belongs to no heap, so the
    // marker alone must not be enough.
    static_cast<ElementHeader*>(outside)[2] = {0, 0, kElementMarker, 0, 0};   // a forged header
    int on_stack[16] = {};
    void* from_c_heap = std::malloc(64);
    StorageImage before = snapshot();
    // The list mixes readable and unmapped memory. For 8 the header would lie at address 0, and 7
    // rounds down to 0, which leaves no room for a header at all. Each must be answered with a
    // token, without a crash from reading the supposed header.
    void* addresses[] = {on_stack + 4, from_c_heap, live + 16, live + 64, static_cast<uint8_t*>(outside) + 24,
                         reinterpret_cast<void*>(8), reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(-8),
                         reinterpret_cast<void*>(uintptr_t{7})};
    for (void* a : addresses) {
        void* p = a;
        ConditionToken fc;
        ZARFRST(&p, &fc);
        EXPECT_EQ(name(fc), "ZAR0810S") << a;
        EXPECT_EQ(p, a) << "the caller's pointer stays";
        p = a;
        int32_t size = 10;
        ZARCZST(&p, &size, &fc);
        EXPECT_EQ(name(fc), "ZAR0810S") << a;
        EXPECT_EQ(p, a);
    }
    void* null_address = nullptr;
    ConditionToken fc;
    ZARFRST(&null_address, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    ZARFRST(nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    // The one snapshot covers both loops of refused calls and the null cases. It is taken after
    // the setup above, whose own get would otherwise show up.
    EXPECT_TRUE(snapshot() == before) << "heaps and counters unchanged";
    ZARFRST(&null_address, nullptr);
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(name(signalled()[0]), "ZAR0810S");
    std::free(from_c_heap);
    velmar::release_memory(outside);
    discard_heap(id);
}

TEST_F(StorageHeap, DoubleFreeIsRefused) {
    for (int32_t heap : {kHeapThread, kHeapLibrary, kHeapUser}) {
        // The sizes take the free along different ways. In the thread heap the limit is 8 x 8192 =
        // 65536 bytes, so the 131072-byte element for 100000 had its own segment and its header is
        // no longer mapped at the second free. In the other two heaps it stays on a free list.
        for (int32_t size : {0, 100, 5000, 100000}) {
            void* p = get(heap, size);
            // q keeps the address for the second free, whatever happens to p.
            void* q = p;
            free(p);
            StorageImage before = snapshot();
            ConditionToken fc;
            ZARFRST(&q, &fc);
            EXPECT_EQ(name(fc), "ZAR0810S") << heap << " " << size;
            EXPECT_TRUE(snapshot() == before) << heap << " " << size;
        }
    }
}

TEST_F(StorageHeap, FreeRoundsTheAddressDown) {
    auto* p = static_cast<uint8_t*>(get(0, 50));
    // The address is rounded down to a multiple of 8, so p + 5 becomes p again. The rounded
    // address is also written back to the caller, unlike in the refused calls, which leave it as
    // it was.
    void* inside = p + 5;
    ConditionToken fc;
    ZARFRST(&inside, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(inside, p);
    EXPECT_EQ(header_of(p)->marker, 0);
}

TEST_F(StorageHeap, CountersOfGetsAndFrees) {
    // A copy, not a reference, so the later counts have something fixed to be compared with.
    StorageArea before = zar2_storage_area();
    void* a = get(0, 10);
    void* b = get(-2, 10);
    free(a);
    void* bad = a;
    ConditionToken fc;
    ZARFRST(&bad, &fc);   // refused: not counted
    free(b);
    EXPECT_EQ(zar2_storage_area().gets, before.gets + 2);
    EXPECT_EQ(zar2_storage_area().frees, before.frees + 2);
    EXPECT_GE(VOKDATA.heap_peak, zar2_storage_area().segment_bytes);
    // The running byte count must equal the sum over all segments of all heaps, which is computed
    // independently.
    EXPECT_EQ(zar2_storage_area().segment_bytes, all_segment_bytes());
}

TEST_F(StorageHeap, AnElementAbove8IncrementsOwnsItsSegment) {
    int32_t id = create_heap(4096, 0);   // first segment 8192, increment 4096: limit 32768
    Heap h = heap_of(id);
    uint32_t bytes = zar2_storage_area().segment_bytes;
    // 32768 bytes (class 11) is not above the limit: its segment stays after the free.
    void* shared = get(id, 20000);
    uint32_t with_shared = zar2_storage_area().segment_bytes;
    EXPECT_EQ(with_shared, bytes + 32768);
    free(shared);
    EXPECT_EQ(zar2_storage_area().segment_bytes, with_shared);
    EXPECT_EQ(free_list(h, 11).size(), 1u);
    // 131072 bytes (class 13) gets a segment of its own, which goes back on free.
    void* own = get(id, 100000);
    EXPECT_EQ(zar2_storage_area().segment_bytes, with_shared + 131072);
    SegmentRecord* last = zar2_heap_last_segment(h);
    EXPECT_EQ(last->base + 8, own);
    EXPECT_EQ(last->size, 131072u);
    // The base is saved because the record behind last must not be read once the free has returned
    // the segment.
    uint8_t* segment_base = last->base;
    free(own);
    EXPECT_EQ(zar2_storage_area().segment_bytes, with_shared);
    EXPECT_EQ(velmar::query_memory(segment_base, nullptr, nullptr), velmar::kErrorInvalidAddress);
    EXPECT_NE(zar2_heap_last_segment(h)->base, segment_base);
    EXPECT_TRUE(free_list(h, 13).empty());
    discard_heap(id);
}

TEST_F(StorageHeap, ALargeElementInsideTheFirstSegmentStaysThere) {
    int32_t id = create_heap(1 << 20, 0);   // first segment just above 1 MB, increment 4096
    Heap h = heap_of(id);
    // 200000 + 8 bytes need 262144, far above the limit of 32768. Size is thus not the only
    // condition: an element carved from the first segment goes onto a free list, since freeing its
    // segment would take the heap's anchor memory with it.
    void* p = get(id, 200000);               // class 14, carved from the first segment
    EXPECT_EQ(p, h.anchor->base + 8);
    uint32_t bytes = zar2_storage_area().segment_bytes;
    free(p);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes);
    EXPECT_EQ(free_list(h, 14).size(), 1u);
    EXPECT_EQ(get(id, 200000), p) << "taken again from the free list";
    discard_heap(id);
}

// ---- Resizing ----------------------------------------------------------------------------

TEST_F(StorageHeap, ResizeToALargerClassMovesAndKeepsTheContents) {
    auto* p = static_cast<uint8_t*>(get(0, 100));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<uint8_t>(i * 7);
    // Read after the first get, so the differences below belong to the resize alone.
    StorageArea before = zar2_storage_area();
    void* q = p;
    int32_t size = 3000;
    ConditionToken fc;
    // 100 bytes lie in class 3 (128 bytes) and 3000 in class 8 (4096 bytes). A larger class cannot
    // be reached in place, so the contents are copied to a new element and the old one is freed.
    // This is why the resize counts as one get and one free.
    ZARCZST(&q, &size, &fc);
    ASSERT_EQ(name(fc), "OK");
    ASSERT_NE(q, p);
    auto* n = static_cast<uint8_t*>(q);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(n[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(header_of(q)->requested_size, 3000u);
    EXPECT_EQ(header_of(q)->size_class, zar2_size_class(3000));
    // The old header can still be read, because a class 3 element goes onto a free list and its
    // segment stays.
    EXPECT_EQ(header_of(p)->marker, 0) << "the old element is free";
    EXPECT_EQ(zar2_storage_area().gets, before.gets + 1);
    EXPECT_EQ(zar2_storage_area().frees, before.frees + 1);
    free(q);
}

TEST_F(StorageHeap, ResizeToASmallerClassSplitsInPlace) {
    Heap h = heap_of(kHeapThread);
    auto* p = static_cast<uint8_t*>(get(kHeapThread, 1000));   // class 6, 1024 bytes
    // The lists may already hold elements from the page cut for this get, so the lengths are
    // recorded and compared, not assumed to be zero.
    std::vector<std::vector<uintptr_t>> lists_before;
    for (int k = 0; k < kHeapClasses; ++k)
        lists_before.push_back(free_list(h, k));
    void* q = p;
    int32_t size = 24;   // class 2
    ConditionToken fc;
    ZARCZST(&q, &size, &fc);
    ASSERT_EQ(name(fc), "OK");
    EXPECT_EQ(q, p);
    EXPECT_EQ(header_of(p)->size_class, 2);
    EXPECT_EQ(header_of(p)->requested_size, 24u);
    uintptr_t hdr = reinterpret_cast<uintptr_t>(header_of(p));
    // The 1024 bytes are halved down to 64: pieces of 64, 128, 256 and 512 bytes go onto lists 2
    // to 5, each at an offset equal to its size. With the 64 bytes kept they make up 1024. New
    // pieces are put at the front of their list.
    for (int m = 2; m < 6; ++m) {
        std::vector<uintptr_t> list = free_list(h, m);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), hdr + (16u << m)) << m;
        EXPECT_EQ(list.size(), lists_before[m].size() + 1) << m;
    }
    free(q);
}

TEST_F(StorageHeap, ResizeWithinTheClassChangesOnlyTheSize) {
    auto* p = static_cast<uint8_t*>(get(-1, 100));   // class 3 (128 bytes)
    StorageImage before = snapshot();
    void* q = p;
    // 111 + 8 = 119 is still below 128, so class 3 fits. Only requested_size changes, and neither
    // a free list nor a counter may move.
    int32_t size = 111;
    ConditionToken fc;
    ZARCZST(&q, &size, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(q, p);
    EXPECT_EQ(header_of(p)->requested_size, 111u);
    EXPECT_EQ(header_of(p)->size_class, 3);
    EXPECT_TRUE(snapshot() == before);
    free(q);
}

TEST_F(StorageHeap, ResizeRefusesBadSizes) {
    void* p = get(0, 10);
    StorageImage before = snapshot();
    // A size of 0 is refused here although a get accepts it.
    for (int32_t size : {0, -1, INT32_MIN}) {
        void* q = p;
        ConditionToken fc;
        ZARCZST(&q, &size, &fc);
        EXPECT_EQ(name(fc), "ZAR0808S") << size;
        EXPECT_EQ(q, p);
    }
    void* q = p;
    ConditionToken fc;
    ZARCZST(&q, nullptr, &fc);
    EXPECT_EQ(name(fc), "ZAR0808S");
    int32_t size = 10;
    ZARCZST(nullptr, &size, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    // This positive size passes the range check and fails only because it needs class 28. The old
    // element must survive such a failure, which the free at the end also depends on.
    size = 2147483640;
    ZARCZST(&q, &size, &fc);
    EXPECT_EQ(name(fc), "ZAR0813S");
    EXPECT_EQ(q, p);
    EXPECT_TRUE(snapshot() == before);
    free(p);
}

// Fault F4 mended: the marker is tested, so a freed block is not split onto the free lists.
TEST_F(StorageHeap, ResizeOfAFreedBlockIsRefused) {
    struct Case { int32_t heap, size; } cases[] = {
        {kHeapThread, 1000}, {kHeapLibrary, 1000}, {kHeapUser, 1000},
        {kHeapUser, 3000000},   // class 18: alone on its free list, so its link word is 0
    };
    for (const Case& c : cases) {
        // The new sizes cover both directions. From 1000 bytes, 10 and 50 would split the element
        // and 5000 would move it; 7000000 would move even the class 18 element. None of these ways
        // may be entered.
        for (int32_t new_size : {10, 5000, 50, 7000000}) {
            auto* p = static_cast<uint8_t*>(get(c.heap, c.size));
            free(p);
            if (c.size == 3000000) {   // then only the marker tells it from a live element
                ASSERT_EQ(header_of(p)->requested_size, 0u);
            }
            StorageImage before = snapshot();
            void* q = p;
            int32_t size = new_size;
            ConditionToken fc;
            ZARCZST(&q, &size, &fc);
            EXPECT_EQ(name(fc), "ZAR0810S") << c.heap << " " << c.size << " to " << new_size;
            EXPECT_EQ(q, p);
            EXPECT_TRUE(snapshot() == before) << c.heap << " " << c.size << " to " << new_size;
        }
    }
}

// Fault F5 mended: an element that owns its segment is not split when it shrinks.
TEST_F(StorageHeap, ShrinkingAnOwnSegmentElementLeavesNoPiecesBehind) {
    int32_t id = create_heap(4096, 0);
    Heap h = heap_of(id);
    auto* p = static_cast<uint8_t*>(get(id, 100000));   // class 13 in a segment of its own
    SegmentRecord* own = zar2_heap_last_segment(h);
    ASSERT_EQ(own->base + 8, p);
    // The bounds are taken now, so that nothing has to be read through own after the free has
    // returned the segment.
    uintptr_t lo = reinterpret_cast<uintptr_t>(own->base), hi = lo + own->size;
    std::memset(p, 0x5A, 100000);
    StorageImage before = snapshot();
    void* q = p;
    int32_t size = 100;
    ConditionToken fc;
    ZARCZST(&q, &size, &fc);
    ASSERT_EQ(name(fc), "OK");
    EXPECT_EQ(q, p);
    EXPECT_EQ(header_of(p)->requested_size, 100u);
    // Only requested_size shrinks. If the tail were split off, its pieces would stand on free
    // lists inside a segment that the later free returns, and a later get would hand out unmapped
    // memory.
    EXPECT_EQ(header_of(p)->size_class, 13) << "the class stays";
    EXPECT_EQ(p[99], 0x5A);
    EXPECT_TRUE(snapshot() == before) << "no free list gained a piece";
    uint32_t bytes = zar2_storage_area().segment_bytes;
    free(q);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes - 131072);
    // No entry of any list may point into the returned range.
    for (int k = 0; k < kHeapClasses; ++k)
        for (uintptr_t e : free_list(h, k))
            EXPECT_FALSE(e >= lo && e < hi) << "free element in the returned segment, class " << k;
    // The heap goes on working.
    for (int i = 0; i < 100; ++i)
        get(id, i * 37);
    discard_heap(id);
}

// ---- Thread heaps -----------------------------------------------------------------------

// Another thread's heap (-2) element: a free or resize by this thread is refused, so nothing of
// that heap lands on this thread's lists; the owner frees it, or its heap goes at its end.
TEST_F(StorageHeap, AnotherThreadsElementIsRefused) {
    ThreadControlBlock other;
    // The block is cleared so that its heap counts as not set up and zar2_heap_setup really builds
    // one.
    std::memset(&other, 0, sizeof other);
    void* p = nullptr;
    std::thread t([&] {
        zar2_bind_current_tcb(&other);
        // The set-up call names the thread heap by 1, while the get and the header use -2.
        zar2_heap_setup(&other, 1);
        ConditionToken fc;
        _ZAR2GTST(-2, 64, &p, 0, &fc);
        EXPECT_EQ(name(fc), "OK");
        zar2_bind_current_tcb(nullptr);
    });
    // Joining before p is read makes the write in the other thread visible here.
    t.join();
    ASSERT_NE(p, nullptr);
    // The header says only -2, which is this thread's heap id as well. The id cannot tell the two
    // heaps apart, so the refusal has to come from the address not lying in this thread's
    // segments.
    EXPECT_EQ(header_of(p)->heap_id, kHeapThread);
    StorageImage before = snapshot();
    void* q = p;
    ConditionToken fc;
    ZARFRST(&q, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    int32_t size = 4000;
    ZARCZST(&q, &size, &fc);
    EXPECT_EQ(name(fc), "ZAR0810S");
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(header_of(p)->marker, kElementMarker);
    // The owner can free it.
    std::thread owner([&] {
        // This is a different thread from the one that got the element. Ownership follows the
        // bound control block, so binding other is enough to free it.
        zar2_bind_current_tcb(&other);
        void* r = p;
        ConditionToken f;
        ZARFRST(&r, &f);
        EXPECT_EQ(name(f), "OK");
        zar2_bind_current_tcb(nullptr);
    });
    owner.join();
    uint32_t bytes = zar2_storage_area().segment_bytes;
    // The sum is taken before the release, which empties the heap's chain.
    uint32_t thread_bytes = segment_total(zar2_thread_heap(&other));
    zar2_thread_heap_release(&other);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes - thread_bytes);
}

TEST_F(StorageHeap, ThreadHeapReleaseReturnsEverySegment) {
    ThreadControlBlock other;
    std::memset(&other, 0, sizeof other);
    zar2_heap_setup(&other, 1);
    Heap h = zar2_thread_heap(&other);
    EXPECT_EQ(h.anchor->size, 8192u);
    EXPECT_EQ(h.anchor->increment, 8192u);
    // The block is bound to the test's own thread for a while, so that the gets for -2 fill the
    // heap of other and not that of tcb_.
    zar2_bind_current_tcb(&other);
    for (int i = 0; i < 200; ++i)
        get(-2, (i * 131) % 20000);
    zar2_bind_current_tcb(&tcb_);
    std::vector<SegmentRecord> segs = segments(h);
    EXPECT_GT(segs.size(), 5u);
    uint32_t bytes = zar2_storage_area().segment_bytes;
    zar2_thread_heap_release(&other);
    EXPECT_EQ(zar2_storage_area().segment_bytes, bytes - [&] {
        uint32_t t = 0;
        for (const SegmentRecord& s : segs)
            t += s.size;
        return t;
    }());
    // A null base marks the heap as not set up, and the cleared lists leave no pointers into
    // returned memory.
    EXPECT_EQ(other.heap_first_segment.base, nullptr);
    for (int k = 0; k < kHeapClasses; ++k)
        EXPECT_EQ(other.heap_free[k], nullptr);
    for (const SegmentRecord& s : segs)
        EXPECT_EQ(velmar::query_memory(s.base, nullptr, nullptr), velmar::kErrorInvalidAddress);
    zar2_thread_heap_release(&other);   // a second release finds nothing to do
    zar2_thread_heap_release(nullptr);
}

TEST_F(StorageHeap, SetUpIsDoneOncePerHeap) {
    Heap user = heap_of(kHeapUser);
    // Whole records are copied and compared byte for byte, so a repeated set-up may neither
    // replace the first segment nor reset its next_free.
    SegmentRecord user_before = *user.anchor;
    SegmentRecord thread_before = tcb_.heap_first_segment;
    zar2_heap_setup(&tcb_, 0);
    zar2_heap_setup(&tcb_, -1);
    zar2_heap_setup(&tcb_, 1);
    EXPECT_EQ(std::memcmp(user.anchor, &user_before, sizeof user_before), 0);
    EXPECT_EQ(std::memcmp(&tcb_.heap_first_segment, &thread_before, sizeof thread_before), 0);
}

// ---- Set-up failure and memory exhaustion (in child processes) -------------------------

// Lowers the address-space limit to what the process uses now plus a little.
void limit_address_space(size_t slack) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first number in statm is the total size of the address space in pages, the same quantity
    // that RLIMIT_AS limits.
    statm >> pages;
    rlimit r{};
    // The hard limit is lowered too, and an unprivileged process cannot raise it again. The
    // function is therefore called only in the child processes of the tests below.
    r.rlim_cur = r.rlim_max = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + slack;
    setrlimit(RLIMIT_AS, &r);
}

using StorageHeapDeathTest = StorageTest;

TEST_F(StorageHeapDeathTest, SetUpWithoutAThreadBlockEndsTheProcessWith98) {
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test run. The
    // exit code and the message on standard error are both checked.
    EXPECT_EXIT(zar2_heap_setup(nullptr, 1), ::testing::ExitedWithCode(98), "ZAR3561C");
}

TEST_F(StorageHeapDeathTest, SetUpWithoutMemoryEndsTheProcessWith98) {
    // The library heap is discarded first, as set-up skips a heap that is in use. Its first
    // segment needs 2101248 bytes and the limit leaves only 65536 more, so the allocation must
    // fail. Should the set-up return after all, exit code 0 makes the test fail.
    EXPECT_EXIT(
        {
            int32_t library = -1;
            ZARDSHP(&library, nullptr);
            limit_address_space(64 * 1024);
            zar2_heap_setup(&tcb_, -1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(98), "ZAR3561C");
}

// Memory exhausted: the get splits a free element of a larger class instead.
TEST_F(StorageHeapDeathTest, ExhaustedMemoryFallsBackToALargerFreeElement) {
    // The get needs 16384 bytes, more than the whole first segment of 8192, and no new segment can
    // be had. The free 32768-byte element is halved: the front goes to the caller and the rest,
    // 16384 bytes further on, to list 10. The later 60000 bytes need 65536, for which nothing is
    // free. The checks are gathered in ok and passed on as the exit code, because the parent sees
    // no other result of the child.
    EXPECT_EXIT(
        {
            int32_t id = create_heap(4096, 0);
            Heap h = heap_of(id);
            void* a = get(id, 30000);            // class 11 in a segment of 32768
            free(a);                             // onto free list 11 (not above 8 x 4096)
            StorageArea before = zar2_storage_area();
            limit_address_space(0);
            void* p = nullptr;
            ConditionToken fc;
            _ZAR2GTST(id, 10000, &p, 0, &fc);    // class 10: would need a new segment
            // (No allocations from here on: the address space is full.)
            auto* piece = static_cast<ElementHeader*>(h.free_lists[10]);
            bool ok = name(fc) == "OK" && p == a && header_of(p)->size_class == 10 &&
                      h.free_lists[11] == nullptr && piece &&
                      reinterpret_cast<uint8_t*>(piece) == reinterpret_cast<uint8_t*>(header_of(a)) + 16384 &&
                      piece->requested_size == 0 &&
                      zar2_storage_area().segment_bytes == before.segment_bytes;
            // Nothing larger is left: ZAR0813.
            void* q = nullptr;
            _ZAR2GTST(id, 60000, &q, 0, &fc);
            ok = ok && name(fc) == "ZAR0813S" && q == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace storage_test
