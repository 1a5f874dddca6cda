// The ON-unit bodies of io_conditions.S: they print what the condition built-ins answer.
#include <cstdio>
#include <string_view>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

// Prints what the condition built-ins report while an ON-unit runs, and after an OPEN, one line
// per call. Each line is flushed at once, so nothing printed is lost if the program ends
// abnormally afterwards.
#define LOCAL extern "C" __attribute__((visibility("hidden")))

namespace {

// The view borrows the service's text and takes its length from the descriptor, not from a
// terminating zero, which is why callers print it with %.*s.
std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

LOCAL void undefinedfile_unit(uint32_t) {
    std::string_view file = on_string(1);
    std::printf("UNDEFINEDFILE ON-unit: ONFILE=%.*s ONCODE=%u ONCONDID=%u\n", int(file.size()), file.data(),
                unsigned(_KVAPEOCD()), unsigned(_KVAPERNI()));
    std::fflush(stdout);
}
LOCAL void other_unit(uint32_t) { say("wrong UNDEFINEDFILE ON-unit"); }
LOCAL void after_open() {
    std::printf("after the OPEN: ONCODE=%u\n", unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}
LOCAL void endpage_unit() {
    std::string_view file = on_string(1);
    std::printf("ENDPAGE ON-unit: ONFILE=%.*s ONCODE=%u\n", int(file.size()), file.data(), unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}
