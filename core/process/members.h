// Registration of language members and modules, and the calls of the members' termination
// routines. Used by ZARINT, the termination sequence and the pre-initialised interface.
#pragma once

#include "internal.h"

// Why a registration failed; each start-up failure ends the process with its own exit code
// (in DLL mode ZARINT answers 0 instead).
enum class RegistrationResult {
    kOk,
    kUnknownRecord,      // exit 100, entry 100
    kNoMainRoutine,      // exit 100, entry 100
    kTableFull,          // exit 101, entry 101
    kEvent1Null,         // exit 101, entry 101
    kUpgradeEvent1Null,  // exit 102, entry 102
};

// The exit code and _ZARCTVAL entry of a failed registration.
int zar2_registration_exit_code(RegistrationResult r);
int zar2_registration_ctval(RegistrationResult r);

// Registers the members of one language control block (the records from lcb up to mib).
// program_iteration: the program's own registration (members are not marked for re-binding,
// and the first main routine record becomes the main routine). module_name is the heap copy
// of the module's name; *name_kept tells whether a member entry now refers to it.
RegistrationResult zar2_register_members(void* lcb, ModuleInfoBlock* mib, bool program_iteration,
                                         char* module_name, bool* name_kept);

// Registers one member block (see zar2_register_members).
RegistrationResult zar2_register_member(MemberBlock* block, bool program_iteration, char* module_name,
                                        bool* name_kept);

// Member termination requests: -1 thread end, -2 main thread or Glasswork end, 0 enclave end,
// 1 exit list, 3 pre-initialised enclave end, 4 thread deactivation. Members are called from the
// highest index down.
void zar2_call_member_terminations(int request);

// Calls one member's termination routine with a code; a member registered from another module
// whose module is no longer loaded is re-bound by name first.
void zar2_call_member_termination(MemberTableEntry& entry, int code);

// Walks the records of a language control block: calls visit(type, record) for each; stops at
// an unknown type and answers false.
template <typename Visit>
bool zar2_walk_lcb(void* lcb, ModuleInfoBlock* mib, Visit visit) {
    uint8_t* p = static_cast<uint8_t*>(lcb);
    uint8_t* end = reinterpret_cast<uint8_t*>(mib);
    while (p < end) {
        uint32_t type = *reinterpret_cast<uint32_t*>(p);
        uint32_t size = type == kLcbMember ? sizeof(MemberBlock)
                      : type == kLcbMainRoutine ? sizeof(MainRoutineRecord)
                      : type == kLcbOptions ? sizeof(OptionsRecord) : 0;
        if (size == 0)
            return false;
        visit(type, p);
        p += size;
    }
    return true;
}
