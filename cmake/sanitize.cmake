# The sanitizer build (preset "sanitize", RT_SANITIZE=ON): every object of the libraries, the
# start-up pieces, the tests and the fuzz drivers is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any report ends the process (no recovery), so that a test
# that provokes one fails.
#
# The libraries normally carry the pieces of the C++ run time they use, statically and hidden.
# Under the sanitizers the C++ run time is the shared one instead: the sanitizer run time
# replaces operator new and delete and intercepts the exception entry points, which it can do
# only for a library that binds them dynamically.
option(RT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(RT_SANITIZE)
  set(_rt_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${_rt_sanitizers})
  # Compiled PL/I code and the assembly thunks keep the stack 4-byte aligned. AddressSanitizer
  # lays each instrumented frame's variables and red zones on 8-byte shadow granules from the
  # frame's base, so a frame entered on a stack GCC wrongly takes as 16-byte aligned shares
  # granules between variables and red zones and reports its own locals. Told the truth, GCC
  # realigns every instrumented frame.
  add_compile_options(-mincoming-stack-boundary=2)
  # The instrumented code makes GCC see uninitialised members inside std::function (std::regex),
  # which the plain build does not warn of.
  add_compile_options(-Wno-maybe-uninitialized)
  add_link_options(${_rt_sanitizers})
  set(RT_PRIVATE_CXX_RUNTIME -Wl,-z,noseparate-code)
  set(RT_PRIVATE_CXX_OBJECTS "")
endif()
