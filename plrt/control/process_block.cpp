// KVAPPTCA, the PL/I process block, cleared and filled by the member at process start. The file
// and stream routines define it with the initial values they read before that; this definition
// stands only where they are not linked in, and yields to theirs.
#include "rt/pli_process.h"

__attribute__((weak)) PliProcessBlock KVAPPTCA{};
