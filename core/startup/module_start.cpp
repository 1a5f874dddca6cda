// The body of every module's start-up routine: fill the module's information block, hand the
// module to ZARINT, and for a program call its main routine with the argument string and end
// the run. _ZARSTART (zarstart.S) enters here.
#include <cstring>

#include "rt/descriptors.h"
#include "rt/token.h"
#include "zarstart/startup.h"

// The core's services, as every module imports them (the start-up library's own names are
// hidden).
#pragma GCC visibility push(default)
#include "rbcore/services.h"
#pragma GCC visibility pop

extern "C" {

// Each module's own language control block and module information block, and its final
// routine, as the module lays them in its sections (see startup.h). Both sections are laid here
// empty as well, so that every module has them.
asm(".pushsection zar_module_blocks, \"aw\", @progbits\n\t.balign 4\n\t.popsection\n\t"
    ".pushsection zar_module_final, \"aw\", @progbits\n\t.balign 4\n\t.popsection");
RT_MODULE_LOCAL extern const ZarModuleBlocks __start_zar_module_blocks[];
RT_MODULE_LOCAL extern const ZarModuleBlocks __stop_zar_module_blocks[];
using ZarFinalRoutine = int (*)(void* module_handle, int flag);
RT_MODULE_LOCAL extern const ZarFinalRoutine __start_zar_module_final[];
RT_MODULE_LOCAL extern const ZarFinalRoutine __stop_zar_module_final[];

// This module's start-up routine, whose header holds the level the module was built for.
RT_MODULE_LOCAL void _ZARSTART();

RT_MODULE_LOCAL void zar2_call_main(void* main_routine, void* argument, const StringDescriptor* const* descriptor);

}  // extern "C"

namespace {

// The main routine's argument: its descriptor is static, as compiled code's would be.
StringDescriptor g_argument_descriptor = {kDescriptorString, kStrCharVarying, 0, 0, 0};
const StringDescriptor* const g_argument_descriptor_word = &g_argument_descriptor;

constexpr uint32_t kMaxVarying = 32767;

// A module that lays no language control block of its own (a library without members) starts
// with an empty one: no records, then a module information block with room for 1024 pairs (the
// math library lays one for each of its kernels, services and frameless entries, some 260; the
// link refuses a library whose registry would not fit, cmake/library_layout.ld).
constexpr uint32_t kEmptyBlockPairs = 1024;
alignas(4) uint8_t g_empty_blocks[sizeof(ModuleInfoBlock) + kEmptyBlockPairs * sizeof(ProcedureRange)];

ZarModuleBlocks module_blocks() {
    if (zar2_section_laid(__start_zar_module_blocks, __stop_zar_module_blocks))
        return __start_zar_module_blocks[0];
    return {g_empty_blocks, reinterpret_cast<ModuleInfoBlock*>(g_empty_blocks), kEmptyBlockPairs};
}

int module_final(void* handle, int flag) {
    if (zar2_section_laid(__start_zar_module_final, __stop_zar_module_final))
        return __start_zar_module_final[0](handle, flag);
    return 1;
}

// The level word at offset 12 of the start-up routine's header.
uint32_t header_level() {
    uint32_t level;
    std::memcpy(&level, reinterpret_cast<const uint8_t*>(&_ZARSTART) + 12, sizeof level);
    return level;
}

}  // namespace

extern "C" {

RT_MODULE_LOCAL int zar2_module_start(void* handle, int flag, void* entry_frame, void* stack_position) {
    if (flag == 1) {
        ZAR2FREEMIT(handle);
        return module_final(handle, 1);
    }
    const ZarModuleBlocks blocks = module_blocks();
    if (zar2_fill_module_info(blocks.mib, blocks.capacity, handle) != kZarFillDone)
        return 0;
    void* result = ZARINT(ZARBINT, ZARBXITA, ZARBTRM, ZARBTRMA, blocks.lcb, blocks.mib, entry_frame,
                          handle, stack_position, header_level(), 0, 0);
    if (result == reinterpret_cast<void*>(~uintptr_t{0}))
        return module_final(handle, 0);
    if (!result)
        return 0;

    // The program's main routine: the argument string as a CHARACTER VARYING value in the user
    // heap, behind its 2-byte length.
    uint32_t length = ZARCXIT.argument_length > kMaxVarying ? kMaxVarying : ZARCXIT.argument_length;
    void* storage = nullptr;
    ConditionToken feedback;
    _ZAR2GTST(0, static_cast<int32_t>(length + 2), &storage, 0, &feedback);
    auto* varying = static_cast<uint8_t*>(storage);
    if (varying) {
        uint16_t prefix = static_cast<uint16_t>(length);
        std::memcpy(varying, &prefix, 2);
        if (length)
            std::memcpy(varying + 2, ZARCXIT.argument, length);
    }
    g_argument_descriptor.length = varying ? length : 0;
    static uint8_t empty_varying[2] = {0, 0};
    zar2_call_main(result, varying ? varying : empty_varying, &g_argument_descriptor_word);
    ZARTREN(nullptr, nullptr);
    return 0;
}

}  // extern "C"
