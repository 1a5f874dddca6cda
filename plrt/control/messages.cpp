// The condition messages of the PL/I member: the message of a condition chosen by its code
// bytes with the ONCODE and the file or condition name as inserts, the line that says where
// the condition arose, and the calling trace that SNAP asks for. The texts are those of the
// "KVA" message file; this file chooses the numbers and the inserts.
#include <cstdio>
#include <cstring>
#include <string>

#include "control/conditions.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace plrt::control {
namespace {

const char kDummy[] = "";
constexpr int kDestination = 2;
// Set while a message is written for a failure at the end of the run, which is ending already.
bool g_run_ending = false;

ConditionToken kva_message_token(uint16_t number) {
    ConditionToken t{};
    t.value2 = static_cast<int16_t>(number);
    t.flags = 0x41;
    std::memcpy(t.facility, "KVA", 3);
    return t;
}

// A varying name (16-bit length, characters) as a NUL-terminated insert.
void copy_varying(char* out, size_t size, const uint8_t* v) {
    out[0] = 0;
    if (!v)
        return;
    uint16_t n;
    std::memcpy(&n, v, 2);
    if (n >= size)
        n = static_cast<uint16_t>(size - 1);
    std::memcpy(out, v + 2, n);
    out[n] = 0;
}

// The texts of a call in text mode, gathered in the order they would have been written.
using TextSink = std::string;

constexpr uint32_t kChunk = 800;
constexpr int16_t kBufferTooSmall = 455;

// Fetches a token's text with its inserts into chunks of n x 800 bytes, n doubling while the
// message service answers that the chunk is too small; false when the text cannot be had.
bool fetch_text(const ConditionToken& token, int32_t count, const char* const* inserts, TextSink& sink) {
    for (uint32_t n = 1; n <= 64; n *= 2) {
        std::string chunk(n * kChunk, '\0');
        int32_t capacity = int32_t(chunk.size()), length = 0;
        ConditionToken fc{};
        _ZAR2MGET(&token, &count, inserts, chunk.data(), &capacity, &length, &fc);
        if (fc.is_success()) {
            sink.append(chunk.data(), size_t(length));
            return true;
        }
        if (fc.value2 != kBufferTooSmall)
            return false;
    }
    return false;
}

void write_line(uint16_t number, const char* const* inserts, int severity = 0, TextSink* sink = nullptr) {
    ConditionToken token = kva_message_token(number);
    token.value1 = static_cast<int16_t>(severity);
    token.flags = static_cast<uint8_t>(0x41 | (severity << 3));
    int32_t count = 9, destination = kDestination;
    ConditionToken fc{};
    bool done;
    if (sink) {
        done = fetch_text(token, count, inserts, *sink);
    } else {
        _ZAR2MSG(&token, &count, inserts, &destination, &fc);
        done = fc.is_success();
    }
    if (!done) {
        // The message file lacks the text: the fallback line of the message service and the
        // message's id, so that the message is not lost; then the run ends, as a message that
        // cannot be had must. It ends as a failed run (return code + 2000), never with 0.
        _ZAR2EMSG(&token, &destination, nullptr);
        char line[2 + 16];
        const int n = std::snprintf(line + 2, sizeof line - 2, "KVA%04u:\r\n", unsigned(number % 10000));
        const uint16_t length = static_cast<uint16_t>(n);
        std::memcpy(line, &length, 2);
        ZARMOUT(line, &destination, nullptr);
        if (!g_run_ending)
            end_run(kFinishError);
    }
}

bool is_pli(const ProcedureTrailer* t) {
    return t && std::memcmp(t->eyecatcher, "KVA", 3) == 0 && !(t->flags & kProcNoHandler);
}

// The short name of the condition that an ON-unit handles: the next block with an ON-unit
// running.
const char* handled_short_name(const PliConditionBlock* from) {
    for (const PliConditionBlock* p = from; p; p = p->older)
        if (p->state & kStateOnUnitRunning)
            if (const ConditionInfo* c = condition_info(p->code))
                return c->short_name;
    return kDummy;
}

// The location lines: one (message mode) or every PL/I frame (trace), written (sink 0) or
// gathered. A condition's lines start at the frame where it arose; text mode's (the dump's
// trace, from_here) at the caller of the library's frames that ask for it.
[[gnu::noinline]] void location_lines(const PliConditionBlock* b, bool trace, TextSink* sink, bool from_here) {
    uint32_t frame = 0, code = 0;
    if (from_here) {
        frame = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
        code = reinterpret_cast<uint32_t>(&location_lines);
    }
    bool first = true;
    for (int guard = 0; guard < 4096; ++guard) {
        uint32_t f = 0, c = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &f, &c, &t);
        if (!f && !c)
            break;
        frame = f;
        code = c;
        bool pli = is_pli(t);
        if (!t || (pli && (t->pli_word & kPliLibrary)) || (t->flags & kProcNoHandler) ||
            std::memcmp(t->eyecatcher, "ZAR", 3) == 0) {
            if (!f)
                break;
            continue;
        }
        void* at = reinterpret_cast<void*>(c);
        void* pair[2] = {};
        _ZAR2PITPROC(&at, pair);
        int32_t offset = static_cast<int32_t>(c - reinterpret_cast<uint32_t>(pair[0]));
        char number[16] = "", sign[2] = {offset < 0 ? '-' : '+', 0}, hex[12];
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset < 0 ? -offset : offset));
        uint32_t line = 0, w1 = 0, w2 = 0;
        ConditionToken fc{};
        _ZAR2GLN(&at, &line, &w1, &w2, &fc);
        bool have_line = fc.is_success() && line != 0;
        if (have_line)
            std::snprintf(number, sizeof number, "%u", line);
        const char* name = pli ? t->name : std::memcmp(t->eyecatcher, "ZAR", 3) == 0
                                               ? "IN A RUNBASE PROCEDURE"
                                               : "IN A NON-PLI-LANGUAGE PROCEDURE";
        bool on_unit = pli && (t->pli_word & kPliOnUnit) == kPliOnUnit;
        bool procedure = !pli || (t->pli_word & kPliOnUnit) == 0;
        int kind = on_unit ? 1 : procedure ? 0 : 2;
        static const uint16_t kFirst[3][2] = {{102, 83}, {103, 85}, {104, 91}};
        static const uint16_t kLater[3][2] = {{117, 108}, {118, 110}, {119, 116}};
        uint16_t msg = first ? kFirst[kind][have_line ? 0 : 1] : kLater[kind][have_line ? 0 : 1];
        const char* inserts[9] = {number, sign, hex, on_unit ? kDummy : (name ? name : kDummy),
                                  on_unit ? handled_short_name(b) : kDummy, kDummy, kDummy, kDummy, kDummy};
        write_line(msg, inserts, 0, sink);
        first = false;
        if (!trace && (procedure || on_unit))
            break;
        if (!f)
            break;
    }
}

