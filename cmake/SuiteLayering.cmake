# Layering rules the build enforces.

# suite_link_complete(<target>)
# A library must resolve every symbol from what it links, so a library that
# calls into a layer it does not link fails to build. The suite's libraries
# are static, and a program resolves what one of them lacks from whatever
# else it links; so each is also linked whole, with what it declares and
# nothing else, into a shared library of its own in the build's link-check
# folder (<target>-whole, lib<target>.so there), built with everything. That
# library is what loading the library's code would load (CheckWidgetFree);
# nothing ships or loads it.
function(suite_link_complete target)
  set(whole ${target}-whole)
  add_library(${whole} SHARED ${CMAKE_SOURCE_DIR}/cmake/LinkComplete.c)
  target_link_libraries(${whole} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  target_link_options(${whole} PRIVATE -Wl,--no-undefined)
  set_target_properties(${whole} PROPERTIES OUTPUT_NAME ${target} AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-check)
endfunction()

# suite_initialise_first(<target> <layer>)
# A static library of the suite is set up before the code that links it and
# torn down after it, as a shared library loaded with a program is: the
# initialisers of its objects run at a priority of their own, the layer
# beneath first (layer 0 lowest), ahead of everything at the default
# priority, and what they make is destroyed after all that came later. A
# program's own globals (its database contexts) so find the libraries' ready
# at its start and leave them ready until they are gone at its end.
function(suite_initialise_first target layer)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy (binutils) is needed to order the initialisation of ${target}")
  endif()
  math(EXPR priority "10000 + ${layer} * 100")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --rename-section .init_array=.init_array.${priority} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# The libraries nothing of the user interface may reach. Qt's Core include
# folder holds no widget header, so an include of one fails to compile, and
# a call into PlatformUi fails to link.
set(SUITE_UI_LIBRARIES Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Network PlatformUi platform)

# Collects the libraries `target` links, directly and through its
# dependencies' link interfaces.
function(_suite_collect_links target out)
  set(seen ${${out}})
  if(TARGET ${target})
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
      set(target ${aliased})
    endif()
  endif()
  if(NOT TARGET ${target} OR target IN_LIST seen)
    set(${out} ${seen} PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen ${target})
  set(links "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link IN LISTS links)
    if(link IN_LIST seen)
      continue()
    endif()
    if(TARGET ${link})
      _suite_collect_links(${link} seen)
    else()
      list(APPEND seen ${link})
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# suite_require_widget_free(<target>...)
# Fails the configuration when a target links, however indirectly, any of
# SUITE_UI_LIBRARIES.
function(suite_require_widget_free)
  foreach(target IN LISTS ARGN)
    set(links "")
    _suite_collect_links(${target} links)
    foreach(forbidden IN LISTS SUITE_UI_LIBRARIES)
      if(forbidden IN_LIST links)
        message(FATAL_ERROR "${target} must not link ${forbidden}: libraries without widgets report through "
                            "platform/Reporting.h and link PlatformCore only.")
      endif()
    endforeach()
  endforeach()
endfunction()

# suite_include_root(<target> <name> [FOLDER <folder>])
# The target's headers are included as <name/File.h>. Its include root under
# the build folder holds only a link named <name> to its folder (FOLDER, or
# the current source folder), and the root is public: whatever links the
# target sees that folder and nothing beside it, so an include of a library
# a target does not declare fails to compile. No target sees the source root.
function(suite_include_root target name)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${ARG_FOLDER} ${root}/${name} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# suite_folder_library(<name> <folder> SOURCES <files...> DEPENDS <libs...>)
# One folder of a program (Lobbix/<folder>, Ledgrin/<folder>) as a static
# library: its files listed, its headers included as <folder/File.h>, and
# only the libraries it declares visible to it.
function(suite_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${folder}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  suite_include_root(${name} ${folder} FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# suite_add_include_rule_test(<target> ALLOWED <header> FORBIDDEN <headers...>)
# A test that the target sees the header of a library it declares and none
# of the headers of libraries it does not (folders above it, or a path from
# the source root). It only preprocesses one-line files, so it is cheap.
function(suite_add_include_rule_test target)
  cmake_parse_arguments(ARG "" "ALLOWED" "FORBIDDEN" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/include-rule/${target})
  file(GENERATE OUTPUT ${dir}/flags.cmake CONTENT
"set(INCLUDES [==[$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>]==])
set(DEFINES [==[$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>]==])
")
  string(REPLACE ";" "," forbidden "${ARG_FORBIDDEN}")
  add_test(NAME Layering.IncludeRule.${target}
           COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DFLAGS_FILE=${dir}/flags.cmake
                   -DPROBE_DIR=${dir} -DALLOWED=${ARG_ALLOWED} -DFORBIDDEN=${forbidden}
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludeRule.cmake)
endfunction()
