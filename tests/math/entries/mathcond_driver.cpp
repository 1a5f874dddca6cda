// Driver of the math condition process test: SQRT(-4.0D0) through the callable service with a
// feedback code, and through the register form from a kit-laid procedure whose handler resumes,
// once as the hardware invalid operation under the thread's control word and once as the
// kernel's own signal (SQRT(-0.0D0)). After each resumption the caller runs under the thread's
// control word again.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "rbcore/services.h"
#include "rbmath/entries.h"
#include "rt/condition.h"

#define MODULE_LOCAL extern "C" __attribute__((visibility("hidden")))
MODULE_LOCAL uint32_t MCSQRT(const double* x, double* result);

namespace {

std::string inserts(const ConditionToken& t) {
    std::string out;
    for (int32_t n = 1; n <= 5; ++n) {
        char area[80];
        ConditionToken fc{};
        ZARGMI(&t, &n, area, &fc);
        if (!fc.is_success())
            break;
        std::string s(area, 80);
        s.erase(s.find_last_not_of(' ') + 1);
        out += " \"" + s + "\"";
    }
    return out;
}

uint16_t control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint16_t tag_word() {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return static_cast<uint16_t>(env[2]);
}

}  // namespace

extern "C" void mc_record(int32_t* cause, ConditionInfoBlock* b, int32_t* result, ConditionToken*) {
    if (*cause != kCauseEnablement)
        return;
    const ConditionToken& t = b->current_token;
    std::printf("condition ZAR%04d%s\n", t.value2, inserts(t).c_str());
    void* qd = nullptr;
    ConditionToken fc{};
    ZARGQDT(&t, &qd, &fc);
    if (fc.is_success()) {
        const uint32_t* w = static_cast<const uint32_t*>(qd);
        const double* arg = reinterpret_cast<const double*>(w[2]);
        std::printf("data code %u entry %s argument %g\n", w[0],
                    w[1] == reinterpret_cast<uint32_t>(&_ZARTDSQT) ? "_ZARTDSQT" : "other", *arg);
    }
    *result = kResultEnableResume;
}

extern "C" void mc_driver() {
    std::printf("control word %04X\n", control_word());
    double x = -4.0, r = 9.0;
    ConditionToken fc{};
    ZARSDSQT(&x, &fc, &r);
    std::printf("ZARSDSQT(-4): feedback ZAR%04d%s, result %g, tags %04X, control word %04X\n", fc.value2,
                inserts(fc).c_str(), r, tag_word(), control_word());
    uint32_t tags = MCSQRT(&x, &r);
    std::printf("_ZARTDSQT(-4) resumed: result %s, tags after the store %04X, control word %04X\n",
                std::isnan(r) ? "NaN" : "number", tags & 0xFFFF, tags >> 16);
    x = -0.0;
    tags = MCSQRT(&x, &r);
    std::printf("_ZARTDSQT(-0) resumed: result %s, tags after the store %04X, control word %04X\n",
                std::isnan(r) ? "NaN" : "number", tags & 0xFFFF, tags >> 16);
    std::printf("control word %04X\n", control_word());
}
