// The dispatch of a condition raised from a processor exception: the condition manager's, which
// chains the block itself. Kept in an object of its own (the library's service objects), so that
// a unit test may link a scripted dispatch in its place.
#include "conditions/dispatch.h"
#include "exceptions/exceptions.h"

bool zar2_exception_dispatch(ConditionInfoBlock* block) {
    zar2_condition_unchain(block);
    return zar2_dispatch_exception(block) == kDispatchResumed;
}
