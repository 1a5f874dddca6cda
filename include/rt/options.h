// The run-time options control block _ZAROPTCB: exported data that the other libraries read at
// fixed offsets (NATLANG, TERMTHDACT, the TEST bytes), filled by the core's option processing.
#pragma once

#include "rt/abi.h"

// TERMTHDACT values (offset 58).
enum : uint8_t { kTermthdactDump = 0, kTermthdactTrace = 1, kTermthdactMsg = 2, kTermthdactQuiet = 3 };
// TEST level (offset 62) and TEST prompt (offset 63).
enum : uint8_t { kTestNone = 0, kTestError = 1, kTestAll = 2 };
enum : uint8_t { kTestNoPrompt = 0, kTestPrompt = 1 };

struct ZarOptionsBlock {
    uint32_t level;                // 0   0x00010200
    char* msgfile;                 // 4   MSGFILE name, NUL-terminated, or NULL
    char* test_prompt_string;      // 8   TEST: quoted prompt command string, quotes included
    char* test_commands_file;      // 12  TEST: commands file
    char* test_preference_file;    // 16  TEST: preference file
    uint32_t heap_increment;       // 20  HEAP, second value
    uint32_t heap_initial;         // 24  HEAP, first value
    uint32_t maxiothd;             // 28
    uint32_t threadstack;          // 32
    uint32_t msgq;                 // 36
    uint8_t reserved_40[12];       // 40
    char natlang[4];               // 52  three letters and NUL
    uint8_t check;                 // 56
    uint8_t interrupt;             // 57
    uint8_t termthdact;            // 58
    uint8_t rptopts;               // 59
    uint8_t rptstg;                // 60
    uint8_t tempmem;               // 61
    uint8_t test_level;            // 62
    uint8_t test_prompt;           // 63
    uint8_t trap;                  // 64
    uint8_t test;                  // 65  1 under TEST, 0 under NOTEST (the debugger writes it too)
    uint8_t reserved_66[6];        // 66
    char* trtab;                   // 72  code-page module name
    char* uexit;                   // 76
    char* vexit;                   // 80  user-exit module name
};
RT_LAYOUT_SIZE(ZarOptionsBlock, 84);
RT_LAYOUT_AT(ZarOptionsBlock, msgfile, 4);
RT_LAYOUT_AT(ZarOptionsBlock, test_prompt_string, 8);
RT_LAYOUT_AT(ZarOptionsBlock, test_commands_file, 12);
RT_LAYOUT_AT(ZarOptionsBlock, test_preference_file, 16);
RT_LAYOUT_AT(ZarOptionsBlock, heap_increment, 20);
RT_LAYOUT_AT(ZarOptionsBlock, heap_initial, 24);
RT_LAYOUT_AT(ZarOptionsBlock, maxiothd, 28);
RT_LAYOUT_AT(ZarOptionsBlock, threadstack, 32);
RT_LAYOUT_AT(ZarOptionsBlock, msgq, 36);
RT_LAYOUT_AT(ZarOptionsBlock, reserved_40, 40);
RT_LAYOUT_AT(ZarOptionsBlock, natlang, 52);
RT_LAYOUT_AT(ZarOptionsBlock, check, 56);
RT_LAYOUT_AT(ZarOptionsBlock, interrupt, 57);
RT_LAYOUT_AT(ZarOptionsBlock, termthdact, 58);
RT_LAYOUT_AT(ZarOptionsBlock, rptopts, 59);
RT_LAYOUT_AT(ZarOptionsBlock, rptstg, 60);
RT_LAYOUT_AT(ZarOptionsBlock, tempmem, 61);
RT_LAYOUT_AT(ZarOptionsBlock, test_level, 62);
RT_LAYOUT_AT(ZarOptionsBlock, test_prompt, 63);
RT_LAYOUT_AT(ZarOptionsBlock, trap, 64);
RT_LAYOUT_AT(ZarOptionsBlock, test, 65);
RT_LAYOUT_AT(ZarOptionsBlock, reserved_66, 66);
RT_LAYOUT_AT(ZarOptionsBlock, trtab, 72);
RT_LAYOUT_AT(ZarOptionsBlock, uexit, 76);
RT_LAYOUT_AT(ZarOptionsBlock, vexit, 80);

RT_EXTERN_C ZarOptionsBlock _ZAROPTCB;
