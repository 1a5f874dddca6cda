// The driver of the kit-laid PL/I program (picture_program.S): runs the scenario its argument
// names and prints what the ON-units see through the condition built-ins.
//   onchar:   ' $1,2X4.56CR'; the ON-unit sets ONCHAR to '3': the retry gives -1234.56.
//   onsource: ' $1,X34.5?CR'; the ON-unit assigns ONSOURCE ' $9,876.54  ': the retry gives
//             9876.54.
//   twice:    ' $1,2X4.5?CR'; the retried conversion raises again at the next bad position,
//             the second ONCHAR repair gives -1234.56.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void PICPROC(char* image);
extern uint8_t picture_target[4];
}

namespace {

std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

char g_image[16];
std::string_view g_scenario;
int g_units = 0;

// FIXED DECIMAL(7,2) as PL/I would print it.
std::string target_value() {
    std::string digits;
    for (int i = 0; i < 4; ++i) {
        digits += char('0' + (picture_target[i] >> 4));
        if (i < 3)
            digits += char('0' + (picture_target[i] & 15));
    }
    const uint8_t sign = picture_target[3] & 15;
    size_t lead = 0;
    while (lead < 4 && digits[lead] == '0')
        ++lead;
    digits = digits.substr(lead, 5 - lead) + "." + digits.substr(5);
    return (sign == 0xB || sign == 0xD ? "-" : "") + digits;
}

}  // namespace

LOCAL void conversion_unit(uint32_t) {
    ++g_units;
    std::string_view src = on_string(3), ch = on_string(2);
    std::printf("CONVERSION ON-unit: ONCODE=%u ONSOURCE='%.*s' ONCHAR='%.*s'\n", unsigned(_KVAPEOCD()),
                int(src.size()), src.data(), int(ch.size()), ch.data());
    std::fflush(stdout);
    if (g_scenario == "onsource") {
        // ONSOURCE is the picture variable's image: the repair writes the whole value.
        std::memcpy(const_cast<char*>(src.data()), " $9,876.54  ", 12);
        _KVAPEOUS();
        return;
    }
    *static_cast<char*>(_KVAPEOCA()) = ch[0] == 'X' ? '3' : '6';
    _KVAPEOUC();
}

LOCAL void error_unit(uint32_t) {
    std::printf("ERROR ON-unit: ONCODE=%u\n", unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void after_conversion(int intact) {
    std::printf("converted: %s after %d ON-unit(s), image now '%s', %s\n", target_value().c_str(), g_units, g_image,
                intact ? "EBX ESI EDI intact" : "registers lost");
    std::fflush(stdout);
}

LOCAL void picture_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    g_scenario = std::string_view(reinterpret_cast<const char*>(argument + 2), n);
    if (g_scenario == "onchar")
        std::strcpy(g_image, " $1,2X4.56CR");
    else if (g_scenario == "onsource")
        std::strcpy(g_image, " $1,X34.5?CR");
    else if (g_scenario == "twice")
        std::strcpy(g_image, " $1,2X4.5?CR");
    else
        return;
    PICPROC(g_image);
}
