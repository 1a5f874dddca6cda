/* A module for the module loader's tests: built several times into different folders of the
 * search path, each copy saying where it was put. */
#include <stdlib.h>

const char* kit_module_where(void) { return KIT_MODULE_WHERE; }

/* Uses the C library, so that its entries are reachable from this module's dependencies. */
void* kit_module_allocate(size_t n) { return malloc(n); }
