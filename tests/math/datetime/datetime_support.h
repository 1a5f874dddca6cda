// Shared pieces of the date and time tests: the message-file fixture, the fixed clock, the
// thread's x87 control word around service calls, string arguments with their descriptors and
// the call with operational descriptors.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "datetime_result_recorder.h"
#include "kit/fixed_clock.h"
#include "math/datetime/dt_internal.h"
#include "rbmath/datetime.h"
#include "rt/module.h"
#include "rt/options.h"
#include "velmar/environment.h"
#include "velmar/velmar.h"

extern "C" void datetime_marked_call(const void* service, void* a1, void* a2, void* a3, void* a4,
                                     const void* const* descriptors);

namespace dttest {

// Output of a shell command (python3 oracles).
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string source_dir() { return RT_SOURCE_DIR; }

// Compiles message sources into folder with the project's message compiler.
inline void compile_messages(const std::string& folder, const std::vector<std::string>& sources) {
    std::string cmd = "python3 " + source_dir() + "/tools/msgc.py --out " + folder;
    for (auto& s : sources)
        cmd += " " + s;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The fixture folder of the ordinary tests (compiled once per run).
inline const std::string& fixture_folder() {
    // One folder per test process: ctest runs the tests of this program side by side.
    static std::string folder = [] {
        std::string f = std::string(RT_BINARY_DIR) + "/tests/datetime_messages_" + std::to_string(getpid());
        static char cleanup[512];
        std::snprintf(cleanup, sizeof cleanup, "rm -rf %s", f.c_str());
        std::atexit([] { std::system(cleanup); });
        std::string src = source_dir() + "/tests/math/datetime/messages/";
        compile_messages(f, {src + "ZARRTENU.txt", src + "ZARRTJPN.txt"});
        return f;
    }();
    return folder;
}

// Points the services at the fixture (also through the message service's search path) and
// sets the national language.
inline void use_fixture(const char* language = "ENU") {
    setenv("VELMAR_MSGPATH", fixture_folder().c_str(), 1);
    zar2dt_set_message_folder(fixture_folder().c_str());
    std::memcpy(_ZAROPTCB.natlang, language, 4);
}

// Signalled tokens (the services signal when the caller passes no feedback code).
inline std::vector<ConditionToken>& signalled() {
    static std::vector<ConditionToken> tokens;
    return tokens;
}
inline void record_signal(const ConditionToken& t) { signalled().push_back(t); }

inline int msg(const ConditionToken& t) { return t.value2; }

// Runs f under the run time's thread control word (invalid operation, zero divide, overflow and
// underflow unmasked), as library code runs.
template <class F>
void under_thread_cw(F&& f) {
    uint16_t cw = 0x0362, lib = 0x037F;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    f();
    asm volatile("fnclex\n\tfldcw %0" : : "m"(lib));
}

// A string argument: its storage and its descriptor.
struct Arg {
    std::vector<uint8_t> bytes;
    StringDescriptor desc{};
    void* data() { return bytes.data(); }
};

inline Arg fixed(const std::string& s, uint32_t length = 0, uint8_t flags = 0) {
    Arg a;
    if (!length)
        length = uint32_t(s.size());
    a.bytes.assign(length + 1, ' ');
    std::memcpy(a.bytes.data(), s.data(), s.size() < length ? s.size() : length);
    a.desc = {kDescriptorString, kStrCharacter, 0, flags, length};
    return a;
}

inline Arg varying(const std::string& s, uint32_t maximum, uint8_t flags = 0) {
    Arg a;
    a.bytes.assign(maximum + 2, 0xEE);
    uint16_t n = uint16_t(s.size());
    if (flags & kStrPrefixBigEndian) {
        a.bytes[0] = uint8_t(n >> 8);
        a.bytes[1] = uint8_t(n);
    } else {
        a.bytes[0] = uint8_t(n);
        a.bytes[1] = uint8_t(n >> 8);
    }
    std::memcpy(a.bytes.data() + 2, s.data(), s.size());
    a.desc = {kDescriptorString, kStrCharVarying, 0, flags, maximum};
    return a;
}

inline Arg nul_ended(const std::string& s, uint32_t maximum, uint8_t flags = 0) {
    Arg a;
    a.bytes.assign(maximum + 1, 0xEE);
    std::memcpy(a.bytes.data(), s.c_str(), s.size() + 1);
    a.desc = {kDescriptorString, kStrCharNul, 0, flags, maximum};
    return a;
}

// The text a result argument holds, by its type.
inline std::string text_of(const Arg& a) {
    const char* p = reinterpret_cast<const char*>(a.bytes.data());
    switch (a.desc.type) {
    case kStrCharVarying: {
        uint16_t n = (a.desc.flags & kStrPrefixBigEndian) ? uint16_t(a.bytes[0] << 8 | a.bytes[1])
                                                          : uint16_t(a.bytes[0] | a.bytes[1] << 8);
        return std::string(p + 2, n);
    }
    case kStrCharNul:
        return std::string(p, strnlen(p, a.desc.length));
    default:
        return std::string(p, a.desc.length);
    }
}


// Calls a picture service with descriptors for its string arguments (null for the others).
inline void marked(const void* service, void* a1, void* a2, void* a3, ConditionToken* fc, const void* d1,
                   const void* d2, const void* d3) {
    const void* list[4] = {d1, d2, d3, nullptr};
    under_thread_cw([&] { datetime_marked_call(service, a1, a2, a3, fc, list); });
}

struct Outcome {
    std::string text;
    int message = 0;
};

inline Outcome date_text(int32_t day, Arg picture, Arg result) {
    ConditionToken fc;
    marked(reinterpret_cast<const void*>(&ZARDATE), &day, picture.data(), result.data(), &fc, nullptr,
           &picture.desc, &result.desc);
    return {text_of(result), msg(fc)};
}
inline Outcome date_text(int32_t day, const std::string& picture, uint32_t width = 40) {
    return date_text(day, fixed(picture), varying("", width));
}

inline Outcome datm_text(double seconds, Arg picture, Arg result) {
    ConditionToken fc;
    marked(reinterpret_cast<const void*>(&ZARDATM), &seconds, picture.data(), result.data(), &fc, nullptr,
           &picture.desc, &result.desc);
    return {text_of(result), msg(fc)};
}
inline Outcome datm_text(double seconds, const std::string& picture, uint32_t width = 40) {
    return datm_text(seconds, fixed(picture), varying("", width));
}

struct DayOutcome {
    int32_t day = -1;
    int message = 0;
};
inline DayOutcome days_of(Arg text, Arg picture) {
    DayOutcome o;
    ConditionToken fc;
    marked(reinterpret_cast<const void*>(&ZARDAYS), text.data(), picture.data(), &o.day, &fc, &text.desc,
           &picture.desc, nullptr);
    o.message = msg(fc);
    return o;
}
inline DayOutcome days_of(const std::string& text, const std::string& picture) {
    return days_of(fixed(text), fixed(picture));
}

struct SecOutcome {
    double seconds = -1;
    int message = 0;
};
inline SecOutcome secs_of(Arg text, Arg picture) {
    SecOutcome o;
    ConditionToken fc;
    marked(reinterpret_cast<const void*>(&ZARSECS), text.data(), picture.data(), &o.seconds, &fc, &text.desc,
           &picture.desc, nullptr);
    o.message = msg(fc);
    return o;
}
inline SecOutcome secs_of(const std::string& text, const std::string& picture) {
    return secs_of(fixed(text), fixed(picture));
}

// Lilian day of a Gregorian date (Python: date.toordinal() - 577735).
inline int32_t lilian(int y, int m, int d) {
    DateParts p{};
    p.year = y;
    p.month = m;
    p.day = d;
    int32_t l;
    zar2dt_ymd_to_lilian(&p, &l);
    return l;
}

// A fixed clock for one test.
struct FixedClock {
    explicit FixedClock(velmar::DateTime t, uint32_t rc = 0) { fix_clock(&t, rc); }
    ~FixedClock() { fix_clock(nullptr); }
};

inline velmar::DateTime clock_at(int y, int mo, int d, int h, int mi, int s = 0, int hundredths = 0,
                                 int16_t zone = 0) {
    velmar::DateTime t{};
    t.year = uint16_t(y);
    t.month = uint8_t(mo);
    t.day = uint8_t(d);
    t.hours = uint8_t(h);
    t.minutes = uint8_t(mi);
    t.seconds = uint8_t(s);
    t.hundredths = uint8_t(hundredths);
    t.timezone = zone;
    return t;
}

// Sets the fixture, the century window 80 and a clock in 2026 for each test.
class DateTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_fixture("ENU");
        old_sink_ = redirect_signals(record_signal);
        signalled().clear();
        int32_t w = 80;
        ZARSCEN(&w, nullptr);
        velmar::DateTime t = clock_at(2026, 6, 15, 10, 0);
        fix_clock(&t);
    }
    void TearDown() override {
        fix_clock(nullptr);
        redirect_signals(old_sink_);
        std::memcpy(_ZAROPTCB.natlang, "ENU", 4);
    }
    SignalSink old_sink_ = nullptr;
};

}  // namespace dttest
