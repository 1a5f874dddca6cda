// The member table: registration of language members by id and level, releasing a member, and
// the calls of their termination routines in reverse registration order.
#include "process/members.h"

#include <cstring>

#include "rbcore/services.h"

namespace {

// The anchor starts main_routine as all ones, not null, so a null test would take an unset main
// routine for a known one.
bool main_routine_known() {
    return VOKDATA.main_routine != reinterpret_cast<MainRoutineRecord*>(~uintptr_t{0});
}

// Ids are compared over at most four characters. An entry released by _ZAR2RLM keeps its id and is
// still found here, so a member that registers again reuses its old slot.
MemberTableEntry* find_member(const char* id) {
    for (uint32_t i = 0; i < VOKDATA.member_count; ++i) {
        MemberTableEntry& e = VOKDATA.members[i];
        if (std::strncmp(e.id, id, 4) == 0)
            return &e;
    }
    return nullptr;
}

// The termination code a member receives for a request, or 0 when its flags do not select it.
int termination_code(int request, uint32_t flags) {
    // Requests -1 and -2 pass through whatever the flags say. Request 0 is delivered as code 2,
    // because 0 is the answer for a member that is not selected.
    switch (request) {
    case -1: return -1;
    case -2: return -2;
    case 0: return (flags & kMemberTerm2) ? 2 : 0;
    case 1: return (flags & kMemberTerm1) ? 1 : 0;
    case 3: return (flags & kMemberTerm3) ? 3 : 0;
    case 4: return (flags & kMemberTerm4) ? 4 : 0;
    default: return 0;
    }
}

}  // namespace

int zar2_registration_exit_code(RegistrationResult r) {
    switch (r) {
    case RegistrationResult::kOk: return 0;
    case RegistrationResult::kUnknownRecord:
    case RegistrationResult::kNoMainRoutine: return 100;
    case RegistrationResult::kTableFull:
    case RegistrationResult::kEvent1Null: return 101;
    case RegistrationResult::kUpgradeEvent1Null: return 102;
    }
    return 100;
}

// The message follows from the exit code, so the two cannot disagree: kTableFull gives 101 and
// therefore ZAR3564. kOk also falls to the default, so callers test for success first.
int zar2_registration_ctval(RegistrationResult r) {
    switch (zar2_registration_exit_code(r)) {
    case 101: return ctv::ZAR3564;
    case 102: return ctv::ZAR3565;
    default: return ctv::ZAR3563;
    }
}

// A new id is appended to the table; a known id is replaced only by a higher level. name_kept is
// only ever set to true here, so the caller must start it as false and frees module_name itself if
// it stays so.
RegistrationResult zar2_register_member(MemberBlock* block, bool program_iteration, char* module_name,
                                        bool* name_kept) {
    MemberTableEntry* entry = find_member(block->id);
    if (!entry) {
        if (VOKDATA.member_count >= kMaxMembers)
            return RegistrationResult::kTableFull;
        uint32_t index = VOKDATA.member_count;
        // The slot is counted before the event routine runs, so a registration made from inside
        // that routine would take the next index and not this one.
        VOKDATA.member_count = index + 1;
        block->member_index = index;
        if ((block->flags & kMemberEvent1) && block->event_routine) {
            void* data = block->event_routine(kEventRegistration, block->member_data);
            if (!data) {
                // The member is not registered: its slot is given back, so that a run that goes
                // on (DLL mode) keeps no counted entry that was never filled.
                if (VOKDATA.member_count == index + 1)
                    VOKDATA.member_count = index;
                return RegistrationResult::kEvent1Null;
            }
            block->member_data = data;
        }
        MemberTableEntry& e = VOKDATA.members[index];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.id, block->id, 4);
        e.level = block->level;
        e.order_key = block->order_key;
        e.condition_handler = block->condition_handler;
        // The rebind mark belongs to the table: it is stripped from the block's flags and set
        // below only for registrations outside the program iteration, together with the module
        // name.
        e.flags = block->flags & ~kMemberRebind;
        e.member_data = block->member_data;
        e.termination_routine = block->termination_routine;
        e.event_routine = block->event_routine;
        if (!program_iteration) {
            // The entry stores the pointer, not a copy. Members of one module share the text, and
            // name_kept stops the caller from freeing it.
            e.module_name = module_name;
            e.termination_name = block->termination_name;
            e.flags |= kMemberRebind;
            *name_kept = true;
        }
        return RegistrationResult::kOk;
    }

    // The block receives the existing data and index even when its level is too low to replace the
    // entry. An event routine called for an upgrade is therefore passed the data already in the
    // table.
    block->member_data = entry->member_data;
    block->member_index = static_cast<uint32_t>(entry - VOKDATA.members);
    // With an entry at level 3, a block at level 3 changes nothing and one at level 4 takes over.
    // A released entry has level 0, so any level from 1 up refills it.
    if (block->level <= entry->level)
        return RegistrationResult::kOk;
    if ((block->flags & kMemberEvent1) && block->event_routine) {
        void* data = block->event_routine(kEventRegistration, block->member_data);
        if (!data)
            return RegistrationResult::kUpgradeEvent1Null;
        block->member_data = data;
    }
    entry->level = block->level;
    entry->order_key = block->order_key;
    entry->condition_handler = block->condition_handler;
    // A rebind mark already in the entry survives an upgrade by the program iteration, which
    // leaves the stored module name in place too.
    entry->flags = (block->flags & ~kMemberRebind) | (entry->flags & kMemberRebind);
    entry->termination_routine = block->termination_routine;
    entry->event_routine = block->event_routine;
    if (!program_iteration) {
        if (entry->module_name && entry->module_name != module_name &&
            std::strcmp(entry->module_name, module_name) != 0) {
            void* old = entry->module_name;
            ZARFRST(&old, nullptr);
        }
        entry->module_name = module_name;
        entry->termination_name = block->termination_name;
        entry->flags |= kMemberRebind;
        *name_kept = true;
    }
    return RegistrationResult::kOk;
}

