// GET DATA: KVABSDIA reads items of the form name = value, separated by commas or blanks, up to
// the semicolon that ends the data. Each name (a qualified name, subscripts after it) is
// parsed, looked up in the statement's data list, and its variable located; LIST input then
// reads and assigns the value. A name that does not parse, is not in the list, or whose
// subscripts do not suit the array raises NAME with the item's text as DATAFIELD (for GET
// STRING, ERROR), and reading goes on with the next item.
//
// Names are read as the line holds them, with their lower-case letters taken as upper case
// (what the line normalisation of mixed SBCS/DBCS files would give); the DBCS forms of names
// are not read.
#include <alloca.h>

#include "control/condition_block.h"
#include "io/data.h"
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;

namespace {

struct NameChars {
    uint8_t equals, close, open, point, comma, semicolon, blank, minus, plus, zero;
};
constexpr NameChars kNative{0x3D, 0x29, 0x28, 0x2E, 0x2C, 0x3B, 0x20, 0x2D, 0x2B, 0x30};
constexpr NameChars kHost{0x7E, 0x5D, 0x4D, 0x4B, 0x6B, 0x5E, 0x40, 0x60, 0x4E, 0xF0};

bool host_statement(const StreamStatementBlock* s) {
    if (s->statement_flags & kStmtString)
        return s->string_descriptor && (s->string_descriptor->flags & kStrHost);
    return is_host(*s->fcb);
}

inline uint8_t upper(uint8_t c, bool host) {
    if (host)
        return ((c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9)) ? uint8_t(c + 0x40) : c;
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c;
}

// Parser limits.
inline constexpr uint32_t kMostNameBytes = 479, kMostLevels = 15, kMostDigits = 10;
// At most this much of an item's text is kept (a longer text is read over): no name or DATAFIELD
// is that long.
inline constexpr uint32_t kMostItemText = 32767;
inline constexpr int32_t kChunk = 512;

enum Result : uint32_t {
    kWellFormed = 0, kBadName = 1, kNoName = 2, kBadSubscript = 3, kAfterSubscripts = 4, kNoEquals = 5,
    kEndedAtDelimiter = 7,
};

// An item's text, in a stack chunk while it is short and in heap storage when it grows.
struct Text {
    uint8_t* data;
    uint32_t length = 0;
    uint32_t room;
    uint8_t* heap = nullptr;
    Text(uint8_t* chunk, uint32_t size) : data(chunk), room(size) {}
    ~Text() {
        if (heap)
            free_storage(heap);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Room for `more` characters behind the text (less at the limit).
    uint32_t reserve(uint32_t more) {
        if (length + more > kMostItemText)
            more = kMostItemText > length ? kMostItemText - length : 0;
        if (length + more > room) {
            const uint32_t size = (length + more) * 2;
            auto* grown = static_cast<uint8_t*>(get_storage(size));
            if (length)
                copy_bytes(grown, data, length);
            if (heap)
                free_storage(heap);
            heap = data = grown;
            room = size;
        }
        return more;
    }
};

// Appends the chunks of one text that the mover reads in the mode of `scan` (each chunk read
// into a scratch area and kept as far as the text has room).
void read_chunks(StreamStatementBlock* s, Text& t, TextMoveRequest& m, int32_t chunk) {
    uint8_t scratch[kChunk + 1];
    do {
        m.text = scratch;
        m.length = chunk;
        KVABSMIA(&m, s);
        const uint32_t taken = uint32_t(m.taken);
        const uint32_t kept = t.reserve(taken);
        if (kept) {
            copy_bytes(t.data + t.length, scratch, kept);
            t.length += kept;
        }
    } while (m.scan & kScanFull);
}

// Reads the name text of an item through the mover's name mode.
void read_name(StreamStatementBlock* s, Text& t) {
    TextMoveRequest m{};
    m.scan = kScanName;
    read_chunks(s, t, m, kChunk);
}

// Reads the value text that follows a rejected name through the mover's item mode; its
// delimiter is dropped unless it ended in a quoted string or at the end of the input.
void read_value(StreamStatementBlock* s, Text& t) {
    FileControlBlock* f = s->fcb;
    TextMoveRequest m{};
    m.scan = kScanItem;
    const uint32_t start = t.length;
    read_chunks(s, t, m, kChunk + 1);
    const NameChars& c = host_statement(s) ? kHost : kNative;
    const bool at_end = (f->state & kStateEndOfFile) || f->status2 == 1;
    if (t.length > start && !(m.scan & (kScanInQuotes | kScanInDoubleQuotes)) && !at_end) {
        const uint8_t last = t.data[t.length - 1];
        if (last == c.blank || last == c.comma || last == c.semicolon)
            --t.length;
    }
}

// The parsed name of an item.
struct Parsed {
    uint8_t* name;              // room for as many characters as the text has
    uint32_t length = 0;
    uint32_t subscripts = 0;
    int32_t subscript[kMostDimensions] = {};
    uint32_t result = kWellFormed;
};

// One subscript's digits (after its sign) to its value; false for one that no FIXED BINARY(31)
// value holds.
bool subscript_value(const uint8_t* digits, uint32_t n, bool host, int32_t* value) {
    int64_t v = 0;
    const uint8_t zero = host ? kHost.zero : kNative.zero;
    const uint8_t minus = host ? kHost.minus : kNative.minus;
    const bool negative = n > 0 && digits[0] == minus;
    for (uint32_t i = negative ? 1 : 0; i < n; ++i)
        v = v * 10 + (digits[i] - zero);
    if ((negative ? -v : v) < INT32_MIN || (negative ? -v : v) > INT32_MAX)
        return false;
    static const ArithDescriptor kBinary31{kTypeFixedBinary, kArithLong, 31, 128};
    static const uint8_t kCharacter[2] = {kTypeCharacter, 0};
    const StringDescriptor d{kDescriptorString, kStrCharacter, uint8_t(host ? kStrHost : 0), 0, n};
    (host ? _KVAPHCN : _KVAPCCN)(digits, kCharacter, &d, value, &kBinary31);
    return true;
}

// The name parser over the text of one item from its first non-blank character.
void parse_name(StreamStatementBlock* s, const uint8_t* t, uint32_t n, bool host, Parsed& p) {
    const NameChars& c = host ? kHost : kNative;
    uint32_t i = 0;
    bool equals = false, subscripts = false, blank = false, ended = false;
    uint32_t levels = 1;
    uint8_t last = 0;
    const uint32_t most = (s->fcb && (s->fcb->environment & kEnvGraphic)) ? 434 : kMostNameBytes;
    for (; i < n && p.result == kWellFormed; ++i) {
        const uint8_t ch = t[i];
        if (ch == c.equals) {
            equals = ended = true;
            break;
        }
        if (ch == c.open) {
            subscripts = ended = true;
            break;
        }
        if (ch == c.blank) {
            blank = true;
            continue;
        }
        if (ch == c.point) {
            if (last == c.point || ++levels > kMostLevels)
                p.result = kBadName;
            blank = false;
        } else if (ch == c.semicolon || ch == c.comma) {
            if (ch == c.semicolon)
                s->call_flags |= kCallSemicolon;
            p.result = kEndedAtDelimiter;
            break;
        } else if (blank && p.length > 0 && last != c.point) {
            p.result = kBadName;
            break;
        }
        blank = false;
        if (p.result != kWellFormed)
            break;
        if (p.length >= most) {
            p.result = kBadName;
            break;
        }
        last = ch;
        p.name[p.length++] = upper(ch, host);
    }
    if (p.result != kWellFormed)
        return;
    // The name must end before the end of the text, or at its equal sign there; a name that ends
    // in a point has a part missing.
    if (p.length == 0 || !ended || last == c.point || (i + 1 == n && !equals)) {
        p.result = kNoName;
        return;
    }
    ++i;
    if (subscripts) {
        for (;;) {
            while (i < n && t[i] == c.blank)
                ++i;
            bool negative = false;
            if (i < n && (t[i] == c.plus || t[i] == c.minus)) {
                negative = t[i] == c.minus;
                ++i;
            }
            while (i < n && t[i] == c.blank)
                ++i;
            bool zero = false;
            while (i < n && t[i] == c.zero) {
                zero = true;
                ++i;
            }
            // The digit string: the minus sign and the digits after the leading zeros.
            uint8_t digits[1 + kMostDigits];
            uint32_t count = 0;
            if (negative)
                digits[count++] = c.minus;
            bool after_blank = false;
            while (i < n && t[i] != c.comma && t[i] != c.close) {
                const uint8_t ch = t[i++];
                if (ch == c.blank) {
                    after_blank = true;
                    continue;
                }
                if (ch < c.zero || ch > c.zero + 9 || after_blank || count - (negative ? 1 : 0) >= kMostDigits) {
                    p.result = kBadSubscript;
                    return;
                }
                digits[count++] = ch;
            }
            const uint32_t significant = count - (negative ? 1 : 0);
            if (i >= n || (significant == 0 && !zero) || p.subscripts + 1 > uint32_t(kMostDimensions)) {
                p.result = kBadSubscript;
                return;
            }
            int32_t value = 0;
            if (significant > 0 && !subscript_value(digits, count, host, &value)) {
                p.result = kBadSubscript;
                return;
            }
            p.subscript[p.subscripts++] = value;
            if (t[i++] == c.close)
                break;
        }
        while (i < n && t[i] == c.blank)
            ++i;
        if (i < n) {
            if (t[i] != c.equals) {
                p.result = kAfterSubscripts;
                return;
            }
            equals = true;
        }
    }
    if (!equals)
        p.result = kNoEquals;
}

// The routine information block of the nearest compiled PL/I routine's translation table.
const uint8_t* translation_table() {
    const void* rib = nearest_routine_information();
    if (!rib)
        return nullptr;
    uint32_t table;
    std::memcpy(&table, static_cast<const uint8_t*>(rib) + 0x0c, 4);
    return reinterpret_cast<const uint8_t*>(uintptr_t(table));
}

// The first entry of the data list whose stored name equals the parsed name (ASCII, translated
// once through the routine's table when it has one).
const DataSymbol* look_up(const StreamStatementBlock* s, Parsed& p, bool host) {
    uint8_t* name = p.name;
    if (host)
        host_to_native(name, p.length);
    bool translated = false;
    const DataSymbol* found = nullptr;
    for_each_symbol(s->data_list, [&](const DataSymbol* e) {
        uint32_t n;
        const uint8_t* stored = name_of(e, &n);
        if (n != p.length)
            return true;
        if (!translated) {
            translated = true;
            if (const uint8_t* table = translation_table())
                for (uint32_t i = 0; i < p.length; ++i)
                    name[i] = table[name[i]];
        }
        if (std::memcmp(stored, name, n) == 0) {
            found = e;
            return false;
        }
        return true;
    });
    if (host)
        native_to_host(name, p.length);
    return found;
}

// NAME for the item of `text` (ERROR (11, 227, 8) in GET STRING).
void raise_name(FileRequest* r, StreamStatementBlock* s, Text& text, bool host) {
    if (s->statement_flags & kStmtString) {
        raise_error(ErrorCode{227, 8});
        return;
    }
    if (host)
        host_to_native(text.data, text.length);
    static const uint8_t kEmpty = 0;
    PliConditionBlock* b = convert::current_condition_block();
    b->code = 20;  // NAME
    b->family = 21;
    b->subcode = 32;
    b->qualifier = r->file;
    b->oncount = 0;
    PliOnString& key = convert::on_string(b, convert::kOnKey);
    key.address = &kEmpty;
    key.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, 0};
    PliOnString& field = convert::on_string(b, convert::kDataField);
    field.address = text.length ? text.data : &kEmpty;
    field.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, text.length};
    b->valid_strings = kValidOnFile | kValidOnKey | kValidDataField;
    b->valid_values = kValidOnLoc;
    signal_condition_block(b);
}

