// Message services: numbered message texts with inserts, read from the message files that
// tools/msgc.py compiles (KVARMSG.MSG for the debugger, ZARRTENU.MSG style for the core).
//
// Message files are found without set-up by name, ignoring case: in the folder of
// libVELMAR.so, then in "../msg" from it (the build's layout), then in "../share/plirt/msg"
// from it (the installed layout), then in each folder of the environment variable
// VELMAR_MSGPATH (separated by ":"). A name with "/" is used as a path.
// A file is searched for and read once, at its first message, into a private copy kept for the
// rest of the run; later reads by the same name (along the same VELMAR_MSGPATH) take its
// messages from that copy without a system call, so a file changed or replaced while the run
// goes on is not seen. A file named by a relative path is read afresh each time, and so is any
// file once the table of kept files is full.
//
// File format (little-endian), as msgc.py writes it:
//   header, 32 bytes: "VMSG"; u16 version 1; u16 index entry size 12; facility id, three
//     letters and a NUL; u32 message count; u32 offset of the index; u32 offset of the texts;
//     u32 file size; u32 reserved 0;
//   index: one entry per message, ascending by number: u16 number; u8 severity letter
//     ("IWESC"); u8 0; u32 offset of its text in the file; u32 text length;
//   texts: the message texts, lines separated by CR LF, without a final line end.
#pragma once

#include <cstdint>
#include <string>

#include "velmar/velmar.h"

namespace velmar {

inline constexpr uint32_t kMaxMessageInserts = 9;

// Reads message number of the message file, with %1 to %9 replaced by the inserts (a %n with
// no insert n stays as written), ended by CR LF, into the buffer; *length is the count of bytes
// stored (no NUL is added). kErrorMessageTooLong: the text was cut to the capacity.
// kErrorFileNotFound: no such message file; kErrorMessageFileFormat: not a message file;
// kErrorMessageNotFound: no such message; kErrorInsertCount: more than nine inserts.
ApiRet get_message(const char* const* inserts, uint32_t insert_count, char* buffer,
                   uint32_t capacity, uint32_t number, const char* file_name, uint32_t* length);

// Writes a message text to a handle (1 standard output, 2 standard error, or an open file).
ApiRet put_message(int handle, const char* text, uint32_t length);

// The path of a message file found as described above.
ApiRet find_message_file(const char* file_name, std::string* path);

// The message output file (the run time's MSGFILE option): opened for reading and writing,
// shared, created when missing, positioned at its end. kErrorPathNotFound when its folder is
// missing, kErrorTooManyOpenFiles when the process has no handle left.
inline constexpr ApiRet kErrorTooManyOpenFiles = ApiRet(4);
ApiRet open_message_output(const char* path, int* handle);
ApiRet close_message_output(int handle);

// Raises the process's file-handle limit by the count; kErrorInvalidParameter when the limit
// cannot grow any further.
ApiRet raise_file_handle_limit(uint32_t count);

}  // namespace velmar
