// Fuzz driver of the date and time pictures: ZARDATE and ZARDATM (a day number or a number of
// seconds formatted by the picture) and ZARDAYS and ZARSECS (a date or timestamp read by the
// picture), called as compiled code calls them, with operational descriptors after the call,
// from a thread running the run time's control word, with the national-language data of the
// message files the build laid. Byte 0 chooses the service, the string kinds of the arguments
// and the language; bytes 1-4 a number (the day, or seconds in hundreds); the rest is the
// picture, then after the first NUL the date or timestamp text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fuzz_target.h"
#include "rbmath/datetime.h"
#include "rt/descriptors.h"
#include "rt/options.h"

extern "C" void datetime_marked_call(const void* service, void* a1, void* a2, void* a3, void* a4,
                                     const void* const* descriptors);

extern "C" const char* const fuzz_dictionary[] = {
    "YYYY", "YY", "Y", "MM", "ZM", "DD", "ZD", "DDD", "MMM", "Mmm", "MMMMMMMMMZ", "Mmmmmmmmmz", "WWW",
    "Www", "WWWWWWWWWZ", "RRRR", "RRRZ", "HH", "ZH", "MI", "SS", "999", "99", "9", "AP", "A.P.", "<JJJJ>",
    "<CCCC>", "<CCCCCCCC>", "JJJJ", "CCCC", "ZYY", "1582", "10", "15", "OCT", "FRIDAY", "Reiw", "Heis",
    "TAIWAN", "-", "/", ".", ":", " ", "<", ">", "|", "*", nullptr};

namespace {

// A string argument as the chosen kind: fixed, varying (length prefix, either byte order) or
// NUL-ended; width is the room of a result.
struct Arg {
    std::vector<uint8_t> bytes;
    StringDescriptor desc{};
};

Arg make(int kind, const uint8_t* text, size_t n, size_t width) {
    Arg a;
    const size_t room = width ? width : n;
    if (width || !text)
        n = 0;   // a result starts empty
    switch (kind) {
    case 1:
    case 2: {
        a.bytes.assign(room + 2, 0xEE);
        const uint16_t len = uint16_t(n);
        a.bytes[0] = uint8_t(kind == 2 ? len >> 8 : len);
        a.bytes[1] = uint8_t(kind == 2 ? len : len >> 8);
        if (n)
            std::memcpy(a.bytes.data() + 2, text, n);
        a.desc = {kDescriptorString, kStrCharVarying, 0, uint8_t(kind == 2 ? kStrPrefixBigEndian : 0), uint32_t(room)};
        break;
    }
    case 3:
        a.bytes.assign(room + 1, 0);
        if (n)
            std::memcpy(a.bytes.data(), text, n);
        a.desc = {kDescriptorString, kStrCharNul, 0, 0, uint32_t(room)};
        break;
    default:
        a.bytes.assign(room ? room : 1, ' ');
        if (n)
            std::memcpy(a.bytes.data(), text, n);
        a.desc = {kDescriptorString, kStrCharacter, 0, 0, uint32_t(room)};
        break;
    }
    return a;
}

}  // namespace

extern "C" void fuzz_setup() {}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t mode = data[0];
    int32_t number;
    std::memcpy(&number, data + 1, 4);
    const uint8_t* rest = data + 5;
    const size_t rest_length = size - 5;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, rest_length));
    const size_t picture_length = nul ? size_t(nul - rest) : rest_length;
    const uint8_t* text = nul ? nul + 1 : rest + rest_length;
    const size_t text_length = nul ? rest_length - picture_length - 1 : 0;

    std::memcpy(_ZAROPTCB.natlang, mode & 0x80 ? "JPN" : "ENU", 4);
    static const size_t kWidths[] = {1, 8, 40, 300};
    Arg picture = make((mode >> 2) & 3, rest, picture_length, 0);
    Arg input = make((mode >> 4) & 3, text, text_length, 0);
    Arg result = make((mode >> 4) & 3, nullptr, 0, kWidths[(mode >> 6) & 1 ? 3 : (number & 3)]);
    ConditionToken fc{};
    double seconds = double(number) * 100.0 + double(mode) / 256.0;
    int32_t day = number;
    double seconds_out = 0;
    const void* d3[4] = {nullptr, &picture.desc, &result.desc, nullptr};
    const void* r2[4] = {&input.desc, &picture.desc, nullptr, nullptr};

    // The thread's control word: invalid operation, zero divide, overflow and underflow trap.
    const uint16_t cw = 0x0362;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    switch (mode & 3) {
    case 0:
        datetime_marked_call(reinterpret_cast<const void*>(&ZARDATE), &day, picture.bytes.data(),
                             result.bytes.data(), &fc, d3);
        break;
    case 1:
        datetime_marked_call(reinterpret_cast<const void*>(&ZARDATM), &seconds, picture.bytes.data(),
                             result.bytes.data(), &fc, d3);
        break;
    case 2:
        datetime_marked_call(reinterpret_cast<const void*>(&ZARDAYS), input.bytes.data(), picture.bytes.data(),
                             &day, &fc, r2);
        break;
    case 3:
        datetime_marked_call(reinterpret_cast<const void*>(&ZARSECS), input.bytes.data(), picture.bytes.data(),
                             &seconds_out, &fc, r2);
        break;
    }
    __asm__ volatile("fnclex");
    return 0;
}
