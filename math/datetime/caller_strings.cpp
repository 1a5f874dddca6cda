// The caller's string arguments of the picture services: where an input text lies by its string
// kind (host texts converted to a native copy), the result field that a result argument offers,
// and how a result is finished by its kind.
#include "datetime/dt_internal.h"

namespace {

uint16_t prefix16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void set_prefix16(uint8_t* p, uint32_t n, bool reversed) {
    if (reversed) {
        p[0] = uint8_t(n >> 8);
        p[1] = uint8_t(n);
    } else {
        p[0] = uint8_t(n);
        p[1] = uint8_t(n >> 8);
    }
}

bool is_host(int kind) {
    return kind == kKindHostChar || kind == kKindHostCharNul || kind == kKindHostCharVarRev ||
           kind == kKindHostCharVar;
}

// Offset of the text from the argument, or -1 for a kind the services do not take.
int text_offset(int kind) {
    switch (kind) {
    case kKindChar: case kKindGraphic: case kKindCharArray: case kKindGraphicArray:
    case kKindCharNul: case kKindGraphicNul: case kKindHostChar: case kKindHostCharNul:
        return 0;
    case kKindCharVar: case kKindGraphicVar: case kKindCharVarRev: case kKindGraphicVarRev:
    case kKindHostCharVarRev: case kKindHostCharVar:
        return 2;
    case kKindCharVar4: case kKindGraphicVar4:
        return 4;
    default:
        return -1;
    }
}

}  // namespace

bool zar2dt_input_text(void* argument, const ArgumentInfo& info, InputText* out, int* error) {
    auto* data = static_cast<uint8_t*>(argument);
    uint32_t length;
    const char* text;
    if (info.no_descriptor) {
        // Without descriptors an input is a string with a 2-byte length prefix.
        length = prefix16(data);
        text = reinterpret_cast<const char*>(data + 2);
    } else {
        int offset = text_offset(info.kind);
        if (offset < 0) {
            *error = ctv::ZAR0501;
            return false;
        }
        length = info.current;
        text = reinterpret_cast<const char*>(data + offset);
        if (is_host(info.kind)) {
            // Host texts are read through a native copy of bounded size.
            if (length > kHostWorkBytes) {
                *error = ctv::ZAR0501;
                return false;
            }
            zar2dt_to_native(out->host_copy, text, length);
            text = out->host_copy;
        }
    }
    const void* nul = std::memchr(text, 0, length);
    out->text = text;
    out->end = nul ? static_cast<const char*>(nul) : text + length;
    return true;
}

bool zar2dt_result_field(void* argument, const ArgumentInfo& info, ResultField* field, int* error) {
    auto* data = static_cast<uint8_t*>(argument);
    field->argument = data;
    if (info.no_descriptor) {
        field->kind = kKindChar;
        field->start = reinterpret_cast<char*>(data);
        field->length = 80;
    } else {
        int offset = text_offset(info.kind);
        if (offset < 0) {
            *error = ctv::ZAR0501;
            return false;
        }
        field->kind = info.kind;
        field->start = reinterpret_cast<char*>(data + offset);
        field->length = info.maximum;
    }
    std::memset(field->start, ' ', field->length);
    return true;
}

void zar2dt_store_string(const ResultField& f, ConditionToken* feedback) {
    const void* nul = std::memchr(f.start, 0, f.length);
    uint32_t n = nul ? uint32_t(static_cast<const char*>(nul) - f.start) : f.length;
    switch (f.kind) {
    case kKindChar: case kKindGraphic: case kKindCharArray: case kKindGraphicArray:
        if (n < f.length)
            f.start[n] = ' ';
        break;
    case kKindCharNul: case kKindGraphicNul:
        break;   // the formatter's NUL ends the text; a full field has none
    case kKindCharVar: case kKindGraphicVar:
        set_prefix16(f.argument, n, false);
        break;
    case kKindCharVarRev: case kKindGraphicVarRev:
        set_prefix16(f.argument, n, true);
        break;
    case kKindCharVar4: case kKindGraphicVar4:
        std::memcpy(f.argument, &n, 4);
        break;
    case kKindHostChar:
        if (n < f.length)
            f.start[n] = ' ';
        zar2dt_to_host(f.start, f.start, f.length);
        break;
    case kKindHostCharNul:
        zar2dt_to_host(f.start, f.start, n < f.length ? n + 1 : n);
        break;
    case kKindHostCharVarRev:
    case kKindHostCharVar:
        set_prefix16(f.argument, n, f.kind == kKindHostCharVarRev);
        zar2dt_to_host(f.start, f.start, n);
        break;
    default:
        zar2dt_feedback(feedback, ctv::ZAR0501);
        break;
    }
}

void zar2dt_blank_result(const ResultField& f) {
    std::memset(f.start, is_host(f.kind) ? 0x40 : ' ', f.length);
}