// One item whose name text has been read: parse, look up, locate, then the value.
void read_item(FileRequest* r, StreamStatementBlock* s, Text& text, uint32_t from, bool host) {
    auto* name = static_cast<uint8_t*>(text.length - from <= 512 ? alloca(512) : get_storage(text.length - from));
    Parsed p{name};
    parse_name(s, text.data + from, text.length - from, host, p);
    const DataSymbol* e = p.result == kWellFormed ? look_up(s, p, host) : nullptr;
    void* const target = s->target;
    const void* const target_type = s->target_type;
    const StringDescriptor* const target_descriptor = s->target_descriptor;
    bool located = true;
    // The string descriptor of an unaligned bit element, which LIST input reads as the target's.
    StringDescriptor bits{};
    // The array descriptor built for a member of a dimensioned structure, read the same way.
    LocationArea area;
    if (e) {
        s->target_type = value_descriptor_of(e);
        uint8_t* address = nullptr;
        const void* descriptor = nullptr;
        KVABSWLK(e, &address, &descriptor, &area, r);
        located = address != nullptr;
        s->target = address;
        s->target_descriptor = static_cast<const StringDescriptor*>(descriptor);
        if (located && e->dimensions != 0 && descriptor) {
            const auto* a = static_cast<const ArrayDescriptor*>(descriptor);
            if (p.subscripts != a->dimensions) {
                p.result = kBadName;
            } else {
                DataStep step{};
                step.element_string = &bits;
                step.value_descriptor = s->target_type ? static_cast<const uint8_t*>(s->target_type) : nullptr;
                step.flags = kStepCheck;
                step.bit_offset = step.first_bit_offset =
                    static_cast<const StringDescriptor*>(a->element_descriptor())->bit_offset;
                std::memcpy(step.subscripts, p.subscript, sizeof p.subscript);
                void* pair[2] = {address, const_cast<void*>(descriptor)};
                KVABSVAR(pair, &step);
                if (step.error) {
                    p.result = kBadName;
                } else {
                    s->target = step.element;
                    s->target_descriptor = step.element_string;
                }
            }
        }
    }
    if (e && p.result == kWellFormed && located) {
        KVABSLIA(r);
    } else if (!located) {
        // The variable has no storage (its ERROR has been raised): its value is read over.
        Text value(nullptr, 0);
        read_value(s, value);
    } else {
        // DATAFIELD: the name text, and unless the data ended at the name, its value's text.
        Text field(nullptr, 0);
        field.reserve(text.length - from);
        copy_bytes(field.data, text.data + from, text.length - from);
        field.length = text.length - from;
        if (p.result == kEndedAtDelimiter || (s->call_flags & kCallSemicolon)) {
            if (field.length)
                --field.length;
        } else {
            read_value(s, field);
        }
        raise_name(r, s, field, host);
        if (s->pending & 0x80)
            plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitRead, r->file);
    }
    s->target = target;
    s->target_type = target_type;
    s->target_descriptor = target_descriptor;
    if (name != nullptr && text.length - from > 512)
        free_storage(name);
}

}  // namespace

