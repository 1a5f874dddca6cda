// KVABSLIA, LIST-directed input of one item: reads the item through the input mover, tells its
// kind (unquoted, quoted with apostrophes or double quotes, with a B, BX, B4, X, G, GX or M
// suffix), and assigns its value to the target through the conversion entries. The GET
// dispatcher calls it once per data item of a GET LIST statement.
//
// The entry is an assembly shell (list_input_entry.S) that owns the item's CONVERSION retry
// point and lends the body an area in its own frame: the item's first chunk of text, which is
// also ONSOURCE, and the ONCHAR cell. A CONVERSION ON-unit that assigns ONSOURCE or ONCHAR
// brings control back to the shell's restart label, which calls the body again to read the
// repaired item (the rescan). An item longer than the first chunk continues in storage of the
// PL/I heap, kept in the area across a rescan and freed when the item is done.
//
// A BX (B4) item's hexadecimal digits stand for four bits each, so 'ABC'B4 is the 12 bits
// 101010111100. Not read here: GRAPHIC targets and the G, GX and M items of files with mixed
// SBCS/DBCS data (the item is not run through the mixed-text normaliser); an M or G suffix is
// refused as on a file without mixed data.
#include "control/condition_block.h"
#include "convert/convert_internal.h"
#include "convert/stream_conversion.h"
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;
namespace cv = plrt::convert;

namespace {

inline constexpr int32_t kChunk = 512;

// The shell's area (kItemAreaSize bytes in list_input_entry.S).
struct ItemArea {
    uint8_t* heap;             // the item when it is longer than the chunk
    uint32_t heap_size;
    uint8_t* onsource;         // the item's raw text from its first non-blank character
    uint32_t onsource_length;
    int32_t error_position;    // of ONCHAR in the raw text
    const uint8_t* body;       // the text the conversion entries were given
    uint32_t body_length;
    uint32_t body_offset;      // of the body in the raw text
    uint8_t onchar;
    uint8_t reserved[3];
    // The text of an item up to its chunk's length, and behind it the room that its body, the
    // bytes of a hexadecimal item and their bits as digits take (kRoomFactor times the text).
    uint8_t chunk[8 * kChunk + 16];
};
inline constexpr uint32_t kItemAreaSize = 4160;
inline constexpr uint32_t kRoomFactor = 7;
static_assert(sizeof(ItemArea) <= kItemAreaSize);

struct ListChars {
    uint8_t blank, quote, comma, semicolon, x, b, zero, four, dquote, underscore, point, g, m;
};
constexpr ListChars kNative{0x20, 0x27, 0x2C, 0x3B, 0x58, 0x42, 0x30, 0x34, 0x22, 0x5F, 0x2E, 0x47, 0x4D};
constexpr ListChars kHost{0x40, 0x7D, 0x6B, 0x5E, 0xE7, 0xC2, 0xF0, 0xF4, 0x7F, 0x6D, 0x4B, 0xC7, 0xD4};

// Upper case of a letter of either set (the suffix letters are read in either case).
inline uint8_t upper(uint8_t c, bool host) {
    if (host)
        return (c >= 0x81 && c <= 0xA9) ? uint8_t(c + 0x40) : c;
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c;
}

enum Suffix : uint8_t { kNone, kSuffixB, kSuffixBX, kSuffixX, kSuffixG, kSuffixGX, kSuffixM };

inline constexpr uint8_t kSubcodeSyntax = 70, kSubcodeSuffix = 27;

// A conversion entry in the string-to-string form (the string-to-arithmetic entries take the
// first five of these arguments).
using Entry = void (*)(const void*, const void*, const StringDescriptor*, void*, const void*, const StringDescriptor*);

void call_table(bool host, uint8_t source_code, uint8_t target_code, const void* source, const StringDescriptor* sd,
                void* target, const void* target_type, const StringDescriptor* td) {
    const uint8_t type[2] = {source_code, 0};
    const uint32_t cell = (host ? _KVAPHRUX : _KVAPCRUX)[(source_code & 15) * 16 + (target_code & 15)];
    if (!cell || target_code > 15) {
        // No conversion entry serves this pair.
        cv::raise_error(kFamilyCommonLayer, 0);
        return;
    }
    reinterpret_cast<Entry>(cell)(source, type, sd, target, target_type, td);
}

bool is_string_target(uint8_t code) {
    return code == kTypeCharacter || code == kTypeBit || code == kTypeCharVarying || code == kTypeBitVarying ||
           code == kTypeGraphic || code == kTypeGraphicVarying;
}

struct Item {
    FileRequest* request;
    StreamStatementBlock* s;
    FileControlBlock* f;
    ItemArea* area;
    const ListChars* c;
    bool host;
    bool rescan;
    PliConditionBlock* block_ = nullptr;

