// Fixed layouts of PL/I files: the file constant that compiled code lays per declared file, the
// blocks it leads to (closed-file template, file control block, open-file list entry), the file
// operation requests of the 26 slots, the stream statement block of GET and PUT, the text move
// request, OPEN's open block and the file event block, and the exported tables of the library.
// Compiled code, PLIDUMP, termination and the debugger read these; every offset is asserted.
//
// Bit strings (attribute words, permitted-statement masks, option words) are byte arrays: byte 0
// first, bit 0x80 the first bit of each byte. Compare them with the helpers, never as integers.
#pragma once

#include "rt/abi.h"
#include "rt/descriptors.h"

// ---- Attribute words ----

struct AttributeWord {
    uint8_t b[4];

    bool has(int byte, uint8_t mask) const { return (b[byte] & mask) != 0; }
    void set(int byte, uint8_t mask) { b[byte] |= mask; }
    void clear(int byte, uint8_t mask) { b[byte] &= static_cast<uint8_t>(~mask); }
    bool any() const { return (b[0] | b[1] | b[2] | b[3]) != 0; }
};
RT_LAYOUT_SIZE(AttributeWord, 4);

// (byte, mask) of each attribute.
namespace attr {
struct Bit { int byte; uint8_t mask; };
inline constexpr Bit kRecord{0, 0x01};
inline constexpr Bit kStream{0, 0x02};
inline constexpr Bit kStringFile{0, 0x20};
inline constexpr Bit kMakePrint{0, 0x40};
inline constexpr Bit kInput{1, 0x80};
inline constexpr Bit kOutput{1, 0x40};
inline constexpr Bit kUpdate{1, 0x20};
inline constexpr Bit kSequential{1, 0x08};
inline constexpr Bit kDirect{1, 0x04};
inline constexpr Bit kTransient{1, 0x02};
inline constexpr Bit kKeyed{2, 0x80};
inline constexpr Bit kPrint{2, 0x40};
inline constexpr Bit kExclusive{2, 0x20};
inline constexpr Bit kExternal{2, 0x04};
inline constexpr Bit kUnbuffered{2, 0x02};
inline constexpr Bit kBuffered{2, 0x01};
inline constexpr Bit kLinesizeGiven{3, 0x08};
inline constexpr Bit kPagesizeGiven{3, 0x04};
}  // namespace attr

inline bool has(const AttributeWord& w, attr::Bit bit) { return w.has(bit.byte, bit.mask); }
inline void set(AttributeWord& w, attr::Bit bit) { w.set(bit.byte, bit.mask); }

// ---- Environment block (compiled code, files with ENVIRONMENT options) ----

struct ValuedOption {
    uint8_t code;              // 4 KEYLENGTH, 8 KEYLOC (1-based), 12 RECSIZE
    uint8_t reserved[3];
    int32_t value;
};
RT_LAYOUT_SIZE(ValuedOption, 8);

struct EnvironmentBlock {
    uint8_t organisation;      // 0x00/0x80 CONSECUTIVE, 0x10 REGIONAL, 0x20 RELATIVE, 0x40 INDEXED, 0xe0 TRAX
    uint8_t options[7];        // option bits, byte 1 of the block is options[0]
    int32_t count;             // valued options that follow
    ValuedOption valued[];
};
RT_LAYOUT_SIZE(EnvironmentBlock, 12);
RT_LAYOUT_AT(EnvironmentBlock, count, 8);

enum : uint8_t {
    kOrgConsecutive = 0x00, kOrgConsecutive2 = 0x80, kOrgRegional = 0x10,
    kOrgRelative = 0x20, kOrgIndexed = 0x40, kOrgTrax = 0xe0,
};

// ---- File constant and blocks ----

struct FileBlockHead;

// The file's name: signed 16-bit length, then the characters.
struct FileName {
    int16_t length;
    char text[];
};

