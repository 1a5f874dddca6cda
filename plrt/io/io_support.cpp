// What the file and stream routines share: storage from the core's user heap, ASCII/EBCDIC
// conversion, the core's file-event slots and the arithmetic conversions. See io.h.
#include "plrt/io/io.h"

#include "core/services.h"

namespace plrt::convert {
void list_item_text(const void* source, const void* type, char* target, uint32_t width, bool host);
}

namespace plrt::io {
namespace {

void* core_get(uint32_t size) {
    void* p = nullptr;
    ConditionToken feedback{};
    _ZAR2GTST(0, int32_t(size), &p, 0, &feedback);
    if (!p || !feedback.is_success()) {
        raise_error(199, 1);
        return nullptr;
    }
    return p;
}

void core_free(void* p) {
    ConditionToken feedback{};
    ZARFRST(&p, &feedback);
}

GetStorage g_get = core_get;
FreeStorage g_free = core_free;


}  // namespace

void* get_storage(uint32_t size) {
    void* p = g_get(size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void free_storage(void* address) {
    if (address)
        g_free(address);
}

void set_storage_services(GetStorage get, FreeStorage free) {
    g_get = get ? get : core_get;
    g_free = free ? free : core_free;
}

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
