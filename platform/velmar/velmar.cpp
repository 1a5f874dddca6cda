// The platform layer's own bookkeeping.
#include "platform/velmar/velmar.h"
