// The platform layer's own bookkeeping.
#include "velmar/velmar.h"
