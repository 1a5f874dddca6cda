// The engine against its packed path alone (run_by_packed_path): random decimal programs, half of
// them one add, subtract, multiply or divide on plain short packed operands with small shifts (the
// binary path's commonest cases, with values at the limits of its limbs), the
// others with their mixed neighbours (operands of 16 to 63 digits, zoned and binary ones, pointers,
// frame-relative records, invalid packed data, zero divisors, large shifts, a condition mask,
// remainder and modulus after a division, several instructions a program), each run by both on
// copies of the same memory. Every byte of the memory, the value, the address past the program and
// the conditions raised must agree. PLRT_DECIMAL_CASES scales the count (default 3000: 300 times as
// many programs), PLRT_DECIMAL_SEED sets the seed.
#include <gtest/gtest.h>
#include <cpuid.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "decimal_support.h"
#include "plrt/convert/decimal_run.h"

using dectest::desc;
using dectest::hex;
using dectest::Raised;
using dectest::RaiseRecorder;
using namespace plrt::decimal;

namespace {

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 16);
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
    bool percent(int p) { return int(next() % 100) < p; }

private:
    uint64_t state_;
};

// The memory a program works on: fields, pointer cells, and the frame base in the middle.
constexpr int kMemoryBytes = 1024;
constexpr int kFrameOffset = 512;

struct Operand {
    uint16_t desc;
    int offset;        // of the field in the memory
    bool indirect;     // the record names a pointer cell holding the field's address
    bool frame;
};

class ProgramMaker {
public:
    ProgramMaker(Rng& rng, uint8_t* memory) : rng_(rng), memory_(memory) {
        std::memset(image_, 0xEE, sizeof image_);
    }

    // One random program into bytes (laid for the memory at memory_); image() is the memory's
    // starting content.
    std::vector<uint8_t> make() {
        code_.clear();
        fields_.clear();
        used_ = 0;
        std::memset(image_, 0xEE, sizeof image_);
        // Half the programs are the everyday kind: one arithmetic instruction on short packed
        // operands with small shifts, around the limits of the engine's fastest path.
        short_ = rng_.percent(50);
        if (short_) {
            lay_arithmetic();
            code_.push_back(rng_.percent(50) ? kOpEndLoss : kOpEnd);
            return code_;
        }
        int instructions = rng_.percent(75) ? 1 : rng_.range(2, 4);
        if (rng_.percent(5))
            lay_mask();
        for (int i = 0; i < instructions; ++i) {
            int r = rng_.range(0, 99);
            if (i > 0 && r < 20)
                lay_remainder(rng_.percent(50) ? kOpRemainder : kOpModulus);
            else if (i > 0 && r < 25)
                lay_sign_flags();
            else
                lay_arithmetic();
        }
        code_.push_back(rng_.percent(50) ? kOpEndLoss : kOpEnd);
        return code_;
    }
    const uint8_t* image() const { return image_; }

private:
    static constexpr uint8_t kOps[] = {kOpAdd2, kOpSubtract2, kOpMultiply2, kOpDivide2, kOpCompare,
                                       kOpMove, kOpAdd3,     kOpSubtract3, kOpMultiply3, kOpDivide3};

    int precision() {
        int r = rng_.range(0, 99);
        if (short_)
            return r < 80 ? rng_.range(1, 15) : (r < 90 ? rng_.range(14, 18) : rng_.range(0, 33));
        if (r < 70)
            return rng_.range(1, 18);
        if (r < 85)
            return rng_.range(0, 20);
        if (r < 95)
            return rng_.range(19, 31);
        return rng_.range(32, 63);
    }
    int shift() {
        int r = rng_.range(0, 99);
        if (short_)
            return r < 50 ? 0 : (r < 90 ? rng_.range(-3, 4) : rng_.range(-11, 11));
        if (r < 50)
            return 0;
        if (r < 85)
            return rng_.range(-4, 5);
        if (r < 95)
            return rng_.range(-20, 20);
        return rng_.range(-64, 63);
    }

    int allocate(int bytes) {
        int at = used_;
        used_ += (bytes + 3) & ~3;
        EXPECT_LE(used_, kMemoryBytes);
        return at;
    }

    // A new field of the kind, with a random value (now and then one that is not valid).
    Operand field(int kind) {
        int p = precision();
        Operand o{desc(kind, p, shift(), false), 0, rng_.percent(short_ ? 3 : 10), rng_.percent(40)};
        o.desc = uint16_t(o.desc | (o.frame ? kDescFrameRelative : 0));
        int bytes = kind == kKindPacked ? p / 2 + 1 : (kind == kKindZoned ? p : (p < 5 ? 2 : 4));
        o.offset = allocate(bytes > 0 ? bytes : 1);
        uint8_t* f = image_ + o.offset;
        if (kind == kKindPacked) {
            const int digits = 2 * bytes - 1;   // the pad nibble of an even precision counts
            const std::string v = decimal_digits(digits, p);
            std::memset(f, 0, bytes);
            for (int k = 1; k <= int(v.size()); ++k) {
                int d = v[v.size() - k] - '0';
                uint8_t& b = f[bytes - 1 - k / 2];
                b = uint8_t((k & 1) ? (b | d << 4) : (b | d));
            }
            int r2 = rng_.range(0, 99);
            f[bytes - 1] |= uint8_t(r2 < 97 ? rng_.range(0xA, 0xF) : rng_.range(0, 9));
            if (r2 == 99) {
                int k = rng_.range(1, digits);   // a digit nibble above 9
                uint8_t& b = f[bytes - 1 - k / 2];
                b = uint8_t((k & 1) ? ((b & 0x0F) | rng_.range(10, 15) << 4) : ((b & 0xF0) | rng_.range(10, 15)));
            }
        } else if (kind == kKindZoned) {
            for (int k = 0; k < p; ++k)
                f[k] = uint8_t(0x30 + rng_.range(0, 9));
            if (p > 0 && rng_.percent(50))
                f[p - 1] = uint8_t(0x50 | (f[p - 1] & 0x0F));
        } else {
            // Mostly values of a few digits, little-endian.
            int32_t v = rng_.percent(70) ? rng_.range(-99999, 99999) : int32_t(rng_.next() << 16 ^ rng_.next());
            std::memcpy(f, &v, bytes);
        }
        fields_.push_back(o);
        return o;
    }

    // The digits of a magnitude of at most digits digits (p the precision): zero, all nines, p
    // digits, a power of ten, one less, five times one, one either side of 10^9 (where the
    // engine's limbs meet), or a random length.
    std::string decimal_digits(int digits, int p) {
        const int r = rng_.range(0, 99);
        auto random_of = [&](int n) {
            std::string v;
            for (int k = 0; k < n; ++k)
                v += char('0' + rng_.range(0, 9));
            return v;
        };
        if (r < 10 || digits == 0)
            return "";
        if (r < 22)
            return std::string(digits, '9');
        if (r < 32)
            return random_of(p);
        if (r < 45) {
            const int k = rng_.range(0, digits - 1);
            switch (rng_.range(0, 3)) {
            case 0: return "1" + std::string(k, '0');
            case 1: return k == 0 ? "" : std::string(k, '9');
            case 2: return "5" + std::string(k, '0');
            default:
                if (digits < 10)
                    return random_of(digits);
                return rng_.percent(50) ? "1000000001" : "999999999";
            }
        }
        return random_of(rng_.range(1, digits));
    }

    Operand operand() {
        if (!fields_.empty() && rng_.percent(15))
            return fields_[rng_.next() % fields_.size()];   // the same field again
        int r = rng_.range(0, 99);
        if (short_)
            r /= 8;   // nearly always packed
        return field(r < 92 ? kKindPacked : (r < 96 ? kKindZoned : kKindBinary));
    }

    void put16(uint32_t v) {
        code_.push_back(uint8_t(v));
        code_.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v) {
        put16(v);
        put16(v >> 16);
    }
    void record(const Operand& o) {
        int at = o.offset;
        if (o.indirect) {
            at = allocate(4);
            uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(memory_ + o.offset));
            std::memcpy(image_ + at, &address, 4);
        }
        put32(o.frame ? uint32_t(at - kFrameOffset) : uint32_t(reinterpret_cast<uintptr_t>(memory_ + at)));
    }
    uint8_t indirect_bits(const std::vector<Operand>& ops) {
        uint8_t m = 0;
        for (size_t k = 0; k < ops.size(); ++k)
            m = uint8_t(m | (ops[k].indirect ? 0x10 << k : 0));
        return m;
    }
    void lay(uint8_t op, uint8_t mode, const std::vector<Operand>& ops) {
        code_.push_back(op);
        code_.push_back(uint8_t(mode | indirect_bits(ops)));
        for (const Operand& o : ops)
            put16(o.desc);
        if (ops.size() == 2)
            put16(0);
        for (const Operand& o : ops)
            record(o);
    }

    void lay_arithmetic() {
        static constexpr uint8_t kShortOps[] = {kOpAdd2, kOpSubtract2, kOpMultiply2, kOpDivide2,
                                                kOpAdd3, kOpSubtract3, kOpMultiply3, kOpDivide3};
        uint8_t op = short_ && rng_.percent(90) ? kShortOps[rng_.next() % std::size(kShortOps)]
                                                 : kOps[rng_.next() % std::size(kOps)];
        uint8_t mode = rng_.percent(50) ? kModeRound : 0;
        std::vector<Operand> ops;
        for (int k = 0; k < op >> 6; ++k)
            ops.push_back(operand());
        lay(op, mode, ops);
    }
    void lay_remainder(uint8_t op) { lay(op, rng_.percent(30) ? kModeRound : 0, {field(kKindPacked)}); }
    void lay_mask() {
        Operand m{desc(kKindPacked, 1), allocate(1), false, false};
        image_[m.offset] = uint8_t(rng_.range(0, 1));
        lay(kOpSetMask, 0, {m});
    }
    void lay_sign_flags() {
        int at = allocate(4);
        code_.push_back(kOpSignFlags);
        for (int k = 0; k < 3; ++k)
            code_.push_back(uint8_t(rng_.percent(70) ? 1 + k : 0));
        put32(uint32_t(reinterpret_cast<uintptr_t>(memory_ + at - 1)));
    }

    Rng& rng_;
    uint8_t* memory_;
    uint8_t image_[kMemoryBytes];
    std::vector<uint8_t> code_;
    std::vector<Operand> fields_;
    int used_ = 0;
    bool short_ = false;
};

struct Outcome {
    std::vector<uint8_t> memory;
    int32_t value;
    const uint8_t* next;
    std::vector<Raised> raised;
};

