// Instance-specific information inside the core: the per-thread records that a condition
// token's last word names, with their inserts, qualifying data and flags.
#pragma once

#include <cstddef>

#include "rt/abi.h"
#include "rt/token.h"

namespace velmar {
struct DateTime;
}

inline constexpr int kMaxInserts = 9;
inline constexpr uint32_t kMaxInsertBytes = 254;     // without the NUL

// Record flags.
enum : uint32_t {
    kInstanceKept = 1,             // ZARSAPT: never discarded
    kInstanceInUse = 2,            // the condition manager is handling the condition
    kInstanceMessageWritten = 8,   // ZARSMO
    kInstanceQualifyingData = 16,  // ZARSQDT
};

struct InstanceInfo {
    uint32_t index;                        // 0   also the token's last word
    uint32_t flags;                        // 4
    char stamp[17];                        // 8   YYYYMMDDhhmmss, hundredths, "0"; no NUL
    uint8_t reserved_25[3];
    InstanceInfo* next;                    // 28  older
    InstanceInfo* previous;                // 32  newer
    uint32_t insert_count;                 // 36
    char* inserts[kMaxInserts];            // 40  NUL-terminated thread-heap copies, insert 1 first
    uint32_t insert_lengths[kMaxInserts];  // 76  each including its NUL
    void* qualifying_data;                 // 112
};
RT_LAYOUT_SIZE(InstanceInfo, 116);
RT_LAYOUT_AT(InstanceInfo, stamp, 8);
RT_LAYOUT_AT(InstanceInfo, next, 28);
RT_LAYOUT_AT(InstanceInfo, previous, 32);
RT_LAYOUT_AT(InstanceInfo, insert_count, 36);
RT_LAYOUT_AT(InstanceInfo, inserts, 40);
RT_LAYOUT_AT(InstanceInfo, insert_lengths, 76);
RT_LAYOUT_AT(InstanceInfo, qualifying_data, 112);

// The results below are _ZARCTVAL indexes (ctv::kSuccess on success).

// Creates a record at the head of the calling thread's list and stores its index in the token.
// ZAR0461 (counter wrapped) still leaves *created set.
int zar2_instance_create(ConditionToken& token, InstanceInfo** created);
// The calling thread's record of the token: ZAR0462 when there is none.
int zar2_instance_find(const ConditionToken& token, InstanceInfo** found);
// The record of the token, created when the token's index is 0.
int zar2_instance_get(ConditionToken& token, InstanceInfo** found);
// Replaces insert number (1-9) with a NUL-terminated copy of length bytes of text.
int zar2_instance_store_insert(InstanceInfo* record, int number, const char* text, size_t length);

