// The PL/I condition block (one per active condition level, chained under the thread's PL/I
// thread anchor) and the formats that compiled code lays for the PL/I condition handler: the
// PL/I flags word of a procedure trailer, the routine information block, the ON area, the ON
// entry and the condition-name block. Every offset is asserted.
#pragma once

#include "rt/abi.h"
#include "rt/descriptors.h"
#include "rt/token.h"

// One ON string or ONLOC: the string's address and its descriptor.
struct PliOnString {
    const void* address;
    StringDescriptor descriptor;
};
RT_LAYOUT_SIZE(PliOnString, 12);

// The CONVERSION retry point a conversion routine arms: frame, restart address, stack position.
struct PliRetryPoint {
    uint32_t frame;
    uint32_t address;
    uint32_t stack;
};
RT_LAYOUT_SIZE(PliRetryPoint, 12);

enum : uint8_t {  // valid ON strings (+18): selector n has bit 1 << (8 - n)
    kValidOnFile = 0x80, kValidOnChar = 0x40, kValidOnSource = 0x20, kValidOnKey = 0x10,
    kValidDataField = 0x08, kValidOnGSource = 0x04, kValidSeventh = 0x02,
};
enum : uint8_t {  // valid ON values (+19)
    kValidToken = 0x80, kValidOnCount = 0x40, kValidOnLoc = 0x20, kValidOnCode = 0x10,
};
enum : uint8_t {  // assigned by the ON-unit (+20)
    kAssignedOnSource = 0x80, kAssignedOnChar = 0x40, kAssignedOnGSource = 0x20,
};
enum : uint8_t {  // conversion context (+21)
    kConvEnclosing = 0x80, kConvStreamInput = 0x40, kConvStreamIo = 0x20, kConvGraphic = 0x10,
};
enum : uint8_t {  // handling state (+22)
    kStateEndPageRan = 0x80, kStateOnLocDone = 0x40, kStateMessageWritten = 0x20,
    kStateResignalled = 0x10, kStateAreaRetry = 0x08, kStateResumeMoved = 0x04,
    kStateOnUnitRunning = 0x02,
};

struct PliConditionBlock {
    char eyecatcher[3];                 // 0   "OCA"
    uint8_t zero3;                      // 3
    PliConditionBlock* older;           // 4   0 only in the thread's first block
    uint8_t code;                       // 8
    uint8_t family;                     // 9
    uint8_t subcode;                    // 10
    uint8_t pending_conversion;         // 11  0xFF when none
    const void* qualifier;              // 12  file constant, condition-name block, or 0
    uint16_t oncode;                    // 16
    uint8_t valid_strings;              // 18
    uint8_t valid_values;               // 19
    uint8_t assigned;                   // 20
    uint8_t conversion_context;         // 21
    uint8_t state;                      // 22
    uint8_t reserved23;                 // 23
    uint32_t oncount;                   // 24
    PliOnString strings[7];             // 28  selectors 1-7
    PliOnString onloc;                  // 112
    uint32_t resume_frame;              // 124 the ON-unit runner's frame
    uint32_t resume_address;            // 128 its landing pad
    uint32_t token_length;              // 132 12
    ConditionToken token;               // 136
    char blanks[4];                     // 148
    PliRetryPoint retry;                // 152
    uint8_t further[8];                 // 164 (sort return code at 168)
};
RT_LAYOUT_SIZE(PliConditionBlock, 172);
RT_LAYOUT_AT(PliConditionBlock, older, 4);
RT_LAYOUT_AT(PliConditionBlock, code, 8);
RT_LAYOUT_AT(PliConditionBlock, family, 9);
RT_LAYOUT_AT(PliConditionBlock, subcode, 10);
RT_LAYOUT_AT(PliConditionBlock, pending_conversion, 11);
RT_LAYOUT_AT(PliConditionBlock, qualifier, 12);
RT_LAYOUT_AT(PliConditionBlock, oncode, 16);
RT_LAYOUT_AT(PliConditionBlock, valid_strings, 18);
RT_LAYOUT_AT(PliConditionBlock, valid_values, 19);
RT_LAYOUT_AT(PliConditionBlock, assigned, 20);
RT_LAYOUT_AT(PliConditionBlock, conversion_context, 21);
RT_LAYOUT_AT(PliConditionBlock, state, 22);
RT_LAYOUT_AT(PliConditionBlock, oncount, 24);
RT_LAYOUT_AT(PliConditionBlock, strings, 28);
RT_LAYOUT_AT(PliConditionBlock, onloc, 112);
RT_LAYOUT_AT(PliConditionBlock, resume_frame, 124);
RT_LAYOUT_AT(PliConditionBlock, resume_address, 128);
RT_LAYOUT_AT(PliConditionBlock, token_length, 132);
RT_LAYOUT_AT(PliConditionBlock, token, 136);
RT_LAYOUT_AT(PliConditionBlock, blanks, 148);
RT_LAYOUT_AT(PliConditionBlock, retry, 152);
RT_LAYOUT_AT(PliConditionBlock, further, 164);

