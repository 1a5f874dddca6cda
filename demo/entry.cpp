// Entry of the demonstration program, standing in for the module start-up routine: it fills
// the program's module information block, shows what the kit laid, calls the main routine
// named by the language control block with the argument string, and ends the process with the
// main routine's result as the full return code.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/startup.h"
#include "kit/kit.h"
#include "platform/velmar/module.h"
#include "platform/velmar/process.h"

#define MODULE_LOCAL extern "C" __attribute__((visibility("hidden")))

MODULE_LOCAL uint8_t DEMO_LCB[];
MODULE_LOCAL ModuleInfoBlock DEMO_MIB;
MODULE_LOCAL const uint32_t DEMO_MIB_capacity;

// Called by DEMOMAIN with the storage it got from the core.
MODULE_LOCAL void demo_show(const char* storage, uint32_t length) {
    std::printf("storage from the core holds the argument: \"%s\" (%u characters)\n", storage, length);
}

using MainRoutine = int (*)(const uint8_t* argument, const StringDescriptor* const* descriptor);

int main(int argc, char** argv) {
    velmar::ModuleHandle self = 0;
    velmar::query_module_from_address(reinterpret_cast<void*>(&main), &self, nullptr, 0);
    if (zar2_fill_module_info(&DEMO_MIB, DEMO_MIB_capacity, reinterpret_cast<void*>(uintptr_t{self})) != kZarFillDone) {
        std::fprintf(stderr, "the module information block has no room for the procedures\n");
        velmar::exit_process(99);
    }
    std::printf("PL/I demonstration program, laid by the compiled-code kit\n");
    for (uint32_t i = 0; i < DEMO_MIB.range_count(); ++i) {
        const ProcedureTrailer& t = *kit::trailer_of(DEMO_MIB, i);
        std::printf("procedure %s: %u code bytes, trailer flags 0x%08X, eyecatcher %s\n", kit::name_of(t).c_str(),
                    DEMO_MIB.ranges[i].end - DEMO_MIB.ranges[i].start, t.flags, kit::eyecatcher(t).c_str());
    }

    // The records: the main routine and the options string.
    MainRoutine main_routine = nullptr;
    for (const uint8_t* p = DEMO_LCB; p < reinterpret_cast<const uint8_t*>(&DEMO_MIB);) {
        uint32_t type;
        std::memcpy(&type, p, 4);
        if (type == kLcbMainRoutine) {
            main_routine = reinterpret_cast<MainRoutine>(reinterpret_cast<const MainRoutineRecord*>(p)->main_routine);
            p += sizeof(MainRoutineRecord);
        } else if (type == kLcbOptions) {
            std::printf("run-time options: %s\n", reinterpret_cast<const OptionsRecord*>(p)->options);
            p += sizeof(OptionsRecord);
        } else {
            p += sizeof(MemberBlock);
        }
    }

    // The argument string, as the start-up routine hands it over: the arguments joined by one
    // blank, as a CHARACTER VARYING value with its descriptor.
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += (i > 1 ? " " : "") + std::string(argv[i]);
    if (text.size() > 32767)
        text.resize(32767);
    std::vector<uint8_t> argument = kit::varying(text);
    const StringDescriptor descriptor = kit::string_descriptor(kStrCharVarying, static_cast<uint32_t>(text.size()));
    const StringDescriptor* descriptor_word = &descriptor;
    std::printf("argument string: \"%s\"\n", text.c_str());

    int result = main_routine(argument.data(), &descriptor_word);
    std::printf("main routine returned %d\n", result);
    std::fflush(stdout);
    velmar::exit_process(result);
}
