// Attention: the handlers' answers, the pop-up's screen and keys (scripted), and a real
// interrupt signal that a handler lets the program go on from.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exceptions_support.h"
#include "velmar/popup.h"

namespace {

using namespace exceptions_test;

std::vector<std::string> g_calls;
ConditionToken g_replacement;

void answer_go_on(int32_t* kind, int32_t* answer) {
    g_calls.push_back("go on " + std::to_string(*kind));
    *answer = -1;
}
void answer_nothing(int32_t* kind, int32_t* answer) {
    g_calls.push_back("nothing " + std::to_string(*kind));
    *answer = 0;
}
void answer_token(int32_t*, int32_t* answer) {
    g_calls.push_back("token");
    *answer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&g_replacement));
}

struct Handlers {
    std::vector<AttentionHandlerNode*> nodes;
    Handlers(std::initializer_list<void (*)(int32_t*, int32_t*)> routines) {
        g_calls.clear();
        for (auto r : routines)
            nodes.push_back(_ZAR2REVENTHANDLER(r));
    }
    ~Handlers() {
        for (auto* n : nodes)
            _ZAR2UEVENTHANDLER(n);
    }
};

struct Keys {
    explicit Keys(const char* script) { setenv("VELMAR_POPUP_KEYS", script, 1); }
    ~Keys() { unsetenv("VELMAR_POPUP_KEYS"); }
};

TEST(ExceptionsAttention, HandlerAnswers) {
    setup();
    ConditionToken token{};
    {
        // The newest handler is asked first; -1 keeps the program going without the pop-up.
        Handlers h{answer_nothing, answer_go_on};
        Keys keys("down,enter");
        EXPECT_EQ(zar2_attention_process(2, &token), AttentionAnswer::kGoOn);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"go on 2", "nothing 2"}));
    }
    {
        // Nobody answers: the pop-up decides (its second choice ends the run).
        Handlers h{answer_nothing};
        Keys keys("down,enter");
        EXPECT_EQ(zar2_attention_process(1, &token), AttentionAnswer::kEnd);
    }
    {
        Handlers h{answer_nothing};
        Keys keys("x,enter");
        EXPECT_EQ(zar2_attention_process(3, &token), AttentionAnswer::kGoOn);
    }
    {
        // A token answer ends the loop: the older handler is not asked.
        g_replacement = zar2_ctval(ctv::ZAR3209);
        Handlers h{answer_go_on, answer_token};
        EXPECT_EQ(zar2_attention_process(1, &token), AttentionAnswer::kToken);
        EXPECT_TRUE(token.same_condition(g_replacement));
        EXPECT_EQ(g_calls, (std::vector<std::string>{"token"}));
    }
    {
        _ZAROPTCB.interrupt = 0;
        Handlers h{answer_go_on};
        EXPECT_EQ(zar2_attention_process(1, &token), AttentionAnswer::kEnd);
        EXPECT_TRUE(g_calls.empty());
        _ZAROPTCB.interrupt = 1;
    }
    // An unknown handle is ignored; a removed handler is not called again.
    _ZAR2UEVENTHANDLER(reinterpret_cast<AttentionHandlerNode*>(&token));
    EXPECT_EQ(VOKDATA.attention_handlers, nullptr);
}

TEST(ExceptionsAttention, PopUpScreenAndKeys) {
    setup();
    std::strcpy(VOKDATA.program_name, "C:\\APPS\\PAYROLL.EXE");
    Keys keys("down,up,down,enter");
    EXPECT_EQ(zar2_attention_popup(), 1);
    const char* screen = velmar::popup_screen();
    const uint8_t* attributes = velmar::popup_attributes();
    auto at = [&](int row, int column) { return static_cast<uint8_t>(screen[row * 80 + column]); };
    auto text = [&](int row, int column, size_t n) { return std::string(screen + row * 80 + column, n); };
    // The box: 79 columns from row 2, a separator after the first area, the bottom after the second.
    EXPECT_EQ(at(2, 0), 0xDA);
    EXPECT_EQ(at(2, 1), 0xC4);
    EXPECT_EQ(at(2, 78), 0xBF);
    EXPECT_EQ(at(2, 79), ' ');
    for (int row = 3; row < 12; ++row) {
        SCOPED_TRACE(row);
        if (row == 7)
            continue;
        EXPECT_EQ(at(row, 0), 0xB3);
        EXPECT_EQ(at(row, 78), 0xB3);
    }
    EXPECT_EQ(at(7, 0), 0xC3);
    EXPECT_EQ(at(7, 78), 0xB4);
    EXPECT_EQ(at(12, 0), 0xC0);
    EXPECT_EQ(at(12, 78), 0xD9);
    // The message texts from column 5, blank-filled to 60 columns (their CR LF blanked), the
    // program's file name from column 7 of its line, the choices at column 12; the chosen one
    // highlighted.
    auto line = [](const char* message) { return (std::string(message) + std::string(60, ' ')).substr(0, 60); };
    EXPECT_EQ(text(3, 5, 60), line("ZAR3025I The program received an attention interrupt."));
    EXPECT_EQ(text(4, 5, 60), line("ZAR3026I Program:"));
    EXPECT_EQ(text(5, 5, 60), line("       PAYROLL.EXE"));
    EXPECT_EQ(text(6, 5, 60), line("ZAR3027I Select an action and press Enter."));
    EXPECT_EQ(text(8, 12, 60), line("ZAR3028I Continue the program."));
    EXPECT_EQ(text(9, 12, 60), line(""));
    EXPECT_EQ(text(10, 12, 60), line("ZAR3029I End the program."));
    EXPECT_EQ(text(11, 12, 60), line(""));
    EXPECT_EQ(attributes[10 * 80 + 12], velmar::kPopupHighlight);
    EXPECT_EQ(attributes[8 * 80 + 12], velmar::kPopupNormal);
}

TEST(ExceptionsAttention, InterruptSignalGoesOnWhenAHandlerSaysSo) {
    setup();
    Handlers h{answer_go_on};
    volatile int after = 0;
    raise(SIGINT);
    after = 1;
    EXPECT_EQ(after, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"go on 1"}));
    EXPECT_EQ(zar2_current_tcb()->newest_condition, nullptr);
}

}  // namespace
