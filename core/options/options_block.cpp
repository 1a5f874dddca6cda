// The exported options control block _ZAROPTCB, its constant defaults, the option source
// record, and the accessor through which the heaps take their HEAP sizes.
#include <cstring>

#include "internal.h"
#include "options/options.h"
#include "rbcore/services.h"
#include "rt/module.h"

namespace {

// Built at compile time, so that the block holds its defaults from load, before any constructor.
constexpr ZarOptionsBlock make_defaults() {
    ZarOptionsBlock b{};
    b.level = kSystemLevel;
    b.heap_increment = 524288;
    b.heap_initial = 2097152;
    b.maxiothd = 5;
    b.threadstack = 1048576;
    b.msgq = 1000;
    b.natlang[0] = 'E';
    b.natlang[1] = 'N';
    b.natlang[2] = 'U';
    b.termthdact = kTermthdactMsg;
    b.test_prompt = kTestPrompt;
    b.trap = 1;
    return b;
}

}  // namespace

constinit const ZarOptionsBlock zar2_options_defaults = make_defaults();

extern "C" {
constinit ZarOptionsBlock _ZAROPTCB = make_defaults();
}

uint8_t zar2_option_sources[kOptionCount];
bool zar2_test_prompt_by_string = false;

void zar2_option_heap(uint32_t* initial, uint32_t* increment) {
    if (initial)
        *initial = _ZAROPTCB.heap_initial;
    if (increment)
        *increment = _ZAROPTCB.heap_increment;
}

void zar2_options_reset() {
    char** names[] = {&_ZAROPTCB.msgfile, &_ZAROPTCB.test_prompt_string, &_ZAROPTCB.test_commands_file,
                      &_ZAROPTCB.test_preference_file, &_ZAROPTCB.trtab, &_ZAROPTCB.uexit, &_ZAROPTCB.vexit};
    for (char** name : names) {
        if (*name) {
            void* p = *name;
            ConditionToken fc;
            ZARFRST(&p, &fc);
        }
    }
    _ZAROPTCB = zar2_options_defaults;
    std::memset(zar2_option_sources, 0, sizeof zar2_option_sources);
    zar2_test_prompt_by_string = false;
}
