// The evaluator's operations in the kit-laid program: a table of fixed cases printed with their
// results and diagnostics (ops.out), and random arithmetic and comparisons held to the Python
// oracle (ops_oracle.py: decimal and struct).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "command_tables.h"
#include "diagnostics.h"
#include "eval_cases.h"
#include "eval_guard.h"
#include "eval_ops.h"
#include "eval_ordinals.h"
#include "eval_stack.h"
#include "work_pools.h"
#include "plrtlib/services.h"

namespace {

// Each byte gives its high nibble first, so the packed decimal bytes 00 12 3C come out as
// "00123C", the order in which they lie in storage.
std::string hex(const uint8_t* p, uint32_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// A reference to storage of the test's own, as reference resolution would push it.
EvalEntry* push_ref(const uint8_t* type, uint32_t type_bytes, void* data, const StringDescriptor* sd = nullptr,
                    uint8_t storage_class = 1) {
    // The type and the string descriptor are copied into the entry and its pointers aimed at those
    // copies, so a caller may pass locals for both. The data is not copied: the entry keeps the
    // caller's address. A reference that run_case is to show must therefore name static or global
    // storage, because show reads it after the case body has returned.
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalScalarRef;
    e->storage_class = storage_class;
    std::memcpy(e->inline_type, type, type_bytes);
    e->type = e->inline_type;
    e->data = static_cast<uint8_t*>(data);
    if (sd) {
        e->inline_string = *sd;
        e->string_descriptor = &e->inline_string;
    }
    return e;
}
// The address taken here is that of the parameter, which is enough because push_ref copies the
// four descriptor bytes into the entry before this returns.
EvalEntry* push_arith_ref(ArithDescriptor d, void* data) { return push_ref(reinterpret_cast<uint8_t*>(&d), 4, data); }

// Builds a packed decimal from digits without a decimal point; q alone places it, so "15" with p 2
// and q 1 is 1.5. The string must have no more than p digits, since the bytes are filled from the
// right with no check for running past the left end.
void push_fd(const char* digits, int p, int q) {
    uint8_t v[17] = {};
    const int n = p / 2 + 1;
    const bool neg = digits[0] == '-';
    // Nibble 0 is the sign, so digits start at nibble 1, the high half of the last byte. "-123"
    // with p = 5 takes 3 bytes: 3 goes to the last byte's high half, 2 and 1 to the middle byte,
    // and the sign D completes 00 12 3D.
    int nibble = 1;
    for (int i = int(std::strlen(digits)) - 1; i >= (neg ? 1 : 0); --i, ++nibble)
        v[n - 1 - nibble / 2] |= uint8_t((nibble & 1) ? (digits[i] - '0') << 4 : (digits[i] - '0'));
    v[n - 1] |= neg ? 0x0D : 0x0C;
    // The scale byte is biased by 128, so a scale of 1 is stored as 129.
    EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal, uint8_t(p), uint8_t(q + 128)}, v, uint32_t(n));
}
void push_fb(int32_t v, int p) {
    // Precisions above 15 are flagged as long. Four bytes are handed over at every precision; x86
    // stores the low byte first, so a narrower value such as FIXED BINARY(7) starts at the same
    // address.
    const ArithDescriptor d{kTypeFixedBinary, uint8_t(p > 15 ? kArithLong : 0), uint8_t(p), 128};
    EXP_PUSH_NUM(d, &v, 4);
}
void push_double(double v) { EXP_PUSH_NUM({kTypeFloat, kArithLong, 53, 128}, &v, 8); }
void push_char(const char* s) { EXP_PUSH_STR(kTypeCharacter, s, uint32_t(std::strlen(s))); }
// A bit string from its digits.
void push_bits(const char* digits) {
    // The first digit goes to the high bit of the first byte, so "1010" becomes A0. The length
    // passed on counts bits, not bytes, and the buffer holds at most 64 of them.
    uint8_t b[8] = {};
    const uint32_t n = uint32_t(std::strlen(digits));
    for (uint32_t i = 0; i < n; ++i)
        if (digits[i] == '1')
            b[i / 8] |= uint8_t(0x80 >> (i % 8));
    EXP_PUSH_STR(kTypeBit, b, n);
}
void push_pointer(uint32_t v) { EXP_PUSH_CTL(kTypePointer, &v, 4); }

