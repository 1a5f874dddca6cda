// The record-file service KELDRV: the outside module that keeps the files of the sequential,
// relative and keyed classes. The library loads it by name at the first OPEN of such a file and
// binds its 43 entries by name, in the order of KELDRV_ENTRIES. Every entry is cdecl and answers
// 0 for success; after a failure the caller fetches the reply message (a service object whose
// 16-bit code point is at byte 4) with the reply entry.
//
// Service objects: a 32-bit length counting the 6-byte header, a 16-bit code point, the data;
// both words little-endian.
#pragma once

#include <cstdint>

namespace keldrv {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "service objects are little-endian");

// Code points of objects.
enum : uint16_t {
    kCpRecord = 0x144a, kCpNumberedRecord = 0x1430, kCpNumber = 0x1431, kCpKey = 0x1115,
    kCpKeyDefinition = 0x1114, kCpAttribute = 0x1400,
};
// Relations of position by key.
enum : uint16_t { kKeyEqualOrNext = 0x1445, kKeyEqual = 0x1447 };
// File classes, record length classes, key orders.
enum : uint16_t {
    kClassSequential = 0x143b, kClassRelative = 0x140c, kClassKeyed = 0x141e,
    kLengthFixed = 0x142e, kLengthVariable = 0x1431,
    kKeyAscending = 0x1420, kKeyDescending = 0x1421,
};
// Open access.
enum : uint32_t { kAccessInput = 0x41, kAccessOutput = 0x42, kAccessUpdate = 0x4f };
// Read flags.
enum : uint32_t { kReadUpdate = 0x01, kReadNumbered = 0x02, kReadIgnore = 0x20, kReadStream = 0x40, kReadKeyFirst = 0x80 };
// Insert flags.
enum : uint32_t { kInsertNumberFeedback = 0x02, kInsertRecord = 0x400 };

// Reply code points.
enum : uint16_t {
    kRpInvalidRequest = 0x1232,     // the request does not fit the file or the handle
    kRpNotSupported = 0x125a,       // the entry is not offered by this service
    kRpKeyChanged = 0x1208,         // a modify would change the record's key
    kRpDuplicateKey = 0x1209,       // insert by key: the key exists and duplicates are not allowed
    kRpDuplicateNumber = 0x120a,    // insert by number: the slot holds a record
    kRpEndOfData = 0x120b,          // a read found no further record
    kRpNotFound = 0x120e,           // query attributes: no such file
    kRpFileNotFound = 0x120d,       // open: no such file
    kRpPathNotFound = 0x121e,       // open: the path or the database cannot be used
    kRpRecordNotFound = 0x1225,     // position: no record with that key or number
    kRpEmptySlot = 0x1259,          // position by number: the slot is empty
    kRpNumberRange = 0x1224,        // a record number beyond the file's slots
    kRpNoCurrent = 0x123b,          // delete or modify without a current record
    kRpEmptyFile = 0x123c,          // position at first or last key of an empty file
    kRpTooManyFiles = 0x1244,       // no more files can be opened
    kRpRecordLength = 0x122d,       // a record too short for its key, or longer than the file's
    kRpDamaged = 0x1245,            // the database file is damaged or is not a database
    kRpWriteFailed = 0x1249,        // the store could not write (a full disk)
    kRpReadFailed = 0x126f,         // the store could not read
    kRpReadOnly = 0x124a,           // the file cannot be written
};

// The entries in binding order: X(name, operation).
#define KELDRV_ENTRIES(X)                                                                               \
    X(KELOPEN, open) X(KELCLOSE, close) X(KELCREATE, create) X(KELQATTR, query_attributes)              \
    X(KELREPLY, reply) X(KELPEND, position_end) X(KELRDLST, read_last) X(KELPFST, position_first_key) \
    X(KELPLST, position_last_key) X(KELPKEY, position_key) X(KELNXTK, next_key)                        \
    X(KELPRVK, previous_key) X(KELNXTR, next_record) X(KELPRVR, previous_record)                      \
    X(KELPNUM, position_number) X(KELDEL, delete_record) X(KELINSE, insert_end)                       \
    X(KELINSK, insert_key) X(KELINSN, insert_number) X(KELMOD, modify) X(KELFRCE, force)               \
    X(KELCOUNT, record_count) X(KELDROP, drop_file) X(KELRENM, rename_file) X(KELSATTR, set_attribute) \
    X(KELLOCK, lock_record) X(KELUNLK, unlock_record) X(KELBEGN, begin) X(KELCMIT, commit)             \
    X(KELRBCK, rollback) X(KELQFIL, query_file) X(KELQPOS, query_position) X(KELPNXT, position_next)  \
    X(KELPPRV, position_previous) X(KELRCUR, read_current) X(KELCLRF, clear_file) X(KELCOPY, copy_file) \
    X(KELCHKP, checkpoint) X(KELVRFY, verify) X(KELQLIM, query_limit) X(KELSLIM, set_limit)             \
    X(KELQVER, query_version) X(KELEND, end_service)

