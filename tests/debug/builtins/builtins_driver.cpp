// The built-ins of command expressions in a kit-laid program (builtins_program.S): case tables
// of the math, condition, general and string-search built-ins, each evaluated under the
// debugger's guard and printed with its result or its diagnostics (builtins.out). The program
// has ON-units for ZERODIVIDE, SIZE, CONVERSION and ERROR established throughout; a condition
// raised inside a built-in must be caught with diagnostic 1040 and never reach one of them. The
// condition built-ins are asked inside the program's own CONVERSION unit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtin_names.h"
#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_guard.h"
#include "eval_ops.h"
#include "eval_ordinals.h"
#include "eval_stack.h"
#include "work_pools.h"
#include "plrtlib/services.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

namespace {

int32_t print_diagnostic(int32_t code, const char* const* inserts, uint32_t count) {
    std::printf("  diagnostic %d", int(code));
    for (uint32_t i = 0; i < count; ++i)
        std::printf(" [%s]", inserts[i]);
    std::printf("\n");
    return 0;
}
int32_t drop_listing(const char*, uint32_t) { return 0; }

const uint8_t kLimits[4] = {31, 31, 18, 64};

std::string hex(const uint8_t* p, uint32_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// A little-endian value of n bytes as one number, most significant digit first.
std::string word_hex(const uint8_t* p, uint32_t n) {
    uint8_t r[16];
    for (uint32_t i = 0; i < n; ++i)
        r[i] = p[n - 1 - i];
    return hex(r, n);
}

std::string show(const EvalEntry* e) {
    char head[64];
    const uint8_t t = e->type[0];
    const char* kind = e->kind == kEvalPseudoVariable ? "pseudo-variable " : "";
    if (t == kTypeCharacter) {
        const uint32_t n = e->string_descriptor->length;
        return std::string(kind) + "CHARACTER(" + std::to_string(n) + ") '" +
               std::string(reinterpret_cast<const char*>(e->data), n > 40 ? 40 : n) + (n > 40 ? "...'" : "'");
    }
    if (t == kTypeGraphic)
        return std::string(kind) + "GRAPHIC(" + std::to_string(e->string_descriptor->length) + ") " +
               hex(e->data, 2 * e->string_descriptor->length);
    if (t == kTypeBit) {
        std::string s = "BIT(" + std::to_string(e->string_descriptor->length) + ") '";
        for (uint32_t i = 0; i < e->string_descriptor->length; ++i)
            s += (e->data[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
        return s + "'B";
    }
    if (t == kTypePointer || t == kTypeOffset) {
        uint32_t w;
        std::memcpy(&w, e->data, 4);
        std::snprintf(head, sizeof head, "%s %08X", t == kTypePointer ? "POINTER" : "OFFSET", w);
        return head;
    }
    const ArithDescriptor* d = reinterpret_cast<const ArithDescriptor*>(e->type);
    if (d->type == kTypeFixedBinary) {
        int32_t v = 0;
        std::memcpy(&v, e->data, REAL_LEN(*d));
        if (REAL_LEN(*d) == 2)
            v = int16_t(v);
        std::snprintf(head, sizeof head, "FIXED BIN(%d) %d (%u bytes)", d->precision, int(v), unsigned(REAL_LEN(*d)));
        return head;
    }
    std::snprintf(head, sizeof head, "FLOAT flags %02X (%d) ", d->flags, d->precision);
    const uint32_t n = REAL_LEN(*d), part = (d->flags & kArithComplex) ? n / 2 : n;
    std::string s = head + word_hex(e->data, part == 16 ? 10 : part);
    if (d->flags & kArithComplex)
        s += " + " + word_hex(e->data + part, part == 16 ? 10 : part) + "i";
    return s + " (" + std::to_string(n) + " bytes)";
}

void run_case(const char* title, void (*body)(void*)) {
    std::printf("%s\n", title);
    std::fflush(stdout);
    const EvalOutcome o = eval_run_guarded(body, nullptr);
    if (o == kEvalCompleted) {
        std::printf("  => %s\n", show(EXP_OBTAIN(0)).c_str());
        // The built-in popped its arguments: its result is the only entry.
        if (eval_depth() != 1)
            std::printf("  depth %d\n", eval_depth());
    }
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    if ((env[2] & 0xFFFF) != 0xFFFF)
        std::printf("  x87 stack not empty: tags %04X\n", unsigned(env[2] & 0xFFFF));
    std::fflush(stdout);
}

#define CASE(title, ...) run_case(title, [](void*) { eval_reset(); __VA_ARGS__; })

// The built-in of the name, called with the top n entries as its arguments, as the walker
// calls it after resolving the name.
void call(const char* name, int n) {
    uint8_t v[40];
    const uint16_t length = uint16_t(std::strlen(name));
    std::memcpy(v, &length, 2);
    std::memcpy(v + 2, name, length);
    const uint16_t number = uint16_t(DBN_FIND(v));
    const BuiltinCall c{number, uint8_t(dbn_family_index(number)), uint16_t(n)};
    switch (dbn_family(number)) {
    case 5: KVAQAMB(c); break;
    case 8: KVAQAOB(c); break;
    case 16: KVAQAEB(number, name); break;
    default: std::abort();
    }
}

// ---- Operands ----

void push_fb(int32_t v) { EXP_PUSH_NUM({kTypeFixedBinary, kArithLong, 31, 128}, &v, 4); }
void push_fb15(int16_t v) { EXP_PUSH_NUM({kTypeFixedBinary, 0, 15, 128}, &v, 2); }
void push_fd1(uint8_t digit) {
    const uint8_t v = uint8_t(digit << 4 | 0x0C);
    EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal, 1, 128}, &v, 1);
}
void push_double(double v) { EXP_PUSH_NUM({kTypeFloat, kArithLong, 53, 128}, &v, 8); }
void push_short(float v) { EXP_PUSH_NUM({kTypeFloat, 0, 21, 128}, &v, 4); }
void push_extended_binary(int32_t v) {
    // FLOAT BINARY(64): the integer's value in the 80-bit form, in a 16-byte cell.
    uint8_t cell[16] = {};
    const bool negative = v < 0;
    uint64_t m = negative ? uint64_t(-int64_t(v)) : uint64_t(v);
    int e = 63;
    while (m && !(m & (uint64_t(1) << 63))) {
        m <<= 1;
        --e;
    }
    const uint16_t se = uint16_t(m ? (16383 + e) | (negative ? 0x8000 : 0) : 0);
    std::memcpy(cell, &m, 8);
    std::memcpy(cell + 8, &se, 2);
    EXP_PUSH_NUM({kTypeFloat, kArithExtended, 64, 128}, cell, 16);
}
void push_complex_double(double re, double im) {
    const double v[2] = {re, im};
    EXP_PUSH_NUM({kTypeFloat, kArithLong | kArithComplex, 53, 128}, v, 16);
}
void push_complex_short(float re, float im) {
    const float v[2] = {re, im};
    EXP_PUSH_NUM({kTypeFloat, kArithComplex, 21, 128}, v, 8);
}
void push_char(const char* s) { EXP_PUSH_STR(kTypeCharacter, s, uint32_t(std::strlen(s))); }
void push_pointer(uint32_t v) { EXP_PUSH_CTL(kTypePointer, &v, 4); }
// ---- The tables ----

void math_cases() {
    std::printf("== math built-ins\n");
    CASE("SQRT(2), 2 FIXED DECIMAL(1)", push_fd1(2); call("SQRT", 1));
    CASE("SQRT(2E0), FLOAT BINARY(53)", push_double(2.0); call("SQRT", 1));
    CASE("SQRT(2), FLOAT BINARY(64)", push_extended_binary(2); call("SQRT", 1));
    CASE("SQRT('4'), a CHARACTER argument", push_char("4"); call("SQRT", 1));
    CASE("SQRT(3+4I), FLOAT BINARY(53) COMPLEX", push_complex_double(3, 4); call("SQRT", 1));
    CASE("EXP(1), FIXED BINARY(15)", push_fb15(1); call("EXP", 1));
    CASE("SIN(0.5E0), FLOAT BINARY(21)", push_short(0.5f); call("SIN", 1));
    CASE("LOG10(1000), FIXED BINARY(31)", push_fb(1000); call("LOG10", 1));
    CASE("EXP(1+1I), FLOAT BINARY(21) COMPLEX", push_complex_short(1, 1); call("EXP", 1));
    CASE("ATAN(1, 2): FIXED BINARY(15) and FLOAT BINARY(53)", push_fb15(1); push_double(2.0); call("ATAN", 2));
    CASE("ATAN(1, 2): both FIXED BINARY(15)", push_fb15(1); push_fb15(2); call("ATAN", 2));
    CASE("ATAND(1, 1), FLOAT BINARY(53)", push_double(1.0); push_double(1.0); call("ATAND", 2));
    CASE("COSD(1+1I): real only", push_complex_short(1, 1); call("COSD", 1));
    CASE("LOG(pointer)", push_pointer(16); call("LOG", 1));
    CASE("ATAND(1+1I, 1)", push_complex_short(1, 1); push_fb(1); call("ATAND", 2));
    CASE("ATAND(1, 1+1I)", push_fb(1); push_complex_short(1, 1); call("ATAND", 2));
    CASE("ATAN(pointer, 1)", push_pointer(16); push_fb(1); call("ATAN", 2));
    CASE("ATAN(1, pointer)", push_fb(1); push_pointer(16); call("ATAN", 2));
    CASE("LOG(0E0): a condition in the math library", push_double(0.0); call("LOG", 1));
    CASE("SQRT(-1E0): a condition in the math library", push_double(-1.0); call("SQRT", 1));
    CASE("COTAN(0E0): a condition in the math library", push_double(0.0); call("COTAN", 1));
    CASE("GAMMA(0E0): a condition in the math library", push_double(0.0); call("GAMMA", 1));
    CASE("EXP(1E4): a condition in the math library", push_double(1e4); call("EXP", 1));
    CASE("SQRT('1X'): CONVERSION while converting the argument", push_char("1X"); call("SQRT", 1));
}

// Inside the program's CONVERSION unit for '12X4'.
void condition_cases() {
    std::printf("== condition built-ins in the program's CONVERSION unit\n");
    CASE("ONCODE()", call("ONCODE", 0));
    CASE("ONCOUNT()", call("ONCOUNT", 0));
    CASE("ONCHAR()", call("ONCHAR", 0));
    CASE("ONSOURCE()", call("ONSOURCE", 0));
    CASE("ONSOURCE() refers to the library's storage", {
        call("ONSOURCE", 0);
        const void* address = nullptr;
        StringDescriptor* descriptor = nullptr;
        const uint8_t selector = 3;
        _KVAPEOST(&selector, &address, &descriptor);
        const EvalEntry* e = EXP_OBTAIN(0);
        std::printf("  same data %d, same descriptor %d\n", e->data == address, e->string_descriptor == descriptor);
    });
    CASE("ONLOC()", call("ONLOC", 0));
    CASE("ONFILE()", call("ONFILE", 0));
    CASE("ONKEY()", call("ONKEY", 0));
    CASE("DATAFIELD()", call("DATAFIELD", 0));
    CASE("ONCONDID()", call("ONCONDID", 0));
    CASE("ONCONDCOND()", call("ONCONDCOND", 0));
    CASE("ONGSOURCE()", call("ONGSOURCE", 0));
    CASE("ONFEEDBACK()", call("ONFEEDBACK", 0));
    {
        const uint8_t ebcdic = kCuiHostData;
        eval_set_data_mode(&ebcdic);
        CASE("ONLOC() in EBCDIC mode, as hexadecimal", {
            call("ONLOC", 0);
            const EvalEntry* e = EXP_OBTAIN(0);
            const std::string h = hex(e->data, e->string_descriptor->length);
            EXP_POP(1);
            push_char(h.c_str());
        });
        eval_set_data_mode(nullptr);
    }
    CASE("ONCHAR() = '5', then ONSOURCE(): the conversion goes on with it", {
        call("ONCHAR", 0);
        push_char("5");
        PERFORM_ASSIGNMENT();
        call("ONSOURCE", 0);
    });
}

bool g_in_conversion = false;

void say_on_unit(const char* name) {
    std::printf("  program ON %s unit ran: ONCODE=%u\n", name, unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

}  // namespace

LOCAL void program_zerodivide(uint32_t) { say_on_unit("ZERODIVIDE"); }
LOCAL void program_size(uint32_t) { say_on_unit("SIZE"); }
LOCAL void program_conversion(uint32_t) {
    say_on_unit("CONVERSION");
    if (g_in_conversion) {
        g_in_conversion = false;
        condition_cases();
    }
}
LOCAL void program_error(uint32_t) { say_on_unit("ERROR"); }

LOCAL void builtin_scenarios(const uint8_t*) {
    dbg_set_diagnostic_sink({print_diagnostic, drop_listing});
    _KVAPZDDI(kLimits);
    KVAQSTOI();
    std::printf("== condition built-ins with no condition being handled\n");
    CASE("ONCODE()", call("ONCODE", 0));
    CASE("ONSOURCE()", call("ONSOURCE", 0));
    math_cases();
    std::printf("the program converts '12X4' to FIXED BINARY(31) itself\n");
    std::fflush(stdout);
    g_in_conversion = true;
    {
        const uint8_t type[2] = {kTypeCharacter, 0};
        const StringDescriptor sd{2, kStrCharacter, 0, 0, 4};
        const ArithDescriptor td{kTypeFixedBinary, kArithLong, 31, 128};
        static char text[5] = "12X4";
        int32_t value = 0;
        _KVAPCCAA(text, type, &sd, &value, &td);
        std::printf("  converted: %d\n", int(value));
    }
    KVAQSTOT();
}