    // The current condition block, fetched when the item first needs it (an item that meets no
    // condition and no conversion entry never does).
    PliConditionBlock* block() {
        if (!block_)
            block_ = cv::current_condition_block();
        return block_;
    }
};

// ENDFILE for a file, ERROR (11, 227, 2) for GET STRING; the statement ends.
void end_condition(Item& it) {
    it.s->active = 0;
    if (it.s->statement_flags & kStmtString)
        raise_error(kErrorStringFull);
    else
        plrt::io::raise(kCondEndFile, kFamilyEndFile, 32, it.request->file);
}

// Reads the item's text into the chunk, continuing in heap storage when it is longer.
void read_item(Item& it, uint8_t** text, uint32_t* length, bool* underscore) {
    ItemArea* a = it.area;
    TextMoveRequest m{};
    m.scan = kScanItem;
    m.length = kChunk + 1;
    m.text = a->chunk;
    KVABSMIA(&m, it.s);
    uint32_t n = uint32_t(m.taken);
    uint8_t* at = a->chunk;
    while (m.scan & kScanFull) {
        if (!a->heap || a->heap_size < n + kChunk + 4) {
            const uint32_t size = (n + kChunk + 4) * 2;
            auto* grown = static_cast<uint8_t*>(get_storage(size));
            copy_bytes(grown, at, n);
            if (a->heap)
                free_storage(a->heap);
            a->heap = grown;
            a->heap_size = size;
            at = grown;
        }
        m.text = at + n;
        m.length = kChunk + 1;
        KVABSMIA(&m, it.s);
        n += uint32_t(m.taken);
    }
    *text = at;
    *length = n;
    *underscore = (m.fill & kFillInUnderscore) != 0;
}

// ONSOURCE, ONCHAR and the retry point of the item, unless an outer routine owns its conversion.
void own_conversion(Item& it, const PliRetryPoint* retry) {
    PliConditionBlock* b = it.block();
    // A SIZE raised while a string file's item converts carries detail 1.
    b->conversion_context &= uint8_t(~cv::kContextStream);
    if (it.f->attributes.b[0] & 0x20)
        b->conversion_context |= cv::kContextStream;
    if (b->conversion_context & (cv::kContextHeld | cv::kContextStreamInput | cv::kContextGraphic))
        return;
    cv::on_string(b, cv::kOnSource) = {it.area->onsource,
                                       StringDescriptor{kDescriptorString, kStrCharacter, uint8_t(it.host ? kStrHost : 0),
                                                        0, it.area->onsource_length}};
    b->valid_strings |= kValidOnSource;
    b->retry = *retry;
    b->conversion_context |= cv::kContextStreamInput;
}

// CONVERSION raised by LIST input itself, with ONCHAR the character at `position` of the item.
void reject(Item& it, const PliRetryPoint* retry, uint32_t position, uint8_t subcode) {
    ItemArea* a = it.area;
    own_conversion(it, retry);
    if (position >= a->onsource_length)
        position = a->onsource_length ? a->onsource_length - 1 : 0;
    a->error_position = int32_t(position);
    a->onchar = a->onsource_length ? a->onsource[position] : it.c->blank;
    cv::conversion_raise(it.block(), &a->onchar, subcode);
}

void finish(Item& it, bool end_of_file) {
    ItemArea* a = it.area;
    if (a->heap) {
        free_storage(a->heap);
        a->heap = nullptr;
    }
    if (PliConditionBlock* b = it.block_) {
        b->conversion_context &= uint8_t(~(cv::kContextStreamInput | cv::kContextStream | cv::kContextGraphic));
        b->valid_strings &= uint8_t(~(kValidOnChar | kValidOnSource | kValidOnGSource));
    }
    if (it.s->pending & 0x80)
        plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitRead, it.request->file);
    if (end_of_file)
        end_condition(it);
}

