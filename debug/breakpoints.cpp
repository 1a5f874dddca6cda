// Statement breakpoints, watches and the AT-condition flags. Watched storage is only ever read
// through the platform's safe copy, so a watch on storage that went away is dropped instead of
// faulting in the program.
#include "breakpoints.h"

#include <cstring>

#include "block_list.h"
#include "diagnostics.h"
#include "eval_display.h"
#include "eval_guard.h"
#include "protocol.h"
#include "velmar/memory.h"
#include "work_pools.h"

namespace {

// The nodes and what they own live in the work pools, while the counters and flags are held here.
// That is why dbg_breakpoints_reset can drop both lists and still leave the numbering and the
// AT-condition flags as they were.
struct Lists {
    StmtBreakpoint* breakpoints = nullptr;
    Watch* watches = nullptr;
    uint32_t breakpoint_counter = 0;   // numbers are not reused within a process
    uint32_t watch_counter = 0;
    uint8_t at_condition[kConditionCount + 1] = {};
    uint8_t stop_on_fetch = 0;
};
Lists g;

constexpr uint8_t kFlagOn = 0x80;

// Folds only a to z; every other byte, including accented letters, compares as it stands.
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

bool same_without_case(const char* a, const char* b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (upper(uint8_t(a[i])) != upper(uint8_t(b[i])))
            return false;
    return true;
}

// New nodes go in at the head, so walks and queries meet the newest entry first.
template <typename Node>
void link_front(Node*& head, Node* node) {
    node->previous = nullptr;
    node->next = head;
    if (head)
        head->previous = node;
    head = node;
}

// The node must be on the list that head belongs to: without a previous node it is taken for the
// first one, and head is overwritten with its successor. The node's own links stay as they were
// and its storage is left to the caller.
template <typename Node>
void unlink(Node*& head, Node* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->previous = node->previous;
}

// The next number of a counter as four digits; past 9999 the numbers wrap to 0001.
void next_number(uint32_t& counter, char* digits) {
    // The modulo comes before the increment, so 0 gives 1, 9998 gives 9999 and 9999 gives 1; 0000
    // is never handed out.
    counter = counter % 9999 + 1;
    protocol_put_number(digits, counter, 4);
}

// Expects exactly four decimal digits, as next_number writes them: "0042" gives 42. Nothing here
// checks for other characters.
int32_t number_of(const char* digits) {
    int32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n = 10 * n + (digits[i] - '0');
    return n;
}

// "13" or "14": statement number and the stored name.
void send_breakpoint(BackEndMessage code, const StmtBreakpoint* node, bool with_number) {
    static char payload[kMaxPayloadBytes];
    uint32_t at = 0;
    // With the number, the statement starts at offset 4 and the name at 11; without it, they start
    // at 0 and 7.
    if (with_number) {
        std::memcpy(payload, node->number, 4);
        at = 4;
    }
    protocol_put_number(payload + at, uint32_t(node->statement), 7);
    at += 7;
    uint32_t n = uint32_t(node->name_length);
    // A name too long for the payload is cut, which keeps the copy below inside the buffer.
    if (n > kMaxPayloadBytes - at)
        n = kMaxPayloadBytes - at;
    std::memcpy(payload + at, node->name, n);
    protocol_send(code, payload, at + n);
}

// Whether the watched storage still holds the saved bytes; false also when it cannot be read.
enum class Compare { kSame, kChanged, kUnreadable };

// Compares in pieces of at most 256 bytes so that a long watch needs no large buffer: 600 bytes
// are read as 256, 256 and 88. The first difference ends the walk, so a change in an early piece
// is reported even if a later piece could not be read.
Compare compare_watch(const Watch* w) {
    uint8_t chunk[256];
    for (int32_t done = 0; done < w->length;) {
        const uint32_t n = uint32_t(w->length - done) < sizeof chunk ? uint32_t(w->length - done) : sizeof chunk;
        if (velmar::copy_readable(chunk, reinterpret_cast<const void*>(uintptr_t(w->address + uint32_t(done))), n) != n)
            return Compare::kUnreadable;
        if (std::memcmp(chunk, w->saved + done, n) != 0)
            return Compare::kChanged;
        done += int32_t(n);
    }
    return Compare::kSame;
}

// A watch's number and reference text, cut to the payload's room; answers the length.
uint32_t watch_payload(const Watch* w, char* payload) {
    std::memcpy(payload, w->number, 4);
    uint32_t n = w->text ? uint32_t(w->text->length) : 0;
    if (n > kMaxPayloadBytes - 4)
        n = kMaxPayloadBytes - 4;
    if (n)
        std::memcpy(payload + 4, w->text->bytes, n);
    return 4 + n;
}

// The value text of a changed watch, made by the value formatter from a copy of the watched
// storage read safely and under the evaluation guard, so that neither storage that went away nor
// a value that cannot be shown disturbs the program; at most 500 bytes of it are reported.
constexpr uint32_t kReportedValueBytes = 500;
constexpr uint32_t kWatchedValueBytes = 2 + 32767;   // the longest scalar: a VARYING string

struct ValueText {
    const Watch* watch;
    const uint8_t* data;
    uint8_t* out;
};

void format_value(void* argument) {
    auto* v = static_cast<ValueText*>(argument);
    EXP_LIST_VAL(v->data, static_cast<const StringDescriptor*>(v->watch->string),
                 static_cast<const uint8_t*>(v->watch->type), v->out);
}

// The "08" payload: the watch's number and reference text, and " := " and the value text when
// the watch has a type descriptor.
uint32_t change_payload(const Watch* w, char* payload) {
    uint32_t n = watch_payload(w, payload);
    // The upper limit is the size of the copy buffer below. A watch outside it is still reported,
    // but with its number and text only.
    if (!w->type || w->length <= 0 || uint32_t(w->length) > kWatchedValueBytes)
        return n;
    static uint8_t copy[kWatchedValueBytes];
    static uint8_t text[2 + 32767];
    if (velmar::copy_readable(copy, reinterpret_cast<const void*>(uintptr_t(w->address)), uint32_t(w->length)) !=
        uint32_t(w->length))
        return n;
    ValueText v{w, copy, text};
    int32_t condition = 0;
    uint16_t oncode = 0;
    // Zeroes the length prefix, so that a formatter which writes nothing yields an empty value and
    // not the text left in this static buffer by the previous watch.
    std::memset(text, 0, 2);
    if (eval_run_quietly(format_value, &v, &condition, &oncode) != kEvalCompleted)
        return n;
    uint16_t length = 0;
    std::memcpy(&length, text, 2);
    if (length > kReportedValueBytes)
        length = uint16_t(kReportedValueBytes);
    static constexpr char kAssign[] = " := ";
    // The value goes in whole (after the cut to 500 bytes) or not at all: if the assignment sign
    // and the value do not both fit behind the reference text, the payload ends with that text.
    if (n + sizeof kAssign - 1 + length > kMaxPayloadBytes)
        return n;
    std::memcpy(payload + n, kAssign, sizeof kAssign - 1);
    n += uint32_t(sizeof kAssign - 1);
    std::memcpy(payload + n, text + 2, length);
    return n + length;
}

// Makes the present storage the baseline for later comparisons. On false the saved bytes cannot be
// relied on, and the callers discard the watch.
bool refresh_watch(Watch* w) {
    return velmar::copy_readable(w->saved, reinterpret_cast<const void*>(uintptr_t(w->address)),
                                 uint32_t(w->length)) == uint32_t(w->length);
}

}  // namespace