// The name mode of the input mover: the characters up to and including the first equal sign,
// semicolon, or comma outside parentheses, across lines (the end of a line shorter than RECSIZE
// counts as a blank). The depth of parentheses is kept in the request's count between chunks.
void plrt::io::scan_name(TextMoveRequest* m, StreamStatementBlock* s, FileControlBlock* f) {
    auto* to = static_cast<uint8_t*>(const_cast<void*>(m->text));
    const NameChars& c = host_statement(s) ? kHost : kNative;
    const bool continued = (m->scan & kScanFull) != 0;
    m->scan &= uint8_t(~kScanFull);
    if (!continued)
        m->count = 0;
    int32_t n = 0;
    bool any = continued;
    for (;;) {
        if (f->left <= 0) {
            const bool short_line = f->stream.transmitter != KVABSICA && f->stream.column - 1 < f->recsize;
            if (!read_input_line(f, s, false)) {
                if (any) {
                    // The text is delivered; the next read reports the end.
                    f->state &= uint8_t(~kStateEndOfFile);
                    f->status2 = 1;
                }
                break;
            }
            if (any && short_line && !(s->statement_flags & kStmtString)) {
                if (n >= m->length) {
                    m->scan |= kScanFull;
                    break;
                }
                to[n++] = c.blank;
            }
            continue;
        }
        if (n >= m->length) {
            m->scan |= kScanFull;
            break;
        }
        const uint8_t ch = f->stream.line[f->stream.column - 1];
        ++f->stream.column;
        --f->left;
        to[n++] = ch;
        any = true;
        if (ch == c.open) {
            ++m->count;
        } else if (ch == c.close) {
            if (m->count > 0)
                --m->count;
        } else if (ch == c.equals || ch == c.semicolon || (ch == c.comma && m->count == 0)) {
            break;
        }
    }
    m->taken = m->raw_taken = n;
}

