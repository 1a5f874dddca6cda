// The math library's entries, reached from the built-ins without naming RBMATH as a needed
// library: a program that calls no math does not load it. The first call loads RBMATH by name
// through the platform's module loader and looks up the entries asked for.
#pragma once

namespace plrt::builtins {

// Looks up count named entries of the math library into out. False, with out unchanged and the
// load given back, when the library or any of the entries cannot be found; the caller raises its
// own condition, and a failure is not kept, so a later call tries again. On success the library
// stays loaded for the process.
bool math_library_entries(const char* const* names, int count, void** out);

}  // namespace plrt::builtins
