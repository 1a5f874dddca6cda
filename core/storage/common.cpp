// Return codes of the memory and sub-allocation services (and the pool's own codes 3, 4 and 9)
// as tokens, and the global lock of the storage services.
#include "core/storage/storage.h"
#include "platform/velmar/velmar.h"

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
    default:
        return zar2_system_code_token(code);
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
