// The PL/I sort built-in subroutines: file to file (_KVAPSRTA), input procedure to file
// (_KVAPSRTB), file to output procedure (_KVAPSRTC) and both procedures (_KVAPSRTD), with the
// RECORD statement's parser FIND_TYPE_AND_LENGTH. The sorting is the sort program's, fetched as
// "vrk9/_KVAPXASM" for each call into an entry variable of that call (so a sort on another
// thread never calls through one this call released) and released at its end; these entries
// hand it the control statement and the records, and check every return code it and the
// program's procedures give.
//
// The entries take their strings' descriptors from the descriptor list when the call carries
// the descriptor marker; without it a string is CHARACTER VARYING. Records are at most 32,767
// bytes: a LENGTH above that is refused (ONCODE 9205), as is a record from the input procedure
// longer than LENGTH. The record buffer and the input procedure's result area are heap storage,
// so a sort needs little of a task's stack. Nothing with a destructor lives in these frames: the
// program's procedures and the raised conditions may leave them by a GOTO, and then the frame
// exit of the entry releases the sort program and the storage.
#include <cstring>

#include "control/conditions.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rt/heap.h"

namespace plrt::control {
namespace {

constexpr uint8_t kFamilySort = 211;
enum : uint8_t {
    kBadRecordWord = 2,   // ONCODE 9202
    kBadType = 3,         // 9203
    kBadLengthWord = 4,   // 9204
    kBadLength = 5,       // 9205
    kBadUserCode = 6,     // 9206
    kBadSortCode = 7,     // 9207
};
enum : int32_t { kStart = 1, kRecord = 2, kEndOrNext = 3 };
enum : int32_t { kFileToFile = 1, kInputToFile = 2, kFileToOutput = 3, kInputToOutput = 4 };
constexpr uint32_t kLongestRecord = 32767;
constexpr uint32_t kResultArea = 32767;
constexpr uint32_t kOutputBuffer = 32768;

using SortProgram = void (*)(const char*, const int32_t*, const int32_t*, const int32_t*, void*, int32_t*,
                             int32_t*);
// The input procedure returns its record into the result area; the output procedure receives
// the record, a descriptor list with its CHARACTER(length) descriptor, and its second word.
using InputProcedure = void (*)(void* result, uint32_t word);
using OutputProcedure = void (*)(const void* record, const StringDescriptor* const* descriptors, uint32_t word);

// The storage of one sort call, from the library heap: the result area, the record buffer and
// the statement's converted copy follow the header.
struct SortCall {
    Zar2FetchRecord program_entry;
    SortProgram program;
    uint8_t* result;
    uint8_t* buffer;
    uint32_t buffer_size;
    int32_t saved_user_code;
    int32_t sort_code;
    char type;              // of the RECORD statement: F or V (0 in the file-to-file sort)
    uint32_t length;        // its LENGTH
    int32_t first_length;   // the record the end of input brought (-1: none)
    uint8_t* frame;         // the sort entry's frame, which holds the frame exit
    SortCall* older;        // the thread's sort calls still running, newest first
};

// The sort calls of this thread that have not ended: a GOTO out of a procedure or an ON-unit
// leaves the entry's frame, and its frame exit ends the call there.
thread_local SortCall* t_running = nullptr;

void forget(SortCall* call) {
    for (SortCall** link = &t_running; *link; link = &(*link)->older) {
        if (*link == call) {
            *link = call->older;
            return;
        }
    }
}

int32_t user_code() {
    int32_t rc = 0;
    ZARGERC(&rc, nullptr);
    return rc;
}

void set_user_code(int32_t rc) { ZARSERC(&rc, nullptr); }

// The descriptor of declared argument n (0-based), or NULL: the descriptor marker after the
// call is a TEST ECX instruction (F7 C1) whose immediate is the offset, from the called
// routine's frame base, of the hidden argument that holds the descriptor list.
const StringDescriptor* marked_descriptor(const void* first_argument, const uint8_t* return_address, int n) {
    if (!return_address || return_address[0] != 0xF7 || return_address[1] != 0xC1)
        return nullptr;
    int32_t offset;
    std::memcpy(&offset, return_address + 2, 4);
    const auto* frame = static_cast<const uint8_t*>(first_argument) - 8;
    const auto* list = *reinterpret_cast<const StringDescriptor* const* const*>(frame + offset);
    return list ? list[n] : nullptr;
}

// A string argument's text and length by its descriptor (CHARACTER VARYING without one).
void string_text(const void* s, const StringDescriptor* d, const char** text, uint32_t* length) {
    const auto* p = static_cast<const char*>(s);
    if (!p) {
        *text = "";
        *length = 0;
        return;
    }
    uint8_t type = d ? d->type : uint8_t(kStrCharVarying);
    if (type == kStrCharVarying) {
        uint16_t prefix;
        std::memcpy(&prefix, p, 2);
        if (d && (d->flags & kStrPrefixBigEndian))
            prefix = uint16_t((prefix >> 8) | (prefix << 8));
        *text = p + 2;
        *length = prefix;
    } else if (type == kStrCharNul) {
        *text = p;
        *length = uint32_t(::strnlen(p, d->length ? d->length : 0xFFFF));
    } else {
        *text = p;
        *length = d->length;
    }
}

bool host_text(const StringDescriptor* d) { return d && (d->flags & kStrHost); }

void release_storage(SortCall* call) {
    void* p = call;
    ZARFRST(&p, nullptr);
}

// Ends the call before a condition: the sort program is released and the storage freed, so
// that nothing stays behind when the ON-unit leaves by a GOTO.
[[noreturn]] void fail(SortCall* call, uint8_t subcode, int32_t code) {
    if (call) {
        forget(call);
        if (call->program_entry.entry) {
            int32_t state = 0;
            ConditionToken feedback{};
            _ZAR2RLRT(&call->program_entry, &state, &feedback);
        }
        set_user_code(call->saved_user_code);
        release_storage(call);
    }
    PliConditionBlock* b = _KVAPERNG();
    if (subcode == kBadUserCode || subcode == kBadSortCode) {
        uint16_t rc = uint16_t(code);
        std::memcpy(b->further + 4, &rc, 2);
    }
    raise_codes(kCondError, kFamilySort, subcode);
    // A normal return of the ERROR ON-unit ends the run in the handler; nothing comes back.
    end_run(kFinishError);
}

// The RECORD statement: " RECORD TYPE=F|V,LENGTH=(digits)" followed by ")" or ",".
void parse_record_statement(const char* s, int32_t n, char* type, uint32_t* length, SortCall* call) {
    int32_t i = 0;
    auto left = [&] { return n - i; };
    if (n < 1 || s[0] != ' ')
        fail(call, kBadRecordWord, 0);
    while (i < n && s[i] == ' ')
        ++i;
    if (left() < 7 || std::memcmp(s + i, "RECORD", 6) != 0)
        fail(call, kBadRecordWord, 0);
    i += 6;
    if (s[i] != ' ')
        fail(call, kBadRecordWord, 0);
    while (i < n && s[i] == ' ')
        ++i;
    if (left() < 6 || std::memcmp(s + i, "TYPE=", 5) != 0)
        fail(call, kBadRecordWord, 0);
    i += 5;
    if (s[i] != 'F' && s[i] != 'V')
        fail(call, kBadType, 0);
    *type = s[i++];
    if (i >= n || s[i] != ',')
        fail(call, kBadLengthWord, 0);
    ++i;
    if (left() < 8 || std::memcmp(s + i, "LENGTH=(", 8) != 0)
        fail(call, kBadLengthWord, 0);
    i += 8;
    if (left() < 3)
        fail(call, kBadLengthWord, 0);
    // The digits run to the first ")" or ","; a statement may end with its ")".
    uint32_t value = 0;
    int digits = 0;
    for (;; ++i) {
        if (i >= n)
            fail(call, kBadLength, 0);
        char c = s[i];
        if (c == ')' || c == ',')
            break;
        if (c < '0' || c > '9' || ++digits > 5)
            fail(call, kBadLength, 0);
        value = value * 10 + uint32_t(c - '0');
    }
    // A record longer than the input procedure's result area could not be taken from it.
    if (digits == 0 || value == 0 || value > kLongestRecord)
        fail(call, kBadLength, 0);
    *length = value;
}

// The call's storage, the sort program and its start with the control statement.
SortCall* start(int32_t kind, const void* sort_statement, const StringDescriptor* sort_descriptor,
                const void* record_statement, const StringDescriptor* record_descriptor) {
    const char* text;
    uint32_t n;
    string_text(sort_statement, sort_descriptor, &text, &n);
    const char* rtext = nullptr;
    uint32_t rn = 0;
    if (kind != kFileToFile)
        string_text(record_statement, record_descriptor, &rtext, &rn);

    uint32_t buffer_size = kind == kFileToOutput ? kOutputBuffer : kLongestRecord + 1;
    uint32_t copies = ((n + 3) & ~3u) + ((rn + 3) & ~3u);
    uint32_t size = sizeof(SortCall) + (kind == kInputToFile || kind == kInputToOutput ? kResultArea + 1 : 0) +
                    buffer_size + copies;
    void* p = nullptr;
    ConditionToken fc{};
    _ZAR2GTST(kHeapLibrary, int32_t(size), &p, 0, &fc);
    if (!p)
        fail(nullptr, kBadSortCode, 16);
    auto* call = static_cast<SortCall*>(p);
    std::memset(call, 0, sizeof *call);
    uint8_t* at = reinterpret_cast<uint8_t*>(call + 1);
    if (kind == kInputToFile || kind == kInputToOutput) {
        call->result = at;
        at += kResultArea + 1;
    }
    call->buffer = at;
    call->buffer_size = buffer_size;
    at += buffer_size;
    call->saved_user_code = user_code();
    if (host_text(sort_descriptor)) {
        _ZAR2CE2A(at, text, n);
        text = reinterpret_cast<const char*>(at);
        at += (n + 3) & ~3u;
    }
    if (kind != kFileToFile) {
        if (host_text(record_descriptor)) {
            _ZAR2CE2A(at, rtext, rn);
            rtext = reinterpret_cast<const char*>(at);
        }
        parse_record_statement(rtext, int32_t(rn), &call->type, &call->length, call);
    }

    static const char kName[] = "vrk9/_KVAPXASM";
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, sizeof kName - 1};
    _KVAPFRF(&call->program_entry, kName, &d);
    call->program = reinterpret_cast<SortProgram>(call->program_entry.entry);
    call->older = t_running;
    t_running = call;

