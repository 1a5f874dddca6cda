// The back end's diagnostics: insert slots, the numbered diagnostics, listing lines and the
// condition-name table. Every debugger module reports through here; the pipe protocol owns the
// sink that carries the messages to the front end.
#include "diagnostics.h"

#include <cstring>

namespace {

char insert_buffers[kInsertSlots][kInsertMax + 1];
char* insert_table[kInsertSlots] = {
    insert_buffers[0], insert_buffers[1], insert_buffers[2], insert_buffers[3], insert_buffers[4],
    insert_buffers[5], insert_buffers[6], insert_buffers[7], insert_buffers[8],
};
int insert_count = 0;

int32_t drop_diagnostic(int32_t, const char* const*, uint32_t) { return 0; }
int32_t drop_listing(const char*, uint32_t) { return 0; }
DiagnosticSink sink = {drop_diagnostic, drop_listing};

template <size_t N>
constexpr ConditionName COND(const char (&name)[N]) {
    static_assert(N - 1 <= sizeof(ConditionName::text));
    ConditionName entry{uint16_t(N - 1), {}};
    for (size_t i = 0; i + 1 < N; ++i) entry.text[i] = name[i];
    return entry;
}
const ConditionName condition_names[23] = {
    COND("AREA"), COND("ATTENTION"), COND("CONDITION"), COND("CONVERSION"), COND("ENDFILE"),
    COND("ENDPAGE"), COND("ERROR"), COND("FINISH"), COND("FIXEDOVERFLOW"), COND("INVALIDOP"),
    COND("KEY"), COND("NAME"), COND("OVERFLOW"), COND("RECORD"), COND("SIZE"), COND("STORAGE"),
    COND("STRINGRANGE"), COND("STRINGSIZE"), COND("SUBSCRIPTRANGE"), COND("TRANSMIT"),
    COND("UNDEFINEDFILE"), COND("UNDERFLOW"), COND("ZERODIVIDE"),
};

// Stores text into slot n (1-9), cut to 256 characters, and raises the insert count.
void set_insert(int n, const char* text, uint32_t length) {
    if (n < 1 || n > kInsertSlots) return;
    if (length > kInsertMax) length = kInsertMax;
    char* slot = insert_buffers[n - 1];
    if (length) std::memmove(slot, text, length);
    slot[length] = '\0';
    if (n > insert_count) insert_count = n;
}

}  // namespace

DiagnosticSink dbg_set_diagnostic_sink(DiagnosticSink next) {
    DiagnosticSink previous = sink;
    sink.diagnostic = next.diagnostic ? next.diagnostic : drop_diagnostic;
    sink.listing = next.listing ? next.listing : drop_listing;
    return previous;
}

int dbg_insert_count() { return insert_count; }

const char* dbg_insert_text(int n) {
    return n >= 1 && n <= kInsertSlots ? insert_buffers[n - 1] : "";
}

const ConditionName* COND_NAME(int condition) {
    return condition >= 1 && condition <= 23 ? &condition_names[condition - 1] : nullptr;
}

void DBG_INS_STR(int n, const char* text, uint32_t length) { set_insert(n, text, length); }

void DBG_INS_VSTR(int n, const void* varying) {
    uint16_t length;
    std::memcpy(&length, varying, 2);
    set_insert(n, static_cast<const char*>(varying) + 2, length);
}

void DBG_INS_NUM(int n, int32_t value) {
    // Decimal without leading blanks; the magnitude is taken unsigned so that -2147483648 works.
    char digits[12];
    int pos = sizeof digits;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[--pos] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[--pos] = '-';
    set_insert(n, digits + pos, sizeof digits - pos);
}

void DBG_INS_CID(int n, int condition) {
    // A condition without an entry in the table gives an empty insert rather than a read past it.
    const ConditionName* name = COND_NAME(condition);
    set_insert(n, name ? name->text : "", name ? name->length : 0);
}

void KVAQDBGO(int32_t code) {
    sink.diagnostic(code, insert_table, uint32_t(insert_count));
    insert_count = 0;
}

void KVAQDBGL(const char* text, uint32_t length) {
    sink.listing(text, length > kListingMax ? kListingMax : length);
}

// The echo of a command operand. A long text is cut so that the closing " */" stays on the line.
void REFLECT_IN_LOG(const char* text, uint32_t length) {
    char line[kListingMax];
    uint32_t body = length > kListingMax - 6 ? kListingMax - 6 : length;
    std::memcpy(line, "/* ", 3);
    std::memcpy(line + 3, text, body);
    std::memcpy(line + 3 + body, " */", 3);
    KVAQDBGL(line, body + 6);
}
