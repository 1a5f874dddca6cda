// Session services: starting a related program (the debugger starts its front end this way),
// following it, and the folders where the system's programs and libraries lie.
#pragma once

#include <cstdint>
#include <string>

#include "velmar/velmar.h"

namespace velmar {

// The folder of the running program, and the folder of the platform library (libVELMAR.so,
// beside the run-time libraries). Empty when unknown.
std::string program_folder();
std::string library_folder();

// Finds a program by its Velmar name ("TOLVANE.EXE"): case-insensitive, and ".EXE" may be left
// off on disk; searched in the program's folder, the libraries' folder, then "../bin" from the
// libraries' folder. A name with "/" is taken as a path. kErrorFileNotFound when none is found.
ApiRet find_program(const char* name, std::string* path);

// Starts the program as a child with the argument string as its one argument (blanks kept) and
// this process's environment. The session id and the process id are both the child's pid.
ApiRet start_session(const char* program, const char* arguments, uint32_t* session_id,
                     uint32_t* process_id);

// Whether a program started by start_session still runs.
bool session_running(uint32_t process_id);

// Waits up to timeout_ms (-1: without limit) for the program to end and gives its exit code
// (128 + the signal number when a signal ended it). kErrorTimeout when it still runs.
ApiRet wait_session(uint32_t process_id, int timeout_ms, int* exit_code);

// Ends a program that start_session started: asked to stop, then killed after a short grace.
ApiRet stop_session(uint32_t process_id);

uint32_t current_process_id();

}  // namespace velmar
