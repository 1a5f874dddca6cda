// What the file and stream routines of the library share: their internal routines (by the
// names the rest of the library calls them), storage, condition raising, character-set
// conversion, file events and the arithmetic conversions.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "control/raise.h"
#include "convert/charset.h"
#include "plrtlib/services.h"
#include "rt/file.h"
#include "rt/pli_process.h"

extern "C" {
// Slot routines and statement routines (internal to the library).
void KVABSIOA(void* request);
void KVABSIIA(void* request);
void KVABSDLM(void* request);
void KVABSODA(void* request);
void KVABSIDA(void* request);
void KVABSIOT(void* request);
void KVABSIIT(void* request);
void KVABSIST(void* request);
void KVABSMOA(TextMoveRequest* move, StreamStatementBlock* statement);
void KVABSPLA(void* request);
void KVABSPCA(void* request);
void KVABSLOA(void* request);
void KVABSXCA(void* request);
void KVABSXCB(void* request);
void KVABSTOB(FileControlBlock* fcb);
void KVABSTIB(FileControlBlock* fcb);
// The transmitters of terminal files in a windowed program: stream, and record (WRITE, READ).
void KVABSWTA(FileControlBlock* fcb);
void KVABRWTA(void* request);

}

namespace plrt::io {

// OPEN and CLOSE: the routines behind every OPEN_FILE and CLOSE_FILE slot, with a chain of
// requests.
void open_statement(void* request);
void close_statement(void* request);

// ---- Slot routines of the closed-file template, shared with the blocks OPEN builds ----
void slot_not_allowed(void* request);
void slot_no_operation(void* request);
void slot_query_open(void* answer);     // QUERY_STATE answering 0
void slot_query_closed(void* answer);   // answering 1
void slot_set_state(void* request);
void slot_find_open(void* request);

// FIND_OPEN through the file's current block, then attach the file constant to an open file of
// its name. Answers the find code (0, 1, 2) and the current block's QUERY_STATE answer.
uint32_t query_state(FileBlockHead* block);

// ---- Storage (the user heap of the core; plrt/io/storage.cpp) ----
void* get_storage(uint32_t size);       // zeroed; a shortage raises ERROR and does not return
void free_storage(void* address);

// ---- Conditions ----
// Raises a condition qualified by a file constant (or 0); returns KVABERRI's answer.
inline int raise(uint8_t code, uint8_t family, uint8_t subcode, const void* file = nullptr) {
    return plrt::raise_file_condition(code, family, subcode, file);
}
// The ERROR conditions of the file and stream routines, by family and subcode.
struct ErrorCode {
    uint8_t family, subcode;
};
inline constexpr ErrorCode kErrorNoStorage{199, 1};            // no storage for a file routine
inline constexpr ErrorCode kErrorLineTooLong{201, 2};          // a text line longer than the buffer or RECSIZE
inline constexpr ErrorCode kErrorStringFull{227, 2};           // the STRING statement's string is full
inline constexpr ErrorCode kErrorQueryNotApplicable{227, 10};  // a file query the file cannot answer
inline constexpr ErrorCode kErrorPrintControlOnString{227, 36}; // PAGE, LINE or SKIP in a STRING statement
inline constexpr ErrorCode kErrorFileInError{237, 3};          // the file failed to transmit before
inline constexpr ErrorCode kErrorNotPrintFile{237, 4};         // PAGE or LINE on a file that is not PRINT
inline constexpr ErrorCode kErrorNotAllowed{237, 9};           // a statement the file does not allow
inline constexpr ErrorCode kErrorImplicitOpenFailed{237, 16};  // the implicit OPEN left the file closed
inline constexpr ErrorCode kErrorGraphicItem{245, 29};         // a GRAPHIC item to a file without mixed text
inline constexpr ErrorCode kErrorDataEnded{237, 18};           // the input ended inside a quoted string or a skip
inline constexpr ErrorCode kErrorHexDigits{247, 15};           // hexadecimal digits that do not suit the suffix

// The TRANSMIT subcodes of the native transmitters.
inline constexpr uint8_t kTransmitWrite = 1, kTransmitRead = 2;

inline int raise_error(ErrorCode error, const void* file = nullptr) {
    return raise(kCondError, error.family, error.subcode, file);
}

// ---- Character sets ----
// Converts in place between ASCII and EBCDIC through the core's converters (_ZAR2CA2E,
// _ZAR2CE2A: the built-in code page 037 pair, or the TRTAB module's).
void native_to_host(uint8_t* text, uint32_t length);
void host_to_native(uint8_t* text, uint32_t length);

// ---- File events ----
// The program's file-event handler, registered with the core's event services
// (_ZAR2REGEVTHNDLER): whether any of the slots 16-19 holds one, and calling the handler of a
// block's event (_ZAR2CALLEVTHNDLER; none registered: nothing).
enum : uint32_t { kFileEventOpen = 16, kFileEventOpenFailed = 17, kFileEventServiceOpen = 18, kFileEventServiceClose = 19 };
bool file_event_handler_exists();
void call_file_event_handler(FileEventBlock* block);

// ---- Arithmetic items of LIST output ----
// LIST output asks here for the text of an arithmetic or numeric-picture item: the conversion
// entry of the item (native, or host for a host picture) into a CHARACTER target of `width`
// characters (the conversions' list form).
void arithmetic_to_text(const void* source, const void* type, char* target, uint32_t width, bool host);

// ---- OPEN's internal records ----
struct OpenEntry {
    FileControlBlock* fcb;
    FileBlockHead* template_block;
    FileConstant* file;
    FileRequest* request;
    const EnvironmentBlock* environment;
    OpenBlock* open_block;
    FileEventBlock* event_block;
    uint32_t state;
    uint8_t subcode;
    uint8_t flags;             // 0x80 opened, 0x20 redirected standard handle
    uint8_t kind;              // 4 native, 8 record-file service, 12 terminal
    uint8_t reserved;
    AttributeWord attributes;
};
enum : uint8_t { kEntryOpened = 0x80, kEntryRedirected = 0x20 };
enum : uint8_t { kFileNative = 4, kFileService = 8, kFileTerminal = 12 };

void resolve_name(OpenEntry& entry);
void native_open(OpenEntry& entry);
// The open of a terminal file in a windowed program, whose window the director thread makes;
// and its close, which has the window closed and frees the ring and the request block.
void terminal_open(OpenEntry& entry);
void terminal_close(FileControlBlock* fcb);

// The buffer size of a native stream file: RECSIZE and room for the line end and the length
// prefix the transmitters put there (see native_open.cpp).
uint32_t stream_buffer_size(const FileControlBlock& fcb, int32_t recsize, uint32_t asa_extra);

// Ends the current line of a file (not of a STRING statement), as the output text mover does
// for an end-of-line request.
void end_current_line(FileControlBlock* fcb);

// A quoted string as LIST output writes it: the quote, the `length` characters of `text` with
// every quote among them doubled, the closing quote; at most 2 * length + 2 characters. They
// go to put(data, n) in runs, each run that ends in a quote followed by the doubling one; the
// first run that put refuses (answering false) ends the string, and the answer is false.
template <class Put>
bool put_quoted(const uint8_t* text, uint32_t length, uint8_t quote, Put&& put) {
    if (!put(&quote, 1))
        return false;
    while (length > 0) {
        const auto* q = static_cast<const uint8_t*>(std::memchr(text, quote, length));
        const uint32_t n = q ? uint32_t(q - text) + 1 : length;
        if (!put(text, n) || (q && !put(&quote, 1)))
            return false;
        text += n;
        length -= n;
    }
    return put(&quote, 1);
}

// What KVABSMOA does with an item's text, for a character string that LIST output writes
// quoted: the string goes to the line as put_quoted forms it, without a copy of the quoted text.
void move_quoted_item(StreamStatementBlock* s, const uint8_t* text, uint32_t length, uint8_t quote);

// Native stream output files gather their lines in a write buffer of the file service; the
// first line a file writes decides whether it takes one (disk files do, devices and the console
// do not). flush_output hands what the buffer holds to the system, as CLOSE does before the
// file's end; a failure is the output transmitter's (TRANSMIT, then ERROR). False on failure.
inline constexpr uint32_t kOutputBufferSize = 64 * 1024;
enum : uint8_t { kBufferingUndecided = 0, kBufferingOn = 1, kBufferingOff = 2 };
bool flush_output(FileControlBlock* fcb);

// The lock of the process's open-file list (KVAPPTCA +0x20): OPEN links an entry, termination
// unlinks entries, and the walks that another thread's OPEN or CLOSE could change under them
// (the close of all files, the dump's file list) hold it. It is held only around the list's
// own links, never across a file operation. Recursive for its owner.
class OpenFileListLock {
public:
    OpenFileListLock();
    ~OpenFileListLock();
    OpenFileListLock(const OpenFileListLock&) = delete;
    OpenFileListLock& operator=(const OpenFileListLock&) = delete;
};

// Closes every file of the open-file list, as termination does (`termination` 1) or as a
// CLOSE of all files (0). The PL/I member calls this at run-unit termination.
void close_all_files(int termination);

// Frees the record-file service's module at the end of the run, once its files are closed.
void release_record_service();

// ---- Helpers ----
// Copies n bytes that do not overlap. The compiler's own expansion of memcpy for this machine
// is a string move, whose start-up costs more than the whole copy of the few bytes that stream
// items mostly are; the C library's routine, reached through memmove (which the compiler does
// not expand), is quicker for them.
inline void copy_bytes(void* to, const void* from, size_t n) { std::memmove(to, from, n); }
inline FileControlBlock* fcb_of(FileConstant* fc) { return reinterpret_cast<FileControlBlock*>(current_block(fc)); }
inline bool is_print(const FileControlBlock& f) { return has(f.attributes, attr::kPrint); }
inline bool is_host(const FileControlBlock& f) { return (f.charset & 0x40) != 0; }
inline bool is_terminal(const FileControlBlock& f) { return (f.line_flags & kLineTerminal) != 0; }
inline const int16_t* tabs() { return KVAPPTCA.tab_table ? KVAPPTCA.tab_table : PLITABS; }
inline void call_slot(FileBlockHead* block, int slot, void* request) { block->slots[slot](request); }

}  // namespace plrt::io
