// Helpers of the decimal tests: packed values from text, a recorder for raised conditions, and
// a builder of decimal programs in memory (absolute operand addresses) run by the engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../service_recorders.h"
#include "plrt/control/raise.h"
#include "plrt/convert/decimal_engine.h"

namespace dectest {

// Packed bytes of precision p for a decimal integer text ("-123"); sign nibble given or C/D.
inline std::vector<uint8_t> packed(const std::string& text, int p, int sign = -1) {
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = text.substr(negative || text[0] == '+' ? 1 : 0);
    int bytes = p / 2 + 1;
    std::vector<uint8_t> out(bytes, 0);
    int nibble = 1;  // from the end; nibble 0 is the sign
    for (int i = int(digits.size()) - 1; i >= 0; --i, ++nibble) {
        int d = digits[i] - '0';
        uint8_t& b = out[bytes - 1 - nibble / 2];
        b = uint8_t((nibble & 1) ? (b | d << 4) : (b | d));
    }
    out[bytes - 1] |= uint8_t(sign >= 0 ? sign : (negative ? 0x0D : 0x0C));
    return out;
}

inline std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string hex(const std::vector<uint8_t>& v) { return hex(v.data(), v.size()); }

inline std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

struct Raised {
    uint8_t code, family, subcode;
    bool operator==(const Raised&) const = default;
};

// Records every raise for its lifetime.
class RaiseRecorder {
public:
    RaiseRecorder() {
        log().clear();
        previous_ = redirect_raises(&RaiseRecorder::hook);
    }
    ~RaiseRecorder() { redirect_raises(previous_); }
    const std::vector<Raised>& raised() const { return log(); }
    void clear() { log().clear(); }

private:
    static std::vector<Raised>& log() {
        static std::vector<Raised> v;
        return v;
    }
    static void hook(uint8_t code, uint8_t family, uint8_t subcode) {
        log().push_back(Raised{code, family, subcode});
    }
    RaiseSink previous_;
};

inline uint16_t desc(int kind, int precision, int shift = 0, bool frame = false) {
    return uint16_t((frame ? 0x8000 : 0) | ((shift & 0x7F) << 8) | ((precision & 0x3F) << 2) | (kind & 3));
}

// Lays instructions with plain absolute operand records.
class Program {
public:
    Program& op(uint8_t opcode, uint8_t mode, std::vector<uint16_t> descs, std::vector<void*> operands) {
        std::vector<int32_t> words;
        for (void* a : operands)
            words.push_back(int32_t(reinterpret_cast<uintptr_t>(a)));
        return op_words(opcode, mode, std::move(descs), std::move(words));
    }
    // The same with the records' address words as given (EBP offsets for frame descriptors).
    Program& op_words(uint8_t opcode, uint8_t mode, std::vector<uint16_t> descs, std::vector<int32_t> words) {
        bytes_.push_back(opcode);
        bytes_.push_back(mode);
        for (uint16_t d : descs)
            put16(d);
        if (descs.size() == 2)
            put16(0);
        for (int32_t w : words)
            put32(uint32_t(w));
        return *this;
    }
    Program& raw(std::vector<uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    Program& end(uint8_t code = 0x00) {
        bytes_.push_back(code);
        return *this;
    }
    // Runs the program; checks that the run ends right after the last byte laid.
    int32_t run(bool* ended_at_end = nullptr) const {
        const uint8_t* next = nullptr;
        int32_t v = decimal_run(bytes_.data(), nullptr, &next);
        if (ended_at_end)
            *ended_at_end = next == bytes_.data() + bytes_.size();
        return v;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void put16(uint16_t v) {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace dectest
