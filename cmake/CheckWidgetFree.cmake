# cmake -DLIBRARIES="a.so;b.so" -P CheckWidgetFree.cmake
# Fails when loading any of the libraries would load a Qt user-interface
# library (Gui, Widgets, PrintSupport, Network) or PlatformUi.
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ldd ${library} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ldd ${library} failed")
  endif()
  string(REGEX MATCHALL "lib(Qt6(Gui|Widgets|PrintSupport|Network)|PlatformUi)[^ ]*" forbidden "${loaded}")
  if(forbidden)
    message(FATAL_ERROR "${library} loads ${forbidden}")
  endif()
  message(STATUS "${library}: no user-interface library loaded")
endforeach()
