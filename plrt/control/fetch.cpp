// The FETCH, RELEASE and DELAY statements of compiled code, and the fetch of the debugger's
// condition hook. A fetch name becomes a module name and an entry name (or an ordinal) for the
// common layer's fetch service; a failure becomes ERROR; a module that came in newly while a
// debugger is active is announced to it.
//
// Names reach the loader only as module names: the part before the first "/" is the module,
// each part is stripped of blanks and cut to 50 characters, and the loader resolves a module
// name through its module path alone.
#include <algorithm>
#include <cstring>
#include <string>

#include "control/conditions.h"
#include "control/raise.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "velmar/thread.h"

namespace plrt::control {
namespace {

constexpr uint8_t kFamilyFetch = 205;
constexpr uint8_t kSubcodeFetchFailed = 0;    // ONCODE 9250
constexpr uint8_t kSubcodeReleaseFailed = 6;  // ONCODE 9256
constexpr size_t kNamePart = 50;
constexpr int32_t kLongestDelay = 86'340'000;  // 23 hours 59 minutes

// A name part stripped of blanks (0x20 only), cut to 50 characters and ended with a zero.
struct NamePart {
    char text[kNamePart + 1];
    NamePart(const char* p, size_t n) {
        while (n && *p == ' ')
            ++p, --n;
        while (n && p[n - 1] == ' ')
            --n;
        n = std::min(n, kNamePart);
        std::memcpy(text, p, n);
        text[n] = 0;
    }
};

// The fetch name's text: its length by its string type, host text converted to ASCII.
std::string name_text(const void* name, const StringDescriptor* d) {
    const auto* p = static_cast<const char*>(name);
    size_t n;
    switch (d->type) {
    case kStrCharNul:
        n = ::strnlen(p, d->length ? d->length : 0xFFFF);
        break;
    case kStrCharVarying: {
        uint16_t prefix;
        std::memcpy(&prefix, p, 2);
        if (d->flags & kStrPrefixBigEndian)
            prefix = uint16_t((prefix >> 8) | (prefix << 8));
        n = prefix;
        p += 2;
        break;
    }
    default:
        n = d->length & 0xFFFF;
    }
    std::string text(p, n);
    if (d->flags & kStrHost) {
        std::string ascii((n + 3) & ~size_t(3), '\0');
        _ZAR2CE2A(ascii.data(), text.data(), uint32_t(n));
        ascii.resize(n);
        return ascii;
    }
    return text;
}

int32_t ordinal_of(const std::string& text) {
    static constexpr uint8_t kCharacterType = kTypeCharacter;
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(text.size())};
    ArithDescriptor target{kTypeFixedBinary, kArithLong, 31, 128};
    int32_t ordinal = 0;
    _KVAPCCAA(text.data(), &kCharacterType, &d, &ordinal, &target);
    return ordinal;
}

// FETCH: false when the fetch service failed.
bool fetch(Zar2FetchRecord* entry, const void* name, const StringDescriptor* descriptor) {
    std::string text = name_text(name, descriptor);
    size_t slash = text.find('/');
    size_t percent = text.find('%');
    ConditionToken feedback{};
    int32_t loaded = 0;
    if (slash != std::string::npos) {
        NamePart module(text.data(), slash), entry_name(text.data() + slash + 1, text.size() - slash - 1);
        _ZAR2FERT(module.text, entry_name.text, 0, entry, &loaded, &feedback);
    } else if (percent != std::string::npos) {
        NamePart module(text.data(), percent);
        int32_t ordinal = ordinal_of(text.substr(percent + 1));
        _ZAR2FERT(module.text, nullptr, uint32_t(ordinal), entry, &loaded, &feedback);
    } else {
        NamePart whole(text.data(), text.size());
        _ZAR2FERT(whole.text, whole.text, 0, entry, &loaded, &feedback);
    }
    if (feedback.value1 != 0)
        return false;
    if (loaded == 1 && (KVAPPTCA.flags & kProcessDebugging) && KVAPPTCA.debug_fetch_hook) {
        using Hook = void (*)(const char*, uint16_t);
        reinterpret_cast<Hook>(KVAPPTCA.debug_fetch_hook)(text.data(), uint16_t(text.size()));
    }
    return true;
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

void _KVAPFRF(Zar2FetchRecord* entry, const void* name, const StringDescriptor* descriptor) {
    if (!fetch(entry, name, descriptor))
        plrt::raise_condition(kCondError, kFamilyFetch, kSubcodeFetchFailed);
}

void* _KVAPFRO(Zar2FetchRecord* entry, const void* name, const StringDescriptor* descriptor) {
    if (!entry->entry)
        _KVAPFRF(entry, name, descriptor);
    return entry->entry;
}

void _KVAPFRR(Zar2FetchRecord* entry) {
    int32_t state = 0;
    ConditionToken feedback{};
    _ZAR2RLRT(entry, &state, &feedback);
    if (feedback.value1 != 0)
        plrt::raise_condition(kCondError, kFamilyFetch, kSubcodeReleaseFailed);
}

// The debugger's condition entry, "pldebug/_KVAPDBGE", or NULL. The condition handler asks for
// it while it hands a condition to the debugger, so a module that cannot be had raises nothing
// here: the handler remembers the NULL and the program goes on without a debugger.
void* KVAPDGET() {
    static Zar2FetchRecord debugger{};
    static const char kName[] = "pldebug/_KVAPDBGE";
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, sizeof kName - 1};
    return fetch(&debugger, kName, &d) ? debugger.entry : nullptr;
}

void _KVAPJDLY(int32_t milliseconds) {
    if (milliseconds <= 0)
        return;
    velmar::sleep_milliseconds(uint32_t(std::min(milliseconds, kLongestDelay)));
}

}  // extern "C"
