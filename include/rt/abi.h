// Conventions shared by every fixed layout and exported entry of the run time.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "the run time is a 32-bit x86 system");

// Exported names are C symbols with the exact spelling of the system's interface.
#define RT_EXTERN_C extern "C"

// Module-local symbols that every module defines for itself (its start-up routine, its own
// control blocks, its final routine) must never bind to another module's copy.
#define RT_MODULE_LOCAL __attribute__((visibility("hidden")))
// Names the module's own final routine, int routine(void* module_handle, int flag), in section
// zar_module_final, where the module's start-up routine finds it (flag 1: module termination).
#define RT_MODULE_FINAL_ROUTINE(routine)                                                          \
    [[gnu::used, gnu::section("zar_module_final")]] static int (*const rt_module_final_entry)(void*, int) = \
        routine

// A service that finds its caller's argument area (and the descriptor list after it) from the
// address of one of its parameters needs that parameter where the caller put it.
// AddressSanitizer moves a parameter whose address is taken into a guarded copy in its frame, so
// the sanitizer build leaves such services uninstrumented (what they call is checked). The
// address of a parameter, not the frame base, is where the arguments are: a frame that realigns
// the stack keeps its frame pointer away from them.
#define RT_READS_ARGUMENT_AREA __attribute__((no_sanitize_address))

// Layout checks: size and offset of each field a fixed layout gives.
#define RT_LAYOUT_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), #type " size")
#define RT_LAYOUT_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
