// Driver of the math ON-unit process test (program.S): LOG(0), EXP(1000), (-8) ** (1/3),
// 2 ** (1E20 i) and the extended complex 2 ** 2**30 first through the callable services with a
// feedback code, which give the math tokens and let the program go on, then these and the
// extended SIN(2**64), ATAN(0, 0), ASIN(1.5) and the complex TANH(6000 + i) through the
// register-form entries in MCALL, whose ON ERROR unit sees the ONCODE of each math message and
// leaves by a GOTO. After every call: the x87 control word and the tag word (FFFF: the register
// stack is empty).
#include <cstdio>
#include <cstring>
#include <string>

#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rbmath/entries.h"
#include "rt/condition.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

LOCAL void MCALL(int32_t which);
LOCAL Label mc_next_label;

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

// The control word and the tag word of the x87 unit now.
void show_unit(const char* after) {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    std::printf("  after %s: control word %04X, tags %04X\n", after, env[0] & 0xFFFF, env[2] & 0xFFFF);
}

void show_feedback(const char* call, const ConditionToken& fc, double result) {
    if (fc.is_success())
        std::printf("%s: success, result %.17g\n", call, result);
    else
        std::printf("%s: feedback ZAR%04d%s, severity %d, result %.17g\n", call, fc.value2, inserts(fc).c_str(),
                    fc.severity(), result);
    show_unit(call);
}

const char* const kReference[] = {"LOG(0.0D0)", "EXP(1000.0D0)", "(-8.0D0) ** (1.0D0/3)", "SIN(2**64), extended",
                                  "ATAN(0.0Q0, 0.0Q0)", "ASIN(1.5Q0)",
                                  "COMPLEX(2.0D0, 0) ** COMPLEX(0, 1.0D20)", "COMPLEX(2.0Q0, 0) ** 2**30",
                                  "TANH(COMPLEX(6000.0Q0, 1.0Q0))"};
int g_which = 0;

}  // namespace

LOCAL void mc_error_unit(uint32_t) {
    std::printf("ERROR ON-unit for %s: ONCODE=%u ONCONDID=%u\n", kReference[g_which], unsigned(_KVAPEOCD()),
                unsigned(_KVAPERNI()));
    std::fflush(stdout);
    ConditionToken fc{};
    ZARGOTO(&mc_next_label, &fc);
    std::printf("ZARGOTO returned ZAR%04d (not expected)\n", fc.value2);
}

LOCAL void mc_not_reached() { std::printf("after the math reference (not reached)\n"); }

LOCAL void mc_after_goto(uint32_t control, uint32_t tags) {
    std::printf("  at NEXT after %s: control word %04X, tags %04X, ONCODE=%u\n", kReference[g_which], control, tags,
                unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void mc_driver() {
    show_unit("start-up");
    ConditionToken fc;
    double zero = 0, thousand = 1000, base = -8, third = 1.0 / 3, r = 42;
    ZARSDLOG(&zero, &fc, &r);
    show_feedback("ZARSDLOG(0)", fc, r);
    ZARSDEXP(&thousand, &fc, &r);
    show_feedback("ZARSDEXP(1000)", fc, r);
    ZARSDXPD(&base, &third, &fc, &r);
    show_feedback("ZARSDXPD(-8, 1/3)", fc, r);
    double two = 2, ten = 10;
    ZARSDXPD(&two, &ten, &fc, &r);
    show_feedback("ZARSDXPD(2, 10)", fc, r);
    const MathComplexD cbase{2, 0}, cfar{0, 1e20};
    MathComplexD cr{42, 42};
    ZARSEXPE(&cbase, &cfar, &fc, &cr);
    show_feedback("ZARSEXPE(2, 1E20 i)", fc, cr.re);
    MathComplexQ qbase{}, qr{};
    qbase.re.value = 2;
    qr.re.value = qr.im.value = 42;
    const int32_t big = 1 << 30;
    ZARSRXPI(&qbase, &big, &fc, &qr);
    show_feedback("ZARSRXPI(2, 2**30)", fc, static_cast<double>(qr.re.value));
    std::fflush(stdout);
    for (g_which = 0; g_which < 9; ++g_which)
        MCALL(g_which);
    show_unit("the program");
    std::printf("the program goes on to its end\n");
}
