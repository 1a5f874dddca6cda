// Return codes of the memory and sub-allocation services (and the pool's own codes 3, 4 and 9)
// as tokens, and the global lock of the storage services.
#include "storage/storage.h"

#include <cstdio>

#include "velmar/velmar.h"

ConditionToken zar2_storage_token(uint32_t code) {
    switch (code) {
    case 0: return zar2_ctval(ctv::kSuccess);
    case 1: return zar2_ctval(ctv::ZAR3802);
    case 2: return zar2_ctval(ctv::ZAR3803);
    case 3: return zar2_ctval(ctv::ZAR3804);
    case 4: return zar2_ctval(ctv::ZAR0810);
    case 5: return zar2_ctval(ctv::ZAR3806);
    case 6: return zar2_ctval(ctv::ZAR0803);
    case 7: return zar2_ctval(ctv::ZAR0809);
    case velmar::kErrorNotEnoughMemory:
    case 9: return zar2_ctval(ctv::ZAR0813);
    case 10:
    case velmar::kErrorInvalidAddress: return zar2_ctval(ctv::ZAR0810);
    default: {
        // ZAR3102 carries the code in decimal as insert 1. Attaching it takes storage itself;
        // a failure of the memory service on that way gives the bare token.
        static thread_local bool attaching = false;
        ConditionToken token = zar2_ctval(ctv::ZAR3102);
        if (attaching)
            return token;
        attaching = true;
        char digits[12];
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(code));
        const char* inserts[1] = {digits};
        zar2_set_error_inserts(token, 1, inserts);
        attaching = false;
        return token;
    }
    }
}

StorageLock::StorageLock() : held_(VOKDATA.threads_created != 0) {
    if (held_)
        ZAR2GETSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
}

void StorageLock::release() {
    if (held_) {
        held_ = false;
        ZAR2RELSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    }
}
