// Formats that every module lays and the core reads: the start-up header, the language control
// block and its records, the module information block with its procedure-range table, the
// procedure trailer, the member table, the user-exit block ZARCXIT and the core's anchor VOKDATA.
#pragma once

#include "rt/abi.h"

// Level word: version in bits 31-16, release 15-8, modification 7-0.
inline constexpr uint32_t kSystemLevel = 0x00010200;

// The 16 bytes that open _ZARSTART: a short jump over them, the byte 8, "_ZARSTART", the level.
struct StartupHeader {
    uint8_t jump[2];       // EB 0E
    uint8_t eight;         // 8
    char text[9];          // "_ZARSTART"
    uint32_t level;        // 0x00010200; its low byte 0 ends the text
};
RT_LAYOUT_SIZE(StartupHeader, 16);
RT_LAYOUT_AT(StartupHeader, level, 12);

// Record types of a language control block.
enum LcbRecordType : uint32_t {
    kLcbMember = 1,        // 48-byte member block
    kLcbMainRoutine = 2,   // 8-byte main routine record
    kLcbOptions = 3,       // 8-byte options string record
};

using MemberEventRoutine = void* (*)(int event, void* member_data);
using MemberTerminationRoutine = void (*)(int kind);

// Member events and termination kinds.
enum MemberEvent { kEventActivation = 0, kEventRegistration = 1, kEventThreadData = 2,
                   kEventEnclaveStart = 3, kEventActivate4 = 4 };
enum TerminationKind { kTermThreadEnd = -1, kTermMainOrGlasswork = -2, kTermExitList = 1,
                       kTermEnclaveEnd = 2, kTermPreinitEnclave = 3, kTermDeactivation = 4 };

// Member flags.
enum : uint32_t {
    kMemberEvent1 = 0x001,         // event 1 at registration; its result is the member data
    kMemberEvent0Activate = 0x002, // event 0 when _ZAR2ACTV activates a thread
    kMemberTerm1 = 0x004,          // termination kind 1 from the exit list
    kMemberTerm2 = 0x008,          // termination kind 2 at enclave end
    kMemberRebind = 0x010,         // (member table) registered from another module: re-bind by name
    kMemberTerm3 = 0x040,          // termination kind 3, end of a pre-initialised enclave
    kMemberEvent4 = 0x080,         // event 4 when _ZAR2ACTV activates a thread
    kMemberTerm4 = 0x100,          // termination kind 4, thread deactivation
};

struct MemberBlock {
    uint32_t type;                 // 1
    char id[4];                    // three letters and NUL; the eyecatcher of its trailers
    uint32_t level;
    uint32_t order_key;            // 0: register at once
    MemberEventRoutine event_routine;
    void* condition_handler;
    const char* termination_name;
    MemberTerminationRoutine termination_routine;
    uint32_t flags;
    void* member_data;             // filled by the core
    uint32_t member_index;         // filled by the core
    uint32_t reserved;
};
RT_LAYOUT_SIZE(MemberBlock, 48);
RT_LAYOUT_AT(MemberBlock, id, 4);
RT_LAYOUT_AT(MemberBlock, level, 8);
RT_LAYOUT_AT(MemberBlock, order_key, 12);
RT_LAYOUT_AT(MemberBlock, event_routine, 16);
RT_LAYOUT_AT(MemberBlock, condition_handler, 20);
RT_LAYOUT_AT(MemberBlock, termination_name, 24);
RT_LAYOUT_AT(MemberBlock, termination_routine, 28);
RT_LAYOUT_AT(MemberBlock, flags, 32);
RT_LAYOUT_AT(MemberBlock, member_data, 36);
RT_LAYOUT_AT(MemberBlock, member_index, 40);

struct MainRoutineRecord {
    uint32_t type;                 // 2
    void* main_routine;
};
RT_LAYOUT_SIZE(MainRoutineRecord, 8);

struct OptionsRecord {
    uint32_t type;                 // 3
    const char* options;           // NUL-terminated run-time options
};
RT_LAYOUT_SIZE(OptionsRecord, 8);

// One procedure: code offsets [start, end) from the code base; its trailer begins at end.
struct ProcedureRange {
    uint32_t start;
    uint32_t end;
};
RT_LAYOUT_SIZE(ProcedureRange, 8);

struct ModuleInfoBlock {
    uint8_t* code_base;            // filled by the start-up routine
    uint8_t* code_end;             // code base + largest end offset
    ModuleInfoBlock* next;         // module list, ascending code base
    uint32_t table_bytes;          // byte length of the procedure-range table
    void* module_handle;
    char* module_name;             // heap copy made at registration
    uint8_t reserved[32];
    ProcedureRange ranges[];       // table_bytes / 8 pairs

