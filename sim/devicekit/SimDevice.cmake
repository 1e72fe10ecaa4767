# What the simulated device libraries share: the card file, the call log and
# failures on request. Plain C++, so the libraries load without Qt; their
# files are written by the programs' own rule (PlatformFileRule).
# Included by each library's folder (whichever comes first defines it).
include_guard(GLOBAL)

add_library(SimDeviceKit STATIC ${CMAKE_CURRENT_LIST_DIR}/SimDeviceKit.h ${CMAKE_CURRENT_LIST_DIR}/SimDeviceKit.cpp)
suite_include_root(SimDeviceKit sim/devicekit FOLDER ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(SimDeviceKit PRIVATE PlatformFileRule)
set_target_properties(SimDeviceKit PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# A simulated vendor library: lib<name>.so in the program folder, built with
# the front-desk tests that load it.
function(sim_device_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE SimDeviceKit)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF PREFIX "lib" OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY SIM_DEVICE_LIBRARIES ${name})
endfunction()

# The tests are added after sim/, so they are tied to the libraries last.
function(sim_device_libraries_for_tests)
  get_property(libraries GLOBAL PROPERTY SIM_DEVICE_LIBRARIES)
  if(TARGET LobbixTests AND libraries)
    add_dependencies(LobbixTests ${libraries})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sim_device_libraries_for_tests)
