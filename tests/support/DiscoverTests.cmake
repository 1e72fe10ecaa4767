# Run by CTest before the tests (suite_discover_tests in tests/CMakeLists.txt):
# lists a test program's cases and writes the CTest tests for them to
# OUTPUT. Every case is a CTest test named as gtest_discover_tests names it.
# The cases of a test suite run in one process, the suite's batch
# ("<target>:<suite>", SuiteTestCase batch; a long suite's cases in a few,
# "<target>:<suite> (1/3)" and so on), and each case's test tells what its
# batch found (SuiteTestCase case), running the case on its own when no
# batch ran before it. The suites matching CASE_PROCESSES, and every
# suite when MODE is "cases", run each case in a process of its own.
cmake_minimum_required(VERSION 3.25)

# A batch runs at most this many cases: a suite with more (a table of cases
# on both engines) runs in several batches, so that no test process runs
# for long and the batches of one suite share the machine's cores.
set(SUITE_CASES_PER_BATCH 24)

# Writes the tests of one suite: its batches (each a run of at most
# SUITE_CASES_PER_BATCH of its cases, in their order) and a test per case
# that tells what its batch found. `cases` holds "<test>|<name>" entries.
function(suite_discover_tests_write_suite script_var index_var suite cases)
  set(script "${${script_var}}")
  set(index "${${index_var}}")
  list(LENGTH cases count)
  set(chunk "")
  set(chunk_count 0)
  set(batches 0)
  math(EXPR batches "(${count} + ${SUITE_CASES_PER_BATCH} - 1) / ${SUITE_CASES_PER_BATCH}")
  set(batch_number 0)
  set(position 0)
  foreach(entry IN LISTS cases)
    list(APPEND chunk "${entry}")
    math(EXPR position "${position} + 1")
    list(LENGTH chunk chunk_count)
    if(chunk_count EQUAL SUITE_CASES_PER_BATCH OR position EQUAL count)
      math(EXPR batch_number "${batch_number} + 1")
      math(EXPR index "${index} + 1")
      set(results "${ARG_RESULTS}/${index}")
      if(batches GREATER 1)
        set(batch "${ARG_TARGET}:${suite} (${batch_number}/${batches})")
      else()
        set(batch "${ARG_TARGET}:${suite}")
      endif()
      # The batch's cases by name: a whole suite's by its pattern.
      if(batches GREATER 1)
        set(filter "")
        foreach(item IN LISTS chunk)
          string(REGEX REPLACE "\\|.*" "" test "${item}")
          if(filter STREQUAL "")
            set(filter "${suite}.${test}")
          else()
            string(APPEND filter ":${suite}.${test}")
          endif()
        endforeach()
      else()
        set(filter "${suite}.*")
      endif()
      string(APPEND script
        "add_test([==[${batch}]==] [==[${ARG_RUNNER}]==] batch [==[${results}]==] [==[${ARG_EXECUTABLE}]==] "
        "[==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${batch}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] "
        "COST ${chunk_count} ${properties})\n")
      foreach(item IN LISTS chunk)
        string(REGEX REPLACE "\\|.*" "" test "${item}")
        string(REGEX REPLACE "^[^|]*\\|" "" name "${item}")
        string(CONCAT command "[==[${ARG_RUNNER}]==] case [==[${results}]==] [==[${suite}.${test}]==] "
               "[==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests")
        string(APPEND script
          "add_test([==[${name}]==] ${command})\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] "
          "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] DEPENDS [==[${batch}]==] ${properties})\n")
      endforeach()
      set(chunk "")
    endif()
  endforeach()
  set(${script_var} "${script}" PARENT_SCOPE)
  set(${index_var} "${index}" PARENT_SCOPE)
endfunction()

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
  # Brackets, semicolons and the bar (in a parameter's printed value) would
  # cut the lists of lines and cases; they stand in for themselves again in
  # what is written.
  string(REPLACE "[" "<suite-open>" output "${output}")
  string(REPLACE "]" "<suite-close>" output "${output}")
  string(REPLACE ";" "<suite-semicolon>" output "${output}")
  string(REPLACE "|" "<suite-bar>" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  list(JOIN ARG_PROPERTIES " " properties)
  set(script "")
  set(suite "")
  set(batched FALSE)
  set(cases "")
  set(index 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      # A suite: "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
      if(batched)
        suite_discover_tests_write_suite(script index "${suite}" "${cases}")
      endif()
      set(cases "")
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
      set(type_parameter "")
      if(line MATCHES "#")
        string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
        string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "<\\1>" type_parameter "${line}")
      else()
        set(pretty_suite "${suite}")
      endif()
      string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
      set(in_own_processes FALSE)
      foreach(pattern IN LISTS ARG_CASE_PROCESSES)
        if(suite MATCHES "${pattern}")
          set(in_own_processes TRUE)
        endif()
      endforeach()
      set(batched FALSE)
      if(ARG_MODE STREQUAL "batches" AND NOT in_own_processes AND NOT suite MATCHES "^DISABLED_")
        set(batched TRUE)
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
      if(batched AND NOT test MATCHES "^DISABLED_")
        list(APPEND cases "${test}|${name}")
        continue()
      endif()
      set(command "[==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests")
      set(more "")
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        set(more "DISABLED TRUE")
      endif()
      string(APPEND script
        "add_test([==[${name}]==] ${command})\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==] "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${more} ${properties})\n")
    endif()
  endforeach()
  if(batched)
    suite_discover_tests_write_suite(script index "${suite}" "${cases}")
  endif()
  string(REPLACE "<suite-open>" "[" script "${script}")
  string(REPLACE "<suite-close>" "]" script "${script}")
  string(REPLACE "<suite-semicolon>" ";" script "${script}")
  string(REPLACE "<suite-bar>" "|" script "${script}")
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
