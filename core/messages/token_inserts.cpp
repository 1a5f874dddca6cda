// The inserts of a token's instance-specific information, as the message services print them.
// The per-thread instance records are not part of the core yet: every token answers "no
// record", so its message prints without inserts. Joined to the instance records this looks the
// token up on the calling thread's list and hands out the record's insert texts and lengths.
#include "core/messages/messages.h"

uint32_t zar2_token_inserts(const ConditionToken& token, const char* inserts[9], uint32_t lengths[9],
                            uint32_t* count) {
    (void)token;
    for (int i = 0; i < 9; ++i) {
        inserts[i] = nullptr;
        lengths[i] = 0;
    }
    *count = 0;
    return kMsgNoInstance;
}
