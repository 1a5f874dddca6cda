// Runs the debugger's fixture program (tests/kit/fixtures/debug_program.S) under a debug session
// whose front end is in this program (front_end_recorder.cpp) and animates the run; at its
// location reports it evaluates command operands over the program's data as the command loop
// hands them to the back ends: LIST (every "03" line byte for byte), assignments, the targets
// of hexadecimal dumps and watches, and pointer operands, each with the diagnostics it sent.
//   statement 2  (DBGMAIN): random expressions over the program's variables, their listed
//                values held to Python's decimal (display_oracle.py); scalars, arrays and
//                cross-sections, unaligned bit arrays, structures, literals, operators, built-in
//                calls, locators and the errors of each;
//   statement 8  (WORK, before LOCAL = N * 100): the assignment N = 5;
//   statement 9  (WORK, after it): LOCAL shows the program's use of the new N, and assignments
//                that fail leave the target as it was;
//   statement 12 (INNER): based variables through locators, adjustable members, labels, files,
//                and the dump, watch and pointer back ends;
//   statement 16 (DEEP, EBCDIC data): a structure in the host code page, host literals.
// Output is compared with debug_display.out; an address that is not the expected one prints
// FAULT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/block_list.h"
#include "debug/diagnostics.h"
#include "debug/eval_display.h"
#include "debug/parser.h"
#include "debug/session.h"
#include "debug/work_pools.h"
#include "front_end_recorder.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"


extern "C" uint8_t dbg_count[], dbg_p[], dbg_table[], dbg_a[], dbg_title[], dbg_flags[], dbg_q_store[], dbg_hostrec[],
    dbg_s[], dbg_price[], dbg_price_pd[];

namespace {

int faults = 0;

void fault(const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    ++faults;
}

uint32_t u32(const void* p) { return uint32_t(uintptr_t(p)); }

int32_t print_diagnostic(int32_t code, const char* const* inserts, uint32_t count) {
    std::printf("  diagnostic %d", int(code));
    for (uint32_t i = 0; i < count; ++i)
        std::printf(" [%s]", inserts[i]);
    std::printf("\n");
    return 0;
}

int32_t print_listing(const char* text, uint32_t length) {
    std::printf("  03 \"%.*s\"\n", int(length), text);
    return 0;
}

const ActiveBlockEntry* block = nullptr;

void outcome(EvalOutcome o) {
    if (o == kEvalEscaped)
        std::printf("  (escaped)\n");
    else if (o == kEvalCondition)
        std::printf("  (condition)\n");
}

TextNode* parse(const char* kind, const char* operand, bool assignment) {
    const size_t n = std::strlen(operand);
    if (n > 60)
        std::printf("%s %.30s... (%zu characters)\n", kind, operand, n);
    else
        std::printf("%s %s\n", kind, operand);
    TextNode* root = KVAQPRSR(operand, uint32_t(std::strlen(operand)), block, assignment ? 1 : 0);
    if (!root)
        std::printf("  (does not parse)\n");
    return root;
}

void list(const char* operand) {
    if (TextNode* root = parse("LIST", operand, false))
        outcome(KVAQEXPL(root, block, operand, uint32_t(std::strlen(operand))));
    KVAQPRSD();
}

void assign(const char* operand) {
    if (TextNode* root = parse("ASSIGN", operand, true))
        outcome(KVAQEXPA(root, block));
    KVAQPRSD();
}

// The dump back end; the address is checked against `expected` (null: not checked).
void dump_target(const char* operand, const void* expected) {
    if (TextNode* root = parse("DUMP", operand, false)) {
        uint32_t address = 0, length = 0;
        const EvalOutcome o = KVAQEXPH(root, block, &address, &length);
        outcome(o);
        std::printf("  length %u\n", unsigned(length));
        if (o == kEvalCompleted && expected && address != u32(expected))
            fault(std::string(operand) + ": dump address");
    }
    KVAQPRSD();
}

void watch_target(const char* operand, const void* expected) {
    if (TextNode* root = parse("WATCH", operand, false)) {
        WatchStorage w{};
        const EvalOutcome o = KVAQEXPC(root, block, &w);
        outcome(o);
        std::printf("  length %u, type %s, string descriptor %s\n", unsigned(w.length),
                    w.type_descriptor ? std::to_string(w.type_descriptor[0]).c_str() : "none",
                    w.string_descriptor ? std::to_string(w.string_descriptor->length).c_str() : "none");
        if (o == kEvalCompleted && expected && w.address != expected)
            fault(std::string(operand) + ": watch address");
    }
    KVAQPRSD();
}

void pointer_value(const char* operand, uint32_t expected) {
    if (TextNode* root = parse("POINTER", operand, false)) {
        EvalOutcome o;
        const uint32_t v = KVAQEXPP(root, block, &o);
        outcome(o);
        std::printf("  value %s\n", v == expected ? "as expected" : (v ? "WRONG" : "0"));
        if (v != expected)
            fault(std::string(operand) + ": pointer value");
    }
    KVAQPRSD();
}

uint32_t word_at(uint32_t a) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const void*>(uintptr_t(a)), 4);
    return w;
}

