// The PL/I attention handler: registered with the common layer when the main procedure asks for
// attention handling, it answers an attention interrupt (Ctrl+C, Ctrl+Break) with the common
// layer's token of message 3397, which the PL/I condition handler raises as ATTENTION. Other
// signals it leaves alone.
#include "control/conditions.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace {

constexpr int32_t kOtherSignal = 3;
constexpr int16_t kAttentionMessage = 3397;

const ConditionToken* attention_token() {
    static const ConditionToken* token = [] {
        for (int i = 1; i < 340; ++i)
            if (_ZARCTVAL[i].value2 == kAttentionMessage)
                return &_ZARCTVAL[i];
        return static_cast<const ConditionToken*>(nullptr);
    }();
    return token;
}

}  // namespace

extern "C" void KVAPEACH(int32_t* kind, int32_t* result) {
    if (*kind == kOtherSignal) {
        *result = 0;
        return;
    }
    // The interrupt is answered with ATTENTION while the program runs; once the run ends (the
    // member's termination has begun) the program goes on to its end without it. The common
    // layer's attention processing, which calls this handler, has no procedure trailers of its
    // own, so the interrupted routine is not looked for by a walk from here.
    const ConditionToken* token = attention_token();
    *result = token && !(KVAPPTCA.flags & kProcessTerminating) ? int32_t(reinterpret_cast<uintptr_t>(token)) : -1;
}