// The condition's own message (that of its token) stands for the library's: ONCODE 9999, or a
// condition of the common layer that this member did not enable.
bool own_message(const PliConditionBlock* b, const ConditionInfoBlock* cib) {
    return cib && (b->oncode == 9999 || (std::memcmp(cib->current_token.facility, "ZAR", 3) == 0 &&
                                         std::memcmp(cib->enabling_member, "KVA", 3) != 0));
}

// The condition message; *severity receives its severity.
void main_message(const PliConditionBlock* b, const ConditionInfoBlock* cib, TextSink* sink = nullptr,
                  int* severity = nullptr) {
    if (own_message(b, cib)) {
        if (severity)
            *severity = cib->current_token.severity();
        int32_t destination = kDestination;
        ConditionToken fc{};
        if (sink)
            fetch_text(cib->current_token, 0, nullptr, *sink);
        else
            ZARMSG(&cib->current_token, &destination, &fc);
        return;
    }
    char oncode[8], file[64] = "", cond[64] = "", sort_rc[8] = "";
    std::snprintf(oncode, sizeof oncode, "%04u", static_cast<unsigned>(b->oncode % 10000));
    if (b->code == kCondError && b->family == 211 && (b->subcode == 6 || b->subcode == 7)) {
        uint16_t rc;
        std::memcpy(&rc, b->further + 4, 2);
        std::snprintf(sort_rc, sizeof sort_rc, "%04u", static_cast<unsigned>(rc % 10000));
    }
    if (b->qualifier) {
        if (b->code == kCondCondition)
            copy_varying(cond, sizeof cond, static_cast<const PliConditionName*>(b->qualifier)->name);
        else if (condition_info(b->code) && (condition_info(b->code)->attributes & kAttrQualified))
            copy_varying(file, sizeof file,
                         *reinterpret_cast<const uint8_t* const*>(static_cast<const uint8_t*>(b->qualifier) + 12));
    }
    const char* inserts[9] = {oncode, kDummy, kDummy, file, kDummy, kDummy, kDummy, cond, sort_rc};
    MessageRef m = condition_message(b->family, b->subcode);
    if (severity)
        *severity = m.severity;
    write_line(m.number, inserts, m.severity, sink);
}

