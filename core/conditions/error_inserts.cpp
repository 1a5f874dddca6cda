// The one place where the core's services hand the message inserts of an error token to the
// token's instance-specific information. Until the instance information services exist the
// inserts are dropped and the token keeps instance 0, so its message prints without them; then
// this body becomes a call of _ZAR2CMI(token, count, inserts) with a local feedback code.
#include "core/internal.h"

void zar2_set_error_inserts(ConditionToken& token, int count, const char* const* inserts) {
    (void)token;
    (void)count;
    (void)inserts;
}
