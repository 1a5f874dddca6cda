// The driver of the kit-laid program (eval_program.S): evaluations under the debugger's guard
// while the program has ON-units established, each printed with the diagnostics it sent, the
// x87 state after it, and whether a program ON-unit ran. At the end the program itself divides
// by zero, to show that its ON-units still take its own conditions.
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "eval_guard.h"
#include "eval_ops.h"
#include "eval_stack.h"
#include "plrtlib/services.h"
#include "rt/x87.h"

#include "eval_cases.h"

int32_t print_diagnostic(int32_t code, const char* const* inserts, uint32_t count) {
    std::printf("  diagnostic %d", int(code));
    for (uint32_t i = 0; i < count; ++i)
        std::printf(" [%s]", inserts[i]);
    std::printf("\n");
    return 0;
}
int32_t drop_listing(const char*, uint32_t) { return 0; }

namespace {

const uint8_t kLimits[4] = {31, 31, 18, 64};

void show_x87() {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    std::printf("  x87: tags %04X, exception flags %02X, control word %04X\n", unsigned(env[2] & 0xFFFF),
                unsigned(env[1] & 0x3F), unsigned(env[0] & 0xFFFF));
}

void run(const char* what, void (*body)(void*), void* argument = nullptr) {
    std::printf("%s\n", what);
    std::fflush(stdout);
    const EvalOutcome o = eval_run_guarded(body, argument);
    std::printf("  outcome %d, depth %d\n", int(o), eval_depth());
    show_x87();
    std::fflush(stdout);
}

void push_many(void* count) {
    eval_reset();
    const int n = *static_cast<int*>(count);
    const ArithDescriptor d{0, kArithLong, 31, 128};
    for (int32_t i = 0; i < n; ++i)
        EXP_PUSH_NUM(d, &i, 4);
}

void binary_zero_divide(void*) {
    const ArithDescriptor d{0, kArithLong, 31, 128};
    int32_t x = 7, y = 0, r = 0;
    _KVAPZXBI(&r, &d, &x, &d, 4, &y, &d, 0);
    std::printf("  not reached: %d\n", int(r));
}

void decimal_zero_divide(void*) {
    const ArithDescriptor x{1, kArithDecimal, 5, 130}, y{1, kArithDecimal, 1, 128}, r{1, kArithDecimal, 31, 156};
    const uint8_t one[3] = {0x00, 0x10, 0x0C}, zero[1] = {0x0C};
    uint8_t q[16];
    _KVAPZXDI(q, &r, one, &x, 4, zero, &y, 0);
    std::printf("  not reached\n");
}

void size_in_assignment(void*) {
    const ArithDescriptor b31{0, kArithLong, 31, 128}, b7{0, 0, 7, 128};
    int32_t x = 100, y = 100;
    int8_t r = 0;
    _KVAPZXBI(&r, &b7, &x, &b31, 1, &y, &b31, 1);
    std::printf("  not reached\n");
}

void bad_conversion(void*) {
    const uint8_t type[2] = {8, 0};
    const StringDescriptor sd{2, kStrCharacter, 0, 0, 4};
    const ArithDescriptor td{0, kArithLong, 31, 128};
    int32_t r = 0;
    _KVAPCCAA("12X4", type, &sd, &r, &td);
    std::printf("  not reached: %d\n", int(r));
}

// Three values left on the x87 stack when a FLOAT division by zero traps.
void float_zero_divide(void*) {
    asm volatile("fld1\n\tfld1\n\tfld1" ::: "memory");
    const ArithDescriptor d{2, kArithLong, 53, 128};
    const double x = 1.0, y = 0.0;
    double r = 0;
    _KVAPZFPI(&r, &d, &x, &d, 4, &y, &d);
    std::printf("  not reached\n");
}

// An operand address in the first page, where nothing is mapped, handed to the library: its read
// faults there.
void unmapped_operand(void* address) {
    const ArithDescriptor d{0, kArithLong, 31, 128};
    int32_t y = 1, r = 0;
    _KVAPZXBI(&r, &d, address, &d, 1, &y, &d, 0);
    std::printf("  not reached\n");
}

void completes(void*) {
    eval_reset();
    const ArithDescriptor d{0, 0, 15, 128};
    const int16_t v = 5;
    EXP_PUSH_NUM(d, &v, 2);
}

// In the program's ON CONVERSION unit, the debugger's assignment ONSOURCE = '1234' through the
// pseudo-variable entry that the ONSOURCE built-in pushes: the conversion then restarts on the
// corrected source. It comes after a CONVERSION the guard abandoned, whose half-done state must
// not be taken for this one's.
bool g_repair = false;

void assign_onsource(void*) {
    eval_reset();
    const void* address = nullptr;
    StringDescriptor* descriptor = nullptr;
    uint8_t selector = 3;
    _KVAPEOST(&selector, &address, &descriptor);
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalPseudoVariable;
    e->builtin = kBuiltinOnSource;
    e->inline_type[0] = kTypeCharacter;
    e->type = e->inline_type;
    e->inline_string = *descriptor;
    e->string_descriptor = &e->inline_string;
    e->data = static_cast<uint8_t*>(const_cast<void*>(address));
    EXP_PUSH_STR(kTypeCharacter, "1234", 4);
    PERFORM_ASSIGNMENT();
}

void say_on_unit(const char* name) {
    std::printf("  program ON %s unit ran: ONCODE=%u\n", name, unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

}  // namespace

LOCAL void program_zerodivide(uint32_t) { say_on_unit("ZERODIVIDE"); }
LOCAL void program_size(uint32_t) { say_on_unit("SIZE"); }
LOCAL void program_conversion(uint32_t) {
    say_on_unit("CONVERSION");
    if (g_repair) {
        run("  the debugger assigns ONSOURCE = '1234' in the ON-unit", assign_onsource);
        g_repair = false;
    }
}
LOCAL void program_error(uint32_t) { say_on_unit("ERROR"); }

LOCAL void eval_scenarios(const uint8_t* argument) {
    dbg_set_diagnostic_sink({print_diagnostic, drop_listing});
    _KVAPZDDI(kLimits);
    uint16_t n_arg;
    std::memcpy(&n_arg, argument, 2);
    if (n_arg == 3 && std::memcmp(argument + 2, "ops", 3) == 0) {
        eval_operations();
        return;
    }
    int n = 513;
    run("513 pushes", push_many, &n);
    run("the next command", completes);
    n = 512;
    run("512 pushes", push_many, &n);
    run("FIXED BINARY 7 / 0", binary_zero_divide);
    run("FIXED DECIMAL 1.00 / 0", decimal_zero_divide);
    run("100 + 100 into FIXED BINARY(7), SIZE reported", size_in_assignment);
    run("'12X4' to FIXED BINARY(31)", bad_conversion);
    run("FLOAT 1 / 0 with three values on the x87 stack", float_zero_divide);
    run("FIXED BINARY addition of an operand at address 16", unmapped_operand, reinterpret_cast<void*>(16));
    run("after them", completes);
    std::printf("the program converts '12X4' itself\n");
    std::fflush(stdout);
    g_repair = true;
    {
        const uint8_t type[2] = {8, 0};
        const StringDescriptor sd{2, kStrCharacter, 0, 0, 4};
        const ArithDescriptor td{0, kArithLong, 31, 128};
        static char text[5] = "12X4";
        int32_t value = 0;
        _KVAPCCAA(text, type, &sd, &value, &td);
        std::printf("  converted: %d\n", int(value));
    }
    std::printf("the program divides by zero itself\n");
    std::fflush(stdout);
    const ArithDescriptor d{0, kArithLong, 31, 128};
    int32_t x = 7, y = 0, r = -1;
    _KVAPZXBI(&r, &d, &x, &d, 4, &y, &d, 0);
    std::printf("  quotient %d\n", int(r));
}