void count_item(Item& it) {
    ++it.s->items;
    it.f->stream.count = it.s->items;
}

// Hexadecimal digits (n of them, in place) to bytes: (n + 1) / 2 of them at `out`.
void decode_hex(Item& it, const uint8_t* digits, uint32_t n, uint8_t* out) {
    const StringDescriptor d{kDescriptorString, kStrCharacter, uint8_t(it.host ? kStrHost : 0), 0, n};
    (it.host ? KVAPHIHA : KVAPCIHA)(digits, nullptr, &d, out, nullptr, nullptr);
}

// The first `bits` bits of `bytes` as the digit text '0'/'1' at `out`.
uint32_t bits_as_digits(Item& it, const uint8_t* bytes, uint32_t bits, uint8_t* out) {
    for (uint32_t k = 0; k < bits; ++k)
        out[k] = uint8_t(it.c->zero + ((bytes[k >> 3] >> (7 - (k & 7))) & 1));
    return bits;
}

// An integer of at most ten digits (and a sign) into a FIXED BINARY target of scale 0 whose
// range holds it, stored at once: the value the CHARACTER-to-arithmetic entry gives such a
// text, without the entry's way through the general number forms. False, with nothing done,
// for every other item and target.
bool plain_fixed_binary(Item& it, const uint8_t* text, uint32_t n) {
    const auto* d = static_cast<const ArithDescriptor*>(it.s->target_type);
    if (d->type != kTypeFixedBinary || d->scale() != 0 || (d->flags & (kArithComplex | kArithHost)) ||
        d->precision > 31 || n == 0)
        return false;
    const uint8_t zero = it.c->zero;
    const uint8_t minus = it.host ? 0x60 : 0x2D, plus = it.host ? 0x4E : 0x2B;
    uint32_t i = 0;
    const bool negative = text[0] == minus;
    if (negative || text[0] == plus)
        ++i;
    if (i == n || n - i > 10)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const uint8_t digit = uint8_t(text[i] - zero);
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    if (v >= (int64_t(1) << d->precision) || (negative && (d->flags & kArithUnsigned) && v != 0))
        return false;
    cv::write_fixed_binary(it.s->target, d, negative ? -v : v);
    return true;
}

