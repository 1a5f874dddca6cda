// What start-up needs of the services that other parts of the core provide: the platform's
// view of the process and its modules, options, messages, the exception handler, the exit list,
// the debugger and the code-page and user-exit modules. Services not yet built answer as a run
// without options, debugger or extra modules would.
#pragma once

#include "core/internal.h"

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

void zar2_append_options_text(const char* options);
void zar2_open_message_output();
void zar2_issue_ctval(int ctval_index);
void zar2_report_level_at_start();
void zar2_report_newer_module(const char* name, uint32_t level);
void zar2_attach_debugger();
// 0, or the number of the message that a failure wrote.
int zar2_bind_converters();
int zar2_load_user_exit_module();
void zar2_register_exception_handler();
void zar2_register_exit_list_for_thread();
// A thread that loads a module in DLL mode and has no control block yet gets one.
void zar2_adopt_current_thread();
void zar2_discard_user_heap();
void zar2_thread_register_exit_list(ThreadControlBlock* tcb);
