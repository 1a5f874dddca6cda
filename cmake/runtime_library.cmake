# rt_library(NAME DIR SOURCES file... EXPORTS file... [SERVICES file...] [LINKS lib...]
#            [HEADER_LINKS lib...] [EXTRA_SOURCES file...] [PUBLIC_INCLUDES dir...]
#            [PRIVATE_INCLUDES dir...])
#
# One shared library of the run time: its SOURCES (relative to DIR), an export map made from
# the name lists EXPORTS (relative to DIR; one exported name a line, '#' starts a comment), and
# nothing else visible. The start-up library ZARSTART is linked into each. Functions bind
# inside their own library; module-local symbols that every module defines carry hidden
# visibility in their source as well.
#
# The library's interface is its public header folder DIR/include (and PUBLIC_INCLUDES, for
# generated public headers): its users get it through the target. DIR itself (and
# PRIVATE_INCLUDES) serves only the library's own sources, which include their internal headers
# by their path below DIR.
#
# HEADER_LINKS names libraries whose public headers the sources read (constants, names, layouts)
# but whose code they never call: the objects see those headers, the shared library does not
# name those libraries, so a program that loads it does not load them. A call into one of them
# fails the library's link (--no-undefined) until the library moves to LINKS.
function(rt_library name dir)
  cmake_parse_arguments(RT "" "" "SOURCES;EXPORTS;SERVICES;LINKS;HEADER_LINKS;EXTRA_SOURCES;PUBLIC_INCLUDES;PRIVATE_INCLUDES" ${ARGN})
  list(TRANSFORM RT_SOURCES PREPEND ${dir}/ OUTPUT_VARIABLE sources)
  list(TRANSFORM RT_SERVICES PREPEND ${dir}/)
  # The objects serve twice: linked into the shared library, and linked whole into unit tests
  # that reach internal routines the export map keeps out of sight. The service objects (the
  # routines through which the library signals, raises or reports what it finds, and gets its
  # storage) are kept apart, so that a unit test links them, or its own recorder of the same
  # routines in their place.
  add_library(${name}_objects OBJECT ${sources} ${RT_EXTRA_SOURCES})
  set(public ${RT_PUBLIC_INCLUDES})
  if(EXISTS ${dir}/include)
    list(PREPEND public ${dir}/include)
  endif()
  target_include_directories(${name}_objects PUBLIC ${public} PRIVATE ${dir} ${RT_PRIVATE_INCLUDES})
  target_link_libraries(${name}_objects PUBLIC rt_layouts ${RT_LINKS} ${RT_HEADER_LINKS})
  # Whatever links the objects lays their trailed routines as the library does.
  target_link_options(${name}_objects INTERFACE "-Wl,-T,${RT_LIBRARY_LAYOUT}")
  # The libraries' catch-all trailer pieces come from the start-up library's public folder.
  target_include_directories(${name}_objects PRIVATE $<TARGET_PROPERTY:ZARSTART,INTERFACE_INCLUDE_DIRECTORIES>)
  # Each service object is a target of its own, ${name}_<file name>, and ${name}_services
  # brings them all.
  set(service_objects "")
  add_library(${name}_services INTERFACE)
  foreach(service IN LISTS RT_SERVICES)
    get_filename_component(stem ${service} NAME_WE)
    add_library(${name}_${stem} OBJECT ${service})
    target_include_directories(${name}_${stem} PUBLIC ${public} PRIVATE ${dir} ${RT_PRIVATE_INCLUDES})
    target_link_libraries(${name}_${stem} PUBLIC rt_layouts ${RT_LINKS} ${RT_HEADER_LINKS})
    add_dependencies(${name}_${stem} ${name}_objects)
    list(APPEND service_objects $<TARGET_OBJECTS:${name}_${stem}>)
  endforeach()
  target_sources(${name}_services INTERFACE ${service_objects})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects> ${service_objects})
  set_target_properties(${name} PROPERTIES PREFIX "lib" OUTPUT_NAME ${name})

  list(TRANSFORM RT_EXPORTS PREPEND ${dir}/ OUTPUT_VARIABLE fragments)
  # A changed list makes a new map.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fragments})
  set(names "")
  foreach(fragment IN LISTS fragments)
    file(STRINGS ${fragment} lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*$" "" line "${line}")
      string(STRIP "${line}" line)
      if(NOT line STREQUAL "")
        string(APPEND names "    ${line};\n")
      endif()
    endforeach()
  endforeach()
  if(names STREQUAL "")
    set(names "    __rt_no_exports_yet;\n")
  endif()
  set(map ${CMAKE_BINARY_DIR}/gen/${name}.map)
  file(WRITE ${map}.in "${name} {\n  global:\n${names}  local:\n    *;\n};\n")
  configure_file(${map}.in ${map} COPYONLY)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined -Wl,-Bsymbolic-functions
                      ${RT_PRIVATE_CXX_RUNTIME})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  rt_library_layout(${name})
  target_include_directories(${name} INTERFACE ${public})
  target_link_libraries(${name} PUBLIC rt_layouts ${RT_LINKS})
  # Every module carries its own start-up pieces (hidden), reading its own range registry.
  target_link_libraries(${name} PRIVATE ZARSTART_DLL)
  target_link_libraries(${name} PRIVATE ${RT_PRIVATE_CXX_OBJECTS})
  rt_named_by_path(${name})
endfunction()

# rt_library_layout(TARGET): the library's writable segment lies whole in its file
# (cmake/library_layout.ld), the routines a start runs lie together at the head of its code
# (cmake/startup_code.ld), and its relative relocations are packed (DT_RELR): the loader reads
# a table of a few hundred bytes instead of eight bytes a relocation, pages the start of every
# run would otherwise read in.
function(rt_library_layout name)
  target_link_options(${name} PRIVATE "-Wl,-T,${RT_LIBRARY_LAYOUT}" "-Wl,-T,${RT_STARTUP_CODE_LAYOUT}"
                      -Wl,-z,pack-relative-relocs)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${RT_LIBRARY_LAYOUT} ${RT_STARTUP_CODE_LAYOUT})
endfunction()

# rt_named_by_path(TARGET): the library's own name is the full path of its file, so a program
# or module linked with it names it by that path and the loader opens it at once, with no
# search of a run path (which also sends the search for the C library and the processor-specific
# folders through the build's library folder first). The libraries then load each other by that
# name as well. Programs linked as compiled programs are need no run path at all
# (rt_compiled_program). The names are those of the build's folder: libraries copied elsewhere
# are to be linked again there, with the paths they then have.
function(rt_named_by_path name)
  set_target_properties(${name} PROPERTIES NO_SONAME ON)
  target_link_options(${name} PRIVATE "-Wl,-soname,$<TARGET_FILE:${name}>")
endfunction()

# rt_compiled_program(TARGET): links a program as a compiled PL/I program is linked: not
# position independent (its trailers need no load-time relocation), with the run time's private
# C++ pieces, and without a run path (the libraries are named by their paths).
function(rt_compiled_program name)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF SKIP_BUILD_RPATH ON)
  target_link_options(${name} PRIVATE -no-pie ${RT_PRIVATE_CXX_RUNTIME})
endfunction()