// The characters of a CHARACTER target in the target's character set, when the item's set
// differs (an EBCDIC string read into an ASCII variable, or the other way round).
void fix_character_set(Item& it, StreamStatementBlock* s) {
    const StringDescriptor* d = s->target_descriptor;
    if (!d || it.host == ((d->flags & kStrHost) != 0))
        return;
    auto* p = static_cast<uint8_t*>(s->target);
    uint32_t n = d->length;
    if (d->type == kStrCharVarying) {
        n = (d->flags & kStrPrefixBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
        p += 2;
    } else if (d->type == kStrCharNul) {
        n = uint32_t(strnlen(reinterpret_cast<const char*>(p), d->length));
    }
    if (it.host)
        host_to_native(p, n);
    else
        native_to_host(p, n);
}

// The value of the item's body into the target.
void assign(Item& it, Suffix suffix, bool quoted, uint8_t* body, uint32_t n, uint8_t* work) {
    StreamStatementBlock* s = it.s;
    const uint8_t code = *static_cast<const uint8_t*>(s->target_type);
    const bool host = it.host;
    const StringDescriptor item{kDescriptorString, kStrCharacter, uint8_t(host ? kStrHost : 0), 0, n};
    const uint8_t character[2] = {kTypeCharacter, 0};
    auto to_arithmetic = [&](const uint8_t* text, const StringDescriptor* d) {
        (host ? _KVAPHCAA : _KVAPCCAA)(text, character, d, s->target, static_cast<const ArithDescriptor*>(s->target_type));
    };
    const bool string_target = is_string_target(code) || code == kTypeCharPicture;
    if (suffix == kSuffixB || suffix == kSuffixBX) {
        // A bit string: its digits, one a bit.
        uint8_t* digits = body;
        uint32_t count = n;
        if (suffix == kSuffixBX) {
            // Four bits a digit.
            digits = work + n + (n + 1) / 2;
            count = bits_as_digits(it, work + n, 4 * n, digits);
        }
        const StringDescriptor d{kDescriptorString, kStrCharacter, uint8_t(host ? kStrHost : 0), 0, count};
        if (code == kTypeBit || code == kTypeBitVarying) {
            call_table(host, kTypeCharacter, code, digits, &d, s->target, s->target_type, s->target_descriptor);
        } else if (!string_target) {
            // The bit string's value: a B item's digits made a bit string of one bit a digit, a
            // BX item's bytes taken as their bits, then converted from BIT.
            const uint8_t bit_type[2] = {kTypeBit, 0};
            uint8_t* bits = work + n;
            uint32_t bit_count = 4 * n;
            bool bits_host = false;
            if (suffix == kSuffixB) {
                bits = digits + count + 1;
                bit_count = count;
                bits_host = host;
                const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, count};
                call_table(host, kTypeCharacter, kTypeBit, digits, &d, bits, bit_type, &bd);
            }
            const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, bit_count};
            call_table(bits_host, kTypeBit, code, bits, &bd, s->target, s->target_type, nullptr);
        } else {
            call_table(host, kTypeCharacter, code, digits, &d, s->target, s->target_type, s->target_descriptor);
        }
        return;
    }
    if (code == kTypeFixedPicture || code == kTypeFloatPicture) {
        // A numeric PICTURE target: the cell of the conversion tables edits the value into it.
        call_table(host, kTypeCharacter, code, body, &item, s->target, s->target_type, nullptr);
        return;
    }
    if (!string_target) {
        to_arithmetic(body, &item);
        return;
    }
    if (!quoted && suffix == kNone) {
        (host ? KVAPHCLA : KVABCCLA)(body, character, &item, s->target, s->target_type, s->target_descriptor);
        return;
    }
    if (code == kTypeCharacter || code == kTypeCharVarying) {
        (host ? _KVAPHCCA : _KVAPCCCA)(body, character, &item, s->target, s->target_type, s->target_descriptor);
        if (suffix != kSuffixX)
            fix_character_set(it, s);
    } else {
        call_table(host, kTypeCharacter, code, body, &item, s->target, s->target_type, s->target_descriptor);
    }
}