// The per-thread PL/I thread anchor: the current block, the task end label, two blocks.
struct PliThreadAnchor {
    PliConditionBlock* current;         // 0
    void* task_end_label;               // 4
    PliConditionBlock first;            // 8   the defaults every ON built-in falls back on
    PliConditionBlock second;           // 180 the block raisers fill
};
RT_LAYOUT_SIZE(PliThreadAnchor, 352);
RT_LAYOUT_AT(PliThreadAnchor, task_end_label, 4);
RT_LAYOUT_AT(PliThreadAnchor, first, 8);
RT_LAYOUT_AT(PliThreadAnchor, second, 180);

// The PL/I flags word at +24 of a PL/I procedure trailer.
enum : uint32_t {
    kPliHasOnArea = 0x80,
    kPliHasPrefixMask = 0x40,
    kPliDynamicMask = 0x20,
    kPliEndPoint = 0x10,
    kPliAttention = 0x08,
    kPliLibrary = 0x04,
    kPliNotOnLoc2 = 0x02,
    kPliNotOnLoc1 = 0x01,
    kPliOnUnit = 0x03,            // both: the routine is an ON-unit
};

// The routine information block (trailer +28). Masks are big-endian.
struct PliRoutineInfo {
    int32_t on_area_offset;             // 0 from the frame base
    uint32_t on_mask_be;                // 4 prefix bit of each condition with an ON entry
    uint32_t prefix_mask_be;            // 8 static condition prefix mask
};
RT_LAYOUT_SIZE(PliRoutineInfo, 12);

// The ON area in the frame.
struct PliOnArea {
    uint32_t dynamic_mask_be;           // 0
    struct PliOnEntry* chain;           // 4 qualified entries
    uint16_t table_offset;              // 8 from the ON area: the unqualified entries
};
RT_LAYOUT_AT(PliOnArea, chain, 4);
RT_LAYOUT_AT(PliOnArea, table_offset, 8);

enum : uint8_t {  // ON entry flags
    kOnSystem = 0x80, kOnNull = 0x40, kOnEstablished = 0x10, kOnPassOn = 0x08, kOnSnap = 0x01,
};

struct PliOnEntry {
    uint8_t code;                       // 0
    uint8_t flags;                      // 1
    uint8_t unused[2];                  // 2
    void* entry;                        // 4 ON-unit entry
    uint32_t environment;               // 8
    const void* qualifier;              // 12 chain entries only
    PliOnEntry* next;                   // 16 chain entries only
};
RT_LAYOUT_AT(PliOnEntry, entry, 4);
RT_LAYOUT_AT(PliOnEntry, environment, 8);
RT_LAYOUT_AT(PliOnEntry, qualifier, 12);
RT_LAYOUT_AT(PliOnEntry, next, 16);

// The qualifier of CONDITION: the name as a varying string and a second key.
struct PliConditionName {
    const uint8_t* name;                // 16-bit length, then the characters
    uint32_t key;
};
RT_LAYOUT_SIZE(PliConditionName, 8);
