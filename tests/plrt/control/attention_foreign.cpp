// A foreign program (no PL/I start-up: the run time is in DLL mode) that uses the PL/I DLL of
// attention_dll.S: the routine that starts the enclave, or that activates the thread, asks for
// attention handling, and the PL/I member registers its attention handler for that enclave or
// activation and removes it at its end; a routine that does not ask registers nothing.
#include <cstdint>
#include <cstdio>

#include "plrtlib/services.h"
#include "rbcore/services.h"

extern "C" {
void ATTNSTART(void* area);
void PLAINSTART(void* area);
void ATTNACTV(void* area, void (*report)());
}

namespace {

int handlers() {
    int n = 0;
    for (auto* h = static_cast<AttentionHandlerNode*>(VOKDATA.attention_handlers); h; h = h->next)
        n += h->routine == KVAPEACH;
    return n;
}

void show(const char* when) {
    std::printf("%s: token held %d, PL/I attention handlers %d\n", when, KVAPPTCA.attention_token != 0, handlers());
    std::fflush(stdout);
}

void report() { show("while the thread is activated"); }

}  // namespace

int main() {
    uint32_t area[2] = {};
    show("before");
    ATTNACTV(area, report);
    show("activation ended");
    ATTNSTART(area);
    show("enclave started by a routine that asks for attention");
    _ZAR2REST(area);
    show("enclave ended");
    PLAINSTART(area);
    show("enclave started by a routine that does not ask");
    _ZAR2REST(area);
    return 0;
}