// The item from its text: scan, check, prepare and convert. The text starts at the input's
// position before the item (its leading blanks included).
void read_text(Item& it, const PliRetryPoint* retry, uint8_t* text, uint32_t length,
               bool underscore) {
    const ListChars& c = *it.c;
    const bool data = (it.s->statement_flags & kStmtData) != 0;
    ItemArea* a = it.area;
    uint32_t p = 0;
    while (p < length && text[p] == c.blank)
        ++p;
    if (p == length) {
        if (it.rescan) {
            // The repaired item is empty: a null string.
            a->onsource = text + p;
            a->onsource_length = 0;
            own_conversion(it, retry);
            assign(it, kNone, true, text + p, 0, text + p);
            count_item(it);
            finish(it, false);
            return;
        }
        // Only the end of the data leaves an item without characters.
        finish(it, !data);
        return;
    }
    const uint8_t first = text[p];
    if (first == c.comma || (data && first == c.semicolon)) {
        if (data && first == c.semicolon)
            it.s->call_flags |= kCallSemicolon;
        finish(it, false);
        return;
    }
    // The item runs to its delimiter; a quoted item to its closing quote and suffix.
    const uint32_t start = p;
    auto delimiter = [&](uint8_t ch) { return ch == c.blank || ch == c.comma || (data && ch == c.semicolon); };
    bool quoted = false;
    uint32_t body_start = start, body_end;
    Suffix suffix = kNone;
    if (first == c.quote || first == c.dquote) {
        quoted = true;
        const uint8_t q = first;
        ++p;
        body_start = p;
        for (;;) {
            if (p >= length) {
                a->onsource = text + start;
                a->onsource_length = length - start;
                if (it.rescan) {
                    reject(it, retry, length - start, kSubcodeSyntax);
                } else {
                    raise_error(kErrorDataEnded);
                }
                finish(it, false);
                return;
            }
            if (text[p] == q) {
                if (p + 1 < length && text[p + 1] == q) {
                    p += 2;
                    continue;
                }
                break;
            }
            ++p;
        }
        body_end = p++;
        // The suffix.
        const uint8_t s1 = p < length ? upper(text[p], it.host) : 0;
        const uint8_t s2 = p + 1 < length ? upper(text[p + 1], it.host) : 0;
        if (s1 == c.b && (s2 == c.x || s2 == c.four)) {
            suffix = kSuffixBX;
            p += 2;
        } else if (s1 == c.b) {
            suffix = kSuffixB;
            p += 1;
        } else if (s1 == c.g && s2 == c.x) {
            suffix = kSuffixGX;
            p += 2;
        } else if (s1 == c.g) {
            suffix = kSuffixG;
            p += 1;
        } else if (s1 == c.m) {
            suffix = kSuffixM;
            p += 1;
        } else if (s1 == c.x) {
            suffix = kSuffixX;
            p += 1;
        }
        uint32_t end = p;
        while (end < length && !delimiter(text[end]))
            ++end;
        a->onsource = text + start;
        a->onsource_length = end - start;
        if (end != p) {
            reject(it, retry, p - start, kSubcodeSyntax);
            finish(it, false);
            return;
        }
        if (suffix == kSuffixM || suffix == kSuffixG || suffix == kSuffixGX) {
            // Without mixed SBCS/DBCS data there is no GRAPHIC text to read.
            reject(it, retry, body_end + 1 - start, kSubcodeSuffix);
            finish(it, false);
            return;
        }
    } else if (!it.rescan) {
        // The mover ended the item at its delimiter and took only a comma (or semicolon) after it.
        p = length;
        if (delimiter(text[p - 1]))
            --p;
        body_end = p;
        a->onsource = text + start;
        a->onsource_length = p - start;
    } else {
        while (p < length && !delimiter(text[p]))
            ++p;
        body_end = p;
        a->onsource = text + start;
        a->onsource_length = p - start;
    }

    // The body, worked on behind the item's text: the doubled quotes collapsed and the
    // underscores of numbers and bit strings removed (ONSOURCE keeps the item as read).
    uint8_t* work = text + length + 1;
    uint32_t n = 0;
    const bool digits_item = !quoted && (c.zero <= first && first <= c.zero + 9);
    const bool point_digit = !quoted && first == c.point && start + 1 < length &&
                             c.zero <= text[start + 1] && text[start + 1] <= c.zero + 9;
    const bool drop_underscores = underscore && (suffix != kNone || digits_item || point_digit);
    if (!quoted && !drop_underscores) {
        // An unquoted item is its own body.
        work = text + body_start;
        n = body_end - body_start;
    } else {
        for (uint32_t i = body_start; i < body_end; ++i) {
            const uint8_t ch = text[i];
            if (quoted && ch == first)
                ++i;  // the first of a doubled quote stands for both
            if (drop_underscores && ch == c.underscore)
                continue;
            work[n++] = (suffix == kSuffixB || suffix == kSuffixX || suffix == kSuffixBX) ? upper(ch, it.host) : ch;
        }
    }
    a->body = work;
    a->body_length = n;
    a->body_offset = body_start - start;
    if (!quoted && suffix == kNone && plain_fixed_binary(it, work, n)) {
        count_item(it);
        finish(it, false);
        return;
    }
    own_conversion(it, retry);
    if (suffix == kSuffixX || suffix == kSuffixBX) {
        const uint8_t code = *static_cast<const uint8_t*>(it.s->target_type);
        if (suffix == kSuffixX && (n & 1) && !is_string_target(code) && code != kTypeCharPicture) {
            std::memmove(work + 1, work, n);
            work[0] = c.zero;
            ++n;
        }
        if (suffix == kSuffixX && (n & 1)) {
            raise_error(kErrorHexDigits);
            finish(it, false);
            return;
        }
        // The bytes go behind the digits: X items are read as the bytes, BX items as their bits.
        uint8_t* bytes = work + n;
        decode_hex(it, work, n, bytes);
        if (suffix == kSuffixX) {
            n = (n + 1) / 2;
            std::memmove(work, bytes, n);
        }
    }
    it.s->pending &= uint16_t(~0x80);
    if (it.f->state & kStateTransmitError)
        it.s->pending |= 0x80;
    // The bytes of a BX item lie behind its n digits, where assign reads them.
    assign(it, suffix, quoted, work, n, work);
    count_item(it);
    finish(it, false);
}

}  // namespace