    set_user_code(0);
    int32_t length = call->type == 'V' ? -int32_t(n) : int32_t(n);
    call->sort_code = kind;
    static const int32_t kStartFunction = kStart;
    static const char kProgram[] = "zelpak";
    static const int32_t kProgramLength = 6, kFour = 4;
    call->program(kProgram, &kProgramLength, &kFour, &kStartFunction, const_cast<char*>(text), &length,
                  &call->sort_code);
    if (call->sort_code != 0 && call->sort_code != 16)
        fail(call, kBadSortCode, call->sort_code);
    return call;
}

// One call of the sort program with a function and the record buffer.
int32_t program_call(SortCall* call, int32_t function, int32_t* length) {
    static const char kProgram[] = "zelpak";
    static const int32_t kProgramLength = 6, kFour = 4;
    call->program(kProgram, &kProgramLength, &kFour, &function, call->buffer, length, &call->sort_code);
    return call->sort_code;
}

// The input phase: true when it ended by the input procedure's end of input (8) with sort
// return code 0.
bool input_phase(SortCall* call, InputProcedure in, uint32_t word, const StringDescriptor* returned) {
    while (user_code() == 0 && call->sort_code == 0) {
        in(call->result, word);
        uint32_t n = call->length;
        const uint8_t* from = call->result;
        if (call->type == 'V') {
            const char* text;
            string_text(call->result, returned, &text, &n);
            from = reinterpret_cast<const uint8_t*>(text);
            if (returned && returned->type == kStrCharNul)
                n = uint32_t(::strnlen(text, kResultArea));
            if (n > call->length)
                fail(call, kBadLength, 0);
        }
        std::memcpy(call->buffer, from, n);
        int32_t rv = user_code();
        if (rv == 12) {
            int32_t length = int32_t(n);
            int32_t rc = program_call(call, kRecord, &length);
            if (rc != 0 && rc != 16 && rc != 20)
                fail(call, kBadSortCode, rc);
            set_user_code(0);
        } else if (rv == 8) {
            int32_t length = int32_t(call->buffer_size);
            int32_t rc = program_call(call, kEndOrNext, &length);
            if (rc != 0 && rc != 16 && rc != 20)
                fail(call, kBadSortCode, rc);
            // With an output procedure the answer brings the first sorted record.
            call->first_length = length;
            return rc == 0;
        } else if (rv == 16) {
            call->sort_code = 16;
        } else {
            fail(call, kBadUserCode, rv);
        }
    }
    return false;
}

// The output phase: each sorted record to the output procedure. The file-to-output-procedure
// sort asks for each record with function 2; after an input phase the first record came with
// the end of input and each further one is asked for with function 3.
void output_phase(SortCall* call, int kind, OutputProcedure out, uint32_t word) {
    bool first = kind == kInputToOutput;
    for (;;) {
        int32_t length;
        if (first) {
            length = call->first_length;
            first = false;
        } else if (kind == kFileToOutput) {
            length = int32_t(call->buffer_size);
            int32_t rc = program_call(call, kRecord, &length);
            if (rc == 1 || rc == 16 || rc == 20)
                return;
            if (rc != 0)
                fail(call, kBadSortCode, rc);
        } else {
            if (user_code() != 0 || call->sort_code != 0)
                return;
            length = int32_t(call->buffer_size);
            int32_t rc = program_call(call, kEndOrNext, &length);
            if (rc != 0 && rc != 1 && rc != 16)
                fail(call, kBadSortCode, rc);
            if (rc != 0)
                return;
        }
        if (length < 0) {   // the sort held no record
            call->sort_code = 1;
            return;
        }
        StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(length) & 0x7FFF};
        const StringDescriptor* list[1] = {&d};
        out(call->buffer, list, word);
        int32_t rv = user_code();
        if (rv == 4) {
            set_user_code(0);
        } else if (rv == 16) {
            call->sort_code = 16;
            return;
        } else {
            fail(call, kBadUserCode, rv);
        }
    }
}

