// The EDIT item drivers. KVABSEDA (GET EDIT) reads the field of the current data format item
// through the input character mover, arms the CONVERSION environment on it and lets the item
// routine of the item's code assign it to the data item. KVABSEDB (PUT EDIT) works out the
// field's width (the default width of an item without one), lets the item routine fill the
// field from the data item and hands it to the output text mover. Both count the item into the
// statement and the file's COUNT and bring character data between the stream's and the item's
// character sets.
//
// The entries are assembly shells (edit_entry.S) that own the retry point: a CONVERSION ON-unit
// that assigns ONSOURCE or ONCHAR brings control back to the shell, which calls the body again
// with `restarted` set; the body finds the item and its field in the shell's area and runs the
// item routine again on the repaired field (or, on output, the repaired source).
#include "control/condition_block.h"
#include "io/edit.h"
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;
using namespace plrt::io::edit;
namespace cv = plrt::convert;

namespace {

// The shell's area (AREA bytes in edit_entry.S).
struct EditArea {
    uint8_t* field;            // in `small_field` or in the PL/I heap
    uint8_t* field_heap;
    uint8_t* item;             // the private copy of the format item
    uint8_t* item_heap;
    const void* saved_field;   // the statement's field or data address and item on entry
    const void* saved_item;
    int32_t length;            // bytes in the field
    int32_t width;             // the item's width (characters)
    alignas(4) uint8_t small_item[kResolvedItemSize + 16];
    alignas(4) uint8_t small_field[1024];
};
inline constexpr uint32_t kEditAreaSize = 1664;
static_assert(sizeof(EditArea) <= kEditAreaSize);

inline constexpr ErrorCode kErrorFieldCut{237, 18};  // the input ended inside a field

StreamStatementBlock* statement_of(const uint32_t* args) {
    return static_cast<StreamStatementBlock*>(reinterpret_cast<FileRequest*>(args[0])->operand);
}

void copy_item(EditArea* a, const uint8_t* item) {
    const uint32_t n = item_length(item);
    a->item_heap = nullptr;
    a->item = a->small_item;
    if (n + 4 > sizeof a->small_item)
        a->item = a->item_heap = static_cast<uint8_t*>(get_storage(n + 4));
    std::memcpy(a->item, item, n < 4 ? 4 : n);
}

void take_field(EditArea* a, int32_t length) {
    a->length = length;
    a->field_heap = nullptr;
    a->field = a->small_field;
    const uint32_t room = (uint32_t(length) + 2 + 3) & ~3u;
    if (room > sizeof a->small_field)
        a->field = a->field_heap = static_cast<uint8_t*>(get_storage(room));
}

void release(EditArea* a) {
    if (a->field_heap)
        free_storage(a->field_heap);
    if (a->item_heap)
        free_storage(a->item_heap);
    a->field_heap = a->item_heap = nullptr;
}

// The end of the CONVERSION environment of an item.
void end_conversion(PliConditionBlock* b) {
    b->conversion_context &= uint8_t(~(cv::kContextStreamInput | cv::kContextStream | cv::kContextGraphic));
    b->valid_strings &= uint8_t(~(kValidOnChar | kValidOnSource | kValidOnGSource));
}

// ONSOURCE (ONGSOURCE for graphic text) on the text and the shell's retry point, unless an
// outer routine holds the environment; the mark that gives SIZE its subcode inside a file.
void arm_conversion(PliConditionBlock* b, const FileControlBlock* f, const void* text, uint32_t length, bool host,
                    bool graphic, const PliRetryPoint* retry) {
    b->conversion_context &= uint8_t(~cv::kContextStream);
    if (!(f->attributes.b[0] & 0x20))
        b->conversion_context |= cv::kContextStream;
    b->assigned &= uint8_t(~(kAssignedOnChar | kAssignedOnSource | kAssignedOnGSource));
    if (b->conversion_context & (cv::kContextHeld | cv::kContextStreamInput | cv::kContextGraphic))
        return;
    const int selector = graphic ? cv::kOnGSource : cv::kOnSource;
    cv::on_string(b, selector) = {text, StringDescriptor{kDescriptorString, uint8_t(graphic ? kStrGraphic : kStrCharacter),
                                                         0, uint8_t(host ? kStrHost : 0), length}};
    b->valid_strings |= graphic ? kValidOnGSource : kValidOnSource;
    b->retry = *retry;
    b->conversion_context |= cv::kContextStreamInput;
}

void count_item(StreamStatementBlock* s) {
    ++s->items;
    s->fcb->stream.count = s->items;
}

// Brings a character target of an input item into its own character set.
void target_charset(StreamStatementBlock* s, bool stream_is_host) {
    const uint8_t c = *static_cast<const uint8_t*>(s->target_type);
    bool target_host;
    uint8_t* data;
    uint32_t n;
    if (c == kTypeCharacter || c == kTypeCharVarying || c == kTypeCharPicture) {
        target_host = (s->target_descriptor->flags & kStrHost) != 0;
        if (target_host == stream_is_host)
            return;
        data = const_cast<uint8_t*>(string_value(s->target, s->target_descriptor, &n));
    } else if (c == kTypeFixedPicture || c == kTypeFloatPicture) {
        const auto* p = static_cast<const uint8_t*>(s->target_type);
        target_host = (p[1] & 0x20) != 0;
        if (target_host == stream_is_host)
            return;
        data = static_cast<uint8_t*>(s->target);
        n = p[5];
    } else {
        return;
    }
    if (stream_is_host)
        host_to_native(data, n);
    else
        native_to_host(data, n);
}

using ItemRoutine = void (*)(StreamStatementBlock*);

ItemRoutine input_routine(uint8_t code) {
    switch (code) {
    case kItemFE: return KVABSFIA;
    case kItemPicture: return KVABSPIA;
    case kItemComplex: return KVABSCIA;
    case kItemRestOfLine: return KVABSRIA;
    default: return KVABSAIA;
    }
}

ItemRoutine output_routine(const uint8_t* item) {
    switch (item[0]) {
    case kItemFE: return KVABSFOA;
    case kItemPicture: return KVABSPOA;
    case kItemComplex: return KVABSCOA;
    case kItemRestOfLine: return KVABSROA;
    case kItemString: {
        const uint8_t kind = item[1] & kKindMask;
        return kind == kKindA || kind == kKindG ? KVABSAOA : KVABSBOA;
    }
    default: return KVABSBOA;
    }
}

uint32_t digits_of(uint32_t a) { return a <= 9 ? 1 : a <= 99 ? 2 : 3; }

}  // namespace

