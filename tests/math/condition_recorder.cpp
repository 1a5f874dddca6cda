// The condition recorder of the call thunks and the process set-up that lets math conditions run
// through the condition manager inside the unit tests (linked with the core's objects).
#include <cstdlib>

#include "core/exceptions/exceptions.h"
#include "core/process/modules.h"
#include "math_test.h"
#include "rbcore/services.h"
#include "rt/options.h"

// One 8-byte entry of the zar_ranges section: where a procedure starts and where its trailer lies,
// which is also the end of its range.
struct ZarRangePair {
    uint32_t start;
    uint32_t trailer;
};
// The linker itself defines these two bounds for a section named zar_ranges; their distance is the
// number of entries from the linked objects.
extern "C" const ZarRangePair __start_zar_ranges[];
extern "C" const ZarRangePair __stop_zar_ranges[];

namespace mathtest {

void setup_conditions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    zar2_process_setup();
    _ZAROPTCB.trap = 1;
    ThreadControlBlock* tcb = zar2_current_tcb();
    // Static because the control block keeps its address after this function has returned.
    static uint32_t registration[2];
    tcb->registration_record = registration;
    ASSERT_TRUE(zar2_exception_register_thread(tcb, true));
    const size_t count = static_cast<size_t>(__stop_zar_ranges - __start_zar_ranges);
    auto* mib = static_cast<ModuleInfoBlock*>(std::calloc(1, sizeof(ModuleInfoBlock) + 8 * count));
    // With a code base of 0, the offsets in the table are the absolute 32-bit addresses from the
    // section, so one module block can cover the whole binary.
    mib->code_base = nullptr;
    mib->code_end = reinterpret_cast<uint8_t*>(0xFFFFF000u);
    mib->table_bytes = static_cast<uint32_t>(8 * count);
    for (size_t k = 0; k < count; ++k)
        mib->ranges[k] = ProcedureRange{__start_zar_ranges[k].start, __start_zar_ranges[k].trailer};
    zar2_add_module(mib, "MATHTEST");
    // fninit loads the x87's default control word, so the library's own has to be loaded after it.
    asm volatile("fninit\n\tfldcw %0" : : "m"(kLibraryCW));
}

// Asks for inserts 1 to 9 and stops at the first one the service refuses. The trailing blanks of
// the 80-byte area are cut off; an insert of blanks only becomes an empty string, because npos + 1
// is 0.
std::vector<std::string> token_inserts(const ConditionToken& token) {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= 9; ++n) {
        char area[80];
        ConditionToken fc{};
        ZARGMI(&token, &n, area, &fc);
        if (!fc.is_success())
            break;
        std::string s(area, 80);
        s.erase(s.find_last_not_of(' ') + 1);
        out.push_back(s);
    }
    return out;
}

}  // namespace mathtest

// Trailer handler of the thunks: records the condition and resumes it in the thunk.
extern "C" void zar2test_condition_recorder(int32_t* cause, ConditionInfoBlock* b, int32_t* result,
                                            ConditionToken*) {
    // For other causes the result is left as the caller set it, and nothing is recorded.
    if (*cause != kCauseEnablement && *cause != kCauseHandle)
        return;
    mathtest::Recorded r;
    r.cause = *cause;
    r.token = b->current_token;
    r.initial = b->initial_token;
    void* qd = nullptr;
    ConditionToken fc{};
    ZARGQDT(&b->current_token, &qd, &fc);
    if (fc.is_success() && qd) {
        r.has_data = true;
        std::memcpy(&r.data, qd, sizeof r.data);
    }
    r.inserts = mathtest::token_inserts(b->current_token);
    r.resume_address = b->resume_address;
    mathtest::SignalRecorder::conditions.push_back(r);
    mathtest::SignalRecorder::tokens.push_back(r.token);
    *result = *cause == kCauseEnablement ? kResultEnableResume : kResultResume;
}
