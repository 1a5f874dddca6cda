// File services: open with an action and a mode, read, write, set the file pointer, close,
// the handle type, the path search along a path variable, extended attributes and the limits
// the file routines need. Over POSIX files and devices.
//
// Devices: "CON" reads standard input and writes standard output (the console of a process
// without a terminal of its own is its standard handles), "KBD$" is standard input, "SCREEN$"
// standard output, "NUL" the null device; "PRN" and "LPT1" to "LPT3" go to the file the
// environment variable VELMAR_PRINTER names, else to the null device. A device name may end in
// ':' and is matched without regard to case.
//
// Extended attributes are kept as Linux "user." attributes of the file (the name without its
// leading dot: ".PLI_RECFM" is "user.PLI_RECFM"). Where the file system holds none (or when
// VELMAR_EA_SIDECAR is set to 1) they live in a companion file ".<name>.ea" beside the file,
// which is replaced with the file and read when the file has no attributes of its own.
#pragma once

#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

using FileHandle = int32_t;

inline constexpr ApiRet kFileTooManyOpen = ApiRet(4);   // the process has no free file handle
inline constexpr ApiRet kFileSeekError = ApiRet(25);
inline constexpr ApiRet kFileWriteFault = ApiRet(29);
inline constexpr ApiRet kFileReadFault = ApiRet(30);
inline constexpr ApiRet kFileDiskFull = ApiRet(112);
inline constexpr ApiRet kFileOpenFailed = ApiRet(110);

// Open actions (low byte): what to do with an existing file (low nibble) and a new one (high).
enum : uint32_t {
    kOpenIfExists = 0x01,      // open it
    kReplaceIfExists = 0x02,   // truncate it and give it the new attributes
    kCreateIfNew = 0x10,       // create it
};
// Open mode: access (low 3 bits), sharing, inheritance, error reporting.
enum : uint32_t {
    kAccessRead = 0x0000, kAccessWrite = 0x0001, kAccessReadWrite = 0x0002,
    kShareDenyReadWrite = 0x0010, kShareDenyWrite = 0x0020, kShareDenyRead = 0x0030, kShareDenyNone = 0x0040,
    kNoInherit = 0x0080,
    kFailOnError = 0x2000,
};
// What open did.
enum : uint32_t { kActionExisted = 1, kActionCreated = 2, kActionReplaced = 3 };

// One extended attribute: name (with its leading dot), value and its length. In a query the
// value is filled and `length` set to the value's length, 0 when the file has no such attribute.
struct ExtendedAttribute {
    const char* name;
    uint8_t value[16];
    uint16_t length;
};

// Write buffering: write_file on a handle with a write buffer gathers the data in the buffer and
// hands it to the system when the buffer fills, at flush_file, at close_file, before a read or a
// seek of the same file (through any handle), before any open, and when the process ends through
// exit_process or exit (standard I/O's end flushes every buffer). Only regular files opened by
// open_file (not the standard handles, not devices) take a buffer; set_write_buffer answers
// kErrorInvalidHandle for others, which then stay unbuffered. A write error of buffered data is
// reported by the call that hands the data to the system.
ApiRet set_write_buffer(FileHandle handle, uint32_t size);
ApiRet flush_file(FileHandle handle);

// Opens a file or device. `attributes` (count entries) are written when the file is created or
// replaced. Sharing modes are accepted and not enforced: POSIX has none.
ApiRet open_file(const char* name, FileHandle* handle, uint32_t* action_taken, uint32_t action, uint32_t mode,
                 const ExtendedAttribute* attributes, int count);
ApiRet close_file(FileHandle handle);
ApiRet read_file(FileHandle handle, void* buffer, uint32_t length, uint32_t* bytes_read);
ApiRet write_file(FileHandle handle, const void* buffer, uint32_t length, uint32_t* bytes_written);
// Methods: 0 from the start, 1 from the current position, 2 from the end.
ApiRet set_file_pointer(FileHandle handle, int64_t distance, uint32_t method, int64_t* position);

// Handle types: 0 file, 1 character device, 2 pipe; flag 0x8000 remote (never set here).
ApiRet query_handle_type(FileHandle handle, uint32_t* type);

// The attributes of the file `path`, by name; an error when the file does not exist.
ApiRet query_path_attributes(const char* path, ExtendedAttribute* attributes, int count);

// Searches `name` in the current folder, then in the folders that the environment variable
// `path_variable` lists (separated by ';' or ':'); the full path of the first match goes to
// result (capacity bytes). kErrorFileNotFound when none holds it.
ApiRet search_path(const char* path_variable, const char* name, char* result, uint32_t capacity);

// Raises the process's limit of file handles by `delta` (up to the hard limit).
ApiRet set_relative_max_files(int32_t delta, uint32_t* new_limit);

// The longest path the file services take, with its NUL.
uint32_t query_max_path_length();

}  // namespace velmar
