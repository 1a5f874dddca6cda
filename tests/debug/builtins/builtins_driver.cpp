// The built-ins of command expressions in a kit-laid program (builtins_program.S): case tables
// of the math, condition, general and string-search built-ins, each evaluated under the
// debugger's guard and printed with its result or its diagnostics (builtins.out). The program
// has ON-units for ZERODIVIDE, SIZE, CONVERSION and ERROR established throughout; a condition
// raised inside a built-in must be caught with diagnostic 1040 and never reach one of them. The
// condition built-ins are asked inside the program's own CONVERSION and ENDFILE units.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <unistd.h>

#include "builtin_names.h"
#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_guard.h"
#include "eval_ops.h"
#include "eval_ordinals.h"
#include "eval_stack.h"
#include "work_pools.h"
#include "plrtlib/services.h"
#include "rt/file.h"

// C linkage keeps the names unmangled, so the assembler program can refer to them; hidden
// visibility keeps them out of the dynamic symbol table.
#define LOCAL extern "C" __attribute__((visibility("hidden")))

namespace {

// Receives the debugger's diagnostics and prints each code with its inserts in brackets, so that a
// case that fails shows its reason beneath its title.
int32_t print_diagnostic(int32_t code, const char* const* inserts, uint32_t count) {
    std::printf("  diagnostic %d", int(code));
    for (uint32_t i = 0; i < count; ++i)
        std::printf(" [%s]", inserts[i]);
    std::printf("\n");
    return 0;
}
// Listing text is accepted and dropped, which leaves the titles, results and diagnostics in the
// output.
int32_t drop_listing(const char*, uint32_t) { return 0; }

const uint8_t kLimits[4] = {31, 31, 18, 64};

// Two upper-case digits per byte in storage order: the bytes 1A 2B give "1A2B".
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
    // n must not exceed the 16 bytes of r; nothing checks it here.
    uint8_t r[16];
    for (uint32_t i = 0; i < n; ++i)
        r[i] = p[n - 1 - i];
    return hex(r, n);
}

// Turns an entry into text by its first type byte. Strings take their length from the string
// descriptor, locators are one 32-bit word, and the rest is read as an ArithDescriptor. A type
// that is not tested for ends up in the FLOAT form at the bottom.
std::string show(const EvalEntry* e) {
    char head[64];
    const uint8_t t = e->type[0];
    // Only the CHARACTER and GRAPHIC forms print this prefix.
    const char* kind = e->kind == kEvalPseudoVariable ? "pseudo-variable " : "";
    if (t == kTypeCharacter) {
        const uint32_t n = e->string_descriptor->length;
        // At most 40 characters are printed, followed by dots when the text is cut; the length in
        // parentheses stays the full one.
        return std::string(kind) + "CHARACTER(" + std::to_string(n) + ") '" +
               std::string(reinterpret_cast<const char*>(e->data), n > 40 ? 40 : n) + (n > 40 ? "...'" : "'");
    }
    if (t == kTypeGraphic)
        return std::string(kind) + "GRAPHIC(" + std::to_string(e->string_descriptor->length) + ") " +
               hex(e->data, 2 * e->string_descriptor->length);
    // Bit i lies in byte i / 8, counted from the most significant end: bit 9 is tested with mask
    // 40 in byte 1.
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
        // Starts at zero because a 2-byte value fills only the low half. That value then needs its
        // sign extended: FFFE is read as 65534 and becomes -2.
        int32_t v = 0;
        std::memcpy(&v, e->data, REAL_LEN(*d));
        if (REAL_LEN(*d) == 2)
            v = int16_t(v);
        std::snprintf(head, sizeof head, "FIXED BIN(%d) %d (%u bytes)", d->precision, int(v), unsigned(REAL_LEN(*d)));
        return head;
    }
    std::snprintf(head, sizeof head, "FLOAT flags %02X (%d) ", d->flags, d->precision);
    // A complex value is two equal parts, real first: 16 bytes in all means two parts of 8. A
    // 16-byte part holds an 80-bit number, so only its first 10 bytes are printed and the padding
    // stays out of the output.
    const uint32_t n = REAL_LEN(*d), part = (d->flags & kArithComplex) ? n / 2 : n;
    std::string s = head + word_hex(e->data, part == 16 ? 10 : part);
    if (d->flags & kArithComplex)
        s += " + " + word_hex(e->data + part, part == 16 ? 10 : part) + "i";
    return s + " (" + std::to_string(n) + " bytes)";
}

// Prints the title, runs the body under the guard and shows the top entry if it completed.
// Otherwise the diagnostics already printed by the sink are the whole result. Afterwards it checks
// the evaluation stack and the x87 stack for leftovers.
void run_case(const char* title, void (*body)(void*)) {
    std::printf("%s\n", title);
    // Flushed before the body runs, so the title of a case that brings the process down is not
    // lost in the buffer.
    std::fflush(stdout);
    const EvalOutcome o = eval_run_guarded(body, nullptr);
    if (o == kEvalCompleted) {
        std::printf("  => %s\n", show(EXP_OBTAIN(0)).c_str());
        // The built-in popped its arguments: its result is the only entry.
        if (eval_depth() != 1)
            std::printf("  depth %d\n", eval_depth());
    }
    // The 32-bit x87 environment is seven words, with the register tags in the low half of word 2.
    // FFFF means that all eight registers are empty; one ordinary value left in register 7 would
    // give 3FFF. The fldenv is needed because fnstenv masks the x87 exceptions after storing.
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    if ((env[2] & 0xFFFF) != 0xFFFF)
        std::printf("  x87 stack not empty: tags %04X\n", unsigned(env[2] & 0xFFFF));
    std::fflush(stdout);
}

// The lambda captures nothing, so that it converts to the plain function pointer run_case takes. A
// body can therefore use globals, statics and literals but no automatic variables of the enclosing
// function. The reset gives each case an empty stack, on which the depth check relies. The
// variadic part lets a body contain commas.
#define CASE(title, ...) run_case(title, [](void*) { eval_reset(); __VA_ARGS__; })