struct FileConstant {
    FileBlockHead** current_block_word;
    AttributeWord declared;
    AttributeWord excluded;
    const FileName* name;
    void* environment;         // EnvironmentBlock*, or (in a list entry's copy) the file event block
    uint32_t reserved;
};
RT_LAYOUT_SIZE(FileConstant, 24);
RT_LAYOUT_AT(FileConstant, name, 12);
RT_LAYOUT_AT(FileConstant, environment, 16);

// Every slot routine takes the address of its request.
using FileSlot = void (*)(void* request);

enum FileSlotIndex : int {
    kSlotNotAllowed = 0, kSlotRecordException, kSlotFileQuery, kSlotReserved4, kSlotOpenFile,
    kSlotCloseFile, kSlotStreamStart, kSlotLocateRecord, kSlotWriteRecord, kSlotRewriteRecord,
    kSlotDeleteRecord, kSlotReadRecord, kSlotUnlockRecord, kSlotRecord14, kSlotPutItem, kSlotGetItem,
    kSlotReserved17, kSlotReserved18, kSlotReserved19, kSlotReserved20, kSlotFindOpen, kSlotSetState,
    kSlotQueryState, kSlotReserved24, kSlotReserved25, kSlotReserved26,
    kSlotCount = 26,
};

// The head of every block a file constant can reach: closed-file template, file control block,
// open-file list entry, string file control block.
struct FileBlockHead {
    FileBlockHead* self;
    uint32_t reserved;
    void* link;
    FileSlot slots[kSlotCount];
};
RT_LAYOUT_SIZE(FileBlockHead, 116);
RT_LAYOUT_AT(FileBlockHead, slots, 12);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotStreamStart == 0x24);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotLocateRecord == 0x28);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotRecord14 == 0x40);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotPutItem == 0x44);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotFindOpen == 0x5C);
static_assert(offsetof(FileBlockHead, slots) + 4 * kSlotReserved26 == 0x70);

// The block a file constant leads to: file constant -> current-block word -> block -> its word 0.
inline FileBlockHead* current_block(const FileConstant* fc) { return (*fc->current_block_word)->self; }

// ---- Requests ----

struct FileRequest {
    FileRequest* link;         // OPEN_FILE and CLOSE_FILE chains
    FileConstant* file;
    void* operand;             // statement block, open options, termination flag, query value
    uint32_t query_kind;
};
RT_LAYOUT_SIZE(FileRequest, 16);

struct OpenOptions {
    AttributeWord attributes;
    AttributeWord excluded;
    int32_t linesize;          // low 16 bits, signed, when attributes byte 3 0x08
    int32_t pagesize;          // low 16 bits, signed, when attributes byte 3 0x04
    const void* title;
    const StringDescriptor* title_descriptor;
    uint32_t reserved;
};
RT_LAYOUT_SIZE(OpenOptions, 28);

struct FindRequest {
    FileConstant* file;
    FileBlockHead** current_block_word;  // out
    uint32_t answer;                     // out: 0 none, 1 open, 2 opened and now closed
};
RT_LAYOUT_SIZE(FindRequest, 12);

struct StateRequest {
    FileBlockHead* block;
    uint32_t closed;           // 0 open, other closed
};
RT_LAYOUT_SIZE(StateRequest, 8);

// ---- File control block ----

enum : uint8_t {
    kKindNative = 0x20, kKindService = 0x24, kKindTerminal = 0x28,
};

// State flags (offset 188).
enum : uint8_t {
    kStateInError = 0x02, kStateTransmitError = 0x04, kStateFileStatus = 0x08, kStateClosedByTermination = 0x10,
    kStateClosing = 0x20, kStateEndOfFile = 0x40, kStateFresh = 0x80,
};

// Environment options (offset 181).
enum : uint8_t {
    kEnvKeylength = 0x02, kEnvKeyloc = 0x04, kEnvCtlasa = 0x08, kEnvBkwd = 0x10, kEnvScalarVarying = 0x20,
    kEnvGraphic = 0x40, kEnvGenkey = 0x80,
};