// The message of a condition (or the heading of its trace) into main, its location line or
// trace into details; sinks 0: written at once. *severity: the message's.
void condition_texts(PliConditionBlock* b, const ConditionInfoBlock* cib, uint8_t flags, TextSink* main,
                     TextSink* details, bool from_here, int* severity) {
    *severity = 0;
    if ((flags & 0xC0) == 0x40) {
        main_message(b, cib, main, severity);
        location_lines(b, false, details, from_here);
        return;
    }
    const char* inserts[9] = {kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy};
    if (flags & 0x40) {
        main_message(b, cib, main, severity);
    } else if (flags & 0x80) {
        const ConditionInfo* c = b ? condition_info(b->code) : nullptr;
        inserts[0] = c ? c->name : kDummy;
        write_line(75, inserts, 0, main);
    } else {
        write_line(92, inserts, 0, main);
    }
    location_lines(b, true, details, from_here);
}

// A text as a CHARACTER VARYING value (at most 65535 characters).
std::string varying(const TextSink& t) {
    const size_t n = t.size() < 0xFFFF ? t.size() : 0xFFFF;
    return std::string{char(n & 0xFF), char(n >> 8)} + t.substr(0, n);
}

}  // namespace

void end_of_run_failure(uint8_t code, uint8_t family, uint8_t subcode, const void* file) {
    PliConditionBlock b{};
    b.code = code;
    b.family = family;
    b.subcode = subcode;
    b.qualifier = file;
    b.oncode = compute_oncode(code, family, subcode);
    g_run_ending = true;
    main_message(&b, nullptr);
    g_run_ending = false;
    // Once per run: the code grows as an ERROR's end of the run makes it grow.
    static bool raised = false;
    if (!raised) {
        raised = true;
        ZARCXIT.return_code += 2000;
    }
}

void write_kva_message(uint16_t number, const char* insert, int severity) {
    const char* inserts[9] = {insert ? insert : kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy, kDummy};
    write_line(number, inserts, severity);
}

void write_condition_message(PliConditionBlock* b, const ConditionInfoBlock* cib, uint8_t flags) {
    int severity = 0;
    if ((flags & 0x40) && own_message(b, cib)) {
        // The token's own message, with the instance's inserts, then the lines.
        condition_texts(b, cib, flags, nullptr, nullptr, false, &severity);
        return;
    }
    // The message with its location line or trace as its details part.
    TextSink main, details;
    condition_texts(b, cib, flags, &main, &details, false, &severity);
    const std::string m = varying(main), d = varying(details);
    int32_t destination = kDestination;
    ConditionToken fc{};
    _ZAR2MCUA(m.data(), details.empty() ? nullptr : d.data(), &severity, &destination, &fc);
}

void* condition_text(PliConditionBlock* b, const ConditionInfoBlock* cib, uint8_t flags, uint32_t* length) {
    TextSink text;
    int severity = 0;
    condition_texts(b, cib, flags, &text, &text, true, &severity);
    if (text.size() > 0xFFFF)
        text.resize(0xFFFF);
    auto* v = static_cast<uint8_t*>(_KVAPPGDA(int32_t(text.size() + 2)));
    const uint16_t n = uint16_t(text.size());
    std::memcpy(v, &n, 2);
    std::memcpy(v + 2, text.data(), text.size());
    *length = uint32_t(text.size() + 2);
    return v;
}

}  // namespace plrt::control

extern "C" void KVABESMA(const uint16_t*, PliConditionBlock* block, const ConditionInfoBlock* cib,
                         const uint8_t* flags, void** text, uint32_t* length) {
    uint8_t f = flags ? *flags : 0x40;
    if (text)
        *text = nullptr;
    if (length)
        *length = 0;
    if ((f & 0x20) && text && length) {
        *text = plrt::control::condition_text(block, cib, f, length);
        return;
    }
    plrt::control::write_condition_message(block, cib, f);
}
