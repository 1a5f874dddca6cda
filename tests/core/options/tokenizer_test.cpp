// The option tokenizer: token-string images, the two sizing and end-of-string faults, and
// random and adversarial option strings. Inputs and outputs sit right before a page that may not
// be touched, so any read or write past their exact size ends the test with a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "options_fixture.h"

namespace {

// A block of exactly n usable bytes that ends where an inaccessible page begins.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t n) : n_(n) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t data_pages = (n + page_ - 1) / page_;
        total_ = (data_pages + 1) * page_;
        base_ = static_cast<uint8_t*>(mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_ + data_pages * page_, page_, PROT_NONE);
        data_ = base_ + data_pages * page_ - n;
    }
    ~GuardedBlock() { munmap(base_, total_); }
    uint8_t* data() { return data_; }
    size_t size() const { return n_; }

private:
    size_t n_, page_, total_;
    uint8_t* base_;
    uint8_t* data_;
};

struct Tokenized {
    int result;
    std::string tokens;
};

// Tokenizes text placed without a terminating NUL right before a guard page, into an output of
// exactly the given capacity (by default the documented size) before another guard page.
Tokenized tokenize(const std::string& text, size_t capacity = SIZE_MAX) {
    GuardedBlock in(text.size());
    std::memcpy(in.data(), text.data(), text.size());
    if (capacity == SIZE_MAX)
        capacity = zar2_token_capacity(text.size());
    GuardedBlock out(capacity);
    size_t used = 0;
    int r = zar2_options_tokenize(reinterpret_cast<const char*>(in.data()), text.size(), out.data(), capacity, &used);
    EXPECT_LE(used, capacity);
    return {r, std::string(reinterpret_cast<char*>(out.data()), used)};
}

// The token string's own shape: 0-ended words, a 1 only after a 0, one 2 at the very end.
void expect_well_formed(const std::string& t, const std::string& what) {
    ASSERT_FALSE(t.empty()) << what;
    EXPECT_EQ(t.back(), '\x02') << what;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        EXPECT_NE(t[i], '\x02') << what << " at " << i;
        if (t[i] == '\x01') {
            EXPECT_TRUE(i > 0 && t[i - 1] == '\0') << what << " at " << i;
        }
    }
    if (t.size() > 1) {
        EXPECT_EQ(t[t.size() - 2], '\x01') << what;
    }
}

using namespace std::string_literals;

TEST_F(OptionsTest, TokenStringImages) {
    struct Case { std::string text; std::string tokens; } cases[] = {
        {"", "\x02"s},
        {"X", "X\0\x01\x02"s},
        {"rptopts(on)", "RPTOPTS\0ON\0\x01\x02"s},
        {"RPTOPTS(ON) RPTSTG(ON)", "RPTOPTS\0ON\0RPTSTG\0ON\0\x01\x02"s},
        {"RPTOPTS(ON),RPTSTG(ON)", "RPTOPTS\0ON\0\x01RPTSTG\0ON\0\x01\x02"s},
        {"HEAP(,64k)", "HEAP\0\0" "64K\0\x01\x02"s},
        {"A()", "A\0\0\x01\x02"s},
        {"A,,B,", "A\0\x01" "B\0\x01\x02"s},
        {",,,", "\x02"s},
        {"T(a,'x, (y)',\"q\")", "T\0A\0'x, (y)'\0\"q\"\0\x01\x02"s},
        {"\tA\r\n(\vB\f)", "A\0B\0\x01\x02"s},
    };
    for (const Case& c : cases) {
        Tokenized t = tokenize(c.text);
        EXPECT_EQ(t.result, kTokenOk) << c.text;
        EXPECT_EQ(t.tokens, c.tokens) << c.text;
    }
}

// A one-character string makes four bytes of tokens: the 2n + 1 bytes of the original sizing
// are one short. The tokenizer refuses rather than writing past a short buffer.
TEST_F(OptionsTest, OneCharacterStringFitsItsTokenBuffer) {
    EXPECT_EQ(tokenize("X", 3).result, kTokenOverflow);
    Tokenized t = tokenize("X");
    EXPECT_EQ(t.result, kTokenOk);
    EXPECT_EQ(t.tokens, "X\0\x01\x02"s);
    // Every short string of every shape fits the documented size.
    const char alphabet[] = {'A', ',', '(', ')', '\'', ' '};
    for (int len = 0; len <= 5; ++len) {
        int combos = 1;
        for (int i = 0; i < len; ++i)
            combos *= 6;
        for (int k = 0; k < combos; ++k) {
            std::string s;
            for (int i = 0, v = k; i < len; ++i, v /= 6)
                s += alphabet[v % 6];
            Tokenized r = tokenize(s);
            EXPECT_NE(r.result, kTokenOverflow) << s;
            if (r.result == kTokenOk) {
                expect_well_formed(r.tokens, s);
            }
        }
    }
}