StmtBreakpoint* dbg_breakpoints() { return g.breakpoints; }
Watch* dbg_watches() { return g.watches; }

// Only the heads are dropped; no node is handed back to the pools here, so this suits the case
// where the pools' storage is already gone.
void dbg_breakpoints_reset() {
    g.breakpoints = nullptr;
    g.watches = nullptr;
}

// The part is a pointer into the caller's name, not a copy, and has no terminator of its own. For
// "SRC\PAY.PLI" (11 bytes) the scan stops at 4 and gives "PAY.PLI" with length 7; a name without a
// backslash is returned whole.
void dbg_source_file_part(const char* name, uint32_t length, const char** part, uint32_t* part_length) {
    uint32_t start = length;
    while (start > 0 && name[start - 1] != '\\')
        --start;
    *part = name + start;
    *part_length = length - start;
}

// Matches the file part byte for byte, so case counts here, unlike in dbg_breakpoint_for.
StmtBreakpoint* CHECK_FOR_BRKPT(int32_t statement, const char* name, uint32_t length) {
    const char* part;
    uint32_t n;
    dbg_source_file_part(name, length, &part, &n);
    for (StmtBreakpoint* b = g.breakpoints; b; b = b->next)
        if (b->statement == statement && uint32_t(b->name_length) == n && std::memcmp(b->name, part, n) == 0)
            return b;
    return nullptr;
}

