// What the record transmitters share: the I/O control block and the file's pool of them, the
// statement context of one record statement, the status indices of the record condition table,
// the permission check, operand preparation, the prefix after a read, and the record exception
// routine KVABREEA that turns the statuses a statement leaves into PL/I conditions.
//
// A transmitter runs a statement as a loop over numbered steps (1 to 23; 24 ends it). Steps 1-3
// and the ending are common; each transmitter does the rest. A statement's failures are kept as
// status indices and raised once the statement has given its I/O control block back, so that an
// ON-unit may issue further record statements on the same file.
//
// Record statements on one file are serialised by a lock of the file's pool: two threads of one
// process never share its lists, its buffer or its flags. The lock is released before any
// condition is raised.
#pragma once

#include "io/io.h"
#include "rt/record.h"
#include "velmar/sync.h"

extern "C" {
void KVABREEA(void* request);
void KVABRCAA(void* request);
void KVABRABA(void* request);
}

namespace plrt::io {

// Record flags (file control block offset 189).
enum : uint8_t { kRecordRead = 0x80, kRecordSetBuffer = 0x40, kRecordLocatePending = 0x20 };
// Record flags 2 (offset 221).
enum : uint8_t { kRecordTranslate = 0x01, kRecordSamekey = 0x80 };

// Status indices: rows of the record condition table.
enum Status : uint8_t {
    kStEndFile = 1, kStTransmitRead = 2, kStTransmitOther = 3, kStRecordZero = 4, kStRecordLonger = 5,
    kStRecordShorter = 6, kStKeyInvalid = 7, kStKeyDuplicate = 8, kStKeySequence = 9, kStKeyEmpty = 10,
    kStKeyNotFound = 11, kStNoIocb = 13, kStNoRecordRead = 15, kStFileInError = 17, kStKeyRange = 19,
    kStUnknown = 20, kStService21 = 21, kStKeyChanged = 22, kStRecordKeyFit = 33, kStService36 = 36,
    kStReposition = 40, kStShortWrite = 46, kStService47 = 47, kStLineTooLong = 48, kStInnerLineEnd = 49,
};
inline constexpr int kConditionRows = 49;

struct ConditionRow {
    uint8_t code, family, subcode, flags;
};
// Row r (1-based) is kRecordConditions[r - 1].
extern const ConditionRow kRecordConditions[kConditionRows];

// I/O control block flags.
enum : uint8_t { kIocbPending = 0x80, kIocbPrefixSkipped = 0x40 };

struct Iocb {
    Iocb* next;
    uint8_t flags;
    uint8_t status1, status2;
    uint8_t reserved;
    int32_t rc;                 // the statement's last platform return code (0 = success)
    uint8_t kind;
    uint8_t reserved2[3];
    uint8_t statements[2];
    uint8_t options[2];
    RecordOperand record;       // copy of the record operand
    KeyOperand key;             // copy of the key operand
    int32_t resume;             // the state step 19 continues to
    uint8_t* buffer;
    uint8_t* key_area;          // the key as ONKEY shows it (null: none)
    // Native files.
    int64_t file_size;          // numbered files: the file's size in bytes
    uint32_t count;             // bytes of the current record (a text record's line end included)
    uint32_t disk_count;        // bytes it takes on disk, without a length prefix
};

// The allocation a native record file's open makes: the pool of one I/O control block, its
// lock, the key value area of numbered files, then the record buffer.
struct RecordPool {
    Iocb first;
    velmar::MutexHandle lock;
    uint8_t key_area[24];       // numbered files: 32-bit length, 10 characters, current record number
};

// One record statement in progress.
struct Statement {
    FileRequest* request;
    FileControlBlock* f;
    RecordStatement* d;
    Iocb* b = nullptr;
    int state = 1;
    bool locked = false;
    // Numbered files.
    int64_t number = 0;         // the statement's record number
    int64_t keyed_offset = 0;