// A double-byte lead byte as the last character has no trail byte: it is taken alone and the
// scan stops at the end of the string (which here has no NUL behind it, only the guard page).
TEST_F(OptionsTest, TrailingLeadByteStopsAtTheEnd) {
    const uint8_t ranges[] = {0x81, 0x9F, 0xE0, 0xFC};
    zar2_dbcs_environment_set(ranges, 2);
    EXPECT_EQ(zar2_is_dbcs_lead(0x81), 1);
    EXPECT_EQ(zar2_is_dbcs_lead(0xA0), 0);

    Tokenized t = tokenize("A\x81");
    EXPECT_EQ(t.result, kTokenOk);
    EXPECT_EQ(t.tokens, "A\x81\0\x01\x02"s);
    // Inside quotes the trail byte of a pair never closes them; a lead byte at the end leaves the
    // quote open.
    EXPECT_EQ(tokenize("M('\x81')").result, ctv::ZAR3552);
    EXPECT_EQ(tokenize("M('\x81").result, ctv::ZAR3552);
    t = tokenize("M('\x81'x')");
    EXPECT_EQ(t.result, kTokenOk);
    EXPECT_EQ(t.tokens, "M\0'\x81'x'\0\x01\x02"s);
    // A pair passes unchanged, its trail byte not upper-cased; a control byte is no trail byte.
    EXPECT_EQ(tokenize("a\x81z").tokens, "A\x81z\0\x01\x02"s);
    EXPECT_EQ(tokenize("a\x81\x01").result, ctv::ZAR3551);
    EXPECT_EQ(tokenize("a\xE0\t").tokens, "A\xE0\0\x01\x02"s);
    // The platform's stand-in reads its ranges from VELMAR_DBCS_LEAD.
    setenv("VELMAR_DBCS_LEAD", "81-9F,E0-FC", 1);
    zar2_dbcs_environment_set(nullptr, 0);
    zar2_dbcs_environment_read();
    EXPECT_EQ(zar2_is_dbcs_lead(0x9F), 1);
    EXPECT_EQ(zar2_is_dbcs_lead(0xFD), 0);
}

// No option string, of any length or content, faults the start-up: each is tokenised with exact
// bounds and then processed the whole way from a NUL-terminated copy before a guard page.
TEST_F(OptionsTest, RandomAndAdversarialStrings) {
    std::vector<std::string> inputs = {"", "(", ")", "'", "\"", ",", "((", "))", "()()", "A(B)(C)", "A)(",
                                       "'''", "\"'\"", "HEAP(1,2", "TEST('", "TEST(\")", std::string(65536, '('),
                                       std::string(65536, ')'), std::string(65536, '\''), std::string(65536, ','),
                                       std::string(65536, 'A'), std::string(65536, '\x81')};
    for (int b = 1; b < 256; ++b)
        inputs.push_back(std::string(1, static_cast<char>(b)));
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    inputs.push_back(every);
    std::string pairs;
    for (int i = 0; i < 32768; ++i)
        pairs += "a,";
    inputs.push_back(pairs);
    std::mt19937 rng(20260307);
    const char structural[] = "(),'\" AZaz09*;K";
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % 200, ' ');
        for (char& c : s)
            c = rng() % 2 ? structural[rng() % (sizeof structural - 1)] : static_cast<char>(1 + rng() % 255);
        inputs.push_back(s);
    }

    const uint8_t ranges[] = {0x81, 0x9F, 0xE0, 0xFC};
    for (int dbcs = 0; dbcs < 2; ++dbcs) {
        zar2_dbcs_environment_set(ranges, dbcs ? 2 : 0);
        for (const std::string& s : inputs) {
            Tokenized t = tokenize(s);
            ASSERT_TRUE(t.result == kTokenOk || t.result == ctv::ZAR3551 || t.result == ctv::ZAR3552 ||
                        t.result == ctv::ZAR3553) << t.result;
            if (t.result == kTokenOk) {
                expect_well_formed(t.tokens, s.substr(0, 40));
            }

            GuardedBlock text(s.size() + 1);
            std::memcpy(text.data(), s.c_str(), s.size() + 1);
            g_option_messages.clear();
            program(reinterpret_cast<const char*>(text.data()));
            for (const RecordedMessage& m : g_option_messages)
                for (const std::string& insert : m.inserts)
                    ASSERT_LE(insert.size(), 254u);
            zar2_options_reset();
        }
    }
}

}  // namespace
