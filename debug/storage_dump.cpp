// BUFFER_HEX and its line layout. The bytes of each group are copied through the platform's
// safe copy, so an unmapped or unreadable group becomes the "????????" line that ends the dump;
// in a block whose data are EBCDIC the character field shows what the bytes stand for there.
#include "storage_dump.h"

#include <cstring>

#include "block_list.h"
#include "diagnostics.h"
#include "protocol.h"
#include "rbcore/services.h"
#include "velmar/memory.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kEmptyHex[] = "........ ........ ........ ........";
constexpr char kUnreadableHex[] = "???????? ???????? ???????? ????????";
constexpr uint32_t kHexField = 35;

// The display table: the identity, converted from EBCDIC to ASCII for host data.
void display_table(uint8_t* table) {
    for (int b = 0; b < 256; ++b)
        table[b] = uint8_t(b);
    const ActiveBlockEntry* block = dbg_current_block();
    if (block && block->cui && (block->cui->flags & kCuiHostData)) {
        uint8_t host[256];
        std::memcpy(host, table, sizeof host);
        _ZAR2CE2A(table, host, sizeof host);
    }
}

int32_t send_through_pipe(const char* line, uint32_t length) {
    return protocol_send(BackEndMessage::kDumpLine, line, length);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

uint32_t dbg_dump_line(char* line, uint32_t address, const uint8_t* bytes, uint32_t count, const uint8_t* display) {
    char* p = line;
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = kHexDigits[(address >> shift) & 0xF];
    std::memcpy(p, "   ", 3);
    p += 3;
    char* hex = p;
    std::memcpy(hex, bytes ? kEmptyHex : kUnreadableHex, kHexField);
    p += kHexField;
    std::memcpy(p, "   ", 3);
    p += 3;
    std::memset(p, '.', kDumpGroupBytes);
    if (bytes) {
        for (uint32_t i = 0; i < count && i < kDumpGroupBytes; ++i) {
            char* at = hex + 9 * (i / 4) + 2 * (i % 4);
            at[0] = kHexDigits[bytes[i] >> 4];
            at[1] = kHexDigits[bytes[i] & 0xF];
            const uint8_t shown = display[bytes[i]];
            p[i] = shown < 0x20 ? '.' : char(shown);
        }
    }
    return kDumpLineBytes;
}

void dbg_dump_storage(uint32_t address, int32_t count, DumpLineSender send) {
    if (count < 0) {
        KVAQDBGO(kDiagDumpCountNegative);
        return;
    }
    uint8_t display[256];
    display_table(display);
    char line[kDumpLineBytes];
    uint32_t left = uint32_t(count);
    while (left > 0) {
        const uint32_t n = left < kDumpGroupBytes ? left : kDumpGroupBytes;
        uint8_t bytes[kDumpGroupBytes];
        const bool readable =
            velmar::copy_readable(bytes, reinterpret_cast<const void*>(uintptr_t(address)), n) == n;
        dbg_dump_line(line, address, readable ? bytes : nullptr, n, display);
        if (send(line, kDumpLineBytes) != 0 || !readable)
            return;
        address += n;
        left -= n;
    }
}

void BUFFER_HEX(uint32_t address, int32_t count) { dbg_dump_storage(address, count, send_through_pipe); }

void HEX2CHAR(uint8_t* output, uint32_t digits, const char* text) {
    for (uint32_t i = 0; i + 1 < digits; i += 2)
        output[i / 2] = uint8_t(16 * digit_value(text[i]) + digit_value(text[i + 1]));
}