extern "C" void KVABSDIA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    auto* s = static_cast<StreamStatementBlock*>(r->operand);
    FileControlBlock* f = s->fcb;
    KVAPPTCA.current_statement = s;
    s->call_flags &= uint8_t(~kCallSemicolon);
    const bool host = host_statement(s);
    const NameChars& c = host ? kHost : kNative;
    while (!(s->call_flags & kCallSemicolon)) {
        if (f->state & kStateEndOfFile) {
            s->call_flags |= kCallSemicolon;
            break;
        }
        s->pending &= uint16_t(~0x80);
        if (f->state & kStateTransmitError)
            s->pending |= 0x80;
        uint8_t chunk[kChunk];
        Text text(chunk, sizeof chunk);
        read_name(s, text);
        uint32_t p = 0;
        while (p < text.length && text.data[p] == c.blank)
            ++p;
        if (p == text.length) {
            if (f->state & kStateEndOfFile || f->status2 == 1) {
                if (f->status2 == 1)
                    f->state |= kStateEndOfFile;
                s->call_flags |= kCallSemicolon;
            }
            continue;
        }
        const uint8_t first = text.data[p];
        if (first == c.semicolon) {
            s->call_flags |= kCallSemicolon;
            continue;
        }
        if (first == c.comma) {
            if ((f->state & kStateEndOfFile) || f->status2 == 1) {
                if (s->pending & 0x80)
                    plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitRead, r->file);
                s->call_flags |= kCallSemicolon;
            }
            continue;
        }
        read_item(r, s, text, p, host);
    }
    if (f->state & kStateEndOfFile) {
        s->active = 0;
        if (s->statement_flags & kStmtString)
            raise_error(kErrorStringFull);
        else
            plrt::io::raise(kCondEndFile, kFamilyEndFile, 32, r->file);
    }
}
