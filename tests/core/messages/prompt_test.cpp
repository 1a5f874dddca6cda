// The prompt service with a handler of event 6: the reply in pieces of up to 265 bytes (answer
// 8 asks to be called again with a full piece, answer 4 ends the reply), and a handler that
// fails or answers otherwise, after which the prompt is written and the rest of the reply read
// from the input handle, behind the pieces already taken.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/internal.h"
#include "rbcore/services.h"

namespace {

struct PromptEventData {
    uint32_t size;
    uint32_t prompt_length;
    const char* prompt;
    uint32_t input_handle;
    uint32_t reply_length;
    char* reply;
};

struct Piece {
    std::string text;
    uint32_t return_code, answer;
};
std::vector<Piece> g_pieces;
std::vector<std::string> g_prompts;   // what each call carried as its prompt

uint32_t piece_handler(Zar2EventBlock* block) {
    auto* data = static_cast<PromptEventData*>(block->data);
    g_prompts.push_back(data->prompt ? std::string(data->prompt, data->prompt_length) : "(none)");
    EXPECT_EQ(data->size, 24u);
    EXPECT_EQ(std::string(block->caller), "ZAR");
    if (g_pieces.empty()) {
        block->return_code = 1;
        return 0;
    }
    Piece p = g_pieces.front();
    g_pieces.erase(g_pieces.begin());
    std::memcpy(data->reply, p.text.data(), p.text.size());
    data->reply_length = uint32_t(p.text.size());
    block->return_code = p.return_code;
    block->answer = p.answer;
    return p.answer;
}

std::string prompt_with(const std::vector<Piece>& pieces, const std::string& input) {
    g_pieces = pieces;
    g_prompts.clear();
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    close(fds[1]);
    ConditionToken fc;
    _ZAR2REGEVTHNDLER(6, piece_handler, &fc);
    int32_t handle = fds[0];
    char* reply = nullptr;
    int32_t length = 0;
    _ZAR2PRMT(&handle, &reply, &length, "", &fc);
    EXPECT_TRUE(fc.is_success());
    _ZAR2REGEVTHNDLER(6, nullptr, &fc);
    close(fds[0]);
    std::string r(reply ? reply : "", size_t(length));
    if (reply) {
        void* block = reply;
        ZAR2FRTL(&block, &fc);
    }
    return r;
}

TEST(PromptEventHandler, PiecesMakeTheReplyAndAFailedHandlerLeavesTheRestToTheInput) {
    zar2_process_setup();
    const std::string full(265, 'a');
    // One short piece with answer 8 is a whole reply; the input is not read.
    EXPECT_EQ(prompt_with({{"abc\r\n", 0, 8}}, "unread\n"), "abc\r\n");
    EXPECT_EQ(g_prompts.size(), 1u);
    // A full piece with 8 asks again (without the prompt); answer 4 ends the reply.
    EXPECT_EQ(prompt_with({{full, 0, 8}, {full, 0, 8}, {"end", 0, 4}}, ""), full + full + "end");
    ASSERT_EQ(g_prompts.size(), 3u);
    EXPECT_EQ(g_prompts[1], "(none)");
    // A full piece with 4 is complete as it is.
    EXPECT_EQ(prompt_with({{full, 0, 4}}, "unread\n").size(), 265u);
    // A return code, or another answer, drops the handler: the input handle gives the rest of
    // the line behind the pieces taken.
    EXPECT_EQ(prompt_with({{full, 0, 8}, {"x", 1, 4}}, "rest\n"), full + "rest\r\n");
    EXPECT_EQ(prompt_with({{"ignored", 0, 0}}, "typed\n"), "typed\r\n");
    EXPECT_EQ(prompt_with({}, "typed\n"), "typed\r\n");
}

}  // namespace
