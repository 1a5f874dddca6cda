// Fuzz driver of the debugger's command language: the lexer (KVAQLEXS and KVAQLEXB to the end
// token) and the parser (KVAQPRSR, then KVAQPRSD), each on fresh work pools (KVAQSTOI and
// KVAQSTOT), with the diagnostics going where the session sends them (with no front end
// connected, nowhere). Byte 0 chooses an assignment operand or an expression and whether a
// double-byte table is known; the rest is the operand.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/lexer.h"
#include "debug/parser.h"
#include "debug/work_pools.h"
#include "engine/fuzz_target.h"

extern "C" const char* const fuzz_dictionary[] = {
    "/*", "*/", "->", "**", "::", "=>", "+>", ">=", "<=", "^=", "^<", "^>", "||", "|", "&", "'", "''", "'x'",
    "'b'", "'gx'", "'xn'", "'g'", "'m'", "1.5E+3", "1.5e3i", "0.1B", "1E", "12345678901234567890123456789012",
    "(", ")", ",", ";", ":", ".", "*", "=", "-", "+", "/", "_", "$", "#", "@", "\x0E", "\x0F", "\x81\x40",
    nullptr};

namespace {
std::vector<uint8_t> g_double_byte_table;
}

extern "C" void fuzz_setup() {
    // Every double-byte character of lead 0x81 has an equivalent: its second byte.
    g_double_byte_table.assign(128 * 256, 0);
    for (int second = 0x40; second < 0x100; ++second)
        g_double_byte_table[(0x81 - 0x80) * 256 + second] = uint8_t(second);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const char* operand = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = uint32_t(size - 1);

    KVAQSTOI();
    KVAQLEXI(nullptr, nullptr);
    dbg_set_double_byte_table(mode & 2 ? g_double_byte_table.data() : nullptr);
    KVAQLEXS(operand, length);
    for (uint32_t i = 0; i <= length + 2; ++i) {   // every token takes at least one byte
        LexemeRecord r;
        KVAQLEXB(&r);
        if (r.kind == LEX_EOF)
            break;
        if (i == length + 2)
            std::abort();   // the lexer never reaches the end token
    }
    KVAQPRSR(operand, length, nullptr, mode & 1);
    KVAQPRSD();
    KVAQSTOT();
    return 0;
}