// Terminal-and-line flags (offset 191).
enum : uint8_t { kLineTerminal = 0x01, kLineConvertAsa = 0x80 };

// Stream flags (offset 256).
enum : uint8_t { kStreamEndpageRaised = 0x80, kStreamCopyActive = 0x40, kStreamPutpageCr = 0x20 };

struct StreamStatementBlock;

struct RecordPart {
    void* iocb_pool;                    // 192
    void* iocb_free;                    // 196
    void* iocb_active;                  // 200
    void* iocb_current;                 // 204
    void* record_number_cell;           // 208
    int32_t key_location;               // 212, 0-based
    int16_t key_length;                 // 216
    uint8_t reserved218[3];
    uint8_t record_flags2;              // 221
    uint8_t reserved222[2];
    void* terminal_request;             // 224
    uint8_t reserved228[12];            // to 239
};
RT_LAYOUT_SIZE(RecordPart, 48);

struct FileControlBlock;
using StreamTransmitter = void (*)(FileControlBlock* fcb);

struct StreamPart {
    uint8_t* work_area;                 // 192
    void* normaliser_state;             // 196
    StreamTransmitter transmitter;      // 200
    uint8_t* line;                      // 204: line position (ASA byte before it on output)
    uint8_t* copy_start;                // 208
    FileConstant* copy_file;            // 212
    StreamStatementBlock* statement;    // 216
    const int16_t* tab_table;           // 220
    uint32_t reserved224;
    int32_t column;                     // 228
    uint32_t input_counters[2];         // 232
    int32_t pageno;                     // 240
    int32_t count;                      // 244
    int32_t lineno;                     // 248
    int16_t pagesize;                   // 252
    int16_t linesize;                   // 254
    uint8_t flags;                      // 256
    uint8_t output_buffering;           // 257: private to the transmitters (0 not yet decided)
    uint8_t reserved258[2];
    uint32_t work_size;                 // 260
    void* terminal_request;             // 264
    uint8_t* console_rest;              // 268: console input: the rest of a reply cut at the buffer
    int32_t console_rest_length;        // 272
};
RT_LAYOUT_SIZE(StreamPart, 84);

struct FileControlBlock {
    FileBlockHead head;                 // 0: own address, reserved, open-file list entry, slots
    uint8_t permitted[2];               // 116
    uint8_t permitted_options[2];       // 118
    uint8_t required_options[2];        // 120
    uint8_t required_write_options[2];  // 122
    AttributeWord attributes;           // 124
    FileConstant* file;                 // 128
    void* event_block;                  // 132
    uint32_t size;                      // 136: 240 or 276
    int32_t handle;                     // 140
    uint8_t* buffer;                    // 144
    uint32_t buffer_size;               // 148
    int32_t buffered;                   // 152: stream input: bytes in the buffer
    int32_t next_line;                  // 156: stream input: 1-based position of the next line
    int32_t left;                       // 160: characters left / string length
    int32_t last_length;                // 164
    int32_t recsize;                    // 168
    void* line_ring;                    // 172
    uint8_t status1;                    // 176
    uint8_t status2;                    // 177
    uint8_t reserved178[2];
    uint8_t organisation;               // 180
    uint8_t environment;                // 181
    uint8_t record_format;              // 182
    uint8_t reserved183;
    uint8_t kind;                       // 184
    uint8_t device_class;               // 185
    uint8_t device_code;                // 186
    uint8_t reserved187;
    uint8_t state;                      // 188
    uint8_t record_flags;               // 189
    uint8_t charset;                    // 190: 0x40 host character set
    uint8_t line_flags;                 // 191
    union {
        RecordPart record;
        StreamPart stream;
    };