void stop(const char* where) {
    block = dbg_current_block();
    std::printf("\n---- %s ----\n", where);
}

// The fixture's picture descriptor is the one the picture analyser makes of its text.
void check_picture() {
    uint8_t made[64] = {};
    _KVAPBPIC("999V99", 6, made, 31);
    if (std::memcmp(made, dbg_price_pd, 14) != 0) {
        std::string bytes;
        for (int i = 0; i < 14; ++i)
            bytes += " " + std::to_string(made[i]);
        fault("PRICE's picture descriptor: the analyser makes" + bytes);
    }
}

// ---- Random expressions held to Python's decimal ----

uint32_t seed = 20261227;
uint32_t random_below(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
}

// Integers: FIXED BINARY variables and elements, XN literals, decimal integer literals (converted
// to binary exactly when they meet a binary operand).
std::string integer_leaf() {
    char text[32];
    switch (random_below(5)) {
    case 0: std::snprintf(text, sizeof text, "A(%u,%u)", random_below(3) + 1, random_below(4) + 1); break;
    case 1: std::snprintf(text, sizeof text, "TABLE(%u)", random_below(3) + 1); break;
    case 2: return "COUNT";
    case 3: std::snprintf(text, sizeof text, "'%08X'XN", unsigned(int32_t(random_below(200)) - 100)); break;
    default: std::snprintf(text, sizeof text, "%u", random_below(100)); break;
    }
    return text;
}

// FIXED DECIMAL only: B.C and decimal literals with and without a fraction.
std::string decimal_leaf() {
    char text[32];
    switch (random_below(3)) {
    case 0: return "B.C";
    case 1: std::snprintf(text, sizeof text, "%u.%02u", random_below(100), random_below(100)); break;
    default: std::snprintf(text, sizeof text, "%u", random_below(1000)); break;
    }
    return text;
}

std::string random_expression(int depth, std::string (*leaf)()) {
    if (depth == 0 || random_below(4) == 0)
        return random_below(6) == 0 ? "-" + leaf() : leaf();
    static const char* const ops[] = {" + ", " - ", " * "};
    return "(" + random_expression(depth - 1, leaf) + ops[random_below(3)] + random_expression(depth - 1, leaf) + ")";
}

std::string last_line;
int32_t last_diagnostic = 0;

void random_expressions(int count) {
    char folder[] = "/tmp/debug_display.XXXXXX";
    if (!mkdtemp(folder)) {
        fault("no folder for the oracle's input");
        return;
    }
    const std::string cases = std::string(folder) + "/cases.txt";
    FILE* f = std::fopen(cases.c_str(), "w");
    const DiagnosticSink printing = dbg_set_diagnostic_sink(
        {[](int32_t code, const char* const*, uint32_t) { return last_diagnostic = code, int32_t(0); },
         [](const char* text, uint32_t length) { return last_line.assign(text, length), int32_t(0); }});
    int conditions = 0;
    for (int i = 0; i < count; ++i) {
        const std::string e = random_expression(3, i % 2 ? decimal_leaf : integer_leaf);
        last_line.clear();
        last_diagnostic = 0;
        TextNode* root = KVAQPRSR(e.c_str(), uint32_t(e.size()), block, 0);
        if (root && KVAQEXPL(root, block, e.c_str(), uint32_t(e.size())) == kEvalCompleted)
            std::fprintf(f, "%s\t%s\n", e.c_str(), last_line.c_str());
        else
            ++conditions;
        KVAQPRSD();
    }
    std::fclose(f);
    dbg_set_diagnostic_sink(printing);
    std::printf("random expressions: %d listed, %d not\n", count - conditions, conditions);
    std::fflush(stdout);
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + DISPLAY_ORACLE + " " + cases;
    if (std::system(cmd.c_str()) != 0)
        fault("the oracle did not run");
    std::remove(cases.c_str());
    rmdir(folder);
}