const uint8_t* plrt::io::edit::string_value(const void* data, const StringDescriptor* d, uint32_t* n) {
    const auto* p = static_cast<const uint8_t*>(data);
    switch (d->type) {
    case kStrCharVarying: case kStrBitVarying: case kStrGraphicVarying:
        *n = (d->flags & kStrPrefixBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
        if (*n > d->length)
            *n = d->length;
        return p + 2;
    case kStrCharNul:
        *n = uint32_t(strnlen(reinterpret_cast<const char*>(p), d->length));
        return p;
    case kStrGraphicNul: {
        uint32_t k = 0;
        while (k < d->length && (p[2 * k] | p[2 * k + 1]))
            ++k;
        *n = k;
        return p;
    }
    default:
        *n = d->length;
        return p;
    }
}

uint32_t plrt::io::edit::item_length(const uint8_t* item) {
    switch (item[0]) {
    case kItemFE: return 6;
    case kItemPicture: return 12u + item[8];
    case kItemString:
        return (item[1] & kKindMask) == kKindCharPicture ? 6u + uint32_t(width_of(item) > 0 ? width_of(item) : 0) : 4u;
    case kItemComplex: return second_part_offset(item + 4) + part_length(item + 4);
    default: return 4;
    }
}

int32_t plrt::io::edit::default_width(const uint8_t* item, const void* source, const void* type,
                                      const StringDescriptor* sd) {
    const auto* t = static_cast<const uint8_t*>(type);
    const uint8_t code = t[0];
    if (code >= kTypeCharacter) {
        uint32_t n;
        string_value(source, sd, &n);
        return int32_t(n);
    }
    const bool picture = code == kTypeFixedPicture || code == kTypeFloatPicture;
    const bool complex = (t[1] & kArithComplex) != 0;
    const bool decimal = picture || (t[1] & kArithDecimal);
    const int precision = t[2];
    const int scale = int(t[3]) - 128;
    if (item[0] == kItemString && (item[1] & kKindMask) == kKindB) {
        // The bits of the integer part, at most 31.
        int32_t w = precision - scale;
        if (code != kTypeFloat && code != kTypeFloatPicture && precision < scale)
            w = 0;
        if (decimal) {
            const int32_t a = w < 0 ? -w : w;
            const int32_t bits = (a * 849 + 255) / 256;
            w = w < 0 ? -bits : bits;
        }
        return w > 31 ? 31 : w;
    }
    if (picture)
        return complex ? 2 * t[5] : t[5];
    auto binary_digits = [](int p) { return p == 0 ? 0 : (p < 0 ? -p : p) * 256 / 849 + 1; };
    const int q = decimal ? precision : binary_digits(precision);
    int32_t w;
    if (code == kTypeFloat) {
        w = q + 8;
    } else {
        w = q + (decimal ? 0 : 1);
        const int a = decimal ? (scale < 0 ? -scale : scale) : binary_digits(scale);
        if (a > w || scale < 0)
            w += int32_t(digits_of(uint32_t(a)));
        w += 3;
    }
    return complex ? 2 * w + 1 : w;
}

// The body of KVABSEDA: args[0] is the file operation request.
extern "C" __attribute__((visibility("hidden"))) void edit_input_body(const uint32_t* args, const PliRetryPoint* retry,
                                                                     int restarted, EditArea* a) {
    auto* request = reinterpret_cast<FileRequest*>(args[0]);
    StreamStatementBlock* s = statement_of(args);
    FileControlBlock* f = s->fcb;
    const bool string = (s->statement_flags & kStmtString) != 0;
    const bool host = stream_host(s);
    bool line_item;
    PliConditionBlock* b = cv::current_condition_block();
    if (!restarted) {
        const auto* item = static_cast<const uint8_t*>(s->source_type);
        line_item = item[0] == kItemRestOfLine;
        a->saved_field = s->source;
        a->saved_item = item;
        a->field_heap = a->item_heap = nullptr;
        const int32_t w = width_of(item);
        if (line_item && string) {
            raise_error(kErrorPrintControlOnString);
            return;
        }
        if (w < 0 && !line_item)
            return;
        const bool graphic = item[0] == kItemString && (item[1] & kKindMask) == kKindG;
        // Only a line item and a G item get a width of their own; every other item is read
        // where it stands (the format list, or the stepper's resolved copy).
        if (line_item || graphic) {
            copy_item(a, item);
        } else {
            a->item = const_cast<uint8_t*>(item);
            a->item_heap = nullptr;
        }
        TextMoveRequest m{};
        if (line_item) {
            take_field(a, f->recsize > 0 ? f->recsize : 0);
            m.action = kMoveInRestOfLine;
            m.length = a->length;
            m.text = a->field;
            KVABSMIA(&m, s);
            a->length = m.taken;
            set_width(a->item, m.taken);
        } else {
            const int32_t bytes = graphic ? 2 * w : w;
            if (graphic)
                set_width(a->item, bytes);
            take_field(a, bytes);
            if (bytes > 0 && bytes <= f->left) {
                // All of the field stands in the current line: taken here, as the input mover
                // takes it.
                copy_bytes(a->field, f->stream.line + f->stream.column - 1, size_t(bytes));
                f->stream.column += bytes;
                f->left -= bytes;
            } else if (bytes > 0) {
                m.length = bytes;
                m.text = a->field;
                KVABSMIA(&m, s);
                // What the input did not reach reads as blanks.
                if (m.taken < bytes)
                    std::memset(a->field + m.taken, convert::blank_of(host), size_t(bytes - m.taken));
            }
        }
        if (a->length > 0 || line_item) {
            if (m.action & kMoveInEndOfFile) {
                s->active = 0;
                if (string)
                    raise_error(kErrorStringFull);
                else
                    raise_error(kErrorFieldCut, request->file);
            } else if (f->state & kStateEndOfFile) {
                s->active = 0;
                if (string)
                    raise_error(kErrorStringFull);
                else
                    plrt::io::raise(kCondEndFile, kFamilyEndFile, 32, request->file);
            }
        }
        if ((f->state & kStateEndOfFile) && a->length != 0) {
            s->source = a->saved_field;
            s->source_type = a->saved_item;
            release(a);
            if (line_item) {
                TextMoveRequest skip{};
                skip.action = kMoveInSkipLine;
                KVABSMIA(&skip, s);
            }
            return;
        }
    } else {
        line_item = a->item[0] == kItemRestOfLine;
    }
    const bool graphic = a->item[0] == kItemString && (a->item[1] & kKindMask) == kKindG;
    arm_conversion(b, f, a->field, uint32_t(graphic ? a->length / 2 : a->length), host, graphic, retry);
    s->source = a->field;
    s->source_type = a->item;
    input_routine(a->item[0])(s);
    count_item(s);
    end_conversion(b);
    target_charset(s, host);
    s->source = a->saved_field;
    s->source_type = a->saved_item;
    release(a);
    if (line_item) {
        TextMoveRequest skip{};
        skip.action = kMoveInSkipLine;
        KVABSMIA(&skip, s);
    }
}

// The body of KVABSEDB.
extern "C" __attribute__((visibility("hidden"))) void edit_output_body(const uint32_t* args, const PliRetryPoint* retry,
                                                                      int restarted, EditArea* a) {
    StreamStatementBlock* s = statement_of(args);
    FileControlBlock* f = s->fcb;
    const bool string = (s->statement_flags & kStmtString) != 0;
    PliConditionBlock* b = cv::current_condition_block();
    if (!restarted) {
        const auto* item = static_cast<const uint8_t*>(s->target_type);
        a->saved_item = item;
        a->saved_field = s->target;
        a->field_heap = a->item_heap = nullptr;
        copy_item(a, item);
        s->target_type = a->item;
        KVAPPTCA.flags |= uint8_t(kProcessStreamState | kProcessEditConversion);
        const bool line_item = item[0] == kItemRestOfLine;
        if ((item[1] & kItemNoWidth) || line_item)
            set_width(a->item, default_width(a->item, s->source, s->source_type, s->source_descriptor));
        if (line_item && string) {
            raise_error(kErrorPrintControlOnString);
            s->target_type = a->saved_item;
            release(a);
            KVAPPTCA.flags &= uint8_t(~(kProcessStreamState | kProcessEditConversion));
            return;
        }
        a->width = width_of(a->item);
        const bool graphic = item[0] == kItemString && (item[1] & kKindMask) == kKindG;
        a->length = 0;
        if (a->width >= 1) {
            // Blanks first: a field that a conversion leaves as it was (after SIZE) goes out
            // blank.
            take_field(a, graphic ? 2 * a->width : a->width);
            std::memset(a->field, convert::NativeChars::blank, size_t(a->length));
            s->target = a->field;
        }
    }
    const uint8_t* item = a->item;
    const bool line_item = item[0] == kItemRestOfLine;
    bool transmitted = false;
    if (a->width >= 1) {
        const uint8_t code = *static_cast<const uint8_t*>(s->source_type);
        const bool character = code == kTypeCharacter || code == kTypeCharVarying || code == kTypeCharPicture;
        const bool graphic_source = code == kTypeGraphic || code == kTypeGraphicVarying;
        if (character || graphic_source) {
            uint32_t n;
            const uint8_t* text = string_value(s->source, s->source_descriptor, &n);
            arm_conversion(b, f, text, n, (s->source_descriptor->flags & kStrHost) != 0, graphic_source, retry);
        } else {
            arm_conversion(b, f, nullptr, 0, false, false, retry);
            b->conversion_context &= uint8_t(~cv::kContextStreamInput);
            b->valid_strings &= uint8_t(~kValidOnSource);
        }
        output_routine(item)(s);
        if (item[0] == kItemString && (item[1] & kKindMask) == kKindG)
            a->length = 2 * width_of(item);  // the routine sets the width of a G item without one
        end_conversion(b);
        count_item(s);
        transmitted = true;
        // The field in the file's character set.
        const bool host = stream_host(s);
        bool convert_to_host = false, convert_to_native = false;
        const bool numeric_item = item[0] == kItemFE || item[0] == kItemPicture || item[0] == kItemComplex;
        if (character) {
            const bool source_host = (s->source_descriptor->flags & kStrHost) != 0;
            convert_to_host = host && !source_host;
            convert_to_native = !host && source_host;
        } else if (code == kTypeFixedPicture || code == kTypeFloatPicture) {
            const bool source_host = (static_cast<const uint8_t*>(s->source_type)[1] & 0x20) != 0;
            convert_to_host = host && !source_host;
            convert_to_native = !host && source_host;
        } else if (host && !(f->environment & kEnvGraphic) && !(!string && is_terminal(*f))) {
            convert_to_host = numeric_item || string;
        }
        const uint32_t bytes = uint32_t(a->length);
        if (convert_to_host)
            native_to_host(a->field, bytes);
        else if (convert_to_native)
            host_to_native(a->field, bytes);
        TextMoveRequest m{};
        m.action = kMoveNoTab;
        m.length = int32_t(bytes);
        m.text = a->field;
        KVABSMOA(&m, s);
    }
    if (line_item) {
        if (!transmitted)
            count_item(s);
        TextMoveRequest end{};
        end.action = kMoveEndLine;
        KVABSMOA(&end, s);
    }
    s->target_type = a->saved_item;
    s->target = const_cast<void*>(a->saved_field);
    release(a);
    KVAPPTCA.flags &= uint8_t(~(kProcessStreamState | kProcessEditConversion));
}