// The top entry as text: its attributes and its value.
std::string show(const EvalEntry* e) {
    // For the random cases this text is compared with the oracle's line character by character, so
    // a change of format here needs the same change in the oracle's output.
    char head[48];
    const uint8_t t = e->type[0];
    if (t == kTypeCharacter)
        return "CHARACTER(" + std::to_string(e->string_descriptor->length) + ") '" +
               std::string(reinterpret_cast<const char*>(e->data), e->string_descriptor->length > 40 ? 40 : e->string_descriptor->length) +
               (e->string_descriptor->length > 40 ? "...'" : "'");
    if (t == kTypeBit) {
        std::string s = "BIT(" + std::to_string(e->string_descriptor->length) + ") '";
        // Bits are read from the high bit of the first byte; the descriptor's bit offset is not
        // consulted. A string that starts inside a byte has to be checked another way, as the
        // BIT(3) case does by printing the byte.
        for (uint32_t i = 0; i < e->string_descriptor->length && i < 64; ++i)
            s += (e->data[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
        return s + "'B";
    }
    // A GRAPHIC length counts characters of two bytes each, hence the doubled byte count: 3
    // characters print as 12 hex digits.
    if (t == kTypeGraphic)
        return "GRAPHIC(" + std::to_string(e->string_descriptor->length) + ") " +
               hex(e->data, 2 * (e->string_descriptor->length > 20 ? 20 : e->string_descriptor->length));
    if (t == kTypeOrdinal)
        return "ORDINAL " + std::to_string(KVAQAEBO(e->data, reinterpret_cast<const OrdinalType*>(e->type)));
    if (t == kTypePointer || t == kTypeOffset) {
        uint32_t w;
        // The word is shown as x86 loads it, with no conversion for an OFFSET in host format.
        std::memcpy(&w, e->data, 4);
        std::snprintf(head, sizeof head, "%s %08X", t == kTypePointer ? "POINTER" : "OFFSET", w);
        return head;
    }
    // Whatever was not picked out above is taken to be arithmetic, so an entry of another type
    // must not be on top when a case ends. Values print as raw storage bytes, which exposes
    // differences in sign nibble or width that a formatted number would hide.
    const ArithDescriptor* d = reinterpret_cast<const ArithDescriptor*>(e->type);
    std::snprintf(head, sizeof head, "type %d flags %02X (%d,%d) ", d->type, d->flags, d->precision,
                  d->type == kTypeFloat ? 0 : d->scale());
    return head + hex(e->data, REAL_LEN(*d));
}

struct Step {
    void (*run)(void*);
    void* argument;
};

// Runs a case under the guard and prints what it left on the stack, or its diagnostics.
void run_case(const char* title, void (*body)(void*), void* argument = nullptr) {
    std::printf("%s\n", title);
    // The title is flushed before the body runs, so it is already out if the case brings the
    // process down.
    std::fflush(stdout);
    // The top entry is read only after a completed run; otherwise the lines printed by the
    // diagnostic sink are the result. A body must therefore finish with something on the stack,
    // which is why many assignment cases push their target again afterwards.
    if (eval_run_guarded(body, argument) == kEvalCompleted)
        std::printf("  => %s\n", show(EXP_OBTAIN(0)).c_str());
    std::fflush(stdout);
}

// The lambda captures nothing, so that it converts to a plain function pointer. A case body can
// thus use globals and statics but not the automatic locals of eval_operations. The variadic part
// lets declarations with commas pass through as one body.
#define CASE(title, ...) run_case(title, [](void*) { eval_reset(); __VA_ARGS__; })

// These targets outlive the cases, and some cases build on what an earlier one stored: V still
// holds 123 when the assignment that is too large for it runs. Moving a case can change the output
// of those after it.
uint8_t g_fd5[3];
char g_char5[5];
uint8_t g_bits[2];
// Filled by the first label comparison. Later label, AREA and OFFSET cases use it again, some
// merely as an address to refer to.
uint32_t g_label[3];
uint32_t g_pointer;

// ---- The random cases and the oracle ----

struct Random {
    // The fixed seed lets a mismatch be reproduced by running the same build again. Adding or
    // removing a draw shifts every case after it.
    std::mt19937 rng{108};
    // About one value in three is negative, and 1 to p digits are drawn, so leading zeros and
    // negative zeros such as "-00" occur too.
    std::string digits(int p) {
        std::string v = rng() % 3 == 0 ? "-" : "";
        const int n = int(rng() % p) + 1;
        for (int k = 0; k < n; ++k)
            v += char('0' + rng() % 10);
        return v;
    }
};

// random_cases picks from these two tables with the remainders 6 and 4, which must follow their
// sizes.
const uint16_t kRelations[] = {LEX_EQUALS, LEX_GT, LEX_GE, LEX_LT, LEX_LE, LEX_NE};
const uint16_t kArith[] = {LEX_PLUS, LEX_MINUS, LEX_STAR, LEX_SLASH};

struct Line {
    std::string input;
    std::string (*compute)(const Line&);
    // operands
    int kind;  // 0 FD op FD, 1 FB op FB, 2 FLOAT op FLOAT, 3 CHARACTER + FD, 4 FD relation FD
    uint16_t op;
    std::string x, y;
    // Precision and scale of each operand, for the kinds whose numbers are held as digit strings;
    // for FIXED BINARY only the precisions are used.
    int px, qx, py, qy;
    int32_t bx, by;
    double fx, fy;
};

struct Operands {
    const Line* line;
};

void evaluate_line(void* argument) {
    const Line& l = *static_cast<const Line*>(argument);
    // The left operand is pushed first and the right one lands on top. Subtraction, division and
    // the ordered relations depend on that order.
    eval_reset();
    switch (l.kind) {
    case 0: case 4: push_fd(l.x.c_str(), l.px, l.qx); push_fd(l.y.c_str(), l.py, l.qy); break;
    case 1: push_fb(l.bx, l.px); push_fb(l.by, l.py); break;
    case 2: push_double(l.fx); push_double(l.fy); break;
    case 3: push_char(l.x.c_str()); push_fd(l.y.c_str(), l.py, l.qy); break;
    }
    EXP_INFIX_OP(l.op);
}

// Writes all the cases to one file, has the oracle answer them in a single Python run, then
// evaluates each case here and compares the texts. Returns the number of mismatches, or -1 if the
// folder cannot be made, the oracle fails or its output has too few lines.
int oracle_agreement(std::vector<Line>& lines) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/eval_ops.XXXXXX";
    if (!mkdtemp(folder))
        return -1;
    const std::string in = std::string(folder) + "/cases.txt", out = std::string(folder) + "/expected.txt";
    FILE* f = std::fopen(in.c_str(), "w");
    for (const auto& l : lines) {
        switch (l.kind) {
        case 0: case 4: std::fprintf(f, "D %d %s %d %d %s %d %d\n", l.op, l.x.c_str(), l.px, l.qx, l.y.c_str(), l.py, l.qy); break;
        case 1: std::fprintf(f, "B %d %d %d %d %d\n", l.op, l.bx, l.px, l.by, l.py); break;
        // The %a format writes a double exactly in hexadecimal, so the oracle starts from the same
        // bits as the evaluator.
        case 2: std::fprintf(f, "F %d %a %a\n", l.op, l.fx, l.fy); break;
        case 3: std::fprintf(f, "C %d %s %s %d %d\n", l.op, l.x.c_str(), l.y.c_str(), l.py, l.qy); break;
        }
    }
    std::fclose(f);
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + OPS_ORACLE + " " + in + " > " + out;
    if (std::system(cmd.c_str()) != 0)
        return -1;
    f = std::fopen(out.c_str(), "r");
    int bad = 0;
    char expected[256];
    // The answers are matched by position alone: the oracle must write exactly one line for each
    // case, in the order of the input.
    for (const auto& l : lines) {
        if (!std::fgets(expected, sizeof expected, f))
            return -1;
        expected[std::strcspn(expected, "\n")] = 0;
        // Conditions are expected among random operands, so their diagnostics are silenced for the
        // evaluation. The printing sink is put back after each case, and the fixed cases rely on
        // it.
        dbg_set_diagnostic_sink({[](int32_t, const char* const*, uint32_t) { return int32_t(0); }, drop_listing});
        const EvalOutcome o = eval_run_guarded(evaluate_line, const_cast<Line*>(&l));
        dbg_set_diagnostic_sink({print_diagnostic, drop_listing});
        // An evaluation that does not complete counts as the word "condition", whichever condition
        // it was, and the oracle has to answer with that same word.
        const std::string got = o == kEvalCompleted ? show(EXP_OBTAIN(0)) : "condition";
        // The count goes up for every mismatch, but only the first ten are printed.
        if (got != expected && ++bad <= 10)
            std::printf("  mismatch: %s (%d %d: %s %s %d %d): %s against %s\n", l.input.c_str(), l.kind, l.op, l.x.c_str(),
                        l.y.c_str(), int(l.bx), int(l.by), got.c_str(), expected);
    }
    std::fclose(f);
    // Both files go first because rmdir removes only an empty directory.
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    return bad;
}

void random_cases() {
    Random r;
    std::vector<Line> lines;
    for (int i = 0; i < 2000; ++i) {
        // The braces zero the operands that a kind does not use, so a mismatch line prints 0 for
        // them.
        Line l{};
        l.kind = int(r.rng() % 5);
        l.op = l.kind == 4 ? kRelations[r.rng() % 6] : kArith[r.rng() % 4];
        switch (l.kind) {
        case 0: case 4:
            l.px = int(r.rng() % 15) + 1;
            l.py = int(r.rng() % 15) + 1;
            // The scale runs from 0 to the precision itself, so values with all their digits after
            // the point are included.
            l.qx = int(r.rng() % (l.px + 1));
            l.qy = int(r.rng() % (l.py + 1));
            l.x = r.digits(l.px);
            l.y = r.digits(l.py);
            // A divisor made up of nothing but minus signs and zeros, such as "-00", is replaced
            // so that the case tests a quotient instead of ZERODIVIDE.
            if (l.op == LEX_SLASH && l.y.find_first_not_of("-0") == std::string::npos)
                l.y = "3";
            break;
        case 1:
            l.px = int(r.rng() % 31) + 1;
            l.py = int(r.rng() % 31) + 1;
            // The magnitude stays below 2 to the power px: precision 3 gives -7 to 7. At precision
            // 31 the modulus is 2147483648, which needs the 64-bit constant, while the result
            // still fits 32 bits with either sign.
            l.bx = int32_t(int64_t(r.rng() % (uint64_t(1) << l.px)) * (r.rng() % 2 ? -1 : 1));
            l.by = int32_t(int64_t(r.rng() % (uint64_t(1) << l.py)) * (r.rng() % 2 ? -1 : 1));
            if (l.op == LEX_SLASH && l.by == 0)
                l.by = 1;
            break;
        case 2:
            // Operands are small multiples of 1/8 and 1/16, and divisors are powers of two from 1
            // to 32 with either sign. Sums, products and quotients are then exact in a double, so
            // rounding cannot cause a mismatch.
            l.fx = double(int(r.rng() % 2001) - 1000) / 8;
            l.fy = l.op == LEX_SLASH ? double(1 << (r.rng() % 6)) * (r.rng() % 2 ? -1 : 1)
                                     : double(int(r.rng() % 2001) - 1000) / 16;
            break;
        case 3:
            // The character operand is an unsigned integer from 0 to 99999, so it always converts
            // to a number.
            l.x = std::to_string(r.rng() % 100000);
            l.py = int(r.rng() % 9) + 1;
            l.qy = 0;
            l.y = r.digits(l.py);
            if (l.op == LEX_SLASH && l.y.find_first_not_of("-0") == std::string::npos)
                l.y = "7";
            break;
        }
        l.input = "case " + std::to_string(i);
        lines.push_back(l);
    }
    const int bad = oracle_agreement(lines);
    // A count of -1 here means that the comparison could not be carried out, not that one case
    // differed.
    std::printf("random operations and comparisons: %zu cases, %d against the oracle\n", lines.size(), bad);
}

}  // namespace

