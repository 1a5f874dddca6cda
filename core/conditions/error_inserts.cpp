// The one place where the core's services hand the message inserts of an error token to the
// token's instance-specific information (ZARNCOD reports the offending value this way). A
// failure to attach them is not the caller's error: the token then keeps what it had and its
// message prints without them.
#include "internal.h"
#include "rbcore/services.h"

void zar2_set_error_inserts(ConditionToken& token, int count, const char* const* inserts) {
    int32_t n = count;
    ConditionToken fc;
    _ZAR2CMI(&token, &n, inserts, &fc);
}
