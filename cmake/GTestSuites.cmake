# Run by CTest (through the include file tesmara_add_gtest() writes) when a test executable is newer than
# the list of its suites: lists the executable's tests and writes CTest tests that each run a few of its
# GoogleTest suites in one process (--gtest_filter=<suite>.*:<suite>.*), named after those suites joined by
# '+', so that `ctest -R <suite>` still finds a suite's test.
#
# Suites share a process because starting a sanitized test executable costs about half a second of CPU
# (loading it, the sanitizer's start and its leak check at the end), more than most suites take to run.
# Consecutive suites join a process until it holds GROUP_TESTS tests; a suite at least that large runs
# alone.

# tesmara_write_gtest_suites(EXECUTABLE <path> WORKING_DIR <dir> CTEST_FILE <file> TIMEOUT <s> PER_TEST <s>
#                            GROUP_TESTS <n> DISCOVERY_TIMEOUT <s> PROPERTIES <name value>...)
# A test's timeout is TIMEOUT plus PER_TEST seconds per GoogleTest test in it: each test keeps room of its
# own for waits that a loaded machine or a sanitizer stretches, and a hung process still ends.
function(tesmara_write_gtest_suites)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT;PER_TEST;GROUP_TESTS;DISCOVERY_TIMEOUT"
                        "PROPERTIES" ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  # Suites in the order listed, with their number of tests. A suite line has no indent and ends in '.',
  # possibly followed by a comment (typed tests); test lines are indented.
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      string(MAKE_C_IDENTIFIER "${suite}" id)
      set(count_${id} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${id} "${count_${id}} + 1")
    endif()
  endforeach()

  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(script "")
  set(group "")
  set(group_tests 0)
  list(APPEND suites "") # the end
  foreach(suite IN LISTS suites)
    if(NOT suite STREQUAL "")
      string(MAKE_C_IDENTIFIER "${suite}" id)
      list(APPEND group "${suite}")
      math(EXPR group_tests "${group_tests} + ${count_${id}}")
      if(group_tests LESS ARG_GROUP_TESTS)
        continue()
      endif()
    endif()
    if(NOT group STREQUAL "")
      list(JOIN group "+" name)
      list(JOIN group ".*:" filter)
      math(EXPR timeout "${ARG_TIMEOUT} + ${group_tests} * ${ARG_PER_TEST}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
        " TIMEOUT ${timeout}${properties})\n")
    endif()
    set(group "")
    set(group_tests 0)
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