// The body of KVABSLIA: args[0] is the file operation request; restarted is 1 after a
// CONVERSION ON-unit repaired the item.
extern "C" __attribute__((visibility("hidden"))) void list_input_body(const uint32_t* args, const PliRetryPoint* retry,
                                                                     int restarted, ItemArea* area) {
    Item it{};
    it.request = reinterpret_cast<FileRequest*>(args[0]);
    it.s = static_cast<StreamStatementBlock*>(it.request->operand);
    it.f = it.s->fcb;
    it.area = area;
    const bool host = (it.s->statement_flags & kStmtString)
                          ? (it.s->string_descriptor && (it.s->string_descriptor->flags & kStrHost))
                          : is_host(*it.f);
    it.host = host;
    it.c = host ? &kHost : &kNative;
    if (!restarted) {
        area->heap = nullptr;
        area->heap_size = 0;
        if (it.f->state & kStateEndOfFile) {
            end_condition(it);
            return;
        }
    }
    KVAPPTCA.current_statement = it.s;
    if (restarted) {
        // The rescan: the item as the ON-unit left it in ONSOURCE, with a new ONCHAR in place.
        it.rescan = true;
        PliConditionBlock* b = it.block();
        if (b->assigned & kAssignedOnChar) {
            // The new ONCHAR goes into the item at the offending character's place: from the
            // ONCHAR cell of LIST input's own CONVERSION, or from the body that a conversion
            // entry read (when that is a copy of the item's characters, not the item itself).
            const auto* at = static_cast<const uint8_t*>(cv::on_string(b, cv::kOnChar).address);
            const bool in_item = at >= area->onsource && at < area->onsource + area->onsource_length;
            if (at == &area->onchar)
                area->onsource[area->error_position] = area->onchar;
            else if (!in_item && at >= area->body && at < area->body + area->body_length &&
                     area->body_offset + uint32_t(at - area->body) < area->onsource_length)
                area->onsource[area->body_offset + uint32_t(at - area->body)] = *at;
        }
        b->assigned &= uint8_t(~(kAssignedOnChar | kAssignedOnSource | kAssignedOnGSource));
        uint8_t* text = area->onsource;
        const uint32_t length = area->onsource_length;
        // The work areas go behind the text: in the chunk when it has room, else in the heap.
        uint8_t* room = area->chunk;
        const uint32_t need = kRoomFactor * length + 16;
        if (need > sizeof area->chunk) {
            if (!area->heap || area->heap_size < need) {
                auto* grown = static_cast<uint8_t*>(get_storage(need));
                copy_bytes(grown, text, length);
                text = grown;
                if (area->heap)
                    free_storage(area->heap);
                area->heap = grown;
                area->heap_size = need;
            }
            room = area->heap;
        }
        if (room != text)
            std::memmove(room, text, length);
        read_text(it, retry, room, length, true);
        return;
    }
    uint8_t* text;
    uint32_t length;
    bool underscore;
    read_item(it, &text, &length, &underscore);
    // Room behind the text for the body, its decoded bytes and a bit string's digits.
    const uint32_t need = kRoomFactor * length + 16;
    if (text == area->chunk && need > sizeof area->chunk) {
        area->heap_size = need + length;
        area->heap = static_cast<uint8_t*>(get_storage(area->heap_size));
        copy_bytes(area->heap, text, length);
        text = area->heap;
    } else if (text != area->chunk && area->heap_size < need) {
        auto* grown = static_cast<uint8_t*>(get_storage(need));
        copy_bytes(grown, text, length);
        free_storage(area->heap);
        area->heap = grown;
        area->heap_size = need;
        text = grown;
    }
    read_text(it, retry, text, length, underscore);
}
