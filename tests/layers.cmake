# WebKit's headers are within reach of the engine's file only. Every set of
# compile flags in the build, as compile_commands.json gives them (a target's
# PRIVATE flags and a file's own included), preprocesses one of its files
# with WebKit's main header forced in: that must fail, for want of that very
# header, while the same file without it must preprocess, so that a broken
# command line is not taken for a missing header. The files in WEBKIT_PLACES
# (a file, or a folder ending in / for every file under it) must find the
# header instead, and each place must hold a compiled file, or the check
# would pass on a machine without WebKit.
#
#   cmake -DBUILD_DIR=<build> -DWEBKIT_PLACES=<folder>/,<file> -P layers.cmake
cmake_minimum_required(VERSION 3.22)

set(header webkit2/webkit2.h)
set(missing_header "webkit2/webkit2\\.h'?:? (No such file or directory|file not found)")
string(REPLACE "," ";" webkit_places "${WEBKIT_PLACES}")

file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

set(seen "")
set(failures "")
set(webkit_found "")
foreach(i RANGE ${last})
  string(JSON source GET "${commands}" ${i} file)
  string(JSON dir GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  # The command without its input, output and dependency file: the flags.
  separate_arguments(args UNIX_COMMAND "${command}")
  set(flags "")
  set(drop_next FALSE)
  set(target "")
  foreach(arg IN LISTS args)
    if(drop_next)
      set(drop_next FALSE)
      # The object's folder names the target: CMakeFiles/<target>.dir/.
      if(arg MATCHES "CMakeFiles/([^/]+)\\.dir/" AND target STREQUAL "")
        set(target "${CMAKE_MATCH_1}")
      endif()
    elseif(arg MATCHES "^-(o|c|MT|MF|MQ)$")
      set(drop_next TRUE)
    elseif(NOT arg MATCHES "^-M?MD$")
      list(APPEND flags "${arg}")
    endif()
  endforeach()

  set(engine "")
  foreach(place IN LISTS webkit_places)
    string(FIND "${source}" "${place}" at)
    if(at EQUAL 0 AND (place MATCHES "/$" OR source STREQUAL place))
      set(engine "${place}")
    endif()
  endforeach()
  # Files with the same flags see the same headers: one of them stands for
  # all (for a place of WebKit's, all of that place).
  string(SHA1 key "${engine}${flags}")
  if(key IN_LIST seen)
    continue()
  endif()
  list(APPEND seen ${key})

  execute_process(COMMAND ${flags} -E -o /dev/null "${source}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE control ERROR_VARIABLE control_error)
  execute_process(COMMAND ${flags} -E -o /dev/null -include ${header} "${source}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE probe ERROR_VARIABLE probe_error)
  if(NOT control EQUAL 0)
    list(APPEND failures "${target}: ${source} does not preprocess even without ${header}:\n${control_error}")
  elseif(NOT engine STREQUAL "")
    if(probe EQUAL 0)
      list(APPEND webkit_found "${engine}")
    else()
      list(APPEND failures "${target}: ${source} does not find ${header}:\n${probe_error}")
    endif()
  elseif(probe EQUAL 0)
    list(APPEND failures "${target}: ${source} can include ${header}")
  elseif(NOT probe_error MATCHES "${missing_header}")
    list(APPEND failures "${target}: ${source} fails with ${header}, but not for want of it:\n${probe_error}")
  else()
    message(STATUS "${target}: no ${header} (${source})")
  endif()
endforeach()

foreach(place IN LISTS webkit_places)
  if(NOT place IN_LIST webkit_found)
    list(APPEND failures "nothing in ${place} is compiled in this build")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
