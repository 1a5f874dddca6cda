// The record-file service as the library uses it: the table of its 43 entries, bound once per
// process at the first OPEN of a service file, the open routine of service files, and the
// pool of a service file's I/O control block and areas.
#pragma once

#include "io/record.h"
#include "keldrv/keldrv.h"

extern "C" {
void KVABRFCA(void* request);
void KVABRFBA(void* request);
void KVABRFAA(void* request);
void KVABSTOA(FileControlBlock* fcb);
void KVABSTIA(FileControlBlock* fcb);
}

namespace plrt::io {

enum ServiceEntry : int {
#define KELDRV_INDEX(name, operation) kSv_##operation,
    KELDRV_ENTRIES(KELDRV_INDEX)
#undef KELDRV_INDEX
    kServiceEntries
};
static_assert(kServiceEntries == keldrv::kEntryCount);

// The bound entries, in table order.
extern void* g_service[keldrv::kEntryCount];
template <class F>
F service(ServiceEntry e) {
    return reinterpret_cast<F>(g_service[e]);
}

// The reply of the service's last failure: its code point.
uint16_t service_reply(uint8_t* buffer, uint32_t length);

inline constexpr uint32_t kReplySize = 280;

// The allocation of a service record file: its I/O control block, the lock, the areas of the
// keyed transmitter, then the record buffer (RECSIZE + 6: the record object), the reply buffer,
// the key value area (KEYLENGTH + 6), the key word and the saved key (KEYLENGTH each).
struct ServicePool {
    Iocb first;
    velmar::MutexHandle lock;
    uint8_t* reply;
    uint8_t* key_word;
    uint8_t* saved_key;
    uint32_t saved_length;       // 0: no record key saved yet
    uint8_t descending;          // the file's keys are in descending order
    int64_t current;             // relative files: the current record number
};
static_assert(offsetof(ServicePool, lock) == offsetof(RecordPool, lock));

inline ServicePool* service_pool(FileControlBlock* f) { return static_cast<ServicePool*>(f->record.iocb_pool); }

// A service call's result for the statement: true on success; on failure the reply's code
// point (0xffff when the reply names none) becomes the statement's return code.
bool service_result(Statement& s, ServicePool* pool, int rc);
// A record of l bytes cut to RECSIZE, RECORD (shorter) when it is longer.
uint32_t fit_record(Statement& s, uint32_t l);
// Builds the record object of l data bytes in a buffer: its length and code point, then the data.
void build_record_object(uint8_t* buffer, const void* data, uint32_t l);
// The record object in a buffer: at its start, or behind the record-number wrapper.
uint8_t* record_object(uint8_t* buffer);
// Step 19's status of a failure code point that every service file maps alike: the file in
// error, a key out of range, TRANSMIT (of a READ the file stays usable, of any other statement
// it is in error); any other code point is UNKNOWN.
void common_reply_status(Statement& s, uint16_t cp);
// READ's start: forgets a SET buffer; true (ENDFILE set) at the end of the file without KEY,
// else the end-of-file state is cleared.
bool read_past_end(Statement& s);
// Step 20: the record object's data into INTO, RECORD when it is longer, then the prefix.
void read_object_into(Statement& s, const uint8_t* object);
// Step 21: the SET pointer to the record object's data, and its length as the last length and
// through the statement's length word when it has one (every class of service file alike).
void read_object_set(Statement& s, uint8_t* object);

// Step 7 of a service-file transmitter: the statement's operation on the file's transmitter
// state `t`, then step 16; a status the operation set without a failed call ends the statement
// unless it goes on to step 22.
template <class Transmitter>
void transmit_service_record(Statement& s, Transmitter& t) {
    Iocb* b = s.b;
    s.f->record_flags &= uint8_t(~kRecordRead);
    s.state = 16;
    switch (b->kind) {
    case kRecLocate: t.locate(); break;
    case kRecWrite: t.write(); break;
    case kRecRewrite: t.rewrite(); break;
    case kRecDelete: t.remove(); break;
    default: t.read(); break;
    }
    if ((b->flags & kIocbPending) && b->rc == 0 && b->resume != 22)
        b->resume = 24;
}

// Opens a file of the record-file service (file kind 8): binds the service, checks the file's
// attributes against the OPEN, creates a new file, opens it and prepares its file control
// block. Leaves an UNDEFINEDFILE subcode, or hands the file to the native open (kind 4).
void service_open(OpenEntry& e);
// CLOSE of a service file: the service's close of its handle (unless the file-event handler
// closes it). False when the service could not store the file's last changes: they stay in
// its change log, which the next OPEN of the file applies, and CLOSE reports TRANSMIT.
bool service_close(FileControlBlock* f);

}  // namespace plrt::io
