// The instruction length that _ZAR2MOVEEIP steps over, against the assembler's own encoding of
// each form: every form is assembled with `as --32` and its bytes decoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/exceptions/exceptions.h"

namespace {

std::vector<uint8_t> assemble(const std::string& dir, const std::string& line) {
    const std::string s = dir + "/form.s", o = dir + "/form.o", bin = dir + "/form.bin";
    {
        std::ofstream out(s);
        out << "\t.text\n\t" << line << "\n";
    }
    const std::string cmd = "as --32 -o " + o + " " + s + " && objcopy -O binary -j .text " + o + " " + bin;
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream in(bin, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Form {
    const char* text;
    bool stepped;     // false: not a form _ZAR2MOVEEIP steps over
};

TEST(ExceptionsMoveEipLength, EveryFormAgainstTheAssembler) {
    char templ[] = "/tmp/exc_len_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const Form forms[] = {
        {"idivl %ecx", true},                          // F7 F9: mod 3
        {"divl (%eax)", true},                         // mod 0
        {"divl 0x12345678", true},                     // mod 0, r/m 5: disp32
        {"idivl (%eax,%ebx,4)", true},                 // mod 0, SIB
        {"idivl 0x12345678(,%ebx,4)", true},           // mod 0, SIB base 5: disp32 follows (7 bytes)
        {"idivl 0x12345678(,%ebp,2)", true},
        {"idivl 8(%ebp)", true},                       // mod 1
        {"idivl 8(%esp)", true},                       // mod 1, SIB
        {"idivl 0x1000(%eax)", true},                  // mod 2
        {"idivl 0x1000(%esp)", true},                  // mod 2, SIB
        {"divb %cl", true},
        {"divb 4(%eax)", true},
        {"idivw %cx", true},                           // operand-size prefix
        {"idivw 2(%eax,%ecx,8)", true},
        {"fs idivl (%eax)", true},                     // segment prefix
        {".byte 0xf0, 0x2e, 0x3e, 0x26\n\tdivl (%ecx)", true},   // four prefixes
        {"negl 0x10(%ebx,%esi,2)", true},
        {"notl %eax", true},
        {"mull 0x20(%ebp)", true},
        {"testl $0x12345678, 4(%eax)", true},          // TEST carries an immediate
        {"testb $1, (%eax)", true},
        {"testw $1, 2(%eax)", true},
        {".byte 0x2e, 0x3e, 0x26, 0x64, 0x65\n\tdivl (%ecx)", false},  // a fifth prefix
        {"addr16 idivl (%bx,%si)", false},             // 16-bit addressing
        {"addl %eax, %ebx", false},                    // not F6/F7
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.text);
        std::vector<uint8_t> bytes = assemble(dir, f.text);
        ASSERT_FALSE(bytes.empty());
        const size_t size = bytes.size();
        bytes.resize(size + 16, 0x90);
        EXPECT_EQ(zar2_divide_instruction_length(bytes.data()), f.stepped ? static_cast<int>(size) : 0);
    }
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
