# Layering rules the build enforces.

# suite_link_complete(<target>)
# A shared library must resolve every symbol from what it links, so a
# library that calls into a layer it does not link fails to build.
function(suite_link_complete target)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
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