void in_main() {
    check_picture();
    random_expressions(400);
    // Scalars, arrays, cross-sections and structures.
    list("COUNT");
    list("A(2,3) + B.C * 2");
    list("B.C");
    list("TABLE");
    list("TABLE(2)");
    list("A(2,*)");
    list("A(*,4)");
    list("A");
    list("FLAGS");
    list("FLAGS(5)");
    list("FLAGS(3) || FLAGS(4)");
    list("S");
    list("s.b");
    list("S.B.M * 10");
    list("TITLE");
    list("TITLE || '?'");
    list("PRICE");
    list("PRICE + 1");
    list("'C1C2'GX");
    // Literals and operators.
    list("1 + 2");
    list("'A' || 'B'");
    list("'1'B | '001'B");
    list("^'1010'B");
    list("'1100'B ^ '1010'B");
    list("COUNT & '1'B");
    list("'FFFFFFFF'XN");
    list("'7FFFFFFF'XN + 0");
    list("-COUNT");
    list("COUNT > 5");
    list("1.5E0 * 2");
    // Locators.
    std::memset(dbg_p, 0, 4);
    list("CELL");
    list("P->CELL");
    const uint32_t fixed_pointer = 0x0001E800;
    std::memcpy(dbg_p, &fixed_pointer, 4);
    list("P");
    list("P + 4");
    std::memset(dbg_p, 0, 4);
    list("O");
    list("COUNT->CELL");
    list("TABLE->CELL");
    list("O->CELL");
    // Built-ins through the walker.
    list("ORDINALNAME(COLOR)");
    list("ORDINALNAME(ORDINALSUCC(COLOR))");
    list("ORDINALNAME()");
    list("ORDINALNAME(COLOR, COLOR)");
    list("ORDINALNAME(*)");
    list("ORDINALNAME(TABLE)");
    list("ORDINALNAME(COUNT)");
    list("ORDINALNAME(ORDINALSUCC(COUNT))");
    list("ORDINALSUCC(ORDINALNAME(COLOR))");
    list("SQRT(2)");
    list("SQRT(B.C * 4)");
    list("SQRT(-1)");
    list("INDEX(TITLE, 'TURE')");
    list("INDEX(TITLE, 'X') + 1");
    list("SUBSTR(TITLE, 2, 3)");
    list("VERIFY(TITLE, 'FIXTURE')");
    list("TALLY(TITLE || TITLE, 'XT')");
    list("HBOUND(A, 2) * 10 + LBOUND(A, 1)");
    list("DIM(TABLE)");
    list("DIM(A)");
    list("DIM(S)");
    list("DIM(A(2,*))");
    list("ADDR(TABLE(3)) - ADDR(TABLE(1))");
    list("ADDR(A(2,*)) - ADDR(A)");
    list("ADDR(P)->P = P");
    list("IAND(COUNT, 3) + IOR(8, 1)");
    list("ONCODE");
    list("LENGTH(TITLE)");
    assign("D1 = SQRT(2)");
    list("D1");
    assign("D1 = 12");
    list("D1");
    // Values that have no display form.
    list("COLOR");
    list("SYSPRINT");
    list("L");
    list("AR");
    list("AR = AR");
    // Errors.
    list("TABLE(0)");
    list("TABLE(4)");
    list("TABLE(1,2)");
    list("A(2)");
    list("TABLE(TABLE)");
    list("TABLE(P)");
    list("TABLE + 1");
    list("NOSUCHNAME");
    list("S.NOSUCH");
    list("COUNT / 0");
    list("COUNT + 'X1'");
    list("P + P");
    // Bad input: nesting deeper than the parser's stack, and a literal of 100 KB.
    list((std::string(1000, '(') + "1" + std::string(1000, ')')).c_str());
    list(("'" + std::string(100 * 1024, 'x') + "'").c_str());
    // Chains of left-associative operators nest as deep as they are long: 1,000 terms are
    // walked, 200,000 are too deep for the walk; a chain of concatenations longer than two of
    // the longest strings is cut there (warning 1053 for each concatenation cut).
    std::string chain = "1";
    for (int i = 1; i < 200000; ++i) {
        chain += "+1";
        if (i == 999)
            list(chain.c_str());
    }
    list(chain.c_str());
    std::string titles = "(TITLE";
    for (int i = 1; i < 8194; ++i)
        titles += "||TITLE";
    list((titles + ") = TITLE").c_str());
    list((titles + ") > TITLE").c_str());
    // Subscripts nested as deep as the parser takes them (255 levels), and one deeper.
    for (int depth : {255, 256}) {
        std::string nested = "1";
        for (int i = 0; i < depth; ++i)
            nested = "TABLE(" + nested + ")/10";
        list(nested.c_str());
    }
}

