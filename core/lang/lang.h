// The language-interface services inside the core: the caller's string arguments read through
// their descriptors, the character converters, loading modules by name, the event registry and
// the attached debugger. Nothing here is exported; the exported names are in rbcore/services.h.
#pragma once

#include <cstddef>

#include "internal.h"
#include "rbcore/services.h"

// ---- String arguments (string_argument.cpp) -------------------------------------------------

// The descriptor list of a routine whose frame base is frame, entered by a call that returned to
// return_address: NULL when the call carries no descriptor marker (*marked false) or passes none.
void* const* zar2_marked_descriptor_list(const uint8_t* frame, const void* return_address, bool* marked);
// The descriptor of declared argument number (1-based) of a routine whose frame base is frame,
// entered by a call that returned to return_address: NULL when the call carries no descriptor
// marker; *marked tells whether it did.
const void* zar2_marked_descriptor(const uint8_t* frame, const void* return_address, int number,
                                   bool* marked);
// The address a routine's frame returns to, as its caller laid it: a return slot taken over by
// a frame exit or by an activation holds the true address elsewhere.
void* zar2_true_return_address(const uint8_t* frame);

// What a string argument is: its kind (from the descriptor), its data and the declared maximum.
struct Zar2StringArgument {
    int kind;
    uint8_t* data;
    uint32_t maximum;
};
Zar2StringArgument zar2_examine_string(const void* descriptor, void* argument);

// Current and maximum length by the kind table; the result is a _ZARCTVAL index (ZAR0505 when a
// NUL-terminated text has no NUL within its maximum, ZAR0501 for a kind that is not a string).
int zar2_string_lengths(const Zar2StringArgument& a, int32_t* current, int32_t* maximum);

// Copies a name argument into buffer[capacity] as a NUL-terminated ASCII text: host kinds are
// converted, GRAPHIC kinds copied with two NULs, fixed CHARACTER stripped of trailing blanks; an
// argument without a descriptor (kKindNone) is a NUL-terminated text. Results: ZAR3609 for a
// kind that is not a character string, ZAR3610 when the text does not fit (nothing is copied
// past the buffer), success otherwise.
int zar2_copy_name_argument(const Zar2StringArgument& a, char* buffer, size_t capacity);
// Stores a NUL-terminated text back into a string argument when it fits its maximum; false
// (nothing written) when it does not, or when the kind has no known room.
bool zar2_store_name_argument(const Zar2StringArgument& a, const char* text);

// ---- Character converters (code_page.cpp) ---------------------------------------------------

using Zar2Converter = void (*)(void* target, const void* source, uint32_t length);
// The built-in tables (256 bytes each, exact inverses) and routines.
const uint8_t* zar2_builtin_table(bool ascii_to_ebcdic);
void zar2_builtin_ascii_to_ebcdic(void* target, const void* source, uint32_t length);
void zar2_builtin_ebcdic_to_ascii(void* target, const void* source, uint32_t length);
// Installs a converter pair (NULL: the built-in routine of that direction).
void zar2_set_converters(Zar2Converter a2e, Zar2Converter e2a);

// ---- Modules (module_load.cpp, fetch.cpp, user_exit_module.cpp) -----------------------------

// The longest module name the load services take, without its NUL; the name buffer is 256.
inline constexpr size_t kZar2ModuleNameMax = 255;
inline constexpr size_t kZar2ModuleNameBuffer = kZar2ModuleNameMax + 1;

// ZAR2LOAD after the name is taken: raises event 1, loads and stores the handle. name_argument
// (may be NULL) is where a name rewritten by the event handler goes back to. The result token
// goes to the feedback code or is signalled.
void zar2_load_module(const char* name, const Zar2StringArgument* name_argument, void** handle,
                      ConditionToken* feedback);
// A name the load services refuse before anything else: empty, or longer than 255 characters.
bool zar2_module_name_acceptable(const char* name, size_t length);

// Frees every module loaded by FETCH and unlinks its records (end of a pre-initialised enclave).
void zar2_free_fetched_modules();

// Empties event slots 1 to 31.
void zar2_clear_event_slots();

// ---- Debugger (debugger_attach.cpp) ---------------------------------------------------------

// The hooks and the attach are declared in core/internal.h.
