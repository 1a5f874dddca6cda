// Module services: loading and freeing modules by name, entry lookup, and which module holds an
// address. Modules are the process's ELF objects; a module handle is the loader's handle of the
// object (the same value whether the module was loaded here or at process start).
//
// Names: a module name ("KELDRV", "pldebug") is found case-insensitively as lib<name>.so or
// <name>.so, a trailing ".DLL" of the name dropped, in the search path: the program's folder,
// the libraries' folder (where libVELMAR.so lives), then the folders named in the environment
// variable VELMAR_LIBPATH (separated by ':' or ';'). A name with a '/' is a file path and is
// loaded as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

using ModuleHandle = uint32_t;

// Return codes of the module services, as the Velmar kernel gives them.
enum ModuleRet : uint32_t {
    kModuleOk = kNoError,
    kModuleNotFound = 2,            // no such module in the search path (ERROR_FILE_NOT_FOUND)
    kModuleTooManyOpenFiles = 4,    // the process is out of file handles
    kModuleInvalidHandle = kErrorInvalidHandle,
    kModuleBadLength = 24,          // the caller's name buffer is too small
    kModuleOrdinalsUnsupported = 50,// entry lookup by ordinal: modules here have none
    kModuleInvalidName = 123,       // empty name or a character a module name cannot hold
    kModuleEntryNotFound = 127,     // no such entry in the module
    kModuleBadFormat = 193,         // the file was found but could not be loaded
    kModuleNameTooLong = 206,       // longer than kMaxModuleName
    kModuleInvalidAddress = kErrorInvalidAddress,
};

// The longest module name or path the services take, without its NUL.
inline constexpr size_t kMaxModuleName = 259;
// Room for a full module name with its NUL.
inline constexpr size_t kModuleNameBuffer = 4096;

// Loads a module (or counts one more load of a loaded one) and stores its handle.
uint32_t load_module(const char* name, ModuleHandle* handle);

// Undoes one load_module. A handle that this service did not load is refused
// (kModuleInvalidHandle), so that modules loaded at process start are never unloaded here.
uint32_t free_module(ModuleHandle handle);

// The number of loads through load_module that are not yet freed; 0 for an unknown handle.
uint32_t module_load_count(ModuleHandle handle);

// The entry of that name exported by the module itself (not by the modules it depends on).
uint32_t query_entry(ModuleHandle handle, const char* entry_name, void** address);
// By ordinal: ELF modules have no ordinals, so the answer is kModuleOrdinalsUnsupported (or
// kModuleInvalidHandle for a handle that is not loaded).
uint32_t query_entry_by_ordinal(ModuleHandle handle, uint32_t ordinal, void** address);

// The handle of a loaded module, by module name (as for load_module) or by full path;
// kModuleNotFound when no loaded module has that name. Loads nothing.
uint32_t query_module_handle(const char* name, ModuleHandle* handle);

// Whether a module of that name, or with that handle, is loaded now.
bool module_is_loaded(const char* name);
bool module_handle_is_loaded(ModuleHandle handle);

// The full path of a loaded module, NUL-terminated in buffer[size]; kModuleBadLength when it
// does not fit (nothing is written past the buffer).
uint32_t query_module_name(ModuleHandle handle, char* buffer, size_t size);

// The module that contains an address: its handle and (when buffer is not NULL) its full path;
// kModuleInvalidAddress when no module holds the address.
uint32_t query_module_from_address(const void* address, ModuleHandle* handle, char* buffer, size_t size);

// The handle of the process's executable.
uint32_t query_program_module(ModuleHandle* handle);

}  // namespace velmar