void ESTABLISH_STMT_BRKPT(int32_t statement, const char* name, uint32_t length) {
    if (CHECK_FOR_BRKPT(statement, name, length))
        return;
    const char* part;
    uint32_t n;
    dbg_source_file_part(name, length, &part, &n);
    auto* node = static_cast<StmtBreakpoint*>(KVAQSTOG(kStopNodeBytes));
    if (!node)
        return;
    // An empty name still takes one byte; DELE_BRKPT applies the same rule, so the size given back
    // equals the size obtained.
    auto* copy = static_cast<char*>(KVAQSTOG(n ? n : 1));
    if (!copy) {
        // The pools went; the node with them.
        return;
    }
    std::memcpy(copy, part, n);
    // The number is drawn only after both allocations succeeded, so a failed attempt uses none up.
    next_number(g.breakpoint_counter, node->number);
    node->statement = statement & int32_t(kStatementNumberMask);
    node->name = copy;
    node->name_length = int32_t(n);
    link_front(g.breakpoints, node);
}

// The name goes back first because its address and length are read from the node. Callers must not
// touch the node afterwards.
void DELE_BRKPT(StmtBreakpoint* node) {
    unlink(g.breakpoints, node);
    KVAQSTOF(node->name, node->name_length ? uint32_t(node->name_length) : 1);
    KVAQSTOF(node, kStopNodeBytes);
}

// The saved bytes belong to the watch and go with it; the reference text and the descriptors are
// only pointed to and are left alone.
void DELE_BRKPT(Watch* node) {
    unlink(g.watches, node);
    KVAQSTOF(node->saved, node->length ? uint32_t(node->length) : 1);
    KVAQSTOF(node, kStopNodeBytes);
}

void CLEAR_STMT_BRKPT(int32_t statement, const char* name, uint32_t length) {
    if (StmtBreakpoint* b = CHECK_FOR_BRKPT(statement, name, length))
        DELE_BRKPT(b);
}

StmtBreakpoint* dbg_breakpoint_for(uint32_t id, const DebugName* source) {
    if (!source)
        return nullptr;
    const char* part;
    uint32_t n;
    dbg_source_file_part(source->text, source->length, &part, &n);
    const int32_t statement = int32_t(statement_number(id));
    for (StmtBreakpoint* b = g.breakpoints; b; b = b->next)
        if (b->statement == statement && uint32_t(b->name_length) == n && same_without_case(b->name, part, n))
            return b;
    return nullptr;
}

// The source name is looked up in the current block, so the answer depends on which block is
// selected. With an empty block list there is no name and therefore no match.
StmtBreakpoint* STMT_HAS_BRKPT(uint32_t id) {
    if (!g.breakpoints)
        return nullptr;
    const ActiveBlockEntry* block = dbg_current_block();
    return dbg_breakpoint_for(id, block ? statement_source(block->cui, id) : nullptr);
}

StmtBreakpoint* STMT_HAS_BRKPT2(int32_t number) {
    for (StmtBreakpoint* b = g.breakpoints; b; b = b->next)
        if (number_of(b->number) == number)
            return b;
    return nullptr;
}