void before_local() {
    list("N");
    assign("N = 5");
    list("N");
}

void after_local() {
    list("LOCAL");
    // Assignments that fail leave their targets as they were.
    assign("WIDTH = 123456789012");
    assign("WIDTH = 10 / 0");
    assign("WIDTH = 'abc'");
    assign("WIDTH = TABLE");
    assign("TABLE = 1");
    assign("A(4,1) = 0");
    assign("1 = WIDTH");
    assign("SYSPRINT = SYSPRINT");
    list("WIDTH");
    assign("WIDTH = WIDTH * 3 + 1");
    list("WIDTH");
    assign("TITLE = 'CHANGED'");
    list("TITLE");
    assign("A(3,4) = B.C");
    list("A(3,*)");
    assign("K = 99");
    list("ADJ.K");
}

void in_inner() {
    list("RP->RV");
    list("Q->QV");
    list("RV");
    list("P->CELL");
    list("Q->CELL");
    list("RP->QV");
    list("ADJ.V");
    list("ADJ.V(2)");
    list("C");
    list("G(2).C(1)");
    list("G(2)");
    list("ADJ");
    list("NAME");
    list("HERE");

    pointer_value("RP", word_at(word_at(block->frame + 8)));
    pointer_value("Q", u32(dbg_q_store));
    pointer_value("Q + 8", u32(dbg_q_store) + 8);
    pointer_value("COUNT", 0);
    pointer_value("TABLE", 0);
    pointer_value("1 / 0", 0);

    dump_target("COUNT", dbg_count);
    dump_target("TABLE", dbg_table);
    dump_target("TABLE(3)", dbg_table + 4);
    dump_target("A", dbg_a);
    dump_target("A(2,*)", dbg_a + 16);
    dump_target("A(*,1)", nullptr);
    dump_target("FLAGS", dbg_flags);
    dump_target("TITLE", dbg_title);
    dump_target("PRICE", dbg_price);
    dump_target("S.B.M", dbg_s + 4);
    dump_target("1 + 2", nullptr);
    dump_target("NOSUCH", nullptr);

    watch_target("COUNT", dbg_count);
    watch_target("TITLE", dbg_title);
    watch_target("FLAGS(4)", dbg_flags);
    watch_target("P", dbg_p);
    watch_target("L", nullptr);
    watch_target("A(3,*)", dbg_a + 32);
    watch_target("A(*,1)", nullptr);
    watch_target("COUNT + 1", nullptr);
    watch_target("S", dbg_s);
}

void in_deep() {
    list("HOSTREC");
    list("hostrec.hname");
    list("HQTY");
    list("HNAME = 'SMITH'");
    list("'C1'X = 'A'");
    list("'A' || HNAME");
    list("HNAME || 'C1C2'X");
    assign("HNAME = 'JONES'");
    list("HNAME");
    std::printf("  stored: %02X %02X %02X %02X %02X\n", dbg_hostrec[0], dbg_hostrec[1], dbg_hostrec[2], dbg_hostrec[3],
                dbg_hostrec[4]);
    assign("HQTY = HQTY + 1");
    list("HQTY");
    watch_target("HOSTREC", dbg_hostrec);
    list("HOSTTEXT");
}

}  // namespace

// The front end: "17" (animate) to every "01", so that every statement reports its location,
// and the cases at the location reports. The cases' diagnostics and lines are printed here, not
// sent to the front end.
std::string front_end_answer(const std::string& message) {
    const std::string code = message.substr(0, 2);
    if (code == "01")
        return "17";
    if (code == "15") {
        std::printf("\nsession end; %d faults\n", faults);
        std::fflush(stdout);
    }
    if (code != "07" || message.size() < 9)
        return "00";
    const uint32_t statement = uint32_t(std::stoul(message.substr(2, 7)));
    const std::string source = message.substr(9);
    const DiagnosticSink session_sink = dbg_set_diagnostic_sink({print_diagnostic, print_listing});
    switch (statement) {
    case 2: stop("statement 2, DBGMAIN"); in_main(); break;
    case 8: stop("statement 8, WORK before LOCAL = N * 100"); before_local(); break;
    case 9: stop("statement 9, WORK after it"); after_local(); break;
    case 12: stop("statement 12, INNER"); in_inner(); break;
    case 16:
        if (source == "dbgfix.inc") {
            stop("statement 16, DEEP (EBCDIC data)");
            in_deep();
        }
        break;
    }
    dbg_set_diagnostic_sink(session_sink);
    std::fflush(stdout);
    return "00";
}