void eval_operations() {
    KVAQSTOI();   // the session's work pools, where long values are kept
    CASE("1 + 2", push_fd("1", 1, 0); push_fd("2", 1, 0); EXP_INFIX_OP(LEX_PLUS));
    CASE("1.5 * -2 (FIXED DECIMAL by FIXED BINARY)", push_fd("15", 2, 1); push_fb(-2, 15); EXP_INFIX_OP(LEX_STAR));
    CASE("'12' + 3", push_char("12"); push_fb(3, 15); EXP_INFIX_OP(LEX_PLUS));
    CASE("7 / 2 (FIXED BINARY)", push_fb(7, 15); push_fb(2, 15); EXP_INFIX_OP(LEX_SLASH));
    // The magnitude 128 does not fit a signed byte, so this negation cannot be done within the
    // operand's own width.
    CASE("-(-128) of FIXED BINARY(7)", push_fb(-128, 7); EXP_PREFIX_OP(LEX_MINUS));
    CASE("-1.25", push_fd("125", 3, 2); EXP_PREFIX_OP(LEX_MINUS));
    CASE("+'-42'", push_char("-42"); EXP_PREFIX_OP(LEX_PLUS));
    CASE("'A' || 'B'", push_char("A"); push_char("B"); EXP_INFIX_OP(LEX_DBL_VRULE));
    // PL/I extends the shorter bit string with zeros on the right, so this is 100 | 001 = 101.
    CASE("'1'B | '001'B", push_bits("1"); push_bits("001"); EXP_INFIX_OP(LEX_VRULE));
    CASE("'1100'B & '1010'B", push_bits("1100"); push_bits("1010"); EXP_INFIX_OP(LEX_AND));
    // The same token is exclusive-or as an infix operator and "not" as a prefix one. Here 1100
    // with 1010 gives 0110.
    CASE("'1100'B exclusive-or '1010'B", push_bits("1100"); push_bits("1010"); EXP_INFIX_OP(LEX_NOT));
    CASE("not '1010'B", push_bits("1010"); EXP_PREFIX_OP(LEX_NOT));
    CASE("'1'B || '01'B", push_bits("1"); push_bits("01"); EXP_INFIX_OP(LEX_DBL_VRULE));
    // PL/I pads the shorter string with blanks for a comparison, so a blank meets the C here, and
    // in the next case the trailing blanks make no difference.
    CASE("'AB' < 'ABC'", push_char("AB"); push_char("ABC"); EXP_INFIX_OP(LEX_LT));
    CASE("'AB' = 'AB  '", push_char("AB"); push_char("AB  "); EXP_INFIX_OP(LEX_EQUALS));
    CASE("1.50 = 1.5", push_fd("150", 3, 2); push_fd("15", 2, 1); EXP_INFIX_OP(LEX_EQUALS));
    CASE("3 > 1.5 (FIXED BINARY with FIXED DECIMAL)", push_fb(3, 15); push_fd("15", 2, 1); EXP_INFIX_OP(LEX_GT));
    // A complex FIXED DECIMAL is two packed numbers in a row, real part first: 1C 2C is 1+2I. PL/I
    // defines equality for complex values but no order, which is why "<" and "=" are tried
    // separately.
    CASE("complex 1+2I < 1", uint8_t c[2] = {0x1C, 0x2C};
         EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal | kArithComplex, 1, 128}, c, 2); push_fd("1", 1, 0);
         EXP_INFIX_OP(LEX_LT));
    CASE("complex 1+2I = 1", uint8_t c[2] = {0x1C, 0x2C};
         EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal | kArithComplex, 1, 128}, c, 2); push_fd("1", 1, 0);
         EXP_INFIX_OP(LEX_EQUALS));
    // The same value in another precision and scale: 01 0C 02 0C at scale 1 is 1.0+2.0I. The
    // stored bytes differ, so the comparison has to go by value.
    CASE("complex 1+2I = 1+2I (FIXED DECIMAL(1) with FIXED DECIMAL(3,1))", uint8_t c[2] = {0x1C, 0x2C};
         uint8_t d[4] = {0x01, 0x0C, 0x02, 0x0C};
         EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal | kArithComplex, 1, 128}, c, 2);
         EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 129}, d, 4); EXP_INFIX_OP(LEX_EQUALS));
    CASE("complex 1+2I + 1.5", uint8_t c[2] = {0x1C, 0x2C};
         EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal | kArithComplex, 1, 128}, c, 2); push_fd("15", 2, 1);
         EXP_INFIX_OP(LEX_PLUS));
    // W starts with nines in both parts, so a part that the assignment leaves unwritten keeps
    // them. It is static because the reference pushed last is shown after the body has ended.
    CASE("W = 7 (W complex FIXED DECIMAL(3,1))", static uint8_t w[4] = {0x99, 0x9C, 0x99, 0x9C};
         push_arith_ref({kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 129}, w); push_fb(7, 15);
         PERFORM_ASSIGNMENT(); push_arith_ref({kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 129}, w));
    CASE("P + 4", push_pointer(0x1000); push_fb(4, 15); EXP_INFIX_OP(LEX_PLUS));
    CASE("4 + P", push_fb(4, 15); push_pointer(0x1000); EXP_INFIX_OP(LEX_PLUS));
    CASE("P - Q", push_pointer(0x1010); push_pointer(0x1000); EXP_INFIX_OP(LEX_MINUS));
    CASE("P + Q", push_pointer(0x1010); push_pointer(0x1000); EXP_INFIX_OP(LEX_PLUS));
    CASE("P * 2", push_pointer(0x1010); push_fb(2, 15); EXP_INFIX_OP(LEX_STAR));
    CASE("P = 1", push_pointer(0x1010); push_fb(1, 15); EXP_INFIX_OP(LEX_EQUALS));
    // The high bit is set in P, so the answer depends on addresses being compared as unsigned; as
    // signed numbers P would be the smaller.
    CASE("P > Q", push_pointer(0x80000000u); push_pointer(0x10); EXP_INFIX_OP(LEX_GT));
    CASE("'A' || P", push_char("A"); push_pointer(0); EXP_INFIX_OP(LEX_DBL_VRULE));
    CASE("P | '1'B", push_pointer(0); push_bits("1"); EXP_INFIX_OP(LEX_VRULE));
    CASE("-P", push_pointer(0); EXP_PREFIX_OP(LEX_MINUS));
    // On x86 this constant lies in storage as 00 00 00 10, which is 16 in the big-endian host
    // format. Adding 8 should therefore start from 16, not from the word as loaded.
    CASE("O + 8 (O an OFFSET in host format holding 16)", const uint32_t o = 0x10000000;
         const uint8_t ot[2] = {kTypeOffset, kArithHost}; push_ref(ot, 2, const_cast<uint32_t*>(&o)); push_fb(8, 15);
         EXP_INFIX_OP(LEX_PLUS));
    CASE("O - O2 (OFFSETs, one in host format)", const uint32_t o = 0x10000000, o2 = 4;
         const uint8_t ot[2] = {kTypeOffset, kArithHost}; push_ref(ot, 2, const_cast<uint32_t*>(&o));
         const uint8_t nt[2] = {kTypeOffset, 0}; push_ref(nt, 2, const_cast<uint32_t*>(&o2)); EXP_INFIX_OP(LEX_MINUS));
    CASE("O > O2", const uint32_t o = 0x10000000, o2 = 4; const uint8_t ot[2] = {kTypeOffset, kArithHost};
         push_ref(ot, 2, const_cast<uint32_t*>(&o)); const uint8_t nt[2] = {kTypeOffset, 0};
         push_ref(nt, 2, const_cast<uint32_t*>(&o2)); EXP_INFIX_OP(LEX_GT));
    CASE("G || 'AB' (G GRAPHIC(1); 'AB' is no GRAPHIC text)", const uint8_t g[2] = {0x42, 0xC1}; EXP_PUSH_STR(kTypeGraphic, g, 1); push_char("AB");
         EXP_INFIX_OP(LEX_DBL_VRULE));
    CASE("G || G", const uint8_t g[2] = {0x42, 0xC1}, h[4] = {0x42, 0xC2, 0x42, 0xC3}; EXP_PUSH_STR(kTypeGraphic, g, 1);
         EXP_PUSH_STR(kTypeGraphic, h, 2); EXP_INFIX_OP(LEX_DBL_VRULE));
    CASE("G = G", const uint8_t g[2] = {0x42, 0xC1}; EXP_PUSH_STR(kTypeGraphic, g, 1); EXP_PUSH_STR(kTypeGraphic, g, 1);
         EXP_INFIX_OP(LEX_EQUALS));
    // The two sides keep a label differently: the variable holds the frame and the code address in
    // its first two words, while the constant's entry has the code address as its data and the
    // frame in inline_data. They match here on 2000 and the address of code.
    CASE("label variable = label constant", static uint32_t code = 0;
         g_label[0] = 0x2000; g_label[1] = uint32_t(reinterpret_cast<uintptr_t>(&code)); g_label[2] = 0;
         const uint8_t lv[2] = {kTypeLabelVariable, 0}; push_ref(lv, 2, g_label);
         const uint8_t lc[2] = {kTypeLabelConstant, 0}; EvalEntry* c = push_ref(lc, 2, &code);
         const uint32_t frame = 0x2000; std::memcpy(c->inline_data, &frame, 4); EXP_INFIX_OP(LEX_EQUALS));
    CASE("label variable > label constant", const uint8_t lv[2] = {kTypeLabelVariable, 0}; push_ref(lv, 2, g_label);
         const uint8_t lc[2] = {kTypeLabelConstant, 0}; push_ref(lc, 2, g_label); EXP_INFIX_OP(LEX_GT));
    // The variable starts as zeros, so the printed words show what the assignment stored. The
    // value pushed at the end merely gives run_case an entry to show.
    CASE("L = the label constant (L a label variable)", static uint32_t code = 0, l[3] = {};
         const uint8_t lv[2] = {kTypeLabelVariable, 0}; push_ref(lv, 2, l);
         const uint8_t lc[2] = {kTypeLabelConstant, 0}; EvalEntry* c = push_ref(lc, 2, &code);
         const uint32_t frame = 0x3000; std::memcpy(c->inline_data, &frame, 4); PERFORM_ASSIGNMENT();
         std::printf("  L: frame %X, code %s, %u\n", l[0], l[1] == uint32_t(reinterpret_cast<uintptr_t>(&code)) ? "the constant's" : "other", l[2]);
         push_fb(0, 15));
    CASE("F = G (file variable and file constant, the same file)", static FileConstant g{}; static uint32_t f = 0;
         f = uint32_t(reinterpret_cast<uintptr_t>(&g)); const uint8_t fv[2] = {kTypeFileVariable, 0}; push_ref(fv, 2, &f);
         const uint8_t fc[2] = {kTypeFileConstant, 0}; push_ref(fc, 2, &g); EXP_INFIX_OP(LEX_EQUALS));
    CASE("F > G", static FileConstant g{}; static uint32_t f = 0; const uint8_t fv[2] = {kTypeFileVariable, 0};
         push_ref(fv, 2, &f); const uint8_t fc[2] = {kTypeFileConstant, 0}; push_ref(fc, 2, &g); EXP_INFIX_OP(LEX_GT));
    CASE("AREA = AREA", const uint8_t a[2] = {kTypeArea, 0}; push_ref(a, 2, g_label); push_ref(a, 2, g_label);
         EXP_INFIX_OP(LEX_EQUALS));
    CASE("POINTER = OFFSET", push_pointer(0); const uint8_t o[2] = {kTypeOffset, 0}; push_ref(o, 2, g_label);
         EXP_INFIX_OP(LEX_EQUALS));

    // Concatenation of two strings of the longest length: 65,534 characters.
    CASE("A || A with A of 32,767 characters", static char big[32767]; std::memset(big, 'x', sizeof big);
         EXP_PUSH_STR(kTypeCharacter, big, sizeof big); EXP_PUSH_STR(kTypeCharacter, big, sizeof big);
         EXP_INFIX_OP(LEX_DBL_VRULE));

    // Assignments to storage of the test's own.
    std::memset(g_fd5, 0, 3);
    // All-zero bytes have no sign nibble; the C makes this a valid packed +0.
    g_fd5[2] = 0x0C;
    CASE("V = '123' (V FIXED DECIMAL(5))", push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5);
         push_char("123"); PERFORM_ASSIGNMENT(); std::printf("  V: %s\n", hex(g_fd5, 3).c_str());
         push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5));
    CASE("V = '123456' (too large: V keeps its value)", push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5);
         push_char("123456"); PERFORM_ASSIGNMENT());
    // Printed outside the case, because a condition in the assignment abandons the body and a
    // print placed there would not run.
    std::printf("  V: %s\n", hex(g_fd5, 3).c_str());
    // F1 F2 F4 are the digits 124 in EBCDIC, so V becomes 00 12 4C. The mode is set back within
    // the body so that later cases read their characters as before.
    CASE("V = 'F1F2F4'X in EBCDIC mode", const uint8_t cui = kCuiHostData; eval_set_data_mode(&cui);
         push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5); const char e[3] = {char(0xF1), char(0xF2), char(0xF4)};
         EXP_PUSH_STR(kTypeCharacter, e, 3); PERFORM_ASSIGNMENT(); eval_set_data_mode(nullptr);
         push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5));
    CASE("C = 42 (C CHARACTER(5))", const uint8_t ct[2] = {kTypeCharacter, 0};
         const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, 5}; push_ref(ct, 2, g_char5, &sd);
         push_fb(42, 15); PERFORM_ASSIGNMENT(); push_ref(ct, 2, g_char5, &sd));
    // C3 is 11000011. Putting 101 into bits 2 to 4 gives 11101011, printed as EB; any other value
    // means that neighbouring bits were touched or the offset was missed.
    CASE("B = '101'B (B BIT(3) at bit offset 2)", const uint8_t bt[2] = {kTypeBit, 0};
         const StringDescriptor sd{kDescriptorString, kStrBit, 2, 0, 3}; g_bits[0] = 0xC3; push_ref(bt, 2, g_bits, &sd);
         push_bits("101"); PERFORM_ASSIGNMENT(); std::printf("  byte: %02X\n", g_bits[0]); push_bits("0"));
    CASE("P = Q (POINTERs)", const uint8_t pt[2] = {kTypePointer, 0}; g_pointer = 0; push_ref(pt, 2, &g_pointer);
         push_pointer(0xABCD); PERFORM_ASSIGNMENT(); push_ref(pt, 2, &g_pointer));
    CASE("P = 1", const uint8_t pt[2] = {kTypePointer, 0}; push_ref(pt, 2, &g_pointer); push_fb(1, 15);
         PERFORM_ASSIGNMENT());
    // The target is ordinary writable storage; what forbids the assignment is the flag in the
    // symbol entry, whose address is planted in the reference at kRefSteOffset.
    CASE("R = 1 (R's symbol cannot be assigned)", static SymbolTableEntry ste{}; ste.flags = kSteReadOnly;
         EvalEntry* e = push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5);
         const SymbolTableEntry* p = &ste; std::memcpy(e->inline_data + kRefSteOffset, &p, sizeof p); push_fb(1, 15);
         PERFORM_ASSIGNMENT());
    CASE("V = P", push_arith_ref({kTypeFixedDecimal, kArithDecimal, 5, 128}, g_fd5); push_pointer(1); PERFORM_ASSIGNMENT());
    CASE("1 = 2 (a value as target)", push_fb(1, 15); push_fb(2, 15); PERFORM_ASSIGNMENT());
    // Differs from an ordinary reference to V in its storage class, 9 instead of the default 1.
    CASE("a constant as target", const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 5, 128};
         push_ref(reinterpret_cast<const uint8_t*>(&d), 4, g_fd5, nullptr, 9); push_fb(2, 15); PERFORM_ASSIGNMENT());

    // Literals.
    CASE("literal 123.45 as FIXED DECIMAL(5,2)", uint8_t v[3]; const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 5, 130};
         KVAQPSD("123.45", 6, v, d); EXP_PUSH_NUM(d, v, 3));
    CASE("literal 25I as FIXED DECIMAL(2) complex", uint8_t v[4];
         const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal | kArithComplex, 2, 128}; KVAQPSD("25I", 3, v, d);
         EXP_PUSH_NUM(d, v, 4));
    CASE("literal 1011B as FIXED BINARY(4)", uint8_t v[4] = {}; const ArithDescriptor d{kTypeFixedBinary, 0, 4, 128};
         KVAQPSB("1011B", 5, v, d); EXP_PUSH_NUM(d, v, 1));
    CASE("literal 2.5E1 as FLOAT DECIMAL(6)", uint8_t v[4] = {}; const ArithDescriptor d{kTypeFloat, kArithDecimal, 6, 128};
         KVAQPSF("2.5E1", 5, v, d); EXP_PUSH_NUM(d, v, 4));
    // The largest 4-byte float is about 3.4E38, so this literal is just out of range. The next
    // ones do the same for the 8-byte format (about 1.8E308), the extended format (about 1.2E4932)
    // and the imaginary part of a complex literal.
    CASE("literal 1E39 as FLOAT DECIMAL(6)", uint8_t v[4] = {}; const ArithDescriptor d{kTypeFloat, kArithDecimal, 6, 128};
         KVAQPSF("1E39", 4, v, d); EXP_PUSH_NUM(d, v, 4));
    CASE("literal 1E309 as FLOAT DECIMAL(16)", uint8_t v[8] = {};
         const ArithDescriptor d{kTypeFloat, kArithDecimal | kArithLong, 16, 128}; KVAQPSF("1E309", 5, v, d);
         EXP_PUSH_NUM(d, v, 8));
    CASE("literal 1E5000 as FLOAT DECIMAL(18)", uint8_t v[16] = {};
         const ArithDescriptor d{kTypeFloat, kArithDecimal | kArithExtended, 18, 128}; KVAQPSF("1E5000", 6, v, d);
         EXP_PUSH_NUM(d, v, 16));
    CASE("literal 1E39I as FLOAT DECIMAL(6) complex", uint8_t v[8] = {};
         const ArithDescriptor d{kTypeFloat, kArithDecimal | kArithComplex, 6, 128}; KVAQPSF("1E39I", 5, v, d);
         EXP_PUSH_NUM(d, v, 8));

    // Ordinals: a type with the values 1, 5 and 9 named RED, GREEN and BLUE in 1 signed byte, and
    // a host-format 2-byte type.
    static const int32_t values[3] = {1, 5, 9};
    // Each name is a 2-byte length, low byte first, followed by its text, in slots of 7 bytes: 2
    // for the length and 5 for the longest name. A longer name needs wider slots and a larger 5 in
    // the table below.
    static const uint8_t names[3][7] = {{3, 0, 'R', 'E', 'D'}, {5, 0, 'G', 'R', 'E', 'E', 'N'}, {4, 0, 'B', 'L', 'U', 'E'}};
    static const OrdinalTable table{3, 5, values, &names[0][0]};
    static const OrdinalType colour{kTypeOrdinal, 0, 7, 0, &table};
    static const OrdinalType host16{kTypeOrdinal, kOrdinalHost | kOrdinalUnsigned, 16, 0, &table};
    static uint8_t x = 5, y = 9, z = 1;
    static const uint8_t h[2] = {0x01, 0x02};
    // The entry points at the OrdinalType itself instead of a copy in inline_type, and show casts
    // that pointer back, so the types passed in must outlive the case.
    auto push_ordinal = [](const OrdinalType* t, void* data) {
        EvalEntry* e = EXP_PUSH();
        e->kind = kEvalScalarRef;
        e->type = reinterpret_cast<const uint8_t*>(t);
        e->data = static_cast<uint8_t*>(data);
    };
    // A static copy, because the case lambdas capture nothing and could not call the automatic
    // one.
    static decltype(push_ordinal) push = push_ordinal;
    CASE("ORDINALLOW(X)", push(&colour, &x); KVAQAEB(kBuiltinOrdinalLow, "ORDINALLOW"));
    CASE("ORDINALHIGH(X)", push(&colour, &x); KVAQAEB(kBuiltinOrdinalHigh, "ORDINALHIGH"));
    // The values 1, 5 and 9 have gaps, so a neighbour must come from the table: before GREEN (5)
    // comes 1, not 4, and after it 9, not 6. RED and BLUE, at the two ends, have no neighbour on
    // one side.
    CASE("ORDINALPRED(X), X = GREEN", push(&colour, &x); KVAQAEB(kBuiltinOrdinalPred, "ORDINALPRED"));
    CASE("ORDINALSUCC(X), X = GREEN", push(&colour, &x); KVAQAEB(kBuiltinOrdinalSucc, "ORDINALSUCC"));
    CASE("ORDINALPRED(Z), Z = RED", push(&colour, &z); KVAQAEB(kBuiltinOrdinalPred, "ORDINALPRED"));
    CASE("ORDINALSUCC(Y), Y = BLUE", push(&colour, &y); KVAQAEB(kBuiltinOrdinalSucc, "ORDINALSUCC"));
    CASE("ORDINALNAME(Y)", push(&colour, &y); KVAQAEB(kBuiltinOrdinalName, "ORDINALNAME"));
    CASE("ORDINALNAME(1)", push_fb(1, 15); KVAQAEB(kBuiltinOrdinalName, "ORDINALNAME"));
    CASE("ORDINALSUCC(X) = Y (a value as target)", push(&colour, &x); KVAQAEB(kBuiltinOrdinalSucc, "ORDINALSUCC");
         push(&colour, &y); PERFORM_ASSIGNMENT());
    // Read high byte first, 01 02 is 258; read in x86 order it would be 513.
    CASE("host-format ordinal stored as 01 02", push(&host16, const_cast<uint8_t*>(h)));
    CASE("X < Y", push(&colour, &x); push(&colour, &y); EXP_INFIX_OP(LEX_LT));
    CASE("X = Y of another ordinal type", push(&colour, &x); push(&host16, const_cast<uint8_t*>(h));
         EXP_INFIX_OP(LEX_EQUALS));
    // This changes z from RED to BLUE for good, so the ORDINALPRED case that needs RED has to come
    // before it.
    CASE("Z = Y", push(&colour, &z); push(&colour, &y); PERFORM_ASSIGNMENT(); std::printf("  Z %d\n", int(z));
         push(&colour, &z));
    CASE("Z = host-format ordinal", push(&colour, &z); push(&host16, const_cast<uint8_t*>(h)); PERFORM_ASSIGNMENT());

    random_cases();
}
