# The demonstration program: DEMOMAIN laid by the kit (demo/program.S) as a compiled PL/I
# program, started by the module start-up routine, linked against the core as a compiled
# program is (without -pie, so that its trailers need no load-time relocation).
add_executable(plidemo ${CMAKE_CURRENT_SOURCE_DIR}/program.S ${CMAKE_CURRENT_SOURCE_DIR}/show.cpp)
target_include_directories(plidemo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
rt_compiled_program(plidemo)
target_link_libraries(plidemo PRIVATE ZARSTART_PROGRAM RBCORE VELMAR)
# PUT LIST through SYSPRINT: the PL/I library.
target_link_libraries(plidemo PRIVATE PLRTLIB)

# The batch job: BATCH and its procedures laid by the kit (demo/batch.S), linked as a compiled
# program is, against the libraries it calls (the math library for EXP and DATETIME); it loads
# the record-file service KELDRV and the sort program vrk9 by name.
add_executable(plibatch ${CMAKE_CURRENT_SOURCE_DIR}/batch.S)
target_include_directories(plibatch PRIVATE ${CMAKE_SOURCE_DIR}/tests)
rt_compiled_program(plibatch)
target_link_libraries(plibatch PRIVATE ZARSTART_PROGRAM PLRTLIB RBMATH RBCORE VELMAR)
add_dependencies(plibatch KELDRV vrk9)

# The batch job compiled for debugging (BATCH_TEST, as the option TEST compiles it): the same
# source with the statement hooks, the debug bits and the debug tables of BATCH and INTEREST,
# linked with the debugger's library too. demo/run --debug runs it under the front end tolvane;
# plibatch stays without hooks.
add_executable(plibatch_debug ${CMAKE_CURRENT_SOURCE_DIR}/batch.S)
target_compile_definitions(plibatch_debug PRIVATE BATCH_TEST)
target_include_directories(plibatch_debug PRIVATE ${CMAKE_SOURCE_DIR}/tests)
rt_compiled_program(plibatch_debug)
target_link_libraries(plibatch_debug PRIVATE ZARSTART_PROGRAM PLDEBUG PLRTLIB RBMATH RBCORE VELMAR)
add_dependencies(plibatch_debug KELDRV vrk9 tolvane message_files)
