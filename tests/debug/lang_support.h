// Helpers of the command-language tests: a diagnostic sink that records what would have gone to
// the front end, a session fixture that creates and releases the work pools, and printed forms of
// token streams and parse trees.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debug/diagnostics.h"
#include "debug/lexer.h"
#include "debug/parser.h"
#include "debug/work_pools.h"
#include "rt/debug_tables.h"

namespace langtest {

struct SentDiagnostic {
    int32_t code;
    std::vector<std::string> inserts;   // slots 1..count
};

inline std::vector<SentDiagnostic>& sent() {
    static std::vector<SentDiagnostic> list;
    return list;
}
inline std::vector<std::string>& listed() {
    static std::vector<std::string> list;
    return list;
}

inline int32_t capture_diagnostic(int32_t code, const char* const* inserts, uint32_t count) {
    SentDiagnostic d{code, {}};
    for (uint32_t i = 0; i < count; ++i) d.inserts.emplace_back(inserts[i]);
    sent().push_back(d);
    return 0;
}
inline int32_t capture_listing(const char* text, uint32_t length) {
    listed().emplace_back(text, length);
    return 0;
}

inline std::vector<int32_t> sent_codes() {
    std::vector<int32_t> codes;
    for (auto& d : sent()) codes.push_back(d.code);
    return codes;
}

// Records diagnostics for the life of a test and gives it fresh work pools.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        sent().clear();
        listed().clear();
        previous_ = dbg_set_diagnostic_sink({capture_diagnostic, capture_listing});
        KVAQSTOI();
        KVAQLEXI(nullptr, nullptr);
        dbg_set_double_byte_table(nullptr);
    }
    void TearDown() override {
        KVAQSTOT();
        dbg_set_diagnostic_sink(previous_);
    }

private:
    DiagnosticSink previous_{};
};

inline std::string varying(const void* v) {
    if (!v) return "<null>";
    uint16_t length;
    std::memcpy(&length, v, 2);
    return std::string(static_cast<const char*>(v) + 2, length);
}

inline std::string dump(const TextNode* root) {
    static char text[1 << 16];
    DumpBuffer out{text, sizeof text, 0};
    dbg_dump_text_tree(root, out);
    return std::string(text, out.length);
}

inline std::string parse_dump(const std::string& operand, bool assignment = false) {
    TextNode* root = KVAQPRSR(operand.data(), uint32_t(operand.size()), nullptr, assignment);
    std::string result = root ? dump(root) : "error";
    KVAQPRSD();
    return result;
}

// The token stream of an operand as "KIND:text" items separated by blanks, up to the end token.
inline std::string token_stream(const std::string& operand, int limit = 10000);

inline const char* kind_name(int kind) {
    static const char* names[] = {
        "UNDEFINED", "EOF", "IDENTIFIER", "INTEGER", "REAL", "IMAG", "STRING", "BIT_STR", "GRAPHIC_STR",
        "PERIOD", "COLON", "SEMICOLON", "LPAREN", "RPAREN", "COMMA", "EQUALS", "GT", "GE", "LT", "LE",
        "NE", "LCTR", "STAR", "DBL_COLON", "NOT", "VRULE", "DBL_VRULE", "AND", "DBL_STAR", "PLUS",
        "MINUS", "SLASH", "EQUALS_GT", "PLUS_GT", "ISUB", "IN_ERROR", "NATURAL"};
    return kind >= 0 && kind <= 36 ? names[kind] : "?";
}

inline std::string token_stream(const std::string& operand, int limit) {
    KVAQLEXS(operand.data(), uint32_t(operand.size()));
    std::string out;
    for (int i = 0; i < limit; ++i) {
        LexemeRecord r;
        KVAQLEXB(&r);
        if (!out.empty()) out += ' ';
        out += kind_name(r.kind);
        if (r.kind == LEX_EOF) break;
        out += ':';
        out += varying(r.text);
    }
    return out;
}

// A unit whose classes make "|" the OR character, "^" the NOT character and "$" and "#" national
// letters, and whose translate table keeps lower case.
struct UnitFixture {
    uint8_t classes[256] = {};
    uint8_t translate[256];
    const void* source_names[2] = {nullptr, nullptr};
    struct {
        const void* source_names;
        const uint8_t* classes;
        uint32_t flags;
    } cui;
    struct {
        uint32_t words[3];
        const uint8_t* translate;
        const void* symbols;
        const void* cui;
    } rib;
    uint8_t trailer[32] = {};
    struct {
        const void* cui;
        const uint8_t* trailer;
        const void* frame;
        const void* symbols;
    } entry;

    explicit UnitFixture(bool own_translate) {
        classes['|'] = 1;
        classes['^'] = 2;
        classes['$'] = 3;
        classes['#'] = 3;
        for (int i = 0; i < 256; ++i) translate[i] = uint8_t(i);
        cui = {source_names, classes, 0};
        rib = {{0, 0, 0}, own_translate ? translate : nullptr, nullptr, &cui};
        const void* rib_address = &rib;
        std::memcpy(trailer + 28, &rib_address, 4);
        const uint32_t compiled_for_debugging = kProcDebugTables;
        std::memcpy(trailer + 4, &compiled_for_debugging, 4);
        entry = {&cui, trailer, nullptr, nullptr};
    }
};

inline std::string source_path(const std::string& relative) {
    const char* root = std::getenv("RT_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

}  // namespace langtest