    uint32_t range_count() const { return table_bytes / sizeof(ProcedureRange); }
};
RT_LAYOUT_SIZE(ModuleInfoBlock, 56);
RT_LAYOUT_AT(ModuleInfoBlock, table_bytes, 12);
RT_LAYOUT_AT(ModuleInfoBlock, module_handle, 16);
RT_LAYOUT_AT(ModuleInfoBlock, module_name, 20);
RT_LAYOUT_AT(ModuleInfoBlock, ranges, 56);

// Procedure flags that the core reads.
enum : uint32_t {
    kProcOutermost = 0x00000001,
    kProcCoreDispatch = 0x00000010,
    kProcStandardFrame = 0x00000200,
    kProcVariablePart = 0x00000400,
    kProcSavesEbx = 0x00000800,
    kProcSavesEsi = 0x00001000,
    kProcSavesEdi = 0x00002000,
    kProcFinalPass = 0x00004000,
    kProcNoHandler = 0x00008000,
    kProcLineNumbers = 0x00010000,
    kProcSavesBelowEbp = 0x00040000,
    kProcVariableSizeInFrame = 0x00080000,
    kProcIndirectReturnSlot = 0x00100000,
};

// Laid right after each procedure's code. Words 24 and 28 exist for PL/I procedures, word 32
// only with kProcVariableSizeInFrame.
struct ProcedureTrailer {
    void* handler;                 // 0: the handler of the member named by the eyecatcher
    uint32_t flags;
    char eyecatcher[4];            // "KVA", "ZAR", "VOK"
    uint32_t argument_bytes;
    const char* name;
    uint32_t frame_size;
    uint32_t pli_word;
    void* routine_info;            // PL/I routine information block
    int32_t variable_size_offset;  // frame-pointer offset of the variable part's size
};
RT_LAYOUT_SIZE(ProcedureTrailer, 36);
RT_LAYOUT_AT(ProcedureTrailer, flags, 4);
RT_LAYOUT_AT(ProcedureTrailer, eyecatcher, 8);
RT_LAYOUT_AT(ProcedureTrailer, argument_bytes, 12);
RT_LAYOUT_AT(ProcedureTrailer, name, 16);
RT_LAYOUT_AT(ProcedureTrailer, frame_size, 20);
RT_LAYOUT_AT(ProcedureTrailer, pli_word, 24);
RT_LAYOUT_AT(ProcedureTrailer, routine_info, 28);
RT_LAYOUT_AT(ProcedureTrailer, variable_size_offset, 32);

struct MemberTableEntry {
    char id[4];
    uint32_t level;
    uint32_t order_key;
    void* condition_handler;
    char* module_name;             // only with kMemberRebind
    const char* termination_name;  // only with kMemberRebind
    MemberTerminationRoutine termination_routine;
    uint32_t flags;
    void* member_data;
    MemberEventRoutine event_routine;
};
RT_LAYOUT_SIZE(MemberTableEntry, 40);
RT_LAYOUT_AT(MemberTableEntry, condition_handler, 12);
RT_LAYOUT_AT(MemberTableEntry, termination_routine, 24);
RT_LAYOUT_AT(MemberTableEntry, event_routine, 36);

inline constexpr int kMaxMembers = 64;

// The block handed to every user exit.
struct ZarCxit {
    uint32_t level;                // 0x00010200
    uint32_t function;             // 1 initialisation, 2 termination
    int32_t return_code;
    uint32_t reserved;
    uint32_t argument_length;
    char* argument;                // NULL when empty
    uint8_t* work_buffer;          // 256 bytes, zeroed at process start
    uint32_t preinit_options_length;
    char* preinit_options;
};
RT_LAYOUT_SIZE(ZarCxit, 36);
RT_LAYOUT_AT(ZarCxit, return_code, 8);
RT_LAYOUT_AT(ZarCxit, argument_length, 16);
RT_LAYOUT_AT(ZarCxit, argument, 20);
RT_LAYOUT_AT(ZarCxit, work_buffer, 24);
RT_LAYOUT_AT(ZarCxit, preinit_options, 32);

using UserExit = void (*)(ZarCxit*);

struct ThreadControlBlock;
struct ModuleLoadRecord;