// Members with order key 0 register during the walk, the others afterwards by ascending key: keys
// 5, 0, 2, 5 register as 0, 2, 5, 5. A failure does not undo members registered before it.
RegistrationResult zar2_register_members(void* lcb, ModuleInfoBlock* mib, bool program_iteration,
                                         char* module_name, bool* name_kept) {
    MemberBlock* later[kMaxMembers];
    int later_count = 0;
    bool main_seen = false;
    RegistrationResult result = RegistrationResult::kOk;

    bool known = zar2_walk_lcb(lcb, mib, [&](uint32_t type, uint8_t* record) {
        // The callback cannot stop the walk, so after the first failure the remaining records are
        // passed over and that result is kept.
        if (result != RegistrationResult::kOk)
            return;
        if (type == kLcbMember) {
            auto* block = reinterpret_cast<MemberBlock*>(record);
            if (block->order_key == 0) {
                result = zar2_register_member(block, program_iteration, module_name, name_kept);
            } else if (later_count < kMaxMembers) {
                later[later_count++] = block;
            } else {
                result = RegistrationResult::kTableFull;
            }
        } else if (type == kLcbMainRoutine) {
            main_seen = true;
            // The first main routine recorded stays; later records only count as seen.
            if (program_iteration && !main_routine_known())
                VOKDATA.main_routine = reinterpret_cast<MainRoutineRecord*>(record);
        }
    });
    if (!known)
        return RegistrationResult::kUnknownRecord;
    if (result != RegistrationResult::kOk)
        return result;

    // Stable insertion sort by order key: equal keys keep their order in the block.
    for (int i = 1; i < later_count; ++i) {
        MemberBlock* b = later[i];
        int j = i;
        while (j > 0 && later[j - 1]->order_key > b->order_key) {
            later[j] = later[j - 1];
            --j;
        }
        later[j] = b;
    }
    for (int i = 0; i < later_count; ++i) {
        result = zar2_register_member(later[i], program_iteration, module_name, name_kept);
        if (result != RegistrationResult::kOk)
            return result;
    }
    if (program_iteration && !main_seen)
        return RegistrationResult::kNoMainRoutine;
    return RegistrationResult::kOk;
}

// The index is signed so that an empty table starts at -1 and the loop does not run. Released
// members are skipped because their termination routine is null.
void zar2_call_member_terminations(int request) {
    for (int i = static_cast<int>(VOKDATA.member_count) - 1; i >= 0; --i) {
        MemberTableEntry& e = VOKDATA.members[i];
        if (!e.termination_routine)
            continue;
        int code = termination_code(request, e.flags);
        if (code == 0)
            continue;
        zar2_call_member_termination(e, code);
    }
}

// Releasing clears the level and routines but leaves the slot and count alone, since member blocks
// hold indexes into the table. A null id releases nothing and still answers the count.
extern "C" uint32_t _ZAR2RLM(const char* member_id) {
    if (member_id) {
        for (uint32_t i = 0; i < VOKDATA.member_count; ++i) {
            MemberTableEntry& e = VOKDATA.members[i];
            if (std::strncmp(e.id, member_id, 4) == 0) {
                e.level = 0;
                e.condition_handler = nullptr;
                e.termination_routine = nullptr;
                e.event_routine = nullptr;
            }
        }
    }
    return VOKDATA.member_count;
}
