// Helpers of the conversion tests: descriptors, a recorder of raised conditions, cp037.
#pragma once

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "plrt/control/condition_block.h"
#include "plrt/control/raise.h"
#include "plrt/convert/convert_internal.h"

namespace convtest {

struct Raised {
    uint8_t code, family, subcode;
};
inline std::vector<Raised>& raised() {
    static std::vector<Raised> r;
    return r;
}
inline void record(uint8_t c, uint8_t f, uint8_t s) { raised().push_back({c, f, s}); }

// The condition block of a test thread, which has no PL/I thread anchor: fresh as the PL/I
// member makes one.
inline PliConditionBlock* test_block() {
    static thread_local PliConditionBlock b = [] {
        PliConditionBlock n{};
        n.eyecatcher[0] = 'O';
        n.eyecatcher[1] = 'C';
        n.eyecatcher[2] = 'A';
        n.pending_conversion = 0xFF;
        n.token_length = 12;
        return n;
    }();
    return &b;
}

struct Recorder {
    RaiseSink old;
    explicit Recorder(RaiseSink sink = record) : old(redirect_raises(sink)) {
        redirect_condition_block(test_block);
        raised().clear();
    }
    ~Recorder() {
        redirect_raises(old);
        redirect_condition_block(nullptr);
    }
};

inline StringDescriptor chars(uint32_t n) { return {kDescriptorString, kStrCharacter, 0, 0, n}; }
inline const uint8_t kCharType[2] = {kTypeCharacter, 0};

// ASCII to code page 037 for the characters the tests use.
inline std::string to_cp037(const std::string& s) {
    static const char* ascii = " +-.0123456789EeFfIiBbSsDdQq";
    static const unsigned char ebcdic[] = {0x40, 0x4E, 0x60, 0x4B, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
        0xF8, 0xF9, 0xC5, 0x85, 0xC6, 0x86, 0xC9, 0x89, 0xC2, 0x82, 0xE2, 0xA2, 0xC4, 0x84, 0xD8, 0x98};
    std::string out;
    for (char c : s) {
        const char* p = std::strchr(ascii, c);
        out += p ? char(ebcdic[p - ascii]) : '?';
    }
    return out;
}

// Storage whose last bytes hold an operand of exact size, the next page inaccessible: a read or
// write past the operand faults.
struct GuardedBytes {
    uint8_t* pages;
    size_t page;
    GuardedBytes() : page(size_t(sysconf(_SC_PAGESIZE))) {
        pages = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(pages + page, page, PROT_NONE);
    }
    ~GuardedBytes() { munmap(pages, 2 * page); }
    uint8_t* last(size_t n) { return pages + page - n; }
};

}  // namespace convtest
