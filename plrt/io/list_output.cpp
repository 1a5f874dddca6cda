// KVABSLOA turns one data item of a PUT LIST statement (or one element of PUT DATA, written
// behind the name text that PUT DATA hands over) into text and hands it to the output text
// mover: arithmetic items through their conversion, character strings as they stand on PRINT
// files and quoted (inner quotes doubled) elsewhere, bit strings quoted and followed by B. The
// text is converted between ASCII and EBCDIC when item and destination differ; a character
// string that needs no conversion goes to the mover as it stands in the item. KVABSXCB performs
// the X and COLUMN format items on output.
#include <alloca.h>

#include "io/io.h"

using namespace plrt;
using namespace plrt::io;

namespace {

StreamStatementBlock* statement_of(void* request) {
    return static_cast<StreamStatementBlock*>(static_cast<FileRequest*>(request)->operand);
}

uint32_t digits_of(uint32_t v) { return v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1; }

uint32_t decimal_digits(uint32_t binary_precision) { return binary_precision ? binary_precision * 256 / 849 + 1 : 0; }

// The text width of an arithmetic item (list form), complex included.
uint32_t arithmetic_width(const ArithDescriptor* d) {
    const int q = d->scale();
    const uint32_t aq = uint32_t(q < 0 ? -q : q);
    uint32_t w;
    switch (d->type) {
    case kTypeFixedBinary: {
        const uint32_t e = decimal_digits(aq);
        w = decimal_digits(d->precision) + 1;
        if (q < 0 || e > w)
            w += digits_of(e);
        w += 3;
        break;
    }
    case kTypeFixedDecimal:
        w = d->precision;
        if (q < 0 || aq > w)
            w += digits_of(aq);
        w += 3;
        break;
    case kTypeFloat:
        w = ((d->flags & kArithDecimal) ? d->precision : decimal_digits(d->precision)) + 8;
        break;
    default:  // numeric pictures: the image length
        return (d->flags & kArithComplex) ? 2u * static_cast<const uint8_t*>(static_cast<const void*>(d))[5]
                                          : static_cast<const uint8_t*>(static_cast<const void*>(d))[5];
    }
    return (d->flags & kArithComplex) ? 2 * w + 1 : w;
}

// The current length and data of a string item.
const uint8_t* string_item(const StreamStatementBlock* s, uint32_t* n) {
    const StringDescriptor* d = s->source_descriptor;
    const auto* p = static_cast<const uint8_t*>(s->source);
    switch (d->type) {
    case kStrCharVarying: case kStrBitVarying: case kStrGraphicVarying:
        *n = (d->flags & kStrPrefixBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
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

// Counts an item that has gone out; the COUNT of a file follows.
void count_item(StreamStatementBlock* s, FileControlBlock* f, bool string_statement) {
    s->items += 1;
    if (!string_statement)
        f->stream.count = s->items;
}

}  // namespace

extern "C" {

void KVABSLOA(void* request) {
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    KVAPPTCA.current_statement = s;
    const uint8_t type = *static_cast<const uint8_t*>(s->source_type);
    const bool string_statement = (s->statement_flags & kStmtString) != 0;
    const bool host_destination = string_statement ? (s->string_descriptor->flags & kStrHost) != 0 : is_host(*f);
    const bool terminal = !string_statement && is_terminal(*f);
    const bool mixed = (f->environment & kEnvGraphic) != 0;
    const bool print = !string_statement && is_print(*f) && (s->statement_flags & kStmtList);

    const bool character_string = type == kTypeCharacter || type == kTypeCharVarying || type == kTypeCharPicture;
    bool item_host = false;
    bool character_item = false;
    uint32_t width = 0;
    const uint8_t* data = nullptr;
    if (character_string || type == kTypeBit || type == kTypeBitVarying || type == kTypeGraphic ||
        type == kTypeGraphicVarying) {
        item_host = (s->source_descriptor->flags & kStrHost) != 0;
        data = string_item(s, &width);
        character_item = character_string;
    } else {
        const auto* d = static_cast<const ArithDescriptor*>(s->source_type);
        if (d->type == kTypeFixedPicture || d->type == kTypeFloatPicture) {
            item_host = (d->flags & kArithHost) != 0;
            character_item = true;
        }
        width = arithmetic_width(d);
    }
    const uint8_t quote = convert::apostrophe_of(item_host);

    // The character-set conversion of the text, between ASCII and EBCDIC when item and
    // destination differ.
    enum class Conversion { none, to_native, to_host } conversion = Conversion::none;
    if (character_item) {
        if (item_host && ((!host_destination && !mixed) || terminal))
            conversion = Conversion::to_native;
        else if (!item_host && host_destination && !terminal && !mixed)
            conversion = Conversion::to_host;
    } else if (host_destination && !terminal && !mixed) {
        conversion = Conversion::to_host;
    }

    // DATA output: the element's name text goes in front of the value (none: nothing written).
    const bool data_item = (s->statement_flags & kStmtData) != 0;
    uint32_t name_length = 0;
    const uint8_t* name = nullptr;
    if (data_item) {
        if (!s->target_type)
            return;
        name = static_cast<const uint8_t*>(s->target);
        name_length = uint32_t(name[0] | name[1] << 8);
        name += 2;
    }

    if (character_string && conversion == Conversion::none && !data_item) {
        // Text that stays as it is goes from the item to the line.
        if (print) {
            TextMoveRequest move{};
            move.length = int32_t(width);
            move.text = data;
            KVABSMOA(&move, s);
        } else {
            move_quoted_item(s, data, width, quote);
        }
        count_item(s, f, string_statement);
        return;
    }

    // The text: for a quoted character string at most every character doubled.
    const uint32_t capacity = name_length + 2 * width + 4;
    const bool small = capacity <= 4096;
    auto* const whole = static_cast<uint8_t*>(small ? alloca(capacity) : get_storage(capacity));
    if (data_item) {
        // The name in the item's character set, which the conversion of the whole text follows.
        copy_bytes(whole, name, name_length);
        if (item_host && character_item)
            native_to_host(whole, name_length);
    }
    uint8_t* const text = whole + name_length;
    uint32_t length = 0;
    switch (type) {
    case kTypeBit: case kTypeBitVarying: {
        text[length++] = quote;
        const StringDescriptor target{kDescriptorString, kStrCharacter, 0, 0, width};
        static const uint8_t kCharacterType[2] = {kTypeCharacter, 0};
        (item_host ? _KVAPHBCA : _KVAPCBCA)(s->source, s->source_type, s->source_descriptor, text + length,
                                            kCharacterType, &target);
        length += width;
        text[length++] = quote;
        text[length++] = convert::letter_b_of(item_host);
        break;
    }
    case kTypeCharacter: case kTypeCharVarying: case kTypeCharPicture:
        if (print) {
            std::memcpy(text, data, width);
            length = width;
        } else {
            put_quoted(data, width, quote, [&](const uint8_t* run, uint32_t n) {
                copy_bytes(text + length, run, n);
                length += n;
                return true;
            });
        }
        break;
    case kTypeGraphic: case kTypeGraphicVarying:
        if (!mixed) {
            raise_error(kErrorGraphicItem);
            if (!small)
                free_storage(whole);
            return;
        }
        if (print) {
            std::memcpy(text, data, 2 * width);
            length = 2 * width;
        } else {
            text[length++] = convert::NativeChars::apostrophe;
            std::memcpy(text + length, data, 2 * width);
            length += 2 * width;
            text[length++] = convert::NativeChars::apostrophe;
            text[length++] = convert::NativeChars::upper_g;
        }
        break;
    default: {
        const auto* d = static_cast<const ArithDescriptor*>(s->source_type);
        const bool picture = d->type == kTypeFixedPicture || d->type == kTypeFloatPicture;
        arithmetic_to_text(s->source, s->source_type, reinterpret_cast<char*>(text), width, picture && item_host);
        length = width;
        break;
    }
    }

    // Character-set conversion of the whole text, in place.
    length += name_length;
    if (conversion == Conversion::to_native)
        host_to_native(whole, length);
    else if (conversion == Conversion::to_host)
        native_to_host(whole, length);

    TextMoveRequest move{};
    move.length = int32_t(length);
    move.text = whole;
    KVABSMOA(&move, s);
    count_item(s, f, string_statement);
    if (!small)
        free_storage(whole);
}

void KVABSXCB(void* request) {
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    const auto* item = static_cast<const FormatItemHead*>(s->target_type);
    int32_t n = item->width;
    TextMoveRequest fill{};
    fill.fill = kFillBlanks;
    if (item->code == 0x60) {
        if (n >= 1) {
            fill.count = n;
            KVABSMOA(&fill, s);
        }
        return;
    }
    if (s->statement_flags & kStmtString) {
        raise_error(kErrorPrintControlOnString);
        return;
    }
    if (n < 1)
        n = 1;
    if (f->stream.column + 1 == n)
        return;
    if (n > f->stream.linesize)
        n = 1;
    while (n <= f->stream.column) {
        TextMoveRequest end{};
        end.action = kMoveEndLine;
        KVABSMOA(&end, s);
    }
    fill.count = n - f->stream.column - 1;
    if (fill.count > 0)
        KVABSMOA(&fill, s);
}

}  // extern "C"