TEST(DecimalPaths, EngineMatchesThePackedPath) {
    Rng rng(env_number("PLRT_DECIMAL_SEED", 1));
    uint64_t programs = env_number("PLRT_DECIMAL_CASES", 3000) * 300;
    alignas(16) static uint8_t memory[kMemoryBytes];
    ProgramMaker maker(rng, memory);
    RaiseRecorder recorder;
    auto run = [&](const std::vector<uint8_t>& code, bool engine) {
        std::memcpy(memory, maker.image(), kMemoryBytes);
        recorder.clear();
        Outcome o;
        o.next = nullptr;
        uint8_t* frame = memory + kFrameOffset;
        o.value = engine ? decimal_run(code.data(), frame, &o.next) : run_by_packed_path(code.data(), frame, &o.next);
        o.memory.assign(memory, memory + kMemoryBytes);
        o.raised = recorder.raised();
        return o;
    };
    int failures = 0;
    for (uint64_t i = 0; i < programs && failures < 10; ++i) {
        std::vector<uint8_t> code = maker.make();
        Outcome reference = run(code, false);
        Outcome engine = run(code, true);
        EXPECT_EQ(reference.next, code.data() + code.size());
        if (engine.memory == reference.memory && engine.value == reference.value &&
            engine.next == reference.next && engine.raised == reference.raised)
            continue;
        ++failures;
        std::ostringstream s;
        s << "program " << i << ": " << hex(code) << "\n memory before " << hex(maker.image(), 128) << "\n value "
          << engine.value << " packed path " << reference.value << ", raised " << engine.raised.size()
          << " packed path " << reference.raised.size();
        for (int k = 0; k < kMemoryBytes; ++k)
            if (engine.memory[k] != reference.memory[k]) {
                s << "\n first difference at " << k << ": " << hex(&engine.memory[k], 12) << " packed path "
                  << hex(&reference.memory[k], 12);
                break;
            }
        ADD_FAILURE() << s.str();
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace

namespace {

// An operand of an edge case: its value as text, precision and shift.
struct EdgeOperand {
    const char* value;
    int precision, shift;
};
struct EdgeCase {
    uint8_t opcode, mode;
    EdgeOperand target, left, right;
};

// Values where the engine's words of digits and limbs of eight digits meet their limits: carries
// and borrows through every word, equal magnitudes of both signs, negative zeros, 31 digits,
// products whose column sums sit next to a multiple of 10^8, divisors either side of 2^32,
// the widest shifts, rounding that carries through the limbs, and digits lost by the store.
const EdgeCase kEdges[] = {
    {kOpAdd3, 0, {"0", 31, 0}, {"9999999999999999999999999999999", 31, 0}, {"1", 1, 0}},
    {kOpAdd3, 0, {"0", 17, 0}, {"99999999999999999", 17, 0}, {"1", 1, 0}},
    {kOpAdd3, 0, {"0", 9, 0}, {"999999999", 9, 0}, {"1", 1, 0}},
    {kOpSubtract3, 0, {"0", 31, 0}, {"1000000000000000000000000000000", 31, 0}, {"1", 1, 0}},
    {kOpSubtract3, 0, {"0", 17, 0}, {"1", 1, 0}, {"10000000000000000", 17, 0}},
    {kOpAdd3, 0, {"0", 15, 0}, {"-123456789012345", 15, 0}, {"123456789012345", 15, 0}},
    {kOpAdd3, 0, {"0", 5, 0}, {"-0", 5, 0}, {"-0", 3, 0}},
    {kOpAdd3, 0, {"0", 4, 0}, {"9999", 4, 0}, {"1", 1, 0}},
    {kOpAdd3, 0, {"0", 6, 0}, {"-99999", 5, 1}, {"-9", 1, 7}},
    {kOpSubtract2, 0, {"-5", 8, 0}, {"-5", 8, 0}, {"-5", 8, 0}},
    {kOpCompare, 0, {"0", 1, 0}, {"-0", 13, 0}, {"0", 13, 0}},
    {kOpCompare, 0, {"0", 1, 0}, {"-0", 13, 0}, {"-1", 13, 0}},
    {kOpCompare, 0, {"0", 1, 0}, {"100000000000000000000000000", 27, 0}, {"99999999999999999999999999", 27, 0}},
    {kOpCompare, 0, {"0", 1, 0}, {"-12", 2, 7}, {"-120000000", 9, 0}},
    {kOpMultiply3, 0, {"0", 31, 0}, {"9999999999999999", 16, 0}, {"999999999999999", 15, 0}},
    {kOpMultiply3, 0, {"0", 31, 0}, {"99999999", 8, 0}, {"99999999", 8, 0}},
    {kOpMultiply3, 0, {"0", 31, 0}, {"100000001", 9, 0}, {"99999999", 8, 0}},
    {kOpMultiply3, 0, {"0", 31, 0}, {"-9999999999999999999999999999999", 31, 0}, {"9", 1, 0}},
    {kOpMultiply3, kModeRound, {"0", 9, 7}, {"-99999999999999", 14, 0}, {"99999", 5, 0}},
    {kOpMultiply3, 0, {"0", 31, -7}, {"123456789", 9, 0}, {"-987654321", 9, 0}},
    {kOpDivide3, kModeRound, {"0", 13, 1}, {"9999999999999999999", 19, 5}, {"4294967295", 10, 0}},
    {kOpDivide3, kModeRound, {"0", 13, 1}, {"9999999999999999999", 19, 5}, {"4294967296", 10, 0}},
    {kOpDivide3, kModeRound, {"0", 13, 1}, {"9999999999999999999", 19, 5}, {"4199999999", 10, 0}},
    {kOpDivide3, kModeRound, {"0", 23, 1}, {"-99999999999999999999999", 23, 3}, {"7", 1, 0}},
    {kOpDivide3, kModeRound, {"0", 13, 1}, {"-123", 19, 5}, {"9999999999999", 13, 0}},
    {kOpDivide3, kModeRound, {"0", 13, 1}, {"99999999", 19, 5}, {"9999999999999", 13, 0}},
    {kOpDivide3, kModeRound, {"0", 9, 1}, {"-4", 1, 0}, {"9", 1, 0}},
    {kOpDivide3, 0, {"0", 31, 0}, {"9999999999999999999999999999999", 31, 0},
     {"1000000000000000000000000000", 28, 0}},
    {kOpDivide2, kModeRound, {"999999999", 9, 7}, {"999999999", 9, 7}, {"3", 1, 0}},
    {kOpMove, kModeRound, {"0", 3, 7}, {"0", 3, 7}, {"-9999999999999999999999999999999", 31, 0}},
    {kOpMove, 0, {"0", 5, 0}, {"0", 5, 0}, {"-123456", 6, 0}},
    {kOpAdd3, 0, {"0", 3, 0}, {"-999", 3, 0}, {"-1", 1, 0}},
};

}  // namespace

namespace {

// Runs the edge case on the engine and on its packed path alone: the target, the remainder of a
// division and the value must agree, and nothing may be raised.
void check_edge(const EdgeCase& c) {
    const bool three = c.opcode >= kOpAdd3;
    struct Outcome {
        int32_t value;
        std::vector<uint8_t> target, remainder;
    };
    auto run = [&](bool engine) {
        std::vector<uint8_t> target = dectest::packed(c.target.value, c.target.precision);
        std::vector<uint8_t> left = dectest::packed(c.left.value, c.left.precision);
        std::vector<uint8_t> right = dectest::packed(c.right.value, c.right.precision);
        std::vector<uint8_t> remainder = dectest::packed("0", 31);
        const uint16_t dt = desc(kKindPacked, c.target.precision, c.target.shift);
        const uint16_t dl = desc(kKindPacked, c.left.precision, c.left.shift);
        const uint16_t dr = desc(kKindPacked, c.right.precision, c.right.shift);
        dectest::Program p;
        // The two-operand forms take the left operand from the target.
        if (three)
            p.op(c.opcode, c.mode, {dt, dr, dl}, {target.data(), right.data(), left.data()});
        else
            p.op(c.opcode, c.mode, {dt, dr}, {target.data(), right.data()});
        // The remainder of a division, which asks for the binary path's division record.
        if (c.opcode == kOpDivide2 || c.opcode == kOpDivide3)
            p.op(kOpRemainder, 0, {desc(kKindPacked, 31)}, {remainder.data()});
        p.end(0x21);
        const uint8_t* next = nullptr;
        Outcome o;
        o.value = engine ? decimal_run(p.bytes().data(), nullptr, &next)
                         : run_by_packed_path(p.bytes().data(), nullptr, &next);
        o.target = target;
        o.remainder = remainder;
        return o;
    };
    RaiseRecorder recorder;
    const Outcome reference = run(false);
    const Outcome engine = run(true);
    EXPECT_TRUE(recorder.raised().empty());
    const std::string what = std::string("opcode ") + std::to_string(c.opcode) + " " + c.left.value + " " +
                             c.right.value + " into (" + std::to_string(c.target.precision) + "," +
                             std::to_string(c.target.shift) + ") mode " + std::to_string(c.mode);
    EXPECT_EQ(hex(engine.target), hex(reference.target)) << what;
    EXPECT_EQ(hex(engine.remainder), hex(reference.remainder)) << what;
    EXPECT_EQ(engine.value, reference.value) << what;
}

}  // namespace

TEST(DecimalPaths, EdgeValuesMatchThePackedPath) {
    for (const EdgeCase& c : kEdges)
        check_edge(c);
}


// Divisions where the binary path changes its means: divisors of one limb, of two limbs below
// and above 2^32 (one binary word or two), at 10^15 and up to the largest of two limbs, and of
// three limbs; dividends of 31 digits, of exactly three limbs (24 digits through the operand's
// shift), just below and at the divisor, and negative zeros; targets that keep every digit,
// round to a shift of one, or lose digits.
TEST(DecimalPaths, DivisionEdgeValuesMatchThePackedPath) {
    const char* divisors[] = {
        "1", "-7", "99999999", "100000000", "4199999999", "4294967295", "-4294967296", "4294967297",
        "999999999999", "9999999999999", "999999999999999", "-1000000000000000", "9999999999999999",
        "10000000000000000", "99999999999999999",
    };
    const EdgeOperand dividends[] = {
        {"9999999999999999999999999999999", 31, 0}, {"-1000000000000000000000000000000", 31, 0},
        {"9999999999999999999", 19, 5}, {"-1000000000000000000", 19, 5}, {"12345678901234567", 17, 7},
        {"99999999999999999", 17, 0}, {"9999999999999999", 16, 0}, {"4294967295", 10, 0},
        {"4294967296", 10, 0}, {"100000000", 9, 0}, {"-0", 23, 3}, {"1", 1, 0}, {"0", 19, 5},
    };
    // Pairs whose quotient digit, estimated from the divisor's top word, is one or two too large
    // and must be corrected by its second word, and pairs where a top word of the dividend
    // equals that of the divisor (both shifted until the divisor's top bit is set), the last
    // three with an estimate one too large there.
    const std::pair<const char*, const char*> corrected[] = {
        {"459490264023540509735975", "999999999999"},
        {"211029579849978897042014", "9999999999999"},
        {"18446744077434539700", "4294967297"},
        {"4294967295889502719541", "999999999999"},
        {"42949672959768806556272", "9999999999999"},
        {"8589934590928899014466", "999999999999"},
        {"128849018867711360888619", "9999999999999"},
        {"159072861370728904647192", "12345678901234"},
        {"1291272085456021356542", "4294967297"},
        {"999999999485000000000513", "999999999999"},
        {"999999996069900000000392", "9999999999999"},
        {"999999284999999000000714", "999999999999999"},
        {"999999429999999999999999", "1000000000000000"},
        {"19999999999999997", "9999999999999999"},
    };
    const EdgeOperand targets[] = {{"0", 31, 0}, {"0", 13, 1}, {"0", 9, 7}, {"0", 5, -2}};
    auto digits = [](const char* v) { return int(std::strlen(v)) - (v[0] == '-'); };
    for (const EdgeOperand& target : targets)
        for (const uint8_t mode : {uint8_t(0), uint8_t(kModeRound)}) {
            for (const char* divisor : divisors)
                for (const EdgeOperand& dividend : dividends)
                    check_edge({kOpDivide3, mode, target, dividend, {divisor, digits(divisor), 0}});
            for (const auto& [dividend, divisor] : corrected)
                check_edge({kOpDivide3, mode, target, {dividend, digits(dividend), 0}, {divisor, digits(divisor), 0}});
        }
}


// The binary path reads packed fields 16 bytes at once where the processor has SSSE3 and a word
// at a time where it has not; both ways, each asked for through the run's vector_loads, against
// the packed path on fields of every precision: every digit count with nines and with a one and
// zeros, every sign nibble (negative zeros among them), every value of the last byte (the low
// digit and the sign nibble, each valid or not), pad nibbles of even precisions, a digit
// above 9 in each position (which both ways must leave to the packed path), operand shifts, and
// fields that start right after an inaccessible page or end right before one (where a read of 16
// bytes on the wrong side of the field faults). A move converts the field to limbs, an add into
// a target of shift 0 and a compare take it as packed digits.
namespace {

bool has_ssse3() {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3);
}

// The read widths this processor can run: the word path (0) always, the vector path (1) with SSSE3.
std::vector<uint8_t> read_widths() {
    std::vector<uint8_t> widths{0};
    if (has_ssse3())
        widths.push_back(1);
    return widths;
}

// The SSE control words a caller may run the engine under: each rounding direction, every
// exception masked (the division's estimate computes in doubles).
constexpr uint32_t kSseControls[] = {0x1F80, 0x3F80, 0x5F80, 0x7F80};
uint32_t sse_control() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
void load_sse_control(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

// Four pages, the first and the last inaccessible.
class GuardedPages {
public:
    GuardedPages() {
        void* m = mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
        if (base_) {
            mprotect(base_, kPage, PROT_NONE);
            mprotect(base_ + 3 * kPage, kPage, PROT_NONE);
        }
    }
    ~GuardedPages() {
        if (base_)
            munmap(base_, 4 * kPage);
    }
    bool ok() const { return base_ != nullptr; }
    // Where a field of bytes bytes lies: right after the lower guard, in the middle, or right
    // before the upper guard.
    uint8_t* field(int where, int bytes) const {
        return where == 0 ? base_ + kPage : where == 1 ? base_ + 2 * kPage - 7 : base_ + 3 * kPage - bytes;
    }
    uint8_t* target() const { return base_ + 2 * kPage + 512; }

private:
    static constexpr int kPage = 4096;
    uint8_t* base_ = nullptr;
};

// One binary step of the program with the given read width in a run of its own: the address past
// the instruction (NULL: left to the packed path) and the program's value at end code 0x21.
struct WidthStep {
    const uint8_t* next;
    int32_t value;
};
WidthStep step_at_width(const dectest::Program& program, uint8_t width) {
    Light light{};
    light.vector_loads = width;
    const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
    return {next, (light.status & 1) ? 2 : light.last_sign};
}

// The same after a step before it in the same run, a move of 31 nines at scratch (32 bytes), which
// leaves limbs of nines in the binary path's frame above the program's own.
WidthStep step_after_nines(const dectest::Program& program, uint8_t width, uint8_t* scratch) {
    static const std::vector<uint8_t> nines = dectest::packed(std::string(31, '9'), 31);
    dectest::Program leave_nines;
    leave_nines.op(kOpMove, 0, {desc(kKindPacked, 31), desc(kKindPacked, 31)}, {scratch, scratch}).end();
    std::memcpy(scratch, nines.data(), nines.size());
    Light light{};
    light.vector_loads = width;
    decimal_binary_step(leave_nines.bytes().data(), &light);
    const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
    return {next, (light.status & 1) ? 2 : light.last_sign};
}

// The program that lay() lays (and whose target it resets) stepped at each read width: taken,
// with the packed path's bytes of the target and its value; taken counts the steps.
template <typename Lay>
void expect_each_width(const std::vector<uint8_t>& widths, Lay lay, const std::vector<uint8_t>& target,
                       const std::string& expected, int32_t expected_value, const std::string& what, int& taken) {
    for (const uint8_t width : widths) {
        const WidthStep step = step_at_width(lay(), width);
        ASSERT_NE(step.next, nullptr) << what << " width " << int(width);
        ++taken;
        EXPECT_EQ(hex(target), expected) << what << " width " << int(width);
        EXPECT_EQ(step.value, expected_value) << what << " width " << int(width);
    }
}

struct LoadCase {
    std::vector<uint8_t> field;
    int precision, shift;
    bool valid;   // every digit nibble a digit and the sign nibble a sign
};

std::vector<LoadCase> load_cases() {
    std::vector<LoadCase> cases;
    for (int p = 1; p <= 31; ++p) {
        std::vector<std::string> values{"0"};
        for (int d = 1; d <= p; ++d) {
            values.push_back(std::string(size_t(d), '9'));
            values.push_back("1" + std::string(size_t(d - 1), '0'));
        }
        std::string mixed;
        for (int d = 0; d < p; ++d)
            mixed += char('1' + (d * 7) % 9);
        values.push_back(mixed);
        const int shift = p % 8;   // 0 to 7 across the precisions
        for (const std::string& v : values)
            for (int sign = 0xA; sign <= 0xF; ++sign)
                cases.push_back({dectest::packed(v, p, sign), p, v.size() % 3 == 0 ? shift : 0, true});
        std::vector<uint8_t> nines = dectest::packed(std::string(size_t(p), '9'), p, 0xC);
        // An even precision's pad nibble: a digit above the precision.
        if (p % 2 == 0)
            for (int pad : {1, 9, 0xA}) {
                std::vector<uint8_t> f = nines;
                f[0] = uint8_t(pad << 4 | (f[0] & 0x0F));
                cases.push_back({f, p, 0, pad <= 9});
            }
        // A digit above 9 at each nibble, and sign nibbles that are digits.
        for (int nibble = 1; nibble < int(nines.size()) * 2; ++nibble) {
            std::vector<uint8_t> f = nines;
            uint8_t& byte = f[f.size() - 1 - size_t(nibble / 2)];
            byte = (nibble & 1) ? uint8_t((byte & 0x0F) | 0xB0) : uint8_t((byte & 0xF0) | 0x0A);
            cases.push_back({f, p, 0, false});
        }
        for (int sign : {0x0, 0x9}) {
            std::vector<uint8_t> f = nines;
            f.back() = uint8_t((f.back() & 0xF0) | sign);
            cases.push_back({f, p, 0, false});
        }
        // Every last byte, whose sign the reads take from a table on the whole byte: its low
        // digit 0-9 or above 9, its sign nibble a sign or a digit; every third one shifted.
        for (int last = 0; last < 256; ++last) {
            std::vector<uint8_t> f = dectest::packed(mixed, p, 0xC);
            f.back() = uint8_t(last);
            cases.push_back({f, p, last % 3 == 0 ? shift : 0, (last >> 4) <= 9 && (last & 0x0F) >= 0xA});
        }
    }
    return cases;
}

struct Step {
    bool taken;
    int32_t value;   // the program's value: 2 when digits were lost, else the last sign
    std::vector<uint8_t> target;
};

}  // namespace

TEST(DecimalPaths, FieldReadsOfBothWidthsMatchThePackedPath) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    const std::vector<uint8_t> start = dectest::packed("-4711000000000000000000000000007", 31);
    int taken = 0;
    for (const LoadCase& c : load_cases())
        for (int where = 0; where < 3; ++where)
            for (const uint8_t opcode : {kOpMove, kOpAdd2, kOpCompare}) {
                uint8_t* field = pages.field(where, int(c.field.size()));
                uint8_t* target = pages.target();
                const uint16_t dt = desc(kKindPacked, 31);
                const uint16_t df = desc(kKindPacked, c.precision, c.shift);
                auto lay = [&](uint8_t end) {
                    std::memcpy(field, c.field.data(), c.field.size());
                    std::memcpy(target, start.data(), start.size());
                    dectest::Program p;
                    // The compare takes the field as its first operand, the others as their second.
                    if (opcode == kOpCompare)
                        p.op(opcode, 0, {df, dt}, {field, target});
                    else
                        p.op(opcode, 0, {dt, df}, {target, field});
                    return p.end(end);
                };
                const std::string what = "field " + hex(c.field) + " precision " + std::to_string(c.precision) +
                                         " shift " + std::to_string(c.shift) + " at " + std::to_string(where) +
                                         " opcode " + std::to_string(opcode);
                // The reference: the value with the loss flag, and the last sign alone.
                const dectest::Program lossy = lay(kOpEndLoss);
                const int32_t with_loss = run_by_packed_path(lossy.bytes().data(), nullptr, nullptr);
                const std::vector<uint8_t> expected(target, target + start.size());
                const dectest::Program plain = lay(kOpEnd);
                const int32_t last_sign = run_by_packed_path(plain.bytes().data(), nullptr, nullptr);
                for (const uint8_t width : widths) {
                    const dectest::Program program = lay(kOpEnd);
                    Light light{};
                    light.vector_loads = width;
                    const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
                    const std::string at = what + " width " + std::to_string(width);
                    // Only invalid data leaves the binary path here, and before anything is written.
                    ASSERT_EQ(next != nullptr, c.valid) << at;
                    if (!next) {
                        EXPECT_EQ(hex(target, start.size()), hex(start)) << at;
                        continue;
                    }
                    ++taken;
                    EXPECT_EQ(next, program.bytes().data() + program.bytes().size() - 1) << at;
                    EXPECT_EQ(hex(target, start.size()), hex(expected)) << at;
                    EXPECT_EQ(light.last_sign, last_sign) << at;
                    EXPECT_EQ((light.status & 1) ? 2 : light.last_sign, with_loss) << at;
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
    EXPECT_GT(taken, 0);
}

// The store's two ways of writing a result, all limbs at once (SSSE3) and a limb at a time, each
// against the packed path: every digit count of nines and of a one and zeros, both signs and
// zero, moved into targets of every precision (odd ones and even ones with their pad nibble),
// with shifts that drop or append digits, rounded or not, so that digits are lost, kept or
// rounded up, and added to +0 into a target of shift 0 (packed digits); the targets lie right after an inaccessible page, right before one, or between
// bytes that must stay as they are.
TEST(DecimalPaths, StoresOfBothWidthsMatchThePackedPath) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    // Sources of one, two and four limbs, so that a store meets limbs left over above the value.
    std::vector<std::pair<int, std::vector<uint8_t>>> sources;
    for (const int sp : {31, 15, 7})
        for (int d = 0; d <= sp; ++d)
            for (const char* sign : {"", "-"}) {
                sources.push_back({sp, dectest::packed(std::string(sign) + (d ? std::string(size_t(d), '9') : "0"), sp)});
                if (d)
                    sources.push_back({sp, dectest::packed(std::string(sign) + "1" + std::string(size_t(d - 1), '0'), sp)});
            }
    uint8_t* source = pages.target();
    uint8_t* scratch = source + 64;
    const std::vector<uint8_t> zero = dectest::packed("0", 1);
    uint8_t* zero_field = source + 32;
    std::memcpy(zero_field, zero.data(), zero.size());
    for (const auto& [sp, value] : sources)
        for (int q = 1; q <= 31; ++q)
            for (const int shift : {0, 1, 7, -3, 99})
                for (const uint8_t mode : {uint8_t(0), uint8_t(kModeRound)})
                    for (int where = 0; where < 3; ++where) {
                        // Shift 99: the add into a target of shift 0.
                        const bool add = shift == 99;
                        const int bytes = q / 2 + 1;
                        uint8_t* target = pages.field(where, bytes);
                        auto lay = [&] {
                            std::memcpy(source, value.data(), value.size());
                            std::memset(target - (where == 1), 0xEE, size_t(bytes + 2 * (where == 1)));
                            dectest::Program p;
                            if (add)
                                p.op(kOpAdd3, mode, {desc(kKindPacked, q), desc(kKindPacked, sp), desc(kKindPacked, 1)},
                                     {target, source, zero_field});
                            else
                                p.op(kOpMove, mode, {desc(kKindPacked, q, shift), desc(kKindPacked, sp)},
                                     {target, source});
                            return p.end(kOpEndLoss);
                        };
                        const dectest::Program reference = lay();
                        const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                        const std::string expected = hex(target - (where == 1), size_t(bytes + 2 * (where == 1)));
                        for (const uint8_t width : widths) {
                            const dectest::Program program = lay();
                            // A step before leaves limbs of nines in the binary path's frame.
                            const auto [next, value_got] = step_after_nines(program, width, scratch);
                            const std::string at = "value " + hex(value) + " into (" + std::to_string(q) + "," +
                                                   std::to_string(shift) + ") mode " + std::to_string(mode) + " at " +
                                                   std::to_string(where) + " width " + std::to_string(width);
                            ASSERT_NE(next, nullptr) << at;
                            EXPECT_EQ(hex(target - (where == 1), size_t(bytes + 2 * (where == 1))), expected) << at;
                            EXPECT_EQ(value_got, expected_value) << at;
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
}

// The store's write turns each quadruple of digits (0 to 9999) of a limb into its packed digits by
// multiplies (its tens, hundreds and thousands), all lanes at once with SSSE3: every quadruple in
// each of the seven low quadruples of a 31-digit value (and its low three digits in the top one),
// of both signs, moved into a target of 31 digits, each read width against the packed path.
TEST(DecimalPaths, WritesOfEveryQuadrupleOfBothWidthsMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    std::vector<uint8_t> target(16);
    int taken = 0;
    for (int w = 0; w < 10000; ++w) {
        char quad[5];
        std::snprintf(quad, sizeof quad, "%04d", w);
        std::string digits;
        for (int k = 0; k < 8; ++k)
            digits += quad;
        const std::vector<uint8_t> source = dectest::packed((w % 2 ? "-" : "") + digits.substr(1), 31);
        auto lay = [&] {
            std::fill(target.begin(), target.end(), uint8_t(0xEE));
            dectest::Program p;
            p.op(kOpMove, 0, {desc(kKindPacked, 31), desc(kKindPacked, 31)},
                 {target.data(), const_cast<uint8_t*>(source.data())});
            return p.end(kOpEndLoss);
        };
        const dectest::Program reference = lay();
        const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
        const std::string expected = hex(target);
        expect_each_width(widths, lay, target, expected, expected_value, quad, taken);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(taken, 10000);
}

namespace {

// The decimal digits of the 64-bit product a * b plus c (a below 2^48, b below 10^16, c below
// 2^63), in limbs of eight digits so that no product passes 64 bits.
std::string product_text(uint64_t a, uint64_t b, uint64_t c) {
    constexpr uint64_t kBase = 100000000;
    const uint64_t x[2] = {a % kBase, a / kBase}, y[2] = {b % kBase, b / kBase};
    uint64_t r[5] = {c % kBase, (c / kBase) % kBase, c / kBase / kBase, 0, 0};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            r[i + j] += x[i] * y[j];
            for (int k = i + j; k < 4; ++k) {
                r[k + 1] += r[k] / kBase;
                r[k] %= kBase;
            }
        }
    std::string s;
    for (int k = 4; k >= 0; --k) {
        char limb[16];
        std::snprintf(limb, sizeof limb, "%08llu", static_cast<unsigned long long>(r[k]));
        s += limb;
    }
    const size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

}  // namespace

// Divisions of up to three limbs by divisors of two, which the binary path takes by an estimate in
// doubles where the processor has SSE2 (with SSSE3) and in binary words otherwise: both ways, each
// asked for through the run's vector_loads, against the packed path, quotient, rounding and the
// remainder that a following instruction asks for. The dividends lie at and around multiples of
// the divisor (q * d - 1, q * d, q * d + 1, q * d + d - 1), where an estimate one off shows, and
// at their halves (q * d + d / 2 and one more), where an estimate rounded to nearest turns, with
// quotients up to 2^48, divisors from just below 2^32 (left to the division by one word) to
// 10^16 - 1, dividends of two limbs and of three up to 10^24 - 1, both signs, under each SSE
// rounding direction (rounded toward zero or down, an exact quotient's estimate is one too few),
// which the entry leaves as it found it.
TEST(DecimalPaths, DivisionByTwoLimbsOfBothWidthsMatchesThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    Rng rng(20261227);
    std::vector<std::pair<std::string, std::string>> cases;
    const uint64_t divisors[] = {4199999999ull, 4200000000ull, 4294967295ull, 4294967296ull, 4294967297ull,
                                 999999999999ull, 1000000000000ull, 999999999999999ull, 1000000000000000ull,
                                 9999999999999999ull, 1234567890123456ull};
    const uint64_t quotients[] = {0, 1, 2, 99999999, 100000000, 4294967295ull, 4294967296ull, 100000000000ull,
                                  (1ull << 48) - 1, 239999999999999ull};
    auto add = [&](uint64_t q, uint64_t d, int64_t delta) {
        if (q == 0 && delta < 0)
            return;
        // q * d + delta, delta of -1 as q * d - 1 through (q - 1) * d + d - 1.
        const std::string x = delta < 0 ? product_text(q - 1, d, d - 1) : product_text(q, d, uint64_t(delta));
        if (x.size() <= 24)
            cases.push_back({x, std::to_string(d)});
    };
    for (const uint64_t d : divisors)
        for (const uint64_t q : quotients)
            for (const int64_t delta : {int64_t(-1), int64_t(0), int64_t(1), int64_t(d / 2), int64_t(d / 2 + 1),
                                        int64_t(d - 1)})
                add(q, d, delta);
    for (int k = 0; k < 3000; ++k) {
        const uint64_t d = 4200000000ull + (uint64_t(rng.next()) << 32 | rng.next()) % (10000000000000000ull - 4200000000ull);
        // Quotients of every size below the largest that keeps the dividend within 24 digits.
        const uint64_t largest = uint64_t(1e24 / double(d) * 0.999);
        const uint64_t q = ((uint64_t(rng.next()) << 32 | rng.next()) % largest) >> rng.range(0, 40);
        const uint64_t deltas[] = {0, 1, d - 1, uint64_t(rng.next()) % d};
        add(q, d, int64_t(deltas[k % 4]));
        add(q, d, -1);
    }
    ASSERT_GT(cases.size(), 5000u);
    // Fields of as many limbs as their values need (23 digits: three; 15: two) and of more
    // (zero limbs on top), by turns.
    std::vector<uint8_t> target, remainder, left, right;
    int turn = 0;
    for (const auto& [dividend, divisor] : cases)
        for (const uint8_t mode : {uint8_t(0), uint8_t(kModeRound)})
            for (const int signs : {0, 3}) {
                const std::string x = (signs & 1 ? "-" : "") + dividend, d = (signs & 2 ? "-" : "") + divisor;
                ++turn;
                const int lp = turn % 2 && dividend.size() <= 23 ? 23 : (turn % 3 ? 24 : 31);
                const int rp = turn % 4 < 2 && divisor.size() <= 15 ? 15 : 16;
                auto lay = [&] {
                    target = dectest::packed("0", 31);
                    remainder = dectest::packed("0", 31);
                    left = dectest::packed(x, lp);
                    right = dectest::packed(d, rp);
                    dectest::Program p;
                    p.op(kOpDivide3, mode, {desc(kKindPacked, 31, mode ? 1 : 0), desc(kKindPacked, rp), desc(kKindPacked, lp)},
                         {target.data(), right.data(), left.data()});
                    p.op(kOpRemainder, 0, {desc(kKindPacked, 31)}, {remainder.data()});
                    return p.end(kOpEndLoss);
                };
                const dectest::Program reference = lay();
                const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                const std::string expected = hex(target) + " " + hex(remainder);
                for (const uint8_t width : widths)
                    for (const uint32_t control : kSseControls) {
                        const dectest::Program program = lay();
                        Light light{};
                        light.vector_loads = width;
                        const uint32_t before = sse_control();
                        load_sse_control(control);
                        const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
                        const int32_t value = next ? decimal_resume(next, &light) : -99;
                        const uint32_t after = sse_control();
                        load_sse_control(before);
                        const std::string at = x + " / " + d + " mode " + std::to_string(mode) + " width " +
                                               std::to_string(width) + " mxcsr " + std::to_string(control);
                        ASSERT_NE(next, nullptr) << at;
                        EXPECT_EQ(value, expected_value) << at;
                        EXPECT_EQ(hex(target) + " " + hex(remainder), expected) << at;
                        EXPECT_EQ(after & ~0x3Fu, control) << at;   // the flags aside
                        if (::testing::Test::HasFailure())
                            return;
                    }
            }
    EXPECT_TRUE(recorder.raised().empty());
}

// Operands with a shift, which the read with SSSE3 scales in its register while the digits with
// the shift fit it (31 at most) and a word at a time beyond: every precision with every shift,
// values of every digit count (nines, a one and zeros), both signs, a digit above 9 in the top
// position and in the units, read into limbs by a move, a multiply and a divide and as packed
// digits by an add, at either end of an accessible range, both ways against the packed path.
TEST(DecimalPaths, ShiftedFieldReadsOfBothWidthsMatchThePackedPath) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    const std::vector<uint8_t> start = dectest::packed("-4711000000000000000000000000007", 31);
    const std::vector<uint8_t> three = dectest::packed("3", 1);
    int taken = 0;
    for (int p = 1; p <= 31; ++p)
        for (int shift = 1; shift <= 7; ++shift) {
            std::vector<std::pair<std::vector<uint8_t>, bool>> fields;
            for (int d = 0; d <= p; ++d)
                for (const char* sign : {"", "-"}) {
                    const std::string nines = d ? std::string(size_t(d), '9') : "0";
                    fields.push_back({dectest::packed(sign + nines, p), true});
                    if (d)
                        fields.push_back({dectest::packed(sign + ("1" + std::string(size_t(d - 1), '0')), p), true});
                }
            std::vector<uint8_t> bad = dectest::packed(std::string(size_t(p), '9'), p);
            bad[0] = uint8_t(p % 2 ? 0xA0 | (bad[0] & 0x0F) : 0x0A | (bad[0] & 0xF0));
            fields.push_back({bad, false});
            bad = dectest::packed(std::string(size_t(p), '9'), p);
            bad.back() = uint8_t(0xB0 | (bad.back() & 0x0F));
            fields.push_back({bad, false});
            for (const auto& [value, valid] : fields)
                for (const int where : {0, 2})
                    for (const uint8_t opcode : {kOpMove, kOpMultiply3, kOpDivide3, kOpAdd3}) {
                        uint8_t* field = pages.field(where, int(value.size()));
                        uint8_t* target = pages.target();
                        uint8_t* other = target + 64;
                        const uint16_t dt = desc(kKindPacked, 31);
                        const uint16_t df = desc(kKindPacked, p, shift);
                        const uint16_t d3 = desc(kKindPacked, 1);
                        auto lay = [&] {
                            std::memcpy(field, value.data(), value.size());
                            std::memcpy(target, start.data(), start.size());
                            std::memcpy(other, three.data(), three.size());
                            dectest::Program p;
                            if (opcode == kOpMove)
                                p.op(opcode, 0, {dt, df}, {target, field});
                            else
                                p.op(opcode, kModeRound, {dt, d3, df}, {target, other, field});
                            return p.end(kOpEndLoss);
                        };
                        const std::string what = "field " + hex(value) + " precision " + std::to_string(p) + " shift " +
                                                 std::to_string(shift) + " at " + std::to_string(where) + " opcode " +
                                                 std::to_string(opcode);
                        const dectest::Program reference = lay();
                        const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                        const std::vector<uint8_t> expected(target, target + start.size());
                        recorder.clear();
                        for (const uint8_t width : widths) {
                            const dectest::Program program = lay();
                            Light light{};
                            light.vector_loads = width;
                            const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
                            const std::string at = what + " width " + std::to_string(width);
                            // Only invalid data leaves the binary path here, and before anything
                            // is written.
                            ASSERT_EQ(next != nullptr, valid) << at;
                            if (!next) {
                                EXPECT_EQ(hex(target, start.size()), hex(start)) << at;
                                continue;
                            }
                            ++taken;
                            EXPECT_EQ(hex(target, start.size()), hex(expected)) << at;
                            EXPECT_EQ((light.status & 1) ? 2 : light.last_sign, expected_value) << at;
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
        }
    EXPECT_GT(taken, 0);
}

// Adds and subtracts on packed digits, a word at a time and (with SSSE3) all four words in one
// register, each asked for through the run's vector_loads, against the packed path: operands of
// every word count with nines (carries through every word and out of the last digit), fives,
// a one and zeros, of both signs and negative zero, equal magnitudes of both signs, operands of
// one shift (a fifth word, which stays on the word path), into targets that keep the result or
// lose digits.
TEST(DecimalPaths, DigitSumsOfBothWidthsMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    std::vector<std::string> values{"0", "-0"};
    for (const int d : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 30, 31})
        for (const char* sign : {"", "-"}) {
            values.push_back(sign + std::string(size_t(d), '9'));
            values.push_back(sign + std::string(size_t(d), '5'));
            values.push_back(sign + ("1" + std::string(size_t(d - 1), '0')));
        }
    int taken = 0;
    for (const std::string& x : values)
        for (const std::string& y : values)
            for (const uint8_t opcode : {kOpAdd3, kOpSubtract3})
                for (const int q : {31, 16})
                    for (const int shift : {0, 7}) {
                        const int yp = 31;
                        auto lay = [&](std::vector<uint8_t>& target, std::vector<uint8_t>& left,
                                       std::vector<uint8_t>& right, uint8_t end) {
                            target = dectest::packed("-7", q);
                            left = dectest::packed(x, 31);
                            right = dectest::packed(y, yp);
                            dectest::Program p;
                            p.op(opcode, 0, {desc(kKindPacked, q), desc(kKindPacked, yp, shift), desc(kKindPacked, 31)},
                                 {target.data(), right.data(), left.data()});
                            return p.end(end);
                        };
                        std::vector<uint8_t> target, left, right;
                        const dectest::Program reference = lay(target, left, right, kOpEndLoss);
                        const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                        const std::string expected = hex(target);
                        for (const uint8_t width : widths) {
                            const dectest::Program program = lay(target, left, right, kOpEnd);
                            Light light{};
                            light.vector_loads = width;
                            const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
                            const std::string at = x + (opcode == kOpAdd3 ? " + " : " - ") + y + " (shift " +
                                                   std::to_string(shift) + ") into " + std::to_string(q) +
                                                   " width " + std::to_string(width);
                            ASSERT_NE(next, nullptr) << at;
                            ++taken;
                            EXPECT_EQ(hex(target), expected) << at;
                            EXPECT_EQ((light.status & 1) ? 2 : light.last_sign, expected_value) << at;
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
    EXPECT_TRUE(recorder.raised().empty());
    EXPECT_GT(taken, 10000);
}

// A division into a target of shift 1 to 7 that ends its program divides by the divisor times
// 10^shift at once, where that is below 2^32 (one word) or, for a divisor of two limbs, below
// 10^16, and rounds from what remains: against the packed path,
// with dividends at and around the halves and multiples of that product (rounding ties, the
// first digit dropped 4 or 5), below 10^(shift - 1) times the divisor (every digit dropped, the
// sign of a zero), 19 and 31 digits, scaled by their own shift, of both signs and negative zero;
// divisors whose product with 10^shift stays below 2^32 or 10^16 or passes it, of one limb and
// of two (10^k - 1 and 10^k for k from 11 to 15, either side of 10^16 for each shift);
// quotients by the scaled two-limb divisors of 2^32 - 1, 2^32 and 5 * 2^32;
// targets that keep the quotient or lose digits; both end codes, rounded or not; through the
// engine and through the binary path's step alone with each read and write width, under each SSE
// rounding direction.
TEST(DecimalPaths, DivisionsIntoShiftedTargetsMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    const uint64_t divisors[] = {1, 2, 3, 7, 99999, 42949, 42950, 429496729, 429496730, 99999999, 100000000, 4199999999,
                                 4294967296, 4294967297, 99999999999, 100000000000, 999999999999, 1000000000000,
                                 9999999999999, 10000000000000, 99999999999999, 100000000000000, 999999999999999,
                                 1000000000000000, 9999999999999999};
    RaiseRecorder recorder;
    int cases = 0;
    for (const uint64_t d : divisors)
        for (int s = 1; s <= 7; ++s) {
            uint64_t ten = 1;
            for (int k = 1; k < s; ++k)
                ten *= 10;
            uint64_t scaled = 0;   // the divisor times 10^s, where it is below 2^64
            std::vector<uint64_t> xs{0, 1};
            if (!__builtin_mul_overflow(d, ten * 10, &scaled)) {
                const uint64_t half = scaled / 2, bound = d * ten;
                xs.insert(xs.end(), {half - 1, half, half + 1, scaled - 1, scaled, bound - 1, bound, bound + 1});
            } else {
                scaled = ~uint64_t(0);
            }
            for (const uint64_t m : {uint64_t(123456789), uint64_t(98765)})
                if (scaled < 10000000000000000000ull / m - 1)
                    for (const uint64_t x : {m * scaled + scaled / 2 - 1, m * scaled + scaled / 2, m * scaled + scaled - 1})
                        xs.push_back(x);
            std::vector<std::pair<std::string, int>> dividends;   // (value, shift of the field)
            for (const uint64_t x : xs)
                if (x < 10000000000000000000ull)
                    for (const char* sign : {"", "-"})
                        dividends.push_back({sign + std::to_string(x), 0});
            for (const char* v : {"9999999999999999999999999999999", "-1000000000000000000000000000000",
                                  "-0", "-4999999999999999999"})
                dividends.push_back({v, 0});
            // Quotients by a two-limb divisor times 10^s whose low or high word is zero (the
            // quotient's zero test takes both), with remainders at the rounding's edges.
            if (d >= 4294967296 && scaled < 10000000000000000)
                for (const uint64_t quotient : {uint64_t(4294967295), uint64_t(4294967296), uint64_t(5) << 32})
                    for (const uint64_t r : {uint64_t(0), scaled / 2 - 1, scaled / 2, scaled - 1}) {
                        const std::string x = product_text(quotient, scaled, r);
                        if (x.size() <= 24)
                            for (const char* sign : {"", "-"})
                                dividends.push_back({sign + x, 0});
                    }
            // Three limbs through the field's shift.
            dividends.push_back({"-12345678901234567", 3});
            dividends.push_back({"999999999999999999999", 3});
            dividends.push_back({"4999", 3});
            for (const auto& [x, shift] : dividends)
                for (const char* dsign : {"", "-"})
                    for (const int q : {31, 9})
                        for (const uint8_t mode : {uint8_t(0), uint8_t(kModeRound)})
                            for (const uint8_t end : {uint8_t(kOpEnd), uint8_t(kOpEndLoss)}) {
                                const std::string divisor = dsign + std::to_string(d);
                                const int dp = int(std::to_string(d).size());
                                const int xp = shift ? 21 : 31;
                                // By the packed path (-1), the engine (2), or the binary path's step alone
                                // with the read and write width asked for (0 or 1).
                                auto run = [&](int way) {
                                    std::vector<uint8_t> target = dectest::packed("-7", q);
                                    std::vector<uint8_t> left = dectest::packed(x, xp);
                                    std::vector<uint8_t> right = dectest::packed(divisor, dp);
                                    dectest::Program p;
                                    p.op(kOpDivide3, mode,
                                         {desc(kKindPacked, q, s), desc(kKindPacked, dp), desc(kKindPacked, xp, shift)},
                                         {target.data(), right.data(), left.data()});
                                    p.end(end);
                                    const uint8_t* next = nullptr;
                                    int32_t value = 0;
                                    if (way < 0) {
                                        value = run_by_packed_path(p.bytes().data(), nullptr, &next);
                                    } else if (way == 2) {
                                        value = decimal_run(p.bytes().data(), nullptr, &next);
                                    } else {
                                        Light light{};
                                        light.vector_loads = uint8_t(way);
                                        next = decimal_binary_step(p.bytes().data(), &light);
                                        value = next == nullptr                         ? -99
                                                : end == kOpEndLoss && (light.status & 1) ? 2
                                                                                          : light.last_sign;
                                    }
                                    return std::pair{value, hex(target)};
                                };
                                const auto expected = run(-1);
                                std::vector<int> ways{2};
                                for (const uint8_t width : widths)
                                    ways.push_back(width);
                                for (const int way : ways)
                                    for (const uint32_t control : kSseControls) {
                                        const uint32_t before = sse_control();
                                        load_sse_control(control);
                                        const auto got = run(way);
                                        const uint32_t after = sse_control();
                                        load_sse_control(before);
                                        const std::string what = x + " (shift " + std::to_string(shift) + ") / " +
                                                                 divisor + " into (" + std::to_string(q) + "," +
                                                                 std::to_string(s) + ") mode " + std::to_string(mode) +
                                                                 " end " + std::to_string(end) + " way " +
                                                                 std::to_string(way) + " mxcsr " + std::to_string(control);
                                        EXPECT_EQ(got.second, expected.second) << what;
                                        EXPECT_EQ(got.first, expected.first) << what;
                                        EXPECT_EQ(after & ~0x3Fu, control) << what;
                                    }
                                ++cases;
                                if (::testing::Test::HasFailure())
                                    return;
                            }
        }
    EXPECT_TRUE(recorder.raised().empty());
    EXPECT_GT(cases, 10000);
}

// An indexed operand (operand 1, 2 or 3 of adds, subtracts, multiplies, divides, compares and
// moves, two- and three-operand forms) is the packed path's: the binary step leaves the
// instruction with nothing written at each read width, and the entry and the program loop of
// C++ run it as the packed path alone does, element 2 of an array of packed fields through a
// packed subscript.
TEST(DecimalPaths, IndexedOperandsLeaveTheBinaryPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    constexpr int kP = 9, kBytes = kP / 2 + 1;
    struct Memory {
        uint8_t elements[3][2][kBytes];   // per operand: elements 1 and 2
        uint8_t subscript[2];
    };
    const uint16_t d = desc(kKindPacked, kP);
    for (const uint8_t opcode : {kOpAdd2, kOpSubtract2, kOpMultiply2, kOpDivide2, kOpCompare, kOpMove, kOpAdd3,
                                 kOpSubtract3, kOpMultiply3, kOpDivide3})
        for (int k = 1; k <= ((opcode & 0x40) ? 3 : 2); ++k) {
            const int operands = (opcode & 0x40) ? 3 : 2;
            auto lay = [&](Memory& m) {
                const char* values[3][2] = {{"-5", "123456789"}, {"7", "-4321"}, {"11", "98765"}};
                for (int o = 0; o < 3; ++o)
                    for (int e = 0; e < 2; ++e) {
                        const std::vector<uint8_t> f = dectest::packed(values[o][e], kP);
                        std::memcpy(m.elements[o][e], f.data(), kBytes);
                    }
                const std::vector<uint8_t> two = dectest::packed("2", 3);
                std::memcpy(m.subscript, two.data(), 2);
                std::vector<uint8_t> b{opcode, uint8_t(1u << (k - 1))};
                auto put32 = [&](uint32_t v) {
                    for (int i = 0; i < 4; ++i)
                        b.push_back(uint8_t(v >> (8 * i)));
                };
                for (int o = 0; o < operands; ++o) {
                    b.push_back(uint8_t(d));
                    b.push_back(uint8_t(d >> 8));
                }
                if (operands == 2)
                    b.insert(b.end(), {0, 0});
                for (int o = 1; o <= operands; ++o) {
                    if (o != k) {
                        put32(uint32_t(reinterpret_cast<uintptr_t>(m.elements[o - 1][0])));
                        continue;
                    }
                    // The subscript's descriptor and flags (no upper bound, lower bound 1), its
                    // address and the array's.
                    const uint16_t ds = desc(kKindPacked, 3);
                    b.insert(b.end(), {uint8_t(ds), uint8_t(ds >> 8), 0, uint8_t(kBoundsNoUpper | kBoundsLowerOne)});
                    put32(uint32_t(reinterpret_cast<uintptr_t>(m.subscript)));
                    put32(uint32_t(reinterpret_cast<uintptr_t>(m.elements[o - 1][0])));
                }
                b.push_back(kOpEndLoss);
                return b;
            };
            const std::string what = "opcode " + std::to_string(opcode) + " operand " + std::to_string(k);
            Memory expected{};
            const std::vector<uint8_t> reference = lay(expected);
            const int32_t expected_value = run_by_packed_path(reference.data(), nullptr, nullptr);
            for (const uint8_t width : widths) {
                Memory m{};
                const std::vector<uint8_t> program = lay(m);
                const Memory before = m;
                Light light{};
                light.vector_loads = width;
                EXPECT_EQ(decimal_binary_step(program.data(), &light), nullptr) << what << " width " << int(width);
                EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0) << what << " width " << int(width);
            }
            for (int way = 0; way < 2; ++way) {
                Memory m{};
                const std::vector<uint8_t> program = lay(m);
                const int32_t value = way ? KVAPDMNP(program.data()) : decimal_run(program.data(), nullptr, nullptr);
                EXPECT_EQ(value, expected_value) << what << " way " << way;
                EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(&m), sizeof m),
                          hex(reinterpret_cast<const uint8_t*>(&expected), sizeof expected))
                    << what << " way " << way;
            }
        }
    EXPECT_TRUE(recorder.raised().empty());
}

// The store's check of the target's precision, which with SSSE3 holds a value of four limbs or
// fewer against the bounds of every limb at once (10^(p mod 8) - 1 for limb p / 8, 0 above it)
// and takes longer values and lost digits a limb at a time: products 10^k and 10^k - 10^i for
// every k up to 31, of factors in fields of their own size and of 31 digits (products of two,
// four and eight limbs, zeros on top), and zero products of a negative factor, into targets of
// every precision, so that each limb meets its bound, one above it and one below; the same
// values divided by 1, by 10 and by 10^9 (limb by limb and by the estimate), into targets of
// shift 0 and 1, rounded; the targets right after an inaccessible page, in the middle or right
// before one, each read width and SSE rounding against the packed path, after a step that
// leaves limbs of nines in the binary path's frame above the value's.
TEST(DecimalPaths, ValuesAtTheirTargetsBoundsOfBothWidthsMatchThePackedPath) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    uint8_t* scratch = pages.target() + 128;
    auto power = [](int k) { return "1" + std::string(size_t(k), '0'); };
    auto nines = [](int k) { return k ? std::string(size_t(k), '9') : std::string("0"); };
    int cases = 0;
    for (int i = 0; i <= 15; ++i)
        for (int j = 0; j <= 16 && i + j <= 31; ++j)
            for (int form = 0; form < 3; ++form) {
                // A = 10^i times B: 10^j, 10^j - 1 or 0 (of a negative factor).
                const std::string b = form == 0 ? power(j) : form == 1 ? nines(j) : "0";
                const std::string product = form == 0 ? power(i + j) : form == 1 && j ? nines(j) + std::string(size_t(i), '0') : "0";
                if (product.size() > 31 || (form == 2 && j > 0))
                    continue;
                const char* sign_a = (i + j) & 1 ? "-" : "";
                const char* sign_b = form == 2 || (j & 1) ? "-" : "";
                const bool negative = (*sign_a != 0) != (*sign_b != 0);
                for (const bool wide : {false, true}) {
                    const int pa = wide ? 31 : i + 1, pb = wide ? 31 : int(b.size());
                    // Operand 2 then operand 3 of each instruction, the dividend's field of 31 digits.
                    struct Shape {
                        uint8_t opcode;
                        std::string right, left;
                        int pr, pl, shift;
                    };
                    std::vector<Shape> shapes{{kOpMultiply3, sign_b + b, sign_a + power(i), pb, pa, 0}};
                    for (const char* divisor : {"1", "10", "1000000000"})
                        for (const int s : {0, 1})
                            shapes.push_back({kOpDivide3, divisor, (negative ? "-" : "") + product,
                                              int(std::strlen(divisor)), wide ? 31 : int(product.size()), s});
                    for (const Shape& shape : shapes)
                        for (int q = 1; q <= 31; ++q) {
                            const int bytes = q / 2 + 1;
                            const int where = (i + j + q) % 3;
                            uint8_t* target = pages.field(where, bytes);
                            uint8_t* right = pages.target();
                            uint8_t* left = right + 32;
                            const uint8_t mode = shape.opcode == kOpDivide3 ? uint8_t(kModeRound) : uint8_t(0);
                            auto lay = [&] {
                                const std::vector<uint8_t> r = dectest::packed(shape.right, shape.pr);
                                const std::vector<uint8_t> l = dectest::packed(shape.left, shape.pl);
                                std::memcpy(right, r.data(), r.size());
                                std::memcpy(left, l.data(), l.size());
                                std::memset(target - (where == 1), 0xEE, size_t(bytes + 2 * (where == 1)));
                                dectest::Program p;
                                p.op(shape.opcode, mode,
                                     {desc(kKindPacked, q, shape.shift), desc(kKindPacked, shape.pr),
                                      desc(kKindPacked, shape.pl)},
                                     {target, right, left});
                                return p.end(kOpEndLoss);
                            };
                            const dectest::Program reference = lay();
                            const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                            const std::string expected = hex(target - (where == 1), size_t(bytes + 2 * (where == 1)));
                            const uint32_t control = kSseControls[(i + j + q + form) % 4];
                            for (const uint8_t width : widths) {
                                const dectest::Program program = lay();
                                const uint32_t before = sse_control();
                                load_sse_control(control);
                                const WidthStep got = step_after_nines(program, width, scratch);
                                const uint32_t after = sse_control();
                                load_sse_control(before);
                                const std::string at = shape.left + " op " + std::to_string(shape.opcode) + " " +
                                                       shape.right + " into (" + std::to_string(q) + "," +
                                                       std::to_string(shape.shift) + ") at " + std::to_string(where) +
                                                       " width " + std::to_string(width) + " mxcsr " +
                                                       std::to_string(control);
                                ASSERT_NE(got.next, nullptr) << at;
                                EXPECT_EQ(hex(target - (where == 1), size_t(bytes + 2 * (where == 1))), expected) << at;
                                EXPECT_EQ(got.value, expected_value) << at;
                                EXPECT_EQ(after & ~0x3Fu, control) << at;
                                if (::testing::Test::HasFailure())
                                    return;
                            }
                            ++cases;
                        }
                }
            }
    EXPECT_TRUE(recorder.raised().empty());
    EXPECT_GT(cases, 100000);
}

// Adds, subtracts, multiplies, divides and compares, which the binary path with SSSE3 decodes and
// reads straight into the lanes of their limbs or words, each read width against the packed path:
// pairs of operand precisions from 0 to 31 (one to four limbs or words; every precision up to 17,
// so every field of 1 to 8 bytes, which both read in one register, and of 9) with and without
// shifts of the left operand (in the register, and beyond it for digits that pass 31 or words
// that pass four) and of the right one, and with shifts that put each operand's top digit right
// at the 15th nibble above its sign or one past it (the reads of both in one register take the
// first, not the second); with nines, a one and zeros, a mixed value and zero of both signs;
// three-operand targets of 31 digits, of exactly the result's digits, one fewer (digits lost at
// the limit), of one digit, of shifts 1 and -2 (rounded or not), and of 0 and 48 digits, which
// the binary path leaves; the two-operand forms into their left operand; each operand right
// after an inaccessible page, in the middle or right before one, through plain records and
// through pointers; either operand with a digit above 9 or a sign nibble that is a digit, and
// zero divisors, which leave the binary path with nothing written.
TEST(DecimalPaths, VectorStepsOfBothWidthsMatchThePackedPath) {
    GuardedPages pages, right_pages;
    ASSERT_TRUE(pages.ok() && right_pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    auto values_of = [](int p) {
        if (p == 0)
            return std::vector<std::string>{"0", "-0"};
        std::string mixed;
        for (int d = 0; d < p; ++d)
            mixed += char('1' + (d * 5) % 9);
        return std::vector<std::string>{std::string(size_t(p), '9'), "-1" + std::string(size_t(p - 1), '0'), mixed,
                                        "-" + mixed, "0"};
    };
    auto is_zero = [](const std::vector<uint8_t>& f) {
        uint8_t digits = uint8_t(f.back() & 0xF0);
        for (size_t k = 0; k + 1 < f.size(); ++k)
            digits |= f[k];
        return digits == 0;
    };
    uint8_t* target = pages.target();
    uint8_t* cells = target + 128;   // the pointer cells of the indirect records
    int taken = 0, left_alone = 0;
    const int precisions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 30, 31};
    // A shift that puts the top digit (the pad nibble of an even precision) of a field of
    // precision p at nibble 15 above its sign, or one past it when past is 1, within 0 to 7.
    auto edge_shift = [](int p, int past) { return std::clamp(15 - (p | 1) + past, 0, 7); };
    for (const uint8_t opcode : {kOpAdd3, kOpSubtract3, kOpMultiply3, kOpDivide3, kOpAdd2, kOpCompare})
        for (const int px : precisions)
            for (const int py : precisions)
                for (const int shifted : {0, 1, 2}) {
                    const bool three = opcode >= kOpAdd3;
                    const int sx = shifted == 1   ? (px + py) % 8
                                   : shifted == 2 ? edge_shift(px, (px + py) & 1)
                                                  : 0;
                    const int sy = shifted == 1   ? (3 * px + py) % 8
                                   : shifted == 2 ? edge_shift(py, ((px + py) >> 1) & 1)
                                                  : 0;
                    std::vector<std::vector<uint8_t>> xs, ys;
                    for (const std::string& v : values_of(px))
                        xs.push_back(dectest::packed(v, px));
                    for (const std::string& v : values_of(py))
                        ys.push_back(dectest::packed(v, py));
                    // Invalid data in either operand, the other one valid (the reads in one piece
                    // check both after both are read): a digit above 9 in the top nibble, a digit
                    // as the sign.
                    auto top_above_nine = [](int p) {
                        std::vector<uint8_t> bad = dectest::packed(std::string(size_t(p), '9'), p);
                        bad[0] = uint8_t(bad[0] | 0xA0);
                        return bad;
                    };
                    xs.push_back(top_above_nine(px));
                    xs.push_back(dectest::packed("5", px, 0x9));
                    ys.push_back(dectest::packed("5", py, 0x9));
                    ys.push_back(top_above_nine(py));
                    const int digits = opcode == kOpMultiply3 ? px + py : std::max(px, py) + 1;
                    std::vector<std::pair<int, int>> targets{{px, sx}};
                    if (three)
                        targets = {{31, 0}, {std::max(digits, 1), 0}, {std::max(digits - 1, 1), 0}, {1, 0},
                                   {9, 1},  {12, -2},               {0, 0},                         {48, 0}};
                    for (size_t i = 0; i < xs.size(); ++i)
                        for (size_t j = 0; j < ys.size(); ++j)
                            for (const auto& [q, sq] : targets) {
                                const int where = int(i + j + size_t(q)) % 3;
                                const bool indirect = (i + j) % 2 == 1;
                                const uint8_t mode = uint8_t((indirect ? 0x70 : 0) | ((i + j) % 3 == 0 ? kModeRound : 0));
                                const bool zero_divisor = opcode == kOpDivide3 && is_zero(ys[j]);
                                const bool valid = i + 2 < xs.size() && j + 2 < ys.size() && q >= 1 && q <= 31;
                                uint8_t* left = pages.field(where, int(xs[i].size()));
                                uint8_t* right = right_pages.field((where + int(j)) % 3, int(ys[j].size()));
                                auto lay = [&](uint8_t end) {
                                    std::memcpy(left, xs[i].data(), xs[i].size());
                                    std::memcpy(right, ys[j].data(), ys[j].size());
                                    std::memset(target, 0xEE, 25);
                                    std::vector<uint16_t> descs{desc(kKindPacked, q, sq), desc(kKindPacked, py, sy),
                                                                desc(kKindPacked, px, sx)};
                                    std::vector<void*> at{target, right, left};
                                    if (!three) {
                                        descs = {desc(kKindPacked, px, sx), desc(kKindPacked, py, sy)};
                                        at = {left, right};
                                    }
                                    dectest::Program p;
                                    if (indirect) {
                                        std::memcpy(cells, at.data(), at.size() * sizeof(void*));
                                        std::vector<void*> record;
                                        for (size_t k = 0; k < at.size(); ++k)
                                            record.push_back(cells + 4 * k);
                                        p.op(opcode, mode, descs, record);
                                    } else {
                                        p.op(opcode, mode, descs, at);
                                    }
                                    return p.end(end);
                                };
                                const dectest::Program reference = lay(kOpEndLoss);
                                const int32_t expected_value =
                                    run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                                const std::string expected = hex(target, 25) + hex(left, xs[i].size());
                                for (const uint8_t width : widths) {
                                    const dectest::Program program = lay(kOpEndLoss);
                                    const std::string untouched = hex(target, 25) + hex(left, xs[i].size());
                                    Light light{};
                                    light.vector_loads = width;
                                    const uint8_t* next = decimal_binary_step(program.bytes().data(), &light);
                                    const std::string what = hex(xs[i]) + " shift " + std::to_string(sx) + " op " +
                                                             std::to_string(opcode) + " " + hex(ys[j]) + " shift " +
                                                             std::to_string(sy) + " into (" + std::to_string(q) + "," +
                                                             std::to_string(sq) + ") mode " + std::to_string(mode) +
                                                             " at " + std::to_string(where) + " width " +
                                                             std::to_string(width);
                                    // Only invalid data, other targets and zero divisors leave.
                                    ASSERT_EQ(next != nullptr, valid && !zero_divisor) << what;
                                    if (!next) {
                                        ++left_alone;
                                        EXPECT_EQ(hex(target, 25) + hex(left, xs[i].size()), untouched) << what;
                                        if (::testing::Test::HasFailure())
                                            return;
                                        continue;
                                    }
                                    ++taken;
                                    EXPECT_EQ(next, program.bytes().data() + program.bytes().size() - 1) << what;
                                    EXPECT_EQ(hex(target, 25) + hex(left, xs[i].size()), expected) << what;
                                    EXPECT_EQ((light.status & 1) ? 2 : light.last_sign, expected_value) << what;
                                    if (::testing::Test::HasFailure())
                                        return;
                                }
                            }
                }
    EXPECT_GT(taken, 100000);
    EXPECT_GT(left_alone, 10000);
}

// Products split each column's sum at 10^8 by one division, which needs the column's high word
// below 10^8: factors of one to four limbs each, every pair, and of five (31 digits shifted by
// 7, read a word at a time), whose limbs are all 10^8 - 1 (the largest columns), 9999 by 10001
// (each limb product one below 10^8, so the columns sit just below a multiple of it) or 10^4 by
// 10^4 (each one exactly 10^8), both signs, into a target of 31 digits with shifts 0 and 3, so
// that products keep every digit, are cut, rounded or lose digits at the limit; each read width,
// and the program loop of C++, against the packed path.
TEST(DecimalPaths, ProductColumnsAtTheirLimitsMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    // An operand of m limbs (31 digits for four) whose every limb is the given one.
    auto factor = [](int m, const char* limb, bool negative) {
        std::string v;
        for (int k = 0; k < m; ++k)
            v += limb;
        if (m == 4)
            v.erase(0, 1);
        return (negative ? "-" : "") + v;
    };
    const std::pair<const char*, const char*> limbs[] = {
        {"99999999", "99999999"}, {"00009999", "00010001"}, {"00010000", "00010000"}};
    int taken = 0;
    for (int mx = 1; mx <= 5; ++mx)
        for (int my = 1; my <= 4; ++my)
            for (const auto& [lx, ly] : limbs)
                for (const int signs : {0, 1, 2, 3})
                    for (const int sq : {0, 3})
                        for (const int round : {0, 1}) {
                            const uint8_t mode = uint8_t(round ? int(kModeRound) : 0);
                            const int px = mx == 5 ? 31 : std::min(8 * mx, 31), py = std::min(8 * my, 31);
                            const int sx = mx == 5 ? 7 : 0;
                            const std::vector<uint8_t> x =
                                dectest::packed(factor(std::min(mx, 4), lx, signs & 1), px);
                            const std::vector<uint8_t> y = dectest::packed(factor(my, ly, signs & 2), py);
                            std::vector<uint8_t> target(16);
                            auto lay = [&]() {
                                std::fill(target.begin(), target.end(), uint8_t(0xEE));
                                dectest::Program p;
                                p.op(kOpMultiply3, mode,
                                     {desc(kKindPacked, 31, sq), desc(kKindPacked, py, 0), desc(kKindPacked, px, sx)},
                                     {target.data(), const_cast<uint8_t*>(y.data()),
                                      const_cast<uint8_t*>(x.data())});
                                return p.end(kOpEndLoss);
                            };
                            const dectest::Program reference = lay();
                            const int32_t expected_value =
                                run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                            const std::string expected = hex(target);
                            const std::string what = hex(x) + " shift " + std::to_string(sx) + " * " + hex(y) +
                                                     " into (31," + std::to_string(sq) + ") mode " +
                                                     std::to_string(mode);
                            {
                                const dectest::Program program = lay();
                                EXPECT_EQ(decimal_run(program.bytes().data(), nullptr, nullptr), expected_value)
                                    << what;
                                EXPECT_EQ(hex(target), expected) << what;
                            }
                            expect_each_width(widths, lay, target, expected, expected_value, what, taken);
                            if (::testing::Test::HasFailure())
                                return;
                        }
    EXPECT_GE(taken, 5 * 4 * 3 * 4 * 2 * 2);
}

// Compares, adds and subtracts on packed digits, which take their words from the registers the
// reads in one piece leave them in, against the packed path: fields of 1 to 31 digits (both in
// one register, or apart), the left one shifted or not, whose values agree in every digit but
// one, at each position in turn (the top word that differs decides the order and which one the
// other is subtracted from, unsigned: digits of 8 and 9, so every word's top bit set), each
// against the unchanged value, and values of different lengths, equal ones and zeros, in all four
// pairs of signs: a compare, an add into the left operand, and a subtract into a third field of
// 31 digits.
TEST(DecimalPaths, WordsThatDifferInOneDigitMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    auto eights_and_nines = [](int n) {
        std::string v;
        for (int d = 0; d < n; ++d)
            v += (d % 3 == 1) ? '8' : '9';
        return v;
    };
    int taken = 0;
    for (const uint8_t opcode : {kOpCompare, kOpAdd2, kOpSubtract3})
        for (const int px : {1, 7, 8, 13, 15, 16, 24, 27, 31})
            for (const int py : {1, 8, 13, 15, 24, 27, 31})
                for (const int sx : {0, 1}) {
                    const std::string x = eights_and_nines(px);
                    std::vector<std::string> ys{"0", eights_and_nines(py)};
                    if (py == px)
                        for (int d = 0; d < py; ++d) {
                            std::string y = x;
                            y[size_t(d)] = y[size_t(d)] == '9' ? '8' : '9';
                            ys.push_back(y);
                        }
                    for (const std::string& xv : {std::string("0"), x})
                        for (const std::string& yv : ys)
                            for (const int signs : {0, 1, 2, 3}) {
                                const std::vector<uint8_t> a = dectest::packed((signs & 1 ? "-" : "") + xv, px);
                                const std::vector<uint8_t> b = dectest::packed((signs & 2 ? "-" : "") + yv, py);
                                std::vector<uint8_t> fields(a.size() + 16);
                                auto lay = [&]() {
                                    std::copy(a.begin(), a.end(), fields.begin());
                                    std::fill(fields.begin() + long(a.size()), fields.end(), uint8_t(0xEE));
                                    uint8_t* left = fields.data();
                                    uint8_t* right = const_cast<uint8_t*>(b.data());
                                    const uint16_t dx = desc(kKindPacked, px, sx), dy = desc(kKindPacked, py, 0);
                                    dectest::Program p;
                                    if (opcode == kOpSubtract3)
                                        p.op(opcode, 0, {desc(kKindPacked, 31, 0), dy, dx},
                                             {left + a.size(), right, left});
                                    else
                                        p.op(opcode, 0, {dx, dy}, {left, right});
                                    return p.end(kOpEndLoss);
                                };
                                const dectest::Program reference = lay();
                                const int32_t expected_value =
                                    run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                                const std::string expected = hex(fields);
                                const std::string what = "opcode " + std::to_string(opcode) + ": " + hex(a) +
                                                         " shift " + std::to_string(sx) + ", " + hex(b);
                                {
                                    dectest::Program program = lay();
                                    EXPECT_EQ(KVAPDMNP(program.bytes().data()), expected_value) << what;
                                    EXPECT_EQ(hex(fields), expected) << what;
                                    program = lay();
                                    EXPECT_EQ(decimal_run(program.bytes().data(), nullptr, nullptr), expected_value)
                                        << what;
                                    EXPECT_EQ(hex(fields), expected) << what;
                                }
                                expect_each_width(widths, lay, fields, expected, expected_value, what, taken);
                                if (::testing::Test::HasFailure())
                                    return;
                            }
                }
    EXPECT_GE(taken, 3 * 9 * 7 * 2 * 2 * 2 * 4);
}

// The entry's own loop ends a program at its end code, where a program of one instruction ends
// at once: programs of no instruction, of one ending in 0x00 or 0x21 (digits lost or not), of
// one followed by the sign flags, of two, of one that the binary path leaves before or after
// one it takes, a compare, and a division whose record a remainder reads at once or after a
// step of the binary path, also one into its own divisor's field (the entry lays its run only
// when a program goes on, and the record before the quotient is stored), each run
// through KVAPDMNP and by the packed path alone on copies of the same fields: the value, every
// byte of the fields and the sign flags must agree.
TEST(DecimalPaths, EntryEndsProgramsAsThePackedPath) {
    RaiseRecorder recorder;
    struct Fields {
        uint8_t a[8], b[8], r[8], zoned[4];
        char flags[4];
    };
    // Each step a letter: a R := A + B, s R := A - B, m R := A * B into 3 digits, d A := A / B
    // rounded into a shift of 1, p A := A + R, c compare A, B, f the sign flags, z Z := Z + B with
    // Z zoned (the packed path's), r R := the remainder of the last division, q B := A / B rounded
    // into a shift of 1; then the end code.
    auto lay = [](dectest::Program& p, Fields& f, const char* steps, uint8_t end) {
        const uint16_t d7 = desc(kKindPacked, 7), d5 = desc(kKindPacked, 5), d3 = desc(kKindPacked, 3);
        const uint32_t flags = uint32_t(reinterpret_cast<uintptr_t>(f.flags));
        for (const char* k = steps; *k; ++k)
            switch (*k) {
            case 'a': p.op(kOpAdd3, 0, {d7, d5, d7}, {f.r, f.b, f.a}); break;
            case 's': p.op(kOpSubtract3, 0, {d7, d5, d7}, {f.r, f.b, f.a}); break;
            case 'm': p.op(kOpMultiply3, 0, {d3, d5, d7}, {f.r, f.b, f.a}); break;
            case 'd': p.op(kOpDivide2, kModeRound, {desc(kKindPacked, 7, 1), d5}, {f.a, f.b}); break;
            case 'p': p.op(kOpAdd2, 0, {d7, d3}, {f.a, f.r}); break;
            case 'c': p.op(kOpCompare, 0, {d7, d5}, {f.a, f.b}); break;
            case 'z': p.op(kOpAdd2, 0, {desc(kKindZoned, 4), d5}, {f.zoned, f.b}); break;
            case 'r': p.op(kOpRemainder, 0, {d7}, {f.r}); break;
            case 'q': p.op(kOpDivide3, kModeRound, {desc(kKindPacked, 5, 1), d5, d7}, {f.b, f.b, f.a}); break;
            case 'f':
                p.raw({kOpSignFlags, 1, 2, 3, uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16),
                       uint8_t(flags >> 24)});
                break;
            }
        p.end(end);
    };
    const std::pair<const char*, uint8_t> programs[] = {
        {"", 0x00}, {"", 0x21}, {"a", 0x00}, {"m", 0x21}, {"s", 0x21}, {"df", 0x00},
        {"mp", 0x21}, {"za", 0x00}, {"az", 0x21}, {"c", 0x00}, {"cm", 0x21}, {"dr", 0x00},
        {"dr", 0x21}, {"dar", 0x00}, {"dd", 0x21}, {"qr", 0x00},
    };
    const char* values[][2] = {{"1234567", "-98"}, {"-9999999", "-99999"}, {"0", "12"}, {"-0", "0"}, {"5000", "5000"}};
    for (const auto& [steps, end] : programs)
        for (const auto& v : values) {
            Fields ours{}, reference{};
            for (Fields* f : {&ours, &reference}) {
                const auto a = dectest::packed(v[0], 7), b = dectest::packed(v[1], 5);
                std::memcpy(f->a, a.data(), a.size());
                std::memcpy(f->b, b.data(), b.size());
                std::memset(f->r, 0xEE, sizeof f->r);
                std::memcpy(f->zoned, "012C", 4);
                std::memcpy(f->flags, "----", 4);
            }
            dectest::Program program, packed;
            lay(program, ours, steps, end);
            lay(packed, reference, steps, end);
            recorder.clear();
            const int32_t value = KVAPDMNP(program.bytes().data());
            const std::vector<Raised> raised = recorder.raised();
            recorder.clear();
            const int32_t expected = run_by_packed_path(packed.bytes().data(), nullptr, nullptr);
            const std::string what = std::string("steps '") + steps + "' end " + std::to_string(end) + ": A " +
                                     v[0] + " B " + v[1];
            EXPECT_EQ(value, expected) << what;
            EXPECT_TRUE(raised == recorder.raised()) << what;
            EXPECT_EQ(hex(ours.a, 8) + hex(ours.r, 8) + hex(ours.zoned, 4) + std::string(ours.flags + 1, 3),
                      hex(reference.a, 8) + hex(reference.r, 8) + hex(reference.zoned, 4) +
                          std::string(reference.flags + 1, 3))
                << what;
        }
}

// The entries' flags byte is the one record of the processor's answer: cleared as at load, it
// is asked afresh by the entry's first run (round 0) or by the program loop of C++ (round 1),
// and then holds bit 7 for SSSE3 and bits 0 and 1; the loop's runs take vector_loads from that
// bit, and an entry run finds the byte the other asker laid and gives the right sum.
TEST(DecimalPaths, EntryFlagsHoldTheProcessorsOneAnswer) {
    const uint8_t expected = uint8_t((has_ssse3() ? 0x80 : 0) | 3);
    uint8_t a[4], b[4], r[4];
    const auto x = dectest::packed("1234567", 7), y = dectest::packed("-98", 5);
    const auto sum = dectest::packed("1234469", 7);
    const uint16_t d7 = desc(kKindPacked, 7), d5 = desc(kKindPacked, 5);
    for (int round = 0; round < 2; ++round) {
        const std::string what = "round " + std::to_string(round);
        __atomic_store_n(&decimal_entry_flags, uint8_t(0), __ATOMIC_RELAXED);
        if (round == 1) {
            EXPECT_EQ(vector_loads(), expected >> 7) << what;
            EXPECT_EQ(__atomic_load_n(&decimal_entry_flags, __ATOMIC_RELAXED), expected) << what;
        }
        std::memcpy(a, x.data(), x.size());
        std::memcpy(b, y.data(), y.size());
        std::memset(r, 0xEE, sizeof r);
        dectest::Program program;
        program.op(kOpAdd3, 0, {d7, d5, d7}, {r, b, a});
        program.end(0);
        EXPECT_EQ(KVAPDMNP(program.bytes().data()), 1) << what;
        EXPECT_EQ(hex(r, 4), hex(sum.data(), 4)) << what;
        EXPECT_EQ(__atomic_load_n(&decimal_entry_flags, __ATOMIC_RELAXED), expected) << what;
        EXPECT_EQ(vector_loads(), expected >> 7) << what;
    }
}

// A division finds its divisor's top limb from the divisor's own limbs down, which lie below the
// dividend's where the dividend is longer and above them where it is shorter: divisors of one to
// 25 digits in fields of one to four limbs (so with zero limbs on top of the value within the
// field), dividends of one to 31 digits in fields of one to four limbs, shifted by 0 or 3, into
// targets of shift 0 and 1 (divided by the divisor times 10 at once), rounded or not, the fields
// beside an inaccessible page; each read width (in one register or apart) against the packed path.
TEST(DecimalPaths, DivisorsShorterThanTheirFieldsMatchThePackedPath) {
    GuardedPages pages, right_pages;
    ASSERT_TRUE(pages.ok() && right_pages.ok());
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    auto digits_of = [](int n, int seed) {
        std::string v(1, char('1' + seed % 9));
        for (int d = 1; d < n; ++d)
            v += char('0' + (d * 7 + seed) % 10);
        return v;
    };
    uint8_t* target = pages.target();
    int taken = 0;
    for (const int py : {5, 7, 13, 15, 23, 31})
        for (const int ny : {1, 8, 9, 16, 17, 24, 25})
            for (const int px : {5, 9, 15, 17, 23, 31})
                for (const int nx : {1, 9, 17, 25, 31})
                    for (const int sx : {0, 3})
                        for (const int sq : {0, 1}) {
                            if (ny > py || nx > px)
                                continue;
                            const bool negative = (ny + nx + sx) % 2 == 1;
                            const std::vector<uint8_t> x = dectest::packed((negative ? "-" : "") + digits_of(nx, px), px);
                            const std::vector<uint8_t> y = dectest::packed(digits_of(ny, py + sq), py);
                            const int where = (nx + ny + sq) % 3;
                            uint8_t* left = pages.field(where, int(x.size()));
                            uint8_t* right = right_pages.field((where + 1) % 3, int(y.size()));
                            const uint8_t mode = (nx + sq) % 2 ? kModeRound : 0;
                            auto lay = [&] {
                                std::memcpy(left, x.data(), x.size());
                                std::memcpy(right, y.data(), y.size());
                                std::memset(target, 0xEE, 16);
                                dectest::Program p;
                                p.op(kOpDivide3, mode,
                                     {desc(kKindPacked, 31, sq), desc(kKindPacked, py), desc(kKindPacked, px, sx)},
                                     {target, right, left});
                                return p.end(kOpEndLoss);
                            };
                            const dectest::Program reference = lay();
                            const int32_t expected_value = run_by_packed_path(reference.bytes().data(), nullptr, nullptr);
                            const std::string expected = hex(target, 16);
                            const std::string what = hex(x) + " shift " + std::to_string(sx) + " / " + hex(y) +
                                                     " into (31," + std::to_string(sq) + ") mode " +
                                                     std::to_string(mode);
                            for (const uint8_t width : widths) {
                                const WidthStep step = step_at_width(lay(), width);
                                ASSERT_NE(step.next, nullptr) << what << " width " << int(width);
                                ++taken;
                                EXPECT_EQ(hex(target, 16), expected) << what << " width " << int(width);
                                EXPECT_EQ(step.value, expected_value) << what << " width " << int(width);
                            }
                            if (::testing::Test::HasFailure())
                                return;
                        }
    EXPECT_GT(taken, 1000);
}

// An operand's address is frame-relative by its descriptor's bit 15 and reached through a
// pointer by its mode bit, each operand on its own; the binary path reads operand 1's from the
// instruction's first word and, in the reads of two short fields in one register, operand 2's
// from the word of both descriptors. Every form of every operand (plain or frame-relative, with
// or without a pointer: 64 for three operands, 16 for two), in each shape of those reads: both
// fields in one register with and without a shift, the reads apart, on packed digits and on
// limbs, rounded divisions (the rounding bit lies in the same word) and a division whose
// remainder the next instruction takes, both signs; each read width and the program loop of C++
// against the packed path.
TEST(DecimalPaths, OperandAddressesOfEveryFormMatchThePackedPath) {
    const std::vector<uint8_t> widths = read_widths();
    RaiseRecorder recorder;
    struct Shape {
        uint8_t opcode, mode;
        int p[3], s[3];   // operand 1 (the target), 2 (the right one) and 3 (the left one)
        bool remainder;   // a remainder of the division into a field of 13 digits after it
    };
    const Shape shapes[] = {
        {kOpAdd3, 0, {9, 5, 7}, {0, 0, 0}, false},                 // one register, packed digits
        {kOpSubtract3, kModeRound, {9, 5, 7}, {1, 0, 0}, false},   // one register, limbs
        {kOpMultiply3, 0, {15, 5, 7}, {0, 0, 2}, false},           // one register, a shift
        {kOpDivide3, kModeRound, {9, 5, 9}, {1, 0, 3}, false},
        {kOpDivide3, kModeRound, {13, 13, 19}, {1, 0, 5}, false},  // apart
        {kOpDivide3, 0, {13, 13, 19}, {0, 0, 0}, true},
        {kOpMultiply3, 0, {28, 13, 15}, {0, 0, 0}, false},
        {kOpSubtract3, 0, {28, 27, 27}, {0, 0, 0}, false},
        {kOpAdd2, 0, {17, 3, 0}, {0, 2, 0}, false},                // two operands: 1 and 2
        {kOpAdd2, 0, {7, 5, 0}, {0, 0, 0}, false},
        {kOpDivide2, kModeRound, {7, 5, 0}, {1, 0, 0}, true},
        {kOpCompare, 0, {13, 13, 0}, {0, 0, 0}, false},
        {kOpCompare, 0, {27, 27, 0}, {0, 0, 0}, false},
    };
    auto digits_of = [](int n, int seed) {
        std::string v(1, char('1' + seed % 9));
        for (int d = 1; d < n; ++d)
            v += char('0' + (d * 7 + seed) % 10);
        return v;
    };
    alignas(16) static uint8_t memory[kMemoryBytes], image[kMemoryBytes], reference[kMemoryBytes];
    uint8_t* const frame = memory + kFrameOffset;
    int runs = 0;
    for (const Shape& shape : shapes) {
        const int count = shape.opcode >= kOpAdd3 ? 3 : 2;
        for (int frames = 0; frames < 1 << count; ++frames)
            for (int pointers = 0; pointers < 1 << count; ++pointers)
                for (int negative = 0; negative < 2; ++negative) {
                    // The fields from offset 16, the pointer cells after them; the remainder's
                    // field plain.
                    std::memset(image, 0xEE, sizeof image);
                    std::vector<uint8_t> code{shape.opcode, uint8_t(shape.mode)};
                    std::vector<uint32_t> records;
                    int used = 16;
                    for (int k = 0; k < count; ++k) {
                        const int p = shape.p[k], bytes = p / 2 + 1;
                        const bool in_frame = (frames >> k) & 1, pointer = (pointers >> k) & 1;
                        const std::string sign = (negative + k) % 2 ? "-" : "";
                        const auto value = dectest::packed(sign + digits_of(k == 0 ? p / 2 + 1 : p - k, k + frames), p);
                        const int field = used;
                        std::memcpy(image + field, value.data(), value.size());
                        used += (bytes + 3) & ~3;
                        int at = field;
                        if (pointer) {
                            at = used;
                            used += 4;
                            const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(memory + field));
                            std::memcpy(image + at, &address, 4);
                            code[1] = uint8_t(code[1] | 0x10 << k);
                        }
                        const uint16_t d = uint16_t(desc(kKindPacked, p, shape.s[k]) | (in_frame ? kDescFrameRelative : 0));
                        code.push_back(uint8_t(d));
                        code.push_back(uint8_t(d >> 8));
                        records.push_back(in_frame ? uint32_t(at - kFrameOffset)
                                                   : uint32_t(reinterpret_cast<uintptr_t>(memory + at)));
                    }
                    ASSERT_LE(used, kFrameOffset);
                    if (count == 2)
                        code.insert(code.end(), {0, 0});
                    for (const uint32_t r : records)
                        for (int b = 0; b < 4; ++b)
                            code.push_back(uint8_t(r >> (8 * b)));
                    std::vector<uint8_t> program = code;
                    if (shape.remainder) {
                        const uint32_t r = uint32_t(reinterpret_cast<uintptr_t>(memory + kFrameOffset + 16));
                        const uint16_t d = desc(kKindPacked, 13);
                        program.insert(program.end(), {kOpRemainder, 0, uint8_t(d), uint8_t(d >> 8), uint8_t(r),
                                                       uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)});
                    }
                    program.push_back(kOpEndLoss);
                    code.push_back(kOpEndLoss);
                    const std::string what = "op " + std::to_string(shape.opcode) + " p " +
                                             std::to_string(shape.p[0]) + "," + std::to_string(shape.p[1]) + "," +
                                             std::to_string(shape.p[2]) + " frames " + std::to_string(frames) +
                                             " pointers " + std::to_string(pointers) + " negative " +
                                             std::to_string(negative);
                    // The program by the packed path, then by the program loop of C++.
                    std::memcpy(memory, image, kMemoryBytes);
                    recorder.clear();
                    const uint8_t* expected_next = nullptr;
                    const int32_t expected = run_by_packed_path(program.data(), frame, &expected_next);
                    const std::vector<Raised> raised = recorder.raised();
                    std::memcpy(reference, memory, kMemoryBytes);
                    std::memcpy(memory, image, kMemoryBytes);
                    recorder.clear();
                    const uint8_t* next = nullptr;
                    EXPECT_EQ(decimal_run(program.data(), frame, &next), expected) << what;
                    EXPECT_EQ(next, expected_next) << what;
                    EXPECT_TRUE(raised == recorder.raised()) << what;
                    EXPECT_EQ(hex(memory, kMemoryBytes), hex(reference, kMemoryBytes)) << what;
                    // The first instruction alone by the binary path, each width.
                    std::memcpy(memory, image, kMemoryBytes);
                    const int32_t first = run_by_packed_path(code.data(), frame, nullptr);
                    std::memcpy(reference, memory, kMemoryBytes);
                    for (const uint8_t width : widths) {
                        std::memcpy(memory, image, kMemoryBytes);
                        Light light{};
                        light.frame = frame;
                        light.vector_loads = width;
                        ASSERT_EQ(decimal_binary_step(code.data(), &light), code.data() + code.size() - 1)
                            << what << " width " << int(width);
                        EXPECT_EQ((light.status & 1) ? 2 : light.last_sign, first) << what << " width " << int(width);
                        EXPECT_EQ(hex(memory, kMemoryBytes), hex(reference, kMemoryBytes))
                            << what << " width " << int(width);
                        ++runs;
                    }
                    if (::testing::Test::HasFailure())
                        return;
                }
    }
    EXPECT_GE(runs, 2 * (8 * 64 + 5 * 16));
}
