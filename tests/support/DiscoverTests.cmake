# Run by CTest before the tests (suite_discover_tests in tests/CMakeLists.txt):
# lists a test program's cases and writes the CTest tests for them to
# OUTPUT. Every case is a CTest test named as gtest_discover_tests names it.
# The cases of a test suite run in one process, the suite's batch
# ("<target>:<suite>", SuiteTestCase batch), and each case's test tells
# what the batch found (SuiteTestCase case), running the case on its own
# when no batch ran before it. The suites matching CASE_PROCESSES, and every
# suite when MODE is "cases", run each case in a process of its own.
cmake_minimum_required(VERSION 3.25)

function(suite_discover_tests_write)
  cmake_parse_arguments(ARG "" "TARGET;EXECUTABLE;RUNNER;RESULTS;MODE;WORKING_DIR;PREFIX;OUTPUT;TIMEOUT"
                        "PROPERTIES;CASE_PROCESSES" ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${ARG_EXECUTABLE} failed (${result}):\n${output}")
  endif()
  # Brackets and semicolons (in a parameter's printed value) would cut the
  # list of lines; they stand in for themselves again in what is written.
  string(REPLACE "[" "<suite-open>" output "${output}")
  string(REPLACE "]" "<suite-close>" output "${output}")
  string(REPLACE ";" "<suite-semicolon>" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  list(JOIN ARG_PROPERTIES " " properties)
  set(script "")
  set(suite "")
  set(batch "")
  set(index 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      # A suite: "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
      set(type_parameter "")
      if(line MATCHES "#")
        string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
        string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "<\\1>" type_parameter "${line}")
      else()
        set(pretty_suite "${suite}")
      endif()
      string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
      # The batch before is started the earlier the more cases it runs.
      if(batch)
        string(APPEND script "set_tests_properties([==[${batch}]==] PROPERTIES COST ${cases})\n")
      endif()
      set(batch "")
      set(cases 0)
      set(in_own_processes FALSE)
      foreach(pattern IN LISTS ARG_CASE_PROCESSES)
        if(suite MATCHES "${pattern}")
          set(in_own_processes TRUE)
        endif()
      endforeach()
      if(ARG_MODE STREQUAL "batches" AND NOT in_own_processes)
        math(EXPR index "${index} + 1")
        set(batch "${ARG_TARGET}:${suite}")
        set(results "${ARG_RESULTS}/${index}")
        string(APPEND script
          "add_test([==[${batch}]==] [==[${ARG_RUNNER}]==] batch [==[${results}]==] [==[${ARG_EXECUTABLE}]==] "
          "[==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${batch}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] "
          "${properties})\n")
      endif()
    else()
      # A case: "  Case" or "  Case/name  # GetParam() = ..."
      string(STRIP "${line}" test)
      if(test MATCHES "#")
        string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
      else()
        set(pretty_test "${test}")
      endif()
      string(REGEX REPLACE " +#.*" "" test "${test}")
      string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
      set(name "${ARG_PREFIX}${pretty_suite}.${pretty_test}${type_parameter}")
      set(command "[==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests")
      set(more "")
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        set(more "DISABLED TRUE")
      elseif(batch)
        math(EXPR cases "${cases} + 1")
        set(command "[==[${ARG_RUNNER}]==] case [==[${results}]==] [==[${suite}.${test}]==] ${command}")
        set(more "DEPENDS [==[${batch}]==]")
      endif()
      string(APPEND script
        "add_test([==[${name}]==] ${command})\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${more} ${properties})\n")
    endif()
  endforeach()
  if(batch)
    string(APPEND script "set_tests_properties([==[${batch}]==] PROPERTIES COST ${cases})\n")
  endif()
  string(REPLACE "<suite-open>" "[" script "${script}")
  string(REPLACE "<suite-close>" "]" script "${script}")
  string(REPLACE "<suite-semicolon>" ";" script "${script}")
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
