// Process services: the process id, the command line, and the end of the process with its full
// return code.
#pragma once

#include <cstdint>

namespace velmar {

// Ends the process. Linux keeps 8 bits of an exit status while the run time's return code is
// a 32-bit number: the process exits with the return code when it lies in 0-255 and with 255
// for any other code (so no failed run ends with status 0), and, when the environment variable
// VELMAR_RC_FILE names a file, the full code is written there in decimal first. The file is
// emptied when the process starts; a failure to empty, open or write it is told on standard
// error.
[[noreturn]] void exit_process(int32_t return_code);

// The exit status of a return code: the code itself in 0-255, else 255.
int exit_status_of(int32_t return_code);

// Writes the full return code to VELMAR_RC_FILE, if it is set; used by exit_process.
void record_return_code(int32_t return_code);

uint32_t process_id();

// The command line as the process information block holds it: the program name, a NUL, the
// argument string (the program's arguments joined by one blank), a NUL and a second NUL.
// Built once, at the first call, from the arguments the C library handed to the module's
// initialisation (or from /proc/self/cmdline when it handed none); the text lives as long as the
// process.
const char* command_line();

}  // namespace velmar