void QUERY_STMT_BRKPTS() {
    if (!g.breakpoints)
        KVAQDBGO(kDiagNoBreakpoints);
    for (StmtBreakpoint* b = g.breakpoints; b; b = b->next)
        send_breakpoint(BackEndMessage::kBreakpointEntry, b, true);
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

void CLEAR_AT_STMT_BRKPT(int32_t number) {
    if (StmtBreakpoint* b = STMT_HAS_BRKPT2(number)) {
        // The message is built from the node, so it has to be sent before the node is deleted.
        send_breakpoint(BackEndMessage::kBreakpointRemoved, b, false);
        DELE_BRKPT(b);
    }
}

void VIEW_AT_STMT_BRKPT(int32_t number) {
    if (StmtBreakpoint* b = STMT_HAS_BRKPT2(number))
        send_breakpoint(BackEndMessage::kBreakpointShown, b, false);
}

// Address and length must both agree: watches of 2 and 4 bytes at the same address are separate
// entries.
Watch* ADDR_HAS_BRKPT(uint32_t address, int32_t length) {
    for (Watch* w = g.watches; w; w = w->next)
        if (w->address == address && w->length == length)
            return w;
    return nullptr;
}

void ESTABLISH_ADDR_BRKPT(InternedString* text, const WatchTarget& target) {
    // Empty targets, and those longer than kPoolLengthMax, are turned away without a diagnostic.
    if (target.length <= 0 || target.length > int32_t(kPoolLengthMax))
        return;
    if (ADDR_HAS_BRKPT(target.address, target.length)) {
        KVAQDBGO(kDiagWatchExists);
        return;
    }
    auto* node = static_cast<Watch*>(KVAQSTOG(kStopNodeBytes));
    if (!node)
        return;
    auto* copy = static_cast<uint8_t*>(KVAQSTOG(uint32_t(target.length)));
    if (!copy)
        return;
    node->text = text;
    node->address = target.address;
    node->saved = copy;
    node->length = target.length;
    node->type = target.type;
    node->string = target.string;
    // This first read sets the baseline. The node is not linked yet, so on failure freeing the two
    // blocks is enough and the list needs no repair.
    if (!refresh_watch(node)) {
        // Storage that cannot be read cannot be watched.
        KVAQSTOF(copy, uint32_t(target.length));
        KVAQSTOF(node, kStopNodeBytes);
        KVAQDBGO(kDiagNoStorage);
        return;
    }
    next_number(g.watch_counter, node->number);
    link_front(g.watches, node);
}

void CLEAR_ADDR_BRKPT(const WatchTarget& target) {
    if (Watch* w = ADDR_HAS_BRKPT(target.address, target.length))
        DELE_BRKPT(w);
}

// Compares the digits as text, so the caller must supply all four with leading zeros, such as
// "0007". The return right after the deletion matters, since the loop step would read the freed
// node.
void CLEAR_ADDR_NUMBER(const char* digits) {
    for (Watch* w = g.watches; w; w = w->next) {
        if (std::memcmp(w->number, digits, 4) == 0) {
            DELE_BRKPT(w);
            return;
        }
    }
}

void QUERY_ADDR_BRKPTS() {
    if (!g.watches)
        KVAQDBGO(kDiagNoWatches);
    static char payload[kMaxPayloadBytes];
    for (Watch* w = g.watches; w; w = w->next)
        protocol_send(BackEndMessage::kWatchEntry, payload, watch_payload(w, payload));
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// Stops at the first changed watch and leaves its saved bytes alone, so the change is still there
// for UPDATE_ADDR_BRKPTS to report. Watches behind it are not examined by this call.
Watch* CHANGE_ACTIVE() {
    for (Watch* w = g.watches; w;) {
        // The successor is fetched first because the watch may be deleted in this pass.
        Watch* following = w->next;
        switch (compare_watch(w)) {
        case Compare::kChanged: return w;
        case Compare::kUnreadable: DELE_BRKPT(w); break;
        case Compare::kSame: break;
        }
        w = following;
    }
    return nullptr;
}

// Works from the given watch to the end of the list; watches ahead of it are not looked at. With
// null, only the end-of-output message is sent.
void UPDATE_ADDR_BRKPTS(Watch* first) {
    static char payload[kMaxPayloadBytes];
    for (Watch* w = first; w;) {
        Watch* following = w->next;
        const Compare state = compare_watch(w);
        if (state == Compare::kUnreadable) {
            DELE_BRKPT(w);
        } else if (state == Compare::kChanged) {
            protocol_send(BackEndMessage::kWatchChange, payload, change_payload(w, payload));
            // The reply to the message just sent decides: 32 deletes the watch, while any other
            // code keeps it with the present bytes as its new baseline, so the same change is not
            // reported twice.
            if (protocol_reply_code() == 32)
                DELE_BRKPT(w);
            else if (!refresh_watch(w))
                DELE_BRKPT(w);
        }
        w = following;
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// Condition numbers index the array directly, which is why it has one element more than
// kConditionCount and element 0 stays unused. Numbers out of range are ignored, and
// dbg_at_condition answers false for them.
void dbg_set_at_condition(int condition, bool on) {
    if (condition >= 1 && condition <= kConditionCount)
        g.at_condition[condition] = on ? kFlagOn : 0;
}

bool dbg_at_condition(int condition) {
    return condition >= 1 && condition <= kConditionCount && (g.at_condition[condition] & kFlagOn);
}

void dbg_set_stop_on_fetch(bool on) { g.stop_on_fetch = on ? kFlagOn : 0; }
bool dbg_stop_on_fetch() { return g.stop_on_fetch & kFlagOn; }
