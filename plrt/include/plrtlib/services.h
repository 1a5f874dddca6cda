// The exported names of the PL/I library, as compiled code and the other libraries call them.
// The fixed layouts they pass (condition blocks, descriptors, file blocks, the process block)
// are those of include/rt/; the tables and blocks that are data (KVAPPTCA, KVABOFC1, PLITABS,
// PLIDDT, PLITRML) are declared beside their layouts there.
#pragma once

#include <cstdint>

#include "rbcore/services.h"
#include "rt/condition.h"
#include "rt/descriptors.h"
#include "rt/file.h"
#include "rt/pli_condition.h"
#include "rt/pli_process.h"
#include "rt/pli_storage.h"
#include "rt/token.h"

extern "C" {

// ---- The PL/I member ----
// The language control block that names the member "KVA" to the common layer.
extern uint8_t PLILCB2[];
// The member's event routine and termination routine, and the set-up of a thread's first two
// condition blocks.
void* KVABPIRA(int event, void* member_data);
uint32_t KVABPITA(int kind);
void KVAPPOCA(PliConditionBlock* first, PliConditionBlock* second);
// Entries compiled code calls that have nothing to do here: the data-exit and file-wait
// notices and the profiling hooks.
void KVAPEDXT();
void _KVAPEDXT();
void _KVAPEFWT();
void _PROFILEHOOK32();
void _PROFILEHOOK16();

// ---- Raising PL/I conditions ----
// The thread's current condition block, and setting it (the block in EAX).
PliConditionBlock* _KVAPERNG();
PliConditionBlock* KVAPERNG();
__attribute__((regparm(1))) void _KVAPERNS(PliConditionBlock* block);
// Raises the condition that the current block describes.
uint32_t KVABERRI();
// The message number of a condition code (family and subcode), and the ONCODE of a block.
void KVABETM(uint16_t* number, const uint8_t* family, const uint8_t* subcode);
void KVABEOCA(PliConditionBlock* block);
// FIXEDOVERFLOW, SIZE, STRINGSIZE, STRINGRANGE, SUBSCRIPTRANGE, ERROR for an assignment to a
// NULL pointer, an unallocated variable and a bad area operation.
uint32_t _KVAPERFO();
uint32_t _KVAPERSI();
uint32_t _KVAPERSZ();
uint32_t _KVAPERSR();
uint32_t KVAPERSR();
uint32_t _KVAPERSU();
uint32_t _KVAPERNO();
uint32_t _KVAPERNL();
uint32_t KVAPADFO();
// SIGNAL of a condition: without qualifier, of a named CONDITION, of a file condition, and of
// CONVERSION.
uint32_t _KVAPESGU(int32_t code);
uint32_t _KVAPESGN(int32_t code, const PliConditionName* name);
uint32_t _KVAPESGF(int32_t code, const void* file);
uint32_t _KVAPESGC(int32_t code);

// ---- The condition handler, ON-units and the common layer's conditions ----
void KVABERPL(int32_t* cause, ConditionInfoBlock* cib, int32_t* result, ConditionToken* new_token);
// Runs an ON-unit: entry is its (entry, frame) pair.
void KVAPEONU(void* const* entry);
void KVABEDLK(uint8_t** frame);
// The PL/I condition of a condition of the common layer.
void KVABECVT(ConditionInfoBlock* cib, PliConditionBlock* block, const int32_t* cause);
// The debugger's condition routine, or NULL.
void* KVAPDGET();

// ---- Condition built-ins, RESIGNAL, STOP, EXIT and FINISH ----
uint16_t _KVAPEOCD();
uint32_t _KVAPEOCT();
void _KVAPEONL(const void** address, const StringDescriptor** descriptor);
void _KVAPEOST(const uint8_t* selector, const void** address, StringDescriptor** descriptor);
void* _KVAPEOCA();
void* _KVAPEOCE();
void _KVAPEOUS();
void _KVAPEOUC();
void _KVAPEOUG();
void _KVAPEOFB(void** address);
uint32_t _KVAPERNI();
void _KVAPERNC(const void** address, uint32_t* length);
void KVABEOLC(PliConditionBlock* block, const ConditionInfoBlock* cib);
void _KVAPERSL();
void _KVAPEFSH();
void KVABEFSH();
void _KVAPESTP();
void KVABESTP();
void _KVAPEXIT();
void KVABEXIT();

// A GOTO out of the program (the label in EAX): FINISH at the program's end point, then the
// GOTO.
__attribute__((regparm(1))) void _KVAPERFB(const Label* label);
// The attention handler: the kind of the signal (3: not an attention interrupt) and the answer
// (0 none, -1 go on, else the token to raise).
void KVAPEACH(int32_t* kind, int32_t* result);

// ---- Condition messages ----
void KVABESMA(const uint16_t* number, PliConditionBlock* block, const ConditionInfoBlock* cib,
              const uint8_t* flags, void** text, uint32_t* length);

// ---- Storage: the primitives, generations of controlled variables and AREA ----
// Storage from the run-time pool and the library heap (STORAGE, repeated after a normal return
// of its ON-unit), and from the user heap (ERROR); their frees (size not used). The size or the
// anchor in EAX, the second argument in EDX.
__attribute__((regparm(2))) void* _KVAPPGDT(int32_t size);
__attribute__((regparm(2))) void* _KVAPPGDC(int32_t size);
__attribute__((regparm(2))) void* _KVAPPGDA(int32_t size);
__attribute__((regparm(2))) void _KVAPPGDU(int32_t size, void** pointer);
__attribute__((regparm(2))) void _KVAPPGDB(int32_t size, void** pointer);
// ALLOCATE of a generation from the pool, the library heap and the user heap (returns its data
// address), and FREE of the newest generation to the pool and to its heap.
__attribute__((regparm(2))) void* _KVAPPAFT(void** anchor, int32_t size);
__attribute__((regparm(2))) void* _KVAPPAFC(void** anchor, int32_t size);
__attribute__((regparm(2))) void* _KVAPPAFA(void** anchor, int32_t size);
__attribute__((regparm(2))) void _KVAPPAFU(void** anchor);
__attribute__((regparm(2))) void _KVAPPAFB(void** anchor);
// AREA: allocation (offset out; flag 1 when it failed), FREE of an element (its pointer's
// address; the second argument is not read), assignment (the second argument is the area whose
// extent is read) and the largest block that could be allocated. Sizes by value.
void _KVAPPAMA(void* area, const PliAreaDescriptor* descriptor, int32_t* offset, int32_t size, int32_t* flag);
void _KVAPPAMB(void* area, const void* unused, void* const* element, int32_t size);
void _KVAPPAMC(const void* source, const void* source_extent, void* target, const PliAreaDescriptor* target_descriptor);
int32_t _KVAPPAMF(const void* area, const PliAreaDescriptor* descriptor);

// ---- Array descriptors and aggregate mapping ----
// The padding, multipliers and virtual origin of an array of the descriptor's element length
// and the alignment mask. The offsets and lengths of an aligned structure from its mapping
// description (4-byte items) into its structure descriptor; the results are the major
// structure's start offset from an alignment boundary and its alignment mask. The same for an
// unaligned structure in bits (masks and lengths in bits; offsets stored in bytes with their
// remaining bits in byte 2 of the members' array and string descriptors). The delta taken
// from the offset of every member below the first item's level; for an unaligned structure
// also every bit offset moved so that the first member's becomes bit_offset. A VARYING value
// cut after its first slash (the length prefix in native order when native_order is not 0; the
// ASCII slash when ascii is not 0, else the code page 037 one). Numbers by value.
void _KVAPADSA(ArrayDescriptor* array, int32_t mask);
void _KVAPADMA(int32_t* start, int32_t* mask, void* descriptor, const void* mapping);
void _KVAPADMU(int32_t* start, int32_t* mask, void* descriptor, const void* mapping);
void _KVAPADRA(int32_t delta, void* descriptor, const void* mapping);
void _KVAPADRU(int32_t delta, void* descriptor, const void* mapping, int32_t bit_offset);
void _KVAPADRX(void* value, int32_t native_order, int32_t ascii);

// ---- FETCH, RELEASE and DELAY ----
// FETCH of the entry a name gives ("module/entry", "module%ordinal" or "name"; ERROR 9250 when
// it cannot be had), the call of a fetchable entry (fetched on its first call), RELEASE (ERROR
// 9256) and DELAY of a number of milliseconds (none for 0 or less, at most 23 hours 59 minutes).
void _KVAPFRF(Zar2FetchRecord* entry, const void* name, const StringDescriptor* descriptor);
void* _KVAPFRO(Zar2FetchRecord* entry, const void* name, const StringDescriptor* descriptor);
void _KVAPFRR(Zar2FetchRecord* entry);
void _KVAPJDLY(int32_t milliseconds);

// ---- Tasks ----
// A task variable, laid by compiled code: the task's thread id and its end event.
struct PliTaskVariable {
    uint32_t thread_id;
    void* end_event;
};
// How a task ended, as _KVAPTSTS answers: still running (or no such task), its entry returned,
// EXIT, the implicit action of a condition (an unhandled ERROR), or its thread was ended under
// it (_KVAPTSTO, or the end of the run).
enum : int32_t { kTaskRunning = -1, kTaskReturned = 0, kTaskExited = 1, kTaskFailed = 2, kTaskStopped = 3 };
// ATTACH: count is the number of argument words after it (at least 3: entry, task variable or
// NULL, stack size, then the task's argument words, copied for the task); a stack size of 0 or
// less takes the default. Fewer than 3, or more argument words than half the task's stack
// holds, SIGNAL ERROR as a thread that cannot be made does. WAIT for a task's end (ERROR 3500), DETACH (3501), the stopping of a
// task (3503), how it ended, and the task body that every task's thread runs.
void _KVAPTATT(uint32_t count, void* entry, PliTaskVariable* task, int32_t stack_size, ...);
void _KVAPTWAI(PliTaskVariable* task);
void _KVAPTDET(PliTaskVariable* task);
void _KVAPTSTO(PliTaskVariable* task);
int32_t _KVAPTSTS(const PliTaskVariable* task);
void* KVAPTGLU(void* start_record);

// ---- Sort ----
// The sort built-in subroutines: (sort statement, RECORD statement, storage, return code, ...)
// with the statements' descriptors in the descriptor list (CHARACTER VARYING without the
// descriptor marker); the storage argument is not read. The input procedure is called as
// procedure(result area of 32,767 bytes, its second word) and returns its record there, as the
// descriptor `returned` describes it; the output procedure as procedure(record, descriptor list
// with its CHARACTER(length) descriptor, its second word). Both answer by PLIRETC: 12 a record,
// 8 end of input, 4 the next record, 16 stop.
void _KVAPSRTA(const void* sort_statement, const void* record_statement, const void* storage, int32_t* rc);
void _KVAPSRTB(const void* sort_statement, const void* record_statement, const void* storage, int32_t* rc,
               void* input, uint32_t input_word, const StringDescriptor* returned);
void _KVAPSRTC(const void* sort_statement, const void* record_statement, const void* storage, int32_t* rc,
               void* output, uint32_t output_word);
void _KVAPSRTD(const void* sort_statement, const void* record_statement, const void* storage, int32_t* rc,
               void* input, uint32_t input_word, const StringDescriptor* returned, void* output,
               uint32_t output_word);
// The RECORD statement's type letter (into *type) and maximum length.
int32_t FIND_TYPE_AND_LENGTH(const char* text, int32_t length, char* type);

// ---- DISPLAY ----
// DISPLAY of a message (cut to 126 bytes) and, when reply is not NULL, REPLY into the target
// (at most 72 characters); the last word is not read.
void _KVAPJDSA(const void* message, const StringDescriptor* descriptor, void* reply,
               const StringDescriptor* reply_descriptor, uint32_t unused);

// ---- PLIDUMP ----
// A dump of the program to the file PLIDUMP: the option string and the user identifier, each
// with its string descriptor, either absent (address 0). Option S ends the run with 1000.
void _KVAPDUMP(const void* options, const StringDescriptor* options_descriptor, const void* user,
               const StringDescriptor* user_descriptor);

// ---- Conversions: native entries (C) and their host twins (H) ----
// The tables by source and target type code: 16 rows of 16 entry addresses (0: none); the
// host table lies right after the native one.
extern const uint32_t _KVAPCRUX[256];
extern const uint32_t _KVAPHRUX[256];
void _KVAPCYFF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHYFF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
// Arithmetic to arithmetic: FIXED BINARY to FIXED BINARY, FLOAT and FIXED DECIMAL; FIXED
// DECIMAL to FIXED DECIMAL, FLOAT and FIXED BINARY; FLOAT to FIXED BINARY and FIXED DECIMAL.
void _KVAPCYXX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHYXX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCNF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHNF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCND(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHND(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCKDD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHKDD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCEDF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHEDF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCEFX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHEFX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCHFD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHHFD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCDN(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHDN(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
// Packed decimal of the given precision to a 32-bit integer: without a check (up to 9
// digits), and with SIZE outside the 32-bit range; a null address or a precision of 0 or
// above 31 is refused with ERROR (the answer 0).
int32_t _KVAPCDN4(const uint8_t* packed, uint8_t precision);
int32_t _KVAPHDN4(const uint8_t* packed, uint8_t precision);
int32_t _KVAPCDNQ(const uint8_t* packed, uint8_t precision);
int32_t _KVAPHDNQ(const uint8_t* packed, uint8_t precision);
void _KVAPCCAA(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHCAA(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCCD(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHCD(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCCN(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHCN(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCTHF(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHTHF(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCACA(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHACA(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCNC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHNC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCDC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHDC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCFC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHFC(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);

// ---- Conversions between strings, bits and GRAPHIC, and bit strings with arithmetic values ----
void _KVAPCBBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHBBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCCBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHCBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCCQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHCQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCCGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHCGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCBQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHBQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCBGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHBGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGCA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHGCA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHGBA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHGQA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHGGA(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGCM(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPHGCM(const void* source, const void* source_type, const StringDescriptor* sd, void* target, const void* target_type,
               const StringDescriptor* td);
void _KVAPCGAA(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHGAA(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCPBX(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHPBX(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCPBD(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHPBD(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCPBF(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHPBF(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCRFB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHRFB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCRXB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHRXB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCEDB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHEDB(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPCAGA(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
void _KVAPHAGA(const void* source, const ArithDescriptor* ad, void* target, const void* type, const StringDescriptor* sd);
// The unsigned value of n bits (0 to 32) from the bit offset of the byte at address; the value
// of n bits (0 to 63) as an exact extended FLOAT (in ST0).
uint32_t _KVAPCPBX4(const void* address, int32_t n, int32_t offset);
long double _KVAPCPBFQ(const void* address, int32_t n, int32_t offset);
// A 32-bit integer as right-justified text in a 14-byte buffer; returns its first non-blank.
char* _KVAPCI2C(int32_t value, char* buffer);
char* _KVAPHI2C(int32_t value, char* buffer);
// Byte reversal of 16-bit and 32-bit integers.
uint16_t _KVA2UREV(uint16_t value);
int16_t _KVA2IREV(int16_t value);
uint32_t _KVA4UREV(uint32_t value);
int32_t _KVA4IREV(int32_t value);
// Pictures. The analyser: picture text (ASCII in both families) to a picture descriptor of
// 8 + item count bytes (numeric) or 6 + positions bytes (character), laid at descriptor; a
// fixed picture has at most max_precision digit positions (at most 31 in any case).
void _KVAPBPIC(const char* text, int32_t length, uint8_t* descriptor, int32_t max_precision);
void _KVAPBPHC(const char* text, int32_t length, uint8_t* descriptor, int32_t max_precision);
// Whether an image is a valid edited value of its numeric picture: *result 0 valid, 1 not.
void _KVAPCCQ(const uint8_t* image, const uint8_t* picture, int32_t* result);
void _KVAPHCQ(const uint8_t* image, const uint8_t* picture, int32_t* result);
// Whether a value matches its character picture (*result 0 yes, 1 no); extra: a 256-byte table
// of further characters accepted at A positions (0 accepted), or NULL.
void _KVAPCCP(const uint8_t* value, const uint8_t* picture, int32_t* result, const uint8_t* extra);
void _KVAPHCP(const uint8_t* value, const uint8_t* picture, int32_t* result, const uint8_t* extra);
// Whether two FILE values denote the same file (0) or not (1).
int32_t _KVAPBFCM(const FileConstant* a, const FileConstant* b);
// Moves a character string of any kind into a target of any kind (arguments 3 and 4 unused).
void _KVAPBMPS(const void* source, const StringDescriptor* sd, const void* unused3, const void* unused4, void* target,
               const StringDescriptor* td);
// The arithmetic conversions with a numeric picture source or target; a picture's descriptor
// stands in the place of its arithmetic descriptor.
void _KVAPCHXP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHHXP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCODP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHODP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCHFP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHHFP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCMPX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHMPX(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCMPD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHMPD(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCMPF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHMPF(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCMPP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHMPP(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPCMPB(const void* source, const ArithDescriptor* sd, void* target, const void* type, const StringDescriptor* td);
void _KVAPHMPB(const void* source, const ArithDescriptor* sd, void* target, const void* type, const StringDescriptor* td);
void _KVAPCPBP(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);
void _KVAPHPBP(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td);

// ---- Descriptor-driven arithmetic (the debugger's expression evaluator) ----
// The four precision limits every routine below obeys: the largest FIXED DECIMAL, FIXED BINARY,
// FLOAT DECIMAL and FLOAT BINARY precisions (four bytes; all 0 until set).
void _KVAPZDDI(const uint8_t* limits);
// The common attributes of two operands of an infix operator (arithmetic descriptors, or the
// type words of string operands), the FLOAT attributes of one operand, and the attributes of
// the result of operator op (1 +, 2 -, 3 *, 4 /, 5 **) on two operands of common attributes.
void _KVAPZDDC(ArithDescriptor* out1, ArithDescriptor* out2, const ArithDescriptor* d1, const ArithDescriptor* d2);
void _KVAPZDDF(ArithDescriptor* out, const ArithDescriptor* d);
void _KVAPZDDR(ArithDescriptor* out, const ArithDescriptor* d1, int32_t op, const ArithDescriptor* d2);
// Compares (-1, 0, 1; complex operands 0 equal, 1 unequal, except FIXED DECIMAL, which orders
// the imaginary parts of equal real parts), prefix minus, and infix operations of FIXED BINARY,
// FLOAT and FIXED DECIMAL values. The FIXED infix operations report every overflow as
// FIXEDOVERFLOW (mode 0) or SIZE (any other mode).
int32_t _KVAPZXBC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd);
int32_t _KVAPZFPC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd);
int32_t _KVAPZXDC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd);
void _KVAPZXBP(void* result, const ArithDescriptor* d, const void* x);
void _KVAPZFPP(void* result, const ArithDescriptor* d, const void* x);
void _KVAPZXDP(void* result, const ArithDescriptor* d, const void* x);
void _KVAPZXBI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd, int16_t mode);
void _KVAPZXDI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd, int16_t mode);
void _KVAPZFPI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd);

// ---- Decimal arithmetic ----
// The decimal engine's entry: runs the decimal program at program (cdecl, the caller pops the
// argument), whose frame-relative operands lie in the caller's frame. Compiled code lays the
// program behind the call and jumps around it; it may lie anywhere. Returns the program's value
// with the zero and sign flags set from it.
int32_t KVAPDBCD(const uint8_t* program);

// ---- Stream I/O: the string entries that LIST output calls ----
void _KVAPCBCA(const void* source, const void* source_type, const StringDescriptor* source_descriptor, void* target,
               const void* target_type, const StringDescriptor* target_descriptor);
void _KVAPHBCA(const void* source, const void* source_type, const StringDescriptor* source_descriptor, void* target,
               const void* target_type, const StringDescriptor* target_descriptor);
void _KVAPCCCA(const void* source, const void* source_type, const StringDescriptor* source_descriptor, void* target,
               const void* target_type, const StringDescriptor* target_descriptor);
void _KVAPHCCA(const void* source, const void* source_type, const StringDescriptor* source_descriptor, void* target,
               const void* target_type, const StringDescriptor* target_descriptor);

// ---- Bit-string built-ins ----
// A bit operand is (byte address, length in bits, offset 0-7 of its first bit, 0 the most
// significant). BOOL writes its target at the target's offset, REVERSE a byte-aligned target,
// and neither touches a bit around its target; comparison answers -1, 0 or 1, the
// shorter operand padded with 0 bits; VERIFY and SEARCH take kind 1 and 2, negated for the scans
// from the right.
void _KVAPBBBO(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, void* target,
               int32_t tb, int32_t to, const void* z, int32_t zb, int32_t zo);
void _KVAPBBCC(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, void* target,
               int32_t tb, int32_t to);
int32_t _KVAPBBCM(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo);
void _KVAPBBCY(const void* x, int32_t xb, int32_t xo, int32_t n, void* target, int32_t tb, int32_t to);
int32_t _KVAPBBIX(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, int32_t start);
void _KVAPBBRV(const void* x, int32_t xb, int32_t xo, void* target);
int32_t _KVAPBBSO(const void* x, int32_t xb, int32_t xo);
int32_t _KVAPBBTY(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo);
int32_t _KVAPBBVR(const void* x, int32_t xb, int32_t xo, const void* y, int32_t yb, int32_t yo, int32_t start,
                  int32_t kind);

// ---- Character-string built-ins ----
// A character operand is (address, length) or (address, length, VARYING flag): a flag above 0
// means the address points at a 16-bit length prefix, which gives the length. Comparisons answer
// -1, 0 or 1, the shorter operand padded with the blank of its character set.
int32_t _KVAPBCCA(const void* x, int32_t xl, const void* y, int32_t yl);
int32_t _KVAPBCCE(const void* x, int32_t xl, const void* y, int32_t yl);
int32_t _KVAPBCCM(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv);
// Assignment with padding or truncation; kind 2 right, 254 left, 1 centred with the odd
// character on the left, any other centred with it on the right.
void _KVAPBCCR(const void* source, int32_t sl, int8_t sv, void* target, int32_t tl, int8_t tv, const char* fill,
               int32_t kind);
void _KVAPBCCY(const void* x, int32_t xl, int8_t xv, int32_t n, void* target, int32_t unused, int8_t tv);
// HEX through a 256-entry table of digit pairs: of character data, with a separator before each
// further group of 4 bytes, and of other data by its descriptor's class, flags and precision.
void _KVAPBCHX(const void* source, int32_t count, void* target, const char* pairs);
void _KVAPBCHZ(const void* source, int32_t count, void* target, const char* pairs, const char* separator);
void _KVAPBCHY(const void* data, int32_t length, void* target, const char* pairs, const void* descriptor,
               const char* separator);
int32_t _KVAPBCIX(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start);
void _KVAPBCRV(const void* x, int32_t xl, int8_t xv, void* target, int32_t tmax, int8_t tv);
void _KVAPBCTB(const void* to, int32_t tl, int8_t tv, const void* from, int32_t fl, int8_t fv, uint8_t* table);
void _KVAPBCTR(const void* source, int32_t sl, int8_t sv, void* target, int32_t unused, int8_t tv,
               const uint8_t* table);
void _KVAPBCTM(const void* x, int32_t xl, int8_t xv, const uint8_t* leading, const uint8_t* trailing,
               int32_t* length_out, const void** address_out);
int32_t _KVAPBCTY(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv);
// A verify table (kind 1 or -1: VERIFY, else SEARCH) and the scan through it (direction above
// 0: forwards), which answers a position or 0.
void _KVAPBCVB(const void* set, int32_t sl, int8_t sv, int32_t kind, uint8_t* table);
int32_t _KVAPBCVR(const void* x, int32_t xl, int8_t xv, const uint8_t* table, int32_t start, int32_t direction);

// ---- GRAPHIC-string built-ins ----
// A GRAPHIC operand is (address, length in characters, VARYING flag); a character is two bytes.
// Comparison pads the shorter operand with the graphic blank; VERIFY and SEARCH take kind 1 and
// 2 forwards, -1 VERIFY and other kinds SEARCH backwards.
void _KVAPBGCC(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, void* target,
               int32_t tmax, int8_t tv);
int32_t _KVAPBGCM(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv);
void _KVAPBGCY(const void* x, int32_t xl, int8_t xv, int32_t n, void* target, int32_t unused, int8_t tv);
int32_t _KVAPBGCL(const void* address);
int32_t _KVAPBGIX(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start);
void _KVAPBGRV(const void* x, int32_t xl, int8_t xv, void* target, int32_t tmax, int8_t tv);
int32_t _KVAPBGTY(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv);
int32_t _KVAPBGVR(const void* x, int32_t xl, int8_t xv, const void* y, int32_t yl, int8_t yv, int32_t start,
                  int32_t kind);

// ---- Packed-decimal MIN, MAX and SIGN ----
// Operands are packed values of precision p, (p + 2) / 2 bytes, of one precision and scale. MIN
// and MAX copy the smaller or larger of a and b into target (a negative zero is smaller than a
// positive one); SIGN answers -1, 0 or 1. The sign nibbles B and D are negative.
void _KVAPMPMN(const void* a, const void* b, void* target, int16_t p);
void _KVAPMPMX(const void* a, const void* b, void* target, int16_t p);
int32_t _KVAPMPSI(const void* x, int16_t p);

// ---- Miscellaneous built-ins ----
// ALLOCATION: the number of generations of a controlled variable from the data address of its
// current one (0 for none).
int32_t _KVAPBALC(const void* current);
// The index of value in an ascending table of count integers, else the last index probed.
int32_t _KVAPBOIX(int32_t value, const int32_t* table, int32_t count);
// A data size from a descriptor: its signed 16-bit field at 2 when its first byte is 12, else its
// byte at 5.
int32_t _KVAPBPSZ(const void* descriptor);
// PLIRETV() and PLIRETC(n): the program's return code.
int32_t _KVAPBRCG();
void _KVAPBRCS(int32_t rc);
// RANDOM() and RANDOM(seed): the next number of the math library's uniform generator (strictly
// between 0 and 1, in ST(0)) from the process-wide seed, which RANDOM(seed) sets first. A seed
// of 0 takes one from the clock; a negative seed, an unknown time zone for a clock seed, or a
// math library that cannot be loaded raise ERROR.
double _KVAPBRN0();
double _KVAPBRN1(int32_t seed);
// SUBSTR(x, i) and SUBSTR(x, i, j) of any string type: the substring's address and descriptor.
void _KVAPBSUI(const void* x, const StringDescriptor* d, int32_t i, const void** address, StringDescriptor* result);
void _KVAPBSUJ(const void* x, const StringDescriptor* d, int32_t i, int32_t j, const void** address,
               StringDescriptor* result);

// The date and time built-ins (the math library's date services, loaded on first use). Strings
// go as address and descriptor; a pattern must be one of the 23 accepted ones (else ERROR, and
// the service's default picture is used). A service failure is ERROR with family 195 and a
// subcode by message (any other message 199/4), the result then not stored.
// DAYS(), DAYS(d), DAYS(d, p): a Lilian day.
int32_t _KVAPBDD0();
int32_t _KVAPBDD1(const void* date, const StringDescriptor* d);
int32_t _KVAPBDD2(const void* date, const StringDescriptor* d, const void* pattern, const StringDescriptor* pd);
// SECS(), SECS(t), SECS(t, p): Lilian seconds.
double _KVAPBDS0();
double _KVAPBDS1(const void* stamp, const StringDescriptor* d);
double _KVAPBDS2(const void* stamp, const StringDescriptor* d, const void* pattern, const StringDescriptor* pd);
// DAYSTODATE(d): the 17-character timestamp into target; DAYSTODATE(d, p): the 20-character
// result into the target (at most its length, blanks beyond the result).
void _KVAPBDC1(int32_t days, void* target);
void _KVAPBDC2(int32_t days, const void* pattern, const StringDescriptor* pd, void* target,
               const StringDescriptor* td);
// SECSTODATE(s) and SECSTODATE(s, p): as DAYSTODATE, the seconds on top of the x87 stack (so
// only compiled code's calling sequence reaches them).
void _KVAPBDR1(void* target);
void _KVAPBDR2(const void* pattern, const StringDescriptor* pd, void* target, const StringDescriptor* td);
// DATETIME(): the 17-character timestamp of now; DATETIME(p): now under the pattern.
void _KVAPBDE0(void* target);
void _KVAPBDE1(const void* pattern, const StringDescriptor* pd, void* target, const StringDescriptor* td);
// WEEKDAY() and WEEKDAY(d): 1 = Sunday ... 7 = Saturday.
int32_t _KVAPBDW0();
int32_t _KVAPBDW1(int32_t days);
// DATE(): 6 characters YYMMDD; TIME(): 9 characters HHMISS999.
void _KVAPBDDA(void* target);
void _KVAPBDTI(void* target);
// Local time minus Greenwich time in seconds; 86400.0 when the time zone is not known.
double _KVAPBDTV();

}  // extern "C"