    FileControlBlock* block_self() { return reinterpret_cast<FileControlBlock*>(head.self); }
};
inline constexpr uint32_t kRecordFcbSize = 240;
inline constexpr uint32_t kStreamFcbSize = 276;
RT_LAYOUT_SIZE(FileControlBlock, kStreamFcbSize);
RT_LAYOUT_AT(FileControlBlock, permitted, 116);
RT_LAYOUT_AT(FileControlBlock, attributes, 124);
RT_LAYOUT_AT(FileControlBlock, file, 128);
RT_LAYOUT_AT(FileControlBlock, event_block, 132);
RT_LAYOUT_AT(FileControlBlock, size, 136);
RT_LAYOUT_AT(FileControlBlock, handle, 140);
RT_LAYOUT_AT(FileControlBlock, buffer, 144);
RT_LAYOUT_AT(FileControlBlock, buffer_size, 148);
RT_LAYOUT_AT(FileControlBlock, buffered, 152);
RT_LAYOUT_AT(FileControlBlock, next_line, 156);
RT_LAYOUT_AT(FileControlBlock, left, 160);
RT_LAYOUT_AT(FileControlBlock, last_length, 164);
RT_LAYOUT_AT(FileControlBlock, recsize, 168);
RT_LAYOUT_AT(FileControlBlock, line_ring, 172);
RT_LAYOUT_AT(FileControlBlock, status1, 176);
RT_LAYOUT_AT(FileControlBlock, organisation, 180);
RT_LAYOUT_AT(FileControlBlock, environment, 181);
RT_LAYOUT_AT(FileControlBlock, record_format, 182);
RT_LAYOUT_AT(FileControlBlock, kind, 184);
RT_LAYOUT_AT(FileControlBlock, device_class, 185);
RT_LAYOUT_AT(FileControlBlock, device_code, 186);
RT_LAYOUT_AT(FileControlBlock, state, 188);
RT_LAYOUT_AT(FileControlBlock, record_flags, 189);
RT_LAYOUT_AT(FileControlBlock, charset, 190);
RT_LAYOUT_AT(FileControlBlock, line_flags, 191);
RT_LAYOUT_AT(FileControlBlock, record.iocb_pool, 192);
RT_LAYOUT_AT(FileControlBlock, record.record_number_cell, 208);
RT_LAYOUT_AT(FileControlBlock, record.key_location, 212);
RT_LAYOUT_AT(FileControlBlock, record.key_length, 216);
RT_LAYOUT_AT(FileControlBlock, record.record_flags2, 221);
RT_LAYOUT_AT(FileControlBlock, record.terminal_request, 224);
RT_LAYOUT_AT(FileControlBlock, stream.work_area, 192);
RT_LAYOUT_AT(FileControlBlock, stream.transmitter, 200);
RT_LAYOUT_AT(FileControlBlock, stream.line, 204);
RT_LAYOUT_AT(FileControlBlock, stream.copy_start, 208);
RT_LAYOUT_AT(FileControlBlock, stream.copy_file, 212);
RT_LAYOUT_AT(FileControlBlock, stream.statement, 216);
RT_LAYOUT_AT(FileControlBlock, stream.tab_table, 220);
RT_LAYOUT_AT(FileControlBlock, stream.column, 228);
RT_LAYOUT_AT(FileControlBlock, stream.input_counters, 232);
RT_LAYOUT_AT(FileControlBlock, stream.pageno, 240);
RT_LAYOUT_AT(FileControlBlock, stream.count, 244);
RT_LAYOUT_AT(FileControlBlock, stream.lineno, 248);
RT_LAYOUT_AT(FileControlBlock, stream.pagesize, 252);
RT_LAYOUT_AT(FileControlBlock, stream.linesize, 254);
RT_LAYOUT_AT(FileControlBlock, stream.flags, 256);
RT_LAYOUT_AT(FileControlBlock, stream.work_size, 260);
RT_LAYOUT_AT(FileControlBlock, stream.terminal_request, 264);
RT_LAYOUT_AT(FileControlBlock, stream.console_rest, 268);
RT_LAYOUT_AT(FileControlBlock, stream.console_rest_length, 272);

// ---- Open-file list entry ----

