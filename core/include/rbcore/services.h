// The exported services of the core, as compiled code and the other libraries call them.
// Callable services take every argument by reference and end with the optional feedback code.
#pragma once

#include "rt/condition.h"
#include "rt/thread.h"
#include "rt/token.h"

extern "C" {

// Run-time semaphores: 1 module list, 2 thread list, 6 message output, others the global lock.
void ZAR2GETSEMA(int type, void* release_routine);
void ZAR2RELSEMA(int type, void* release_routine);
void ZAR2RELGLOBSEM();

// Threads and per-thread data.
void _ZAR2CRTH(void* (*routine)(void*), uint32_t* thread_id, uint32_t* stack_size, void* argument,
               uint32_t creation_flags, ConditionToken* feedback);
void _ZAR2TRTH(uint32_t thread_id, ConditionToken* feedback);
void* _ZAR2GETLOCALDATA(MemberBlock* member);
void _ZAR2MTHR(uint32_t* result);
void _ZAR2CHKMAIN(uint32_t* result);
void _zar2387();

// Storage.
void ZARGTST(int32_t* heap_id, int32_t* size, void** address, ConditionToken* feedback);
void _ZAR2GTST(int32_t heap_id, int32_t size, void** address, uint32_t reserved, ConditionToken* feedback);
void ZARFRST(void** address, ConditionToken* feedback);
void ZARCZST(void** address, int32_t* new_size, ConditionToken* feedback);
void ZARCRHP(int32_t* heap_id, int32_t* initial_size, int32_t* increment, int32_t* options,
             ConditionToken* feedback);
void ZARDSHP(int32_t* heap_id, ConditionToken* feedback);
void ZAR2GTTL(int32_t* size, void** address, ConditionToken* feedback);
void ZAR2FRTL(void** address, ConditionToken* feedback);

// Condition tokens.
void ZARNCOD(int16_t* value1, int16_t* value2, int16_t* token_case, int16_t* severity, int16_t* control,
             const char* facility, uint32_t* instance, ConditionToken* result, ConditionToken* feedback);
void ZARDCOD(const ConditionToken* token, int16_t* value1, int16_t* value2, int16_t* token_case,
             int16_t* severity, int16_t* control, char* facility, uint32_t* instance,
             ConditionToken* feedback);
void ZARGTOK(ConditionToken* result, ConditionToken* feedback);
// Signals a condition: returns only when a handler resumes it.
void ZARSGL(const ConditionToken* token, void* qualifying_data, ConditionToken* feedback);
void ZARITOK(ConditionToken* result, ConditionToken* feedback);
// The feedback-code rule of the core's callable services, for the other libraries' services:
// with a feedback code the result is copied there (success included); without one a failure is
// signalled, or on a terminating thread only its message is written.
void _ZAR2RESULT(ConditionToken* feedback, const ConditionToken* result);

// Resumption and goto. ZARMRCR and ZARMRCE move the resume point of the condition whose handler
// calls them (ZARMRCE to a label); _ZAR2MOVEEIP steps the resume point past the faulting
// instruction; ZARGOTO and _ZARGOTO transfer control to a label in an older frame.
void ZARMRCR(uint32_t* move_type, ConditionToken* feedback);
void ZARMRCE(const Label* label, ConditionToken* feedback);
void _ZAR2MOVEEIP(ConditionToken* feedback);
void ZARGOTO(const Label* label, ConditionToken* feedback);
void _ZARGOTO(const Label* label, ConditionToken* feedback);

// User condition handlers of the calling frame: registered (with a token word the handler
// receives) and unregistered.
void ZARHDLR(void** routine, uint32_t* token_word, ConditionToken* feedback);
void ZARHDLU(void** routine, ConditionToken* feedback);

// Attention handlers: nodes of the list at VOKDATA+0x30, newest first.
struct AttentionHandlerNode {
    void (*routine)(int32_t* kind, int32_t* answer);
    AttentionHandlerNode* next;
};
RT_LAYOUT_SIZE(AttentionHandlerNode, 8);
AttentionHandlerNode* _ZAR2REVENTHANDLER(void (*routine)(int32_t*, int32_t*));
void _ZAR2UEVENTHANDLER(AttentionHandlerNode* handle);

// The stack: the caller of a frame (frame, code address and procedure trailer there), the
// procedure-range pair of a code address, of the main procedure and of the current procedure,
// the product level and platform, and the caller's stack pointer.
void _ZAR2WALK(uint32_t* frame, uint32_t* code, uint32_t* caller_frame, uint32_t* caller_code,
               ProcedureTrailer** trailer);
void _ZAR2PITPROC(void** code, void** pair);
void _ZAR2MAINPIT(void** pair);
void _ZAR2CUPIT(void** code, void** start, ProcedureTrailer** trailer);
void ZARGPID(uint32_t* level, uint32_t* platform, ConditionToken* feedback);
uint32_t _ZAR2GSTK();

// Line numbers from a module's debug information: the line of a code address, the address of
// a line in a routine, and the routine's statement table.
void _ZAR2GLN(void** code, uint32_t* line, uint32_t* word1, uint32_t* word2, ConditionToken* feedback);
uint32_t _ZAR2GEIP(uint32_t line, void* routine, ConditionToken* feedback);
void _ZAR2GSLT(void* routine, uint32_t ignored, uint32_t** array, ConditionToken* feedback);

// The window procedure of the message window's dialogs, and that of the details window's text.
uint32_t _ZAR2DLGP(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2);
uint32_t _ZA2CUAPC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2);

