// The inserts of a token's instance-specific information, as the message services print them:
// the token's record on the calling thread's list, with its insert texts and lengths.
#include "conditions/instance_info.h"
#include "messages/messages.h"

uint32_t zar2_token_inserts(const ConditionToken& token, const char* inserts[9], uint32_t lengths[9],
                            uint32_t* count) {
    for (int i = 0; i < 9; ++i) {
        inserts[i] = nullptr;
        lengths[i] = 0;
    }
    *count = 0;
    InstanceInfo* record = nullptr;
    if (token.instance == 0 || zar2_instance_find(token, &record) != ctv::kSuccess || !record)
        return kMsgNoInstance;
    uint32_t n = record->insert_count > 9 ? 9 : record->insert_count;
    for (uint32_t i = 0; i < n; ++i) {
        inserts[i] = record->inserts[i];
        lengths[i] = record->inserts[i] && record->insert_lengths[i] ? record->insert_lengths[i] - 1 : 0;
    }
    *count = n;
    return kMsgOk;
}
