// The national-language character tables (KVAXNLS, KVAXNLX) and the mixed single-byte and
// double-byte text normaliser KVAPNRM.
#pragma once

#include <cstdint>

#include "rt/abi.h"
#include "rt/national_language.h"

namespace plrt::convert {

#pragma pack(push, 1)
// The request of one KVAPNRM call, filled by the caller in its frame.
struct NormaliserRequest {
    const NlsEntry* table;        // +0
    const NlsReduction* reduction;  // +4  KVAXNLX
    const uint8_t* source;        // +8
    int32_t source_length;        // +12
    const uint8_t* origin;        // +16 not read
    uint32_t copy_length;         // +20 bytes copied in the verbatim state
    uint8_t* target;              // +24
    int32_t result_length;        // +28 out
    uint32_t unused32;            // +32
    uint8_t content;              // +36 in 0x10 verbatim; out 0x80, 0x40, 0x20
    uint8_t stop;                 // +37 out 0x80 stopped, 0x20 ends in a lead byte
    uint8_t mode;                 // +38 in 0x80 double-byte, 0x20 keep a final blank
    uint8_t unused39;
    uint8_t state;                // +40
    uint8_t saved_state;          // +41
    uint8_t source_flags;         // +42 in 0x80 string contents; out 0x10 double-byte mode
    uint8_t unused43[3];
    uint16_t last_character;      // +46
    uint8_t caller_flags;         // +48
    uint8_t unused49[7];
};
#pragma pack(pop)
RT_LAYOUT_SIZE(NormaliserRequest, 56);
RT_LAYOUT_AT(NormaliserRequest, content, 36);
RT_LAYOUT_AT(NormaliserRequest, state, 40);
RT_LAYOUT_AT(NormaliserRequest, last_character, 46);
RT_LAYOUT_AT(NormaliserRequest, caller_flags, 48);

enum : uint8_t {
    kNrmVerbatim = 0x10,
    kNrmOnlyDouble = 0x80, kNrmNoDouble = 0x40, kNrmOnlyBits = 0x20,
    kNrmStopped = 0x80, kNrmEndsInLead = 0x20,
    kNrmDoubleMode = 0x80, kNrmKeepBlank = 0x20,
    kNrmStringContents = 0x80, kNrmSourceDouble = 0x10,
};

// The entry of KVAXNLS that the GRAPHIC conversions use: the one the PL/I process block points
// to (the first entry).
const NlsEntry* graphic_table();

}  // namespace plrt::convert

extern "C" {
void KVAPNRM(plrt::convert::NormaliserRequest* request);
}