// The end of every sort: 1 (no more records) after an output phase is a success; the program
// is released, the program's own return code comes back, and the sort's goes to its argument.
void finish(SortCall* call, int32_t* rc, bool output_ran, bool file_to_file) {
    if (output_ran && call->sort_code == 1)
        call->sort_code = 0;
    int32_t code = call->sort_code;
    Zar2FetchRecord entry = call->program_entry;
    forget(call);
    set_user_code(call->saved_user_code);
    release_storage(call);
    _KVAPFRR(&entry);
    if (rc && (!file_to_file || code == 0 || code == 16))
        *rc = code;
}

// The frame exit of a sort entry's frame: the call that frame runs ends without a word to the
// sort program, which gives the sort up at its next start.
void end_left_call(uint8_t** frame) {
    for (SortCall* call = t_running; call; call = call->older) {
        if (call->frame != *frame)
            continue;
        forget(call);
        int32_t state = 0;
        ConditionToken feedback{};
        _ZAR2RLRT(&call->program_entry, &state, &feedback);
        set_user_code(call->saved_user_code);
        release_storage(call);
        return;
    }
}

// Each entry registers end_left_call on its own frame while the call runs (the core's frame
// exits are registered for the caller of _ZARRTX).
#define SORT_ENTRY_BEGIN(call)                                                                  \
    do {                                                                                        \
        (call)->frame = static_cast<uint8_t*>(__builtin_frame_address(0));                      \
        _ZARRTX(end_left_call, nullptr);                                                        \
    } while (0)
