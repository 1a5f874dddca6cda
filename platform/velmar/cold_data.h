// Inside the platform layer: large tables that a start touches little or not at all lie apart
// from the small data that every start writes. The library's layout (cmake/library_layout.ld)
// lays section zar_cold_data after all its other data, so that the variables a start writes
// share fewer pages, and each page a start writes is one copy fewer.
#pragma once

#define VELMAR_COLD_DATA __attribute__((section("zar_cold_data")))