// The core's global anchor.
struct Vokdata {
    ThreadControlBlock* thread_list;       // 0x000
    void* thread_list_mutex;               // 0x004  semaphore type 2
    char* options_text;                    // 0x008  options string records joined by ","
    char core_member_id[4];                // 0x00C  "ZAR"
    ModuleInfoBlock* module_list;          // 0x010
    void* module_list_mutex;               // 0x014  semaphore type 1
    uint32_t threads_created;              // 0x018
    uint32_t reserved_1c[3];               // 0x01C
    uint32_t run_state;                    // 0x028  3 once ZARTREN has begun
    void* global_mutex;                    // 0x02C  every other semaphore type
    void* attention_handlers;              // 0x030
    uint8_t termination_flags;             // 0x034  bit 0 termination begun, bit 1 killed under a debugger
    uint8_t reserved_35[3];
    uint32_t message_state;                // 0x038
    void* message_mutex;                   // 0x03C  semaphore type 6
    uint32_t instance_counter;             // 0x040
    UserExit termination_exit;             // 0x044
    UserExit exit_list_exit;               // 0x048
    MainRoutineRecord* main_routine;       // 0x04C  all ones until known
    uint32_t application_type;             // 0x050  bits 0 and 1: Glasswork program
    uint32_t process_type;                 // 0x054
    void* debugger_entries[6];             // 0x058-0x06C
    char program_name[260];                // 0x070
    uint32_t heap_area[15];                // 0x174-0x1AC heap anchors and statistics
    void* ascii_to_ebcdic;                 // 0x1B0
    void* ebcdic_to_ascii;                 // 0x1B4
    uint32_t century_window;               // 0x1B8  owned by the date services
    ModuleLoadRecord* load_records;        // 0x1BC
    uint32_t enclave_started;              // 0x1C0
    void* dll_end_label;                   // 0x1C4
    uint32_t exit_list_threads;            // 0x1C8
    uint32_t heap_peak;                    // 0x1CC
    uint8_t reserved_1d0[0x30];            // 0x1D0
    uint32_t member_count;                 // 0x200
    MemberTableEntry members[kMaxMembers]; // 0x204
};
RT_LAYOUT_SIZE(Vokdata, 3076);
RT_LAYOUT_AT(Vokdata, thread_list_mutex, 0x004);
RT_LAYOUT_AT(Vokdata, options_text, 0x008);
RT_LAYOUT_AT(Vokdata, core_member_id, 0x00C);
RT_LAYOUT_AT(Vokdata, module_list, 0x010);
RT_LAYOUT_AT(Vokdata, module_list_mutex, 0x014);
RT_LAYOUT_AT(Vokdata, threads_created, 0x018);
RT_LAYOUT_AT(Vokdata, run_state, 0x028);
RT_LAYOUT_AT(Vokdata, global_mutex, 0x02C);
RT_LAYOUT_AT(Vokdata, attention_handlers, 0x030);
RT_LAYOUT_AT(Vokdata, termination_flags, 0x034);
RT_LAYOUT_AT(Vokdata, message_state, 0x038);
RT_LAYOUT_AT(Vokdata, message_mutex, 0x03C);
RT_LAYOUT_AT(Vokdata, instance_counter, 0x040);
RT_LAYOUT_AT(Vokdata, termination_exit, 0x044);
RT_LAYOUT_AT(Vokdata, exit_list_exit, 0x048);
RT_LAYOUT_AT(Vokdata, main_routine, 0x04C);
RT_LAYOUT_AT(Vokdata, application_type, 0x050);
RT_LAYOUT_AT(Vokdata, process_type, 0x054);
RT_LAYOUT_AT(Vokdata, debugger_entries, 0x058);
RT_LAYOUT_AT(Vokdata, program_name, 0x070);
RT_LAYOUT_AT(Vokdata, heap_area, 0x174);
RT_LAYOUT_AT(Vokdata, ascii_to_ebcdic, 0x1B0);
RT_LAYOUT_AT(Vokdata, ebcdic_to_ascii, 0x1B4);
RT_LAYOUT_AT(Vokdata, century_window, 0x1B8);
RT_LAYOUT_AT(Vokdata, load_records, 0x1BC);
RT_LAYOUT_AT(Vokdata, enclave_started, 0x1C0);
RT_LAYOUT_AT(Vokdata, dll_end_label, 0x1C4);
RT_LAYOUT_AT(Vokdata, exit_list_threads, 0x1C8);
RT_LAYOUT_AT(Vokdata, heap_peak, 0x1CC);
RT_LAYOUT_AT(Vokdata, member_count, 0x200);
RT_LAYOUT_AT(Vokdata, members, 0x204);

RT_EXTERN_C Vokdata VOKDATA;
RT_EXTERN_C ZarCxit ZARCXIT;