struct OpenFileListEntry {
    OpenFileListEntry* self;            // 0
    OpenFileListEntry* next;            // 4
    FileBlockHead* current;             // 8: the file control block while open, the entry while closed
    FileSlot slots[kSlotCount - 1];     // 12: a copy of KVABOFC1's slots; slot 26's place is the next word
    FileConstant* constant_copy;        // 112: address of `copy`
    FileConstant copy;                  // 116
    FileBlockHead* current_block_word;  // 140
    FileName name;                      // 144: length, then the characters
};
inline constexpr uint32_t kListEntryBaseSize = 146;
RT_LAYOUT_AT(OpenFileListEntry, current, 8);
RT_LAYOUT_AT(OpenFileListEntry, slots, 12);
RT_LAYOUT_AT(OpenFileListEntry, constant_copy, 112);
RT_LAYOUT_AT(OpenFileListEntry, copy, 116);
RT_LAYOUT_AT(OpenFileListEntry, current_block_word, 140);
RT_LAYOUT_AT(OpenFileListEntry, name, 144);

// ---- Stream statement block (compiled code, one per GET or PUT statement) ----

enum : uint8_t {  // statement flags (+0x2c)
    kStmtCopy = 0x01, kStmtGet = 0x02, kStmtString = 0x10, kStmtEdit = 0x20, kStmtList = 0x40, kStmtData = 0x80,
};
enum : uint8_t {  // option flags (+0x2d)
    kOptPage = 0x20, kOptSkip = 0x40, kOptLine = 0x80,
};
enum : uint8_t {  // call flags (+0x2e)
    kCallEnd = 0x01, kCallSemicolon = 0x10, kCallControlItem = 0x80,
};

struct StreamStatementBlock {
    int32_t count;                      // 0x00: SKIP(n) / LINE(n)
    FileConstant* copy_file;            // 0x04
    void* string;                       // 0x08
    const StringDescriptor* string_descriptor;  // 0x0c
    void* data_list;                    // 0x10
    const void* source;                 // 0x14
    const void* source_type;            // 0x18
    const StringDescriptor* source_descriptor;  // 0x1c
    void* target;                       // 0x20
    const void* target_type;            // 0x24
    const StringDescriptor* target_descriptor;  // 0x28
    uint8_t statement_flags;            // 0x2c
    uint8_t option_flags;               // 0x2d
    uint8_t call_flags;                 // 0x2e
    uint8_t call_flags2;                // 0x2f
    uint8_t active;                     // 0x30
    uint8_t reserved31;
    uint16_t pending;                   // 0x32
    FileControlBlock* fcb;              // 0x34
    int32_t items;                      // 0x38
    uint32_t reserved3c;
    void* format_frame;                 // 0x40
    uint8_t base_frame[28];             // 0x44
    void* format_list;                  // 0x60
    uint32_t format_environment;        // 0x64
};
RT_LAYOUT_SIZE(StreamStatementBlock, 0x68);
RT_LAYOUT_AT(StreamStatementBlock, source, 0x14);
RT_LAYOUT_AT(StreamStatementBlock, target_type, 0x24);
RT_LAYOUT_AT(StreamStatementBlock, statement_flags, 0x2c);
RT_LAYOUT_AT(StreamStatementBlock, active, 0x30);
RT_LAYOUT_AT(StreamStatementBlock, pending, 0x32);
RT_LAYOUT_AT(StreamStatementBlock, fcb, 0x34);
RT_LAYOUT_AT(StreamStatementBlock, items, 0x38);
RT_LAYOUT_AT(StreamStatementBlock, format_frame, 0x40);
RT_LAYOUT_AT(StreamStatementBlock, base_frame, 0x44);
RT_LAYOUT_AT(StreamStatementBlock, format_list, 0x60);

// A format item as the X/COLUMN routines read it: code byte, flags, 16-bit width.
struct FormatItemHead {
    uint8_t code;                       // 0x60 X, 0x64 COLUMN, 0x68 SKIP, 0x6C LINE, 0x70 PAGE
    uint8_t flags;
    int16_t width;
};
RT_LAYOUT_SIZE(FormatItemHead, 4);

