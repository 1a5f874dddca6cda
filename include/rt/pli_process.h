// KVAPPTCA, the PL/I process block: one per process, exported data of PLRTLIB, 216 bytes. The
// PL/I member clears and fills it at process start; the I/O fields are placed here and owned by
// the file and stream routines. Every offset is asserted.
#pragma once

#include "rt/abi.h"

struct OpenFileListEntry;
struct FileControlBlock;
struct StreamStatementBlock;
struct OpenBlock;

enum : uint8_t {  // flags (+0x00)
    kProcessTerminating = 0x10,
    kProcessDebugging = 0x20,
    kProcessEditConversion = 0x40,
    kProcessStreamState = 0x80,
};

enum : uint8_t {  // terminal prompt flags (+0x2d)
    kPromptGiven = 0x08,
    kPromptSkipNextWrite = 0x10,
    kPromptDetected = 0x20,
    kPromptCut = 0x40,
    kPromptContinued = 0x80,
};

inline constexpr uint8_t kProcessTypeGlasswork = 3;

struct PliProcessBlock {
    uint8_t flags;                          // 0x00
    uint8_t reserved01[3];
    uint8_t process_type[4];                // 0x04: platform value byte-reversed; (byte 7 & 7) == 3 Glasswork
    void* work_buffer;                      // 0x08
    uint32_t work_buffer_size;              // 0x0c
    uint8_t reserved10[16];
    OpenFileListEntry* open_files;          // 0x20
    const int16_t* tab_table;               // 0x24: PLITABS
    uint32_t service_module;                // 0x28
    uint8_t service_flags;                  // 0x2c: 0x40 bound, 0x80 binding failed
    uint8_t prompt_flags;                   // 0x2d
    uint8_t reserved2e[2];
    const uint8_t* default_definitions;     // 0x30: PLIDDT
    const int16_t* terminal_defaults;       // 0x34: PLITRML
    uint32_t reserved38;
    OpenBlock* open_in_progress;            // 0x3c
    FileControlBlock* pending_terminal;     // 0x40
    StreamStatementBlock* current_statement;// 0x44
    uint8_t reserved48[8];
    uint16_t empty_string;                  // 0x50: an empty CHARACTER VARYING value
    uint8_t default_onchar;                 // 0x52
    uint8_t reserved53[17];
    uint32_t director_anchor;               // 0x64
    uint32_t director_queue;                // 0x68
    uint32_t director_thread;               // 0x6c
    uint32_t director_window;               // 0x70
    uint32_t director_ready;                // 0x74
    uint8_t window_flags;                   // 0x78
    uint8_t reserved79[3];
    void* terminal_ring;                    // 0x7c
    uint32_t main_thread;                   // 0x80
    void* hook_window_procedure;            // 0x84
    uint8_t reserved88[16];
    const void* edit_digits;                // 0x98
    const void* hex_pairs;                  // 0x9c
    const void* nls_tables;                 // 0xa0: KVAXNLS
    const void* nls_second;                 // 0xa4: KVAXNLX
    const void* nls_current;                // 0xa8
    uint32_t random_seed;                   // 0xac
    uint32_t reservedb0;
    void* debug_termination_hook;           // 0xb4
    void* debug_fetch_hook;                 // 0xb8
    void* debug_condition_hook;             // 0xbc
    uint32_t dump_mutex;                    // 0xc0
    uint8_t reservedc4[16];
    uint32_t attention_token;               // 0xd4
};
RT_LAYOUT_SIZE(PliProcessBlock, 216);
RT_LAYOUT_AT(PliProcessBlock, process_type, 0x04);
RT_LAYOUT_AT(PliProcessBlock, work_buffer, 0x08);
RT_LAYOUT_AT(PliProcessBlock, work_buffer_size, 0x0c);
RT_LAYOUT_AT(PliProcessBlock, open_files, 0x20);
RT_LAYOUT_AT(PliProcessBlock, tab_table, 0x24);
RT_LAYOUT_AT(PliProcessBlock, service_module, 0x28);
RT_LAYOUT_AT(PliProcessBlock, service_flags, 0x2c);
RT_LAYOUT_AT(PliProcessBlock, prompt_flags, 0x2d);
RT_LAYOUT_AT(PliProcessBlock, default_definitions, 0x30);
RT_LAYOUT_AT(PliProcessBlock, terminal_defaults, 0x34);
RT_LAYOUT_AT(PliProcessBlock, open_in_progress, 0x3c);
RT_LAYOUT_AT(PliProcessBlock, pending_terminal, 0x40);
RT_LAYOUT_AT(PliProcessBlock, current_statement, 0x44);
RT_LAYOUT_AT(PliProcessBlock, empty_string, 0x50);
RT_LAYOUT_AT(PliProcessBlock, default_onchar, 0x52);
RT_LAYOUT_AT(PliProcessBlock, director_anchor, 0x64);
RT_LAYOUT_AT(PliProcessBlock, director_queue, 0x68);
RT_LAYOUT_AT(PliProcessBlock, director_thread, 0x6c);
RT_LAYOUT_AT(PliProcessBlock, director_window, 0x70);
RT_LAYOUT_AT(PliProcessBlock, director_ready, 0x74);
RT_LAYOUT_AT(PliProcessBlock, window_flags, 0x78);
RT_LAYOUT_AT(PliProcessBlock, terminal_ring, 0x7c);
RT_LAYOUT_AT(PliProcessBlock, main_thread, 0x80);
RT_LAYOUT_AT(PliProcessBlock, hook_window_procedure, 0x84);
RT_LAYOUT_AT(PliProcessBlock, edit_digits, 0x98);
RT_LAYOUT_AT(PliProcessBlock, hex_pairs, 0x9c);
RT_LAYOUT_AT(PliProcessBlock, nls_tables, 0xa0);
RT_LAYOUT_AT(PliProcessBlock, nls_second, 0xa4);
RT_LAYOUT_AT(PliProcessBlock, nls_current, 0xa8);
RT_LAYOUT_AT(PliProcessBlock, random_seed, 0xac);
RT_LAYOUT_AT(PliProcessBlock, debug_termination_hook, 0xb4);
RT_LAYOUT_AT(PliProcessBlock, debug_fetch_hook, 0xb8);
RT_LAYOUT_AT(PliProcessBlock, debug_condition_hook, 0xbc);
RT_LAYOUT_AT(PliProcessBlock, dump_mutex, 0xc0);
RT_LAYOUT_AT(PliProcessBlock, attention_token, 0xd4);

extern "C" {
extern PliProcessBlock KVAPPTCA;
}
