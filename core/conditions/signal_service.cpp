// The signal of a token that a callable service answers without a feedback code: a condition
// raised through ZARSGL, without qualifying data or feedback code. Kept in an object of its own
// (the library's service objects), so that a unit test may link a recorder in its place.
#include "internal.h"
#include "rbcore/services.h"

void zar2_signal(const ConditionToken& token) {
    ConditionToken copy = token;
    ZARSGL(&copy, nullptr, nullptr);
}