inline constexpr int kEntryCount = 43;

// The 13 file attributes that query_attributes answers.
inline constexpr int kAttributeCount = 13;
inline constexpr const char* kAttributeNames[kAttributeCount] = {
    ".DDM_ACCMTHLS", ".DDM_BASFILNM", ".DDM_DELCP", ".DDM_FILCLS", ".DDM_EOFNBR", ".DDM_GETCP", ".DDM_INSCP",
    ".DDM_KEYDEF", ".DDM_KEYDUPCP", ".DDM_MAXARNB", ".DDM_MODCP", ".DDM_RECLEN", ".DDM_RECLENCL",
};
enum : int {
    kAttrAccessMethods = 0, kAttrBaseFile, kAttrDeleteCap, kAttrClass, kAttrEndOfFile, kAttrGetCap, kAttrInsertCap,
    kAttrKeyDefinition, kAttrDuplicatesCap, kAttrMaxRecords, kAttrModifyCap, kAttrRecordLength, kAttrLengthClass,
};

// query_attributes(name, 1, request, 12): the request names the attributes and the result
// buffer. The result holds, for each name in order, a 16-bit length (0: the file has no such
// attribute) and that many bytes: the attribute's service object, whose data start at byte 6.
struct AttributeRequest {
    const char* const* names;
    uint8_t* result;
    uint32_t result_size;
};
inline constexpr uint32_t kAttributeResultSize = 924;

// The key definition (22 bytes): 32-bit 22, code point 0x1114, 32-bit 16, 0x140f, the key order
// at byte 12, 0x44, KEYLENGTH (16-bit at byte 16) and KEYLOC (32-bit at byte 18, counted from 0).
inline constexpr uint32_t kKeyDefinitionSize = 22;

// Signatures of the entries the library calls.
using OpenFn = int (*)(const char* name, int32_t* handle, uint32_t kind, uint32_t access, uint32_t share, uint32_t,
                       uint32_t);
using CloseFn = int (*)(int32_t handle);
using CreateFn = int (*)(const char* name, uint32_t, int32_t recsize, uint32_t length_class, const uint8_t* keydef,
                         uint32_t, int32_t count, uint32_t, uint32_t, int32_t count2, uint32_t, uint32_t file_class,
                         uint32_t);
using QueryAttributesFn = int (*)(const char* name, uint32_t level, AttributeRequest* request, uint32_t size);
using ReplyFn = int (*)(uint8_t* buffer, uint32_t length, uint32_t flag);
using PositionEndFn = int (*)(int32_t handle);
using ReadLastFn = int (*)(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length);
using PositionFirstFn = int (*)(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length);
using PositionKeyFn = int (*)(int32_t handle, uint32_t flags, const uint8_t* key, uint32_t relation, uint8_t* buffer,
                              uint32_t length);
using NextFn = int (*)(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length, uint32_t count,
                       uint32_t* done);
using PositionNumberFn = int (*)(int32_t handle, uint32_t flags, uint32_t number, uint8_t* buffer, uint32_t length);
using DeleteFn = int (*)(int32_t handle, uint32_t flags);
using InsertEndFn = int (*)(int32_t handle, uint32_t flags, const uint8_t* record, uint32_t count, uint8_t* feedback,
                            uint32_t feedback_length);
using InsertKeyFn = int (*)(int32_t handle, uint32_t flags, const uint8_t* record, uint32_t* done, uint32_t count);
using InsertNumberFn = int (*)(int32_t handle, uint32_t flags, const uint8_t* record, uint32_t number, uint32_t count);
using ModifyFn = int (*)(int32_t handle, uint32_t flags, const uint8_t* record);

// Little-endian words of objects.
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void put32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

}  // namespace keldrv
