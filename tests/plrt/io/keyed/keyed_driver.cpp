// The ON-unit bodies of keyed_program.S: ENDFILE sets the program's end-of-file flag, KEY tells
// the condition's ONKEY and ONCODE.
#include <cstdio>
#include <string_view>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
__attribute__((visibility("hidden"))) unsigned char keyed_eof;
}

namespace {

std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

}  // namespace

LOCAL void endfile_unit(uint32_t) { keyed_eof = 1; }
LOCAL void key_unit(uint32_t) {
    const std::string_view file = on_string(1), key = on_string(4);
    std::printf("KEY ON-unit: ONFILE=%.*s ONKEY='%.*s' ONCODE=%u\n", int(file.size()), file.data(), int(key.size()),
                key.data(), unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}
