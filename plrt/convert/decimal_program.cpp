// The program loop of the decimal engine in C++: decimal_run for the tests, and decimal_resume,
// where the entries KVAPDBCD and KVAPDMNP (decimal_entry.S) hand over the rest of a program from
// the first instruction their binary path leaves. End codes, sign flags and the status mask
// here; every other instruction on the binary path when it can take it, else on the packed path.
// A program runs without laying the packed path's work buffers until an instruction needs them.
#include "convert/decimal_run.h"

namespace plrt::decimal {
namespace {

constexpr bool is_known(uint8_t op) {
    switch (op) {
    case kOpSetMask: case kOpIncrement1: case kOpDecrement1: case kOpNegate1: case kOpRemainder:
    case kOpAbsolute1: case kOpModulus:
    case kOpAdd2: case kOpSubtract2: case kOpMultiply2: case kOpDivide2: case kOpCompare:
    case kOpIncrement2: case kOpDecrement2: case kOpMove: case kOpNegate2: case kOpAbsolute2:
    case kOpAdd3: case kOpSubtract3: case kOpMultiply3: case kOpDivide3:
        return true;
    default:
        return false;
    }
}

inline int32_t end_value(uint8_t op, const Light& run) {
    return op == kOpEndLoss && (run.status & 1) ? 2 : run.last_sign;
}

// The run from the instruction at program on, with the work buffers laid and the state the
// binary path left. Without binary, no instruction takes the binary path.
template <bool binary>
[[gnu::noinline]] int32_t run_with_buffers(const uint8_t* program, const Light& light, const uint8_t** next) {
    Run run;
    static_cast<Light&>(run) = light;
    run.mask = 0;
    run.refused = false;
    // Before any division the remainder and the divisor copy are +0.
    run.division = DivisionRecord{Work{run.remainder, 1}, 1, 0, 1, 1, Work{run.divisor, 1},
                                  run.remainder, run.divisor};
    run.remainder[0] = 0x0C;
    run.divisor[0] = 0x0C;

    const uint8_t* ip = program;
    for (;;) {
        const uint8_t* pc = ip;
        const uint8_t op = pc[0];
        if (op == kOpEnd || op == kOpEndLoss) {
            if (next)
                *next = pc + 1;
            return end_value(op, run);
        }
        if (op == kOpSignFlags) {
            int s = run.last_sign;
            const char* flags = s < 0 ? "100" : (s == 0 ? "010" : "001");
            uint8_t* base = to_address(rd32(pc + 4));
            for (int i = 0; i < 3; ++i)
                if (pc[1 + i])
                    base[pc[1 + i]] = uint8_t(flags[i]);
            ip = pc + 8;
        } else if (binary && run_binary(pc, run, ip)) {
            // done by the binary path
        } else if (!is_known(op)) {
            // ERROR; when the raise returns, the run goes on after the opcode byte instead of
            // meeting the same opcode again for ever.
            KVAPDSGL(2);
            ip = pc + 1;
        } else {
            run_packed(pc, run, ip);
        }
        if (run.mask && (run.mask & run.status)) {
            run.status = 0;
            KVAPDSGL(4);
        }
    }
}

// A program runs on the binary path for as long as its instructions allow, and with the work
// buffers from the first one that does not; without binary, all of it on the packed path.
template <bool binary>
inline int32_t run_decimal_program(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    Light light;   // the pending division's values are laid by the division that sets pending
    light.frame = frame;
    light.status = 0;
    light.vector_loads = vector_loads();
    light.last_sign = 0;
    light.binary_division.pending = false;
    const uint8_t* ip = program;
    while (binary) {
        const uint8_t op = ip[0];
        if (op == kOpEnd || op == kOpEndLoss) {
            if (next)
                *next = ip + 1;
            return end_value(op, light);
        }
        if (!run_binary(ip, light, ip))
            break;
    }
    return run_with_buffers<binary>(ip, light, next);
}

}  // namespace

int32_t decimal_resume(const uint8_t* program, const Light* light) {
    return run_with_buffers<true>(program, *light, nullptr);
}

int32_t run_by_packed_path(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    return run_decimal_program<false>(program, frame, next);
}

}  // namespace plrt::decimal

extern "C" int32_t decimal_run(const uint8_t* program, uint8_t* frame, const uint8_t** next) {
    return plrt::decimal::run_decimal_program<true>(program, frame, next);
}
