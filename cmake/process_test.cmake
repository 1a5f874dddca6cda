# rt_process_test(NAME name COMMAND target-or-program [args...] [ENV VAR=value...]
#                 [STDOUT file] [STDERR file] [STDOUT_TEXT text] [STDERR_TEXT text] [RC n]
#                 [WORKING_DIRECTORY dir])
#
# A process test: runs the program as a child with the given arguments and environment (and
# VELMAR_RC_FILE naming a fresh temporary file), then compares its standard output and standard
# error byte for byte with the expected files or texts, and the full 32-bit return code that the
# program wrote to VELMAR_RC_FILE with RC. Output not given is expected to be empty; RC not given
# is 0. Relative expected files are taken from the calling folder. Runner: tests/kit/run_process.py.
set(RT_PROCESS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tests/kit/run_process.py)

function(rt_process_test)
  cmake_parse_arguments(PT "" "NAME;STDOUT;STDERR;STDOUT_TEXT;STDERR_TEXT;RC;WORKING_DIRECTORY"
                        "COMMAND;ENV" ${ARGN})
  if(NOT PT_NAME OR NOT PT_COMMAND)
    message(FATAL_ERROR "rt_process_test needs NAME and COMMAND")
  endif()
  list(POP_FRONT PT_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  set(runner_args "")
  foreach(kind STDOUT STDERR)
    if(DEFINED PT_${kind})
      set(file ${PT_${kind}})
      if(NOT IS_ABSOLUTE ${file})
        set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      endif()
      string(TOLOWER ${kind} opt)
      list(APPEND runner_args --${opt}-file ${file})
    elseif(DEFINED PT_${kind}_TEXT)
      string(TOLOWER ${kind} opt)
      list(APPEND runner_args --${opt}-text "${PT_${kind}_TEXT}")
    endif()
  endforeach()
  if(DEFINED PT_RC)
    list(APPEND runner_args --rc ${PT_RC})
  endif()
  foreach(e IN LISTS PT_ENV)
    list(APPEND runner_args --env ${e})
  endforeach()
  if(PT_WORKING_DIRECTORY)
    list(APPEND runner_args --cwd ${PT_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${PT_NAME}
           COMMAND ${Python3_EXECUTABLE} ${RT_PROCESS_RUNNER} ${runner_args} -- ${program} ${PT_COMMAND})
  if(RT_SANITIZE AND PT_NAME IN_LIST RT_SANITIZER_EXCLUDED_NAMES)
    set_tests_properties(${PT_NAME} PROPERTIES LABELS no-sanitize)   # tests/sanitizer_exclusions.cmake
  endif()
endfunction()
