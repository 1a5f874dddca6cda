// The thread control block: the core's per-thread state, one per thread known to the run time.
#pragma once

#include "rt/heap.h"
#include "rt/module.h"

inline constexpr uint32_t kThreadWorkAreaBytes = 8192;

// Thread flags (offset 520).
enum : uint8_t {
    kThreadGotoInProgress = 0x01,
    kThreadTerminating = 0x02,
    kThreadMain = 0x10,
    kThreadHandlerUnwound = 0x20,
    kThreadOnWorkArea = 0x40,
    kThreadNoConditionReport = 0x80,
};
// Thread flags 2 (offset 521).
enum : uint8_t { kThreadCountedForExitList = 0x01 };

struct ConditionInfoBlock;
struct FrameExitRecord;
struct InstanceInfo;

struct ThreadControlBlock {
    ThreadControlBlock* next;                  // 0   thread list, ascending id
    uint32_t thread_id;                        // 4
    void* member_data[kMaxMembers];            // 8   by member index
    uint32_t member_level[kMaxMembers];        // 264 level each slot's data was made for
    uint8_t flags;                             // 520
    uint8_t flags2;                            // 521
    uint8_t reserved_522[2];
    ConditionInfoBlock* newest_condition;      // 524
    void* activation_return;                   // 528
    uint32_t reserved_532;
    void* registration_record;                 // 536 8-byte exception registration record
    uint8_t reserved_540[12];
    int32_t enclave_return_code;               // 552 (in the block at the head of the list)
    uint32_t reserved_556;
    InstanceInfo* instance_list;               // 560
    void* heap_free[kHeapClasses];             // 564 thread heap free lists
    SegmentRecord heap_first_segment;          // 676
    FrameExitRecord* frame_exits;              // 700
    uint8_t* work_area;                        // 704 8192 bytes
    uint8_t reserved_708[20];
};
RT_LAYOUT_SIZE(ThreadControlBlock, 728);
RT_LAYOUT_AT(ThreadControlBlock, thread_id, 4);
RT_LAYOUT_AT(ThreadControlBlock, member_data, 8);
RT_LAYOUT_AT(ThreadControlBlock, member_level, 264);
RT_LAYOUT_AT(ThreadControlBlock, flags, 520);
RT_LAYOUT_AT(ThreadControlBlock, flags2, 521);
RT_LAYOUT_AT(ThreadControlBlock, newest_condition, 524);
RT_LAYOUT_AT(ThreadControlBlock, activation_return, 528);
RT_LAYOUT_AT(ThreadControlBlock, registration_record, 536);
RT_LAYOUT_AT(ThreadControlBlock, enclave_return_code, 552);
RT_LAYOUT_AT(ThreadControlBlock, instance_list, 560);
RT_LAYOUT_AT(ThreadControlBlock, heap_free, 564);
RT_LAYOUT_AT(ThreadControlBlock, heap_first_segment, 676);
RT_LAYOUT_AT(ThreadControlBlock, frame_exits, 700);
RT_LAYOUT_AT(ThreadControlBlock, work_area, 704);