    bool option(uint8_t bit) const { return (d->options[1] & bit) != 0; }
    bool statement(uint8_t bit) const { return (d->statements[1] & bit) != 0; }
    bool is_read() const { return b ? b->kind == kRecRead : d->kind == kRecRead; }
};

// Sets a status in the statement's I/O control block (byte 1 for the TRANSMIT rows 2 and 3).
inline void set_status(Statement& s, uint8_t status, bool byte1 = false) {
    if (byte1)
        s.b->status1 = status;
    else
        s.b->status2 = status;
    s.b->flags |= kIocbPending;
}

// Entry and end of a transmitter: finds the file control block, and after the loop raises the
// statuses the statement left (or gives its I/O control block back).
Statement begin_statement(void* request);
void end_statement(Statement& s);

// Step 1: the permission check; the next state: 2, 17 for kind 0x40, or 24 when NOT_ALLOWED
// (which does not come back to a statement) came back.
int check_permission(Statement& s);
// Step 2: a file in error or a REWRITE (and DELETE when `delete_too`) without KEY and with no
// record read raise their ERROR at once. Takes the file's lock. The next state: 3, or 24 when
// the ERROR came back.
int check_file(Statement& s, bool delete_too);
// Step 3: takes an I/O control block and copies the descriptor into it; false (the statement
// ends) when there is none.
bool take_iocb(Statement& s);
// Steps 1 to 3 in turn: runs the one the statement is at and sets its next state; false when
// the statement is past them.
bool opening_step(Statement& s, bool delete_too);
// A file-level status raised at once (steps 2 and 3).
void raise_file_status(Statement& s, uint8_t status);

// Operand preparation before a data move; `read` for READ statements.
void prepare_operand(Statement& s);
// The prefix or NUL terminator after n data bytes were read into the operand.
void store_prefix(Statement& s, uint32_t n);

// Keys of numbered files: up to 10 decimal digits, blanks around them.
inline constexpr uint32_t kKeyText = 10;
// The key text of a record number: its decimal digits right-justified in 10 characters (EBCDIC
// for a host key).
void key_text(int64_t number, bool host, uint8_t (&text)[kKeyText]);
// The characters of a key operand: their address and byte count.
const uint8_t* key_chars(const KeyOperand& k, uint32_t& n);
// The record number of a numbered key; 0, or the status of a key that is none (10 empty, 7 not
// digits).
uint8_t numbered_key(const KeyOperand& k, int64_t& number);
// KEYTO of a record number's key text: the last characters for a shorter target, a VARYING
// target's prefix, a NUL-terminated target's NUL.
void assign_key_text(const KeyOperand& k, int64_t number);

// A platform call's result for the statement: true (its return code kept for step 19) when it
// failed.
inline bool platform_failed(Statement& s, velmar::ApiRet rc) {
    if (rc == velmar::kNoError)
        return false;
    s.b->rc = int32_t(rc);
    return true;
}

// KEYTO of n key characters: a VARYING target gets its length prefix, a NUL-terminated one its
// NUL; true for a target of fixed length, which the caller pads as its keys want.
bool store_key_chars(const KeyOperand& k, const uint8_t* chars, uint32_t n);

// A failed transmission: TRANSMIT of a READ (the file stays usable), or of any other statement
// (the file is in error).
void set_transmit_status(Statement& s);
// The native return-code mapping of step 19.
void map_native_rc(Statement& s);

// The lock of a file's pool, created at open and closed by CLOSE.
void create_pool_lock(RecordPool* pool);
void close_pool_lock(FileControlBlock* f);

// The open of a native RECORD file after its handle is open: transmitter, permissions, pool and
// buffer, and a new numbered file's preformatting. Leaves an UNDEFINEDFILE subcode on failure.
void prepare_native_record_file(OpenEntry& e, bool created, uint32_t record_count);

// After KEY (row 11) on a SEQUENTIAL keyed service file: positions the file at the next key;
// false when that failed for another reason than a missing record.
bool service_reposition(FileControlBlock* f, Iocb* b);

// CLOSE of a RECORD file with a LOCATE pending: the located record is written.
void complete_pending_locate(FileControlBlock* f);

// The big-endian 16-bit words of a descriptor.
inline bool is_text_format(uint8_t f) { return f != 'F' && f != 'Z' && f != 'Y' && f != 'X' && f != 'W'; }
inline bool is_length_format(uint8_t f) { return f == 'Z' || f == 'Y' || f == 'X' || f == 'W'; }

}  // namespace plrt::io
