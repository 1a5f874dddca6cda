# The tests that the sanitizer build (preset "sanitize") cannot run, each with its reason: one
# entry "NAME|reason" per test (the full CTest name). The build labels them no-sanitize, the
# sanitize test preset leaves that label out, and scripts/test prints the list before that run.
# docs/testing.md gives the same list: keep the two together. A reason holds no semicolon.
set(RT_SANITIZER_EXCLUSIONS
  "startup_library_probes|checks that a program starts without the loader looking for the C++ library, which the sanitizer build links as a shared library on purpose (cmake/sanitize.cmake)"
  "startup_mappings|checks that a program starts without reading the process's map, which the AddressSanitizer run time reads at every start"
  "StorageHeapDeathTest.SetUpWithoutMemoryEndsTheProcessWith98|limits the address space to provoke the heap set-up's failure, AddressSanitizer's shadow memory and allocator cannot start within that limit"
  "StoragePrimitives.AShortageIsRepeatedUntilTheOnUnitCuresIt|limits the address space to make a pool request fail, AddressSanitizer's shadow memory and allocator cannot run within that limit"
  "pli_storage|limits the address space to make a pool request fail, as StoragePrimitives.AShortageIsRepeatedUntilTheOnUnitCuresIt"
  "exceptions_stack_overflow|grows the stack to its limit, AddressSanitizer refuses to clear the shadow of a stack that large at the run time's goto and prints a warning on standard error, which the test compares"
  "faults_stack_overflow|the same stack overflow as exceptions_stack_overflow, through a compiled procedure"
  "demo_guide|runs the guide's commands, which link a program against the installed libraries as demo_install_tree does"
  "demo_install_tree|links a program against the installed libraries with the flags pkg-config gives a user, which hold no sanitizer, so the sanitizer build's libraries cannot load in it"
)

# The names alone, for rt_process_test, which labels the process tests as it adds them.
set(RT_SANITIZER_EXCLUDED_NAMES "")
foreach(entry IN LISTS RT_SANITIZER_EXCLUSIONS)
  string(REGEX REPLACE "\\|.*$" "" name "${entry}")
  list(APPEND RT_SANITIZER_EXCLUDED_NAMES ${name})
endforeach()

# A CTest script that labels the excluded tests discovered at build time (the gtest tests), read
# in the tests folder and in each folder below it after that folder's discovered tests (a name
# of another folder is ignored there).
function(rt_sanitizer_labels_script path)
  set(text "# Generated from tests/sanitizer_exclusions.cmake.\n")
  foreach(name IN LISTS RT_SANITIZER_EXCLUDED_NAMES)
    string(APPEND text "set_tests_properties([=[${name}]=] PROPERTIES LABELS no-sanitize)\n")
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()
