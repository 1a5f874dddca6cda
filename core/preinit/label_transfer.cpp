// The end of the run in DLL mode continues at the label that _ZAR2MEND recorded, through the
// goto machinery. Kept in an object of its own (the library's service objects), so that a unit
// test may link a recorder in its place.
#include "core/internal.h"
#include "core/services.h"

void zar2_transfer_to_label(void* label) { ZARGOTO(static_cast<const Label*>(label), nullptr); }