#define SORT_ENTRY_END() _ZARUTX(end_left_call, nullptr)

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _KVAPSRTA(const void* sort_statement, const void* record_statement,
                                                              const void*, int32_t* rc) {
    const auto* ret = static_cast<const uint8_t*>(__builtin_return_address(0));
    SortCall* call = start(kFileToFile, sort_statement, marked_descriptor(&sort_statement, ret, 0), record_statement,
                           nullptr);
    finish(call, rc, false, true);
}

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _KVAPSRTB(const void* sort_statement, const void* record_statement,
                                                              const void*, int32_t* rc, void* input, uint32_t input_word,
                                                              const StringDescriptor* returned) {
    const auto* ret = static_cast<const uint8_t*>(__builtin_return_address(0));
    SortCall* call = start(kInputToFile, sort_statement, marked_descriptor(&sort_statement, ret, 0), record_statement,
                           marked_descriptor(&sort_statement, ret, 1));
    SORT_ENTRY_BEGIN(call);
    if (call->sort_code == 0)
        input_phase(call, reinterpret_cast<InputProcedure>(input), input_word, returned);
    SORT_ENTRY_END();
    finish(call, rc, false, false);
}

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _KVAPSRTC(const void* sort_statement, const void* record_statement,
                                                              const void*, int32_t* rc, void* output,
                                                              uint32_t output_word) {
    const auto* ret = static_cast<const uint8_t*>(__builtin_return_address(0));
    SortCall* call = start(kFileToOutput, sort_statement, marked_descriptor(&sort_statement, ret, 0), record_statement,
                           marked_descriptor(&sort_statement, ret, 1));
    SORT_ENTRY_BEGIN(call);
    bool ran = call->sort_code == 0;
    if (ran)
        output_phase(call, kFileToOutput, reinterpret_cast<OutputProcedure>(output), output_word);
    SORT_ENTRY_END();
    finish(call, rc, ran, false);
}

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _KVAPSRTD(const void* sort_statement, const void* record_statement,
                                                              const void*, int32_t* rc, void* input, uint32_t input_word,
                                                              const StringDescriptor* returned, void* output,
                                                              uint32_t output_word) {
    const auto* ret = static_cast<const uint8_t*>(__builtin_return_address(0));
    SortCall* call = start(kInputToOutput, sort_statement, marked_descriptor(&sort_statement, ret, 0), record_statement,
                           marked_descriptor(&sort_statement, ret, 1));
    SORT_ENTRY_BEGIN(call);
    bool ran = call->sort_code == 0 &&
               input_phase(call, reinterpret_cast<InputProcedure>(input), input_word, returned);
    if (ran)
        output_phase(call, kInputToOutput, reinterpret_cast<OutputProcedure>(output), output_word);
    SORT_ENTRY_END();
    finish(call, rc, ran, false);
}

// The RECORD statement's record type (F or V) and maximum length; a bad statement raises ERROR
// (ONCODE 9202 to 9205).
int32_t FIND_TYPE_AND_LENGTH(const char* text, int32_t length, char* type) {
    char t = 0;
    uint32_t n = 0;
    parse_record_statement(text, length, &t, &n, nullptr);
    if (type)
        *type = t;
    return int32_t(n);
}

}  // extern "C"
