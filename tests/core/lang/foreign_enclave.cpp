// A foreign program (no PL/I start-up) that loads a PL/I DLL, and with it the run time in DLL
// mode, and drives the pre-initialised interface: activation of its threads for the duration
// of a routine, and two enclave cycles in one process, each ending with the defaults restored
// and the heap storage back where it was.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/process.h"

extern "C" int foreign_activated(void* registration_area);

namespace {

int threads_known() {
    int n = 0;
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        ++n;
    return n;
}

uint32_t segment_bytes() { return VOKDATA.heap_area[6]; }   // VOKDATA+0x18C

void* activate_on_new_thread(void*) {
    uint32_t area[2];
    int before = threads_known();
    int result = foreign_activated(area);
    std::printf("new thread: result %d, threads %d -> %d\n", result, before, threads_known());
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "cannot load the PL/I DLL: %s\n", dlerror());
        return 2;
    }
    ZarOptionsBlock pristine;
    std::memcpy(&pristine, &_ZAROPTCB, sizeof pristine);

    uint32_t area[2];
    int before = threads_known();
    int result = foreign_activated(area);
    std::printf("main thread: result %d, threads %d -> %d\n", result, before, threads_known());
    pthread_t thread;
    pthread_create(&thread, nullptr, activate_on_new_thread, nullptr);
    pthread_join(thread, nullptr);

    uint32_t after_cycle[2] = {};
    for (int cycle = 1; cycle <= 2; ++cycle) {
        setenv("ZAR.OPTIONS", cycle == 1 ? "MSGQ(5)" : "MSGQ(7)", 1);
        _ZAR2STRT(area);
        if (cycle == 1)
            _ZAR2STRT(area);   // started already: only its message
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(-1, 100000, &p, 0, &fc);
        std::printf("cycle %d: started %u, MSGQ %u, library storage %s\n", cycle, VOKDATA.enclave_started,
                    _ZAROPTCB.msgq, fc.is_success() && p ? "ok" : "refused");
        _ZAR2MEND(reinterpret_cast<void*>(0x1111));
        _ZAR2MEND(reinterpret_cast<void*>(0x2222));
        std::printf("cycle %d: end label %s\n", cycle,
                    VOKDATA.dll_end_label == reinterpret_cast<void*>(0x1111) ? "the first" : "other");
        _ZAR2MRST();
        after_cycle[cycle - 1] = segment_bytes();
        std::printf("cycle %d: started %u, options %s, end label %s\n", cycle, VOKDATA.enclave_started,
                    std::memcmp(&pristine, &_ZAROPTCB, sizeof pristine) == 0 ? "the defaults" : "changed",
                    VOKDATA.dll_end_label ? "kept" : "cleared");
    }
    std::printf("heap segments after each cycle %s\n", after_cycle[0] == after_cycle[1] ? "equal" : "differ");
    _ZAR2REST(area);   // no enclave: nothing happens
    std::fflush(stdout);
    velmar::exit_process(0);   // with the full return code for the test runner
}
