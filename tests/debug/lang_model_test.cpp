// Differential test of the lexer and the parser against the independent model in lang_model.py:
// a few thousand random commands with a fixed seed (LANG_MODEL_CASES and LANG_MODEL_SEED choose
// a larger or another run).
#include "lang_support.h"

#include <cstdio>

using namespace langtest;

namespace {

// Hex lets an operand hold tabs, line ends and other bytes without breaking the line format. An
// odd last digit is ignored, and stoi throws on a pair that doesn't start with a hex digit.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Empty fields are kept, so a line with three tabs always gives four parts.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

class LanguageModel : public LangTest {};

TEST_F(LanguageModel, LexerAndParserAgreeWithTheModel) {
    const char* env_cases = std::getenv("LANG_MODEL_CASES");
    const char* env_seed = std::getenv("LANG_MODEL_SEED");
    std::string cases = env_cases ? env_cases : "3000";
    std::string seed = env_seed ? env_seed : "20261221";
    std::string command = "python3 " + source_path("tests/debug/lang_model.py") + " " + seed + " " + cases;
    FILE* pipe = popen(command.c_str(), "r");
    // popen succeeds even if the script can't start. That shows up later in the exit status and
    // the number of cases.
    ASSERT_NE(pipe, nullptr);

    // The unit holds pointers to its own members, so it must not be copied.
    static UnitFixture unit(false);
    uint8_t classes[256];
    // The unit's special characters have class 0 in the base table, so OR just adds them: "|"
    // becomes 0 | 1 = 1.
    for (int i = 0; i < 256; ++i) classes[i] = CHT_TBL[i] | unit.classes[i];

    int checked = 0, rejected = 0, failures = 0;
    std::string line;
    char buffer[1 << 16];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::vector<std::string> f = split_tabs(line);
        ASSERT_EQ(f.size(), 4u) << line;
        bool assignment = f[0] == "1";
        std::string operand = from_hex(f[1]);

        sent().clear();
        KVAQLEXI(nullptr, classes);
        std::string stream = token_stream(operand);
        TextNode* root = KVAQPRSR(operand.data(), uint32_t(operand.size()), &unit.entry, assignment);
        // The tree is printed to a string before KVAQPRSD ends the parse.
        std::string tree = root ? dump(root) : "error";
        KVAQPRSD();
        std::vector<int32_t> expected_codes;
        // A rejected command may send 1037 alone and an accepted one nothing, so a diagnostic from
        // the lexer also counts as a failure.
        if (tree == "error") expected_codes.push_back(1037);

        bool ok = stream == f[2] && tree == f[3] && sent_codes() == expected_codes;
        // Every mismatch is counted, but only the first ten are printed.
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << "command: " << operand << (assignment ? "  (assignment)" : "")
                          << "\n  tokens: " << stream << "\n  model:  " << f[2]
                          << "\n  tree:   " << tree << "\n  model:  " << f[3];
        }
        ++checked;
        rejected += tree == "error";
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(failures, 0);
    // Catches a script that stops early.
    EXPECT_EQ(checked, std::stoi(cases));
    // The run must exercise both outcomes.
    EXPECT_GT(rejected, checked / 20);
    // With 3000 cases, more than 150 and fewer than 1500 must be rejected. A run of very few cases
    // can miss these bounds by chance.
    EXPECT_LT(rejected, checked / 2);
}

}  // namespace