// ---- Text move request ----

enum : uint8_t {  // action flags, output
    kMoveEndLine = 0x20, kMoveNoTab = 0x08, kMoveReplace = 0x04, kMoveAppendIfEmpty = 0x02,
};
enum : uint8_t {  // fill flags, output
    kFillBlanks = 0x80, kFillLine = 0x10, kFillPage = 0x08,
};

struct TextMoveRequest {
    uint8_t action;
    uint8_t fill;
    uint8_t unused;
    uint8_t scan;
    int32_t count;
    uint32_t unused2[2];
    int32_t taken;
    int32_t raw_taken;
    int32_t length;
    void* raw_target;
    const void* text;
};
RT_LAYOUT_SIZE(TextMoveRequest, 36);
RT_LAYOUT_AT(TextMoveRequest, count, 4);
RT_LAYOUT_AT(TextMoveRequest, length, 24);
RT_LAYOUT_AT(TextMoveRequest, text, 32);

// ---- OPEN's open block (per file being opened; path capacity + 124 bytes) ----

enum : uint8_t {  // device codes
    kDevNone = 0, kDevNul = 1, kDevPrn = 2, kDevLpt = 3, kDevCon = 4, kDevKbd = 5, kDevStdin = 6,
    kDevStdout = 7, kDevStderr = 8, kDevScreen = 9,
};
enum : uint8_t {  // definition flags
    kDefFound = 0x01, kDefNamed = 0x02, kDefExists = 0x80,
};
enum : uint8_t {  // option byte 1
    kOpt1AmthdFsys = 0x80, kOpt1AmthdDdm = 0x40, kOpt1Blksize = 0x20, kOpt1Recsize = 0x10, kOpt1Reccount = 0x08,
    kOpt1Termlbuf = 0x04, kOpt1Keyloc = 0x02, kOpt1Keylength = 0x01,
};
enum : uint8_t {  // option byte 2
    kOpt2AppendN = 0x80, kOpt2AppendY = 0x40, kOpt2WritethruY = 0x20, kOpt2AsyncY = 0x10, kOpt2AsaN = 0x08,
    kOpt2AsaY = 0x04, kOpt2MemoryY = 0x02, kOpt2ChgkeyN = 0x01,
};
enum : uint8_t {  // option byte 3
    kOpt3PutpageCr = 0x80, kOpt3PutpageNocr = 0x40, kOpt3Ascii = 0x20, kOpt3Ebcdic = 0x10, kOpt3Asis = 0x08,
    kOpt3ShareNone = 0x04, kOpt3ShareRead = 0x02, kOpt3ShareAll = 0x01,
};

struct OpenBlock {
    char dd_name[31];                   // 0, blank-padded
    uint8_t reserved31;
    uint8_t device;                     // 32
    uint8_t definition_flags;           // 33
    uint8_t reserved34[2];
    uint8_t source_flags;               // 36: 0x40 definition from TITLE or the event handler
    uint8_t reserved37[3];
    int32_t default_index;              // 40: 0 none, 1 SYSPRINT, 2 SYSIN, 3 PLIDUMP
    uint32_t reserved44;
    int32_t definition_length;          // 48
    const char* definition;             // 52
    uint32_t reserved56;
    char* file_name;                    // 60
    int16_t file_name_length;           // 64
    int16_t reserved66;
    uint8_t option1;                    // 68
    uint8_t option2;                    // 69
    uint8_t option3;                    // 70
    uint8_t record_format;              // 71
    int32_t recsize;                    // 72
    int32_t blksize;                    // 76
    int32_t reccount;                   // 80
    int32_t termlbuf;                   // 84
    int32_t keyloc;                     // 88: KEYLOC - 1
    int32_t keylength;                  // 92
    uint8_t reserved96[24];
    int32_t path_capacity;              // 120
    char file_name_buffer[];            // 124
};
RT_LAYOUT_SIZE(OpenBlock, 124);
RT_LAYOUT_AT(OpenBlock, device, 32);
RT_LAYOUT_AT(OpenBlock, definition_flags, 33);
RT_LAYOUT_AT(OpenBlock, source_flags, 36);
RT_LAYOUT_AT(OpenBlock, default_index, 40);
RT_LAYOUT_AT(OpenBlock, definition_length, 48);
RT_LAYOUT_AT(OpenBlock, definition, 52);
RT_LAYOUT_AT(OpenBlock, file_name, 60);
RT_LAYOUT_AT(OpenBlock, file_name_length, 64);
RT_LAYOUT_AT(OpenBlock, option1, 68);
RT_LAYOUT_AT(OpenBlock, record_format, 71);
RT_LAYOUT_AT(OpenBlock, recsize, 72);
RT_LAYOUT_AT(OpenBlock, keylength, 92);
RT_LAYOUT_AT(OpenBlock, path_capacity, 120);
RT_LAYOUT_AT(OpenBlock, file_name_buffer, 124);