// The core's own language control block (member id "JOX").
extern uint8_t JOXLCB[];

// Start-up and termination.
void* ZARINT(UserExit init_exit, UserExit preinit_exit, UserExit term_exit, UserExit exitlist_exit, void* lcb,
             ModuleInfoBlock* mib, void* entry_frame, void* handle, void* stack_position, uint32_t level,
             uint32_t, uint32_t);
void ZAR2FREEMIT(void* module_handle);
int ZAR2DIUX(void* module_handle, int flag);
void ZARBINT(ZarCxit*);
void ZARBXITA(ZarCxit*);
void ZARBTRM(ZarCxit*);
void ZARBTRMA(ZarCxit*);
[[noreturn]] void ZARTREN(int32_t* modifier, int32_t* return_code);
[[noreturn]] void ZARTREC(int32_t* modifier, int32_t* return_code);
void ZARSERC(int32_t* return_code, ConditionToken* feedback);
void ZARGERC(int32_t* result, ConditionToken* feedback);
[[noreturn]] void _ZAREXTD();
void ZARRTX(void (**routine)(uint8_t**), ConditionToken* feedback);
void _ZARRTX(void (*routine)(uint8_t**), ConditionToken* feedback);
void ZARUTX(void (**routine)(uint8_t**), ConditionToken* feedback);
void _ZARUTX(void (*routine)(uint8_t**), ConditionToken* feedback);
void _ZAR2WALKEXITLIST(uint8_t** frame, uint8_t** out_frame, ProcedureTrailer** out_trailer);
uint32_t _ZAR2RLM(const char* member_id);

}  // extern "C"

extern "C" {

// Instance-specific information and message inserts. Strings arrive with the caller's
// descriptors (descriptor marker) or, without them, as 2-byte-prefixed strings; an output area
// without a descriptor is 80 fixed characters.
void _ZARCISI(ConditionToken* token, ConditionToken* feedback);
void ZARCMI(ConditionToken* token, int32_t* number, void* insert, ConditionToken* feedback);
void _ZAR2CMI(ConditionToken* token, int32_t* count, const char* const* inserts, ConditionToken* feedback);
void ZARGMI(const ConditionToken* token, int32_t* number, void* area, ConditionToken* feedback);
void ZARSMO(ConditionToken* token, ConditionToken* feedback);
void ZARGMOF(const ConditionToken* token, int32_t* result, ConditionToken* feedback);
void ZARSAPT(ConditionToken* token, int32_t* value, ConditionToken* feedback);
void ZARSQDT(ConditionToken* token, void** qualifying_data, ConditionToken* feedback);
void ZARGQDT(const ConditionToken* token, void** qualifying_data, ConditionToken* feedback);

// Messages. Destinations: 1 and 2 the message output (MSGFILE or standard error), 3 standard
// output. Strings without descriptors: CHARACTER VARYING in, 80 fixed characters out.
void ZARMSG(const ConditionToken* token, int32_t* destination, ConditionToken* feedback);
void ZARMOUT(const void* string, int32_t* destination, ConditionToken* feedback);
void ZARMGET(const ConditionToken* token, void* area, int32_t* index, ConditionToken* feedback);
void _ZAR2MSG(const ConditionToken* token, int32_t* insert_count, const char* const* inserts,
              int32_t* destination, ConditionToken* feedback);
void _ZAR2MGET(const ConditionToken* token, int32_t* insert_count, const char* const* inserts, char* buffer,
               int32_t* buffer_length, int32_t* message_length, ConditionToken* feedback);
void _ZAR2MOUT(const void* varying, int32_t* destination, int32_t* handle, ConditionToken* feedback);
// A message with a details part (details NULL: none), of the severity, to destination 1 or 2:
// written message first, details after; in a Glasswork program without MSGFILE a message box
// whose DETAILS button shows message and details in the details window. The strings by the
// kinds of their descriptors, as ZARMOUT reads its string.
void _ZAR2MCUA(const void* message, const void* details, int32_t* severity, int32_t* destination,
               ConditionToken* feedback);
void _ZAR2EMSG(const ConditionToken* token, int32_t* destination, ConditionToken* feedback);
void _ZAR2GMSG(int32_t* handle, ConditionToken* feedback);
void _ZAR2LMSG(ConditionToken* feedback);
void _ZAR2UMSG(ConditionToken* feedback);
// Writes the NUL-terminated prompt (NULL: none) to standard output and reads one reply line
// from the input handle into pool storage, its line end as CR LF (0 bytes: the input ended);
// the caller frees the reply with ZAR2FRTL.
void _ZAR2PRMT(int32_t* handle, char** reply, int32_t* reply_length, const char* prompt, ConditionToken* feedback);

}  // extern "C"

