# rt_process_test(NAME name COMMAND target-or-program [args...] [ENV VAR=value...]
#                 [STDOUT file] [STDERR file] [STDOUT_TEXT text] [STDERR_TEXT text]
#                 [STDERR_MATCH regex] [RC n]
#                 [WORKING_DIRECTORY dir] [FILE_TEXT path text...] [CLOSE_STDOUT] [NO_RC_FILE]
#                 [SIGNAL n])
#
# A process test: runs the program as a child with the given arguments and environment (and
# VELMAR_RC_FILE naming a fresh temporary file), then compares its standard output and standard
# error byte for byte with the expected files or texts, and the full 32-bit return code that the
# program wrote to VELMAR_RC_FILE with RC. Output not given is expected to be empty; RC not given
# is 0. Relative expected files are taken from the calling folder. Every run's exit status must
# agree with its return code (0 only for 0, 1-255 as they are, 255 for any other code).
# For fault tests: FILE_TEXT pairs name files and the exact text each must hold afterwards;
# CLOSE_STDOUT starts the program with standard output closed; NO_RC_FILE expects the program to
# fail writing the return-code file; SIGNAL n expects the end by signal n and an empty file; @TMP@ and @RC_FILE@ in arguments, values and paths stand for
# a fresh folder and the return-code file. Runner: tests/kit/run_process.py.
set(RT_PROCESS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tests/kit/run_process.py)

function(rt_process_test)
  cmake_parse_arguments(PT "CLOSE_STDOUT;NO_RC_FILE" "NAME;STDOUT;STDERR;STDOUT_TEXT;STDERR_TEXT;STDERR_MATCH;RC;SIGNAL;WORKING_DIRECTORY"
                        "COMMAND;ENV;FILE_TEXT" ${ARGN})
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
  if(DEFINED PT_STDERR_MATCH)
    list(APPEND runner_args --stderr-match "${PT_STDERR_MATCH}")
  endif()
  if(DEFINED PT_RC)
    list(APPEND runner_args --rc ${PT_RC})
  endif()
  foreach(e IN LISTS PT_ENV)
    list(APPEND runner_args --env ${e})
  endforeach()
  list(LENGTH PT_FILE_TEXT file_text_items)
  while(file_text_items GREATER 1)
    list(POP_FRONT PT_FILE_TEXT path text)
    list(APPEND runner_args --file-text "${path}" "${text}")
    math(EXPR file_text_items "${file_text_items} - 2")
  endwhile()
  if(PT_CLOSE_STDOUT)
    list(APPEND runner_args --close-stdout)
  endif()
  if(DEFINED PT_SIGNAL)
    list(APPEND runner_args --signal ${PT_SIGNAL})
  endif()
  if(PT_NO_RC_FILE)
    list(APPEND runner_args --no-rc-file)
  endif()
  if(PT_WORKING_DIRECTORY)
    list(APPEND runner_args --cwd ${PT_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${PT_NAME}
           COMMAND ${Python3_EXECUTABLE} ${RT_PROCESS_RUNNER} ${runner_args} -- ${program} ${PT_COMMAND})
  if(RT_SANITIZE AND PT_NAME IN_LIST RT_SANITIZER_EXCLUDED_NAMES)
    set_tests_properties(${PT_NAME} PROPERTIES LABELS no-sanitize)   # tests/sanitizer_exclusions.cmake
  endif()
endfunction()

# rt_preload_env(var target): sets var to the environment entry that preloads the test-only shared
# object of the target into a program under test. In a build with the address sanitizer its
# run-time library must come first among the preloaded objects, so it is named before the object.
function(rt_preload_env var target)
  set(preload $<TARGET_FILE:${target}>)
  get_directory_property(top_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${top_options}" MATCHES "-fsanitize=[^ ;]*address")
    separate_arguments(c_flags UNIX_COMMAND "${CMAKE_C_FLAGS}")   # -m32 picks the i386 library
    execute_process(COMMAND ${CMAKE_C_COMPILER} ${c_flags} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload "${asan}:${preload}")
  endif()
  set(${var} LD_PRELOAD=${preload} PARENT_SCOPE)
endfunction()

# rt_faultshim_env(var): the preload entry of the test-only fault object
# (tests/plrt/io/filefaults/faultshim.c).
function(rt_faultshim_env var)
  rt_preload_env(entry faultshim)
  set(${var} ${entry} PARENT_SCOPE)
endfunction()
