# cmake -DCOMPILER=<c++> -DFLAGS_FILE=<file> -DPROBE_DIR=<dir>
#       -DALLOWED=<header> -DFORBIDDEN=<header>,<header>... -P CheckIncludeRule.cmake
# Preprocesses two one-line files with the include folders and definitions
# of one target (FLAGS_FILE sets INCLUDES and DEFINES): the header of a
# library the target declares must be found, and none of the headers of
# libraries it does not declare may be.
# cmake -DCOMPILE_COMMANDS=<file> -DSOURCE_ROOT=<dir> -P CheckIncludeRule.cmake
# Fails when any compile of the build sees the source root itself.
if(COMPILE_COMMANDS)
  file(READ ${COMPILE_COMMANDS} commands)
  string(REGEX REPLACE "/+$" "" root "${SOURCE_ROOT}")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${root}")
  if(commands MATCHES "-(I|isystem|iquote) ?${pattern}/?[ \"]")
    message(FATAL_ERROR "a compile sees the source root ${root}: ${CMAKE_MATCH_0}")
  endif()
  message(STATUS "no compile sees ${root}")
  return()
endif()

include(${FLAGS_FILE})
set(flags -std=c++20 -fPIC -E -o /dev/null)
foreach(folder IN LISTS INCLUDES)
  list(APPEND flags -I${folder})
endforeach()
foreach(definition IN LISTS DEFINES)
  list(APPEND flags -D${definition})
endforeach()

file(MAKE_DIRECTORY ${PROBE_DIR})
file(WRITE ${PROBE_DIR}/allowed.cpp "#include <${ALLOWED}>\n")
execute_process(COMMAND ${COMPILER} ${flags} ${PROBE_DIR}/allowed.cpp
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "<${ALLOWED}> should be found:\n${errors}")
endif()

string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
foreach(header IN LISTS FORBIDDEN)
  file(WRITE ${PROBE_DIR}/forbidden.cpp "#include <${header}>\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${PROBE_DIR}/forbidden.cpp
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(NOT failed)
    message(FATAL_ERROR "<${header}> is found, but the target does not declare its library")
  endif()
  string(FIND "${errors}" "${header}" named)
  if(named EQUAL -1 OR NOT errors MATCHES "No such file")
    message(FATAL_ERROR "<${header}> failed for another reason:\n${errors}")
  endif()
  message(STATUS "<${header}> not found")
endforeach()
message(STATUS "<${ALLOWED}> found")
