// What the file and stream routines share: ASCII/EBCDIC conversion, the core's file-event slots
// and the arithmetic conversions. See io.h.
#include "io/io.h"

#include "rbcore/services.h"

namespace plrt::convert {
void list_item_text(const void* source, const void* type, char* target, uint32_t width, bool host);
}

namespace plrt::io {

// Host text goes through the core's converters (the built-in pair, or the TRTAB module's).
void native_to_host(uint8_t* text, uint32_t length) { _ZAR2CA2E(text, text, length); }

void host_to_native(uint8_t* text, uint32_t length) { _ZAR2CE2A(text, text, length); }

// The file events are the core's event slots 16 (OPEN), 17 (OPEN failed), 18 and 19 (the
// record-file service's open and close).
bool file_event_handler_exists() {
    for (uint32_t slot = kFileEventOpen; slot <= kFileEventServiceClose; ++slot) {
        Zar2EventHandler handler = nullptr;
        ConditionToken fc{};
        _ZAR2QUERYEVTHNDLER(slot, &handler, &fc);
        if (handler)
            return true;
    }
    return false;
}

void call_file_event_handler(FileEventBlock* block) {
    _ZAR2CALLEVTHNDLER(reinterpret_cast<Zar2EventBlock*>(block), nullptr);
}

void arithmetic_to_text(const void* source, const void* type, char* target, uint32_t width, bool host) {
    plrt::convert::list_item_text(source, type, target, width, host);
}

}  // namespace plrt::io
