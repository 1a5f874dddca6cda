// Start-up's view of the platform: the process's command line, the names and application types
// of its modules, and loading a module to call one routine of it.
#pragma once

#include <cstdint>

// Application-type bits of a module file, as VOKDATA keeps them.
inline constexpr uint32_t kAppTypeDll = 0x8000;
inline constexpr uint32_t kAppTypeGlasswork = 0x0003;

const char* zar2_platform_argument_string();
const char* zar2_platform_program_name();
const char* zar2_platform_module_name(void* module_handle);
bool zar2_platform_application_type(void* module_handle, uint32_t* type);
// Whether the process's executable is a compiled PL/I program (it carries the program marker);
// otherwise the run time was loaded by a foreign program and runs in DLL mode.
bool zar2_platform_has_program();

bool zar2_platform_module_loaded(const char* module_name);
// Loads the module, calls its routine of that name with the code, frees the module again;
// answers the routine's address, or NULL when the module or routine is missing.
void* zar2_platform_rebind(const char* module_name, const char* routine_name, int code);