// ---- File event block and data (the program's file-event handler) ----

struct FileEventBlock {
    uint32_t size;                      // 24
    uint32_t event;                     // 16 OPEN, 17 OPEN failed, 18 service OPEN, 19 service CLOSE
    char caller[4];                     // "KVA" and 0
    uint32_t return_code;
    uint8_t answer[4];                  // bytes 16-19 of the block: answer bits in bytes 18 and 19
    void* data;
};
RT_LAYOUT_SIZE(FileEventBlock, 24);

struct FileEventData {
    uint32_t size;                      // 0: 622
    FileEventBlock* block;              // 4
    int16_t name_length;                // 8
    char name[34];                      // 10
    char dd_name[8];                    // 44
    char* file_name_buffer;             // 52: address of offset 354
    void* definition;                   // 56: address of offset 96
    AttributeWord attributes;           // 60
    uint8_t organisation;               // 64
    uint8_t environment_options;        // 65
    uint8_t reserved66;
    uint8_t answer_bits;                // 67
    int32_t keylength;                  // 68
    int32_t keyloc;                     // 72
    int32_t recsize;                    // 76
    int16_t pagesize;                   // 80
    int16_t reserved82;
    int16_t linesize;                   // 84
    uint8_t reserved86[10];
    int16_t definition_length;          // 96
    char definition_text[256];          // 98
    char file_name[260];                // 354
    uint8_t saved_environment[8];       // 614
};
inline constexpr uint32_t kFileEventDataSize = 622;
RT_LAYOUT_AT(FileEventData, name, 10);
RT_LAYOUT_AT(FileEventData, dd_name, 44);
RT_LAYOUT_AT(FileEventData, attributes, 60);
RT_LAYOUT_AT(FileEventData, answer_bits, 67);
RT_LAYOUT_AT(FileEventData, recsize, 76);
RT_LAYOUT_AT(FileEventData, pagesize, 80);
RT_LAYOUT_AT(FileEventData, linesize, 84);
RT_LAYOUT_AT(FileEventData, definition_length, 96);
RT_LAYOUT_AT(FileEventData, file_name, 354);
RT_LAYOUT_AT(FileEventData, saved_environment, 614);
static_assert(sizeof(FileEventData) >= kFileEventDataSize);

// ---- Exported data and routines of the library's file support ----

// PLITABS: stream defaults and tab stops (thirteen signed 16-bit words).
enum : int {
    kTabsPagesize = 1, kTabsLinesize = 2, kTabsTerminalDepth = 3, kTabsCount = 7, kTabsFirstStop = 8,
};

extern "C" {
extern FileBlockHead KVABOFC1;
extern const int16_t PLITABS[13];
extern const uint8_t PLIDDT[];
extern const int16_t PLITRML[];
int32_t KVABOPA2(const char* variable_name, OpenBlock* open_block);
}