// Language-interface services: the caller's own arguments, events, modules, FETCH, converters.
struct Zar2EventBlock {
    uint32_t size;             // 24
    uint32_t event;
    char caller[4];            // "ZAR" from the common layer, "KVA" from the PL/I library
    uint32_t return_code;      // set by the handler: 0 means the answer counts
    uint32_t answer;           // set by the handler
    void* data;
};
RT_LAYOUT_SIZE(Zar2EventBlock, 24);
RT_LAYOUT_AT(Zar2EventBlock, return_code, 12);
RT_LAYOUT_AT(Zar2EventBlock, data, 20);

// Event 1 (module load) and event 2 (module free) data.
struct Zar2ModuleEventData {
    uint32_t size;             // 12
    void* module_handle;       // event 1: set by a handler that loaded the module
    char* name;                // event 1: the name in a 256-byte buffer
};
RT_LAYOUT_SIZE(Zar2ModuleEventData, 12);

using Zar2EventHandler = uint32_t (*)(Zar2EventBlock* block);

// The caller's FETCH record.
struct Zar2FetchRecord {
    void* entry;               // 0 when not fetched
    void* module_record;
};
RT_LAYOUT_SIZE(Zar2FetchRecord, 8);

// String kinds by which ZARGSI reports a caller's string argument, and by which the core reads
// and writes string arguments.
enum Zar2StringKind : int {
    kKindNone = 0,           // no descriptor
    kKindNotString = 1,
    kKindChar = 2, kKindCharNul = 3, kKindCharVar = 4, kKindCharVar4 = 5,
    kKindBit = 6, kKindBitVar = 7, kKindBitVar4 = 8,
    kKindGraphic = 9, kKindGraphicNul = 10, kKindGraphicVar = 11, kKindGraphicVar4 = 12,
    kKindCharArray = 40, kKindGraphicArray = 41,
    kKindHostChar = 50, kKindHostCharNul = 51, kKindHostCharVarRev = 52, kKindCharVarRev = 53,
    kKindHostCharVar = 54, kKindBitVarRev = 55, kKindGraphicVarRev = 56,
};

extern "C" {
void ZARGSI(uint16_t* argument_number, int32_t* kind, int32_t* current, int32_t* maximum, ConditionToken* feedback);
void ZARDOD(uint16_t* argument_number, uint32_t* byte0, uint32_t* byte1, uint32_t* byte2, uint32_t* byte3,
            uint32_t* word, ConditionToken* feedback);
void ZARTSTA(int32_t* result, uint16_t* argument_number, ConditionToken* feedback);
void ZARTEST(void* command, ConditionToken* feedback);
void _ZAR2REGEVTHNDLER(uint32_t slot, Zar2EventHandler handler, ConditionToken* feedback);
uint32_t _ZAR2CALLEVTHNDLER(Zar2EventBlock* block, ConditionToken* feedback);
void _ZAR2QUERYEVTHNDLER(uint32_t slot, Zar2EventHandler* handler, ConditionToken* feedback);
void ZAR2LOAD(void* module_name, void** module_handle, ConditionToken* feedback);
void ZAR2FREE(void** module_handle, ConditionToken* feedback);
void _ZAR2FERT(void* module_name, void* entry_name, uint32_t ordinal, Zar2FetchRecord* record, int32_t* loaded,
               ConditionToken* feedback);
void _ZAR2RLRT(Zar2FetchRecord* record, int32_t* state, ConditionToken* feedback);
void _ZAR2CA2E(void* target, const void* source, uint32_t length);
void _ZAR2CE2A(void* target, const void* source, uint32_t length);
void _ZAR2QUERYDEBUG(void** handle, ConditionToken* feedback);
}  // extern "C"

// Pre-initialised run-time interface: a foreign program drives enclaves in DLL mode.
extern "C" {
void _ZAR2ACTV(void* registration_area);
void _ZAR2DACT();
void _ZAR2STRT(void* registration_area);
void _ZAR2REST(void* registration_area);
void _ZAR2MRST();
void _ZAR2MEND(void* label);
}  // extern "C"