// The built-in of the name, called with the top n entries as its arguments, as the walker
// calls it after resolving the name.
void call(const char* name, int n) {
    // Holds a 2-byte length and then the name without a terminator, the form DBN_FIND takes. That
    // leaves room for 38 characters, which is not checked.
    uint8_t v[40];
    const uint16_t length = uint16_t(std::strlen(name));
    std::memcpy(v, &length, 2);
    std::memcpy(v + 2, name, length);
    const uint16_t number = uint16_t(DBN_FIND(v));
    const BuiltinCall c{number, uint8_t(dbn_family_index(number)), uint16_t(n)};
    // The family of the number picks the evaluator, and the index within the family goes along in
    // c.
    switch (dbn_family(number)) {
    case 5: KVAQAMB(c); break;
    case 8: KVAQAOB(c); break;
    case 14: KVAQAVB(c); break;
    // This family is called with the number and the name; the argument count n is not passed on.
    case 16: KVAQAEB(number, name); break;
    default: KVAQAXB(c); break;
    }
}

// ---- Operands ----

void push_fb(int32_t v) { EXP_PUSH_NUM({kTypeFixedBinary, kArithLong, 31, 128}, &v, 4); }
void push_fb15(int16_t v) { EXP_PUSH_NUM({kTypeFixedBinary, 0, 15, 128}, &v, 2); }
void push_fd1(uint8_t digit) {
    // Packed decimal with one digit: the digit in the upper half and the plus sign C in the lower,
    // so 2 is stored as 2C.
    const uint8_t v = uint8_t(digit << 4 | 0x0C);
    EXP_PUSH_NUM({kTypeFixedDecimal, kArithDecimal, 1, 128}, &v, 1);
}
void push_double(double v) { EXP_PUSH_NUM({kTypeFloat, kArithLong, 53, 128}, &v, 8); }
void push_short(float v) { EXP_PUSH_NUM({kTypeFloat, 0, 21, 128}, &v, 4); }
void push_extended_binary(int32_t v) {
    // FLOAT BINARY(64): the integer's value in the 80-bit form, in a 16-byte cell.
    uint8_t cell[16] = {};
    const bool negative = v < 0;
    // Widened to 64 bits before the negation, since the most negative 32-bit value has no positive
    // counterpart in 32 bits.
    uint64_t m = negative ? uint64_t(-int64_t(v)) : uint64_t(v);
    int e = 63;
    // Shifts the leading one up to bit 63, where the 80-bit form keeps it explicitly, and lowers
    // the exponent with each step. For 2 that takes 62 shifts, so e ends at 1 and the biased
    // exponent is 16384. Zero skips the loop and is stored as all zeros.
    while (m && !(m & (uint64_t(1) << 63))) {
        m <<= 1;
        --e;
    }
    const uint16_t se = uint16_t(m ? (16383 + e) | (negative ? 0x8000 : 0) : 0);
    // The significand comes first, then sign and exponent in 2 bytes; the last 6 bytes of the cell
    // stay zero.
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
// Packs the digits from the most significant bit down: "0110" becomes the byte 60. The buffer
// takes up to 64 digits.
void push_bits(const char* digits) {
    uint8_t b[8] = {};
    const uint32_t n = uint32_t(std::strlen(digits));
    for (uint32_t i = 0; i < n; ++i)
        if (digits[i] == '1')
            b[i / 8] |= uint8_t(0x80 >> (i % 8));
    // The length passed is the count of bits, not of bytes.
    EXP_PUSH_STR(kTypeBit, b, n);
}
// Each character becomes two bytes, the letter and then a zero, so 'A' is stored as 41 00. The
// buffer has room for 16 of them, and the length passed counts graphics, not bytes.
void push_graphic(const char* s) {
    uint8_t g[32];
    const uint32_t n = uint32_t(std::strlen(s));
    for (uint32_t i = 0; i < n; ++i) {
        g[2 * i] = uint8_t(s[i]);
        g[2 * i + 1] = 0;
    }
    EXP_PUSH_STR(kTypeGraphic, g, n);
}
void push_pointer(uint32_t v) { EXP_PUSH_CTL(kTypePointer, &v, 4); }
// A host-format offset has its word passed through _KVA4UREV before it is stored and carries 20 in
// its second type byte. Both must go together, as the flag is what tells the two forms apart.
void push_offset(uint32_t v, bool host = false) {
    const uint32_t w = host ? _KVA4UREV(v) : v;
    EvalEntry* e = EXP_PUSH_CTL(kTypeOffset, &w, 4);
    e->inline_type[1] = host ? 0x20 : 0;
}
// Gets its operand by running the NULL built-in itself, so the cases see exactly the entry that
// built-in leaves. The underscore avoids the NULL macro.
void null_() { call("NULL", 0); }

// References to storage of the test's own.
EvalEntry* push_ref(const uint8_t* type, uint32_t type_bytes, void* data, EvalKind kind = kEvalScalarRef,
                    uint8_t storage_class = 1) {
    EvalEntry* e = EXP_PUSH();
    e->kind = kind;
    e->storage_class = storage_class;
    // The type is copied into the entry, so callers may pass a local array. The data is only
    // pointed to and must last until the case has been shown.
    std::memcpy(e->inline_type, type, type_bytes);
    e->type = e->inline_type;
    e->data = static_cast<uint8_t*>(data);
    return e;
}

struct Storage {
    int32_t x = 41;
    int32_t a[8];           // A(-2:5)
    int32_t b[6];           // B(2,3)
    uint8_t area[64];
    struct {
        int32_t c;
        int16_t d;
    } s;
    // Longer than 32767 characters, so that a position in it can exceed a signed 16-bit number.
    char big[40000];
} g;

// Array descriptors by words: kind, element length, dimensions, virtual origin, then (lower
// bound, extent, multiplier) per dimension.
const int32_t g_adesc[7] = {kDescriptorArray, 4, 1, -8, -2, 8, 4};
// A row of B is three 4-byte elements, so the first dimension's multiplier is 12 and the second's
// is 4.
const int32_t g_bdesc[10] = {kDescriptorArray, 4, 2, -16, 1, 2, 12, 1, 3, 4};

const uint8_t kFb31[4] = {kTypeFixedBinary, kArithLong, 31, 128};

void push_x() { push_ref(kFb31, 4, &g.x); }
void push_array(void* data, const void* descriptor) {
    EvalEntry* e = push_ref(kFb31, 4, data, kEvalAggregateRef);
    e->array_descriptor = descriptor;
}
void push_a() { push_array(g.a, g_adesc); }
void push_b() { push_array(g.b, g_bdesc); }
// The null descriptor is what sets the structure apart from an array in these cases.
void push_structure() { push_array(&g.s, nullptr); }
void push_area() {
    const uint8_t t[2] = {kTypeArea, 0};
    push_ref(t, 2, g.area);
}

// An ordinal type with the values 1, 5 and 9.
const int32_t kOrdValues[3] = {1, 5, 9};
// Each name has a 2-byte length in front, low byte first. The rows are 7 bytes wide, 2 for the
// length and 5 for the longest name; shorter names are filled up with zeros.
const uint8_t kOrdNames[3][7] = {{3, 0, 'R', 'E', 'D'}, {5, 0, 'G', 'R', 'E', 'E', 'N'}, {4, 0, 'B', 'L', 'U', 'E'}};
const OrdinalTable kOrdTable{3, 5, kOrdValues, &kOrdNames[0][0]};
const OrdinalType kOrdType{kTypeOrdinal, 0, 8, 0, &kOrdTable};
void push_ordinal(int16_t v) {
    // The entry points at this one cell, so a second ordinal pushed in the same case would change
    // the value of the first.
    static int16_t cell;
    cell = v;
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalValue;
    e->type = reinterpret_cast<const uint8_t*>(&kOrdType);
    e->data = reinterpret_cast<uint8_t*>(&cell);
}

// ---- Files ----

struct DriverFile {
    // The file constant holds the address of this member, so an object must stay where it was
    // built and must not be copied. It starts at KVABOFC1, the block that stands in until the file
    // is opened.
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{};
    uint8_t name[2 + 16] = {};
    DriverFile(const char* n, std::initializer_list<uint8_t> declared) {
        const size_t length = std::strlen(n);
        // Only the low byte of the 2-byte length is set; the other stays zero. The text after it
        // may be up to 16 characters.
        name[0] = uint8_t(length);
        std::memcpy(name + 2, n, length);
        fc.current_block_word = &current_block_word;
        std::copy(declared.begin(), declared.end(), fc.declared.b);
        fc.name = reinterpret_cast<const FileName*>(name);
    }
};
// A STREAM OUTPUT PRINT file and a RECORD file, both EXTERNAL.
DriverFile g_print("REPORT", {0x02, 0x40, 0x44, 0x00});
DriverFile g_record("LEDGER", {0x01, 0x80, 0x04, 0x00});
std::string g_print_title;
uint32_t g_file_variable;   // a FILE variable that holds the print file's constant

void push_file(FileConstant* f) {
    const uint8_t t[2] = {kTypeFileConstant, 0};
    push_ref(t, 2, f, kEvalScalarRef, 9);
}
void push_file(DriverFile& f) { push_file(&f.fc); }
// The entry refers to the word that holds the constant's address, one step further away than
// push_file. general_cases fills g_file_variable before the first use.
void push_file_variable() {
    const uint8_t t[2] = {kTypeFileVariable, 0};
    push_ref(t, 2, &g_file_variable);
}

void open_print_file() {
    OpenOptions o{};
    const uint8_t attributes[4] = {0x02, 0x40, 0x40, 0x00}, excluded[4] = {0x01, 0xA0, 0x00, 0x00};
    std::memcpy(o.attributes.b, attributes, 4);
    std::memcpy(o.excluded.b, excluded, 4);
    StringDescriptor title_d{2, kStrCharacter, 0, 0, uint32_t(g_print_title.size())};
    o.title = g_print_title.data();
    o.title_descriptor = &title_d;
    FileRequest r{nullptr, &g_print.fc, &o, 0};
    // The call goes through the slots of whatever block is current. For a file that is not open
    // that is KVABOFC1, and a successful open puts the file's own control block in its place.
    current_block(&g_print.fc)->slots[kSlotOpenFile](&r);
}

// PUT [SKIP] LIST of CHARACTER items.
void put_list(std::initializer_list<const char*> items, bool skip) {
    StreamStatementBlock s{};
    s.statement_flags = kStmtList;
    s.option_flags = skip ? kOptSkip : 0;
    FileRequest r{nullptr, &g_print.fc, &s, 0};
    // The start of the statement has to come first: the item calls below go through s.fcb, which
    // is still null before it.
    current_block(&g_print.fc)->slots[kSlotStreamStart](&r);
    static const uint8_t type[2] = {kTypeCharacter, 0};
    for (const char* item : items) {
        // Descriptor and text are needed only during the one call below, so one per item inside
        // the loop is enough.
        StringDescriptor d{2, kStrCharacter, 0, 0, uint32_t(std::strlen(item))};
        s.source = item;
        s.source_type = type;
        s.source_descriptor = &d;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    // A last call with kCallEnd and no new item closes the statement, also when the list of items
    // is empty.
    s.call_flags |= kCallEnd;
    s.fcb->head.slots[kSlotPutItem](&r);
}

void close_file(FileConstant* f) {
    FileRequest r{nullptr, f, nullptr, 0};
    current_block(f)->slots[kSlotCloseFile](&r);
}

// The program's INFILE (builtins_program.S), whose ENDFILE unit the program established.
extern "C" FileConstant INFILE_FC;
// Set by the program's ENDFILE unit and not cleared again, so after the end of the input get_list
// gives up at its first check.
bool g_end_of_infile = false;

// Works like open_print_file but with INFILE's own attribute bits. The title has to live only for
// the duration of the call.
void open_infile(const std::string& title) {
    OpenOptions o{};
    const uint8_t attributes[4] = {0x02, 0x80, 0x00, 0x00}, excluded[4] = {0x01, 0x60, 0x00, 0x00};
    std::memcpy(o.attributes.b, attributes, 4);
    std::memcpy(o.excluded.b, excluded, 4);
    StringDescriptor title_d{2, kStrCharacter, 0, 0, uint32_t(title.size())};
    o.title = title.data();
    o.title_descriptor = &title_d;
    FileRequest r{nullptr, &INFILE_FC, &o, 0};
    current_block(&INFILE_FC)->slots[kSlotOpenFile](&r);
}

// GET FILE(INFILE) LIST(v): false when the program's ENDFILE unit ran instead.
bool get_list(int32_t* v) {
    static const ArithDescriptor d{kTypeFixedBinary, kArithLong, 31, 128};
    StreamStatementBlock s{};
    s.statement_flags = kStmtGet | kStmtList;
    FileRequest r{nullptr, &INFILE_FC, &s, 0};
    current_block(&INFILE_FC)->slots[kSlotStreamStart](&r);
    // The ENDFILE unit runs inside a library call and returns here, so the flag is looked at after
    // both the start and the item. When it is set, the statement is left without its end call.
    if (g_end_of_infile)
        return false;
    s.target = v;
    s.target_type = &d;
    s.fcb->head.slots[kSlotGetItem](&r);
    if (g_end_of_infile)
        return false;
    s.call_flags |= kCallEnd;
    s.fcb->head.slots[kSlotGetItem](&r);
    return true;
}

// ---- The tables ----

void math_cases() {
    std::printf("== math built-ins\n");
    CASE("SQRT(2), 2 FIXED DECIMAL(1)", push_fd1(2); call("SQRT", 1));
    CASE("SQRT(2E0), FLOAT BINARY(53)", push_double(2.0); call("SQRT", 1));
    CASE("SQRT(2), FLOAT BINARY(64)", push_extended_binary(2); call("SQRT", 1));
    CASE("SQRT('4'), a CHARACTER argument", push_char("4"); call("SQRT", 1));
    // The exact root is 2+1I, as (2+1I) squared is 3+4I, so both parts of the result can be
    // checked by eye.
    CASE("SQRT(3+4I), FLOAT BINARY(53) COMPLEX", push_complex_double(3, 4); call("SQRT", 1));
    CASE("EXP(1), FIXED BINARY(15)", push_fb15(1); call("EXP", 1));
    CASE("SIN(0.5E0), FLOAT BINARY(21)", push_short(0.5f); call("SIN", 1));
    CASE("LOG10(1000), FIXED BINARY(31)", push_fb(1000); call("LOG10", 1));
    CASE("EXP(1+1I), FLOAT BINARY(21) COMPLEX", push_complex_short(1, 1); call("EXP", 1));
    CASE("ATAN(1, 2): FIXED BINARY(15) and FLOAT BINARY(53)", push_fb15(1); push_double(2.0); call("ATAN", 2));
    // Neither argument is floating point here, unlike the case before, so the result's precision
    // has to be derived from two FIXED BINARY(15) operands.
    CASE("ATAN(1, 2): both FIXED BINARY(15)", push_fb15(1); push_fb15(2); call("ATAN", 2));
    CASE("ATAND(1, 1), FLOAT BINARY(53)", push_double(1.0); push_double(1.0); call("ATAND", 2));
    CASE("COSD(1+1I): real only", push_complex_short(1, 1); call("COSD", 1));
    CASE("LOG(pointer)", push_pointer(16); call("LOG", 1));
    // The complex argument stands first here and second in the next case, since the two positions
    // are checked separately; the pointer cases after them do the same for ATAN.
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

void general_cases() {
    std::printf("== array bounds\n");
    // The lower bound is negative, so a result that counts from 0 or 1 would show. A(-2:5) has 8
    // elements.
    CASE("LBOUND(A), A(-2:5)", push_a(); call("LBOUND", 1));
    CASE("HBOUND(A)", push_a(); call("HBOUND", 1));
    CASE("DIM(A)", push_a(); call("DIM", 1));
    CASE("DIMENSION(A, 1)", push_a(); push_fb(1); call("DIMENSION", 2));
    CASE("HBOUND(B), B(2,3)", push_b(); call("HBOUND", 1));
    CASE("HBOUND(B, 2)", push_b(); push_fb(2); call("HBOUND", 2));
    CASE("LBOUND(B, '1')", push_b(); push_char("1"); call("LBOUND", 2));
    // B has two dimensions, so 3 lies just above the valid numbers and 0 in the next case just
    // below them.
    CASE("HBOUND(B, 3)", push_b(); push_fb(3); call("HBOUND", 2));
    CASE("HBOUND(B, 0)", push_b(); push_fb(0); call("HBOUND", 2));
    CASE("DIM(B, pointer)", push_b(); push_pointer(0); call("DIM", 2));
    CASE("DIM(S), S a structure", push_structure(); call("DIM", 1));
    CASE("LBOUND(S, 1), S a structure", push_structure(); push_fb(1); call("LBOUND", 2));
    CASE("HBOUND(X), X a scalar", push_x(); call("HBOUND", 1));

    std::printf("== integer bit operations\n");
    // Three operands check that the operation runs over all of them: 12 and 10 leave 8, and 8 and
    // 6 have no bit in common, so the answer is 0. With only two operands it would be 8.
    CASE("IAND(12, 10, 6)", push_fb(12); push_fb(10); push_fb(6); call("IAND", 3));
    CASE("IOR(1, 2, 4)", push_fb(1); push_fb(2); push_fb(4); call("IOR", 3));
    CASE("IEOR(12, 10)", push_fb(12); push_fb(10); call("IEOR", 2));
    CASE("IAND(-1, '255')", push_fb(-1); push_char("255"); call("IAND", 2));
    CASE("IAND(1, 2, NULL())", push_fb(1); push_fb(2); null_(); call("IAND", 3));
    CASE("IOR(NULL(), 1)", null_(); push_fb(1); call("IOR", 2));
    CASE("IEOR(1, NULL())", push_fb(1); null_(); call("IEOR", 2));
    CASE("IAND('ABC', 1): CONVERSION", push_char("ABC"); push_fb(1); call("IAND", 2));
    // 3E10 is above 2147483647, the largest FIXED BINARY(31) value; the next case reaches the same
    // limit from a character string.
    CASE("IOR(1, 3E10): the conversion to FIXED BINARY(31)", push_fb(1); push_double(3e10); call("IOR", 2));
    CASE("IOR(1, 12345678901): the conversion to FIXED BINARY(31)", push_fb(1); push_char("12345678901");
         call("IOR", 2));
    CASE("LOWER2(-8, 1)", push_fb(-8); push_fb(1); call("LOWER2", 2));
    // A count above the word size: a bare x86 shift looks at the low five bits of the count and
    // would treat 33 as 1. The next case, 31, moves the single bit into the sign position.
    CASE("RAISE2(1, 33)", push_fb(1); push_fb(33); call("RAISE2", 2));
    CASE("RAISE2(1, 31)", push_fb(1); push_fb(31); call("RAISE2", 2));
    CASE("LOWER2(8, -1)", push_fb(8); push_fb(-1); call("LOWER2", 2));
    CASE("LOWER2(NULL(), 1)", null_(); push_fb(1); call("LOWER2", 2));
    CASE("RAISE2(1, NULL())", push_fb(1); null_(); call("RAISE2", 2));

    std::printf("== locators\n");
    CASE("NULL()", call("NULL", 0));
    CASE("SYSNULL()", call("SYSNULL", 0));
    // The address of X differs from build to build, so the case subtracts it again and prints a
    // difference instead of a raw address.
    CASE("POINTERDIFF(ADDR(X), the address of X)", push_x(); call("ADDR", 1);
         push_pointer(uint32_t(reinterpret_cast<uintptr_t>(&g.x))); call("POINTERDIFF", 2));
    CASE("POINTERDIFF(ADDR(A), the address of A(-2))", push_a(); call("ADDR", 1);
         push_pointer(uint32_t(reinterpret_cast<uintptr_t>(g.a))); call("POINTERDIFF", 2));
    CASE("ADDR(X + 1): a value", push_fb(42); call("ADDR", 1));
    CASE("ADDR(F): a constant", push_file(g_print); call("ADDR", 1));
    CASE("BINVALUE(host-format OFFSET 0x01020304)", push_offset(0x01020304, true); call("BINVALUE", 1));
    CASE("BINVALUE(POINTER 0x1234)", push_pointer(0x1234); call("BINVALUE", 1));
    CASE("BINVALUE(ordinal 9)", push_ordinal(9); call("BINVALUE", 1));
    CASE("BINVALUE(5)", push_fb(5); call("BINVALUE", 1));
    CASE("OFFSET(NULL(), AREA)", null_(); push_area(); call("OFFSET", 2));
    // The pointer is built from the area's real address plus 24, so the offset printed does not
    // depend on where g was placed.
    CASE("OFFSET(ADDR(AREA) + 24, AREA)", push_pointer(uint32_t(reinterpret_cast<uintptr_t>(g.area)) + 24); push_area();
         call("OFFSET", 2));
    CASE("OFFSET(NULL(), X)", null_(); push_x(); call("OFFSET", 2));
    CASE("OFFSET(OFFSETVALUE(0), AREA)", push_fb(0); call("OFFSETVALUE", 1); push_area(); call("OFFSET", 2));
    CASE("POINTER(OFFSETVALUE(0), AREA)", push_fb(0); call("OFFSETVALUE", 1); push_area(); call("POINTER", 2));
    // Goes from offset 24 to a pointer and takes the area's address off again, which brings the
    // result back to 24.
    CASE("BINVALUE(PTR(OFFSETVALUE(24), AREA)) - ADDR(AREA)", push_fb(24); call("OFFSETVALUE", 1); push_area();
         call("PTR", 2); push_pointer(uint32_t(reinterpret_cast<uintptr_t>(g.area))); call("POINTERDIFF", 2));
    CASE("POINTER(NULL(), AREA)", null_(); push_area(); call("POINTER", 2));
    CASE("OFFSETADD(OFFSETVALUE(8), 5)", push_fb(8); call("OFFSETVALUE", 1); push_fb(5); call("OFFSETADD", 2));
    CASE("OFFSETSUBTRACT(host-format OFFSET 8, 10)", push_offset(8, true); push_fb(10); call("OFFSETSUBTRACT", 2));
    CASE("OFFSETADD(OFFSET 8, NULL())", push_offset(8); null_(); call("OFFSETADD", 2));
    CASE("OFFSETADD(NULL(), 1)", null_(); push_fb(1); call("OFFSETADD", 2));
    // 8 - 20 is -12, so the difference has to be signed.
    CASE("OFFSETDIFF(OFFSET 8, OFFSET 20)", push_offset(8); push_offset(20); call("OFFSETDIFF", 2));
    CASE("OFFSETDIFF(NULL(), OFFSET 20)", null_(); push_offset(20); call("OFFSETDIFF", 2));
    CASE("OFFSETDIFF(OFFSET 8, NULL())", push_offset(8); null_(); call("OFFSETDIFF", 2));
    CASE("OFFSETVALUE(NULL())", null_(); call("OFFSETVALUE", 1));
    // FFFFFFFC plus 8 is 1 00000004, of which a 32-bit pointer keeps 00000004.
    CASE("POINTERADD(POINTER FFFFFFFC, 8): wraps", push_pointer(0xFFFFFFFCu); push_fb(8); call("POINTERADD", 2));
    CASE("PTRADD(POINTER 100, -4)", push_pointer(0x100); push_fb(-4); call("PTRADD", 2));
    CASE("POINTERSUBTRACT(POINTER 100, 4)", push_pointer(0x100); push_fb(4); call("POINTERSUBTRACT", 2));
    CASE("PTRSUBTRACT(POINTER 100, '16')", push_pointer(0x100); push_char("16"); call("PTRSUBTRACT", 2));
    CASE("POINTERADD(OFFSET 8, 1)", push_offset(8); push_fb(1); call("POINTERADD", 2));
    CASE("PTRADD(POINTER 100, POINTER 4)", push_pointer(0x100); push_pointer(4); call("PTRADD", 2));
    // The numbers in the titles are hexadecimal: 100 less 140 is -40, that is -64 in decimal.
    CASE("POINTERDIFF(POINTER 100, POINTER 140)", push_pointer(0x100); push_pointer(0x140); call("POINTERDIFF", 2));
    CASE("PTRDIFF(OFFSET 8, POINTER 4)", push_offset(8); push_pointer(4); call("PTRDIFF", 2));
    CASE("PTRDIFF(POINTER 4, OFFSET 8)", push_pointer(4); push_offset(8); call("PTRDIFF", 2));
    CASE("POINTERVALUE(4096)", push_fb(4096); call("POINTERVALUE", 1));
    CASE("PTRVALUE(POINTER 4)", push_pointer(4); call("PTRVALUE", 1));
    CASE("OFFSET(ADDR(AREA), POINTER 4): not an area", push_pointer(4); push_pointer(4); call("OFFSET", 2));
    CASE("OFFSET(OFFSET 4, AREA)", push_offset(4); push_area(); call("OFFSET", 2));
    CASE("POINTER(POINTER 4, AREA)", push_pointer(4); push_area(); call("POINTER", 2));

    std::printf("== PLIRETV and built-ins the debugger does not compute\n");
    _KVAPBRCS(12);
    CASE("PLIRETV() after PLIRETC(12)", call("PLIRETV", 0));
    // Puts the return code back to 0, so that the 12 does not stay behind for the rest of the
    // program.
    _KVAPBRCS(0);
    CASE("ABS(X)", push_x(); call("ABS", 1));
    CASE("SUBSTR('ABC', 2)", push_char("ABC"); push_fb(2); call("SUBSTR", 2));
    CASE("DATE()", call("DATE", 0));

    std::printf("== file queries\n");
    g_file_variable = uint32_t(reinterpret_cast<uintptr_t>(&g_print.fc));
    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X characters.
    char folder[] = "/tmp/dbgbif.XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    // A TITLE that starts with "/" is a file definition: the path follows.
    g_print_title = "/" + std::string(folder) + "/report.txt";
    // The cases on a file that was never opened must come before open_print_file, as a closed file
    // is not the same state.
    CASE("FILEOPEN(REPORT), never opened", push_file(g_print); call("FILEOPEN", 1));
    CASE("COUNT(REPORT), never opened", push_file(g_print); call("COUNT", 1));
    CASE("LINENO(REPORT), never opened", push_file(g_print); call("LINENO", 1));
    CASE("ENDFILE(REPORT), never opened: ERROR in the library", push_file(g_print); call("ENDFILE", 1));
    CASE("PAGENO(REPORT), never opened: ERROR in the library", push_file(g_print); call("PAGENO", 1));
    CASE("SAMEKEY(LEDGER), a closed RECORD file", push_file(g_record); call("SAMEKEY", 1));
    CASE("COUNT(X): not a file", push_x(); call("COUNT", 1));
    open_print_file();
    put_list({"ALPHA", "BETA", "GAMMA"}, false);
    put_list({"DELTA"}, true);
    CASE("FILEOPEN(REPORT), open", push_file(g_print); call("FILEOPEN", 1));
    {
        // The cast holds only while the file is open, when the current block is a full
        // FileControlBlock. The values are printed straight from it so that the three built-ins
        // after it can be compared with them.
        const auto* f = reinterpret_cast<const FileControlBlock*>(current_block(&g_print.fc));
        std::printf("the file control block after PUT LIST of 3 items, then PUT SKIP LIST of 1: COUNT %d, LINENO %d, "
                    "PAGENO %d\n", int(f->stream.count), int(f->stream.lineno), int(f->stream.pageno));
    }
    CASE("COUNT(REPORT)", push_file(g_print); call("COUNT", 1));
    CASE("LINENO(REPORT)", push_file(g_print); call("LINENO", 1));
    CASE("PAGENO(REPORT)", push_file(g_print); call("PAGENO", 1));
    CASE("ENDFILE(REPORT), an output file", push_file(g_print); call("ENDFILE", 1));
    CASE("FILEOPEN(V), V a FILE variable holding REPORT", push_file_variable(); call("FILEOPEN", 1));
    CASE("FILEOPEN(V), V a FILE variable holding 0", {
        static uint32_t none = 0;
        const uint8_t t[2] = {kTypeFileVariable, 0};
        push_ref(t, 2, &none);
        call("FILEOPEN", 1);
    });
    // Unlike the zero in the case before, this word would pass a mere test for null, and following
    // it would fault.
    CASE("FILEOPEN(V), V a FILE variable holding the address 16, where nothing is mapped", {
        static uint32_t unmapped = 16;
        const uint8_t t[2] = {kTypeFileVariable, 0};
        push_ref(t, 2, &unmapped);
        call("FILEOPEN", 1);
    });
    CASE("SAMEKEY(REPORT): a STREAM file", push_file(g_print); call("SAMEKEY", 1));
    close_file(&g_print.fc);
    CASE("FILEOPEN(REPORT), closed again", push_file(g_print); call("FILEOPEN", 1));
    {
        const std::string path = std::string(folder) + "/input.txt";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("17\r\n", f);   // lines end in CR LF
        std::fclose(f);
        // The file definition is the path after the slash, with its options behind a comma.
        open_infile("/" + path + ",RECSIZE(80)");
        int32_t v = 0;
        // Reads the single number in the file. The ENDFILE unit should not run yet; it is the
        // second GET further down that meets the end and prints the ENDFILE cases in the middle of
        // this list.
        const bool got = get_list(&v);
        std::printf("GET FILE(INFILE) LIST(V): %s %d\n", got ? "read" : "end of file", int(v));
        CASE("ENDFILE(INFILE) after the last item", push_file(&INFILE_FC); call("ENDFILE", 1));
        CASE("COUNT(INFILE)", push_file(&INFILE_FC); call("COUNT", 1));
        const bool again = get_list(&v);
        std::printf("GET FILE(INFILE) LIST(V): %s\n", again ? "read" : "end of file");
        CASE("ENDFILE(INFILE) after the end was read", push_file(&INFILE_FC); call("ENDFILE", 1));
        close_file(&INFILE_FC);
        unlink(path.c_str());
    }
    // Skips the leading slash that only marks the title as a file definition. Both files must be
    // gone before rmdir, which removes only an empty directory.
    unlink(g_print_title.c_str() + 1);
    rmdir(folder);
}

void string_cases() {
    std::printf("== string search\n");
    CASE("INDEX('ABCABC', 'C')", push_char("ABCABC"); push_char("C"); call("INDEX", 2));
    // Starts at position 4 but counts from the beginning of the string, so the second C is found
    // at 6 and not at 3.
    CASE("INDEX('ABCABC', 'C', 4)", push_char("ABCABC"); push_char("C"); push_fb(4); call("INDEX", 3));
    CASE("INDEX('ABCABC', 'C', '5')", push_char("ABCABC"); push_char("C"); push_char("5"); call("INDEX", 3));
    CASE("INDEX('ABCABC', 'X')", push_char("ABCABC"); push_char("X"); call("INDEX", 2));
    // The first character outside the set is the B at 3; in the next case there is none, and the
    // answer is 0.
    CASE("VERIFY('AAB', 'A')", push_char("AAB"); push_char("A"); call("VERIFY", 2));
    CASE("VERIFY('ABBA', 'AB')", push_char("ABBA"); push_char("AB"); call("VERIFY", 2));
    CASE("VERIFYR('BAA', 'A')", push_char("BAA"); push_char("A"); call("VERIFYR", 2));
    // Searches leftwards from position 3: the A at 3 and the A at 2 are in the set, the B at 1 is
    // not, so the answer is 1.
    CASE("VERIFYR('BAAB', 'A', 3)", push_char("BAAB"); push_char("A"); push_fb(3); call("VERIFYR", 3));
    CASE("SEARCH('XYZ', 'ZY')", push_char("XYZ"); push_char("ZY"); call("SEARCH", 2));
    CASE("SEARCH('XYZXYZ', 'X', 2)", push_char("XYZXYZ"); push_char("X"); push_fb(2); call("SEARCH", 3));
    CASE("SEARCHR('XYZ', 'XY')", push_char("XYZ"); push_char("XY"); call("SEARCHR", 2));
    CASE("TALLY('ABABAB', 'AB')", push_char("ABABAB"); push_char("AB"); call("TALLY", 2));
    // The needle overlaps itself: counted without overlap it occurs twice, with overlap three
    // times, so the case shows which rule is used.
    CASE("TALLY('AAAA', 'AA')", push_char("AAAA"); push_char("AA"); call("TALLY", 2));
    // Operands of mixed type are compared as characters: the bit string becomes '0110' and its
    // first '1' stands at 2.
    CASE("INDEX('0110'B, '1'): the character class", push_bits("0110"); push_char("1"); call("INDEX", 2));
    CASE("INDEX('00101'B, '101'B): the bit class", push_bits("00101"); push_bits("101"); call("INDEX", 2));
    CASE("SEARCHR('1000'B, '1'B)", push_bits("1000"); push_bits("1"); call("SEARCHR", 2));
    CASE("TALLY('1111'B, '11'B)", push_bits("1111"); push_bits("11"); call("TALLY", 2));
    // Positions count graphics and not bytes: the B found from position 3 on is the fourth
    // graphic, although it starts at byte 7.
    CASE("INDEX(G'ABCB', G'B', 3): the graphic class", push_graphic("ABCB"); push_graphic("B"); push_fb(3);
         call("INDEX", 3));
    CASE("VERIFY(G'AAB', G'A')", push_graphic("AAB"); push_graphic("A"); call("VERIFY", 2));
    CASE("SEARCHR(G'ABCB', G'BC')", push_graphic("ABCB"); push_graphic("BC"); call("SEARCHR", 2));
    CASE("TALLY(G'ABAB', G'AB')", push_graphic("ABAB"); push_graphic("AB"); call("TALLY", 2));
    // The Q at index 34999 is position 35000, above the signed 16-bit limit of 32767. The entry
    // refers to g.big directly and gets its own descriptor, since the text has no terminating zero
    // for push_char to find.
    CASE("INDEX(S, 'Q'), S CHARACTER(40000) with Q at 35000", {
        std::memset(g.big, '.', sizeof g.big);
        g.big[34999] = 'Q';
        EvalEntry* e = push_ref(reinterpret_cast<const uint8_t*>("\x08\x00"), 2, g.big);
        e->inline_string = {kDescriptorString, kStrCharacter, 0, 0, sizeof g.big};
        e->string_descriptor = &e->inline_string;
        push_char("Q");
        call("INDEX", 2);
    });
    CASE("LENGTH('ABC')", push_char("ABC"); call("LENGTH", 1));
    CASE("MAXLENGTH('ABC')", push_char("ABC"); call("MAXLENGTH", 1));
    CASE("TRIM(' A ')", push_char(" A "); call("TRIM", 1));
    CASE("LENGTH(pointer)", push_pointer(4); call("LENGTH", 1));
    CASE("INDEX('ABC', pointer)", push_char("ABC"); push_pointer(4); call("INDEX", 2));
    CASE("INDEX(pointer, 'A')", push_pointer(4); push_char("A"); call("INDEX", 2));
    CASE("INDEX('ABC', 'A', pointer)", push_char("ABC"); push_char("A"); push_pointer(4); call("INDEX", 3));
}

// Random searches over a small alphabet, so that the sets and needles meet the text often; their
// results are held to a Python model of the definitions (builtins_oracle.py).
void random_string_cases() {
    std::printf("== string search, random cases\n");
    // A fixed seed makes the same 48 cases come up in every run, so the output can be compared.
    // Adding or moving a draw changes all the cases after it.
    static std::mt19937 rng(130);
    static const char* const kNames[] = {"INDEX", "VERIFY", "VERIFYR", "SEARCH", "SEARCHR", "TALLY"};
    // Static, because the bodies passed to CASE cannot capture automatic variables. Each round
    // overwrites them only after its case has finished.
    static std::string x, y;
    static int32_t start;
    static const char* name;
    for (int i = 0; i < 48; ++i) {
        name = kNames[rng() % 6];
        x.clear();
        y.clear();
        for (uint32_t n = 1 + rng() % 12; n; --n)
            x += char('A' + rng() % 3);
        for (uint32_t n = 1 + rng() % 3; n; --n)
            y += char('A' + rng() % 3);
        // From 1 to the length of x, so the start position is never out of range. It is drawn even
        // when the case does not use it.
        start = int32_t(1 + rng() % x.size());
        // TALLY is called without a start position. The other names get one about half of the
        // time.
        const bool three = std::strcmp(name, "TALLY") != 0 && rng() % 2;
        char title[80];
        if (three)
            std::snprintf(title, sizeof title, "%s('%s', '%s', %d)", name, x.c_str(), y.c_str(), int(start));
        else
            std::snprintf(title, sizeof title, "%s('%s', '%s')", name, x.c_str(), y.c_str());
        if (three)
            CASE(title, push_char(x.c_str()); push_char(y.c_str()); push_fb(start); call(name, 3));
        else
            CASE(title, push_char(x.c_str()); push_char(y.c_str()); call(name, 2));
    }
}

// A condition built-in of no arguments in EBCDIC mode, its value shown as hexadecimal.
void ebcdic_case(const char* title, const char* builtin) {
    // Static for the sake of the CASE body, which cannot capture the parameter.
    static const char* name;
    name = builtin;
    const uint8_t ebcdic = kCuiHostData;
    eval_set_data_mode(&ebcdic);
    // The EBCDIC bytes would be unreadable in the output, so the result is replaced by its
    // hexadecimal text. That text is made before the pop, while the entry is still valid, and the
    // push afterwards leaves the single entry that run_case expects.
    CASE(title, {
        call(name, 0);
        const EvalEntry* e = EXP_OBTAIN(0);
        const std::string h = hex(e->data, e->string_descriptor->length);
        EXP_POP(1);
        push_char(h.c_str());
    });
    // Switches the mode off again, so that the cases that follow are not affected.
    eval_set_data_mode(nullptr);
}

// Inside the program's CONVERSION unit for '12X4'.
void condition_cases() {
    std::printf("== condition built-ins in the program's CONVERSION unit\n");
    CASE("ONCODE()", call("ONCODE", 0));
    CASE("ONCOUNT()", call("ONCOUNT", 0));
    CASE("ONCHAR()", call("ONCHAR", 0));
    CASE("ONSOURCE()", call("ONSOURCE", 0));
    // Asks the library for its own address and descriptor and compares the pointers. Two 1s mean
    // that the entry refers to the library's storage and holds no copy.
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
    ebcdic_case("ONLOC() in EBCDIC mode, as hexadecimal", "ONLOC");
    // ONCHAR() is the target here: its entry is pushed first, then the value, and the assignment
    // turns '12X4' into '1254'. It has to be the last case, because the earlier ones print the
    // source unchanged.
    CASE("ONCHAR() = '5', then ONSOURCE(): the conversion goes on with it", {
        call("ONCHAR", 0);
        push_char("5");
        PERFORM_ASSIGNMENT();
        call("ONSOURCE", 0);
    });
}

// Armed just before the program's own conversion, so that a CONVERSION unit that runs at another
// time reports itself but does not start condition_cases.
bool g_in_conversion = false;

// Inside the program's ENDFILE unit for INFILE.
void endfile_cases() {
    std::printf("== condition built-ins in the program's ENDFILE(INFILE) unit\n");
    CASE("ONCODE()", call("ONCODE", 0));
    CASE("ONFILE()", call("ONFILE", 0));
    ebcdic_case("ONFILE() in EBCDIC mode, as hexadecimal", "ONFILE");
}

// A line from here inside a case means that a condition got past the debugger's guard and reached
// the program.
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
        // Cleared before the cases run, so that a CONVERSION raised during them, or by the retried
        // conversion, cannot start them a second time.
        g_in_conversion = false;
        condition_cases();
    }
}
LOCAL void program_error(uint32_t) { say_on_unit("ERROR"); }
LOCAL void program_endfile(uint32_t) {
    say_on_unit("ENDFILE");
    // get_list looks at this flag once the unit has returned.
    g_end_of_infile = true;
    endfile_cases();
}

// Runs the whole driver. The sink is set first, so that no diagnostic is missed, and KVAQSTOI sets
// up the work pools that KVAQSTOT releases at the end.
LOCAL void builtin_scenarios(const uint8_t*) {
    dbg_set_diagnostic_sink({print_diagnostic, drop_listing});
    _KVAPZDDI(kLimits);
    KVAQSTOI();
    std::printf("== condition built-ins with no condition being handled\n");
    // These two must come before the program's own conversion below, while no condition is being
    // handled.
    CASE("ONCODE()", call("ONCODE", 0));
    CASE("ONSOURCE()", call("ONSOURCE", 0));
    math_cases();
    general_cases();
    string_cases();
    random_string_cases();
    std::printf("the program converts '12X4' to FIXED BINARY(31) itself\n");
    std::fflush(stdout);
    g_in_conversion = true;
    {
        const uint8_t type[2] = {kTypeCharacter, 0};
        // The length 4 leaves out the terminating zero of text.
        const StringDescriptor sd{2, kStrCharacter, 0, 0, 4};
        const ArithDescriptor td{kTypeFixedBinary, kArithLong, 31, 128};
        // Writable, since the CONVERSION unit assigns a new character through ONCHAR() while this
        // conversion is under way.
        static char text[5] = "12X4";
        int32_t value = 0;
        // The X makes the library raise CONVERSION, which runs program_conversion and with it
        // condition_cases. The call returns here once the conversion has gone on with the
        // corrected character.
        _KVAPCCAA(text, type, &sd, &value, &td);
        std::printf("  converted: %d\n", int(value));
    }
    KVAQSTOT();
}
